// The recycle bin through the real program: deletes and edits in the entry tabs, the window
// 回收站 opened from the menu, its restore, removal and filter.
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "bin/binmodel.h"
#include "bin/binwindow.h"
#include "journal/entryeditdialog.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"
#include "tests/support/fixtures.h"
#include "tests/support/programfixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

// Every entry made by add() falls on this day, and init sets both main-window date pickers to it,
// so those entries show in the entry list after actLoadOutExecute.
const QDate kDay(2024, 5, 20);

} // namespace

// Each test slot runs against a freshly started program from ProgramFixture; tests queue the
// answers to prompts in m_prompts->answers before an action that asks, then read what was asked
// from m_prompts->questions.
class TestBinWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

    TForm1 *form() { return m_program->Form1.get(); }

    TFormBin *openBin()
    {
        // The bin is opened through the menu action, as a user would, then found by object name
        // among the main window's children, so the result is null if no child named FormBin was
        // made.
        form()->actBin->trigger();
        return form()->findChild<TFormBin *>(u"FormBin"_s);
    }

    // The shown rows of the bin, each as "操作 日期 项目 收入 支出 备注".
    static QStringList shownRows(const TFormBin *bin)
    {
        QStringList rows;
        // Cells from Operation to the last column are joined by single spaces, so an empty cell
        // leaves two spaces side by side: an expense's empty income cell gives "日用  0.31", and an
        // empty remark gives a trailing space.
        for (int r = 0; r < bin->model->rowCount(); ++r) {
            QStringList cells;
            for (int c = BinModel::Operation; c < BinModel::ColumnCount; ++c)
                cells << bin->model->text(r, c);
            rows << cells.join(QLatin1Char(' '));
        }
        return rows;
    }

    // The user's entries as "日期 项目 金额 备注", by id.
    QStringList entriesOf(int user)
    {
        QStringList rows;
        // The 2000–2100 range covers every date used here, including the entry 40 days before
        // kDay; sorting keeps comparisons independent of the store's order, and amountText turns
        // 3.5 into "3.50".
        for (const Entry &e : m_program->store.rangeEntries(user, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            rows << u"%1 %2 %3 %4"_s.arg(e.date.toString(Qt::ISODate), e.item, Cents::amountText(e.money),
                                         e.remark);
        rows.sort();
        return rows;
    }

    void add(int user, RecordType type, const QString &item, double money, const QString &remark)
    {
        m_program->store.addEntry(makeEntry(user, type, kDay, item, money, remark));
    }

    // Makes the row's first cell current in lvBin; a second row can then be added to the selection
    // through the selection model, as the erase test does.
    static void selectRow(TFormBin *bin, int row) { bin->lvBin->setCurrentIndex(bin->model->index(row, 0)); }

private Q_SLOTS:
    void init()
    {
        startProgram();
        // If the program failed to start, the test stops before touching windows that may not
        // exist.
        if (QTest::currentTestFailed()) return;
        showMainWindow();
        form()->dtp1->setDate(kDay);
        form()->dtp2->setDate(kDay);
    }
    void cleanup() { stopProgram(); }

    // Three entries deleted at once with 全选 come back as three entries, the total as before.
    void aGroupDeletedWithSelectAllComesBackWhole()
    {
        // In a fresh ledger these four get ids 1 to 4; the fourth is deleted alone first, in its
        // own call, so the bin later holds that one row apart from the three removed together by
        // select-all.
        add(m_userA, Expense, u"交通"_s, 2, u"地铁"_s);
        add(m_userA, Expense, u"早午晚餐"_s, 15.5, u"午饭"_s);
        add(m_userA, Expense, u"日用"_s, 0.305, QString());
        add(m_userA, Expense, u"交通"_s, 9, u"早先删除的"_s);
        QVERIFY(m_program->store.deleteEntries(
            {ShownEntry{4, Expense, kDay, u"交通"_s, u"9.00"_s, u"早先删除的"_s}}, m_userA));
        form()->actLoadOutExecute();
        const QStringList before = entriesOf(m_userA);
        const QString total = form()->lblHe1->text();
        // Only the three still undeleted entries are listed.
        QCOMPARE(form()->lv1->rowCount(), 3);

        form()->lv1->selectAll();
        // The delete asks for confirmation; a yes lets it go ahead.
        m_prompts->answers = {true};
        form()->actDelO->trigger();
        QCOMPARE(form()->lv1->rowCount(), 0);
        QVERIFY(entriesOf(m_userA).isEmpty());

        TFormBin *bin = openBin();
        QVERIFY(bin);
        QVERIFY(bin->isVisible());
        QCOMPARE(bin->model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"时间"_s);
        QCOMPARE(shownRows(bin).size(), 4);
        // The 0.305 entry shows as 0.31 in the expense column, with the income cell empty.
        QVERIFY(shownRows(bin).contains(u"删除 2024/5/20 日用  0.31 "_s));
        QCOMPARE(shownRows(bin).last(), u"删除 2024/5/20 交通  9.00 早先删除的"_s);
        QCOMPARE(bin->lblCount->text(), u"共4条"_s);

        // Row 0 belongs to the select-all deletion; btnRestoreGroup restores all rows deleted with
        // it, so the question names three records and the earlier deletion stays in the bin.
        selectRow(bin, 0);
        m_prompts->answers = {true};
        QTest::mouseClick(bin->btnRestoreGroup, Qt::LeftButton);
        QVERIFY2(m_prompts->questions.last().contains(u"全部3条记录"_s),
                 qPrintable(m_prompts->questions.last()));
        // A restore that goes through shows no message.
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(entriesOf(m_userA), before);
        QCOMPARE(form()->lv1->rowCount(), 3);
        QCOMPARE(form()->lblHe1->text(), total);
        QCOMPARE(shownRows(bin), QStringList{u"删除 2024/5/20 交通  9.00 早先删除的"_s});
        // The ids the three had, the smallest free ones.
        QList<int> ids;
        for (const Entry &e : m_program->store.rangeEntries(m_userA, kDay, kDay))
            ids << e.id;
        QCOMPARE(ids, (QList<int>{1, 2, 3}));
    }

    // An edit through the edit dialog keeps what was there; 恢复 says what it does with it.
    void anEditComesBackAsANewEntry()
    {
        add(m_userA, Expense, u"交通"_s, 2, u"地铁"_s);
        form()->actLoadOutExecute();
        form()->lv1->setRowSelected(0, true);
        // The dialog opens for the selected row; changing the amount from 2.00 to 3.50 and
        // confirming leaves the old row in the bin marked 修改前.
        QTest::mouseClick(form()->ts1->btnEd, Qt::LeftButton);
        TFormEdList *dialog = m_program->FormEdList;
        QVERIFY(dialog->isVisible());
        dialog->findChild<QLineEdit *>(u"edt3"_s)->setText(u"3.50"_s);
        QTest::mouseClick(dialog->btn1, Qt::LeftButton);
        QCOMPARE(entriesOf(m_userA), QStringList{u"2024-05-20 交通 3.50 地铁"_s});

        TFormBin *bin = openBin();
        QCOMPARE(shownRows(bin), QStringList{u"修改前 2024/5/20 交通  2.00 地铁"_s});
        selectRow(bin, 0);
        // Declining the question leaves the bin's row where it is.
        m_prompts->answers = {false};
        QTest::mouseClick(bin->btnRestore, Qt::LeftButton);
        QVERIFY2(m_prompts->questions.last().contains(u"修改后的帐目保持不变"_s),
                 qPrintable(m_prompts->questions.last()));
        QCOMPARE(shownRows(bin).size(), 1);
        // Saying yes brings the old 2.00 row back beside the edited 3.50 one, not in its place.
        m_prompts->answers = {true};
        QTest::mouseClick(bin->btnRestore, Qt::LeftButton);
        QCOMPARE(entriesOf(m_userA),
                 (QStringList{u"2024-05-20 交通 2.00 地铁"_s, u"2024-05-20 交通 3.50 地铁"_s}));
        QCOMPARE(form()->lv1->rowCount(), 2);
        QCOMPARE(bin->model->rowCount(), 0);
        // With the bin empty, emptying it is disabled.
        QVERIFY(!bin->btnEmpty->isEnabled());
    }

    // The bin never shows another user's rows, and its removals leave them alone; the filter
    // narrows the list by text and by date.
    void theBinIsTheUsersOwn()
    {
        add(m_userA, Expense, u"交通"_s, 2, u"地铁"_s);
        add(m_userA, Income, u"工资"_s, 5000, u"五月"_s);
        add(m_userA, Expense, u"日用"_s, 8, u"牙膏"_s);
        add(m_userB, Expense, u"交通"_s, 7, u"乙的地铁"_s);
        // This entry falls on 2024/4/10, outside the one-day date filter tried below.
        m_program->store.addEntry(makeEntry(m_userA, Expense, kDay.addDays(-40), u"书"_s, 30, u"旧书"_s));
        // Each of user A's entries is deleted in a call of its own; user B's entry, id 4, is
        // deleted as user B and must not appear in A's bin.
        for (const Entry &e : m_program->store.rangeEntries(m_userA, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            QVERIFY(m_program->store.deleteEntries(
                {ShownEntry{e.id, e.type, e.date, e.item, Cents::amountText(e.money), e.remark}}, m_userA));
        QVERIFY(m_program->store.deleteEntries(
            {ShownEntry{4, Expense, kDay, u"交通"_s, u"7.00"_s, u"乙的地铁"_s}}, m_userB));

        TFormBin *bin = openBin();
        QCOMPARE(shownRows(bin),
                 (QStringList{u"删除 2024/5/20 日用  8.00 牙膏"_s, u"删除 2024/5/20 工资 5000.00  五月"_s,
                              u"删除 2024/5/20 交通  2.00 地铁"_s, u"删除 2024/4/10 书  30.00 旧书"_s}));

        bin->edtFind->setText(u"地铁"_s);
        QCOMPARE(shownRows(bin), QStringList{u"删除 2024/5/20 交通  2.00 地铁"_s});
        // With a filter on, the label gives both the shown and the total count.
        QCOMPARE(bin->lblCount->text(), u"显示1条，共4条"_s);
        bin->edtFind->clear();
        // Setting dates alone does not filter: the pickers stay disabled and the count stays 4
        // until chkDates is ticked, which drops the 2024/4/10 row.
        bin->dtpFrom->setDate(kDay.addDays(-1));
        bin->dtpTo->setDate(kDay);
        QCOMPARE(bin->model->rowCount(), 4);
        QVERIFY(!bin->dtpFrom->isEnabled());
        bin->chkDates->setChecked(true);
        QCOMPARE(bin->model->rowCount(), 3);
        // Text and date filters combine; "5000" matches the income amount's text.
        bin->edtFind->setText(u"5000"_s);
        QCOMPARE(shownRows(bin), QStringList{u"删除 2024/5/20 工资 5000.00  五月"_s});
        bin->chkDates->setChecked(false);
        bin->edtFind->clear();

        selectRow(bin, 0);
        // Row 1 is added to row 0's selection, so the erase question counts two records.
        bin->lvBin->selectionModel()->select(bin->model->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_prompts->answers = {true};
        QTest::mouseClick(bin->btnErase, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.last(), u"确实要彻底删除所选的2条记录吗？彻底删除后无法恢复。"_s);
        QCOMPARE(bin->model->rowCount(), 2);

        m_prompts->answers = {true};
        QTest::mouseClick(bin->btnEmpty, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.last(), u"确实要清空回收站吗？其中的2条记录将被彻底删除，无法恢复。"_s);
        QCOMPARE(bin->model->rowCount(), 0);
        QVERIFY(entriesOf(m_userA).isEmpty());
        // A separate RecycleBin over the same store shows that user B's one row survived A's erase
        // and empty.
        RecycleBin rest(m_program->store);
        QCOMPARE(rest.count(m_userB), 1);
    }

    // A bin of 100,000 rows opens and filters at once: one read, rows shown as they scroll.
    void aLargeBinOpensAtOnce()
    {
        // The recursive query writes 100000 bin rows for user A straight into the table, with
        // items cycling through 40 names and amounts from 0.5 to 996.5.
        m_program->db.execute(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
            " INSERT INTO qinghe_bin(userid, keptat, operation, groupid, listtype, thedate, theitem, "
            "themoney, theexp)"
            " SELECT ?, '2024-05-20T10:00:00', 1, 1, 1, '2024-05-20', '项目' || (i % 40),"
            " (i % 997) + 0.5, '备注' || i"
            " FROM n"_s,
            {m_userA});
        QElapsedTimer timer;
        timer.start();
        TFormBin *bin = openBin();
        // Queued events from opening are handled before the clock is read; the times are only
        // logged, while the row counts are what the test checks.
        QCoreApplication::processEvents();
        const qint64 opened = timer.restart();
        QCOMPARE(bin->model->rowCount(), 100000);
        // Only remark 备注99999 contains this text, since the highest number is 100000, so one row
        // remains.
        bin->edtFind->setText(u"备注99999"_s);
        QCOMPARE(bin->model->rowCount(), 1);
        const qint64 filtered = timer.elapsed();
        qInfo() << "100000 rows opened in" << opened << "ms, filtered in" << filtered << "ms";
    }

    // The bin is the user's: 切换用户, or a ledger restored by another copy, closes it.
    void theLogOutClosesTheBin()
    {
        // QPointer turns null when the window is destroyed, so it can still be checked safely
        // after logging out.
        QPointer<TFormBin> bin = openBin();
        QVERIFY(bin);
        m_program->session.logOut();
        QVERIFY(!bin->isVisible());
        m_program->session.logIn(m_userA);
        // Logging out hides the bin at once; its deletion comes later in the event loop, so
        // QTRY_VERIFY waits for it.
        QTRY_VERIFY(!bin);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before and cleanup
// after every one.
QTEST_MAIN(TestBinWindow)
#include "test_binwindow.moc"
