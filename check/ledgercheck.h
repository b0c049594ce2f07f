// The ledger check 检查数据: what it finds, its report in the user's words, and the repair of what the
// program derives itself (the free-id ranges, the entry count, the indexes). It never deletes an entry.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class LedgerDatabase;

// What one check of a ledger file found.
struct LedgerCheckFindings {
    // False when the check was cancelled: then nothing below is known.
    bool finished = false;
    // The engine could not check the file at all (its words): the file is badly damaged.
    QString unreadable;
    // A later step the damage kept from running, in the engine's words; its findings are unknown.
    QString stepFailed;

    // Indexes whose pages or rows are wrong (REINDEX makes them again from the tables), and the number
    // of rows whose index entries were missing or doubled.
    QStringList damagedIndexes;
    qint64 indexRowsWrong = 0;
    // Tables whose own pages are damaged, and how many such pages: only a backup brings their rows back.
    QStringList damagedTables;
    qint64 damagedTablePages = 0;
    // Damaged pages of the file that belong to no table or index the engine could name.
    qint64 otherDamage = 0;
    // integrity_check stopped at its limit of messages, or part-way at a damaged page: the counts
    // above are lower bounds.
    bool damageCapped = false;

    // Rows of tables other than the entries' that break their CHECK or NOT NULL.
    qint64 otherRowsOutsideRules = 0;
    // Entries outside the schema's CHECKs, by what is wrong with them.
    qint64 badDates = 0;
    qint64 badAmounts = 0;
    qint64 badOtherFields = 0;

    // Entries whose user does not exist, and other rows whose user or import batch is gone.
    qint64 entriesWithoutUser = 0;
    qint64 otherRowsWithoutParent = 0;

    // The free-id ranges and the kept entry count, when they could be compared with the entries (not
    // while an index of the entries is damaged: the comparison reads them through it).
    bool freeIdsChecked = false;
    // Ids recorded as free that an entry uses, plus free ids missing from the ranges.
    qint64 freeIdsWrong = 0;
    // Ranges that are empty, start below 1 or overlap another.
    qint64 badFreeRanges = 0;
    bool entryCountWrong = false;

    bool intact() const;
    // Whether the repair of what the program derives has anything to do.
    bool repairable() const;
};

// Called often while the check runs, with its progress in thousandths; returning false cancels the
// check. Called on whatever thread runs the check.
using LedgerCheckProgress = std::function<bool(int permille)>;

// Checks the ledger file at path through a connection of its own that refuses writes, so that it
// can run on a worker thread beside the program's connection: the engine's integrity_check, the entries'
// CHECKs, the foreign keys, and the free-id ranges and entry count against the entries. Throws
// AppError when the file cannot be opened.
LedgerCheckFindings checkLedger(const QString &path, const LedgerCheckProgress &progress);

// The findings in plain words: "数据完好。" or each problem with its count and what the user can do.
// newestBackup is the file name of the newest automatic backup, named as the one to restore; empty
// when none is known, and the user is pointed to a backup of their own.
QString describeFindings(const LedgerCheckFindings &findings, const QString &newestBackup = {});

// The question before a repair: what it will make again, and that no entry is deleted.
QString repairQuestion(const LedgerCheckFindings &findings);

// The words after a repair the engine refused (error), with what the user can do instead.
QString describeRepairFailure(const QString &error, const QString &newestBackup = {});

// Makes again, in one write transaction on the program's connection, what the findings show wrong
// among what the program derives: the damaged indexes (REINDEX), then the free-id ranges and the
// entry count from the entries. Entries are never deleted or changed. Throws AppError on failure,
// with nothing changed.
void repairLedger(LedgerDatabase &db, const LedgerCheckFindings &findings);
