// The ledger in a PostgreSQL database: the connection, the schema and the statements that differ
// from the embedded file's. Only store/ uses it; LedgerDatabase and LedgerStore choose it when the
// ledger was opened on a server.
#pragma once

#include "base/apperror.h"
#include "store/ledgerstore.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>

class LedgerDatabase;

namespace serverledger
{

// The transaction-level advisory lock every write transaction on the server takes first: one
// writer at a time, as on the embedded file, so that the smallest free id is chosen once.
constexpr qint64 kWriteLock = 8172184389252612097;

// What libpq says when the server asks for a password and none was given (neither here nor in
// ~/.pgpass or the service file).
class PasswordRequiredError : public AppError
{
public:
    using AppError::AppError;
};

// The connection string as it may be shown or logged: every password=... taken out.
QString withoutPassword(const QString &connectionString);

// Opens Qt SQL's connection name on the server: QPSQL with the user's libpq connection string and a
// connect timeout of 5 s. password empty: libpq's own (~/.pgpass, the service file).
void openConnection(const QString &name, const QString &connectionString, const QString &password);

// Checks the database's schema, creating it in one transaction when none of the ledger's tables is
// there; a newer schema or tables of our names with other columns are refused, never altered.
// where names the server in messages.
void prepare(LedgerDatabase &db, const QString &where);

// Whether the ranges and the count account for every id below the highest entry id.
bool entryIdGapsAreComplete(LedgerDatabase &db);

// LedgerStore's statements that differ on the server, each as LedgerStore describes it.

// An entry read (columns listid, listtype, thedate, theitem, themoney, theexp) through Qt SQL.
void readEntries(LedgerDatabase &db, const QString &sql, std::initializer_list<QVariant> values,
                 const EntryVisitor &visit);
// Inserts the entry under the id nextId chooses, in one transaction; a clash with an id another
// writer took meanwhile (the unique index is the last guard) is tried once more with the ranges
// rebuilt, never shown.
int addEntry(LedgerDatabase &db, const Entry &entry, const std::function<int()> &nextId);
// Deletes the rows' entries, all or none, each only while it is as shown (StaleEntryError).
bool deleteEntries(LedgerDatabase &db, const QList<const ShownEntry *> &rows, int userId,
                   const DeleteProgress &progress);

// The engine's error text of a lost or refused connection, in the user's words; empty for any
// other error.
QString describeConnectionText(const QString &engine);

} // namespace serverledger
