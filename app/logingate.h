// The login gate actTestUser: while nobody is logged in, only the login dialog is on screen.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class Session;
class TFrmLgn;

class LoginGate
{
public:
    enum class Outcome {
        Nothing,   // somebody is logged in already, or the gate is running
        LoggedIn,  // a user logged in; the main window is back where it was, centred
        Abandoned, // the login dialog was closed without a login: the program ends
    };

    LoginGate(Session &session, QWidget *mainWindow, TFrmLgn &login);
    // A window that holds no one's private data: out of sight while the login dialog is up, and back,
    // as it was, after the login.
    void keepAcrossLogins(QWidget *window) { m_kept.append(window); }

    // Shows the login dialog modally while nobody is logged in.
    Outcome run();

private:
    Session &m_session;
    QWidget *m_main;
    TFrmLgn &m_login;
    QList<QPointer<QWidget>> m_kept;
    bool m_running = false;
};
