// Ledgers damaged on purpose, each in one of the ways the ledger check must find.
#pragma once

#include <QString>

class LedgerDatabase;

enum class Damage {
    None,
    IndexCells,    // bytes inside the cells of a page of the index listgd_user_date
    IndexHeader,   // the header of a page of that index
    EntriesPage,   // the header of a page of the entries' table
    FreeIds,       // entries 10–14 deleted and their free-id range lost, a range laid over the
                   // entries 100–102, the entry count 7 too high: 8 ids recorded wrong
    MissingUser,   // entries 100001 and 100002 of user 99, who does not exist (foreign keys off)
    OutsideChecks, // entry 5's date 2021-02-30, entries 6–8's amounts -1, -1 and 'abc' (CHECKs ignored)
};

// Adds count entries with ids from 1 for user, over 300 days of 2020, in one transaction: enough
// for several pages of every index.
void addLedgerEntries(LedgerDatabase &db, int user, int count);

// Damages the ledger at path, which db has open (closed and opened again around the bytes written).
void damageLedger(LedgerDatabase &db, Damage kind);

// Overwrites count bytes of page (from 1) at offset within it with 0x7f.
void overwritePage(const QString &path, qint64 page, int pageSize, int offset, int count);
