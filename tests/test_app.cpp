/*
 * Qt Test suite that starts the whole Program in one temporary folder, with prompts answered by
 * ScriptedPrompts. It covers start-up (first start, unreadable ledger, leftovers), the windows,
 * names and captions, layout rules, the exit button and menu, switching users, Chinese texts, and
 * guarding against errors. init clears the prompts and removes the ledger and list files, and
 * cleanup destroys the Program. Tests that call start() share one folder, so each removes whatever
 * else it makes.
 */
#include "app/backupactions.h"
#include "app/chinesetexts.h"
#include "app/layoutrules.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/programicon.h"
#include "app/startup.h"
#include "base/apperror.h"
#include "categories/categoryeditor.h"
#include "categories/categoryfile.h"
#include "journal/entryeditdialog.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "overview/piechartwindow.h"
#include "store/programfiles.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/scriptedprompts.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "users/changepassworddialog.h"
#include "users/logindialog.h"
#include "users/newuserdialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

// An empty caption still adds a separator, which gives the leading '|' in the expected strings.
QString headerCaptions(LedgerList *list)
{
    QStringList captions;
    for (int c = 0; c < list->columns().size(); ++c)
        captions << list->caption(c);
    return captions.join(QLatin1Char('|'));
}

// Sorted, so comparisons do not depend on the order of Qt's top-level list.
QStringList visibleWindows()
{
    QStringList names;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible()) names << window->objectName();
    names.sort();
    return names;
}

// A widget whose key handler fails, as a handler with a database error would.
class FailingWidget : public QWidget
{
protected:
    // Throws straight out of Qt's event dispatch; noErrorCrossesIntoTheEventLoop relies on
    // GuardedApplication catching it.
    void keyPressEvent(QKeyEvent *) override { throw AppError(QStringLiteral("键盘处理失败")); }
};

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reassigned in init, so queued answers and recorded prompts never carry over between tests.
    ScriptedPrompts m_prompts;
    std::unique_ptr<Program> m_program;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Does not check started(); tests that need a running program check it themselves.
    TForm1 &start()
    {
        m_program = std::make_unique<Program>(m_dir.path(), m_prompts);
        return *m_program->Form1;
    }

private Q_SLOTS:
    void init()
    {
        m_prompts = ScriptedPrompts();
        // The folder persists across tests, so the ledger and the list file are removed to make
        // every start a first start.
        QFile::remove(path("db.mdb"));
        QFile::remove(path("info.ini"));
    }

    // Destroys the Program before the next init removes its files.
    void cleanup() { m_program.reset(); }

    void firstStartCreatesTheLedger()
    {
        TForm1 &form = start();
        QVERIFY(m_prompts.messages.isEmpty());
        QVERIFY(QFile::exists(path("db.mdb")));
        QVERIFY(m_program->db.isOpen());
        QSqlQuery q(m_program->db.connection());
        // The two counts add to 0 only when the new ledger has neither entries nor users.
        QVERIFY(
            q.exec(QStringLiteral("SELECT (SELECT count(*) FROM listgd) + (SELECT count(*) FROM usergd)")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("青禾收支簿　正式版 1.21"));
        QCOMPARE(form.UrId(), 0);
        // No backup or temporary file named after the ledger is left beside it.
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("db.mdb.*")}).isEmpty());
    }

    void sevenWindowsWithTheirCaptions()
    {
        useProgramIcon(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // Every size the desktop asks for is built in, so no window falls back to a blank icon.
        QCOMPARE(QApplication::windowIcon().availableSizes().size(), 7);
        start();
        const QList<std::pair<QWidget *, QString>> windows = {
            {m_program->Form1.get(), QStringLiteral("Form1")},
            {m_program->FrmLgn, QStringLiteral("FrmLgn")},
            {m_program->frmNewUser, QStringLiteral("frmNewUser")},
            {m_program->editemForm, QStringLiteral("editemForm")},
            {m_program->FormEdList, QStringLiteral("FormEdList")},
            {m_program->FormGP, QStringLiteral("FormGP")},
            {m_program->SetPassForm, QStringLiteral("SetPassForm")},
        };
        for (const auto &[window, name] : windows) {
            QVERIFY2(window, qPrintable(name));
            QCOMPARE(window->objectName(), name);
            QVERIFY(window->isWindow());
            QVERIFY(!window->isVisible());
            // Equal cache keys mean each window uses the application's own icon.
            QCOMPARE(window->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        }
        QCOMPARE(m_program->FrmLgn->windowTitle(), QStringLiteral("青禾收支簿 1.21"));
        QCOMPARE(m_program->frmNewUser->windowTitle(), QStringLiteral("新建用户"));
        QCOMPARE(m_program->FormEdList->windowTitle(), QStringLiteral("修改"));
        QCOMPARE(m_program->FormGP->windowTitle(), QStringLiteral("收支饼图分析"));
        QCOMPARE(m_program->SetPassForm->windowTitle(), QStringLiteral("修改密码"));
    }

    void anExistingListFileIsKept()
    {
        // The CRLF line ends are part of what must survive byte for byte.
        const QByteArray ini = QByteArray("[outitem]\r\n0=自己的\r\n");
        writeBytes(path("info.ini"), ini);
        start();
        QVERIFY(QFile::exists(path("db.mdb")));
        QCOMPARE(readBytes(path("info.ini")), ini);
    }

    void aLedgerThatCannotBeOpenedEndsTheStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("not a ledger at all\n").repeated(300);
        // The 16-byte magic string of an SQLite file followed by 50 bytes: it starts like a ledger
        // but is too short to hold a header.
        QTest::newRow("truncated header") << QByteArray("SQLite format 3\0", 16) + QByteArray(50, '\x01');
    }

    // One message that names the file, then the end: no second message, no login dialog.
    void aLedgerThatCannotBeOpenedEndsTheStart()
    {
        QFETCH(QByteArray, bytes);
        writeBytes(path("db.mdb"), bytes);
        m_program = std::make_unique<Program>(m_dir.path(), m_prompts);
        // The failed open leaves the file exactly as it was written.
        QCOMPARE(readBytes(path("db.mdb")), bytes);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(path("db.mdb")), qPrintable(m_prompts.messages.first()));
        QVERIFY(!m_program->started());
        QVERIFY(!m_program->Form1);
        QVERIFY(!m_program->FrmLgn);
        QVERIFY(!m_program->SetPassForm);
    }

    void aLedgerThatIsAFolderEndsTheStart()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("db.mdb")));
        m_program = std::make_unique<Program>(m_dir.path(), m_prompts);
        // Removed straight away so the shared folder is clean; the checks below need only the
        // recorded messages.
        QDir(m_dir.path()).rmdir(QStringLiteral("db.mdb"));
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(!m_program->started());
        QVERIFY(!m_program->Form1);
        QVERIFY(!m_program->FrmLgn);
    }

    void startUpStepsWithoutWindows_data()
    {
        // An empty value writes no file.
        QTest::addColumn<QByteArray>("ledger"); // empty: no file
        QTest::addColumn<QByteArray>("lists");  // empty: no file
        QTest::addColumn<bool>("opens");
        QTest::newRow("first start") << QByteArray() << QByteArray() << true;
        QTest::newRow("own lists kept") << QByteArray() << QByteArray("[outitem]\r\n0=自己的\r\n") << true;
        QTest::newRow("no ledger, writes no lists")
            << QByteArray("not a ledger at all\n").repeated(300) << QByteArray() << false;
    }

    // The start-up steps alone, as the program takes them before it makes a window: leftovers of
    // killed runs go first, whatever comes of the open.
    void startUpStepsWithoutWindows()
    {
        QFETCH(QByteArray, ledger);
        QFETCH(QByteArray, lists);
        QFETCH(bool, opens);
        if (!ledger.isEmpty()) writeBytes(path("db.mdb"), ledger);
        if (!lists.isEmpty()) writeBytes(path("info.ini"), lists);
        // One leftover list temp file, named with endedProcessId(), and db_temp.mdb; both must be
        // gone afterwards, whether the open succeeds or throws.
        const QStringList leftovers = {QStringLiteral("info.ini.%1.tmp").arg(endedProcessId()),
                                       QStringLiteral("db_temp.mdb")};
        for (const QString &name : leftovers)
            writeBytes(m_dir.filePath(name), "left over");
        LedgerDatabase db;
        LedgerStore store(db);
        Session session;
        // The folder path is given with its trailing '/'.
        const AppContext context{m_dir.path() + QLatin1Char('/'), store, m_prompts, session};
        QString error;
        try {
            startup::openProgramFiles(context);
        } catch (const AppError &e) {
            error = e.message();
        }
        for (const QString &name : leftovers)
            QVERIFY2(!QFile::exists(m_dir.filePath(name)), qPrintable(name));
        QCOMPARE(db.isOpen(), opens);
        // Exactly one of these holds: the ledger opened, or there is an error message.
        QCOMPARE(error.isEmpty(), opens);
        if (!opens) {
            QVERIFY2(error.contains(path("db.mdb")), qPrintable(error));
            QCOMPARE(readBytes(path("db.mdb")), ledger);
            // A failed open writes no list file either.
            QVERIFY(!QFile::exists(path("info.ini")));
            return;
        }
        QVERIFY(store.users().isEmpty());
        // With no list file before, the default expense list must have been written.
        if (lists.isEmpty())
            QCOMPARE(categories::readList(path("info.ini"), categories::kExpenseSection),
                     categories::defaultExpenseList());
        else
            QCOMPARE(readBytes(path("info.ini")), lists);
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void aGoodLedgerStartsTheProgram()
    {
        start();
        QVERIFY(m_program->started());
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void theTabsAndTheMenu()
    {
        TForm1 &form = start();
        QCOMPARE(form.pgc1->count(), 3);
        QCOMPARE(form.pgc1->tabText(0), QStringLiteral("收入记帐"));
        QCOMPARE(form.pgc1->tabText(1), QStringLiteral("支出记帐"));
        QCOMPARE(form.pgc1->tabText(2), QStringLiteral("收支目录"));
        QCOMPARE(form.pgc1->widget(0)->objectName(), QStringLiteral("ts2"));
        // Index 0 (income) is ts2 and index 1 (expense) is ts1, so the names cross the order.
        QCOMPARE(form.pgc1->widget(1)->objectName(), QStringLiteral("ts1"));
        QCOMPARE(form.pgc1->widget(2)->objectName(), QStringLiteral("ts3"));
        QCOMPARE(form.btnMenu->text(), QStringLiteral("菜单↓"));
        QStringList menu;
        // Separators are recorded as "-" so the whole menu can be compared as one list.
        for (QAction *a : form.pm5->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu,
                 QStringList({QStringLiteral("切换用户"), QStringLiteral("修改密码"), QStringLiteral("-"),
                              QStringLiteral("备份数据"), QStringLiteral("恢复数据"), QStringLiteral("-"),
                              QStringLiteral("导入账单..."), QStringLiteral("撤销导入..."),
                              QStringLiteral("-"), QStringLiteral("回收站..."), QStringLiteral("自动备份..."),
                              QStringLiteral("检查数据"), QStringLiteral("-"), QStringLiteral("查找..."),
                              QStringLiteral("预算..."), QStringLiteral("定期收支...")}));
        QCOMPARE(headerCaptions(form.lv1), QStringLiteral("|日期|项目|金额|备注"));
        QCOMPARE(headerCaptions(form.lv2), QStringLiteral("|日期|项目|金额|备注"));
        QCOMPARE(headerCaptions(form.findChild<LedgerList *>(QStringLiteral("lvDay"))),
                 QStringLiteral("|日期|收入|支出|"));
        QCOMPARE(headerCaptions(form.findChild<LedgerList *>(QStringLiteral("lvMX"))),
                 QStringLiteral("|日期|项目|收入|支出|备注"));
    }

    void everyControlCarriesItsName()
    {
        TForm1 &form = start();
        const char *names[] = {
            "pgc1", "btnMenu", "pm5",
            // income tab
            "lbl15", "lbl16", "lbl17", "lbl18", "dtp2", "ud2", "cbb2", "btnItemIn", "lvItemIn", "btnEdInIt",
            "edt2", "edtExp2", "btnAddIn", "lbl10", "lbl11", "lbl12", "lbl13", "lbl14", "lv2", "pm2",
            "lblHe2", "btnDelO", "btnEdO", "btnEdI",
            // expense tab
            "lbl6", "lbl7", "lbl8", "lbl9", "dtp1", "ud1", "cbb1", "btnItemOut", "lvItemOut", "btnEdOutIt",
            "edt1", "edtExp1", "btnAdd", "lbl1", "lbl2", "lbl3", "lbl4", "lbl5", "lv1", "pm1", "lblHe1",
            "btnDel1", "btnEd1", "btnEdI1", "lblBudgetLeft",
            // overview tab
            "pnl7", "lbl20", "dtp3", "ud3", "lbl19", "dtp4", "ud4", "btnTJ", "btnTrend", "btn1", "lvDay",
            "spl1", "lvMX", "pm4", "pm3", "pnl8", "lblHeTJ", "btnDelO1", "btnEdO1", "btnEdMX"};
        for (const char *name : names)
            QVERIFY2(form.findChild<QObject *>(QLatin1String(name)), name);
        for (const char *name :
             {"actAddIn", "actAddOut",  "actDelI",   "actDelO",     "actEdI",  "actEdO",    "actDelMX",
              "actEdMX",  "N4",         "N5",        "N6",          "N7",      "N8",        "A1",
              "N1",       "MenuItem10", "MenuItem6", "sepPlanning", "actFind", "actBudget", "actRecurring"})
            QVERIFY2(form.findChild<QAction *>(QLatin1String(name)), name);
        // Each tab has its own hint labels; ts2's fourth one is checked by index.
        QCOMPARE(form.ts1->hints.first()->text(), QStringLiteral("第一步：选择日期，如“2000/1/1”。"));
        QCOMPARE(form.ts2->hints[3]->text(), QStringLiteral("第四步：填写备注，如“丈母娘给的”。"));
    }

    void pickerHeightRule_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("height");
        // The rows match min(rows × 21 + 3, windowHeight − 168). For example, 30 rows give
        // min(633, 432) = 432, and 20 rows at 591 give min(423, 423) = 423.
        QTest::newRow("empty list") << 0 << 600 << 3;
        QTest::newRow("12 rows fit") << 12 << 600 << 255;
        QTest::newRow("30 rows in 600 pixels") << 30 << 600 << 432;
        QTest::newRow("just below the limit") << 20 << 592 << 423;
        QTest::newRow("exactly at the limit") << 20 << 591 << 423;
    }

    void pickerHeightRule()
    {
        QFETCH(int, rows);
        QFETCH(int, windowHeight);
        QFETCH(int, height);
        QCOMPARE(pickerHeight(rows, windowHeight), height);
    }

    void pickersFollowTheWindow()
    {
        TForm1 &form = start();
        QStringList thirty;
        for (int i = 0; i < 30; ++i)
            thirty << QString::number(i);
        form.ts1->setItems(thirty);
        form.ts2->setItems({});
        form.resize(780, 600);
        // FormResize is called directly so the layout is applied right after the resize, without
        // waiting for events.
        form.FormResize();
        const int outerHeight = form.frameGeometry().height();
        // Thirty rows need 633 pixels, so here the window's outer height minus 168 decides.
        QCOMPARE(form.lvItemOut->height(), qMin(30 * 21 + 3, outerHeight - 168));
        QCOMPARE(form.lvItemIn->height(), 3);
        // The menu button sits 70 pixels from the right edge of the window frame.
        QCOMPARE(form.btnMenu->x(), form.frameGeometry().width() - 70);
    }

    void centring_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("topLeft");
        // (1024 − 780) / 2 = 122 and (768 − 475) / 2 = 146.5, which truncates to 146; a window
        // wider than the screen gives (1024 − 1101) / 2 = −38.5, which truncates to −38.
        QTest::newRow("fits") << QSize(1024, 768) << QSize(780, 475) << QPoint(122, 146);
        QTest::newRow("odd difference truncates") << QSize(1024, 768) << QSize(781, 476) << QPoint(121, 146);
        QTest::newRow("larger than the screen") << QSize(1024, 768) << QSize(1101, 801) << QPoint(-38, -16);
    }

    void centring()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, topLeft);
        QCOMPARE(centredRect(screen, window), QRect(topLeft, window));
    }

    void exitEndsTheProgramWithoutAQuestion_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("button");
        QTest::newRow("income tab") << 0 << QStringLiteral("btnEdI");
        QTest::newRow("expense tab") << 1 << QStringLiteral("btnEdI1");
        QTest::newRow("overview tab") << 2 << QStringLiteral("btnEdMX");
    }

    void exitEndsTheProgramWithoutAQuestion()
    {
        QFETCH(int, tab);
        QFETCH(QString, button);
        TForm1 &form = start();
        m_program->session.logIn(1); // logged in, so showing the window does not open the login dialog
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *exit = form.findChild<QPushButton *>(button);
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("退出"));
        form.pgc1->setCurrentIndex(tab);
        // Each tab has its own exit button, and none of them asks a question before ending the
        // program.
        QTest::mouseClick(exit, Qt::LeftButton);
        QVERIFY(form.programEnded());
        QVERIFY(!form.isVisible());
        QVERIFY(m_prompts.questions.isEmpty());
    }

    void theMenuOpensOnAnyMouseButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void theMenuOpensOnAnyMouseButton()
    {
        QFETCH(Qt::MouseButton, button);
        TForm1 &form = start();
        m_program->session.logIn(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mousePress(form.btnMenu, button);
        // QTRY_VERIFY waits for the popup; it is hidden afterwards so no menu stays open.
        QTRY_VERIFY(form.pm5->isVisible());
        form.pm5->hide();
    }

    // Switching user leaves nothing of the last user on screen: the change-password dialog goes with
    // its texts, the edit dialog goes unsaved, the category editor waits out of sight.
    void switchingUserLeavesOnlyTheLoginDialog()
    {
        TForm1 &form = start();
        // With 甲 as user 1 and 乙 as user 2, picking index 1 in the login list below should log in
        // user 2.
        m_program->store.addUser(QStringLiteral("甲"), QString());
        m_program->store.addUser(QStringLiteral("乙"), QString());
        // Loads the users into the login dialog's list.
        m_program->FrmLgn->actLoadUserExecute();
        const int entry = m_program->store.addEntry(
            makeEntry(1, Expense, QDate::currentDate(), QStringLiteral("书籍"), 20));
        m_program->session.logIn(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        TSetPassForm &setPass = *m_program->SetPassForm;
        form.N5->trigger();
        QVERIFY(setPass.isVisible());
        setPass.edtOld->setText(QStringLiteral("old secret"));
        setPass.edtNew1->setText(QStringLiteral("new secret"));
        setPass.edtNew2->setText(QStringLiteral("new secret"));
        // Typed texts, plus the show-password button pressed, are what the switch must clear.
        QTest::mouseClick(setPass.btnShowPass, Qt::LeftButton);

        TeditemForm &editor = *m_program->editemForm;
        QTest::mouseClick(form.ts1->btnEdIt, Qt::LeftButton);
        QVERIFY(editor.isVisible());
        editor.mmo1->appendPlainText(QStringLiteral("还没保存的项"));
        const QString editorText = editor.mmo1->toPlainText();
        const QString editorTitle = editor.windowTitle();

        TFormEdList &edit = *m_program->FormEdList;
        EditRequest request;
        // The dialog is given the stored entry; the change to edt2 below is never saved.
        request.shown = {
            entry, Expense, QDate::currentDate(), QStringLiteral("书籍"), QStringLiteral("20.00"), {}};
        edit.openEntry(&form, request);
        QVERIFY(edit.isVisible());
        edit.edt2->setText(QStringLiteral("改了没存"));

        QStringList seen;
        QStringList passwordTexts;
        // The login dialog runs modally from N4, so this runs inside its loop: it records what is
        // on screen at that moment, then picks the second user and confirms.
        whenShown(m_program->FrmLgn, [&] {
            seen = visibleWindows();
            passwordTexts = {setPass.edtOld->text(), setPass.edtNew1->text(), setPass.edtNew2->text()};
            m_program->FrmLgn->cbb1->setCurrentIndex(1);
            QTest::mouseClick(m_program->FrmLgn->btn1, Qt::LeftButton);
        });
        form.N4->trigger();

        QCOMPARE(seen, QStringList{QStringLiteral("FrmLgn")});
        // The password fields were emptied before the login dialog appeared.
        QCOMPARE(passwordTexts, QStringList({QString(), QString(), QString()}));
        QCOMPARE(form.UrId(), 2);
        QVERIFY(!setPass.isVisible());
        QVERIFY(!edit.isVisible());
        // The stored entry still has its old item, so the unsaved edit was dropped.
        QCOMPARE(m_program->store.dayEntries(1, Expense, QDate::currentDate()).value(0).item,
                 QStringLiteral("书籍"));
        // The editor is back for the next user, with the text that was in it.
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.mmo1->toPlainText(), editorText);
        QCOMPARE(editor.windowTitle(), editorTitle);
        QCOMPARE(visibleWindows(), QStringList({QStringLiteral("Form1"), QStringLiteral("editemForm")}));
        QVERIFY(m_prompts.messages.isEmpty());
    }

    // Qt's own texts read Chinese, while the program's dates keep their short format.
    void qtsOwnTextsAreChinese()
    {
        // Must report success; after it, the standard Yes/No buttons and the line edit's context
        // menu carry Chinese texts.
        QVERIFY(useChineseTexts(*qApp));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("青禾收支簿"));
        QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("确实要删除？"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
        QLineEdit field;
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QVERIFY2(menu->actions().first()->text().startsWith(QStringLiteral("撤消(&U)")),
                 qPrintable(menu->actions().first()->text()));

        TForm1 &form = start();
        QCOMPARE(form.dtp1->calendarWidget()->locale().standaloneMonthName(12), QStringLiteral("十二月"));
        form.dtp1->setDate(QDate(2011, 4, 5));
        // The date edit shows year/month/day without leading zeros, so April 5, 2011 reads
        // 2011/4/5.
        QCOMPARE(form.dtp1->text(), QStringLiteral("2011/4/5"));
    }

    void anErrorEndsOnlyItsHandler()
    {
        ScriptedPrompts prompts;
        bool after = false;
        // runGuarded returns false when the action throws, showing the error's text through
        // prompts; the assignment after the throw must never run.
        QVERIFY(!runGuarded(prompts, nullptr, [&] {
            throw AppError(QStringLiteral("项目名称不能超过50个字符。"));
            after = true;
        }));
        QVERIFY(!after);
        QCOMPARE(prompts.messages, QStringList{QStringLiteral("项目名称不能超过50个字符。")});
        // A successful action returns true and adds no message.
        QVERIFY(runGuarded(prompts, nullptr, [&] { after = true; }));
        QVERIFY(after);
        QCOMPARE(prompts.messages.size(), 1);
    }

    void aBackupOntoTheProgramsOwnFilesIsRefused_data()
    {
        QTest::addColumn<QString>("chosen"); // in the program's folder
        QTest::addColumn<QString>("target");
        // A name without an extension gets .qhbak appended, and the refusal names that full
        // target; a ".." path is refused as given, without being normalised.
        QTest::newRow("into the backups folder") << "backups/daily"
                                                 << "backups/daily.qhbak";
        QTest::newRow("into it by \"..\"") << "none/../backups/x.qhbak"
                                           << "none/../backups/x.qhbak";
        QTest::newRow("a link to the ledger") << "ledger.qhbak"
                                              << "ledger.qhbak";
    }

    // Refused before anything happens: no question, no compaction, no file.
    void aBackupOntoTheProgramsOwnFilesIsRefused()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        TForm1 &form = start();
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("backups")));
        // The link to the ledger is made before the listing below, so "before" includes it.
        QVERIFY(QFile::link(path("db.mdb"), path("ledger.qhbak")));
        const QByteArray ledger = readBytes(path("db.mdb"));
        const QStringList before = filesIn(m_dir.path());
        m_prompts.fileNames << m_dir.filePath(chosen);
        // A yes is queued so that any question would go ahead; the check below proves none was
        // asked.
        m_prompts.answers << true;
        runBackup(&form, m_program->context);
        QCOMPARE(m_prompts.messages, QStringList{programFileRefusal(m_dir.filePath(target))});
        QVERIFY(m_prompts.questions.isEmpty());
        QCOMPARE(readBytes(path("db.mdb")), ledger);
        QCOMPARE(filesIn(m_dir.path()), before);
        QVERIFY(filesIn(path("backups")).isEmpty());
        // The shared folder outlives the test, and init removes only the ledger and list files.
        QFile::remove(path("ledger.qhbak"));
        QDir(path("backups")).removeRecursively();
    }

    // An event handler that is not wrapped itself still never lets an error into the event loop.
    void noErrorCrossesIntoTheEventLoop()
    {
        // The cast holds because main builds a GuardedApplication.
        auto *app = static_cast<GuardedApplication *>(qApp);
        ScriptedPrompts prompts;
        app->setPrompts(&prompts);
        FailingWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::keyClick(&widget, Qt::Key_Return);
        // A second key press after the first failure shows the loop still handles events; each one
        // gives its own message.
        QTest::keyClick(&widget, Qt::Key_A);
        // Clears the prompts before the local ScriptedPrompts goes out of scope.
        app->setPrompts(nullptr);
        QCOMPARE(prompts.messages,
                 QStringList({QStringLiteral("键盘处理失败"), QStringLiteral("键盘处理失败")}));
    }
};

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    // Tests show and hide windows, and the exit test ends the program, so closing the last window
    // must not make the application quit.
    app.setQuitOnLastWindowClosed(false);
    TestApp test;
    // Records this source file's folder so QFINDTESTDATA can find test files next to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
