/*
 * Rules for the ledger lists' header clicks, cell comparisons and row colours, working on cell
 * texts rather than rows. headerClick picks a column's next caption and sort direction; the
 * compare functions order two cells by date, amount or ASCII-folded text; textSortKey folds a text
 * once so a sort can compare plain strings in the same order. rowBackground stripes rows by
 * position.
 */
#include "lists/listsort.h"

#include "base/dates.h"

#include <cmath>

namespace
{

const QString kUp = QStringLiteral("↑");
const QString kDown = QStringLiteral("↓");

char16_t foldAscii(char16_t c)
{
    // Only a to z are folded; every other character, non-ASCII letters included, stays as it is.
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

int sign(double v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Cells are read with a "0" in front, so an empty cell is 0 and "12.50" is 12.5. Whole cents are
// kept as a double: exact far beyond any household's amounts, and it never overflows.
double cents(const QString &cell)
{
    bool ok = false;
    // The "0" in front makes "" read as 0 and ".5" as 0.5; a cell that fails to parse also counts
    // 0.
    const double value = (QStringLiteral("0") + cell).toDouble(&ok);
    // Rounded to whole cents: "12.50" becomes 1250.
    return ok ? std::round(value * 100) : 0;
}

} // namespace

HeaderClick headerClick(const QString &plainCaption, bool descendingFirst, const QString &currentCaption)
{
    const QString first = (descendingFirst ? kDown : kUp) + plainCaption;
    const QString second = (descendingFirst ? kUp : kDown) + plainCaption;
    const int firstDirection = descendingFirst ? -1 : +1;
    // With "Date" ascending first: a plain or "↓Date" caption gives "↑Date" and +1, while "↑Date"
    // gives "↓Date" and -1.
    if (currentCaption == first) return {second, -firstDirection};
    return {first, firstDirection};
}

int compareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The difference of folded code units: "abc" against "ABD" gives 'C' minus 'D', -1.
        const int d = int(foldAscii(a[i].unicode())) - int(foldAscii(b[i].unicode()));
        if (d != 0) return d;
    }
    // With one text a prefix of the other, the shorter sorts first.
    return int(a.size() - b.size());
}

QString textSortKey(const QString &text)
{
    QString key = text;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key.at(i).unicode();
        // Writes only where a letter changes, so a text with no lower-case ASCII letter stays
        // shared.
        if (c != foldAscii(c)) key[i] = QChar(foldAscii(c));
    }
    return key;
}

int compareDateCells(const QString &a, const QString &b)
{
    const QDate da = dates::fromShortText(a);
    const QDate db = dates::fromShortText(b);
    // An invalid date sorts before a valid one; two invalid dates compare equal.
    if (!da.isValid() || !db.isValid()) return int(da.isValid()) - int(db.isValid());
    // daysTo is positive when a is later, giving +1.
    return sign(double(db.daysTo(da)));
}

int compareAmountCells(const QString &a, const QString &b)
{
    return sign(cents(a) - cents(b));
}

int compareCells(SortKey key, const QString &a, const QString &b)
{
    switch (key) {
    case SortKey::Date:
        return compareDateCells(a, b);
    case SortKey::Amount:
        return compareAmountCells(a, b);
    case SortKey::Text:
        return compareText(a, b);
    case SortKey::None:
        break;
    }
    return 0;
}

QColor rowBackground(int position, bool selected)
{
    if (selected) return QColor(0x8E, 0x8E, 0x8E);
    // Even positions are white, odd ones light grey.
    return position % 2 ? QColor(0xF2, 0xF2, 0xF2) : QColor(Qt::white);
}
