/*
 * Turns a failed file operation's errno into a message for the user, and tells whether a process
 * id no longer exists.
 */
#include "base/fileerrors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/types.h>

QString fileErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("所在的磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EISDIR:
    case EEXIST:
        return QStringLiteral("同名的文件夹或文件已经存在");
    case ELOOP:
        return QStringLiteral("链接层数太多或者循环");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EFBIG:
        return QStringLiteral("文件太大，超出了磁盘允许的大小");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        // The system's own words only after a sentence of ours.
        return QStringLiteral("系统错误（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool processIsGone(qint64 pid)
{
    // Zero or negative ids would make kill address process groups, and larger ids would not
    // survive the cast to pid_t, so both count as not gone.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 only checks the target; only ESRCH means gone, so EPERM or any other failure counts
    // as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}
