/*
 * Builds the trend table for one record type from month sums. Columns are the items in the pie's
 * slice order, capped at kTrendItemColumns, with the rest folded into a kTrendOther column. Rows
 * are every month the range touches, followed by column totals and monthly averages.
 * pairWithYearEarlier matches each month with the same month in a year-earlier table and computes
 * the change in tenths of a percent. The text functions render the heading and rows used by the
 * exports.
 */
#include "trends/trendtable.h"

#include "overview/pieslices.h"

#include <QHash>
#include <limits>

// Example: 15 Jan to 3 Mar gives 1 Jan, 1 Feb and 1 Mar. An invalid or reversed range gives an
// empty list.
QList<QDate> monthsOf(QDate from, QDate to)
{
    QList<QDate> months;
    if (!from.isValid() || !to.isValid() || from > to) return months;
    const QDate last(to.year(), to.month(), 1);
    for (QDate month(from.year(), from.month(), 1); month <= last; month = month.addMonths(1))
        months.append(month);
    return months;
}

// Rounds half away from zero on the magnitude: -25 cents over 2 months gives (25+1)/2 = 13, so
// -13. An inexact total passes through unchanged.
CentsTotal monthlyAverage(const CentsTotal &total, int months)
{
    if (months <= 0) return CentsTotal();
    if (!total.exact()) return total;
    const WideCents cents = total.cents();
    const WideCents magnitude = cents < 0 ? -cents : cents;
    const WideCents rounded = (magnitude + months / 2) / months;
    return CentsTotal(cents < 0 ? -rounded : rounded);
}

TrendTable buildTrendTable(const QList<MonthItemSum> &sums, int type, QDate from, QDate to)
{
    TrendTable table;
    table.type = type;
    table.from = from;
    table.to = to;

    // The range's sum of each item, then the columns by the pie's order of slices.
    QHash<QString, CentsTotal> itemTotals;
    for (const MonthItemSum &sum : sums) {
        if (sum.type == type) itemTotals[sum.item] += sum.cents;
    }
    QList<PieSlice> ranked;
    for (auto it = itemTotals.cbegin(); it != itemTotals.cend(); ++it) {
        // Items literally named kTrendOther are not ranked; their sums go to the other column.
        if (it.key() != kTrendOther) ranked.append(PieSlice{it.key(), it.value(), {}});
    }
    ranked = arrangePieSlices(ranked);
    QHash<QString, int> columnOf;
    for (const PieSlice &slice : ranked) {
        if (table.columns.size() == kTrendItemColumns) break;
        columnOf.insert(slice.label, int(table.columns.size()));
        table.columns.append(slice.label);
    }
    // The other column is only appended when ranked items overflow the cap or kTrendOther was
    // seen. Otherwise every item has a column, so this index is never used.
    const int otherColumn = int(table.columns.size());
    if (ranked.size() > kTrendItemColumns || itemTotals.contains(kTrendOther))
        table.columns.append(kTrendOther);
    const int columns = int(table.columns.size());

    const QList<QDate> months = monthsOf(from, to);
    QHash<QDate, int> rowOf;
    for (const QDate &month : months) {
        rowOf.insert(month, int(table.months.size()));
        table.months.append(TrendMonth{month, QList<std::optional<CentsTotal>>(columns), {}, false});
    }
    table.columnTotals = QList<CentsTotal>(columns);
    for (const MonthItemSum &sum : sums) {
        const auto row = rowOf.constFind(sum.month);
        if (sum.type != type || row == rowOf.cend()) continue;
        TrendMonth &month = table.months[*row];
        const int column = columnOf.value(sum.item, otherColumn);
        std::optional<CentsTotal> &cell = month.cells[column];
        // A cell becomes present on its first sum, even a zero one, so a month with an entry shows
        // a figure while an untouched month stays blank.
        cell = cell.value_or(CentsTotal()) + sum.cents;
        month.total += sum.cents;
        month.hasEntries = true;
        table.columnTotals[column] += sum.cents;
        table.total += sum.cents;
    }
    for (const CentsTotal &total : std::as_const(table.columnTotals))
        table.columnAverages.append(monthlyAverage(total, int(months.size())));
    table.averageTotal = monthlyAverage(table.total, int(months.size()));
    return table;
}

namespace
{

// Tenths of a percent of (now - before) against before, half away from zero; nothing for sums so
// far apart that the change leaves every sensible figure (and 128 bits on the way).
std::optional<qint64> changeTenths(const CentsTotal &now, const CentsTotal &before)
{
    if (!now.exact() || !before.exact() || before.cents() == 0) return std::nullopt;
    // Keeps difference times 1000 below 2^120, well inside 128 bits.
    constexpr WideCents kLargestDifference = (WideCents(1) << 120) / 1000;
    const WideCents difference = now.cents() - before.cents();
    if (difference > kLargestDifference || difference < -kLargestDifference) return std::nullopt;
    const WideCents base = before.cents() < 0 ? -before.cents() : before.cents();
    const WideCents scaled = difference * 1000;
    const WideCents magnitude = scaled < 0 ? -scaled : scaled;
    // Example: before 300, now 401 gives a difference of 101, scaled to 101000, and
    // (101000+150)/300 = 337, so 33.7%.
    const WideCents rounded = (magnitude + base / 2) / base;
    if (rounded > std::numeric_limits<qint64>::max()) return std::nullopt;
    return qint64(scaled < 0 ? -rounded : rounded);
}

} // namespace

QList<TrendYearPair> pairWithYearEarlier(const TrendTable &current, const TrendTable &earlier)
{
    QHash<QDate, const TrendMonth *> before;
    for (const TrendMonth &month : earlier.months)
        before.insert(month.month, &month);
    QList<TrendYearPair> pairs;
    pairs.reserve(current.months.size());
    for (const TrendMonth &month : current.months) {
        TrendYearPair pair{month.month, month.total, std::nullopt, std::nullopt};
        const TrendMonth *previous = before.value(month.month.addYears(-1));
        // A year-earlier month that is missing or has no entries leaves both earlier and change
        // empty, shown as a dash.
        if (previous && previous->hasEntries) {
            pair.earlier = previous->total;
            pair.changeTenths = changeTenths(month.total, previous->total);
        }
        pairs.append(pair);
    }
    return pairs;
}

QString trendChangeText(const TrendYearPair &pair)
{
    if (!pair.changeTenths) return QStringLiteral("—");
    const qint64 tenths = *pair.changeTenths;
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    const QString sign = tenths > 0 ? QStringLiteral("+") : tenths < 0 ? QStringLiteral("-") : QString();
    // Example: -337 gives -33.7%, 5 gives +0.5%, and 0 gives 0.0% with no sign.
    return QStringLiteral("%1%2.%3%").arg(sign).arg(magnitude / 10).arg(magnitude % 10);
}

QString trendMonthText(QDate month)
{
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

QStringList trendHeading(const TrendTable &table)
{
    return QStringList{QStringLiteral("月份")} + table.columns + QStringList{QStringLiteral("合计")};
}

QList<QStringList> trendTableTexts(const TrendTable &table)
{
    QList<QStringList> rows;
    rows.reserve(table.months.size() + 3);
    rows.append(trendHeading(table));
    for (const TrendMonth &month : table.months) {
        QStringList row{trendMonthText(month.month)};
        for (const std::optional<CentsTotal> &cell : month.cells)
            row.append(cell ? cell->plainText() : QString());
        row.append(month.total.plainText());
        rows.append(row);
    }
    const auto summary = [](const QString &label, const QList<CentsTotal> &cells, const CentsTotal &total) {
        QStringList row{label};
        for (const CentsTotal &cell : cells)
            row.append(cell.plainText());
        row.append(total.plainText());
        return row;
    };
    rows.append(summary(QStringLiteral("月平均"), table.columnAverages, table.averageTotal));
    rows.append(summary(QStringLiteral("合计"), table.columnTotals, table.total));
    return rows;
}
