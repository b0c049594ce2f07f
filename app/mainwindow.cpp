#include "app/mainwindow.h"

#include "app/backupactions.h"
#include "app/layoutrules.h"
#include "app/logingate.h"
#include "base/apperror.h"
#include "bin/binwindow.h"
#include "budget/budgetlabel.h"
#include "budget/budgetwindow.h"
#include "categories/categoryeditor.h"
#include "categories/categoryfile.h"
#include "check/checkwindow.h"
#include "find/findwindow.h"
#include "import/importwindow.h"
#include "import/undoimportwindow.h"
#include "journal/entryeditdialog.h"
#include "journal/entrykeys.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "overview/overviewtab.h"
#include "overview/piechartwindow.h"
#include "recurring/recurringdue.h"
#include "recurring/recurringstore.h"
#include "recurring/recurringwindow.h"
#include "snapshots/snapshotactions.h"
#include "snapshots/snapshotter.h"
#include "snapshots/snapshotwindow.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "trends/trendwindow.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "users/changepassworddialog.h"
#include "users/logindialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateEdit>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace
{

// Shows a window once it has read what it lists; one that could not read it is dropped unshown.
template <typename Window, typename... Args> void showLoaded(Window *window, const Args &...args)
{
    try {
        window->load(args...);
    } catch (...) {
        delete window;
        throw;
    }
    window->show();
}

} // namespace

TForm1::TForm1(AppContext &context, ImportStore &imports, QWidget *parent)
    : QWidget(parent), m_context(context), m_imports(imports)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kAppTitle);
    resize(780, 475);

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    pgc1->tabBar()->setCursor(Qt::PointingHandCursor);
    pgc1->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 25px; padding: 0 10px; }"));
    // The windows this one opens, made after it in the program's order, each its child, so that
    // the tabs get them at their construction. Made after the tab widget: a search by name among
    // this window's children meets the tabs' controls before the dialogs' ones of the same name.
    m_login = new TFrmLgn(m_context, this);
    m_editor = new TeditemForm(m_context, this);
    m_editDialog = new TFormEdList(m_context, this);
    m_charts = new TFormGP(m_context, this);
    m_setPass = new TSetPassForm(m_context, this);
    m_gate.emplace(m_context.session, this, *m_login);
    m_dailySnapshots = new DailySnapshots(m_context, this);
    // The category editor holds no one's private data: the next user finds it again with its text.
    m_gate->keepAcrossLogins(m_editor);
    ts2 = new EntryTab(Income, m_context, *m_editDialog);
    ts2->setObjectName(QStringLiteral("ts2"));
    ts1 = new EntryTab(Expense, m_context, *m_editDialog);
    ts1->setObjectName(QStringLiteral("ts1"));
    ts3 = new OverviewTab(m_context, *m_editDialog, *m_charts);
    ts3->setObjectName(QStringLiteral("ts3"));
    pgc1->addTab(ts2, QStringLiteral("收入记帐"));
    pgc1->addTab(ts1, QStringLiteral("支出记帐"));
    pgc1->addTab(ts3, QStringLiteral("收支目录"));
    pgc1->installEventFilter(this);
    setMinimumWidth(pgc1->minimumSizeHint().width());

    lv1 = ts1->lv;
    lv2 = ts2->lv;
    dtp1 = ts1->dtp;
    dtp2 = ts2->dtp;
    dtp3 = ts3->dtp3;
    dtp4 = ts3->dtp4;
    cbb1 = ts1->cbb;
    cbb2 = ts2->cbb;
    lvItemOut = ts1->lvItem;
    lvItemIn = ts2->lvItem;
    edt1 = ts1->edt;
    edt2 = ts2->edt;
    edtExp1 = ts1->edtExp;
    edtExp2 = ts2->edtExp;
    lblHe1 = ts1->lblHe;
    lblHe2 = ts2->lblHe;
    btnEdI = ts2->btnExit;
    btnEdI1 = ts1->btnExit;
    btnEdMX = ts3->btnEdMX;
    lblBudgetLeft = new BudgetLabel(m_context, *ts1);
    actAddIn = ts2->actAdd;
    actAddOut = ts1->actAdd;
    actDelI = ts2->actDel;
    actDelO = ts1->actDel;
    actEdI = ts2->actEd;
    actEdO = ts1->actEd;

    btnMenu = new QPushButton(QStringLiteral("菜单↓"), this);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setFocusPolicy(Qt::NoFocus);
    btnMenu->setFixedSize(48, 22);
    btnMenu->installEventFilter(this);
    pm5 = new QMenu(this);
    pm5->setObjectName(QStringLiteral("pm5"));
    N4 = pm5->addAction(QStringLiteral("切换用户"));
    N5 = pm5->addAction(QStringLiteral("修改密码"));
    N6 = pm5->addSeparator();
    N7 = pm5->addAction(QStringLiteral("备份数据"));
    N8 = pm5->addAction(QStringLiteral("恢复数据"));
    sepImport = pm5->addSeparator();
    actImportBill = pm5->addAction(QStringLiteral("导入账单..."));
    actUndoImport = pm5->addAction(QStringLiteral("撤销导入..."));
    sepSafety = pm5->addSeparator();
    actBin = pm5->addAction(QStringLiteral("回收站..."));
    actSnapshots = pm5->addAction(QStringLiteral("自动备份..."));
    actCheckLedger = pm5->addAction(QStringLiteral("检查数据"));
    sepPlanning = pm5->addSeparator();
    actFind = pm5->addAction(QStringLiteral("查找..."));
    actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFind->setShortcutContext(Qt::WindowShortcut);
    // The menu is a window of its own: the shortcut works in this one through the action here.
    addAction(actFind);
    actBudget = pm5->addAction(QStringLiteral("预算..."));
    actRecurring = pm5->addAction(QStringLiteral("定期收支..."));
    const QList<std::pair<QAction *, const char *>> items = {{N4, "N4"},
                                                             {N5, "N5"},
                                                             {N6, "N6"},
                                                             {N7, "N7"},
                                                             {N8, "N8"},
                                                             {sepImport, "sepImport"},
                                                             {actImportBill, "actImportBill"},
                                                             {actUndoImport, "actUndoImport"},
                                                             {sepSafety, "sepSafety"},
                                                             {actBin, "actBin"},
                                                             {actSnapshots, "actSnapshots"},
                                                             {actCheckLedger, "actCheckLedger"},
                                                             {sepPlanning, "sepPlanning"},
                                                             {actFind, "actFind"},
                                                             {actBudget, "actBudget"},
                                                             {actRecurring, "actRecurring"}};
    for (const auto &[action, name] : items)
        action->setObjectName(QLatin1String(name));
    Prompts &prompts = m_context.prompts;
    connectGuarded(N7, &QAction::triggered, this, prompts, [this] { N7Click(); });
    connectGuarded(N8, &QAction::triggered, this, prompts, [this] { N8Click(); });
    connectGuarded(N4, &QAction::triggered, this, prompts, [this] { N4Click(); });
    connectGuarded(N5, &QAction::triggered, this, prompts, [this] { N5Click(); });
    connectGuarded(actImportBill, &QAction::triggered, this, prompts, [this] { actImportBillExecute(); });
    connectGuarded(actUndoImport, &QAction::triggered, this, prompts, [this] { actUndoImportExecute(); });
    connectGuarded(actBin, &QAction::triggered, this, prompts, [this] { actBinExecute(); });
    connectGuarded(actSnapshots, &QAction::triggered, this, prompts, [this] { actSnapshotsExecute(); });
    connectGuarded(actCheckLedger, &QAction::triggered, this, prompts, [this] { actCheckLedgerExecute(); });
    connectGuarded(actFind, &QAction::triggered, this, prompts, [this] { actFindExecute(); });
    connectGuarded(actBudget, &QAction::triggered, this, prompts, [this] { actBudgetExecute(); });
    // 收支趋势 of the overview's range: a window of its own over this one, made anew each time.
    connectGuarded(ts3, &OverviewTab::trendRequested, this, prompts, [this](QDate from, QDate to) {
        m_context.store.database().requireEmbedded(QStringLiteral("查看收支趋势"));
        showLoaded(new TFormTrend(m_context, this), from, to);
    });
    connectGuarded(actRecurring, &QAction::triggered, this, prompts, [this] { actRecurringExecute(); });
    connectGuarded(ts1->btnEdIt, &QPushButton::clicked, this, prompts, [this] { btnEdOutItClick(); });
    connectGuarded(ts2->btnEdIt, &QPushButton::clicked, this, prompts, [this] { btnEdInItClick(); });
    for (QPushButton *exit : {btnEdI, btnEdI1, btnEdMX})
        connectGuarded(exit, &QPushButton::clicked, this, prompts, [this] { close(); });
    connectGuarded(pgc1, &QTabWidget::currentChanged, this, prompts, [this](int index) {
        if (index == 0)
            ts2Enter();
        else if (index == 1)
            ts1Enter();
        else
            ts3Enter();
    });
    connectGuarded(m_editor, &TeditemForm::listSaved, this, prompts, [this](RecordType type) {
        if (type == Expense)
            actLoadOutIniExecute();
        else
            actLoadInIniExecute();
    });

    // Not on screen yet: a failure's message stands in the middle of the screen, not over this
    // window's future place.
    runGuarded(prompts, nullptr, [this] { FormCreate(); });
}

void TForm1::FormCreate()
{
    // The ledger and the lists were opened before any window was made (startup.h).
    centreOnScreen(this);
    actLoadOutIniExecute();
    actLoadInIniExecute();
    setWindowTitle(QStringLiteral("青禾收支簿　正式版 1.21"));
}

void TForm1::FormResize()
{
    const QSize outer = frameGeometry().size();
    pgc1->setGeometry(rect());
    btnMenu->move(menuButtonLeft(outer.width()), 4);
    btnMenu->raise();
    for (QListWidget *picker : {lvItemOut, lvItemIn})
        picker->resize(picker->width(), pickerHeight(picker->count(), outer.height()));
}

void TForm1::actLoadOutIniExecute()
{
    ts1->setItems(categories::readList(m_context.iniPath(), categories::kExpenseSection));
    FormResize();
}

void TForm1::actLoadInIniExecute()
{
    ts2->setItems(categories::readList(m_context.iniPath(), categories::kIncomeSection));
    FormResize();
}

void TForm1::actLoadOutExecute()
{
    ts1->load();
}

void TForm1::actLoadInExecute()
{
    ts2->load();
}

void TForm1::N5Click()
{
    m_setPass->showForCurrentUser();
}

void TForm1::btnEdOutItClick()
{
    m_editor->openList(Expense);
}

void TForm1::btnEdInItClick()
{
    m_editor->openList(Income);
}

void TForm1::ts1Enter()
{
    actLoadOutExecute();
}

void TForm1::ts2Enter()
{
    actLoadInExecute();
}

void TForm1::ts3Enter()
{
    // The days of the range, then the details of the days selected (none, after the rebuild).
    ts3->enter();
}

int TForm1::UrId() const
{
    return m_context.session.userId();
}

void TForm1::actTestUserExecute()
{
    if (m_ended) return;
    switch (m_gate->run()) {
    case LoginGate::Outcome::Nothing:
        return;
    case LoginGate::Outcome::Abandoned:
        close();
        return;
    case LoginGate::Outcome::LoggedIn:
        break;
    }
    pgc1->setCurrentIndex(1);
    activateWindow();
    cbb1->setFocus();
    const QDate today = QDate::currentDate();
    dtp1->setDate(today);
    dtp2->setDate(today);
    dtp3->setDate(QDate(today.year(), today.month(), 1));
    dtp4->setDate(today);
    actLoadOutExecute();
    actLoadInExecute();
    // A failure here is told and leaves the login as it is; the dates stay due for the next one.
    runGuarded(m_context.prompts, this, [this] { offerRecurringEntries(); });
    // Once the window stands: the copy runs on a thread of its own.
    QTimer::singleShot(
        0, this, [this] { runGuarded(m_context.prompts, this, [this] { m_dailySnapshots->start(); }); });
}

void TForm1::N4Click()
{
    // The one log-out step: each window drops what belongs to the user, the login dialog forgets
    // the last outcome and password.
    m_context.session.logOut();
    actTestUserExecute();
}

void TForm1::N7Click()
{
    runBackup(this, m_context);
}

void TForm1::N8Click()
{
    if (!runRestore(this, m_context)) return;
    logInAgainToRestoredLedger();
}

void TForm1::logInAgainToRestoredLedger()
{
    // The restored ledger may know other users: the login starts from its list.
    m_context.session.logOut();
    m_login->actLoadUserExecute();
    actTestUserExecute();
}

void TForm1::actImportBillExecute()
{
    const QString path = m_context.prompts.openFileName(this, QStringLiteral("账单 (*.csv *.xlsx *.txt)"));
    if (path.isEmpty()) return;
    auto *window = new TFormImport(m_context, m_imports, this);
    connectGuarded(window, &TFormImport::imported, this, m_context.prompts, [this] { reloadLedgerViews(); });
    try {
        window->openFile(path);
    } catch (...) {
        delete window;
        throw;
    }
    window->show();
}

void TForm1::actSnapshotsExecute()
{
    auto *window = new TFormSnapshots(m_context, this);
    connectGuarded(window, &TFormSnapshots::restoreRequested, this, m_context.prompts,
                   [this, window](const QString &path) {
                       if (!restoreBackupFile(window, m_context, path)) return;
                       window->close();
                       logInAgainToRestoredLedger();
                   });
    showLoaded(window);
}

void TForm1::actUndoImportExecute()
{
    auto *window = new TFormUndoImport(m_context, m_imports, this);
    connectGuarded(window, &TFormUndoImport::undone, this, m_context.prompts,
                   [this] { reloadLedgerViews(); });
    showLoaded(window);
}

void TForm1::actBinExecute()
{
    auto *window = new TFormBin(m_context, this);
    connectGuarded(window, &TFormBin::restored, this, m_context.prompts, [this] { reloadLedgerViews(); });
    showLoaded(window);
}

void TForm1::actCheckLedgerExecute()
{
    // The report advises the newest automatic backup, each of which was checked good when made.
    QString newest;
    try {
        const QList<snapshots::SnapshotFile> kept = snapshots::Snapshotter(m_context.dir).list();
        if (!kept.isEmpty()) newest = kept.first().fileName;
    } catch (const AppError &) {
        // Without the list the report points to the user's own backups instead.
    }
    runLedgerCheck(this, m_context.store.database(), m_context.prompts, newest);
    // The lists read through the indexes: after a repair they may show rows a damaged index hid.
    reloadLedgerViews();
}

void TForm1::actFindExecute()
{
    m_context.store.database().requireEmbedded(QStringLiteral("查找"));
    if (!m_find) {
        m_find = new TFormFind(m_context, *m_editDialog, this);
        connectGuarded(m_find, &TFormFind::goToEntry, this, m_context.prompts,
                       [this](QDate day, int entryId) { showEntryInOverview(day, entryId); });
        // Only what shows the ledger now: the overview keeps its chosen days.
        connectGuarded(m_find, &TFormFind::entriesChanged, this, m_context.prompts, [this] {
            actLoadOutExecute();
            actLoadInExecute();
            if (pgc1->currentWidget() != ts3) return;
            ts3->actLoadDayMXExecute();
            ts3->actReDayTJExecute();
        });
    }
    m_find->showForSearch();
}

void TForm1::showEntryInOverview(QDate day, int entryId)
{
    {
        // The tab's entering would read its old range first; showDayEntry reads the one day.
        const QSignalBlocker blocker(pgc1);
        pgc1->setCurrentWidget(ts3);
    }
    ts3->showDayEntry(day, entryId);
    raise();
    activateWindow();
}

void TForm1::actBudgetExecute()
{
    m_context.store.database().requireEmbedded(QStringLiteral("使用预算"));
    auto *window = new TFormBudget(m_context, this);
    connectGuarded(window, &TFormBudget::budgetsChanged, this, m_context.prompts,
                   [this] { lblBudgetLeft->refresh(); });
    showLoaded(window);
}

void TForm1::actRecurringExecute()
{
    m_context.store.database().requireEmbedded(QStringLiteral("使用定期收支"));
    showLoaded(new TFormRecurring(m_context, this));
}

void TForm1::offerRecurringEntries()
{
    // The server has no recurring rules yet; a login there must not fail on them.
    if (m_context.store.database().onServer()) return;
    RecurringStore recurring(m_context.store);
    const QDate today = QDate::currentDate();
    const QList<DueOccurrence> posted = recurring.postAutomatic(UrId(), today);
    if (!posted.isEmpty()) reloadLedgerViews();
    const QList<DueOccurrence> due = recurring.due(UrId(), today);
    if (posted.isEmpty() && due.isEmpty()) return;
    auto *window = new TFormRecurringDue(m_context, this);
    connectGuarded(window, &TFormRecurringDue::posted, this, m_context.prompts,
                   [this] { reloadLedgerViews(); });
    window->setOccurrences(due, posted);
    window->show();
}

void TForm1::reloadLedgerViews()
{
    actLoadOutExecute();
    actLoadInExecute();
    if (pgc1->currentWidget() == ts3) ts3Enter();
}

void TForm1::FormActivate()
{
    actTestUserExecute();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A bare X server activates no window, so the gate also starts from the first showing;
    // queued, so that it runs inside the event loop.
    QTimer::singleShot(0, this, [this] { runGuarded(m_context.prompts, this, [this] { FormActivate(); }); });
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this,
                           [this] { runGuarded(m_context.prompts, this, [this] { FormActivate(); }); });
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    runGuarded(m_context.prompts, this, [this] { FormResize(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose: the login dialog goes with the main window, and so does the program.
    m_login->close();
    m_ended = true;
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The tabs are placed by hand, not by a layout, so nothing else keeps the window from getting
    // narrower than what they need (the overview's totals then lost their last digits under its buttons).
    if (watched == pgc1 && event->type() == QEvent::LayoutRequest)
        setMinimumWidth(pgc1->minimumSizeHint().width());
    if (watched == btnMenu && event->type() == QEvent::MouseButtonPress) {
        // Any mouse button opens the menu, where the pointer is.
        runGuarded(m_context.prompts, this, [this] { pm5->popup(QCursor::pos()); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Daily journal: the two entry tabs' names, forwarded to the tabs ---

void TForm1::actAddInExecute()
{
    ts2->actAddExecute();
}
void TForm1::actAddOutExecute()
{
    ts1->actAddExecute();
}
void TForm1::actHe2Execute()
{
    ts2->actHeExecute();
}
void TForm1::actHe1Execute()
{
    ts1->actHeExecute();
}
void TForm1::actDelIExecute()
{
    ts2->actDelExecute();
}
void TForm1::actDelOExecute()
{
    ts1->actDelExecute();
}
void TForm1::actEdIExecute()
{
    ts2->actEdExecute();
}
void TForm1::actEdOExecute()
{
    ts1->actEdExecute();
}
void TForm1::FilterAmountKey(const QLineEdit *edit, QChar &key)
{
    ::FilterAmountKey(edit, key);
}
