#pragma once

#include "base/cents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// How often a rule falls due; stored as these numbers, never renumber one.
enum class RecurringPeriod { Monthly = 1, Quarterly = 2, Yearly = 3, Weekly = 4 };

// A user's recurring entry: what to book and when.
struct RecurringRule {
    int id = 0;
    int userId = 0;
    int type = 1; // RecordType
    QString item;
    Cents amount;
    QString remark;
    QDate start;
    RecurringPeriod period = RecurringPeriod::Monthly;
    // Monthly and quarterly: the day of the month, 1–31, the month's last day where it has fewer.
    // Yearly: the day of `month` (29 February falls on the 28th in other years). Weekly: the
    // weekday, 1 Monday … 7 Sunday.
    int day = 1;
    // Yearly only: the month of the date.
    int month = 1;
    // The last day a date may fall on, inclusive; none for a rule without end.
    std::optional<QDate> end;
    bool autoPost = false;
};

// The rule's due dates in [from, to], ascending. Each is reckoned from the rule's start alone, never
// from another due date, so a short month never moves the later ones: the 31st falls on 28 or 29
// February and on 30 April, and is the 31st again in May. None before the start or after the end.
QList<QDate> dueDates(const RecurringRule &rule, QDate from, QDate to);

// How the rule's period reads in its list: "每月31日", "每季5日", "每年2月29日", "每周星期一".
QString periodText(const RecurringRule &rule);
// "星期一" … "星期日" for 1 … 7.
QString weekdayText(int weekday);

// Refuses, with a message that says what is wrong, a rule the ledger must not hold: no item or one
// above 50 characters, a day outside its period's range, an end before the start.
void requireValidRule(const RecurringRule &rule);

// The amount field's text in cents, never through a float; refused with a message for any text
// that is no amount or one above the largest amount the journal accepts.
Cents requireRuleAmount(const QString &text);
