#pragma once

#include <QList>

#include "ui/named.h"

class QDialog;
class QLabel;
class QWidget;

// One line of a dialog's fields: a label and its field; without a label, the field stands under the
// fields above it (a hint).
struct FieldRow {
    QLabel *label;
    QWidget *field;
};

// Lays out a fixed-size dialog: the fields, then a row of buttons, some at the left end and some at the
// right; the dialog keeps the size its contents need and is centred on the screen.
void layOutFixedDialog(QDialog *dialog, const QList<FieldRow> &rows, const QList<QWidget *> &leftButtons,
                       const QList<QWidget *> &rightButtons);

// The Tab key visits the widgets in this order.
void setTabChain(const QList<QWidget *> &chain);

// Shows a dialog without waiting, in front of the others.
void showInFront(QDialog *dialog);
