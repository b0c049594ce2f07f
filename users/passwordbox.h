#pragma once

#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;

// Password boxes show "*" for each character while masked.
void maskWithStars(QLineEdit *box);

// The show/hide switch of a dialog's password boxes: when the first box is masked, all of them are
// shown and the caption reads "(√)显示密码"; otherwise all are masked and it reads "(×)显示密码".
void togglePasswordsShown(QPushButton *button, const QList<QLineEdit *> &boxes);

// The switch's caption while the boxes are masked.
QString passwordsMaskedCaption();
