/*
 * Computes each user's expense budgets per item and month from two tables: qinghe_budgets holds
 * amounts, where month '' means every month and 'yyyy-MM' means one month's own amount, and
 * qinghe_budget_warnings records the thresholds already warned of. Spending comes from the
 * ledger's per-item sums for the calendar month. When the user's refunds option is on, income of
 * the same item name is subtracted. budgetLevel and spentPercent turn spending into a level and a
 * percentage in whole cents. setBudget and removeBudget clear the affected warnings in the same
 * transaction as the change. warningAfterAdd reads the status and records thresholds under one
 * transaction.
 */
#include "budget/budgetstore.h"

#include "store/database.h"
#include "store/ledgerstore.h"

#include <QMap>
#include <QSqlQuery>

namespace
{

// The key for one month's own amount. The empty key '' stands for the amount of every month.
QString monthKey(QDate month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

QDate firstDay(QDate date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate lastDay(QDate date)
{
    // For example, 2024-02-15 gives 2024-02-01, then 2024-03-01, then 2024-02-29. A leap February
    // is handled by QDate.
    return firstDay(date).addMonths(1).addDays(-1);
}

// The user's sums per item of one record type in the month, the same sums the overview's pie counts.
QMap<QString, CentsTotal> monthSums(LedgerStore &store, int userId, int type, QDate month)
{
    QMap<QString, CentsTotal> sums;
    for (const ItemSum &sum : store.itemSums(userId, type, firstDay(month), lastDay(month)))
        sums.insert(sum.item, sum.cents);
    return sums;
}

} // namespace

BudgetLevel budgetLevel(const CentsTotal &spent, Cents budget)
{
    // A spending total that is not exact, or a budget of zero or less, always counts as Below. No
    // warning or colour can come from it.
    if (!spent.exact() || budget.value() <= 0) return BudgetLevel::Below;
    const WideCents used = spent.cents();
    const WideCents whole = budget.value();
    if (used > whole) return BudgetLevel::Over;
    if (used == whole) return BudgetLevel::UsedUp;
    // 80 % in whole cents: used / whole >= 4 / 5.
    if (used * 5 >= whole * 4) return BudgetLevel::Near;
    return BudgetLevel::Below;
}

std::optional<int> spentPercent(const CentsTotal &spent, Cents budget)
{
    if (!spent.exact() || budget.value() <= 0) return std::nullopt;
    if (spent.cents() <= 0) return 0;
    // For example, 7999 of 10000 cents gives 799900 / 10000 = 79. A huge overspend is capped at
    // 1000000 so that it fits an int.
    const WideCents percent = spent.cents() * 100 / budget.value();
    return percent > 1000000 ? 1000000 : int(percent);
}

QString monthText(QDate month)
{
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

QString budgetWarningText(const BudgetStatus &status, BudgetLevel level)
{
    const QString subject = QStringLiteral("“%1”%2的预算").arg(status.item, monthText(status.month));
    const QString budget = status.budget().plainText();
    const QString spent = status.spent.plainText();
    switch (level) {
    case BudgetLevel::Over:
        return QStringLiteral("%1已超出%2：预算%3，已用%4。")
            .arg(subject, (CentsTotal() - status.remaining()).plainText(), budget, spent);
    case BudgetLevel::UsedUp:
        return QStringLiteral("%1已用完：预算%2，已用%3。").arg(subject, budget, spent);
    case BudgetLevel::Near:
    case BudgetLevel::Below:
        break;
    }
    // Near is the only level that is meant to reach this text. Below shares it only so the switch
    // covers every value.
    return QStringLiteral("%1已用去%2%：预算%3，已用%4，剩余%5。")
        .arg(subject)
        .arg(spentPercent(status.spent, status.budget()).value_or(0))
        .arg(budget, spent, status.remaining().plainText());
}

QList<BudgetStatus> BudgetStore::budgets(int userId, QDate month)
{
    month = firstDay(month);
    QList<BudgetStatus> found;
    const auto rows = m_store.database().select(
        QStringLiteral(
            "SELECT theitem, month, cents FROM qinghe_budgets WHERE userid = ? AND month IN ('', ?)"
            " ORDER BY theitem, month"),
        {userId, monthKey(month)}, [](const QSqlQuery &q) {
            return std::make_tuple(q.value(0).toString(), q.value(1).toString().isEmpty(),
                                   Cents(q.value(2).toLongLong()));
        });
    for (const auto &[item, everyMonth, cents] : rows) {
        // A new status starts only when the item differs from the previous row's. The every-month
        // flag then decides which amount this row fills.
        if (found.isEmpty() || found.last().item != item) found.append(BudgetStatus{item, month, {}, {}, {}});
        (everyMonth ? found.last().monthly : found.last().ownAmount) = cents;
    }
    // With no budgets at all, the ledger's sums are never read.
    if (found.isEmpty()) return found;
    const QMap<QString, CentsTotal> expenses = monthSums(m_store, userId, Expense, month);
    QMap<QString, CentsTotal> refunds;
    if (refundsReduceSpending(userId)) refunds = monthSums(m_store, userId, Income, month);
    for (BudgetStatus &status : found)
        status.spent = expenses.value(status.item) - refunds.value(status.item);
    return found;
}

std::optional<BudgetStatus> BudgetStore::status(int userId, const QString &item, QDate month)
{
    month = firstDay(month);
    BudgetStatus status{item, month, {}, {}, {}};
    bool any = false;
    m_store.database().select(
        QStringLiteral("SELECT month, cents FROM qinghe_budgets WHERE userid = ? AND theitem = ?"
                       " AND month IN ('', ?)"),
        {userId, item, monthKey(month)}, [&](const QSqlQuery &q) {
            (q.value(0).toString().isEmpty() ? status.monthly : status.ownAmount) =
                Cents(q.value(1).toLongLong());
            any = true;
            return 0;
        });
    // No row for the item in either key means it has no budget this month, even if it has
    // spending.
    if (!any) return std::nullopt;
    status.spent = monthSums(m_store, userId, Expense, month).value(item);
    if (refundsReduceSpending(userId)) status.spent -= monthSums(m_store, userId, Income, month).value(item);
    return status;
}

void BudgetStore::setBudget(int userId, const QString &item, std::optional<QDate> month, Cents amount)
{
    LedgerDatabase &db = m_store.database();
    const QString key = month ? monthKey(*month) : QStringLiteral("");
    WriteTransaction tx(db);
    const std::optional<qint64> before = db.selectOne(
        QStringLiteral("SELECT cents FROM qinghe_budgets WHERE userid = ? AND theitem = ? AND month = ?"),
        {userId, item, key}, [](const QSqlQuery &q) { return q.value(0).toLongLong(); });
    // Setting the amount it already has writes nothing and keeps the warnings already given. A
    // missing row reads as no value, so it never matches.
    if (before == amount.value()) return;
    db.execute(QStringLiteral("INSERT INTO qinghe_budgets(userid, theitem, month, cents) VALUES(?, ?, ?, ?)"
                              " ON CONFLICT(userid, theitem, month) DO UPDATE SET cents = excluded.cents"),
               {userId, item, key, amount.value()});
    // Warnings are cleared inside the same transaction as the write, so a new amount never keeps
    // old thresholds.
    forgetWarnings(userId, item, month);
    tx.commit();
}

bool BudgetStore::removeBudget(int userId, const QString &item, std::optional<QDate> month)
{
    LedgerDatabase &db = m_store.database();
    WriteTransaction tx(db);
    const int removed = db.execute(
        QStringLiteral("DELETE FROM qinghe_budgets WHERE userid = ? AND theitem = ? AND month = ?"),
        {userId, item, month ? monthKey(*month) : QStringLiteral("")});
    // Nothing was deleted, so no warnings are cleared and false is returned without a commit.
    if (removed == 0) return false;
    forgetWarnings(userId, item, month);
    tx.commit();
    return true;
}

void BudgetStore::forgetWarnings(int userId, const QString &item, std::optional<QDate> month)
{
    LedgerDatabase &db = m_store.database();
    if (month) {
        db.execute(QStringLiteral(
                       "DELETE FROM qinghe_budget_warnings WHERE userid = ? AND theitem = ? AND month = ?"),
                   {userId, item, monthKey(*month)});
        return;
    }
    // The amount of every month counts only where a month has none of its own.
    db.execute(QStringLiteral("DELETE FROM qinghe_budget_warnings WHERE userid = ? AND theitem = ?"
                              " AND month NOT IN (SELECT month FROM qinghe_budgets WHERE userid = ?"
                              " AND theitem = ? AND month <> '')"),
               {userId, item, userId, item});
}

bool BudgetStore::refundsReduceSpending(int userId)
{
    return m_store.database()
        .selectOne(QStringLiteral("SELECT refundsnet FROM qinghe_budget_options WHERE userid = ?"), {userId},
                   [](const QSqlQuery &q) { return q.value(0).toInt() == 1; })
        .value_or(false);
}

void BudgetStore::setRefundsReduceSpending(int userId, bool on)
{
    m_store.database().execute(
        QStringLiteral("INSERT INTO qinghe_budget_options(userid, refundsnet) VALUES(?, ?)"
                       " ON CONFLICT(userid) DO UPDATE SET refundsnet = excluded.refundsnet"),
        {userId, on ? 1 : 0});
}

std::optional<std::pair<BudgetStatus, BudgetLevel>>
BudgetStore::warningAfterAdd(int userId, const QString &item, QDate month)
{
    LedgerDatabase &db = m_store.database();
    WriteTransaction tx(db);
    const std::optional<BudgetStatus> now = status(userId, item, month);
    if (!now) return std::nullopt;
    const BudgetLevel level = budgetLevel(now->spent, now->budget());
    if (level == BudgetLevel::Below) return std::nullopt;
    // INSERT OR IGNORE counts one changed row only when this threshold was not recorded before.
    // That count is what makes each warning appear once.
    const auto record = [&](int threshold) {
        return db.execute(
                   QStringLiteral("INSERT OR IGNORE INTO qinghe_budget_warnings(userid, theitem, month,"
                                  " threshold) VALUES(?, ?, ?, ?)"),
                   {userId, item, monthKey(now->month), threshold}) > 0;
    };
    const bool near = record(80);
    // The 80 % threshold is always recorded once the level is Near or above. The 100 % one is
    // recorded only at UsedUp or Over. A jump straight past 100 % therefore records both.
    const bool full = level != BudgetLevel::Near && record(100);
    tx.commit();
    // At Near, the warning comes only when 80 % was newly recorded. At UsedUp or Over, it comes
    // only when 100 % was newly recorded, so an add past 100 % after the 80 % warning still warns
    // of the higher level.
    if (level == BudgetLevel::Near ? !near : !full) return std::nullopt;
    return std::make_pair(*now, level);
}
