/*
 * Converts dates both ways between ISO text for SQL and the program's yyyy/M/d display pattern.
 */
#include "base/dates.h"

namespace dates
{

QString toSql(QDate date)
{
    return date.toString(Qt::ISODate);
}

QDate fromSql(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

QString shortText(QDate date)
{
    // An invalid or null date shows as empty text.
    return date.isValid() ? date.toString(QLatin1String(kShortPattern)) : QString();
}

QDate fromShortText(const QString &text)
{
    return QDate::fromString(text, QLatin1String(kShortPattern));
}

} // namespace dates
