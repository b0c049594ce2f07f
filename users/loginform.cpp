/*
 * Sets up the login dialog's object name and title, and clears the outcome of any earlier login.
 */
#include "users/loginform.h"

#include "ui/appcontext.h"

TFrmLgn::TFrmLgn(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmLgn"));
    setWindowTitle(QStringLiteral("青禾收支簿 1.21"));
}

void TFrmLgn::resetForLogin()
{
    m_lgnOk = false;
    m_userId = 0;
}
