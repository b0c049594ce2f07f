// The category editor TeditemForm.
#pragma once

#include <QDialog>

#include "store/ledgerstore.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
struct AppContext;

// The category editor: one list as lines of text.
class TeditemForm : public QDialog
{
    Q_OBJECT
public:
    explicit TeditemForm(AppContext &context, QWidget *parent = nullptr);
    // Opens the editor without waiting on the expense or the income list; unsaved changes to the
    // other list are discarded.
    void openList(RecordType type);

    QPlainTextEdit *mmo1;
    QPushButton *btn1; // save
    QPushButton *btn2; // cancel
    QLabel *lbl1, *lbl2;

    void FormCreate();
    void btn1Click();
    void btn2Click();
    void actLoadInExecute();
    void actLoadOutExecute();
    void actSaveInExecute();
    void actSaveOutExecute();

Q_SIGNALS:
    // A list was saved, so the main window can reload it.
    void listSaved(RecordType type);

private:
    void fill(const QString &section);
    void save(const QString &section);

    AppContext &m_context;
    // Which list the text box holds; set only once that list was read into it.
    RecordType m_type = Expense;
};
