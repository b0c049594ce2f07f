#pragma once

#include "find/findquery.h"

#include <QDialog>
#include <optional>

class LedgerList;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TFormEdList;
struct AppContext;
struct LedgerRow;

// The window 查找帐目: the logged-in user's entries found by text, days, type and amount, with their
// count and sums; from a found row the overview shows its day, or the row is changed or deleted as
// in the overview's details. It stays open beside the main window; the log-out empties and hides it.
class TFormFind : public QDialog
{
    Q_OBJECT
public:
    // editDialog is the program's entry edit dialog, shared with the tabs.
    TFormFind(AppContext &context, TFormEdList &editDialog, QWidget *mainWindow);
    ~TFormFind() override;

    // Shows the window in front with the text ready to be typed over.
    void showForSearch();

    QLineEdit *edtFindText;
    QComboBox *cbbFindRange;
    QDateEdit *dtpFindFrom, *dtpFindTo;
    QComboBox *cbbFindType;
    QLineEdit *edtFindMin, *edtFindMax;
    QPushButton *btnFind;
    LedgerList *lvFind;
    QLabel *lblFindCount;
    QPushButton *btnFindGoto, *btnFindEdit, *btnFindDel, *btnFindClose;

    // Reads the fields and lists what they find; a field that holds no amount is refused with a message.
    void btnFindClick();
    void btnFindGotoClick();
    void btnFindEditClick();
    void btnFindDelClick();
    // A preset chosen in cbbFindRange: the pickers show its days.
    void cbbFindRangeChange();

Q_SIGNALS:
    // 转到: the overview shows this day with this entry selected.
    void goToEntry(QDate day, int entryId);
    // Entries were changed or deleted here: the lists that show the ledger read them again.
    void entriesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The query the fields describe; AppError for an amount field that holds no amount.
    ledgerfind::FindQuery readFields();
    // Lists what query finds now. When the ledger cannot be read the list is emptied, so that it
    // never shows rows it cannot stand for, and the error says why.
    void run(const ledgerfind::FindQuery &query);
    // Runs the last search again: after a row turned out changed or deleted elsewhere.
    void runAgain();
    // The count and sums of the rows listed now, each amount as its cell shows it.
    ledgerfind::FindTotals listedTotals() const;
    void showTotals(const ledgerfind::FindTotals &totals);
    void updateButtons();
    // The pickers show the days of the user's entries (today when there are none).
    void showEntryDays();
    // Everything of the logged-out user goes: rows, totals and what was typed.
    void dropUserData();

    AppContext &m_context;
    TFormEdList &m_editDialog;
    std::optional<ledgerfind::FindQuery> m_lastQuery;
    // Set while the window itself sets the pickers: no user's choice of days.
    bool m_settingDays = false;
};
