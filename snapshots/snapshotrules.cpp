/*
 * Names snapshot files and decides which of them to delete. Each reason has one row giving the
 * word written into file names and the text shown to users, and fileNameFor and parseFileName map
 * between a file name and its second-precision time and reason. prunable returns the names the
 * keeping rules no longer cover, so that the caller can delete them; upgrade snapshots are never
 * among them.
 */
#include "snapshots/snapshotrules.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace snapshots
{

namespace
{

struct ReasonNames {
    Reason reason;
    const char *word;
    const char *text;
};

// namesOf expects every Reason to have a row here.
const ReasonNames kReasons[] = {
    {Reason::Daily, "daily", "每日"},
    {Reason::Upgrade, "upgrade", "升级前"},
    {Reason::Restore, "restore", "恢复前"},
    {Reason::Import, "import", "导入前"},
};

const ReasonNames &namesOf(Reason reason)
{
    return *std::find_if(std::begin(kReasons), std::end(kReasons),
                         [reason](const ReasonNames &names) { return names.reason == reason; });
}

constexpr int kDailyKept = 7;
constexpr int kWeeksKept = 8;
constexpr int kMonthsKept = 12;
constexpr int kImportsKept = 5;
constexpr int kRestoresKept = 5;

QDate mondayOf(const QDate &day)
{
    // dayOfWeek counts Monday as 1, so a Wednesday (3) moves back two days and a Monday stays
    // where it is.
    return day.addDays(1 - day.dayOfWeek());
}

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

QString reasonWord(Reason reason)
{
    return QString::fromLatin1(namesOf(reason).word);
}

QString reasonText(Reason reason)
{
    return QString::fromUtf8(namesOf(reason).text);
}

QString fileNameFor(const QDateTime &time, Reason reason)
{
    return QStringLiteral("qinghe-%1-%2.qhbak")
        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")), reasonWord(reason));
}

std::optional<SnapshotName> parseFileName(const QString &fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^qinghe-(\\d{8}-\\d{6})-(daily|upgrade|restore|import)\\.qhbak$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    const QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    // The pattern lets through digits that name no real time, such as a month 13; those are
    // refused here.
    if (!time.isValid()) return std::nullopt;
    for (const ReasonNames &names : kReasons)
        if (match.captured(2) == QLatin1String(names.word)) return SnapshotName{fileName, time, names.reason};
    return std::nullopt;
}

QStringList prunable(const QList<SnapshotName> &snapshots, const QDateTime &now)
{
    QList<SnapshotName> newestFirst = snapshots;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const SnapshotName &a, const SnapshotName &b) {
                         // Newest first, with equal times ordered by file name, so what is kept
                         // does not depend on the order of the input.
                         return a.time != b.time ? a.time > b.time : a.fileName > b.fileName;
                     });
    const QDate today = now.date();
    const QDate thisWeek = mondayOf(today);
    // Seven Mondays back plus this week's makes the eight weeks kept; likewise eleven months back
    // plus this one gives the twelve months.
    const QDate firstWeek = thisWeek.addDays(-7 * (kWeeksKept - 1));
    const QDate thisMonth = firstOfMonth(today);
    const QDate firstMonth = thisMonth.addMonths(-(kMonthsKept - 1));
    QSet<QDate> weeks, months;
    int daily = 0, imports = 0, restores = 0;
    QStringList gone;
    for (const SnapshotName &snapshot : std::as_const(newestFirst)) {
        bool keep = false;
        switch (snapshot.reason) {
        case Reason::Upgrade:
            keep = true;
            break;
        case Reason::Import:
            // The count goes up before it is compared, so the five newest imports are kept and the
            // sixth onward are returned.
            keep = imports++ < kImportsKept;
            break;
        case Reason::Restore:
            keep = restores++ < kRestoresKept;
            break;
        case Reason::Daily: {
            // A daily snapshot stays if it is among the seven newest, or the newest of one of the
            // last eight weeks, or the newest of one of the last twelve months; any one of the
            // three is enough.
            keep = daily++ < kDailyKept;
            // The first one met of a period is its newest.
            const QDate week = mondayOf(snapshot.time.date());
            if (week >= firstWeek && week <= thisWeek && !weeks.contains(week)) {
                weeks.insert(week);
                keep = true;
            }
            const QDate month = firstOfMonth(snapshot.time.date());
            if (month >= firstMonth && month <= thisMonth && !months.contains(month)) {
                months.insert(month);
                keep = true;
            }
            break;
        }
        }
        if (!keep) gone << snapshot.fileName;
    }
    return gone;
}

} // namespace snapshots
