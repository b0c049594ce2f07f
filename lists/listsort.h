#pragma once

#include <QColor>
#include <QString>

// How the ledger lists sort by a column and colour their rows. No widgets here: the rules alone.

enum class SortKey {
    None,   // the icon column and uncaptioned columns: every row compares equal
    Date,   // a short date yyyy/m/d
    Amount, // a "0.00" amount or an empty cell, which counts 0
    Text,   // ordinal, only the ASCII letters folded to upper case
};

// A header click on a captioned column: the caption it gets and the sort direction, +1 ascending
// (caption with "↑") or -1 descending ("↓"). A column that shows its plain caption, or the other
// arrow, sorts in its first direction; the arrow of that direction flips it.
struct HeaderClick {
    QString caption;
    int direction;
};
HeaderClick headerClick(const QString &plainCaption, bool descendingFirst, const QString &currentCaption);

// Negative when a sorts before b in ascending order, positive after it, 0 for equal keys.
int compareText(const QString &a, const QString &b);
// The text as compareText sees it, the ASCII letters in upper case: two such keys compare
// ordinally (QString's operator<) in the order compareText gives their texts. A text without a
// lower-case ASCII letter is shared, not copied.
QString textSortKey(const QString &text);
int compareDateCells(const QString &a, const QString &b);
// Compared in whole cents, so 9.99 and 10.00 never compare equal.
int compareAmountCells(const QString &a, const QString &b);
int compareCells(SortKey key, const QString &a, const QString &b);

// The background of the row at this position: white and light grey in turn, darker when selected.
QColor rowBackground(int position, bool selected);
