#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct AppContext;

// The entry edit dialog: changes item, amount and remark of one entry.
class TFormEdList : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEdList(AppContext &context, QWidget *parent = nullptr);

    QLabel *lbl1, *lbl2, *lbl3, *lbl4;
    QLineEdit *edt1; // date, shown only
    QLineEdit *edt2; // item
    QLineEdit *edt3; // amount
    QPlainTextEdit *mmo1;
    QPushButton *btn1; // save
    QPushButton *btn2; // cancel

private:
    AppContext &m_context;
};
