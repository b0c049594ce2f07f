// The entry edit dialog TFormEdList.
#pragma once

#include <QDialog>
#include <functional>

#include "store/ledgerstore.h"

class LedgerList;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct AppContext;

// What the entry edit dialog is opened on, and how the caller's list follows a save.
struct EditRequest {
    // The entry as its row shows it: the fields start from it, and the save changes the entry only
    // while it is still so.
    ShownEntry shown;
    QString dateText; // the date field
    bool focusItem = true;
    // Called after the entry was written, with the values as stored.
    std::function<void(const QString &item, double money, const QString &remark)> saved;
    // Called after the entry turned out changed or deleted elsewhere and the dialog said so.
    std::function<void()> stale;
};

// The entry edit dialog: changes item, amount and remark of one entry.
class TFormEdList : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEdList(AppContext &context, QWidget *parent = nullptr);
    // Shows the dialog without waiting; the main window is blocked until it closes.
    void openEntry(QWidget *mainWindow, const EditRequest &request);

    void btn1Click();
    void btn2Click();

    QLabel *lbl1, *lbl2, *lbl3, *lbl4;
    QLineEdit *edt1; // date, shown only
    QLineEdit *edt2; // item
    QLineEdit *edt3; // amount
    QPlainTextEdit *mmo1;
    QPushButton *btn1; // save
    QPushButton *btn2; // cancel

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_context;
    EditRequest m_request;
};

// Opens the dialog over window on the first selected row of list; nothing without a selection. A
// save rewrites that row in place (found again by its entry id should the list have changed
// meanwhile), then calls afterSave; a row no longer as shown calls stale after the message.
void editSelectedRow(TFormEdList &dialog, QWidget *window, LedgerList *list, std::function<void()> afterSave,
                     std::function<void()> stale);
