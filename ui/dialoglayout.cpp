/*
 * Builds the program's fixed dialogs in one shape: a two-column grid of labelled fields over a
 * button row, sized to its contents and centred on the screen. It also sets the Tab order and
 * brings a dialog to the front. The dialog owns each layout made here.
 */
#include "ui/dialoglayout.h"

#include "ui/centre.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

void layOutFixedDialog(QDialog *dialog, const QList<FieldRow> &rows, const QList<QWidget *> &leftButtons,
                       const QList<QWidget *> &rightButtons)
{
    auto *fields = new QGridLayout;
    for (int row = 0; row < rows.size(); ++row) {
        // A row with a null label leaves column 0 empty, so its field lines up under the fields
        // above it.
        if (rows[row].label) {
            fields->addWidget(rows[row].label, row, 0);
            rows[row].label->setBuddy(rows[row].field);
        }
        fields->addWidget(rows[row].field, row, 1);
    }
    auto *buttons = new QHBoxLayout;
    for (QWidget *button : leftButtons)
        buttons->addWidget(button);
    // The stretch pushes the left buttons to the left edge and the right buttons to the right
    // edge.
    buttons->addStretch();
    for (QWidget *button : rightButtons)
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so adjustSize gives the final size
    // before centring.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog->adjustSize();
    centreOnScreen(dialog);
}

void setTabChain(const QList<QWidget *> &chain)
{
    // Each widget is linked to the one after it; for {a, b, c} that is a to b, then b to c. A list
    // of fewer than two widgets changes nothing.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void showInFront(QDialog *dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
