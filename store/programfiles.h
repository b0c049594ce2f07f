#pragma once

#include <QString>

// The files the program keeps in its folder, named here alone, which no export or backup may ever
// write over.

namespace programfiles
{
inline const QString kLedger = QStringLiteral("db.mdb");
inline const QString kLists = QStringLiteral("info.ini");
// Only while a restore runs: the backup's rows rebuilt before they replace the ledger's.
inline const QString kWorkCopy = QStringLiteral("db_temp.mdb");
// The ledger as it was before the last restore.
inline const QString kKeptLedger = QStringLiteral("db_before_restore.mdb");
inline const QString kBackupsFolder = QStringLiteral("backups");
// Held (flock) while an automatic backup is made, by whichever copy of the program makes it; its
// time of change marks the day a failed one was last told.
inline const QString kSnapshotLock = QStringLiteral("backups.lock");
} // namespace programfiles

// True when path, once its links and ".." are resolved, is one of the program's own files in
// programDir: the ledger "db.mdb", "info.ini", "db_temp.mdb", "db_before_restore.mdb", "backups.lock", the
// journals of the three databases, or any file inside the folder's "backups" folder. A path that
// is another name (a hard link) of one of those existing files counts too.
bool isProgramFile(const QString &programDir, const QString &path);

// The refusal shown when the user picks such a file as the target of an export or a backup.
QString programFileRefusal(const QString &path);
