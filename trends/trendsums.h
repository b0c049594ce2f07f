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

// The user's sums per record type, month and item text (exact, code unit by code unit) over
// [from, to], each amount counted by the cents rule, ordered by type, then month, then item. One
// statement on the covering index (userid, listtype, thedate, theitem, themoney): it groups by day
// in the index's own order, which the engine reads without sorting, and the days are added up into
// their months here. Nothing when from is after to.
QList<MonthItemSum> readMonthItemSums(LedgerDatabase &db, int userId, QDate from, QDate to);
