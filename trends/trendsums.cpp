#include "trends/trendsums.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <utility>

namespace
{

// The months are read in one read transaction: another copy's commit between two of them cannot
// make them disagree, and the file's lock is taken once rather than once a month. Only reads, so
// ending it either way releases the lock.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(LedgerDatabase &db) : m_db(db) { m_db.exec(QStringLiteral("BEGIN")); }
    ~ReadSnapshot()
    {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const AppError &) {
            // The engine ended it already; there is nothing to release.
        }
    }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    LedgerDatabase &m_db;
};

// One month's sums per type and item over [first, last]. The statement groups the month's rows on
// the covering index; one such statement over the whole range would sort every row of it, which
// costs more than a month's small sort each (ten years of a million entries: 0.35 s against 0.2 s).
void readMonth(LedgerDatabase &db, int userId, QDate month, QDate first, QDate last,
               QList<MonthItemSum> &sums)
{
    const std::initializer_list<QVariant> values = {userId, int(Expense), int(Income), dates::toSql(first),
                                                    dates::toSql(last)};
    const qsizetype start = sums.size();
    try {
        db.select(QStringLiteral("SELECT listtype, theitem, sum(qinghe_cents(themoney)) FROM listgd"
                                 " WHERE userid = ? AND listtype IN (?, ?) AND thedate >= ? AND thedate <= ?"
                                 " GROUP BY listtype, theitem"),
                  values, [&](const QSqlQuery &q) {
                      sums.append(MonthItemSum{q.value(0).toInt(), month, q.value(1).toString(),
                                               CentsTotal(q.value(2).toLongLong())});
                      return 0;
                  });
        return;
    } catch (const AppError &error) {
        // An amount or a sum beyond 64 bits of cents, which only a ledger written by other means
        // holds: the month's amounts are counted here in 128 bits instead, where one without cents
        // makes its sum inexact rather than failing.
        if (error.message() != kSumTooLargeText) throw;
    }
    sums.resize(start);
    QMap<std::pair<int, QString>, CentsTotal> exact;
    db.select(
        QStringLiteral("SELECT listtype, theitem, themoney FROM listgd"
                       " WHERE userid = ? AND listtype IN (?, ?) AND thedate >= ? AND thedate <= ?"),
        values, [&exact](const QSqlQuery &q) {
            exact[{q.value(0).toInt(), q.value(1).toString()}] += CentsTotal::ofAmount(q.value(2).toDouble());
            return 0;
        });
    for (auto it = exact.cbegin(); it != exact.cend(); ++it)
        sums.append(MonthItemSum{it.key().first, month, it.key().second, it.value()});
}

} // namespace

QList<MonthItemSum> readMonthItemSums(LedgerDatabase &db, int userId, QDate from, QDate to)
{
    QList<MonthItemSum> sums;
    if (!from.isValid() || !to.isValid() || from > to) return sums;
    const ReadSnapshot snapshot(db);
    const QDate lastMonth(to.year(), to.month(), 1);
    for (QDate month(from.year(), from.month(), 1); month <= lastMonth; month = month.addMonths(1))
        readMonth(db, userId, month, std::max(month, from), std::min(month.addMonths(1).addDays(-1), to),
                  sums);
    return sums;
}
