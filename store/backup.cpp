#include "store/backup.h"

#include "base/apperror.h"
#include "base/atomicfile.h"
#include "base/dates.h"
#include "base/fileerrors.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void step(const BackupHooks &hooks, BackupStep at)
{
    if (hooks.atStep) hooks.atStep(at);
}

QString systemError()
{
    return fileErrorText(errno);
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Owns a file descriptor so that every way out of a step closes it.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close (a full disk on some file systems) is seen.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

void removeFile(const QString &path)
{
    ::unlink(nativePath(path).constData());
}

// Copies everything readable from `from` into `to`. afterFirstChunk runs once something has been
// written (where a test makes the disk run full).
void copyInto(int from, const QString &fromName, QIODevice &to, const std::function<void()> &afterFirstChunk)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(fromName, systemError()));
        }
        if (got == 0) break;
        // A failed write keeps its cause for the finishing step, which reports it.
        if (to.write(buffer.constData(), got) != got) break;
        if (first && afterFirstChunk) afterFirstChunk();
        first = false;
    }
}

// An sqlite3 connection of our own (the work copy, a second reader of the ledger), closed on every way
// out, or the program's own connection borrowed. A progress tick, when given, runs now and then
// during long statements, so that the window can show that work goes on.
class RawConnection
{
public:
    RawConnection(const QString &path, int flags, const ProgressTick &tick = {}) : m_owned(true)
    {
        const int rc = sqlite3_open_v2(nativePath(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw AppError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, describeEngineText(why)));
        }
        sqlite3_busy_timeout(m_db, 10000);
        setTick(tick);
    }
    RawConnection(sqlite3 *borrowed, const ProgressTick &tick) : m_db(borrowed), m_owned(false)
    {
        setTick(tick);
    }
    ~RawConnection()
    {
        if (m_tick) sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        if (m_owned) sqlite3_close(m_db);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
    sqlite3 *get() const { return m_db; }
    QString error() const { return describeEngineText(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    // Runs a statement with text values bound as ?1, ?2 …, handing each row to onRow.
    void rows(const QString &sql, const QStringList &values,
              const std::function<void(sqlite3_stmt *)> &onRow) const
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            throw AppError(error());
        const auto finish = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray utf8 = values[i].toUtf8();
            sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(stmt);
        if (rc != SQLITE_DONE) throw AppError(error());
    }
    // The first column of each row.
    QStringList column(const char *sql, const QString &bound = {}) const
    {
        QStringList values;
        rows(QString::fromUtf8(sql), bound.isNull() ? QStringList() : QStringList{bound},
             [&](sqlite3_stmt *stmt) { values << textAt(stmt, 0); });
        return values;
    }
    // Every column of the first row, or nothing.
    QStringList row(const char *sql) const
    {
        QStringList first;
        rows(QString::fromUtf8(sql), {}, [&](sqlite3_stmt *stmt) {
            if (!first.isEmpty()) return;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                first << textAt(stmt, c);
        });
        return first;
    }
    qint64 number(const char *sql) const
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? 0 : values.first().toLongLong();
    }

private:
    static QString textAt(sqlite3_stmt *stmt, int c)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
    }
    static int onProgress(void *tick)
    {
        (*static_cast<const ProgressTick *>(tick))();
        return 0;
    }
    void setTick(const ProgressTick &tick)
    {
        if (!tick) return;
        m_tick = tick;
        // About every few milliseconds of the engine's work.
        sqlite3_progress_handler(m_db, 200000, onProgress, &m_tick);
    }

    sqlite3 *m_db = nullptr;
    bool m_owned;
    ProgressTick m_tick;
};

// Copies one whole database into another through SQLite's backup API: the destination changes in
// one transaction under its journal, so it ends either as it was or as a copy of the source.
void backupDatabase(sqlite3 *destination, sqlite3 *source, const QString &destinationName,
                    const std::function<void()> &afterFirstPages = {})
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        throw AppError(QStringLiteral("无法写入数据库文件“%1”：%2")
                           .arg(destinationName, QString::fromUtf8(sqlite3_errmsg(destination))));
    int rc = SQLITE_OK;
    try {
        if (afterFirstPages) {
            rc = sqlite3_backup_step(backup, 1);
            if (rc == SQLITE_OK) afterFirstPages();
        }
        if (rc == SQLITE_OK) rc = sqlite3_backup_step(backup, -1);
    } catch (...) {
        sqlite3_backup_finish(backup); // rolls the destination back
        throw;
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw AppError(QStringLiteral("无法写入数据库文件“%1”：%2")
                           .arg(destinationName, QString::fromUtf8(sqlite3_errmsg(destination))));
}

// Opens the ledger again, waiting out another copy that keeps it busy with a stream of commits (the
// engine's own wait may lose every race for the lock for seconds).
void reopenWaiting(LedgerDatabase &db)
{
    for (int attempt = 0;; ++attempt) {
        try {
            db.reopen();
            return;
        } catch (const AppError &e) {
            db.close();
            if (!e.message().contains(kLedgerBusyText) || attempt >= 10) throw;
            QThread::msleep(100);
        }
    }
}

// After a step failed: the program must stay connected. An error in opening again is told together
// with the one that made the step fail.
void reopenAfterFailure(LedgerDatabase &db, const AppError *cause)
{
    if (db.isOpen()) return;
    try {
        db.reopen();
    } catch (const AppError &again) {
        if (cause) throw AppError(cause->message() + QStringLiteral("\n") + again.message());
        throw;
    }
}

// Runs work; whatever happens, the ledger is open again afterwards. An error is told after
// whatFailed, which says what did not happen and that the ledger is as it was.
template <class Work> void keepingConnected(LedgerDatabase &db, const QString &whatFailed, Work work)
{
    try {
        work();
    } catch (const AppError &e) {
        const AppError told(whatFailed + e.message());
        reopenAfterFailure(db, &told);
        throw told;
    } catch (...) {
        reopenAfterFailure(db, nullptr);
        throw;
    }
    reopenAfterFailure(db, nullptr);
}

// The tables and columns every version of the program's ledger has.
struct RequiredTable {
    const char *name;
    std::initializer_list<const char *> columns;
};
const RequiredTable kRequiredTables[] = {
    {"usergd", {"userid", "username", "pass"}},
    {"listgd", {"listid", "listtype", "userid", "thedate", "theitem", "themoney", "theexp"}},
};

// What the database attached as schema lacks of the tables every ledger has, in the user's words;
// empty when it has them all.
QString missingLedgerTable(const RawConnection &con, const QString &schema)
{
    for (const RequiredTable &table : kRequiredTables) {
        const QString name = QString::fromLatin1(table.name);
        QStringList type, present;
        // An ordinary table with rowids: no view, no virtual table, none without rowid.
        con.rows(
            QStringLiteral("SELECT type || ' ' || wr FROM pragma_table_list WHERE schema = ?1 AND name = ?2"),
            {schema, name}, [&](sqlite3_stmt *stmt) {
                type << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            });
        if (type != QStringList{QStringLiteral("table 0")}) return QStringLiteral("缺少表“%1”。").arg(name);
        con.rows(QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)"), {name, schema},
                 [&](sqlite3_stmt *stmt) {
                     present << QString::fromUtf8(
                         reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                 });
        for (const char *column : table.columns) {
            if (!present.contains(QLatin1String(column)))
                return QStringLiteral("缺少表“%1”中的列“%2”。").arg(name, QLatin1String(column));
        }
    }
    return {};
}

quint32 bigEndian(const unsigned char *bytes, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

[[noreturn]] void refuseCandidate(const QString &candidate, const QString &why)
{
    throw AppError(QStringLiteral("“%1”不是本程序的备份文件：%2").arg(candidate, why));
}

// What can be told from the file itself, before the engine reads a byte of it: only a regular file
// (a FIFO would block the window, a device never ends), an SQLite header, and a length that holds
// every page the header counts.
void checkCandidateFile(const QString &candidate)
{
    Fd source(::open(nativePath(candidate).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) {
        if (errno == ENOENT) throw AppError(QStringLiteral("找不到文件“%1”。").arg(candidate));
        throw AppError(QStringLiteral("无法读取文件“%1”：%2。").arg(candidate, fileErrorText(errno)));
    }
    struct stat info {
    };
    if (::fstat(source.get(), &info) != 0)
        throw AppError(QStringLiteral("无法读取文件“%1”：%2。").arg(candidate, fileErrorText(errno)));
    if (S_ISDIR(info.st_mode)) refuseCandidate(candidate, QStringLiteral("它是一个文件夹。"));
    if (!S_ISREG(info.st_mode)) refuseCandidate(candidate, QStringLiteral("它不是一个普通文件。"));
    if (info.st_size == 0) refuseCandidate(candidate, QStringLiteral("文件是空的。"));
    unsigned char header[100];
    ssize_t got;
    do {
        got = ::pread(source.get(), header, sizeof header, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw AppError(QStringLiteral("无法读取文件“%1”：%2。").arg(candidate, fileErrorText(errno)));
    static const char kMagic[] = "SQLite format 3";
    if (got < qint64(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        refuseCandidate(candidate, QStringLiteral("它不是数据库文件。"));
    const quint32 sizeField = bigEndian(header + 16, 2);
    const qint64 pageSize = sizeField == 1 ? 65536 : sizeField;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        refuseCandidate(candidate, QStringLiteral("文件已损坏。"));
    // The page count in the header is valid only when written by a version that keeps it.
    const bool countValid = bigEndian(header + 92, 4) == bigEndian(header + 24, 4);
    const qint64 pageCount = countValid ? bigEndian(header + 28, 4) : 0;
    if (info.st_size < pageSize || info.st_size < pageSize * pageCount)
        refuseCandidate(candidate, QStringLiteral("文件不完整，可能没有复制完。"));
}

// The refusal of a row that breaks one of the ledger's rules, naming the entry as the lists do.
[[noreturn]] void refuseEntry(const QString &candidate, const QString &id, const QString &storedDate,
                              const QString &why)
{
    const QDate date = dates::fromSql(storedDate);
    const QString shownDate =
        date.isValid() ? dates::shortText(date) : QStringLiteral("“%1”").arg(storedDate);
    refuseCandidate(candidate, QStringLiteral("编号为%1、日期为%2的帐目%3。").arg(id, shownDate, why));
}

// A file that nobody writes to, read without locks or a journal: the engine never writes to it.
QString unchangingFileUri(const QString &path)
{
    return QStringLiteral("file:%1?mode=ro&immutable=1")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
}

// One statement on a raw connection, with text values bound in order.
void run(const RawConnection &con, const QString &sql, const QStringList &values = {})
{
    con.rows(sql, values, [](sqlite3_stmt *) {});
}

// Refuses the candidate naming the first user or entry, in stored order, that breaks a rule of the
// ledger; returns when there is none. schema is where the rows are read: the candidate itself, or the
// work copy once its own constraints took them.
void refuseFirstBrokenRow(const RawConnection &work, const QString &candidate, const QString &schema)
{
    const QString users =
        QStringLiteral("SELECT quote(userid), CASE"
                       " WHEN typeof(userid) <> 'integer' OR userid NOT BETWEEN 1 AND 2147483647 THEN "
                       "'编号不是有效的用户编号'"
                       " WHEN typeof(username) NOT IN ('text', 'integer', 'real') THEN '名称不是文字'"
                       " WHEN length(username) > 50 THEN '名称超过50个字符'"
                       " WHEN typeof(pass) NOT IN ('text', 'integer', 'real') THEN '密码不是文字'"
                       " WHEN length(pass) > 50 THEN '密码超过50个字符'"
                       " END AS why FROM %1.usergd NOT INDEXED WHERE why IS NOT NULL ORDER BY rowid LIMIT 1");
    QStringList bad;
    work.rows(users.arg(schema), {}, [&](sqlite3_stmt *stmt) {
        bad = {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)))};
    });
    if (!bad.isEmpty()) refuseCandidate(candidate, QStringLiteral("编号为%1的用户%2。").arg(bad[0], bad[1]));
    const QString twice = QStringLiteral(
        "SELECT userid FROM %1.usergd NOT INDEXED GROUP BY userid HAVING count(*) > 1 LIMIT 1");
    work.rows(twice.arg(schema), {}, [&](sqlite3_stmt *stmt) {
        bad = {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))};
    });
    if (!bad.isEmpty()) refuseCandidate(candidate, QStringLiteral("编号为%1的用户不止一个。").arg(bad[0]));
    // Texts of other types than blob the columns' affinity turns into text, as the program shows them.
    const QString entries = QStringLiteral(
        "SELECT quote(listid), CAST(thedate AS TEXT), CASE"
        " WHEN typeof(listid) <> 'integer' OR listid NOT BETWEEN 1 AND 2147483647 THEN '编号超出范围'"
        " WHEN typeof(listtype) <> 'integer' OR listtype NOT BETWEEN 0 AND 255 THEN '记录类型不正确'"
        " WHEN typeof(thedate) <> 'text' OR NOT (thedate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"
        "  AND date(thedate, '+0 days') IS thedate) THEN '日期不是有效的日期'"
        " WHEN typeof(userid) <> 'integer' OR userid NOT IN (SELECT userid FROM %1.usergd) THEN "
        "'所属的用户不存在'"
        " WHEN typeof(theitem) NOT IN ('text', 'integer', 'real') THEN '项目不是文字'"
        " WHEN length(theitem) > 50 THEN '项目名称超过50个字符'"
        " WHEN typeof(themoney) NOT IN ('real', 'integer') THEN '金额不是数字'"
        " WHEN themoney < 0 THEN '金额是负数'"
        " WHEN themoney >= 1e300 THEN '金额太大'"
        " WHEN typeof(theexp) NOT IN ('text', 'integer', 'real') THEN '备注不是文字'"
        " END AS why FROM %1.listgd NOT INDEXED WHERE why IS NOT NULL ORDER BY rowid LIMIT 1");
    // In the work copy only what its constraints do not cover is asked, so that the common case reads
    // the rows once more without parsing their dates.
    const QString mainOnly = QStringLiteral(
        "SELECT quote(listid), thedate, CASE"
        " WHEN userid NOT IN (SELECT userid FROM main.usergd) THEN '所属的用户不存在'"
        " WHEN typeof(theitem) = 'blob' THEN '项目不是文字'"
        " WHEN typeof(theexp) = 'blob' THEN '备注不是文字'"
        " END AS why FROM main.listgd NOT INDEXED WHERE why IS NOT NULL ORDER BY rowid LIMIT 1");
    work.rows(schema == QLatin1String("main") ? mainOnly : entries.arg(schema), {}, [&](sqlite3_stmt *stmt) {
        for (int c = 0; c < 3; ++c)
            bad << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
    });
    if (!bad.isEmpty()) refuseEntry(candidate, bad[0], bad[1], bad[2]);
}

// The rows of the program's own tables (imports, the recycle bin, budgets), from a candidate made since they
// are kept (an older one has none): only those whose user, batch and entry came along, so that
// nothing refers to what is not there.
void copyImportRows(const RawConnection &work)
{
    struct Rows {
        const char *table;
        const char *columns;
        const char *kept;
    };
    static const Rows kRows[] = {
        {"qinghe_import_batches", "batchid, userid, importedat, filename, kind, entrycount, skippedcount",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_import_entries", "listid, batchid, kind, ordernumber, edited",
         "(listid, (SELECT userid FROM main.qinghe_import_batches b WHERE b.batchid = c.batchid))"
         " IN (SELECT listid, userid FROM main.listgd)"},
        {"qinghe_import_orders", "userid, kind, ordernumber, batchid",
         "(batchid, userid) IN (SELECT batchid, userid FROM main.qinghe_import_batches)"},
        {"qinghe_import_refunds", "batchid, ordernumber",
         "batchid IN (SELECT batchid FROM main.qinghe_import_batches)"},
        {"qinghe_item_rules", "ruleid, userid, listtype, pattern, theitem",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_import_mappings", "userid, signature, mapping",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_import_merchant_orders", "listid, merchantorder",
         "listid IN (SELECT listid FROM main.qinghe_import_entries)"},
        // The recycle bin's copies refer to no entry: only their user must have come along.
        {"qinghe_bin",
         "binid, userid, keptat, operation, groupid, listtype, thedate, theitem, themoney, theexp,"
         " importkind, ordernumber, importedited, importbatch, importedat, importfile",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_bin_state", "keepdays, purgedon",
         "rowid = (SELECT min(rowid) FROM candidate.qinghe_bin_state)"},
        {"qinghe_budgets", "userid, theitem, month, cents", "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_budget_warnings", "userid, theitem, month, threshold",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_budget_options", "userid, refundsnet", "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_recurring_rules",
         "ruleid, userid, listtype, theitem, cents, theexp, startdate, period, dueday, duemonth, enddate,"
         " autopost",
         "userid IN (SELECT userid FROM main.usergd)"},
        {"qinghe_recurring_postings", "ruleid, duedate, listid, skipped",
         "ruleid IN (SELECT ruleid FROM main.qinghe_recurring_rules)"},
    };
    for (const Rows &rows : kRows) {
        const QString table = QString::fromLatin1(rows.table);
        const QStringList columns = QString::fromLatin1(rows.columns).split(QStringLiteral(", "));
        const QStringList type = work.column(
            "SELECT type || ' ' || wr FROM pragma_table_list WHERE schema = 'candidate' AND name = ?1",
            table);
        const QStringList present = work.column("SELECT name FROM pragma_table_info(?1, 'candidate')", table);
        bool complete = type == QStringList{QStringLiteral("table 0")};
        for (const QString &column : columns)
            complete = complete && present.contains(column);
        if (!complete) continue;
        run(work, QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM candidate.%1 AS c NOT INDEXED"
                                 " WHERE %3 ORDER BY rowid")
                      .arg(table, QLatin1String(rows.columns), QLatin1String(rows.kept)));
    }
    // A posting's date stays decided, but its entry reference only while that entry of the rule's
    // user came along: a candidate written without the triggers may point at an id reused since.
    run(work, QStringLiteral("UPDATE main.qinghe_recurring_postings AS p SET listid = NULL"
                             " WHERE listid IS NOT NULL AND (listid, (SELECT userid FROM"
                             " main.qinghe_recurring_rules r WHERE r.ruleid = p.ruleid))"
                             " NOT IN (SELECT listid, userid FROM main.listgd)"));
}

// The candidate's rows in new tables of the program's own schema at workCopyPath: every rule of the
// schema holds for them, the free-id ranges and the entry count are made from the entries, and
// nothing else of the candidate (triggers, views, other tables, statistics) comes along.
void rebuildRows(const QString &candidate, const QString &workCopyPath, const ProgressTick &tick)
{
    RawConnection work(workCopyPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, tick);
    // Nothing in the candidate's schema may run or write through this connection.
    sqlite3_db_config(work.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    run(work, QStringLiteral("PRAGMA trusted_schema = OFF"));
    // A scratch file: made again from the start if anything stops it.
    run(work, QStringLiteral("PRAGMA journal_mode = OFF"));
    run(work, QStringLiteral("PRAGMA synchronous = OFF"));
    // Read only, without locks or a journal of its own: the engine never writes to the user's file.
    const QString uri = unchangingFileUri(candidate);
    try {
        run(work, QStringLiteral("ATTACH DATABASE ?1 AS candidate"), {uri});
        const QStringList integrity = work.column("PRAGMA candidate.quick_check");
        if (integrity != QStringList{QStringLiteral("ok")})
            refuseCandidate(candidate, QStringLiteral("文件已损坏。"));
    } catch (const AppError &e) {
        if (e.message().startsWith(QStringLiteral("“%1”").arg(candidate))) throw;
        refuseCandidate(candidate, e.message());
    }
    const qint64 version = work.number("PRAGMA candidate.user_version");
    const QString missing = missingLedgerTable(work, QStringLiteral("candidate"));
    if (!missing.isEmpty()) refuseCandidate(candidate, missing);
    if (version < 1) refuseCandidate(candidate, QStringLiteral("没有本程序的数据库版本号。"));
    const auto newer = [&] {
        refuseCandidate(candidate, QStringLiteral("它由更新版本的程序创建，本版本无法使用。"));
    };
    if (version > LedgerDatabase::kSchemaVersion) newer();
    if (!work.column("SELECT 1 FROM candidate.sqlite_master WHERE type = 'table' AND name = 'qinghe_steps'")
             .isEmpty()) {
        const QStringList known = LedgerDatabase::knownExtensionSteps();
        for (const QString &step : work.column("SELECT name FROM candidate.qinghe_steps"))
            if (!known.contains(step)) newer();
    }

    tick();
    const QList<SchemaObject> &schema = LedgerDatabase::currentSchema();
    for (const SchemaObject &object : schema)
        if (object.type == QLatin1String("table")) run(work, object.sql);
    // A user without an integer id would be given a new one by the id column: never quietly.
    if (!work.column("SELECT 1 FROM candidate.usergd NOT INDEXED WHERE typeof(userid) <> 'integer' LIMIT 1")
             .isEmpty())
        refuseFirstBrokenRow(work, candidate, QStringLiteral("candidate"));

    // The schema's own rules check every row as it comes in; only when one fails is the candidate
    // searched for the first row that breaks a rule, in the order the rows were stored.
    try {
        run(work, QStringLiteral("BEGIN"));
        run(work, QStringLiteral(
                      "INSERT INTO usergd(userid, username, pass)"
                      " SELECT userid, username, pass FROM candidate.usergd NOT INDEXED ORDER BY rowid"));
        // Each entry keeps its rowid: the day lists show a day's entries in the order they were entered.
        run(work,
            QStringLiteral(
                "INSERT INTO listgd(rowid, listid, listtype, userid, thedate, theitem, themoney, theexp)"
                " SELECT rowid, listid, listtype, userid, thedate, theitem, themoney, theexp"
                " FROM candidate.listgd NOT INDEXED ORDER BY rowid"));
        copyImportRows(work);
        run(work, QStringLiteral("COMMIT"));
    } catch (const AppError &) {
        refuseFirstBrokenRow(work, candidate, QStringLiteral("candidate"));
        throw;
    }
    // What the schema's rules leave to the program: every entry's user exists, and no text is a blob.
    refuseFirstBrokenRow(work, candidate, QStringLiteral("main"));
    run(work, QStringLiteral("DETACH DATABASE candidate"));

    tick();
    // Of the indexes only the one that proves every id unique: the others, and the triggers, are
    // built once, in the ledger itself.
    for (const SchemaObject &object : schema) {
        if (object.name != QLatin1String("listgd_listid")) continue;
        try {
            run(work, object.sql);
        } catch (const AppError &) {
            const QStringList twice =
                work.row("SELECT listid, thedate FROM listgd WHERE listid IN"
                         " (SELECT listid FROM listgd GROUP BY listid HAVING count(*) > 1)"
                         " ORDER BY rowid LIMIT 1 OFFSET 1");
            if (!twice.isEmpty())
                refuseEntry(candidate, twice[0], twice[1], QStringLiteral("编号与另一笔帐目重复"));
            throw;
        }
    }
    run(work, QStringLiteral("BEGIN"));
    for (const QString &sql : LedgerDatabase::entryIdGapRebuildStatements())
        run(work, sql);
    for (const QString &step : LedgerDatabase::knownExtensionSteps())
        run(work, QStringLiteral("INSERT INTO qinghe_steps(name) VALUES(?1)"), {step});
    run(work, QStringLiteral("INSERT INTO qinghe_generation(generation) VALUES(?1)"),
        {QString::number(LedgerDatabase::newLedgerGeneration())});
    run(work, QStringLiteral("PRAGMA user_version = %1").arg(LedgerDatabase::kSchemaVersion));
    run(work, QStringLiteral("COMMIT"));
}

void rebuildFromRows(const QString &candidate, const QString &workCopyPath, const ProgressTick &tick)
{
    checkCandidateFile(candidate);
    try {
        rebuildRows(candidate, workCopyPath, tick);
    } catch (const AppError &e) {
        if (e.message().startsWith(QStringLiteral("“%1”").arg(candidate))) throw;
        // Whatever else stopped it, in the engine's words made Chinese, naming the user's file.
        throw AppError(QStringLiteral("无法使用备份文件“%1”：%2").arg(candidate, e.message()));
    }
}

// The work copy's name is fixed, so that the next start finds it; a lock on it, held while a
// restore uses it, tells whether it is a left-over. The lock is flock(), which SQLite's own
// fcntl() locks do not see.
class WorkCopyLock
{
public:
    explicit WorkCopyLock(const QString &path) : m_path(path)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd < 0 && errno == ELOOP) {
                removeFile(path); // a link where our scratch file belongs is never followed
                continue;
            }
            if (m_fd < 0)
                throw AppError(QStringLiteral("无法创建临时文件“%1”：%2。").arg(path, fileErrorText(errno)));
            if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(m_fd);
                m_fd = -1;
                throw AppError(QStringLiteral("另一个程序正在恢复数据，请等它完成后再试。"));
            }
            // A cleaner may have removed the file between the open and the lock: lock the one at the name.
            struct stat held {
            }, named{};
            if (::fstat(m_fd, &held) == 0 && ::stat(nativePath(path).constData(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev)
                break;
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) throw AppError(QStringLiteral("另一个程序正在恢复数据，请等它完成后再试。"));

        // What an interrupted run left, emptied; ours from here on.
        removeFile(path + QStringLiteral("-journal"));
        if (::ftruncate(m_fd, 0) != 0 || ::fchmod(m_fd, 0600) != 0)
            throw AppError(QStringLiteral("无法创建临时文件“%1”：%2。").arg(path, fileErrorText(errno)));
    }
    ~WorkCopyLock()
    {
        removeFile(m_path);
        removeFile(m_path + QStringLiteral("-journal"));
        if (m_fd >= 0) ::close(m_fd);
    }
    WorkCopyLock(const WorkCopyLock &) = delete;
    WorkCopyLock &operator=(const WorkCopyLock &) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

// Keeps the ledger as it is now at keepPath, replacing an older one only once the new one is complete.
// Read through a connection of its own: the caller may hold the ledger's write lock, under which
// others still read.
void keepCurrent(const QString &ledgerPath, const QString &keepPath, const BackupHooks &hooks)
{
    step(hooks, BackupStep::KeepPrevious);
    AtomicFile kept(keepPath, NewFileMode::OwnerOnly);
    const auto refuse = [&] {
        throw AppError(QStringLiteral("无法保存文件“%1”：%2。").arg(keepPath, kept.failureText()));
    };
    if (!kept.open()) refuse();
    // The engine writes the copy itself, under its own journal.
    kept.releaseHandle();
    const QString journal = kept.temporaryPath() + QStringLiteral("-journal");
    try {
        RawConnection source(ledgerPath, SQLITE_OPEN_READONLY);
        RawConnection destination(kept.temporaryPath(), SQLITE_OPEN_READWRITE);
        backupDatabase(destination.get(), source.get(), keepPath);
    } catch (const AppError &e) {
        removeFile(journal);
        // The user knows the kept file's name, not its temporary one.
        throw AppError(QString(e.message()).replace(kept.temporaryPath(), keepPath));
    }
    if (!kept.commit()) refuse();
}

// Within the ledger's one write transaction: every object of the old content goes, the program's
// schema is made anew and the rebuilt rows come in from the attached work copy.
void replaceContent(const RawConnection &ledger)
{
    const QList<SchemaObject> &schema = LedgerDatabase::currentSchema();
    const QStringList triggersAndViews =
        ledger.column("SELECT type || ' \"' || replace(name, '\"', '\"\"') || '\"' FROM main.sqlite_master"
                      " WHERE type IN ('trigger', 'view')");
    for (const QString &object : triggersAndViews)
        run(ledger, QStringLiteral("DROP %1").arg(object));
    // Asked again after each drop: a virtual table takes its shadow tables with it.
    for (;;) {
        const QStringList tables =
            ledger.column("SELECT '\"' || replace(name, '\"', '\"\"') || '\"' FROM main.sqlite_master"
                          " WHERE type = 'table' AND name <> 'sqlite_sequence' LIMIT 1");
        if (tables.isEmpty()) break;
        run(ledger, QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(tables.first()));
    }
    for (const SchemaObject &object : schema) {
        if (object.type != QLatin1String("table")) continue;
        run(ledger, object.sql);
        // The rowid too where it is not a column of its own: the day lists' order.
        QStringList columns = ledger.column("SELECT name FROM pragma_table_info(?1, 'main')", object.name);
        const bool rowidIsColumn =
            !ledger
                 .column(
                     "SELECT 1 FROM pragma_table_info(?1, 'main') WHERE pk = 1 AND upper(type) = 'INTEGER'"
                     " AND (SELECT count(*) FROM pragma_table_info(?1, 'main') WHERE pk > 0) = 1",
                     object.name)
                 .isEmpty();
        if (!rowidIsColumn) columns.prepend(QStringLiteral("rowid"));
        const QString list = columns.join(QStringLiteral(", "));
        run(ledger, QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM restored.%1 ORDER BY rowid")
                        .arg(object.name, list));
    }
    for (const SchemaObject &object : schema)
        if (object.type != QLatin1String("table")) run(ledger, object.sql);
    run(ledger, QStringLiteral("PRAGMA main.user_version = %1").arg(LedgerDatabase::kSchemaVersion));
}

} // namespace

QString backupTargetName(const QString &chosen)
{
    const QString extension = QStringLiteral(".qhbak");
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

void backupLedger(LedgerDatabase &db, const QString &target, const QString &leftoverTempPath,
                  const BackupHooks &hooks)
{
    const QString ledgerPath = db.path();
    // The work copy of an interrupted restore (when no copy is using it), and what backups killed
    // half-way left in the target's folder.
    removeRestoreLeftovers(QFileInfo(ledgerPath).absolutePath(), leftoverTempPath);
    removeRestoreLeftovers(QFileInfo(target).absolutePath(), {});
    const QString whatFailed =
        QStringLiteral("备份没有完成，备份文件“%1”没有写入，帐本保持原样。\n").arg(target);
    keepingConnected(db, whatFailed, [&] {
        // Opened afresh: no statement cached from before may still be reading while it compacts.
        db.close();
        db.reopen();
        step(hooks, BackupStep::Compact);
        db.exec(QStringLiteral("VACUUM"));

        // Beside the backup under a name with the process id, so that the next backup into that
        // folder knows whose it was; for the owner alone, as it holds the family's entries.
        AtomicFile out(target, NewFileMode::OwnerOnly);
        if (!out.open())
            throw AppError(QStringLiteral("无法写入文件“%1”：%2。").arg(target, out.failureText()));
        bool reading = false;
        try {
            // A read transaction: no program can commit into the file while its bytes are copied.
            db.exec(QStringLiteral("BEGIN"));
            reading = true;
            db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            {
                Fd in(::open(nativePath(ledgerPath).constData(), O_RDONLY | O_CLOEXEC));
                if (in.get() < 0)
                    throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(ledgerPath, systemError()));
                copyInto(in.get(), ledgerPath, *out.device(), [&] { step(hooks, BackupStep::WriteBackup); });
                // Flushed while nobody can commit: what reaches the disk is one moment's ledger.
                if (!out.finish())
                    throw AppError(QStringLiteral("无法写入文件“%1”：%2。").arg(target, out.failureText()));
            }
            db.exec(QStringLiteral("COMMIT"));
            reading = false;
            step(hooks, BackupStep::ReplaceBackup);
            if (!out.commit())
                throw AppError(QStringLiteral("无法保存备份文件“%1”：%2。").arg(target, out.failureText()));
        } catch (...) {
            if (reading) {
                try {
                    db.exec(QStringLiteral("ROLLBACK"));
                } catch (const AppError &) {
                    db.close(); // ends the read transaction too; opened again below
                }
            }
            throw;
        }
    });
}

namespace
{

// Opens the ledger just restored as this program's own content. A lock of another copy is waited
// out; only a ledger that truly cannot be opened is replaced by the kept one again, since entries
// committed meanwhile by other copies would go with it.
void openRestored(LedgerDatabase &db, const QString &ledgerPath, const QString &keepPath,
                  const BackupHooks &hooks)
{
    QString why;
    try {
        step(hooks, BackupStep::OpenRestored);
        reopenWaiting(db);
        db.acceptReplacedLedger();
        return;
    } catch (const AppError &e) {
        why = e.message();
        db.close();
    }
    try {
        {
            RawConnection back(ledgerPath, SQLITE_OPEN_READWRITE);
            RawConnection kept(keepPath, SQLITE_OPEN_READONLY);
            backupDatabase(back.get(), kept.get(), ledgerPath);
        }
        db.reopen();
        db.acceptReplacedLedger();
    } catch (const AppError &again) {
        throw RestoredLedgerUnopenedError(
            QStringLiteral("恢复已写入帐本，但帐本无法打开（%1），原来的帐本也没能放回（%2）。"
                           "原来的帐本保存在“%3”。")
                .arg(why, again.message(), keepPath));
    }
    throw RestoredLedgerUnopenedError(
        QStringLiteral("恢复后的帐本无法打开（%1），已放回原来的帐本。").arg(why));
}

} // namespace

void restoreLedger(LedgerDatabase &db, const QString &candidate, const QString &workCopyPath,
                   const QString &keepPath, const BackupHooks &hooks)
{
    const QString ledgerPath = db.path();
    const ProgressTick ticking = hooks.tick ? hooks.tick : [] {};
    // Held from the first byte of the work copy to its removal: the next start (or another copy's
    // backup) removes a work copy only when nobody holds it.
    WorkCopyLock workCopy(workCopyPath);
    // Until the candidate has proved to be a ledger, the open ledger is not touched at all.
    rebuildFromRows(candidate, workCopyPath, ticking);
    step(hooks, BackupStep::CheckCandidate);
    ticking();
    try {
        {
            // Opened afresh: no statement of the old content may still be running on it.
            db.close();
            reopenWaiting(db);
            // Closed again however this ends: every statement and state cached for the old content
            // (and the pragma and the attachment below) goes with the connection.
            const auto closeAfter = qScopeGuard([&] { db.close(); });
            // No ticks from here: the window must not run anything on this connection while it works.
            RawConnection ledger(db.engine(), {});
            sqlite3_busy_timeout(ledger.get(), 10000);
            // The rebuilt content already meets every rule; the old content is dropped whole, and with
            // the relation on that would delete every entry row by row first.
            run(ledger, QStringLiteral("PRAGMA foreign_keys = OFF"));
            run(ledger, QStringLiteral("ATTACH DATABASE ?1 AS restored"), {workCopyPath});
            // Only read: without a journal of its own the commit is the ledger's alone, and needs no
            // super-journal that a kill could leave behind.
            run(ledger, QStringLiteral("PRAGMA restored.journal_mode = OFF"));
            // One write lock from before the old content is kept until the new one is committed: a
            // commit of another copy lands either in the kept file or after the restore, never in
            // neither. (The backup API cannot do this: its first step locks out the reader that keeps
            // the old content.)
            run(ledger, QStringLiteral("BEGIN IMMEDIATE"));
            try {
                keepCurrent(ledgerPath, keepPath, hooks);
                replaceContent(ledger);
                step(hooks, BackupStep::CopyIntoLedger);
                run(ledger, QStringLiteral("COMMIT"));
            } catch (...) {
                try {
                    run(ledger, QStringLiteral("ROLLBACK"));
                } catch (const AppError &) {
                    // Rolled back by the engine already, or by closing the connection.
                }
                throw;
            }
        }
    } catch (const AppError &e) {
        const AppError told(QStringLiteral("恢复没有完成，帐本保持原样。\n") + e.message());
        reopenAfterFailure(db, &told);
        throw told;
    } catch (...) {
        reopenAfterFailure(db, nullptr);
        throw;
    }
    // Committed: from here the ledger holds the restored content, whatever else happens.
    openRestored(db, ledgerPath, keepPath, hooks);
}

void removeRestoreLeftovers(const QString &folder, const QString &workCopyPath)
{
    // Kept ledgers and backups half written, named after their process.
    removeDeadTemporaries(folder);
    if (workCopyPath.isEmpty()) return;
    const int fd = ::open(nativePath(workCopyPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {
    }, named{};
    // Only when nobody holds it, and it is still the file that was locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::stat(nativePath(workCopyPath).constData(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
        removeFile(workCopyPath);
        removeFile(workCopyPath + QStringLiteral("-journal"));
    }
    ::close(fd);
}

namespace
{

// Pages a part of a checked copy takes under one read lock of the ledger: a few milliseconds of work.
constexpr int kPagesAPart = 1024;
// Copies restarted by other connections' commits before the rest is copied under one read lock.
constexpr int kRestartsBeforeWholeCopy = 20;

// The backup API in parts, each under a short read lock of the source, so that the program's own
// writes wait one part at most. A commit into the source by another connection starts the copy
// again; after many, the rest is copied at once, as a writer would otherwise keep it from ending.
void copyInParts(sqlite3 *destination, sqlite3 *source, const QString &destinationName,
                 const BackupHooks &hooks, const CopyProgress &progress)
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    const auto failed = [&] {
        return AppError(
            QStringLiteral("无法写入数据库文件“%1”：%2")
                .arg(destinationName, describeEngineText(QString::fromUtf8(sqlite3_errmsg(destination)))));
    };
    if (!backup) throw failed();
    int rc = SQLITE_OK;
    try {
        bool first = true;
        int restarts = 0;
        int busy = 0;
        qint64 lastDone = 0;
        while (rc != SQLITE_DONE) {
            rc = sqlite3_backup_step(backup, restarts >= kRestartsBeforeWholeCopy ? -1 : kPagesAPart);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                // A writer commits right now; it holds the lock a moment only.
                if (++busy > 3000) break;
                sqlite3_sleep(5);
                continue;
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE) break;
            busy = 0;
            const qint64 total = sqlite3_backup_pagecount(backup);
            const qint64 done = total - sqlite3_backup_remaining(backup);
            if (done < lastDone) ++restarts;
            lastDone = done;
            if (first) step(hooks, BackupStep::WriteBackup);
            first = false;
            if (progress) progress(done, total);
            if (hooks.tick) hooks.tick();
        }
    } catch (...) {
        sqlite3_backup_finish(backup);
        throw;
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) throw failed();
}

} // namespace

CheckedCopy checkLedgerCopy(const QString &path, const ProgressTick &tick)
{
    const auto refuse = [&](const QString &why) {
        throw AppError(QStringLiteral("备份文件“%1”没有通过检查：%2").arg(path, why));
    };
    CheckedCopy found;
    try {
        RawConnection copy(unchangingFileUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, tick);
        const QStringList integrity = copy.column("PRAGMA integrity_check");
        if (integrity != QStringList{QStringLiteral("ok")}) refuse(QStringLiteral("文件已损坏。"));
        const qint64 version = copy.number("PRAGMA user_version");
        if (version < 1 || version > LedgerDatabase::kSchemaVersion)
            refuse(QStringLiteral("数据库版本号%1不是本程序的。").arg(version));
        const QString missing = missingLedgerTable(copy, QStringLiteral("main"));
        if (!missing.isEmpty()) refuse(missing);
        found.entries = copy.number("SELECT count(*) FROM listgd");
    } catch (const AppError &e) {
        if (e.message().contains(path)) throw;
        refuse(e.message());
    }
    found.bytes = QFileInfo(path).size();
    return found;
}

CheckedCopy writeCheckedCopy(const QString &ledgerPath, const QString &target, const BackupHooks &hooks,
                             const CopyProgress &progress)
{
    AtomicFile out(target, NewFileMode::OwnerOnly);
    const auto refuse = [&] {
        throw AppError(QStringLiteral("无法写入文件“%1”：%2。").arg(target, out.failureText()));
    };
    if (!out.open()) refuse();
    // The engine writes the copy itself; the temporary file is scratch until it is checked, so it
    // needs no journal, and it reaches the disk when it is finished.
    out.releaseHandle();
    const QString scratch = out.temporaryPath();
    CheckedCopy checked;
    try {
        {
            RawConnection source(ledgerPath, SQLITE_OPEN_READONLY);
            RawConnection destination(scratch, SQLITE_OPEN_READWRITE);
            run(destination, QStringLiteral("PRAGMA journal_mode = OFF"));
            run(destination, QStringLiteral("PRAGMA synchronous = OFF"));
            copyInParts(destination.get(), source.get(), target, hooks, progress);
        }
        step(hooks, BackupStep::CheckCopy);
        checked = checkLedgerCopy(scratch, hooks.tick);
    } catch (const AppError &e) {
        removeFile(scratch + QStringLiteral("-journal"));
        // The user knows the copy's name, not its temporary one.
        throw AppError(QString(e.message()).replace(scratch, target));
    }
    if (!out.finish()) refuse();
    step(hooks, BackupStep::ReplaceBackup);
    if (!out.commit()) refuse();
    return checked;
}
