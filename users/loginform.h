#pragma once

#include <QDialog>

class TfrmNewUser;
struct AppContext;

// The login dialog: pick a user, type the password, log in; also creates and deletes users.
class TFrmLgn : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmLgn(AppContext &context, QWidget *parent = nullptr);
    void setNewUserDialog(TfrmNewUser *dialog) { m_newUser = dialog; }

    // True when the last showing ended in a successful login.
    bool LgnOk() const { return m_lgnOk; }
    // The id of the user who logged in; meaningful only while LgnOk() is true.
    int loggedInUserId() const { return m_userId; }
    // Before the dialog is shown for a new login: no outcome yet, an empty password box.
    void resetForLogin();

private:
    AppContext &m_context;
    TfrmNewUser *m_newUser = nullptr;
    bool m_lgnOk = false;
    int m_userId = 0;
};
