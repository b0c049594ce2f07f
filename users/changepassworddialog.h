// The change-password dialog TSetPassForm.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
struct AppContext;

// The change-password dialog, for whoever is logged in when "确定" is pressed.
class TSetPassForm : public QDialog
{
    Q_OBJECT
public:
    // currentUser gives the main window's UrId at the moment it is asked.
    TSetPassForm(AppContext &context, std::function<int()> currentUser, QWidget *parent = nullptr);
    // N5Click: shown without waiting, its three boxes emptied.
    void open() override;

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

private:
    void guarded(const std::function<void()> &handler);

    AppContext &m_context;
    std::function<int()> m_currentUser;
};
