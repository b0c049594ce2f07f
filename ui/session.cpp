/*
 * Keeps the logged-in id. Calling logIn with the same id emits nothing, and logOut emits
 * loggingOut even when nobody is logged in.
 */
#include "ui/session.h"

void Session::logIn(int userId)
{
    if (userId == m_userId) return;
    m_userId = userId;
    Q_EMIT userChanged(userId);
}

void Session::logOut()
{
    Q_EMIT loggingOut();
    if (m_userId == 0) return;
    m_userId = 0;
    Q_EMIT userChanged(0);
}
