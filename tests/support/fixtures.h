#pragma once

#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/files.h"

#include <QList>
#include <QString>

// The engine the store's tests run on: the embedded file, or with QINGHE_TEST_ENGINE=server the
// PostgreSQL that QINGHE_TEST_SERVER names (a libpq connection string; tools/test-server.sh).
bool testsOnServer();
// A new, empty place for a ledger on the test server: the schema name, dropped first with whatever
// a previous run left in it. Returns the connection string that reaches it. Throws when there is
// no test server, so that a run without one fails instead of passing.
QString freshServerLedger(const QString &schema);
// Runs a statement on the test server through a connection of its own, outside any ledger.
void onTestServer(const QString &sql);
// Opens the ledger at where: a file's path, or on the server a connection string.
void openLedger(LedgerDatabase &db, const QString &where);

Entry makeEntry(int user, int type, QDate date, const QString &item, double money,
                const QString &remark = {});

// What another program does to an entry: it deletes it by the id and the user alone, whatever the
// entry holds. False when no such entry was there.
bool deleteEntryById(LedgerDatabase &db, int entryId, int userId);

// What a second connection finds in the file: committed rows only.
struct StoredRow {
    int id, type, user;
    QString date, item, moneyType;
    double money;
    QString remark;
    friend bool operator==(const StoredRow &, const StoredRow &) = default;
};

// Every entry in the file at path, read through a connection of its own, ordered by id. A read that
// did not happen must not pass for an empty ledger: it throws, and the test fails.
QList<StoredRow> storedRows(const QString &path);

// The lines a section of an INI text holds, as written.
QStringList sectionLines(const QString &text, const QString &section);

// Every row a statement returns, its cells joined by '|', read through a connection of its own; the
// engine's error text as the one row when the statement fails.
QStringList rowsAsText(const QString &path, const QString &sql);

// The ledger's tables, indexes and triggers as "type name sql", sorted; and the same of a new ledger.
QStringList ledgerSchema(LedgerDatabase &db);
QStringList newLedgerSchema();

// What PRAGMA integrity_check says of the ledger at path, opened as the program opens it (a journal
// left by a kill rolled back); the reason when it does not open.
QString integrityOf(const QString &path);

// A new ledger file at path with one user, 甲 (id 1), and that many expense entries.
void createLedgerWithEntries(const QString &path, int entries);
