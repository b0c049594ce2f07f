#include "store/database.h"

#include "store/apperror.h"
#include "store/money.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace
{

using SchemaStep = std::function<void(LedgerDatabase &)>;

// Step i brings a file from schema version i to i + 1; a new file runs them all from 0.
const std::vector<SchemaStep> &schemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        [](LedgerDatabase &db) {
            db.exec(QStringLiteral(
                "CREATE TABLE usergd("
                " userid INTEGER PRIMARY KEY,"
                " username TEXT NOT NULL CONSTRAINT username_length CHECK(length(username) <= 50),"
                " pass TEXT NOT NULL CONSTRAINT pass_length CHECK(length(pass) <= 50))"));
            db.exec(QStringLiteral(
                "CREATE TABLE listgd("
                " listid INTEGER NOT NULL CONSTRAINT listid_range"
                "  CHECK(typeof(listid) = 'integer' AND listid BETWEEN 1 AND 2147483647),"
                " listtype INTEGER NOT NULL CONSTRAINT listtype_byte"
                "  CHECK(typeof(listtype) = 'integer' AND listtype BETWEEN 0 AND 255),"
                " userid INTEGER NOT NULL,"
                " thedate TEXT NOT NULL CONSTRAINT thedate_format"
                "  CHECK(thedate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(thedate, '+0 "
                "days') IS thedate),"
                " theitem TEXT NOT NULL CONSTRAINT item_length CHECK(length(theitem) <= 50),"
                " themoney REAL NOT NULL CONSTRAINT money_number"
                "  CHECK(typeof(themoney) IN ('real', 'integer') AND themoney >= 0 AND themoney < 1e300),"
                " theexp TEXT NOT NULL,"
                " CONSTRAINT relation1 FOREIGN KEY(userid) REFERENCES usergd(userid)"
                "  ON UPDATE CASCADE ON DELETE CASCADE)"));
            db.exec(QStringLiteral("CREATE UNIQUE INDEX listgd_listid ON listgd(listid)"));
            // Covers the day lists and the per-day sums without touching the table.
            db.exec(QStringLiteral(
                "CREATE INDEX listgd_user_date ON listgd(userid, thedate, listtype, themoney)"));
            // Ids freed by deletions, so the smallest free id is one look-up instead of a scan.
            db.exec(QStringLiteral("CREATE TABLE listgd_free(listid INTEGER PRIMARY KEY)"));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_freed AFTER DELETE ON listgd BEGIN"
                                   " INSERT OR IGNORE INTO listgd_free(listid) VALUES(old.listid); END"));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_taken AFTER INSERT ON listgd BEGIN"
                                   " DELETE FROM listgd_free WHERE listid = new.listid; END"));
        },
    };
    return steps;
}

// The largest cent count whose sums over any realistic range still fit 64 bits.
constexpr qint64 kMaxSummableCents = qint64(1) << 53;

// qinghe_cents(amount): the amount in whole cents as the lists show it, so that sums are exact.
void centsFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::optional<qint64> cents = money::cents(sqlite3_value_double(values[0]));
    if (!cents || std::llabs(*cents) > kMaxSummableCents) {
        sqlite3_result_error(context, "amount beyond summable cents", -1);
        return;
    }
    sqlite3_result_int64(context, *cents);
}

void registerFunctions(LedgerDatabase &db)
{
    const QVariant handle = db.connection().driver()->handle();
    sqlite3 *engine = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3 *const *>(handle.constData())
                          : nullptr;
    if (!engine || sqlite3_create_function_v2(engine, "qinghe_cents", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, centsFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(QStringLiteral("数据库引擎无法使用。"));
}

void configureConnection(LedgerDatabase &db)
{
    registerFunctions(db);
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Rollback journal with full sync: "db.mdb" alone holds every committed entry.
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
}

QSqlDatabase makeConnection(const QString &name, const QString &path)
{
    QSqlDatabase con = QSqlDatabase::contains(name)
                           ? QSqlDatabase::database(name, false)
                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    con.setDatabaseName(path);
    con.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!con.open())
        throw AppError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, con.lastError().text()));
    return con;
}

int readInt(LedgerDatabase &db, const QString &sql)
{
    QSqlQuery &q = db.run(sql, {});
    const int value = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return value;
}

} // namespace

LedgerDatabase::LedgerDatabase(const QString &connectionName) : m_connectionName(connectionName) {}

LedgerDatabase::~LedgerDatabase()
{
    close();
    if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

void LedgerDatabase::createFile(const QString &path)
{
    if (QFileInfo::exists(path)) throw AppError(QStringLiteral("数据库文件“%1”已经存在。").arg(path));
    const QString temporary = path + QStringLiteral(".creating-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    {
        LedgerDatabase fresh(QStringLiteral("qinghe-create"));
        try {
            makeConnection(fresh.m_connectionName, temporary);
            fresh.m_path = temporary;
            configureConnection(fresh);
            WriteTransaction tx(fresh);
            for (const SchemaStep &step : schemaSteps())
                step(fresh);
            fresh.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            tx.commit();
            fresh.close();
        } catch (...) {
            fresh.close();
            QFile::remove(temporary);
            throw;
        }
    }
    // A journal left by a ledger that no longer exists would be rolled into the new file.
    if (!QFileInfo::exists(path)) QFile::remove(path + QStringLiteral("-journal"));
    // rename() never replaces an existing file: a ledger made meanwhile by another program wins.
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw AppError(QStringLiteral("无法创建数据库文件“%1”。").arg(path));
    }
}

void LedgerDatabase::open(const QString &path)
{
    close();
    // SQLite would quietly create a missing file; a missing ledger is an error here.
    const QFileInfo info(path);
    if (!info.isFile()) throw AppError(QStringLiteral("找不到数据库文件“%1”。").arg(path));
    makeConnection(m_connectionName, path);
    m_path = path;
    try {
        configureConnection(*this);
        const int version = readInt(*this, QStringLiteral("PRAGMA user_version"));
        const int pageSize = readInt(*this, QStringLiteral("PRAGMA page_size"));
        const int pageCount = readInt(*this, QStringLiteral("PRAGMA page_count"));
        if (info.size() < qint64(pageSize) * pageCount)
            throw AppError(QStringLiteral("数据库文件“%1”已损坏（文件不完整）。").arg(path));
        QSqlQuery &tables = run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), {});
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        tables.finish();
        if (version < 1 || !names.contains(QStringLiteral("listgd")) ||
            !names.contains(QStringLiteral("usergd")))
            throw AppError(QStringLiteral("“%1”不是本程序的帐本数据库。").arg(path));
        if (version > kSchemaVersion)
            throw AppError(QStringLiteral("数据库文件“%1”由更新版本的程序创建，本版本无法使用。").arg(path));
        if (version < kSchemaVersion) {
            WriteTransaction tx(*this);
            for (int step = version; step < kSchemaVersion; ++step)
                schemaSteps()[size_t(step)](*this);
            exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            tx.commit();
        }
        rebuildFreedIdsIfStale();
    } catch (const AppError &e) {
        close();
        // The user must learn which file is the problem.
        if (e.message().contains(path)) throw;
        throw AppError(QStringLiteral("无法使用数据库文件“%1”：%2").arg(path, e.message()));
    } catch (...) {
        close();
        throw;
    }
}

void LedgerDatabase::rebuildFreedIdsIfStale()
{
    // The triggers keep the freed ids of every row this program or another copy of it deletes;
    // rows put in by other means (an import, a hand edit) can leave gaps they never saw.
    QSqlQuery &q = run(
        QStringLiteral("SELECT coalesce(max(listid), 0), count(*),"
                       " (SELECT count(*) FROM listgd_free WHERE listid <= (SELECT max(listid) FROM listgd))"
                       " FROM listgd"),
        {});
    q.next();
    const qint64 highest = q.value(0).toLongLong();
    const qint64 used = q.value(1).toLongLong();
    const qint64 freed = q.value(2).toLongLong();
    q.finish();
    if (freed == highest - used) return;
    WriteTransaction tx(*this);
    exec(QStringLiteral("DELETE FROM listgd_free"));
    run(QStringLiteral("WITH RECURSIVE ids(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM ids WHERE i < ?)"
                       " INSERT INTO listgd_free(listid)"
                       " SELECT i FROM ids WHERE NOT EXISTS (SELECT 1 FROM listgd WHERE listid = i)"),
        {highest});
    tx.commit();
}

void LedgerDatabase::close()
{
    m_prepared.clear();
    m_transactionDepth = 0;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase con = QSqlDatabase::database(m_connectionName, false);
        con.close();
    }
}

bool LedgerDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase LedgerDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery &LedgerDatabase::prepared(const QString &sql)
{
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end()) return **it;
    if (!isOpen()) throw AppError(QStringLiteral("数据库没有打开。"));
    auto query = std::make_shared<QSqlQuery>(connection());
    query->setForwardOnly(true);
    if (!query->prepare(sql)) throw AppError(describeSqlError(query->lastError()));
    m_prepared.insert(sql, query);
    return *query;
}

QSqlQuery &LedgerDatabase::run(const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery &query = prepared(sql);
    query.finish();
    int index = 0;
    for (const QVariant &value : values)
        query.bindValue(index++, value);
    if (!query.exec()) throw AppError(describeSqlError(query.lastError()));
    return query;
}

void LedgerDatabase::exec(const QString &sql)
{
    if (!isOpen()) throw AppError(QStringLiteral("数据库没有打开。"));
    QSqlQuery query(connection());
    if (!query.exec(sql)) throw AppError(describeSqlError(query.lastError()));
}

WriteTransaction::WriteTransaction(LedgerDatabase &db) : m_db(db), m_level(db.m_transactionDepth)
{
    m_db.exec(m_level == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                           : QStringLiteral("SAVEPOINT level%1").arg(m_level));
    ++m_db.m_transactionDepth;
}

WriteTransaction::~WriteTransaction()
{
    if (m_done) return;
    --m_db.m_transactionDepth;
    try {
        if (m_level == 0) {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } else {
            m_db.exec(QStringLiteral("ROLLBACK TO level%1").arg(m_level));
            m_db.exec(QStringLiteral("RELEASE level%1").arg(m_level));
        }
    } catch (const AppError &) {
        // The engine already rolled back (e.g. after a full disk); nothing is left to undo.
    }
}

void WriteTransaction::commit()
{
    m_db.exec(m_level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE level%1").arg(m_level));
    --m_db.m_transactionDepth;
    m_done = true;
}

QString describeSqlError(const QSqlError &error)
{
    const QString engine = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    struct Known {
        const char *needle;
        const char *message;
    };
    static const Known known[] = {
        {"item_length", "项目名称不能超过50个字符。"},
        {"username_length", "用户名不能超过50个字符。"},
        {"pass_length", "密码不能超过50个字符。"},
        {"money_number", "金额必须是不小于零的数字。"},
        {"thedate_format", "日期格式不正确。"},
        {"listtype_byte", "记录类型必须在0到255之间。"},
        {"listid_range", "帐目编号超出范围。"},
        {"UNIQUE constraint failed: listgd.listid", "帐目编号重复。"},
        {"UNIQUE constraint failed: usergd.userid", "用户编号重复。"},
        {"FOREIGN KEY constraint failed", "该用户不存在。"},
        {"database is locked", "数据库正被另一个程序使用，请稍后再试。"},
        {"file is not a database", "数据库文件不是本程序的帐本数据库。"},
        {"malformed", "数据库文件已损坏。"},
        {"amount beyond summable cents", "金额太大，无法按分合计。"},
        {"integer overflow", "金额太大，无法按分合计。"},
        {"disk is full", "磁盘已满，无法写入数据库。"},
        {"readonly", "数据库文件是只读的，无法写入。"},
    };
    for (const Known &k : known) {
        if (engine.contains(QLatin1String(k.needle)))
            return QString::fromUtf8(k.message) + QStringLiteral("\n（%1）").arg(engine);
    }
    return QStringLiteral("数据库错误：%1").arg(engine);
}
