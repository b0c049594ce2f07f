#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

class QSqlError;
struct sqlite3;
struct sqlite3_stmt;

// One object of the program's own schema as SQLite keeps it in sqlite_master.
struct SchemaObject {
    QString type; // "table", "index" or "trigger"
    QString name;
    QString table;
    QString sql;
};

// The one connection of the program (the main window's con1) to the ledger file "db.mdb", or to
// the ledger in a PostgreSQL database (openServer).
class LedgerDatabase
{
public:
    static constexpr int kSchemaVersion = 3;

    explicit LedgerDatabase(const QString &connectionName = QStringLiteral("con1"));
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase &) = delete;
    LedgerDatabase &operator=(const LedgerDatabase &) = delete;

    // Creates a new ledger file at path, readable by its owner only. The file appears only once its
    // schema is complete, so a failed first start leaves nothing behind that a later start would
    // refuse to touch.
    static void createFile(const QString &path);

    // Every table, index and trigger of a new ledger at this version, tables first, each in the
    // order of creation: what a restore rebuilds and what a ledger is compared with.
    static const QList<SchemaObject> &currentSchema();
    // The names of the steps beyond the schema version that this program knows (tables of its own
    // added without raising user_version, so that an older program still opens the file).
    static QStringList knownExtensionSteps();
    // The statements that recompute the free-id ranges and the entry count from the entries.
    static QStringList entryIdGapRebuildStatements();
    // A new random mark for a ledger's content, changed by every restore.
    static qint64 newLedgerGeneration();

    // Start-up's one call: creates the ledger when there is none, then calls afterCreate (which
    // writes the new installation's other files), then opens it. Leftovers of first starts that
    // were killed are removed first. Every failure is one AppError naming the file and the cause.
    void openOrCreate(const QString &path, const std::function<void()> &afterCreate = {});

    // Opens an existing ledger. A file that is no ledger or is damaged is reported and never
    // written to; an older schema is upgraded in one transaction.
    void open(const QString &path);
    // Called before this object upgrades an existing ledger's schema (a version step or a missing
    // extension step), at most once an open, while the file still holds the old schema: the
    // snapshot before the upgrade. Whatever it throws stops the upgrade and the open.
    void setBeforeUpgrade(std::function<void(const QString &path)> hook)
    {
        m_beforeUpgrade = std::move(hook);
    }

    // Opens the ledger in the PostgreSQL database the libpq connection string names instead of a
    // file, creating its schema in an empty database (store/serverledger.h). password empty:
    // libpq's own (~/.pgpass, the service file); a server that asks for one throws
    // serverledger::PasswordRequiredError. The password is kept by nothing but the connection.
    void openServer(const QString &connectionString, const QString &password = {});
    // Whether the ledger is on a server; path() is then the connection string without password.
    bool onServer() const { return m_server; }
    // Throws, naming what, when the ledger is on a server: for what works on the embedded file
    // only so far.
    void requireEmbedded(const QString &what) const;

    // Opens the same file again after close() (a backup's compaction, a restore): content that
    // another copy restored meanwhile counts as replaced, as it would had the file stayed open.
    void reopen();
    void close();
    bool isOpen() const;
    const QString &path() const { return m_path; }
    QSqlDatabase connection() const;
    // Changes with every open and close, so that what was learnt about a connection is not
    // taken for the next one.
    int generation() const { return m_generation; }
    // SQLite's count of other connections' commits seen by this one.
    qint64 dataVersion();

    // Whether another copy of the program restored a backup into the ledger since this object first
    // opened it: every statement then throws LedgerReplacedError until the log-out accepts the new
    // content (or this program's own restore does).
    bool replaced() const { return m_replaced; }
    void acceptReplacedLedger();

    // Whether the free-id ranges and the kept entry count account for every id below the highest
    // entry id (one pass over the ranges); and their rebuild in one pass over the id index.
    bool entryIdGapsAreComplete();
    void rebuildEntryIdGaps();

    // Runs a statement with these values bound in order and returns readRow(query) of each row.
    // The statement is finished before this returns, whatever happens; a statement that is still
    // running (a nested use of the same text) runs on a copy of its own. Throws AppError on failure.
    template <typename ReadRow>
    auto select(const QString &sql, std::initializer_list<QVariant> values, ReadRow readRow)
        -> QList<std::invoke_result_t<ReadRow &, const QSqlQuery &>>
    {
        QList<std::invoke_result_t<ReadRow &, const QSqlQuery &>> rows;
        forEachRow(sql, values, [&](const QSqlQuery &q) {
            rows.append(readRow(q));
            return true;
        });
        return rows;
    }
    // The first row only, or nothing when there is none.
    template <typename ReadRow>
    auto selectOne(const QString &sql, std::initializer_list<QVariant> values, ReadRow readRow)
        -> std::optional<std::invoke_result_t<ReadRow &, const QSqlQuery &>>
    {
        std::optional<std::invoke_result_t<ReadRow &, const QSqlQuery &>> row;
        forEachRow(sql, values, [&](const QSqlQuery &q) {
            row = readRow(q);
            return false;
        });
        return row;
    }
    // Hands each row to onRow until it returns false; finishes the statement in every case.
    void forEachRow(const QString &sql, std::initializer_list<QVariant> values,
                    const std::function<bool(const QSqlQuery &)> &onRow);
    // Runs a statement that returns no rows; returns how many rows it changed.
    int execute(const QString &sql, std::initializer_list<QVariant> values);
    // Runs a statement that takes no values (pragmas, transaction control).
    void exec(const QString &sql);

    // Runs read, which reads rows through the engine's own statements (store/enginestatement.h),
    // with the checks select() makes: a ledger replaced by another copy's restore throws
    // LedgerReplacedError, before the rows and, outside a transaction, after them.
    template <typename Read> void guardedRead(Read read)
    {
        if (m_replaced) requireSameLedger();
        read();
        if (m_transactionDepth == 0) requireSameLedger();
    }

    // The engine's handle of the open connection, for store/ alone; throws when there is none.
    sqlite3 *engine();

private:
    friend class EngineStatement;
    struct EngineSlot;
    struct Statement {
        QSqlQuery query;
        bool running = false;
    };
    class Lease;
    void open(const QString &path, bool keepGeneration);
    void openServer(bool keepGeneration);
    // Takes the ledger's generation as the one opened, or, opened again, marks a restore meanwhile.
    void adoptGeneration(bool keepGeneration);
    qint64 readLedgerGeneration();
    // Throws LedgerReplacedError when the ledger's generation is no longer the one opened.
    void requireSameLedger();
    void applyExtensionSteps();
    void beforeUpgrade();
    // Throws the engine's error in the user's words; a lost connection to the server is noted, so
    // that the next statement outside a transaction connects again.
    [[noreturn]] void fail(const QSqlError &error);
    void reconnectIfLost();

    QString m_connectionName;
    std::function<void(const QString &)> m_beforeUpgrade;
    bool m_upgradeSaved = false;
    QString m_path;
    bool m_server = false;
    // As the user gave them, for opening the same ledger again; in memory only.
    QString m_serverConnection;
    QString m_serverPassword;
    bool m_lost = false;
    QHash<QString, std::shared_ptr<Statement>> m_prepared;
    // Finalized before the connection closes: the engine refuses to close under a live statement.
    QHash<QByteArray, std::shared_ptr<EngineSlot>> m_enginePrepared;
    int m_transactionDepth = 0;
    int m_generation = 0;
    // The generation of the content this object opened, kept across closing and opening the same
    // file again, and whether a later one was seen.
    std::optional<qint64> m_ledgerGeneration;
    QString m_generationPath;
    bool m_replaced = false;
    bool m_replacementTold = false; // the first error of a replacement carries the message
    bool m_checking = false;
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

// Removes "db.mdb.creating-<pid>" files (and their journals) in folder whose process is gone:
// what a first start killed half-way leaves behind.
void removeLeftoverLedgerFiles(const QString &folder);

// Texts of the engine's errors that callers tell apart from the others.
inline const QString kLedgerBusyText = QStringLiteral("数据库正被另一个程序使用，请稍后再试。");
inline const QString kSumTooLargeText = QStringLiteral("金额太大，无法按分合计。");
// How every failure of the link to the server begins.
inline const QString kServerLostText = QStringLiteral("无法连接服务器：");

// The engine's error in words the user understands, with the engine's own text where it helps.
QString describeSqlError(const QSqlError &error);
// The same for the engine's own message text.
QString describeEngineText(const QString &engine);
