#include "users/setpass.h"

#include "ui/appcontext.h"

TSetPassForm::TSetPassForm(AppContext &context, std::function<int()> currentUser, QWidget *parent)
    : QDialog(parent), m_context(context), m_currentUser(std::move(currentUser))
{
    setObjectName(QStringLiteral("SetPassForm"));
    setWindowTitle(QStringLiteral("修改密码"));
}

void TSetPassForm::open() { show(); }
