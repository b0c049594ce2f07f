// The login dialog TFrmLgn.
#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "store/ledgerstore.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmNewUser;
class TfrmServer;
struct AppContext;

// The login dialog: pick a user, type the password, log in; also creates and deletes users.
class TFrmLgn : public QDialog
{
    Q_OBJECT
public:
    // Makes its new-user dialog frmNewUser as its own child: opened over this modal dialog, it
    // stays usable.
    explicit TFrmLgn(AppContext &context, QWidget *parent = nullptr);
    // The dialog behind "新建用户"; a user created there is chosen here.
    TfrmNewUser *newUserDialog() const { return m_newUser; }
    // The dialog behind "连接服务器...".
    TfrmServer *serverDialog() const { return m_server; }

    // True when the last showing ended in a successful login.
    bool LgnOk() const { return m_lgnOk; }
    // The id of the user who logged in; meaningful only while LgnOk() is true.
    int loggedInUserId() const { return m_userId; }
    // Before the dialog is shown for a new login: no outcome yet, an empty password box. Done at
    // every log-out.
    void resetForLogin();
    // The user id of each item of cbb1, in item order.
    const QList<int> &UserIds() const { return m_userIds; }

    QLabel *lbl1;
    QComboBox *cbb1;
    QLabel *lbl2;
    QLineEdit *edt1;
    QPushButton *btn1;
    QPushButton *btn2;
    QPushButton *btnAdd;
    QPushButton *btnDel;
    QPushButton *btnServer;
    QLabel *lbl3;
    QAction *actLoadUser;

    void actLoadUserExecute();
    void cbb1Change();
    void btn1Click();
    void btn2Click();
    void btnAddClick();
    void btnDelClick();
    void btnServerClick();

    // Every way of closing the dialog ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The row of the user chosen in cbb1, if there is one.
    std::optional<User> chosenUser();
    void centreForFinalSize();

    AppContext &m_context;
    TfrmNewUser *m_newUser = nullptr;
    TfrmServer *m_server = nullptr;
    QList<int> m_userIds;
    bool m_lgnOk = false;
    int m_userId = 0;
    // The outer size the dialog was last centred for.
    QSize m_centredSize;
};
