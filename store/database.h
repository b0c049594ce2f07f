#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>

class QSqlError;

// The one connection of the program (the main window's con1) to the ledger file "db.mdb".
class LedgerDatabase
{
public:
    static constexpr int kSchemaVersion = 1;

    explicit LedgerDatabase(const QString &connectionName = QStringLiteral("con1"));
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase &) = delete;
    LedgerDatabase &operator=(const LedgerDatabase &) = delete;

    // Creates a new ledger file at path. The file appears only once its schema is complete, so a
    // failed first start leaves nothing behind that a later start would refuse to touch.
    static void createFile(const QString &path);

    // Opens an existing ledger. A file that is no ledger or is damaged is reported and never
    // written to; an older schema is upgraded in one transaction.
    void open(const QString &path);
    void close();
    bool isOpen() const;
    const QString &path() const { return m_path; }
    QSqlDatabase connection() const;

    // A statement prepared once per connection and reused: values are always bound, never spliced.
    QSqlQuery &prepared(const QString &sql);
    // Runs a prepared statement with these values in order; throws AppError on failure.
    QSqlQuery &run(const QString &sql, std::initializer_list<QVariant> values);
    // Runs a statement that takes no values (pragmas, transaction control).
    void exec(const QString &sql);

private:
    void rebuildFreedIdsIfStale();

    QString m_connectionName;
    QString m_path;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    int m_transactionDepth = 0;
    friend class WriteTransaction;
};

// A write transaction begun with BEGIN IMMEDIATE, so that two programs on one file queue up on the
// busy timeout instead of deadlocking; rolled back unless commit() was reached. Nested inside
// another it becomes a savepoint of the outer one.
class WriteTransaction
{
public:
    explicit WriteTransaction(LedgerDatabase &db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void commit();

private:
    LedgerDatabase &m_db;
    int m_level;
    bool m_done = false;
};

// The engine's error in words the user understands, with the engine's own text where it helps.
QString describeSqlError(const QSqlError &error);
