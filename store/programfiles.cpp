#include "store/programfiles.h"

#include "base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace
{

const QStringList &programFileNames()
{
    static const QStringList names = [] {
        QStringList list{programfiles::kLists, programfiles::kSnapshotLock};
        for (const QString &name :
             {programfiles::kLedger, programfiles::kWorkCopy, programfiles::kKeptLedger}) {
            // The rollback journal, and the side files should another program open it in WAL mode.
            list << name << name + QStringLiteral("-journal") << name + QStringLiteral("-wal")
                 << name + QStringLiteral("-shm");
        }
        return list;
    }();
    return names;
}

// The path with its links followed and its folder made canonical; a name that does not exist yet
// keeps its last part. Empty when the links cannot be followed.
QString resolved(const QString &path)
{
    const QString followed = followLinks(QFileInfo(path).absoluteFilePath());
    if (followed.isEmpty()) return {};
    const QFileInfo info(followed);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') +
                           info.fileName());
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first, second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool isProgramFile(const QString &programDir, const QString &path)
{
    const QString target = resolved(path);
    // Links that go round in circles lead to no file: writing through them fails on its own.
    if (target.isEmpty()) return false;
    const QString dir = QFileInfo(programDir).canonicalFilePath();
    if (dir.isEmpty()) return false;
    // The backups folder by its own name and, should it be a link, by the folder it leads to.
    const QString backups = dir + QLatin1Char('/') + programfiles::kBackupsFolder;
    for (const QString &folder : {backups, QFileInfo(backups).canonicalFilePath()})
        if (!folder.isEmpty() && target.startsWith(folder + QLatin1Char('/'))) return true;
    for (const QString &name : programFileNames()) {
        const QString own = dir + QLatin1Char('/') + name;
        // info.ini may itself be a link the user made to a shared file.
        const QString ownTarget = resolved(own);
        if (target == own || target == ownTarget || sameFile(target, own)) return true;
    }
    return false;
}

QString programFileRefusal(const QString &path)
{
    return QStringLiteral("“%1”是本程序自己的文件（帐本、设置或备份），不能写到这里。请另选一个文件名。")
        .arg(QDir::toNativeSeparators(path));
}
