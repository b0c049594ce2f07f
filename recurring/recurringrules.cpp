/*
 * Turns a recurring rule into its due dates within a range, formats its period and weekday for the
 * lists, and refuses invalid rules and amount texts by throwing AppError with the user's message.
 * Monthly and quarterly dates come from a running month index, stepped from the start's month and
 * clamped to each month's length on its own. Yearly dates use the same clamping, and weekly dates
 * step seven days from the first matching weekday at or after the range's start.
 */
#include "recurring/recurringrules.h"

#include "base/apperror.h"
#include "journal/amount.h"

#include <algorithm>

namespace
{

// The day-th of the month index (year * 12 + month - 1), or that month's last day.
QDate dayInMonth(int monthIndex, int day)
{
    // Example: index 24277 = 2023 * 12 + 1 gives 1 February 2023, and day 31 becomes min(31, 28) =
    // 28.
    const QDate first(monthIndex / 12, monthIndex % 12 + 1, 1);
    return first.addDays(std::min(day, first.daysInMonth()) - 1);
}

int monthIndex(QDate date)
{
    return date.year() * 12 + date.month() - 1;
}

// The largest day a rule of the period may name (a yearly one: in a leap year).
int largestDay(const RecurringRule &rule)
{
    switch (rule.period) {
    case RecurringPeriod::Weekly:
        return 7;
    case RecurringPeriod::Yearly:
        // 2000 is a leap year, so February allows 29.
        return QDate(2000, rule.month, 1).daysInMonth();
    case RecurringPeriod::Monthly:
    case RecurringPeriod::Quarterly:
        break;
    }
    return 31;
}

} // namespace

QList<QDate> dueDates(const RecurringRule &rule, QDate from, QDate to)
{
    QList<QDate> dates;
    if (!rule.start.isValid() || !from.isValid() || !to.isValid()) return dates;
    // The range shrinks to the rule's lifetime first; when nothing is left, there are no dates.
    from = std::max(from, rule.start);
    if (rule.end) to = std::min(to, *rule.end);
    if (from > to || rule.day < 1 || rule.day > largestDay(rule)) return dates;
    const auto keep = [&](QDate date) {
        if (date >= from && date <= to) dates.append(date);
    };
    switch (rule.period) {
    case RecurringPeriod::Monthly:
    case RecurringPeriod::Quarterly: {
        const int step = rule.period == RecurringPeriod::Monthly ? 1 : 3;
        const int first = monthIndex(rule.start);
        // The first month of the period's rhythm from the start that can reach from.
        int index = first + (monthIndex(from) - first) / step * step;
        for (; index <= monthIndex(to); index += step)
            keep(dayInMonth(index, rule.day));
        break;
    }
    case RecurringPeriod::Yearly:
        for (int year = from.year(); year <= to.year(); ++year)
            keep(dayInMonth(year * 12 + rule.month - 1, rule.day));
        break;
    case RecurringPeriod::Weekly: {
        // Days to the next wanted weekday, 0–6: from a Wednesday (3) for Monday (1), (1 - 3 + 7) %
        // 7 = 5.
        QDate date = from.addDays((rule.day - from.dayOfWeek() + 7) % 7);
        for (; date <= to; date = date.addDays(7))
            dates.append(date);
        break;
    }
    }
    return dates;
}

QString weekdayText(int weekday)
{
    static const char16_t *const names[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    if (weekday < 1 || weekday > 7) return {};
    return QStringLiteral("星期") + QString::fromUtf16(names[weekday - 1]);
}

QString periodText(const RecurringRule &rule)
{
    switch (rule.period) {
    case RecurringPeriod::Monthly:
        return QStringLiteral("每月%1日").arg(rule.day);
    case RecurringPeriod::Quarterly:
        return QStringLiteral("每季%1日").arg(rule.day);
    case RecurringPeriod::Yearly:
        return QStringLiteral("每年%1月%2日").arg(QString::number(rule.month), QString::number(rule.day));
    case RecurringPeriod::Weekly:
        return QStringLiteral("每周") + weekdayText(rule.day);
    }
    return {};
}

void requireValidRule(const RecurringRule &rule)
{
    if (rule.type != 1 && rule.type != 2) throw AppError(QStringLiteral("请选择收入或支出。"));
    if (rule.item.trimmed().isEmpty()) throw AppError(QStringLiteral("请填写项目。"));
    // The emptiness check trims, but the length check counts the text as given.
    if (rule.item.size() > 50) throw AppError(QStringLiteral("项目名称不能超过50个字符。"));
    if (!rule.start.isValid()) throw AppError(QStringLiteral("请选择开始日期。"));
    // The month is checked before the day, since largestDay() reads it for a yearly rule.
    if (rule.period == RecurringPeriod::Yearly && (rule.month < 1 || rule.month > 12))
        throw AppError(QStringLiteral("月份必须在1到12之间。"));
    if (rule.day < 1 || rule.day > largestDay(rule))
        throw AppError(rule.period == RecurringPeriod::Weekly
                           ? QStringLiteral("请选择星期几。")
                           : QStringLiteral("日期必须在1到%1日之间。").arg(largestDay(rule)));
    if (rule.end && (!rule.end->isValid() || *rule.end < rule.start))
        throw AppError(QStringLiteral("结束日期不能早于开始日期。"));
}

Cents requireRuleAmount(const QString &text)
{
    // The journal's checks and messages decide what is an amount; its number is not used.
    requireAmount(text);
    const std::optional<Cents> cents = Cents::fromText(text);
    if (!cents) throw AppError(QStringLiteral("金额“%1”无效。").arg(text));
    return *cents;
}
