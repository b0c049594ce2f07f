/*
 * Builds the new-user dialog, bound to the application context and the login dialog.
 */
#include "users/newuser.h"

#include "ui/appcontext.h"

TfrmNewUser::TfrmNewUser(AppContext &context, TFrmLgn *login, QWidget *parent)
    : QDialog(parent), m_context(context), m_login(login)
{
    setObjectName(QStringLiteral("frmNewUser"));
    setWindowTitle(QStringLiteral("新建用户"));
}
