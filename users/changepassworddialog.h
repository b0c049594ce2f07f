// The change-password dialog TSetPassForm.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct AppContext;

// The change-password dialog, for whoever is logged in when "确定" is pressed.
class TSetPassForm : public QDialog
{
    Q_OBJECT
public:
    TSetPassForm(AppContext &context, QWidget *parent = nullptr);
    // N5Click: shown without waiting, its three boxes emptied.
    void showForCurrentUser();

    QLabel *lbl1;
    QLineEdit *edtOld;
    QLabel *lbl4;
    QLabel *lbl2;
    QLineEdit *edtNew1;
    QLabel *lbl3;
    QLineEdit *edtNew2;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *btnShowPass;

    void OKBtnClick();
    void CancelBtnClick();
    void btnShowPassClick();
    // The log-out step: the dialog closes and its three boxes are emptied.
    void closeForLogOut();

private:
    AppContext &m_context;
};
