#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The names of the automatic backups and which of them are kept. Plain values only.
namespace snapshots
{

// Why a snapshot was made; its word is the last part of the file's name.
enum class Reason { Daily, Upgrade, Restore, Import };

QString reasonWord(Reason reason); // "daily", "upgrade", "restore", "import"
QString reasonText(Reason reason); // what the window shows: 每日, 升级前, 恢复前, 导入前

struct SnapshotName {
    QString fileName;
    QDateTime time; // local time, to the second
    Reason reason = Reason::Daily;
};

// "qinghe-YYYYMMDD-HHMMSS-<reason>.qhbak", the time in local time.
QString fileNameFor(const QDateTime &time, Reason reason);
// The time and reason of a file named so; nothing for any other name (the user's own backups).
std::optional<SnapshotName> parseFileName(const QString &fileName);

// The snapshots that go once a new one has been checked good, as of now: kept are the 7 newest
// daily ones, the newest daily one of each of the last 8 weeks (this one included, weeks from
// Monday) and of each of the last 12 months (this one included), every upgrade snapshot, and the 5
// newest import and the 5 newest restore snapshots. The import and restore snapshots do not
// stand for a week or a month: they are counted on their own.
QStringList prunable(const QList<SnapshotName> &snapshots, const QDateTime &now);

} // namespace snapshots
