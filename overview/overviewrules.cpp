/*
 * Turns the store's day sums into the day list's cells, groups the selected days into spans that
 * can each be read with one range read, and builds the totals text and its line breaks.
 * cellsOfListedDays matches sums to rows by date. selectedDaySpans sorts the rows and walks them
 * once. totalsLines splits the text built by rangeTotalsText.
 */
#include "overview/overviewrules.h"

#include <QHash>
#include <algorithm>

DayCells dayCells(const DayTotals &day)
{
    DayCells cells;
    // A missing sum leaves the cell's Amount as default-constructed.
    if (day.incomeCents) cells.income = *day.incomeCents;
    if (day.expenseCents) cells.expense = *day.expenseCents;
    return cells;
}

QList<DayCells> cellsOfListedDays(const QList<QDate> &listed, const QList<DayTotals> &days)
{
    QHash<QDate, qsizetype> rowOfDay;
    rowOfDay.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i)
        rowOfDay.insert(listed[i], i);
    QList<DayCells> cells(listed.size());
    for (const DayTotals &day : days) {
        const auto at = rowOfDay.constFind(day.date);
        if (at != rowOfDay.constEnd()) cells[*at] = dayCells(day);
    }
    return cells;
}

QList<QList<QDate>> selectedDaySpans(QList<ListedDay> listed)
{
    // The sort puts an unselected row of a date before a selected row of the same date. Example: 1
    // selected, 2 unselected, 2 selected, 3 selected gives the spans [1] and [2, 3].
    std::sort(listed.begin(), listed.end());
    QList<QList<QDate>> spans;
    bool open = false;
    for (const auto &[day, chosen] : std::as_const(listed)) {
        if (!chosen) {
            open = false;
            continue;
        }
        // A selected date repeated right after itself is not appended a second time.
        if (open && spans.last().last() == day) continue;
        if (!open) spans.append(QList<QDate>{});
        spans.last().append(day);
        open = true;
    }
    return spans;
}

QString rangeTotalsText(const CentsTotal &income, const CentsTotal &expense)
{
    return QStringLiteral("收入合计：%1；支出合计：%2；结余：%3")
        .arg(income.shortestText(), expense.shortestText(), (income - expense).shortestText());
}

QStringList totalsLines(const QString &text, int count)
{
    const QStringList parts = text.split(QStringLiteral("；"));
    // Example: "收入合计：120；支出合计：100；结余：20" splits into three parts. With a count of 2, the first two
    // parts share a line, each keeping its "；", and the balance stands alone.
    if (count <= 1 || parts.size() != 3) return {text};
    if (count == 2) return {parts[0] + QStringLiteral("；") + parts[1] + QStringLiteral("；"), parts[2]};
    return {parts[0] + QStringLiteral("；"), parts[1] + QStringLiteral("；"), parts[2]};
}
