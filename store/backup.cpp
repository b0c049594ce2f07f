#include "store/backup.h"

#include "store/apperror.h"
#include "store/database.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::function<void(BackupStep)> &failureHook()
{
    static std::function<void(BackupStep)> hook;
    return hook;
}

void step(BackupStep at)
{
    if (failureHook()) failureHook()(at);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

// A new file that only its owner may read or write. A file or link already at that name (a left-over
// of an interrupted run) is replaced, never followed.
int createOwnerOnly(const QString &path)
{
    ::unlink(nativePath(path).constData());
    const int fd =
        ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw AppError(QStringLiteral("无法创建文件“%1”：%2").arg(path, systemError()));
    ::fchmod(fd, 0600);
    return fd;
}

void removeFile(const QString &path)
{
    ::unlink(nativePath(path).constData());
}

// Makes a rename or a new name durable: the folder's entry is flushed too.
void syncFolderOf(const QString &path)
{
    const int fd =
        ::open(nativePath(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies everything readable from `from` into `to`, then flushes it to the disk. afterFirstChunk runs
// once something has been written (where a test makes the disk run full).
void copyInto(int from, const QString &fromName, int to, const QString &toName, bool flush,
              const std::function<void()> &afterFirstChunk = {})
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
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.constData() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(toName, systemError()));
            }
            done += put;
        }
        if (first && afterFirstChunk) afterFirstChunk();
        first = false;
    }
    if (flush && ::fsync(to) != 0)
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(toName, systemError()));
}

// An sqlite3 connection of our own (on a copy, or a second reader of the ledger), closed on every way out.
class RawConnection
{
public:
    RawConnection(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(nativePath(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw AppError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, why));
        }
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~RawConnection() { sqlite3_close(m_db); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
    sqlite3 *get() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // The first column of each row of a statement; a text value is bound as ?1 when given.
    QStringList column(const char *sql, const QString &bound = {}) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw AppError(error());
        if (!bound.isNull()) {
            const QByteArray utf8 = bound.toUtf8();
            sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw AppError(error());
        return values;
    }
    qint64 number(const char *sql) const
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? 0 : values.first().toLongLong();
    }

private:
    sqlite3 *m_db = nullptr;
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

sqlite3 *handleOf(LedgerDatabase &db)
{
    const QVariant handle = db.connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(QStringLiteral("数据库连接不是SQLite连接。"));
    sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData());
    if (!raw) throw AppError(QStringLiteral("数据库没有打开。"));
    return raw;
}

// After a step failed: the program must stay connected. An error in opening again is told together
// with the one that made the step fail.
void reopenAfterFailure(LedgerDatabase &db, const QString &ledgerPath, const AppError *cause)
{
    if (db.isOpen()) return;
    try {
        db.open(ledgerPath);
    } catch (const AppError &again) {
        if (cause) throw AppError(cause->message() + QStringLiteral("\n") + again.message());
        throw;
    }
}

// Runs work; whatever happens, the ledger is open again afterwards. An error is told after
// whatFailed, which says what did not happen and that the ledger is as it was.
template <class Work>
void keepingConnected(LedgerDatabase &db, const QString &ledgerPath, const QString &whatFailed, Work work)
{
    try {
        work();
    } catch (const AppError &e) {
        const AppError told(whatFailed + e.message());
        reopenAfterFailure(db, ledgerPath, &told);
        throw told;
    } catch (...) {
        reopenAfterFailure(db, ledgerPath, nullptr);
        throw;
    }
    reopenAfterFailure(db, ledgerPath, nullptr);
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

// Copies candidate to workCopyPath (owner-only) and checks the copy; the copy stays for the caller.
void copyAndCheck(const QString &candidate, const QString &workCopyPath)
{
    {
        // Opened before the copy's name is taken, so a candidate that is that very file still reads.
        Fd source(::open(nativePath(candidate).constData(), O_RDONLY | O_CLOEXEC));
        if (source.get() < 0) {
            if (errno == ENOENT) throw AppError(QStringLiteral("找不到文件“%1”。").arg(candidate));
            throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(candidate, systemError()));
        }
        struct stat info {
        };
        if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
            throw AppError(QStringLiteral("“%1”不是本程序的备份文件：它不是一个普通文件。").arg(candidate));
        removeFile(workCopyPath + QStringLiteral("-journal"));
        Fd copy(createOwnerOnly(workCopyPath));
        // Only checked and read, never kept: it need not wait for the disk.
        copyInto(source.get(), candidate, copy.get(), workCopyPath, false);
        if (!copy.close())
            throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(workCopyPath, systemError()));
    }
    step(BackupStep::CheckCandidate);

    const auto refuse = [&](const QString &why) {
        throw AppError(QStringLiteral("“%1”不是本程序的备份文件：%2").arg(candidate, why));
    };
    qint64 version = 0;
    try {
        RawConnection copy(workCopyPath, SQLITE_OPEN_READWRITE);
        version = copy.number("PRAGMA user_version");
        const qint64 pageSize = copy.number("PRAGMA page_size");
        const qint64 pageCount = copy.number("PRAGMA page_count");
        if (QFileInfo(workCopyPath).size() < pageSize * pageCount) refuse(QStringLiteral("文件不完整。"));
        for (const RequiredTable &table : kRequiredTables) {
            const QString name = QString::fromLatin1(table.name);
            const QStringList present = copy.column("SELECT name FROM pragma_table_info(?1)", name);
            for (const char *column : table.columns) {
                if (!present.contains(QLatin1String(column)))
                    refuse(QStringLiteral("缺少表“%1”或其中的列“%2”。").arg(name, QLatin1String(column)));
            }
        }
        if (version < 1) refuse(QStringLiteral("没有本程序的数据库版本号。"));
        if (version > LedgerDatabase::kSchemaVersion)
            refuse(QStringLiteral("它由更新版本的程序创建（版本%1），本版本无法使用。").arg(version));
        // The cheap checks first; then the full integrity check, not the quick one: it also proves
        // that every index agrees with its table (the unique entry ids, the day lists), which the
        // restored ledger relies on from then on.
        const QStringList problems = copy.column("PRAGMA integrity_check");
        if (problems != QStringList{QStringLiteral("ok")})
            refuse(QStringLiteral("文件已损坏（%1）。").arg(problems.mid(0, 3).join(QStringLiteral("；"))));
        // A file last written in WAL mode would carry that mode into the ledger with its pages.
        copy.column("PRAGMA journal_mode = DELETE");
    } catch (const AppError &e) {
        if (e.message().startsWith(QStringLiteral("“%1”").arg(candidate))) throw;
        refuse(QString(e.message()).replace(workCopyPath, candidate));
    }
    if (version == LedgerDatabase::kSchemaVersion) return;
    // The program's own opening upgrades an older schema on the copy.
    try {
        LedgerDatabase check(QStringLiteral("qinghe-restore-check"));
        check.open(workCopyPath);
        check.close();
    } catch (const AppError &e) {
        refuse(QString(e.message()).replace(workCopyPath, candidate));
    }
}

// Keeps the ledger as it is now at keepPath, replacing an older one only once the new one is complete.
void keepCurrent(const QString &ledgerPath, const QString &keepPath)
{
    step(BackupStep::KeepPrevious);
    const QString temporary = keepPath + QStringLiteral(".qinghe-tmp");
    removeFile(temporary + QStringLiteral("-journal"));
    {
        Fd created(createOwnerOnly(temporary));
        created.close();
    }
    try {
        {
            RawConnection source(ledgerPath, SQLITE_OPEN_READONLY);
            RawConnection destination(temporary, SQLITE_OPEN_READWRITE);
            backupDatabase(destination.get(), source.get(), temporary);
        }
        if (::rename(nativePath(temporary).constData(), nativePath(keepPath).constData()) != 0)
            throw AppError(QStringLiteral("无法保存文件“%1”：%2").arg(keepPath, systemError()));
        syncFolderOf(keepPath);
    } catch (...) {
        removeFile(temporary);
        throw;
    }
}

} // namespace

QString backupTargetName(const QString &chosen)
{
    const QString extension = QStringLiteral(".qhbak");
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

void backupLedger(LedgerDatabase &db, const QString &target, const QString &leftoverTempPath)
{
    const QString ledgerPath = db.path();
    // The check copy of an interrupted restore, or a left-over of an older way of backing up.
    removeFile(leftoverTempPath);
    removeFile(leftoverTempPath + QStringLiteral("-journal"));
    // A name of its own, so that no file of the user's beside the backup is taken for a left-over.
    const QString temporary = target + QStringLiteral(".qinghe-tmp");
    const QString whatFailed =
        QStringLiteral("备份没有完成，备份文件“%1”没有写入，帐本保持原样。\n").arg(target);
    keepingConnected(db, ledgerPath, whatFailed, [&] {
        // Opened afresh: no statement cached from before may still be reading while it compacts.
        db.close();
        db.open(ledgerPath);
        step(BackupStep::Compact);
        db.exec(QStringLiteral("VACUUM"));

        bool reading = false;
        try {
            Fd out(createOwnerOnly(temporary));
            // A read transaction: no program can commit into the file while its bytes are copied.
            db.exec(QStringLiteral("BEGIN"));
            reading = true;
            db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            {
                Fd in(::open(nativePath(ledgerPath).constData(), O_RDONLY | O_CLOEXEC));
                if (in.get() < 0)
                    throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(ledgerPath, systemError()));
                copyInto(in.get(), ledgerPath, out.get(), temporary, true,
                         [] { step(BackupStep::WriteBackup); });
            }
            db.exec(QStringLiteral("COMMIT"));
            reading = false;
            if (!out.close())
                throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(temporary, systemError()));
            step(BackupStep::ReplaceBackup);
            if (::rename(nativePath(temporary).constData(), nativePath(target).constData()) != 0)
                throw AppError(QStringLiteral("无法保存备份文件“%1”：%2").arg(target, systemError()));
            syncFolderOf(target);
        } catch (...) {
            if (reading) {
                try {
                    db.exec(QStringLiteral("ROLLBACK"));
                } catch (const AppError &) {
                    db.close(); // ends the read transaction too; opened again below
                }
            }
            removeFile(temporary);
            throw;
        }
    });
}

void checkBackupFile(const QString &candidate, const QString &workCopyPath)
{
    try {
        copyAndCheck(candidate, workCopyPath);
    } catch (...) {
        removeFile(workCopyPath);
        removeFile(workCopyPath + QStringLiteral("-journal"));
        throw;
    }
    removeFile(workCopyPath);
}

void restoreLedger(LedgerDatabase &db, const QString &candidate, const QString &workCopyPath,
                   const QString &keepPath)
{
    const QString ledgerPath = db.path();
    const auto dropCopy = [&] {
        removeFile(workCopyPath);
        removeFile(workCopyPath + QStringLiteral("-journal"));
    };
    try {
        // Until the candidate has proved to be a ledger, the open ledger is not touched at all.
        copyAndCheck(candidate, workCopyPath);
        keepingConnected(db, ledgerPath, QStringLiteral("恢复没有完成，帐本保持原样。\n"), [&] {
            keepCurrent(ledgerPath, keepPath);
            // Opened afresh: the backup API needs a connection without a statement in progress.
            db.close();
            db.open(ledgerPath);
            {
                RawConnection source(workCopyPath, SQLITE_OPEN_READONLY);
                backupDatabase(handleOf(db), source.get(), ledgerPath,
                               [] { step(BackupStep::CopyIntoLedger); });
            }
            // Every statement and state cached for the old content goes with the connection.
            db.close();
        });
    } catch (...) {
        dropCopy();
        throw;
    }
    dropCopy();
}

void setBackupFailureHook(std::function<void(BackupStep)> hook)
{
    failureHook() = std::move(hook);
}
