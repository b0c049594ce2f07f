// The sums a trend rests on: one record type's sum of one item in one month, in whole cents.
#pragma once

#include "base/cents.h"

#include <QDate>
#include <QList>
#include <QString>

class LedgerDatabase;

struct MonthItemSum {
    int type = 0;
    QDate month; // its first day
    QString item;
    CentsTotal cents;
};

// The user's sums per record type, month and item text (exact, byte by byte) over [from, to], each
// amount counted by the cents rule, ordered by month, then type, then item. One grouped statement
// (type, item) on the covering index (userid, listtype, thedate, theitem, themoney), run for each
// month the range touches inside one read transaction of its own (so not from inside another).
// Nothing when from is after to.
QList<MonthItemSum> readMonthItemSums(LedgerDatabase &db, int userId, QDate from, QDate to);
