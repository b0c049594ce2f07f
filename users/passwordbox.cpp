/*
 * Helpers shared by the password dialogs: they mask a box with "*" and switch a set of boxes
 * between masked and shown, setting the switch's caption to match.
 */
#include "users/passwordbox.h"

#include <QLineEdit>
#include <QPushButton>

void maskWithStars(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*".
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void togglePasswordsShown(QPushButton *button, const QList<QLineEdit *> &boxes)
{
    // The first box's state decides the change for every box, so the list must not be empty.
    const bool masked = boxes.first()->echoMode() == QLineEdit::Password;
    button->setText(masked ? QStringLiteral("(√)显示密码") : passwordsMaskedCaption());
    for (QLineEdit *box : boxes)
        box->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
}

QString passwordsMaskedCaption()
{
    return QStringLiteral("(×)显示密码");
}
