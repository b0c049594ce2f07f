#pragma once

#include "base/apperror.h"

#include <QString>
#include <functional>

class LedgerDatabase;

// Backup and restore of the whole ledger. The working ledger file is never unlinked or renamed
// over: another copy of the program may have it open and would go on writing into a file nobody
// sees. It is compacted in place and a restore replaces its content in one write transaction, so both
// happen under SQLite's own locks and journal and are all-or-nothing.

// The name a backup is written to: ".qhbak" appended unless the name ends with exactly that.
QString backupTargetName(const QString &chosen);

// Told now and then while a long step runs, so that the window can show that work goes on. It must
// not touch the ledger.
using ProgressTick = std::function<void()>;

// The steps at which a test may make backup or restore fail on purpose.
enum class BackupStep {
    Compact,        // before the ledger is compacted
    WriteBackup,    // after the first part of the backup's temporary file is written
    ReplaceBackup,  // before the temporary file is renamed to the backup's name
    CheckCandidate, // after the candidate's rows were rebuilt, before the ledger is locked
    KeepPrevious,   // before the current ledger is kept as "db_before_restore.mdb"
    CopyIntoLedger, // after the ledger's content was replaced, before the commit
    OpenRestored,   // after the commit, before the restored ledger is opened
    CheckCopy,      // after a checked copy is written, before it is checked
};

// What a caller hooks into a backup or a restore: the tick, and a call at each step, where a test
// may make the step fail on purpose (by throwing) or a loop pause as a slow disk would.
struct BackupHooks {
    ProgressTick tick;
    std::function<void(BackupStep)> atStep;
};

// Compacts the open ledger in place, then copies it to target through a temporary file beside
// target that is flushed and renamed over it only when complete. What killed runs left is removed
// first (removeRestoreLeftovers), leftoverTempPath ("db_temp.mdb") only when no restore holds it. Whatever
// fails, the ledger stays whole and db is open again when this returns or throws (AppError naming the file).
void backupLedger(LedgerDatabase &db, const QString &target, const QString &leftoverTempPath,
                  const BackupHooks &hooks = {});

// Brings the rows of candidate into the open ledger. The candidate is only read: its users and entries
// go into a new ledger of the program's own schema at workCopyPath (a fixed name, locked while in use,
// removed afterwards), where every rule of the schema must hold for them; the first row that breaks
// one is named in the refusal. Its triggers, views, other tables and statistics never come along; the
// free-id ranges and the entry count are made from the entries. Then, under one write lock of the
// ledger, the current content is kept as keepPath ("db_before_restore.mdb", replaced each time) and
// replaced by the rebuilt one with a new ledger generation, so that other copies of the program with
// the file open learn of it. On any failure the ledger keeps its old content and db is open again.
void restoreLedger(LedgerDatabase &db, const QString &candidate, const QString &workCopyPath,
                   const QString &keepPath, const BackupHooks &hooks = {});

// A restore whose content was committed but whose ledger then could not be opened: the message says
// what became of the ledger. Whoever was logged in must log in again either way.
class RestoredLedgerUnopenedError : public AppError
{
public:
    using AppError::AppError;
};

// Removes what killed restores and backups left in folder: kept copies and backups half written by a
// process that is gone (removeDeadTemporaries), and the work copy at workCopyPath (when given) unless
// a restore holds it.
void removeRestoreLeftovers(const QString &folder, const QString &workCopyPath);

// What the check of a ledger copy found.
struct CheckedCopy {
    qint64 entries = 0; // rows of listgd counted at the check
    qint64 bytes = 0;   // the copy's size on disk
};

// Told after each part of a copy: pages copied so far of the ledger's pages.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Checks a ledger file that nobody writes to: integrity_check, a schema version this program can
// read, and the users and entries tables. Returns what it counted; throws AppError naming the file
// and what is wrong. The tick runs now and then while the check works.
CheckedCopy checkLedgerCopy(const QString &path, const ProgressTick &tick = {});

// Copies the ledger at ledgerPath to target with SQLite's backup API on a read-only connection of
// its own (usable from any thread). The copy is made in parts, each under a short read lock, so
// that the ledger's writers wait one part at most. It is written to a temporary name beside
// target (a new file 0600), checked (checkLedgerCopy), flushed and only then renamed to target;
// on any failure target is untouched and the temporary file is gone. Hooks: WriteBackup after the
// first part, CheckCopy before the check, ReplaceBackup before the rename.
CheckedCopy writeCheckedCopy(const QString &ledgerPath, const QString &target, const BackupHooks &hooks = {},
                             const CopyProgress &progress = {});
