// A trend's table without widgets: months as rows, the range's largest items as columns with the
// rest as "其他", each month's total, the average and total rows; and each month beside the same
// month a year earlier.
#pragma once

#include "base/cents.h"
#include "trends/trendsums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The items that get a column of their own; the rest share kTrendOther.
inline constexpr int kTrendItemColumns = 12;
// The column of the items beyond the largest ones, and of the item of that name itself, so that
// the table never shows two columns of one name.
inline const QString kTrendOther = QStringLiteral("其他");

struct TrendMonth {
    QDate month; // its first day
    // One per column: nothing where the month has no entry of the column's items.
    QList<std::optional<CentsTotal>> cells;
    CentsTotal total;
    bool hasEntries = false;
};

struct TrendTable {
    int type = 0;
    QDate from, to;
    // The items with a column, largest sum of the range first (equal sums in the order of their
    // texts, as the pie orders its slices), then kTrendOther when anything falls to it.
    QStringList columns;
    // Every month the range touches, in order, with or without entries.
    QList<TrendMonth> months;
    QList<CentsTotal> columnTotals;
    CentsTotal total;
    // Each column's total shared out over the range's months, half up at the cent.
    QList<CentsTotal> columnAverages;
    CentsTotal averageTotal;
};

// The first days of the months that [from, to] touches; nothing when from is after to.
QList<QDate> monthsOf(QDate from, QDate to);

// The table of one record type from the grouped sums of [from, to] (others are ignored).
TrendTable buildTrendTable(const QList<MonthItemSum> &sums, int type, QDate from, QDate to);

// A total shared out over a number of months, rounded half away from zero at the cent; an inexact
// total stays inexact, and no months share nothing (0).
CentsTotal monthlyAverage(const CentsTotal &total, int months);

// A month of the table beside the same month a year earlier.
struct TrendYearPair {
    QDate month;
    CentsTotal current;
    // Nothing when the month a year earlier has no entry.
    std::optional<CentsTotal> earlier;
    // The change against the year earlier in tenths of a percent, half away from zero; nothing
    // when there is no earlier month, its total is 0, or a total is inexact.
    std::optional<qint64> changeTenths;
};

// Each month of current beside earlier's month a year before it; earlier is the table of the same
// type over the range a year before current's (the days shifted alike, so that a month cut short
// by the range is compared with the same days).
QList<TrendYearPair> pairWithYearEarlier(const TrendTable &current, const TrendTable &earlier);

// The change as a screen shows it: "+12.5%", "-100.0%", "0.0%", or "—" when there is none.
QString trendChangeText(const TrendYearPair &pair);

// How a month is named in the table, the chart and the exports: "2024年3月".
QString trendMonthText(QDate month);

// The heading row of the table: 月份, the columns, 合计.
QStringList trendHeading(const TrendTable &table);

// The table as rows of texts, as shown and as the CSV holds it: the heading row (月份, the
// columns, 合计), a row a month, then 月平均 and 合计. Amounts as "0.00"; an empty cell where a
// month has no entry of a column.
QList<QStringList> trendTableTexts(const TrendTable &table);
