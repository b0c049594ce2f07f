#pragma once

#include <QString>
#include <functional>

class LedgerDatabase;

// Backup and restore of the whole ledger. The working ledger file is never unlinked or renamed
// over: another copy of the program may have it open and would go on writing into a file nobody
// sees. It is compacted in place and a restore copies into it through SQLite's backup API, so both
// happen under SQLite's own locks and journal and are all-or-nothing.

// The name a backup is written to: ".qhbak" appended unless the name ends with exactly that.
QString backupTargetName(const QString &chosen);

// Compacts the open ledger in place, then copies it to target through a temporary file beside
// target that is flushed and renamed over it only when complete. leftoverTempPath (the
// "db_temp.mdb" of an interrupted run) is removed first. Whatever fails, the ledger stays whole
// and db is open again when this returns or throws (AppError naming the file).
void backupLedger(LedgerDatabase &db, const QString &target, const QString &leftoverTempPath);

// Checks that candidate is a backup of this program, on a copy of it at workCopyPath (removed
// again): it opens as SQLite, passes the integrity check, has the program's tables and columns and
// a schema version the program knows (an older one is upgraded on the copy). Throws AppError
// naming candidate otherwise. The candidate itself is only read.
void checkBackupFile(const QString &candidate, const QString &workCopyPath);

// Brings candidate's content into the open ledger: checks it on a copy at workCopyPath, keeps the
// current ledger as keepPath ("db_before_restore.mdb", replaced each time), then copies the checked
// copy into the ledger through the backup API on db's own connection, and opens db again so that
// nothing cached from the old content survives. On any failure the ledger keeps its old content
// and db is open again.
void restoreLedger(LedgerDatabase &db, const QString &candidate, const QString &workCopyPath,
                   const QString &keepPath);

// The steps at which a test may make backup or restore fail on purpose.
enum class BackupStep {
    Compact,        // before the ledger is compacted
    WriteBackup,    // after the first part of the backup's temporary file is written
    ReplaceBackup,  // before the temporary file is renamed to the backup's name
    CheckCandidate, // before the copy of a restore's file is checked
    KeepPrevious,   // before the current ledger is kept as "db_before_restore.mdb"
    CopyIntoLedger, // after the first pages were copied into the ledger, before the commit
};

// A test seam: the hook runs at each step and may throw to fail it. Empty to remove it.
void setBackupFailureHook(std::function<void(BackupStep)> hook);
