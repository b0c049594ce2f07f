// The 服务器 setting: the PostgreSQL database the ledger is in, kept in "info.ini" beside the
// category lists under [server] (key 0), as a libpq connection string without its password.
// Empty, or no such section, is the embedded ledger db.mdb.
#pragma once

#include <QString>

namespace serversetting
{

inline const QString kSection = QStringLiteral("server");

// The connection string, empty for the embedded ledger and for a file that cannot be read: the
// lists' own window tells what is wrong with the file.
QString read(const QString &iniPath);
// Replaces the setting; the rest of the file stays byte for byte. Throws AppError when the string
// holds a password (refusalFor) or the file cannot be written.
void write(const QString &iniPath, const QString &connectionString);
// Why the string may not be kept (it holds a password), or empty when it may.
QString refusalFor(const QString &connectionString);

} // namespace serversetting
