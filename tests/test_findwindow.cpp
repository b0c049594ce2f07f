// 查找帐目 through the real program: opened from the menu and by Ctrl+F, run by Enter, 转到 into the
// overview, 修改/删除 with the rows that went stale, the log-out and another copy's restore.
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/dates.h"
#include "find/findwindow.h"
#include "journal/entryeditdialog.h"
#include "lists/ledgerlist.h"
#include "overview/overviewtab.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "users/logindialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

const QDate kDay(2024, 5, 20);

// Another copy of the program on the same ledger.
struct OtherProgram {
    explicit OtherProgram(const QString &path) : db(u"another program"_s), store(db) { db.open(path); }
    LedgerDatabase db;
    LedgerStore store;
};

} // namespace

class TestFindWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

    TForm1 *form() { return m_program->Form1.get(); }

    int add(int user, RecordType type, QDate day, const QString &item, double money,
            const QString &remark = {})
    {
        return m_program->store.addEntry(makeEntry(user, type, day, item, money, remark));
    }

    TFormFind *openFind()
    {
        form()->actFind->trigger();
        return form()->findWindow();
    }

    // Types the text into the field and presses Enter there.
    static void search(TFormFind *find, const QString &text)
    {
        find->edtFindText->setFocus();
        find->edtFindText->selectAll();
        // What typing leaves, in any script: key clicks take Latin-1 alone.
        find->edtFindText->insert(text);
        QTest::keyClick(find->edtFindText, Qt::Key_Return);
    }

    // The found rows as "日期 项目 收入 支出 备注".
    static QStringList shownRows(const LedgerList *list)
    {
        QStringList rows;
        for (int r = 0; r < list->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < list->columns().size(); ++c)
                cells << list->cellText(r, c);
            rows << cells.join(QLatin1Char(' '));
        }
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        startProgram();
        if (QTest::currentTestFailed()) return;
        showMainWindow();
    }
    void cleanup() { stopProgram(); }

    // Ctrl+F in the main window opens the window with the text field ready; Enter there, or in
    // any other field, runs the search.
    void ctrlFOpensAndEnterFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("count");
        QTest::addRow("a percent sign") << u"100%"_s << QStringList{u"2024/5/20 话费  100.00 充值100%返现"_s}
                                        << u"找到1笔；收入合计：0；支出合计：100"_s;
        QTest::addRow("a one-character item") << u"车"_s << QStringList{u"2024/5/21 车  20.50 加油"_s}
                                              << u"找到1笔；收入合计：0；支出合计：20.5"_s;
    }

    void ctrlFOpensAndEnterFinds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(QString, count);
        add(m_userA, Expense, kDay, u"话费"_s, 100, u"充值100%返现"_s);
        add(m_userA, Expense, kDay, u"话费"_s, 1000, u"充值1000元"_s);
        add(m_userA, Expense, kDay.addDays(1), u"车"_s, 20.5, u"加油"_s);
        add(m_userA, Income, kDay.addDays(1), u"房租收入"_s, 300, u"乙的"_s);
        add(m_userB, Expense, kDay, u"车"_s, 7, u"100%"_s);

        QTest::keySequence(form(), QKeySequence(Qt::CTRL | Qt::Key_F));
        TFormFind *find = form()->findWindow();
        QVERIFY(find);
        QVERIFY(find->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), find->edtFindText);
        for (const char *name : {"edtFindText", "cbbFindRange", "dtpFindFrom", "dtpFindTo", "cbbFindType",
                                 "edtFindMin", "edtFindMax", "btnFind", "lvFind", "lblFindCount",
                                 "btnFindGoto", "btnFindEdit", "btnFindDel"}) {
            const auto *control = find->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(control && !control->accessibleName().isEmpty(), name);
        }
        QCOMPARE(find->cbbFindRange->currentText(), u"全部"_s);
        QCOMPARE(find->dtpFindFrom->date(), kDay);
        QCOMPARE(find->dtpFindTo->date(), kDay.addDays(1));

        find->edtFindText->insert(text);
        QTest::keyClick(find->edtFindText, Qt::Key_Return);
        QCOMPARE(shownRows(find->lvFind), rows);
        QCOMPARE(find->lblFindCount->text(), count);
        QVERIFY(m_prompts->messages.isEmpty());

        // Ctrl+F in the window goes back to the text.
        find->lvFind->setFocus();
        QTest::keySequence(find, QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(find->edtFindText->selectedText(), text);

        // Enter in an amount field searches with its bound.
        QTest::keyClicks(find->edtFindMin, u"500"_s);
        QTest::keyClick(find->edtFindMin, Qt::Key_Enter);
        QCOMPARE(find->lvFind->rowCount(), 0);
        QCOMPARE(find->lblFindCount->text(), u"找到0笔；收入合计：0；支出合计：0"_s);

        // Ctrl+F again brings the same window back with the text selected to be typed over.
        find->close();
        form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form()));
        QTest::keySequence(form(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(form()->findWindow(), find);
        QVERIFY(find->isVisible());
        QCOMPARE(find->edtFindText->selectedText(), text);
    }

    // The fields that narrow a search: the range's presets and the pickers, type and amounts.
    void theFieldsNarrowTheSearch()
    {
        const QDate today = QDate::currentDate();
        const QDate lastMonth = QDate(today.year(), today.month(), 1).addDays(-1);
        add(m_userA, Expense, today, u"日用"_s, 3, u"本月"_s);
        add(m_userA, Income, lastMonth, u"工资"_s, 5000, u"上月"_s);
        add(m_userA, Expense, lastMonth, u"日用"_s, 0.305, u"上月"_s);
        TFormFind *find = openFind();
        QVERIFY(find);

        find->cbbFindRange->setCurrentIndex(int(ledgerfind::RangePreset::LastMonth));
        find->cbbFindRangeChange();
        QCOMPARE(find->dtpFindFrom->date(), QDate(lastMonth.year(), lastMonth.month(), 1));
        QCOMPARE(find->dtpFindTo->date(), lastMonth);
        search(find, QString());
        QCOMPARE(shownRows(find->lvFind).size(), 2);

        find->cbbFindType->setCurrentIndex(2);
        find->edtFindMax->setText(u"0.31"_s);
        QTest::mouseClick(find->btnFind, Qt::LeftButton);
        QCOMPARE(shownRows(find->lvFind), QStringList{dates::shortText(lastMonth) + u" 日用  0.31 上月"_s});

        // A picker set by hand makes the range the user's own.
        find->dtpFindTo->setDate(today);
        QCOMPARE(find->cbbFindRange->currentText(), u"自定义"_s);
        find->edtFindMax->clear();
        QTest::mouseClick(find->btnFind, Qt::LeftButton);
        QCOMPARE(find->lvFind->rowCount(), 2);

        // Text that is no amount (pasted) is refused and searches nothing.
        find->edtFindMin->setText(u"1.2.3"_s);
        QTest::mouseClick(find->btnFind, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(find->lvFind->rowCount(), 2);
    }

    // 转到, a double click or Enter on a row: the overview shows the row's day with its entry selected.
    void goToShowsTheDayWithTheEntry_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("button") << u"button"_s;
        QTest::addRow("double click") << u"double click"_s;
        QTest::addRow("Enter in the list") << u"enter"_s;
    }

    void goToShowsTheDayWithTheEntry()
    {
        QFETCH(QString, how);
        add(m_userA, Expense, kDay, u"交通"_s, 2, u"地铁"_s);
        const int wanted = add(m_userA, Expense, kDay, u"早午晚餐"_s, 15, u"午饭"_s);
        add(m_userA, Expense, kDay.addDays(3), u"早午晚餐"_s, 16, u"午饭"_s);
        TFormFind *find = openFind();
        search(find, u"午饭"_s);
        QCOMPARE(find->lvFind->rowCount(), 2);
        QVERIFY(!find->btnFindGoto->isEnabled());

        const QRect rect = find->lvFind->rowRect(0);
        if (how == u"button"_s) {
            find->lvFind->setRowSelected(0, true);
            QTest::mouseClick(find->btnFindGoto, Qt::LeftButton);
        } else if (how == u"double click"_s) {
            QTest::mouseClick(find->lvFind->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(find->lvFind->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            QTest::mouseClick(find->lvFind->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::keyClick(find->lvFind, Qt::Key_Return);
        }

        OverviewTab *overview = form()->ts3;
        QCOMPARE(form()->pgc1->currentWidget(), overview);
        QCOMPARE(overview->dtp3->date(), kDay);
        QCOMPARE(overview->dtp4->date(), kDay);
        QCOMPARE(overview->lvDay->selectedRowIndexes(), QList<int>{0});
        QCOMPARE(overview->lvMX->rowCount(), 2);
        const QList<int> selected = overview->lvMX->selectedRowIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(overview->lvMX->row(selected.first()).entryId, wanted);
        QVERIFY(overview->actEdMX->isEnabled());
        // The search stays as it was, for the next row.
        QCOMPARE(find->lvFind->rowCount(), 2);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // 修改 and 删除 change the ledger only while the row still shows its entry; either way the list,
    // its totals and the main window's lists follow.
    void editAndDeleteKeepTheStaleRowRules_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("count");
        QTest::addRow("edit") << u"edit"_s << false
                              << QStringList{u"2024/5/20 早午晚餐  16.50 午饭 加蛋"_s,
                                             u"2024/5/21 早午晚餐  9.00 午饭"_s}
                              << u"找到2笔；收入合计：0；支出合计：25.5"_s;
        QTest::addRow("delete") << u"delete"_s << false << QStringList{u"2024/5/21 早午晚餐  9.00 午饭"_s}
                                << u"找到1笔；收入合计：0；支出合计：9"_s;
        // Another copy deleted the entry and its id went to a new one: the search runs again.
        QTest::addRow("edit of a stale row")
            << u"edit"_s << true << QStringList{u"2024/5/21 早午晚餐  9.00 午饭"_s}
            << u"找到1笔；收入合计：0；支出合计：9"_s;
        QTest::addRow("delete of a stale row among two")
            << u"delete two"_s << true << QStringList{u"2024/5/21 早午晚餐  9.00 午饭"_s}
            << u"找到1笔；收入合计：0；支出合计：9"_s;
    }

    void editAndDeleteKeepTheStaleRowRules()
    {
        QFETCH(QString, action);
        QFETCH(bool, stale);
        QFETCH(QStringList, rows);
        QFETCH(QString, count);
        const int lunch = add(m_userA, Expense, kDay, u"早午晚餐"_s, 15, u"午饭"_s);
        add(m_userA, Expense, kDay.addDays(1), u"早午晚餐"_s, 9, u"午饭"_s);
        form()->dtp1->setDate(kDay);
        form()->actLoadOutExecute();
        QCOMPARE(form()->lv1->rowCount(), 1);
        TFormFind *find = openFind();
        search(find, u"午饭"_s);
        QCOMPARE(find->lvFind->rowCount(), 2);
        if (stale) {
            OtherProgram other(m_program->context.dbPath());
            QVERIFY(deleteEntryById(other.db, lunch, m_userA));
            QCOMPARE(other.store.addEntry(makeEntry(m_userA, Expense, kDay, u"房租"_s, 1000)), lunch);
        }
        const QList<StoredRow> before = storedRows(m_program->context.dbPath());

        find->lvFind->setRowSelected(0, true);
        if (action == u"edit"_s) {
            QTest::mouseClick(find->btnFindEdit, Qt::LeftButton);
            TFormEdList *dialog = form()->editDialog();
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->edt2->text(), u"早午晚餐"_s);
            QCOMPARE(dialog->edt1->text(), u"2024/5/20"_s);
            dialog->edt3->setText(u"16.5"_s);
            dialog->mmo1->setPlainText(u"午饭 加蛋"_s);
            QTest::mouseClick(dialog->btn1, Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        } else {
            if (action == u"delete two"_s) {
                find->lvFind->setRowSelected(1, true);
                m_prompts->answers = {true};
            }
            QTest::mouseClick(find->btnFindDel, Qt::LeftButton);
        }

        QCOMPARE(shownRows(find->lvFind), rows);
        QCOMPARE(find->lblFindCount->text(), count);
        if (stale) {
            QCOMPARE(m_prompts->messages, QStringList{u"这笔帐目已在别处被修改或删除。"_s});
            QCOMPARE(storedRows(m_program->context.dbPath()), before);
        } else {
            QVERIFY(m_prompts->messages.isEmpty());
            QCOMPARE(storedRows(m_program->context.dbPath()).size(), action == u"edit"_s ? 2 : 1);
            // The expense tab shows the day as it is now.
            QCOMPARE(form()->lv1->rowCount(), action == u"edit"_s ? 1 : 0);
            if (action == u"edit"_s) QCOMPARE(form()->lv1->cellText(0, 3), u"16.50"_s);
        }
    }

    // What was found is the user's: the log-out empties and hides the window, and the next user
    // finds only their own entries.
    void theLogOutEmptiesTheWindow()
    {
        add(m_userA, Expense, kDay, u"药费"_s, 300, u"不给别人看"_s);
        add(m_userB, Expense, kDay.addDays(-1), u"书"_s, 30);
        TFormFind *find = openFind();
        search(find, u"药"_s);
        QCOMPARE(find->lvFind->rowCount(), 1);

        m_program->session.logOut();
        QVERIFY(!find->isVisible());
        QCOMPARE(find->lvFind->rowCount(), 0);
        QVERIFY(find->edtFindText->text().isEmpty());
        QVERIFY(find->lblFindCount->text().isEmpty());

        m_program->session.logIn(m_userB);
        QCOMPARE(openFind(), find);
        QCOMPARE(find->lvFind->rowCount(), 0);
        QCOMPARE(find->dtpFindFrom->date(), kDay.addDays(-1));
        QCOMPARE(find->dtpFindTo->date(), kDay.addDays(-1));
        search(find, QString());
        QCOMPARE(shownRows(find->lvFind), QStringList{u"2024/5/19 书  30.00 "_s});
    }

    // Another copy restores a backup while results are shown: the next search shows nothing of the
    // restored ledger, the window goes with the log-out, and the login comes.
    void aRestoreByAnotherCopyEmptiesTheWindow()
    {
        add(m_userA, Expense, kDay, u"备份前"_s, 8);
        const QString folder = QFileInfo(m_program->context.dbPath()).absolutePath();
        const QString backup = m_dir->filePath(u"b.qhbak"_s);
        m_program->store.backupTo(backup, folder + u"/db_temp.mdb"_s);
        add(m_userA, Expense, kDay, u"备份后"_s, 9);
        QPointer<TFormFind> find = openFind();
        search(find, u"备份"_s);
        QCOMPARE(find->lvFind->rowCount(), 2);
        {
            LedgerDatabase copyQ(u"copy-q"_s);
            copyQ.open(m_program->context.dbPath());
            restoreLedger(copyQ, backup, folder + u"/db_temp.mdb"_s, folder + u"/db_before_restore.mdb"_s);
        }
        TFrmLgn &login = *m_program->FrmLgn;
        bool emptyDuringLogin = false;
        whenShown(&login, [&] {
            emptyDuringLogin = find && !find->isVisible() && find->lvFind->rowCount() == 0;
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });
        QTest::mouseClick(find->btnFind, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{u"帐本已从备份恢复，请重新登录。"_s});
        QCOMPARE(find->lvFind->rowCount(), 0);
        // The log-out and the login run after the click's handler.
        QTRY_VERIFY(!find->isVisible());
        QTRY_COMPARE(m_program->session.userId(), m_userA);
        QVERIFY(emptyDuringLogin);
    }

    // Ten years of one user's entries found at once: the list takes them in one piece, and a click
    // on a header sorts them.
    void aQuarterMillionRowsAtOnce()
    {
        constexpr int kEntries = 250000;
        // Every seventh an income, amounts 1 to 100, spread over ten years.
        m_program->db.execute(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
            " INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney, theexp)"
            " SELECT i, CASE WHEN i % 7 = 0 THEN 2 ELSE 1 END, ?, date('2014-01-01', '+' || (i % 3652) || ' "
            "days'),"
            " CASE WHEN i % 2 = 0 THEN '交通' ELSE '早午晚餐' END, 1 + i % 100, '备注' FROM n"_s,
            {kEntries, m_userA});
        TFormFind *find = openFind();
        QElapsedTimer timer;
        timer.start();
        search(find, u"备"_s);
        QCoreApplication::processEvents();
        const qint64 searched = timer.restart();
        QCOMPARE(find->lvFind->rowCount(), kEntries);
        QVERIFY2(find->lblFindCount->text().startsWith(u"找到250000笔；"_s),
                 qPrintable(find->lblFindCount->text()));
        // 收入 sorts the largest first.
        find->lvFind->headerClicked(3);
        QCoreApplication::processEvents();
        const qint64 sorted = timer.elapsed();
        QCOMPARE(find->lvFind->cellText(0, 3), u"100.00"_s);
        qInfo() << kEntries << "rows found in" << searched << "ms, sorted by income in" << sorted << "ms";
    }
};

QTEST_MAIN(TestFindWindow)
#include "test_findwindow.moc"
