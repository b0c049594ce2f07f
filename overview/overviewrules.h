// The period overview's rules: the day rows' cells from the store's day sums, the selected days cut
// into spans to read, and the totals label's text and its lines. No widgets here.
#pragma once

#include "base/cents.h"
#include "store/ledgerstore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The sums of one day as the day list shows them: empty where the day has no entry of that type.
struct DayCells {
    money::Amount income;
    money::Amount expense;

    friend bool operator==(const DayCells &, const DayCells &) = default;
};

DayCells dayCells(const DayTotals &day);

// The cells of the listed days, in the list's order, from a fresh read of the range's day sums: a
// listed day without sums now has both cells empty, a day that is not listed is left out (it
// appears at the next rebuild of the list). A day listed twice gets its sums in its last row.
QList<DayCells> cellsOfListedDays(const QList<QDate> &listed, const QList<DayTotals> &days);

// A row of the day list: its day and whether it is selected.
struct ListedDay {
    QDate date;
    bool selected = false;

    // By day, and an unselected row of a day before a selected one.
    friend bool operator<(const ListedDay &a, const ListedDay &b)
    {
        return a.date != b.date ? a.date < b.date : a.selected < b.selected;
    }
};

// The selected days in ascending order, cut into spans of days that follow one another in the list
// with no unselected listed day between them: one read per span instead of one per day. A span is
// as long as the run of selected days: its rows are built in place as they are read, so no span's
// entries exist twice and nothing bounds its length any more. A day listed twice counts once.
QList<QList<QDate>> selectedDaySpans(QList<ListedDay> listed);

// The totals label of a range, each total in its shortest form: "收入合计：120；支出合计：100；结余：20".
QString rangeTotalsText(const CentsTotal &income, const CentsTotal &expense);

// The totals text on one, two or three lines, broken after its "；": the balance goes first to a
// line of its own. A text of another shape stays on one line.
QStringList totalsLines(const QString &text, int count);
