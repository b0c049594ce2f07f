#include "app/logingate.h"

#include "ui/centre.h"
#include "ui/session.h"
#include "users/logindialog.h"

LoginGate::LoginGate(Session &session, QWidget *mainWindow, TFrmLgn &login)
    : m_session(session), m_main(mainWindow), m_login(login)
{
}

LoginGate::Outcome LoginGate::run()
{
    // Closing the modal login dialog activates the main window again while the gate is still
    // running; that activation must not open a second dialog.
    if (m_session.loggedIn() || m_running) return Outcome::Nothing;
    m_running = true;
    // The client size: right after showing again the frame's margins may not be known yet.
    const QSize size = m_main->size();
    QList<QPointer<QWidget>> hidden;
    for (const QPointer<QWidget> &window : m_kept) {
        if (window && window->isVisible()) {
            hidden.append(window);
            window->hide();
        }
    }
    m_main->hide();
    m_login.exec();
    m_running = false;
    if (!m_login.LgnOk()) return Outcome::Abandoned;
    m_session.logIn(m_login.loggedInUserId());
    m_main->show();
    m_main->resize(size);
    centreOnScreen(m_main);
    for (const QPointer<QWidget> &window : hidden) {
        if (window) window->show();
    }
    return Outcome::LoggedIn;
}
