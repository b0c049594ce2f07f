#include "trends/trendsums.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace
{

// Folds rows of (type, day, item) in that order into their months: a month's items are collected
// until the type or the month changes, then sorted once.
class MonthFolder
{
public:
    void add(int type, const QString &day, const QString &item, const CentsTotal &cents)
    {
        // ISO days: the month is the first seven characters.
        const QStringView month = QStringView(day).left(7);
        if (type != m_type || month != m_month) {
            flush();
            m_type = type;
            m_month = month.toString();
        }
        auto it = m_items.find(item);
        if (it == m_items.end())
            m_items.insert(item, cents);
        else
            *it += cents;
    }

    QList<MonthItemSum> take()
    {
        flush();
        return std::move(m_sums);
    }

private:
    void flush()
    {
        if (m_items.isEmpty()) return;
        const QDate first = dates::fromSql(m_month + QStringLiteral("-01"));
        const qsizetype start = m_sums.size();
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            m_sums.append(MonthItemSum{m_type, first, it.key(), it.value()});
        std::sort(m_sums.begin() + start, m_sums.end(),
                  [](const MonthItemSum &a, const MonthItemSum &b) { return a.item < b.item; });
        m_items.clear();
    }

    int m_type = 0;
    QString m_month;
    QHash<QString, CentsTotal> m_items;
    QList<MonthItemSum> m_sums;
};

} // namespace

QList<MonthItemSum> readMonthItemSums(LedgerDatabase &db, int userId, QDate from, QDate to)
{
    if (from > to) return {};
    const std::initializer_list<QVariant> values = {userId, int(Expense), int(Income), dates::toSql(from),
                                                    dates::toSql(to)};
    MonthFolder folder;
    try {
        db.select(QStringLiteral("SELECT listtype, thedate, theitem, sum(qinghe_cents(themoney)) FROM listgd"
                                 " WHERE userid = ? AND listtype IN (?, ?) AND thedate >= ? AND thedate <= ?"
                                 " GROUP BY listtype, thedate, theitem"),
                  values, [&folder](const QSqlQuery &q) {
                      folder.add(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                                 CentsTotal(q.value(3).toLongLong()));
                      return 0;
                  });
        return folder.take();
    } catch (const AppError &error) {
        // An amount or a sum beyond 64 bits of cents, which only a ledger written by other means
        // holds: every amount is counted here in 128 bits instead, where one without cents makes its
        // sum inexact rather than failing.
        if (error.message() != kSumTooLargeText) throw;
    }
    folder = MonthFolder();
    db.select(QStringLiteral("SELECT listtype, thedate, theitem, themoney FROM listgd"
                             " WHERE userid = ? AND listtype IN (?, ?) AND thedate >= ? AND thedate <= ?"
                             " ORDER BY listtype, thedate"),
              values, [&folder](const QSqlQuery &q) {
                  const QVariant amount = q.value(3);
                  folder.add(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                             amount.isNull() ? CentsTotal() : CentsTotal::ofAmount(amount.toDouble()));
                  return 0;
              });
    return folder.take();
}
