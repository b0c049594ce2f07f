/*
 * POSIX helpers for tests: whole-file reads and writes, GB18030 text through iconv, and permission
 * bits through stat and chmod. Scoped guards change process-wide state (the umask, the file-size
 * limit, a tmpfs mount) and put it back in their destructors. The guards cannot be copied, so each
 * change is undone once.
 */
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <iconv.h>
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

QByteArray toGb18030(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    // A character takes at most twice its UTF-8 length in GB18030, so this size always has room;
    // the 16 bytes cover an empty text.
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    // outLeft is what iconv left unused, so this keeps only the converted bytes.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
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
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file-type bits.
    return int(status.st_mode & 07777);
}

void setFileMode(const QString &path, int mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

// umask returns the mask it replaces, which the destructor sets back.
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
    // Only the soft limit changes; the hard limit stays as it was.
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
    // The signal goes back to its default action, not to whatever it was before the constructor
    // ran.
    std::signal(SIGXFSZ, SIG_DFL);
}

SmallDisk::SmallDisk(const QString &folder, int kilobytes) : m_folder(folder)
{
    QDir().mkpath(folder);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder});
    // Counts as mounted only if mount exits normally with code 0 within ten seconds; without the
    // privilege to mount, available() stays false.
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
    // The child exits at once and is reaped before returning, so the id no longer belongs to a
    // live process at that moment.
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
