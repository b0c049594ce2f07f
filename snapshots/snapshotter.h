#pragma once

#include "snapshots/snapshotrules.h"
#include "store/backup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// The automatic backups: checked copies of the whole ledger in a folder of their own, made with a
// connection of their own (so that the daily one can run on a worker thread while the window goes
// on; the one exception to the program's single connection), then the old ones pruned. Qt Core.
namespace snapshots
{

// The settings the window changes, kept in "info.ini" under [autobackup] (key 0: the daily one on,
// "1", or off, "0"; key 1: the folder, empty for "backups" beside the ledger). Other sections of
// the file, the category lists among them, are left as they are.
struct Settings {
    bool daily = true;
    QString folder; // empty: "backups" in the program's folder
};
inline const QString kSettingsSection = QStringLiteral("autobackup");
// The defaults when the file or the section is missing or cannot be read.
Settings readSettings(const QString &iniPath);
// Throws AppError when the file cannot be written.
void writeSettings(const QString &iniPath, const Settings &settings);

struct SnapshotFile {
    QString path;
    QString fileName;
    QDateTime time;
    Reason reason = Reason::Daily;
    qint64 bytes = 0;
    qint64 entries = -1; // counted at the check; -1 when not known
};

// The clock the schedule and the names read; local time.
using Clock = std::function<QDateTime()>;

class Snapshotter
{
public:
    // programDir holds "db.mdb", "info.ini" and the lock file; it ends with '/'.
    explicit Snapshotter(const QString &programDir, Clock clock = {});

    const Settings &settings() const { return m_settings; }
    // Where the snapshots go, as the settings say.
    const QString &folder() const { return m_folder; }

    enum class Daily {
        Made,        // a new one, checked, and the old ones pruned
        AlreadyMade, // there is one of today already
        Elsewhere,   // another copy of the program is making one right now: left to it
        Off,         // turned off in the settings
    };
    // The snapshot of the day, unless there is one or another copy is making one. Throws AppError
    // with the message for the user ("自动备份失败：…").
    Daily takeDaily(const BackupHooks &hooks = {});
    // A snapshot now for this reason, waiting for another copy's snapshot to end first; the pruning
    // after it spares keep (the backup a restore is about to read). Throws AppError with the message
    // for the user.
    SnapshotFile take(Reason reason, const BackupHooks &hooks = {}, const CopyProgress &progress = {},
                      const QString &keep = {});

    // The snapshots in the folder, newest first; the user's own files there are not among them.
    QList<SnapshotFile> list() const;

    // True once a calendar day at most, for every copy of the program: whether a failure now is
    // to be told, or was told today already.
    bool claimFailureMessage();

private:
    SnapshotFile takeHoldingLock(Reason reason, const BackupHooks &hooks, const CopyProgress &progress,
                                 const QString &keep = {});
    [[noreturn]] void fail(const QString &why) const;

    QString m_dir;
    Clock m_clock;
    Settings m_settings;
    QString m_folder;
};

} // namespace snapshots
