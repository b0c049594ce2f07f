#include "base/atomicfile.h"

#include "base/fileerrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

void syncFolderOf(const QString &path)
{
    const int fd =
        ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// A write-only file descriptor with a buffer of its own. QFile would give Qt's English text for a
// failed write and may lose errno on the way; this keeps the first failure's errno, so the user is
// told "磁盘已满" rather than "未知错误".
class AtomicFile::Device : public QIODevice
{
public:
    explicit Device(int fd) : m_fd(fd) { m_buffer.reserve(kBufferSize); }
    ~Device() override { closeHandle(); }

    bool isSequential() const override { return true; }
    int error() const { return m_error; }
    int handle() const { return m_fd; }

    bool flushBuffer()
    {
        const char *data = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0 && m_error == 0) {
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0) {
                if (errno != EINTR) m_error = errno;
                continue;
            }
            data += written;
            left -= written;
        }
        m_buffer.clear();
        return m_error == 0;
    }

    // Flushes the buffer and the file's data to the disk, then closes the handle.
    bool finish()
    {
        flushBuffer();
        if (m_error == 0 && ::fsync(m_fd) != 0) m_error = errno;
        closeHandle();
        return m_error == 0;
    }

    void closeHandle()
    {
        if (isOpen()) QIODevice::close();
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_error == 0) m_error = errno;
        m_fd = -1;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error != 0 || m_fd < 0) return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kBufferSize && !flushBuffer()) return -1;
        return size;
    }

private:
    static constexpr qsizetype kBufferSize = 64 * 1024;
    int m_fd;
    int m_error = 0;
    QByteArray m_buffer;
};

QString followLinks(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == 40) return {};
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

AtomicFile::AtomicFile(const QString &path, NewFileMode newFileMode, TemporaryName temporaryName)
    : m_path(path), m_newFileMode(newFileMode), m_temporaryName(std::move(temporaryName))
{
}

AtomicFile::~AtomicFile()
{
    if (!m_committed) cancel();
}

QString AtomicFile::temporaryPathFor(const QString &resolvedTarget)
{
    return resolvedTarget + QStringLiteral(".qinghe-tmp-") +
           QString::number(QCoreApplication::applicationPid());
}

bool AtomicFile::fail(Step step, int error)
{
    if (m_failedStep == Step::None) {
        m_failedStep = step;
        m_error = error;
    }
    cancel();
    return false;
}

bool AtomicFile::open()
{
    m_target = followLinks(m_path);
    if (m_target.isEmpty()) return fail(Step::ResolveLink, ELOOP);
    struct stat old;
    const bool replacing = ::stat(native(m_target).constData(), &old) == 0;
    // A link to nothing would make the program create a file somewhere the user never chose.
    if (!replacing && m_target != m_path && QFileInfo(m_path).isSymLink()) return fail(Step::DanglingLink, 0);
    if (replacing && S_ISDIR(old.st_mode)) return fail(Step::TargetIsFolder, EISDIR);
    // A replaced file keeps the mode its owner gave it, as a family may share a folder on purpose;
    // a new file of the program's own is 0600 whatever the umask.
    m_setMode = replacing || m_newFileMode == NewFileMode::OwnerOnly;
    m_mode = replacing ? old.st_mode & 07777 : 0600;

    m_temporary = m_temporaryName ? m_temporaryName(m_target) : temporaryPathFor(m_target);
    // Only an earlier process with this same id can have left a file of this name.
    QFile::remove(m_temporary);
    // Created exclusively: a link planted in the temporary file's place is not followed. The
    // kernel takes the umask off the mode asked for here.
    const mode_t create = m_newFileMode == NewFileMode::OwnerOnly ? 0600 : 0666;
    const int fd = ::open(native(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create);
    if (fd < 0) return fail(Step::CreateTemporary, errno);
    m_created = true;
    m_device = std::make_unique<Device>(fd);
    m_device->open(QIODevice::WriteOnly);
    if (m_setMode && ::fchmod(fd, m_mode) != 0) return fail(Step::Write, errno);
    return true;
}

QIODevice *AtomicFile::device()
{
    return m_device.get();
}

void AtomicFile::releaseHandle()
{
    if (!m_device) return;
    m_device->flushBuffer();
    m_device->closeHandle();
}

bool AtomicFile::finish()
{
    if (m_finished) return true;
    if (!m_created) return fail(Step::CreateTemporary, m_error);
    if (m_device && m_device->handle() >= 0) {
        if (!m_device->finish()) return fail(Step::Write, m_device->error());
    } else {
        if (m_device && m_device->error() != 0) return fail(Step::Write, m_device->error());
        // Written by name by another writer: its data reaches the disk through a handle of our own.
        const int fd = ::open(native(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(Step::Write, errno);
        const int synced = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        if (synced != 0) return fail(Step::Write, error);
        // Another writer may have made the file anew with a mode of its own.
        if (m_setMode && ::chmod(native(m_temporary).constData(), m_mode) != 0)
            return fail(Step::Write, errno);
    }
    m_finished = true;
    return true;
}

bool AtomicFile::commit()
{
    if (!finish()) return false;
    if (::rename(native(m_temporary).constData(), native(m_target).constData()) != 0)
        return fail(Step::Replace, errno);
    m_committed = true;
    m_created = false;
    // The rename itself reaches the disk with the folder's entry.
    syncFolderOf(m_target);
    return true;
}

void AtomicFile::cancel()
{
    if (m_device) m_device->closeHandle();
    if (m_created) QFile::remove(m_temporary);
    m_created = false;
}

QString AtomicFile::failureText() const
{
    switch (m_failedStep) {
    case Step::None:
        return {};
    case Step::DanglingLink:
        return QStringLiteral("它是指向“%1”的链接，而那个文件不存在").arg(QDir::toNativeSeparators(m_target));
    case Step::TargetIsFolder:
        return QStringLiteral("同名的文件夹已经存在");
    default:
        return m_error != 0 ? fileErrorText(m_error) : QStringLiteral("写入时出错");
    }
}

int removeDeadTemporaries(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^.+\\.qinghe-tmp-([0-9]{1,10})(-journal)?$"));
    const QDir dir(folder);
    int removed = 0;
    const QStringList candidates =
        dir.entryList({QStringLiteral("*.qinghe-tmp-*")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &candidate : candidates) {
        const QRegularExpressionMatch match = name.match(candidate);
        if (match.hasMatch() && processIsGone(match.captured(1).toLongLong()) &&
            QFile::remove(dir.filePath(candidate)))
            ++removed;
    }
    return removed;
}
