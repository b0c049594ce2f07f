// The main window TForm1: three tabs, the menu button, the login gate.
#pragma once

#include <QWidget>
#include <optional>

#include "app/logingate.h"

class BudgetLabel;
class DailySnapshots;
class EntryTab;
class ImportStore;
class LedgerList;
class OverviewTab;
class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class TeditemForm;
class TFormEdList;
class TFormFind;
class TFormGP;
class TFrmLgn;
class TSetPassForm;
struct AppContext;

// The main window: three tabs, the menu button, the login gate.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Makes, after itself, the windows it opens, in the program's order: the login dialog (which
    // makes the new-user dialog), the category editor, the entry edit dialog, the pie charts and
    // the change-password dialog. They are its children, which it owns.
    TForm1(AppContext &context, ImportStore &imports, QWidget *parent = nullptr);

    TFrmLgn *loginDialog() const { return m_login; }
    TeditemForm *categoryEditor() const { return m_editor; }
    TFormEdList *editDialog() const { return m_editDialog; }
    TFormGP *charts() const { return m_charts; }
    TSetPassForm *setPassDialog() const { return m_setPass; }
    // The day's automatic backup, started after the first login.
    DailySnapshots *dailySnapshots() const { return m_dailySnapshots; }

    AppContext &context() { return m_context; }

    // The logged-in user's id; 0 while nobody is logged in.
    int UrId() const;

    QTabWidget *pgc1;
    EntryTab *ts2; // income
    EntryTab *ts1; // expense
    OverviewTab *ts3;
    QPushButton *btnMenu;
    QMenu *pm5;
    QAction *N4, *N5, *N6, *N7, *N8;
    // Importing bills, after a separator.
    QAction *sepImport, *actImportBill, *actUndoImport;
    // The ledger's safety net, after a separator: the recycle bin, the automatic backups, the check.
    QAction *sepSafety, *actBin, *actSnapshots, *actCheckLedger;
    // What a family asks its ledger, after a separator: 查找 (also Ctrl+F in this window), the budgets, the
    // recurring entries.
    QAction *sepPlanning, *actFind, *actBudget, *actRecurring;
    // The expense tab's budget label, right of its total.
    BudgetLabel *lblBudgetLeft;

    // The controls of the tabs under their own names.
    LedgerList *lv1, *lv2;
    QDateEdit *dtp1, *dtp2, *dtp3, *dtp4;
    QComboBox *cbb1, *cbb2;
    QListWidget *lvItemOut, *lvItemIn;
    QLineEdit *edt1, *edt2, *edtExp1, *edtExp2;
    QLabel *lblHe1, *lblHe2;
    QPushButton *btnEdI, *btnEdI1, *btnEdMX;

    void FormCreate();
    void FormResize();
    void actTestUserExecute();
    void N4Click();
    void N5Click();
    void N7Click();
    void N8Click();
    // The log-out after the ledger was restored, here or by another copy, and the login to it.
    void logInAgainToRestoredLedger();
    void actImportBillExecute();
    void actUndoImportExecute();
    void actBinExecute();
    void actCheckLedgerExecute();
    void actSnapshotsExecute();
    // Opens 查找帐目, or brings it to the front with its text ready to be typed over.
    void actFindExecute();
    // 查找帐目's window once it was opened; nullptr before.
    TFormFind *findWindow() const { return m_find; }
    // 转到 from a found row: the overview tab shows the day with the entry selected.
    void showEntryInOverview(QDate day, int entryId);
    void actBudgetExecute();
    void actRecurringExecute();
    // After a login: posts the rules marked 自动记入 and lists what is due, when anything is.
    void offerRecurringEntries();
    // The lists that show the ledger read it again after entries came or went in another window.
    void reloadLedgerViews();
    void btnEdOutItClick();
    void btnEdInItClick();
    void actLoadOutIniExecute();
    void actLoadInIniExecute();
    void actLoadOutExecute();
    void actLoadInExecute();
    void ts1Enter();
    void ts2Enter();
    void ts3Enter();

    // --- Daily journal: the two entry tabs' names, forwarded to the tabs ---
    QAction *actAddIn, *actAddOut, *actDelI, *actDelO, *actEdI, *actEdO;
    void actAddInExecute();
    void actAddOutExecute();
    void actHe2Execute();
    void actHe1Execute();
    void actDelIExecute();
    void actDelOExecute();
    void actEdIExecute();
    void actEdOExecute();
    static void FilterAmountKey(const QLineEdit *edit, QChar &key);
    // --- end of the daily journal's names ---

    // True once the main window has closed, which ends the program.
    bool programEnded() const { return m_ended; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();

    AppContext &m_context;
    ImportStore &m_imports;
    TFrmLgn *m_login = nullptr;
    DailySnapshots *m_dailySnapshots = nullptr;
    TeditemForm *m_editor = nullptr;
    TFormEdList *m_editDialog = nullptr;
    TFormGP *m_charts = nullptr;
    TSetPassForm *m_setPass = nullptr;
    TFormFind *m_find = nullptr;
    // Made with the login dialog, which this window makes first.
    std::optional<LoginGate> m_gate;
    bool m_ended = false;
};
