#include "find/findquery.h"

#include "base/dates.h"
#include "store/database.h"
#include "store/enginestatement.h"

#include <QSqlQuery>

namespace ledgerfind
{
namespace
{

// Every stored day lies between these: the table takes four-digit years only.
const QString kFirstStoredDay = QStringLiteral("0000-01-01");
const QString kLastStoredDay = QStringLiteral("9999-12-31");

// Type 0 takes every entry, 2 the income entries, 1 every other one, as the lists show them. LIKE
// folds the case of Latin letters only and finds a remark's every line, since '%' spans line breaks.
// The range leads, so a short range reads its days through the date index and ten years scan it.
constexpr char kFindSql[] = "SELECT listid, listtype, thedate, theitem, themoney, theexp FROM listgd"
                            " WHERE userid = ?1 AND thedate >= ?2 AND thedate <= ?3"
                            " AND (?5 = 0 OR (listtype = 2) = (?5 = 2))"
                            " AND (theitem LIKE ?4 ESCAPE '\\' OR theexp LIKE ?4 ESCAPE '\\')"
                            " ORDER BY thedate, rowid";

int typeValue(FindType type)
{
    switch (type) {
    case FindType::All:
        return 0;
    case FindType::Income:
        return Income;
    case FindType::Expense:
        return Expense;
    }
    return 0;
}

// Whether the amount as the list shows it lies within the query's bounds. An amount too large for
// 128-bit cents, which only another program can store, lies above any bound.
bool amountWithin(const FindQuery &query, double money)
{
    if (!query.minCents && !query.maxCents) return true;
    const std::optional<WideCents> cents = Cents::wideFromAmount(money);
    if (query.minCents && cents && *cents < query.minCents->value()) return false;
    if (query.maxCents && (!cents || *cents > query.maxCents->value())) return false;
    return true;
}

} // namespace

std::pair<QDate, QDate> presetRange(RangePreset preset, QDate today)
{
    const QDate monthStart(today.year(), today.month(), 1);
    switch (preset) {
    case RangePreset::ThisMonth:
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case RangePreset::LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case RangePreset::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case RangePreset::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case RangePreset::All:
    case RangePreset::Custom:
        break;
    }
    return {};
}

QString likePattern(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() * 2 + 2);
    pattern += QLatin1Char('%');
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

FindTotals findEntries(LedgerStore &store, int userId, const FindQuery &query, const EntryVisitor &visit)
{
    FindTotals totals;
    LedgerDatabase &db = store.database();
    db.guardedRead([&] {
        EngineStatement q(db, kFindSql);
        q.bind(1, userId);
        q.bind(2, query.from.isNull() ? kFirstStoredDay : dates::toSql(query.from));
        q.bind(3, query.to.isNull() ? kLastStoredDay : dates::toSql(query.to));
        q.bind(4, likePattern(query.text));
        q.bind(5, typeValue(query.type));
        EntryFields fields;
        TextCache items, remarks;
        while (q.next()) {
            fields.money = q.doubleAt(4);
            if (!amountWithin(query, fields.money)) continue;
            fields.id = q.intAt(0);
            fields.type = q.intAt(1);
            fields.date = q.dateAt(2);
            fields.item = q.textAt(3, items);
            fields.remark = q.textAt(5, remarks);
            ++totals.count;
            (fields.type == Income ? totals.income : totals.expense) += CentsTotal::ofAmount(fields.money);
            visit(fields);
        }
    });
    return totals;
}

std::optional<std::pair<QDate, QDate>> entryDays(LedgerStore &store, int userId)
{
    // Two look-ups at the ends of the user's part of the date index, not a pass over it.
    const auto days =
        store.database().selectOne(QStringLiteral("SELECT (SELECT min(thedate) FROM listgd WHERE userid = ?),"
                                                  " (SELECT max(thedate) FROM listgd WHERE userid = ?)"),
                                   {userId, userId}, [](const QSqlQuery &q) {
                                       return std::make_pair(dates::fromSql(q.value(0).toString()),
                                                             dates::fromSql(q.value(1).toString()));
                                   });
    if (!days || !days->first.isValid() || !days->second.isValid()) return std::nullopt;
    return days;
}

QString totalsText(const FindTotals &totals)
{
    return QStringLiteral("找到%1笔；收入合计：%2；支出合计：%3")
        .arg(QString::number(totals.count), totals.income.shortestText(), totals.expense.shortestText());
}

} // namespace ledgerfind
