#pragma once

#include <QDate>
#include <QString>

// A date crosses into SQL as ISO text, so stored dates compare and sort as dates; everything the
// user sees is the short format yyyy/m/d without leading zeros (5 April 2011 reads 2011/4/5).
namespace dates
{

QString toSql(QDate date);
QDate fromSql(const QString &text);
QString shortText(QDate date);
QDate fromShortText(const QString &text);
// The program's short date format as a Qt display pattern, for date pickers.
inline constexpr char kShortPattern[] = "yyyy/M/d";

} // namespace dates
