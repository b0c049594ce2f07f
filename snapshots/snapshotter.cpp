#include "snapshots/snapshotter.h"

#include "base/apperror.h"
#include "base/atomicfile.h"
#include "base/fileerrors.h"
#include "categories/categoryfile.h"
#include "store/programfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snapshots
{

namespace
{

// Beside the snapshots: the entries each one held at its check, one "name<TAB>count" a line.
const QString kCounts = QStringLiteral("qinghe-snapshots.txt");
// How long a snapshot for an import, a restore or an upgrade waits for another copy's snapshot.
constexpr int kLockWaitMs = 120000;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The lock file, opened (and made, owner-only, when missing) while this lives; flock() on it tells
// the copies of the program apart, as SQLite's own fcntl() locks do not see it.
class SnapshotLock
{
public:
    explicit SnapshotLock(const QString &path, qint64 nowSecs)
    {
        m_fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            // A new file tells no failure yet: its time of change goes far back.
            const struct timespec times[2] = {{nowSecs, 0}, {0, 0}};
            ::futimens(m_fd, times);
        } else if (errno == EEXIST) {
            m_fd = ::open(native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        }
        if (m_fd < 0) m_error = errno;
    }
    ~SnapshotLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    SnapshotLock(const SnapshotLock &) = delete;
    SnapshotLock &operator=(const SnapshotLock &) = delete;

    int error() const { return m_error; }
    int fd() const { return m_fd; }
    bool tryLock() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd = -1;
    int m_error = 0;
};

QHash<QString, qint64> readCounts(const QString &folder)
{
    QHash<QString, qint64> counts;
    QFile file(folder + QLatin1Char('/') + kCounts);
    if (!file.open(QIODevice::ReadOnly)) return counts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        bool ok = false;
        const qint64 count = parts.size() == 2 ? parts[1].toLongLong(&ok) : 0;
        if (ok) counts.insert(QString::fromUtf8(parts[0]), count);
    }
    return counts;
}

// Best effort: a snapshot is good without its line, the window then shows no count.
void writeCounts(const QString &folder, const QList<SnapshotFile> &files)
{
    AtomicFile out(folder + QLatin1Char('/') + kCounts, NewFileMode::OwnerOnly);
    if (!out.open()) return;
    for (const SnapshotFile &file : files)
        if (file.entries >= 0)
            out.device()->write(
                QStringLiteral("%1\t%2\n").arg(file.fileName, QString::number(file.entries)).toUtf8());
    out.commit();
}

} // namespace

Settings readSettings(const QString &iniPath)
{
    Settings settings;
    try {
        const QStringList values = categories::readList(iniPath, kSettingsSection);
        if (!values.isEmpty()) settings.daily = values[0].trimmed() != QLatin1String("0");
        if (values.size() > 1) settings.folder = values[1].trimmed();
    } catch (const AppError &) {
        // The lists' own window tells what is wrong with the file; the backups go on as by default.
    }
    return settings;
}

void writeSettings(const QString &iniPath, const Settings &settings)
{
    categories::writeList(iniPath, kSettingsSection,
                          {settings.daily ? QStringLiteral("1") : QStringLiteral("0"), settings.folder});
}

Snapshotter::Snapshotter(const QString &programDir, Clock clock)
    : m_dir(programDir),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_settings(readSettings(programDir + programfiles::kLists))
{
    m_folder = m_settings.folder.isEmpty() ? m_dir + programfiles::kBackupsFolder
                                           : QDir::cleanPath(QDir(m_dir).absoluteFilePath(m_settings.folder));
}

void Snapshotter::fail(const QString &why) const
{
    throw AppError(
        QStringLiteral("自动备份失败：%1\n备份文件夹：%2").arg(why, QDir::toNativeSeparators(m_folder)));
}

Snapshotter::Daily Snapshotter::takeDaily(const BackupHooks &hooks)
{
    if (!m_settings.daily) return Daily::Off;
    SnapshotLock lock(m_dir + programfiles::kSnapshotLock, m_clock().toSecsSinceEpoch());
    if (lock.fd() < 0)
        fail(QStringLiteral("无法打开文件“%1”：%2。")
                 .arg(programfiles::kSnapshotLock, fileErrorText(lock.error())));
    if (!lock.tryLock()) return Daily::Elsewhere;
    const QDate today = m_clock().date();
    for (const SnapshotFile &file : list())
        if (file.reason == Reason::Daily && file.time.date() == today) return Daily::AlreadyMade;
    takeHoldingLock(Reason::Daily, hooks, {});
    return Daily::Made;
}

SnapshotFile Snapshotter::take(Reason reason, const BackupHooks &hooks, const CopyProgress &progress,
                               const QString &keep)
{
    SnapshotLock lock(m_dir + programfiles::kSnapshotLock, m_clock().toSecsSinceEpoch());
    if (lock.fd() < 0)
        fail(QStringLiteral("无法打开文件“%1”：%2。")
                 .arg(programfiles::kSnapshotLock, fileErrorText(lock.error())));
    for (int waited = 0; !lock.tryLock(); waited += 20) {
        if (waited >= kLockWaitMs) fail(QStringLiteral("另一个程序正在做自动备份，等待超时。"));
        if (hooks.tick) hooks.tick();
        QThread::msleep(20);
    }
    return takeHoldingLock(reason, hooks, progress, keep);
}

SnapshotFile Snapshotter::takeHoldingLock(Reason reason, const BackupHooks &hooks,
                                          const CopyProgress &progress, const QString &keep)
{
    // Only the last part of the path is made: a folder on a disk that is not there stays missing.
    const QFileInfo folderInfo(m_folder);
    if (!folderInfo.exists()) {
        if (::mkdir(native(m_folder).constData(), 0700) != 0)
            fail(QStringLiteral("无法创建文件夹：%1。").arg(fileErrorText(errno)));
    } else if (!folderInfo.isDir()) {
        fail(QStringLiteral("它不是一个文件夹。"));
    }
    if (::access(native(m_folder).constData(), W_OK | X_OK) != 0)
        fail(QStringLiteral("无法写入文件夹：%1。").arg(fileErrorText(errno)));
    // Copies killed half-way are named after their process.
    removeDeadTemporaries(m_folder);

    const QDateTime now = m_clock();
    SnapshotFile made;
    made.fileName = fileNameFor(now, reason);
    made.path = m_folder + QLatin1Char('/') + made.fileName;
    made.time = QDateTime::fromString(now.toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                      QStringLiteral("yyyyMMdd-HHmmss"));
    made.reason = reason;
    try {
        const CheckedCopy checked =
            writeCheckedCopy(m_dir + programfiles::kLedger, made.path, hooks, progress);
        made.bytes = checked.bytes;
        made.entries = checked.entries;
    } catch (const AppError &e) {
        fail(e.message());
    }

    // Pruned only now that a new one stands checked.
    QList<SnapshotName> names;
    QList<SnapshotFile> files = list();
    const QString spared = keep.isEmpty() ? QString() : QFileInfo(keep).canonicalFilePath();
    for (SnapshotFile &file : files) {
        if (file.fileName == made.fileName) file.entries = made.entries;
        // A restore reads its chosen backup after this snapshot: the pruning must not take it.
        if (!spared.isEmpty() && QFileInfo(file.path).canonicalFilePath() == spared) continue;
        names.append({file.fileName, file.time, file.reason});
    }
    const QStringList gone = prunable(names, now);
    for (const QString &name : gone)
        QFile::remove(m_folder + QLatin1Char('/') + name);
    files.removeIf([&](const SnapshotFile &file) { return gone.contains(file.fileName); });
    writeCounts(m_folder, files);
    return made;
}

QList<SnapshotFile> Snapshotter::list() const
{
    const QHash<QString, qint64> counts = readCounts(m_folder);
    QList<SnapshotFile> files;
    const QFileInfoList found = QDir(m_folder).entryInfoList({QStringLiteral("qinghe-*.qhbak")}, QDir::Files,
                                                             QDir::Name | QDir::Reversed);
    for (const QFileInfo &info : found) {
        const std::optional<SnapshotName> name = parseFileName(info.fileName());
        if (!name) continue;
        files.append({info.absoluteFilePath(), name->fileName, name->time, name->reason, info.size(),
                      counts.value(name->fileName, -1)});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const SnapshotFile &a, const SnapshotFile &b) { return a.time > b.time; });
    return files;
}

bool Snapshotter::claimFailureMessage()
{
    const QDateTime now = m_clock();
    SnapshotLock lock(m_dir + programfiles::kSnapshotLock, now.toSecsSinceEpoch());
    struct stat info {
    };
    // Without the file the day cannot be marked: told each time rather than never.
    if (lock.fd() < 0 || ::fstat(lock.fd(), &info) != 0) return true;
    if (QDateTime::fromSecsSinceEpoch(info.st_mtime).date() == now.date()) return false;
    // Changing the time needs no room on the disk.
    const struct timespec times[2] = {{now.toSecsSinceEpoch(), 0}, {now.toSecsSinceEpoch(), 0}};
    ::futimens(lock.fd(), times);
    return true;
}

} // namespace snapshots
