#pragma once

#include <QLabel>

#include "store/ledgerstore.h"

class EntryTab;
struct AppContext;

// The expense tab's budget label, right of its total: "本月预算剩余：X" for the item in the item box
// (right after an add, the item just added) in the month of the tab's date, when that item has a
// budget then; empty and hidden otherwise. An add that reaches 80 % or 100 % of the month's budget
// warns once per item, month and threshold.
class BudgetLabel : public QLabel
{
    Q_OBJECT
public:
    BudgetLabel(AppContext &context, EntryTab &expenseTab);

    // The item the label is about; empty when none.
    const QString &item() const { return m_item; }
    // Reads the item's budget and spending again.
    void refresh();

private:
    void entryAdded(const Entry &entry);

    AppContext &m_context;
    EntryTab &m_tab;
    QString m_item;
};
