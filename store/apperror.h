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
