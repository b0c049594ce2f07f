#pragma once

#include <QObject>

// The logged-in user, the one way every window learns who that is.
class Session : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // 0 while nobody is logged in.
    int userId() const { return m_userId; }
    bool loggedIn() const { return m_userId != 0; }

    void logIn(int userId);
    // The log-out step: first every window drops what belongs to the user (loggingOut), then the
    // id becomes 0 (userChanged).
    void logOut();

Q_SIGNALS:
    void loggingOut();
    void userChanged(int userId);

private:
    int m_userId = 0;
};
