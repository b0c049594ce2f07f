/*
 * Builds the widgets that the recurring entries' windows share: amount fields with a key filter,
 * editable item boxes filled from the category file, flat rule lists and the income/expense label.
 */
#include "recurring/recurringcontrols.h"

#include "categories/categoryfile.h"
#include "journal/entrykeys.h"
#include "store/ledgerstore.h"
#include "ui/named.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace
{

// Drops the keys the amount filter refuses before the field sees them.
class AmountKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = qobject_cast<QLineEdit *>(watched);
        // Swallows the event only for key presses on a line edit that amountKeyRefused rejects;
        // every other event goes on to the field.
        return field && event->type() == QEvent::KeyPress &&
               amountKeyRefused(field, static_cast<QKeyEvent *>(event));
    }
};

} // namespace

namespace recurringcontrols
{

QLineEdit *amountField(const char *name)
{
    auto *field = named(new QLineEdit, name);
    prepareAmountField(field);
    // The filter object is a child of the field, so it is destroyed together with the field.
    field->installEventFilter(new AmountKeys(field));
    return field;
}

QComboBox *itemField(const char *name)
{
    auto *field = named(new QComboBox, name);
    field->setEditable(true);
    // Text typed by the user is not added to the list of choices.
    field->setInsertPolicy(QComboBox::NoInsert);
    field->lineEdit()->setMaxLength(50);
    return field;
}

void offerItems(QComboBox *field, const QString &iniPath, int type)
{
    // clear() would also drop what the user has typed, so the text is saved and put back after the
    // list is reloaded.
    const QString typed = field->currentText();
    field->clear();
    // Any type other than Income reads the expense section of the category file.
    field->addItems(categories::readList(iniPath, type == Income ? categories::kIncomeSection
                                                                 : categories::kExpenseSection));
    field->setCurrentText(typed);
}

QTreeWidget *ruleList(const char *name, const QString &accessible, const QStringList &headers)
{
    auto *list = named(new QTreeWidget, name);
    list->setAccessibleName(accessible);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->header()->setStretchLastSection(true);
    return list;
}

QString typeText(int type)
{
    // Any type other than Income reads as 支出.
    return type == Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

} // namespace recurringcontrols
