// Budgets per user and expense item (the extension step "budgets"): the amount of every month, the
// amounts of single months that replace it, the month's spending in whole cents, and the warnings
// at 80 % and 100 % that are given once per item, month and threshold.
#pragma once

#include "base/cents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class LedgerStore;

// Where a month's spending stands against its budget.
enum class BudgetLevel { Below, Near, UsedUp, Over };

// One item's budget in one month, with what was spent.
struct BudgetStatus {
    QString item;
    QDate month;                    // its first day
    std::optional<Cents> monthly;   // the amount of every month
    std::optional<Cents> ownAmount; // the month's own amount, which replaces it
    CentsTotal spent;

    // The month's own amount where it has one, else the amount of every month.
    Cents budget() const { return ownAmount ? *ownAmount : monthly.value_or(Cents()); }
    CentsTotal remaining() const { return CentsTotal(budget()) - spent; }
};

// 80 % and more is near, exactly 100 % used up, beyond it over; decided in whole cents. A spending
// that cannot be told exactly counts as below: nothing is claimed about it.
BudgetLevel budgetLevel(const CentsTotal &spent, Cents budget);
// The share spent in whole percent, rounded down (79.99 of 100 is 79), never below 0; nothing when
// the spending cannot be told exactly.
std::optional<int> spentPercent(const CentsTotal &spent, Cents budget);
// The month as the budgets show it: "2024年5月".
QString monthText(QDate month);
// The message of a warning at level (Near, UsedUp or Over).
QString budgetWarningText(const BudgetStatus &status, BudgetLevel level);

class BudgetStore
{
public:
    explicit BudgetStore(LedgerStore &store) : m_store(store) {}

    // Every item with a budget in the month (its own amount or the amount of every month), with
    // its spending, ordered by the item text.
    QList<BudgetStatus> budgets(int userId, QDate month);
    // The item's budget in the month with its spending; nothing when it has none that month.
    std::optional<BudgetStatus> status(int userId, const QString &item, QDate month);

    // Sets the amount of every month, or of the month alone when month is given. A changed budget
    // is a new one: its warnings may come again.
    void setBudget(int userId, const QString &item, std::optional<QDate> month, Cents amount);
    // Removes the amount of every month, or the month's own one; false when there was none.
    bool removeBudget(int userId, const QString &item, std::optional<QDate> month);

    // Whether income of an item's name (refunds) is taken off its spending; off until the user
    // turns it on.
    bool refundsReduceSpending(int userId);
    void setRefundsReduceSpending(int userId, bool on);

    // After an expense of the item was added in the month: the level to warn of when the spending
    // reached 80 % or 100 % of the month's budget and no warning of that threshold was given for
    // the item and month before; a jump over both thresholds warns once, of the higher. The
    // thresholds reached are recorded in the same transaction, so that each warns once, across
    // adds and program runs. Nothing when there is nothing to warn of.
    std::optional<std::pair<BudgetStatus, BudgetLevel>> warningAfterAdd(int userId, const QString &item,
                                                                        QDate month);

private:
    // Warnings given under an amount that changed no longer count: the new budget warns anew.
    void forgetWarnings(int userId, const QString &item, std::optional<QDate> month);

    LedgerStore &m_store;
};
