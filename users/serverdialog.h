// The dialog behind the login dialog's "连接服务器...": the 服务器 setting (users/serversetting.h).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct AppContext;

// Edits the connection string of the PostgreSQL database the ledger is in from the next start of
// the program on; empty is the embedded ledger db.mdb. 测试连接 only connects: nothing is written
// to the server.
class TfrmServer : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmServer(AppContext &context, QWidget *parent = nullptr);

    // Shows the dialog with the setting as it is in the file now.
    void openSetting();

    QLabel *lblConn;
    QLineEdit *edtConn;
    QLabel *lblHint;
    QPushButton *btnTest;
    QPushButton *btnLocal;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    void btnTestClick();
    void btnLocalClick();
    void OKBtnClick();

private:
    // The typed string, or nothing after telling the user why it cannot be kept.
    bool acceptable(const QString &connectionString);

    AppContext &m_context;
};
