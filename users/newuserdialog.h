// The new-user dialog TfrmNewUser.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct AppContext;

// The new-user dialog, opened from the login dialog. Its parent is the login dialog, so that it
// stays usable while the login dialog is modal.
class TfrmNewUser : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewUser(AppContext &context, QWidget *parent = nullptr);
    // The login dialog's "新建用户": shown without waiting, with its three boxes empty.
    void openNew();

    QLabel *lbl1;
    QLineEdit *edt1;
    QLabel *lbl2;
    QLineEdit *edt2;
    QLabel *lbl3;
    QLineEdit *edt3;
    QLabel *lbl4;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *btn1;

    void OKBtnClick();
    void CancelBtnClick();
    void btn1Click();

Q_SIGNALS:
    // A user was written to the ledger; the login dialog reads its list again.
    void userCreated();

private:
    AppContext &m_context;
};
