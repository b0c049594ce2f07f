#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the program: its text is what the user is shown, in Chinese.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The entry a list row shows is no longer in the ledger as shown: another copy of the program
// changed or deleted it (and its id may since belong to another entry). Nothing was written.
class StaleEntryError : public AppError
{
public:
    StaleEntryError() : AppError(QStringLiteral("这笔帐目已在别处被修改或删除。")) {}
};

// The ledger was replaced by a restore in another copy of the program: what this copy knows of
// users and entries may belong to somebody else now. Nothing was shown or written; the user must
// log in again. Only the first of a series carries the message; later ones are silent.
class LedgerReplacedError : public AppError
{
public:
    explicit LedgerReplacedError(bool first)
        : AppError(first ? QStringLiteral("帐本已从备份恢复，请重新登录。") : QString()), m_first(first)
    {
    }
    bool first() const { return m_first; }

private:
    bool m_first;
};

// Called in a handler that wraps an error in words of its own: a replaced ledger goes on as it is,
// so that the general error report logs the user out.
inline void passOnLedgerReplaced(const AppError &error)
{
    if (dynamic_cast<const LedgerReplacedError *>(&error)) throw;
}
