#include "app/program.h"
#include "app/mainwindow.h"
#include "journal/entryeditdialog.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "lists/listsort.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedprompts.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

QString captions(LedgerList &list)
{
    QStringList result;
    for (int c = 0; c < list.columns().size(); ++c)
        result << list.headerItem()->text(c);
    return result.join(QLatin1Char('|'));
}

QStringList ids(LedgerList &list)
{
    QStringList result;
    for (QTreeWidgetItem *row : list.rows())
        result << row->text(list.idColumn());
    return result;
}

std::unique_ptr<LedgerList> makeList(const QString &kind)
{
    if (kind == "day") return std::make_unique<LedgerList>(QStringLiteral("lv1"), dayListColumns(), true);
    if (kind == "totals")
        return std::make_unique<LedgerList>(QStringLiteral("lvDay"), dayTotalsColumns(), false);
    return std::make_unique<LedgerList>(QStringLiteral("lvMX"), detailColumns(), true);
}

// Day list rows: date, item, amount, remark, id.
void fillDayList(LedgerList &list)
{
    list.appendRow(QIcon(), {"2011/4/5", "b", "10.00", "x", "1"});
    list.appendRow(QIcon(), {"2011/4/3", "A", "9.99", "", "2"});
    list.appendRow(QIcon(), {"2011/4/30", "Z", "100.00", "y", "3"});
    list.appendRow(QIcon(), {"2011/10/1", "a", "0.50", "z", "4"});
}

// Detail rows: date, item, income, expense, remark, id.
void fillDetailList(LedgerList &list)
{
    list.appendRow(QIcon(), {"2011/4/5", "房租", "", "800.00", "", "1"});
    list.appendRow(QIcon(), {"2011/4/5", "工资", "3000.00", "", "", "2"});
    list.appendRow(QIcon(), {"2011/4/6", "奖金", "120.00", "", "", "3"});
    list.appendRow(QIcon(), {"2011/4/7", "书籍及音像", "", "20.50", "", "4"});
}

} // namespace

class TestJournalLists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<Program> m_program;
    int m_user = 0;

    Entry entry(const QString &item, double money, const QString &remark = {})
    {
        return makeEntry(m_user, Expense, QDate(2011, 4, 5), item, money, remark);
    }

    // Opens the edit dialog on a stored entry; the callback records what the row would show.
    TFormEdList &openOn(int id, QStringList *savedRow)
    {
        EditRequest request;
        request.entryId = id;
        request.userId = m_user;
        const Entry stored = storedEntry(id);
        request.dateText = QStringLiteral("2011/4/5");
        request.item = stored.item;
        request.amountText = QString::number(stored.money, 'f', 2);
        request.remark = stored.remark;
        request.saved = [savedRow](const QString &item, double money, const QString &remark) {
            *savedRow = {item, QString::number(money, 'f', 2), remark};
        };
        TFormEdList &dialog = *m_program->FormEdList;
        dialog.openEntry(m_program->Form1.get(), request);
        return dialog;
    }

    Entry storedEntry(int id)
    {
        for (const Entry &e : m_program->store.dayEntries(m_user, Expense, QDate(2011, 4, 5)))
            if (e.id == id) return e;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_prompts = ScriptedPrompts();
        QFile::remove(m_dir.filePath(QStringLiteral("db.mdb")));
        m_program = std::make_unique<Program>(m_dir.path(), m_prompts);
        m_user = m_program->store.addUser(QStringLiteral("u"), QString());
        m_program->session.logIn(m_user);
    }

    void cleanup() { m_program.reset(); }

    void headerClicksToggleCaptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day: date first click ascends") << "day" << QList<int>{1} << "|↑日期|项目|金额|备注";
        QTest::newRow("day: date second click") << "day" << QList<int>{1, 1} << "|↓日期|项目|金额|备注";
        QTest::newRow("day: date third click") << "day" << QList<int>{1, 1, 1} << "|↑日期|项目|金额|备注";
        QTest::newRow("day: amount first click descends")
            << "day" << QList<int>{3} << "|日期|项目|↓金额|备注";
        QTest::newRow("day: amount second click") << "day" << QList<int>{3, 3} << "|日期|项目|↑金额|备注";
        QTest::newRow("day: remark") << "day" << QList<int>{4} << "|日期|项目|金额|↑备注";
        QTest::newRow("day: switching columns") << "day" << QList<int>{1, 2} << "|日期|↑项目|金额|备注";
        QTest::newRow("day: back to a column starts over")
            << "day" << QList<int>{1, 1, 2, 1} << "|↑日期|项目|金额|备注";
        QTest::newRow("day: icon column changes nothing")
            << "day" << QList<int>{1, 1, 0} << "|↓日期|项目|金额|备注";
        QTest::newRow("totals: date") << "totals" << QList<int>{1} << "|↑日期|收入|支出|";
        QTest::newRow("totals: income descends first") << "totals" << QList<int>{2} << "|日期|↓收入|支出|";
        QTest::newRow("totals: expense twice") << "totals" << QList<int>{3, 3} << "|日期|收入|↑支出|";
        QTest::newRow("totals: uncaptioned column changes nothing")
            << "totals" << QList<int>{2, 4} << "|日期|↓收入|支出|";
        QTest::newRow("detail: date descends first")
            << "detail" << QList<int>{1} << "|↓日期|项目|收入|支出|备注";
        QTest::newRow("detail: date twice") << "detail" << QList<int>{1, 1} << "|↑日期|项目|收入|支出|备注";
        QTest::newRow("detail: item") << "detail" << QList<int>{2} << "|日期|↑项目|收入|支出|备注";
        QTest::newRow("detail: income") << "detail" << QList<int>{3} << "|日期|项目|↓收入|支出|备注";
        QTest::newRow("detail: expense twice")
            << "detail" << QList<int>{4, 4} << "|日期|项目|收入|↑支出|备注";
        QTest::newRow("detail: remark") << "detail" << QList<int>{5} << "|日期|项目|收入|支出|↑备注";
    }

    void headerClicksToggleCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, expected);
        auto list = makeList(kind);
        for (int column : clicks)
            list->headerClicked(column);
        QCOMPARE(captions(*list), expected);
    }

    void rowsSortByTheirKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("oldest day first") << "day" << QList<int>{1} << QStringList{"2", "1", "3", "4"};
        QTest::newRow("newest day first") << "day" << QList<int>{1, 1} << QStringList{"4", "3", "1", "2"};
        QTest::newRow("largest amount first") << "day" << QList<int>{3} << QStringList{"3", "1", "2", "4"};
        QTest::newRow("9.99 before 10.00 ascending")
            << "day" << QList<int>{3, 3} << QStringList{"4", "2", "1", "3"};
        // A and a compare equal and keep their order; b and Z fold to B and Z.
        QTest::newRow("items, ASCII case folded")
            << "day" << QList<int>{2} << QStringList{"2", "4", "1", "3"};
        QTest::newRow("empty remark first") << "day" << QList<int>{4} << QStringList{"2", "1", "3", "4"};
        QTest::newRow("icon column keeps the order")
            << "day" << QList<int>{0} << QStringList{"1", "2", "3", "4"};
        QTest::newRow("detail: newest first") << "detail" << QList<int>{1} << QStringList{"4", "3", "1", "2"};
        QTest::newRow("detail: income before expenses")
            << "detail" << QList<int>{3} << QStringList{"2", "3", "1", "4"};
        QTest::newRow("detail: expenses ascending")
            << "detail" << QList<int>{4, 4} << QStringList{"2", "3", "4", "1"};
    }

    void rowsSortByTheirKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        auto list = makeList(kind);
        kind == "day" ? fillDayList(*list) : fillDetailList(*list);
        for (int column : clicks)
            list->headerClicked(column);
        QCOMPARE(ids(*list), order);
    }

    void aReloadStartsOverWithPlainCaptions()
    {
        auto list = makeList(QStringLiteral("day"));
        fillDayList(*list);
        list->headerClicked(1);
        list->headerClicked(1);
        list->clear();
        fillDayList(*list);
        list->resetCaptions();
        QCOMPARE(captions(*list), QStringLiteral("|日期|项目|金额|备注"));
        QCOMPARE(ids(*list), QStringList({"1", "2", "3", "4"}));
        list->headerClicked(1);
        QCOMPARE(captions(*list), QStringLiteral("|↑日期|项目|金额|备注"));
    }

    void sortingKeepsTheSelection()
    {
        auto list = makeList(QStringLiteral("day"));
        fillDayList(*list);
        list->topLevelItem(0)->setSelected(true); // id 1
        list->topLevelItem(2)->setSelected(true); // id 3
        list->headerClicked(3);
        QStringList selected;
        for (QTreeWidgetItem *row : list->selectedRows())
            selected << row->text(list->idColumn());
        QCOMPARE(selected, QStringList({"3", "1"}));
    }

    void textCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("ASCII case folded") << "abc"
                                           << "ABC" << 0;
        QTest::newRow("prefix first") << "ab"
                                      << "abc" << -1;
        QTest::newRow("lower-case a before upper-case Z") << "a"
                                                          << "Z" << -1;
        QTest::newRow("upper-case A before lower-case z") << "A"
                                                          << "z" << -1;
        QTest::newRow("only ASCII is folded") << "é"
                                              << "É" << 1;
        QTest::newRow("Chinese by code point") << "书籍"
                                               << "工资" << -1;
        QTest::newRow("empty first") << ""
                                     << "a" << -1;
    }

    void textCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = compareText(a, b);
        QCOMPARE((result > 0) - (result < 0), sign);
    }

    void amountCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("neighbouring cents") << "9.99"
                                            << "10.00" << -1;
        QTest::newRow("one cent apart") << "0.01"
                                        << "0.00" << 1;
        QTest::newRow("empty cell counts 0") << ""
                                             << "0.00" << 0;
        QTest::newRow("large amounts a cent apart") << "12345678.90"
                                                    << "12345678.91" << -1;
        QTest::newRow("by value, not as text") << "100.00"
                                               << "20.00" << 1;
    }

    void amountCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        QCOMPARE(compareAmountCells(a, b), sign);
        QCOMPARE(compareAmountCells(b, a), -sign);
    }

    void rowsAreStripedByPosition()
    {
        auto list = makeList(QStringLiteral("day"));
        fillDayList(*list);
        list->resize(600, 200);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->headerClicked(3);
        list->topLevelItem(2)->setSelected(true);
        const QImage image = list->viewport()->grab().toImage();
        auto colourOfRow = [&](int row) {
            const QRect rect = list->visualItemRect(list->topLevelItem(row));
            return image.pixelColor(rect.right() - 6, rect.center().y()).name();
        };
        QCOMPARE(colourOfRow(0), QStringLiteral("#ffffff"));
        QCOMPARE(colourOfRow(1), QStringLiteral("#f2f2f2"));
        QCOMPARE(colourOfRow(2), QStringLiteral("#8e8e8e"));
        QCOMPARE(colourOfRow(3), QStringLiteral("#f2f2f2"));
        QCOMPARE(list->visualItemRect(list->topLevelItem(0)).height(), 20);
    }

    void savingWritesTheEntry_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rounded to cents") << "12.3456" << 12.35 << "12.35";
        QTest::newRow("whole number") << "5" << 5.0 << "5.00";
        QTest::newRow("half a cent rounds up") << "0.005" << 0.01 << "0.01";
        QTest::newRow("typed with a point last") << "12." << 12.0 << "12.00";
    }

    void savingWritesTheEntry()
    {
        QFETCH(QString, amount);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800, QStringLiteral("旧")));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.edt1->text(), QStringLiteral("2011/4/5"));
        QVERIFY(!dialog.edt1->isEnabled());
        dialog.edt2->setText(QStringLiteral("O'Brien's \"租金\""));
        dialog.edt3->setText(amount);
        dialog.mmo1->setPlainText(QStringLiteral("第一行\n第二行 'q'"));
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QVERIFY(m_prompts.messages.isEmpty());
        QVERIFY(!dialog.isVisible());
        const Entry e = storedEntry(id);
        QCOMPARE(e.item, QStringLiteral("O'Brien's \"租金\""));
        QCOMPARE(e.money, stored);
        QCOMPARE(e.remark, QStringLiteral("第一行\n第二行 'q'"));
        QCOMPARE(e.date, QDate(2011, 4, 5));
        QCOMPARE(e.type, int(Expense));
        QCOMPARE(e.userId, m_user);
        QCOMPARE(row, QStringList({e.item, shown, e.remark}));
    }

    void refusedSavesKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty amount") << "x"
                                      << ""
                                      << "请填写金额";
        QTest::newRow("pasted letters") << "x"
                                        << "abc"
                                        << "无效";
        QTest::newRow("full-width digits") << "x"
                                           << "１２"
                                           << "无效";
        QTest::newRow("negative") << "x"
                                  << "-5"
                                  << "无效";
        QTest::newRow("item of 51 characters") << QString(51, QChar(u'项')) << "5"
                                               << "项目名称不能超过50个字符";
    }

    void refusedSavesKeepTheDialogOpen()
    {
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        dialog.edt2->setText(item);
        dialog.edt3->setText(amount);
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(message), qPrintable(m_prompts.messages.first()));
        QVERIFY(dialog.isVisible());
        QVERIFY(row.isEmpty());
        QCOMPARE(storedEntry(id).item, QStringLiteral("房租"));
        QCOMPARE(storedEntry(id).money, 800.0);
        dialog.btn2Click();
    }

    void everyWayOutLeavesTheEntryAndFreesTheMainWindow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("Esc in the item field") << "escItem";
        QTest::newRow("Esc in the amount field") << "escAmount";
        QTest::newRow("close box") << "close";
    }

    void everyWayOutLeavesTheEntryAndFreesTheMainWindow()
    {
        QFETCH(QString, way);
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        QCOMPARE(QGuiApplication::modalWindow(), dialog.windowHandle());
        dialog.edt2->setText(QStringLiteral("changed"));
        dialog.edt3->setText(QStringLiteral("1"));
        if (way == "cancel")
            QTest::mouseClick(dialog.btn2, Qt::LeftButton);
        else if (way == "escItem")
            QTest::keyClick(dialog.edt2, Qt::Key_Escape);
        else if (way == "escAmount")
            QTest::keyClick(dialog.edt3, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(row.isEmpty());
        QCOMPARE(storedEntry(id).item, QStringLiteral("房租"));
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        QVERIFY(m_program->Form1->isEnabled());
    }

    void keyboardFlowNeverSaves()
    {
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.edt2->setFocus();
        dialog.edt3->clear();
        QTest::keyClick(dialog.edt2, Qt::Key_Return);
        QVERIFY(dialog.edt3->hasFocus());
        QTest::keyClicks(dialog.edt3, QStringLiteral("-1a2.5.,"));
        QCOMPARE(dialog.edt3->text(), QStringLiteral("12.5"));
        QTest::keyClick(dialog.edt3, Qt::Key_Up);
        QVERIFY(dialog.edt2->hasFocus());
        QTest::keyClick(dialog.edt2, Qt::Key_Down);
        QVERIFY(dialog.edt3->hasFocus());
        QTest::keyClick(dialog.edt3, Qt::Key_Return);
        QVERIFY(dialog.mmo1->hasFocus());
        dialog.mmo1->clear();
        QTest::keyClicks(dialog.mmo1, QStringLiteral("a"));
        QTest::keyClick(dialog.mmo1, Qt::Key_Return);
        QTest::keyClicks(dialog.mmo1, QStringLiteral("b"));
        QCOMPARE(dialog.mmo1->toPlainText(), QStringLiteral("a\nb"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(storedEntry(id).money, 800.0);
        // Only the save button, whose accelerator is Alt+S, saves.
        QCOMPARE(dialog.btn1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedEntry(id).money, 12.5);
        QCOMPARE(storedEntry(id).remark, QStringLiteral("a\nb"));
    }

    // The edit from a day list: the row keeps its place in a sorted list, the total follows, and
    // only that entry changes.
    void editingFromTheDayList()
    {
        const QDate day(2011, 4, 5);
        for (double money : {10.0, 9.99, 100.0})
            m_program->store.addEntry(entry(QStringLiteral("x"), money));
        Entry income = entry(QStringLiteral("工资"), 3000);
        income.type = Income;
        m_program->store.addEntry(income);
        EntryTab &tab = *m_program->Form1->ts1;
        tab.dtp->setDate(day);
        tab.load();
        tab.lv->headerClicked(3); // largest first: 100.00, 10.00, 9.99
        QCOMPARE(tab.lv->topLevelItem(1)->text(3), QStringLiteral("10.00"));
        tab.lv->topLevelItem(1)->setSelected(true);
        tab.lv->topLevelItem(2)->setSelected(true);
        QVERIFY(tab.actEd->isEnabled());
        tab.actEd->trigger();
        TFormEdList &dialog = *m_program->FormEdList;
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.edt1->text(), QStringLiteral("2011/4/5"));
        QCOMPARE(dialog.edt3->text(), QStringLiteral("10.00"));
        dialog.edt2->setText(QStringLiteral("it's"));
        dialog.edt3->setText(QStringLiteral("0.004"));
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(tab.lv->topLevelItem(1)->text(2), QStringLiteral("it's"));
        QCOMPARE(tab.lv->topLevelItem(1)->text(3), QStringLiteral("0.00"));
        QCOMPARE(tab.lv->topLevelItem(0)->text(3), QStringLiteral("100.00"));
        QCOMPARE(tab.lblHe->text(), QStringLiteral("合计：109.99"));
        QStringList stored;
        for (const Entry &e : m_program->store.dayEntries(m_user, Expense, day))
            stored << e.item + QLatin1Char('=') + QString::number(e.money);
        QCOMPARE(stored, QStringList({"it's=0", "x=9.99", "x=100"}));
        QCOMPARE(m_program->store.dayEntries(m_user, Income, day).value(0).money, 3000.0);
        // A reload shows the plain captions again.
        tab.load();
        QCOMPARE(captions(*tab.lv), QStringLiteral("|日期|项目|金额|备注"));
    }

    void anEntryGoneMeanwhileIsReported()
    {
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        QVERIFY(m_program->store.deleteEntry(id, m_user));
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(row.isEmpty());
        QVERIFY(m_program->store.dayEntries(m_user, Expense, QDate(2011, 4, 5)).isEmpty());
        dialog.btn2Click();
    }
};

QTEST_MAIN(TestJournalLists)
#include "test_journal_lists.moc"
