#pragma once

#include <QDialog>

class TFrmLgn;
struct AppContext;

// The new-user dialog, opened from the login dialog.
class TfrmNewUser : public QDialog
{
    Q_OBJECT
public:
    TfrmNewUser(AppContext &context, TFrmLgn *login, QWidget *parent = nullptr);

private:
    AppContext &m_context;
    TFrmLgn *m_login;
};
