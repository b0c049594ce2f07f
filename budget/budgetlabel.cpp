#include "budget/budgetlabel.h"

#include "budget/budgetstore.h"
#include "journal/entrytab.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QComboBox>
#include <QDateEdit>

BudgetLabel::BudgetLabel(AppContext &context, EntryTab &expenseTab)
    : QLabel(&expenseTab), m_context(context), m_tab(expenseTab)
{
    setObjectName(QStringLiteral("lblBudgetLeft"));
    setAccessibleName(QStringLiteral("本月预算剩余"));
    hide();
    m_tab.placeBesideTotal(this);
    Prompts &prompts = m_context.prompts;
    connectGuarded(m_tab.cbb, &QComboBox::editTextChanged, this, prompts, [this](const QString &text) {
        m_item = text;
        refresh();
    });
    // A load follows every change of the date, and every change of the day's rows ends in this.
    connectGuarded(&m_tab, &EntryTab::entriesChanged, this, prompts, [this] { refresh(); });
    connectGuarded(&m_tab, &EntryTab::entryAdded, this, prompts,
                   [this](const Entry &entry) { entryAdded(entry); });
    connectGuarded(&m_context.session, &Session::userChanged, this, prompts, [this] { refresh(); });
}

void BudgetLabel::refresh()
{
    std::optional<BudgetStatus> status;
    // The server keeps no budgets yet: no label there, rather than an error at every keystroke.
    const bool kept = !m_context.store.database().onServer();
    if (kept && m_context.session.loggedIn() && !m_item.isEmpty()) {
        try {
            status =
                BudgetStore(m_context.store).status(m_context.session.userId(), m_item, m_tab.dtp->date());
        } catch (...) {
            // Rather no figure than a stale one.
            hide();
            throw;
        }
    }
    if (!status) {
        clear();
        setToolTip(QString());
        hide();
        return;
    }
    const BudgetLevel level = budgetLevel(status->spent, status->budget());
    setText(QStringLiteral("本月预算剩余：%1").arg(status->remaining().plainText()));
    setToolTip(QStringLiteral("“%1”%2：预算%3，已用%4")
                   .arg(status->item, monthText(status->month), status->budget().plainText(),
                        status->spent.plainText()));
    setStyleSheet(level == BudgetLevel::UsedUp || level == BudgetLevel::Over
                      ? QStringLiteral("color: #c00000")
                      : QString());
    show();
}

void BudgetLabel::entryAdded(const Entry &entry)
{
    // The box was emptied by the add: the label stays with the item just added until it is changed.
    m_item = entry.item;
    if (m_context.store.database().onServer()) return;
    const auto warning = BudgetStore(m_context.store).warningAfterAdd(entry.userId, entry.item, entry.date);
    refresh();
    if (warning) m_context.prompts.message(window(), budgetWarningText(warning->first, warning->second));
}
