#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

int fileMode(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return -1;
    return int(status.st_mode & 07777);
}

void setFileMode(const QString &path, int mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

Umask::Umask(unsigned mask) : m_previous(::umask(mode_t(mask))) {}

Umask::~Umask()
{
    ::umask(mode_t(m_previous));
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // The signal would end the process at the first write past the limit.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    m_previous = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

SmallDisk::SmallDisk(const QString &folder, int kilobytes) : m_folder(folder)
{
    QDir().mkpath(folder);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder});
    m_mounted =
        mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

SmallDisk::~SmallDisk()
{
    // Lazily: a library that failed on the full disk may still hold a file open there.
    if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

qint64 endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

Entry makeEntry(int user, int type, QDate date, const QString &item, double money, const QString &remark)
{
    Entry e;
    e.userId = user;
    e.type = type;
    e.date = date;
    e.item = item;
    e.money = money;
    e.remark = remark;
    return e;
}

QList<StoredRow> storedRows(const QString &path)
{
    QList<StoredRow> rows;
    QString failure;
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verify"));
        con.setDatabaseName(path);
        con.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(con);
        if (!con.open())
            failure = QStringLiteral("cannot open %1: %2").arg(path, con.lastError().text());
        else if (!q.exec(QStringLiteral(
                     "SELECT listid, listtype, userid, thedate, theitem, typeof(themoney), themoney, "
                     "theexp FROM listgd ORDER BY listid")))
            failure = QStringLiteral("cannot read %1: %2").arg(path, q.lastError().text());
        while (failure.isEmpty() && q.next())
            rows.append(StoredRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                                  q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                  q.value(6).toDouble(), q.value(7).toString()});
        if (failure.isEmpty() && q.lastError().isValid())
            failure = QStringLiteral("reading %1 failed: %2").arg(path, q.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("verify"));
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    return rows;
}
