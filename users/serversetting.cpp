/*
 * Reads and writes the server connection string as the first entry of the [server] list in the ini
 * file, using the category list file routines. write() and refusalFor() refuse any string that
 * contains a password.
 */
#include "users/serversetting.h"

#include "base/apperror.h"
#include "categories/categoryfile.h"
#include "store/serverledger.h"

#include <QStringList>

namespace serversetting
{

QString read(const QString &iniPath)
{
    try {
        // Only the first entry counts, and its surrounding whitespace is trimmed.
        const QStringList values = categories::readList(iniPath, kSection);
        return values.isEmpty() ? QString() : values.constFirst().trimmed();
    } catch (const AppError &) {
        return {};
    }
}

void write(const QString &iniPath, const QString &connectionString)
{
    const QString refusal = refusalFor(connectionString);
    if (!refusal.isEmpty()) throw AppError(refusal);
    const QString kept = connectionString.simplified();
    // An empty string writes an empty list, not an empty entry.
    categories::writeList(iniPath, kSection, kept.isEmpty() ? QStringList() : QStringList{kept});
}

QString refusalFor(const QString &connectionString)
{
    // What is shown without the password differs from the string exactly when it holds one.
    if (serverledger::withoutPassword(connectionString) == connectionString.simplified()) return {};
    return QStringLiteral("连接串里不能写密码（password=… 或 用户名:密码@）：设置不保存密码。"
                          "请把密码去掉；密码写在 ~/.pgpass 里，或在启动程序时输入。");
}

} // namespace serversetting
