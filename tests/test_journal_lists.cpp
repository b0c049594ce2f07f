/*
 * Tests the journal's ledger lists and its entry edit dialog. Free helpers build the three list
 * kinds (day, day totals, detail) and fill them with small fixed rows. Data-driven slots then
 * click headers and compare either the joined captions or the row order read through ids. Every
 * test slot runs against a fresh Program that init builds over a temporary directory with the
 * database file deleted and one user logged in; cleanup drops it. Dialog tests store an entry,
 * open the dialog on it through openOn, drive its fields, and then check both the store and what
 * the saved callback received.
 */
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/dates.h"
#include "journal/entryeditdialog.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "lists/listsort.h"
#include "lists/rowicons.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedprompts.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Joins every column caption with '|'. An uncaptioned first column makes the string start with
// '|', an uncaptioned last column makes it end with one, and a sort arrow shows as part of its
// column's caption.
QString captions(LedgerList &list)
{
    QStringList result;
    for (int c = 0; c < list.columns().size(); ++c)
        result << list.caption(c);
    return result.join(QLatin1Char('|'));
}

// Reads the id cell of each row in display order. A list with no id column (idColumn() below 0, as
// in day totals) is read from column 1 instead.
QStringList ids(LedgerList &list)
{
    QStringList result;
    // Rows of no entry are told apart by their day.
    for (int i = 0; i < list.rowCount(); ++i)
        result << list.cellText(i, list.idColumn() >= 0 ? list.idColumn() : 1);
    return result;
}

std::unique_ptr<LedgerList> makeList(const QString &kind, Prompts &prompts)
{
    if (kind == QLatin1String("day"))
        return std::make_unique<LedgerList>(QStringLiteral("lv1"), dayListColumns(), true, prompts);
    if (kind == QLatin1String("totals"))
        return std::make_unique<LedgerList>(QStringLiteral("lvDay"), dayTotalsColumns(), false, prompts);
    // Any kind other than "day" or "totals" yields the detail list, so a misspelt kind still runs,
    // against details.
    return std::make_unique<LedgerList>(QStringLiteral("lvMX"), detailColumns(), true, prompts);
}

// An entry's row: id, record type, date, item, amount, remark.
LedgerRow entryRow(int id, int type, const char *date, const char *item, double money,
                   const char *remark = "")
{
    // makeEntry is given user 1 and the id is set afterwards, so the rows carry exactly the ids
    // the tests expect without going through the store.
    Entry e = makeEntry(1, type, dates::fromShortText(QString::fromUtf8(date)), QString::fromUtf8(item),
                        money, QString::fromUtf8(remark));
    e.id = id;
    return LedgerRow::fromEntry(e);
}

// The four rows are chosen so that text order and value order differ. As a date, 2011/10/1 sorts
// after 2011/4/30; as a number, 9.99 sorts below 10. The items mix cases (b, A, Z, a), and entry 2
// has an empty remark.
void fillDayList(LedgerList &list)
{
    list.appendRow(entryRow(1, Expense, "2011/4/5", "b", 10, "x"));
    list.appendRow(entryRow(2, Expense, "2011/4/3", "A", 9.99));
    list.appendRow(entryRow(3, Expense, "2011/4/30", "Z", 100, "y"));
    list.appendRow(entryRow(4, Expense, "2011/10/1", "a", 0.5, "z"));
}

// Day totals rows: a day with income and expenses, one with expenses only, one with income only.
void fillTotalsList(LedgerList &list)
{
    // A totals row carries no entry, only a day and optional income and expense; std::nullopt
    // leaves that cell empty.
    auto day = [](const char *date, std::optional<double> income, std::optional<double> expense) {
        LedgerRow row;
        row.icon = rowicons::Clock;
        row.date = dates::fromShortText(QString::fromUtf8(date));
        row.income = income;
        row.expense = expense;
        return row;
    };
    list.appendRow(day("2011/4/5", 120, 100));
    list.appendRow(day("2011/4/6", std::nullopt, 35.5));
    list.appendRow(day("2011/4/7", 0.5, std::nullopt));
}

// Two expenses and two incomes, with entries 1 and 2 on the same day, so a date sort also shows
// whether equal keys keep their insertion order.
void fillDetailList(LedgerList &list)
{
    list.appendRow(entryRow(1, Expense, "2011/4/5", "房租", 800));
    list.appendRow(entryRow(2, Income, "2011/4/5", "工资", 3000));
    list.appendRow(entryRow(3, Income, "2011/4/6", "奖金", 120));
    list.appendRow(entryRow(4, Expense, "2011/4/7", "书籍及音像", 20.5));
}

} // namespace

// Holds one Program per test. The helpers below the fields store and read entries for the
// logged-in user on 2011/4/5.
class TestJournalLists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Records the messages meant for the user instead of showing them; init replaces it before
    // each test, so message counts start at zero.
    ScriptedPrompts m_prompts;
    std::unique_ptr<Program> m_program;
    // Id of the user that init adds and logs in; every entry the tests store belongs to it.
    int m_user = 0;

    // Builds an expense on 2011/4/5 for the logged-in user, the day that storedEntry and openOn
    // work with.
    Entry entry(const QString &item, double money, const QString &remark = {})
    {
        return makeEntry(m_user, Expense, QDate(2011, 4, 5), item, money, remark);
    }

    // Opens the edit dialog on a stored entry; the callback records what the row would show.
    TFormEdList &openOn(int id, QStringList *savedRow)
    {
        // The shown values come from the stored entry, while the date text is fixed to the day
        // every dialog test uses.
        EditRequest request;
        const Entry stored = storedEntry(id);
        request.shown = LedgerRow::fromEntry(stored).shown();
        request.dateText = QStringLiteral("2011/4/5");
        // The callback runs only on a successful save and writes item, amount with two decimals,
        // and remark, so an empty savedRow proves nothing was saved.
        request.saved = [savedRow](const QString &item, double money, const QString &remark) {
            *savedRow = {item, QString::number(money, 'f', 2), remark};
        };
        // The dialog is reached through m_program, so the returned reference is usable only until
        // cleanup resets the Program.
        TFormEdList &dialog = *m_program->FormEdList;
        dialog.openEntry(m_program->Form1.get(), request);
        return dialog;
    }

    Entry storedEntry(int id)
    {
        // Looks only at the test user's expenses on 2011/4/5 and returns a default Entry when the
        // id is absent, as it is after a deletion.
        for (const Entry &e : m_program->store.dayEntries(m_user, Expense, QDate(2011, 4, 5)))
            if (e.id == id) return e;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        // Resetting the prompts and deleting db.mdb before building Program gives each test an
        // empty store, even though the temporary directory lives for the whole run.
        m_prompts = ScriptedPrompts();
        QFile::remove(m_dir.filePath(QStringLiteral("db.mdb")));
        m_program = std::make_unique<Program>(m_dir.path(), m_prompts);
        // The new user is logged in at once, so the dialog and tab tests act as that user.
        m_user = m_program->store.addUser(QStringLiteral("u"), QString());
        m_program->session.logIn(m_user);
    }

    void cleanup() { m_program.reset(); }

    // Each row gives a list kind, the columns clicked in order, and the expected joined captions.
    // The first-click direction depends on the column: the day list's date ascends but its amount
    // descends, while the detail date and both detail money columns descend. A repeated click
    // flips the arrow, a click on another column moves it, and a later return to a column starts
    // over at its first direction. Clicks on column 0 or on an uncaptioned column leave the
    // captions as they were.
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
        // For totals, date ascends and income descends on the first click; column 4 has no caption
        // and is ignored.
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

    // Header clicks alone change the captions; the list needs no rows for that.
    void headerClicksToggleCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, expected);
        auto list = makeList(kind, m_prompts);
        for (int column : clicks)
            list->headerClicked(column);
        QCOMPARE(captions(*list), expected);
    }

    // Worked for the day list, ids 1 to 4 have dates 4/5, 4/3, 4/30, 10/1, which ascend as 2, 1,
    // 3, 4 because they compare as dates. Their amounts 10, 9.99, 100, 0.5 descend as 3, 1, 2, 4
    // and ascend as 4, 2, 1, 3, compared as numbers. Empty money cells count as 0: detail expenses
    // ascending put incomes 2 and 3 before 20.5 and 800, and a totals income sort puts 4/6, which
    // has no income, last.
    void rowsSortByTheirKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("oldest day first") << "day" << QList<int>{1}
                                          << QStringList{QStringLiteral("2"), QStringLiteral("1"),
                                                         QStringLiteral("3"), QStringLiteral("4")};
        QTest::newRow("newest day first") << "day" << QList<int>{1, 1}
                                          << QStringList{QStringLiteral("4"), QStringLiteral("3"),
                                                         QStringLiteral("1"), QStringLiteral("2")};
        QTest::newRow("largest amount first") << "day" << QList<int>{3}
                                              << QStringList{QStringLiteral("3"), QStringLiteral("1"),
                                                             QStringLiteral("2"), QStringLiteral("4")};
        QTest::newRow("9.99 before 10.00 ascending") << "day" << QList<int>{3, 3}
                                                     << QStringList{QStringLiteral("4"), QStringLiteral("2"),
                                                                    QStringLiteral("1"), QStringLiteral("3")};
        // A and a compare equal and keep their order; b and Z fold to B and Z.
        QTest::newRow("items, ASCII case folded") << "day" << QList<int>{2}
                                                  << QStringList{QStringLiteral("2"), QStringLiteral("4"),
                                                                 QStringLiteral("1"), QStringLiteral("3")};
        // Remarks are '', x, y, z for ids 2, 1, 3, 4, so the empty remark sorts first.
        QTest::newRow("empty remark first") << "day" << QList<int>{4}
                                            << QStringList{QStringLiteral("2"), QStringLiteral("1"),
                                                           QStringLiteral("3"), QStringLiteral("4")};
        QTest::newRow("icon column keeps the order") << "day" << QList<int>{0}
                                                     << QStringList{QStringLiteral("1"), QStringLiteral("2"),
                                                                    QStringLiteral("3"), QStringLiteral("4")};
        // Dates descend; entries 1 and 2 share 2011/4/5 and keep their insertion order.
        QTest::newRow("detail: newest first") << "detail" << QList<int>{1}
                                              << QStringList{QStringLiteral("4"), QStringLiteral("3"),
                                                             QStringLiteral("1"), QStringLiteral("2")};
        // 3000 and 120 come first, then the two expenses, whose income is empty, in their old
        // order.
        QTest::newRow("detail: income before expenses")
            << "detail" << QList<int>{3}
            << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1"),
                           QStringLiteral("4")};
        QTest::newRow("detail: expenses ascending") << "detail" << QList<int>{4, 4}
                                                    << QStringList{QStringLiteral("2"), QStringLiteral("3"),
                                                                   QStringLiteral("4"), QStringLiteral("1")};
        // Totals rows have no id column, so ids reads their dates.
        QTest::newRow("totals: newest day first")
            << "totals" << QList<int>{1, 1}
            << QStringList{QStringLiteral("2011/4/7"), QStringLiteral("2011/4/6"),
                           QStringLiteral("2011/4/5")};
        QTest::newRow("totals: days without income last")
            << "totals" << QList<int>{2}
            << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("2011/4/7"),
                           QStringLiteral("2011/4/6")};
        QTest::newRow("totals: expenses ascending, an empty cell as 0")
            << "totals" << QList<int>{3, 3}
            << QStringList{QStringLiteral("2011/4/7"), QStringLiteral("2011/4/6"),
                           QStringLiteral("2011/4/5")};
        QTest::newRow("totals: the uncaptioned column keeps the order")
            << "totals" << QList<int>{4}
            << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("2011/4/6"),
                           QStringLiteral("2011/4/7")};
    }

    void rowsSortByTheirKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        // The list is filled for its kind before any click, and then the resulting id order is
        // compared.
        auto list = makeList(kind, m_prompts);
        if (kind == QLatin1String("day"))
            fillDayList(*list);
        else if (kind == QLatin1String("totals"))
            fillTotalsList(*list);
        else
            fillDetailList(*list);
        for (int column : clicks)
            list->headerClicked(column);
        QCOMPARE(ids(*list), order);
    }

    // Sorts descending by date, then clears, refills and calls resetCaptions. The captions lose
    // their arrow, rows stay in insertion order, and the next date click counts as a first click
    // again and ascends.
    void aReloadStartsOverWithPlainCaptions()
    {
        auto list = makeList(QStringLiteral("day"), m_prompts);
        fillDayList(*list);
        list->headerClicked(1);
        list->headerClicked(1);
        list->clear();
        fillDayList(*list);
        list->resetCaptions();
        QCOMPARE(captions(*list), QStringLiteral("|日期|项目|金额|备注"));
        QCOMPARE(ids(*list), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                          QStringLiteral("4")}));
        list->headerClicked(1);
        QCOMPARE(captions(*list), QStringLiteral("|↑日期|项目|金额|备注"));
    }

    // Rows 0 and 2 hold ids 1 and 3. After the amount sort (3, 1, 2, 4) those entries sit at rows
    // 0 and 1, so the selection followed the entries, not the positions.
    void sortingKeepsTheSelection()
    {
        auto list = makeList(QStringLiteral("day"), m_prompts);
        fillDayList(*list);
        list->setRowSelected(0, true); // id 1
        list->setRowSelected(2, true); // id 3
        list->headerClicked(3);
        QStringList selected;
        for (int row : list->selectedRowIndexes())
            selected << list->cellText(row, list->idColumn());
        QCOMPARE(selected, QStringList({QStringLiteral("3"), QStringLiteral("1")}));
    }

    // Many rows: a selection of every row survives a sort as one range, and a sort is no selection
    // change for those who follow the selection.
    void sortingManyRowsKeepsEverySelectedRow()
    {
        auto list = makeList(QStringLiteral("detail"), m_prompts);
        QList<LedgerRow> rows;
        // Builds 3000 rows: each i divisible by 3 is an income and the rest are expenses. Amounts
        // are (i * 7919) % 1000 / 4.0, so at most 999 / 4 = 249.75.
        for (int i = 0; i < 3000; ++i)
            rows.append(entryRow(i + 1, i % 3 ? Expense : Income, "2011/4/5", "x", (i * 7919) % 1000 / 4.0));
        list->setRows(rows);
        list->selectAll();
        // The spy starts after selectAll, so it counts only what the sort emits.
        QSignalSpy selectionChanges(list.get(), &LedgerList::rowSelectionChanged);
        list->headerClicked(4);
        QCOMPARE(selectionChanges.count(), 0);
        QCOMPARE(list->selectedRowIndexes().size(), 3000);
        // A single selection range shows the sort rebuilt the full selection as one block rather
        // than many pieces.
        QCOMPARE(list->selectionModel()->selection().size(), 1);
        // Largest expense first; income rows, whose expense cell is empty, last.
        QCOMPARE(list->cellText(0, 4), QStringLiteral("249.75"));
        QCOMPARE(list->row(2999).type, int(Income));

        // Every third row selected: the same rows are selected after the sort, wherever they went.
        list->clearSelection();
        QSet<int> chosen;
        // Rows are picked by their position after the first sort and remembered by entry id,
        // because the next sorts move them; 1000 rows are chosen.
        for (int i = 0; i < 3000; i += 3) {
            list->setRowSelected(i, true);
            chosen.insert(list->row(i).entryId);
        }
        list->headerClicked(1);
        list->headerClicked(3);
        QSet<int> after;
        for (int row : list->selectedRowIndexes())
            after.insert(list->row(row).entryId);
        QCOMPARE(after, chosen);
    }

    // Indices name positions before removal and may come unordered. The last two cases remove the
    // 50 odd rows and then all 100 rows; the latter leaves an empty list and no selection.
    void removingRowsKeepsTheOthersInOrder_data()
    {
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("one row") << QList<int>{3};
        QTest::newRow("a block and a row, unordered") << QList<int>{40, 10, 11, 12};
        QTest::newRow("scattered rows") << [] {
            QList<int> every;
            for (int i = 1; i < 100; i += 2)
                every << i;
            return every;
        }();
        QTest::newRow("every row") << [] {
            QList<int> every;
            for (int i = 0; i < 100; ++i)
                every << i;
            return every;
        }();
    }

    void removingRowsKeepsTheOthersInOrder()
    {
        QFETCH(QList<int>, removed);
        auto list = makeList(QStringLiteral("day"), m_prompts);
        QList<LedgerRow> rows;
        // Entry i + 1 has amount i, so after the descending amount sort row i shows id 100 - i,
        // and rows 5 and 6 are ids 95 and 94.
        for (int i = 0; i < 100; ++i)
            rows.append(entryRow(i + 1, Expense, "2011/4/5", "x", i));
        list->setRows(rows);
        list->headerClicked(3); // largest first: row i holds entry 100 - i
        // Rows 5 and 6 stay selected, unless removed.
        list->setRowSelected(5, true);
        list->setRowSelected(6, true);
        QStringList expected;
        QStringList expectedSelected;
        // Walks the old positions and skips removed ones, so the surviving rows must keep their
        // relative order.
        for (int i = 0; i < 100; ++i) {
            if (removed.contains(i)) continue;
            expected << QString::number(100 - i);
            if (i == 5 || i == 6) expectedSelected << QString::number(100 - i);
        }
        list->removeRows(removed);
        QCOMPARE(ids(*list), expected);
        QStringList selected;
        for (int row : list->selectedRowIndexes())
            selected << list->cellText(row, list->idColumn());
        QCOMPARE(selected, expectedSelected);
    }

    void theModelKeepsQtsRulesThroughEveryChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("day list") << "day";
        QTest::newRow("day totals, no id column") << "totals";
        QTest::newRow("details") << "detail";
    }

    // Qt's own checker watches every signal of the list's model while the list resets, sorts, and
    // removes rows one block at a time and many at once; the current row follows its row.
    void theModelKeepsQtsRulesThroughEveryChange()
    {
        QFETCH(QString, kind);
        auto list = makeList(kind, m_prompts);
        QAbstractItemModel *model = list->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<LedgerRow> rows;
        const char *days[] = {"2011/4/5", "2011/4/3", "2011/10/1", "2011/4/30"};
        // 120 rows cycle through four days, two items, two types and empty or set remarks, so
        // every sortable column has both ties and distinct keys.
        for (int i = 0; i < 120; ++i)
            rows.append(entryRow(i + 1, i % 3 ? Expense : Income, days[i % 4], i % 2 ? "b" : "A",
                                 (i * 37) % 100 / 4.0, i % 5 ? "" : "x"));
        list->setRows(rows);
        QCOMPARE(model->rowCount(), 120);
        // Row 7 is made both current and selected; its entry id is checked after every sort.
        const int current = 7;
        list->setCurrentIndex(model->index(current, 1));
        list->setRowSelected(current, true);
        const int currentId = list->row(current).entryId;
        // Day totals have one column fewer, so column 4 is clicked only for the other kinds.
        const QList<int> sortable =
            kind == QLatin1String("totals") ? QList<int>{1, 2, 3} : QList<int>{1, 2, 3, 4};
        for (int column : sortable) {
            list->headerClicked(column);
            list->headerClicked(column);
            QCOMPARE(list->row(list->currentIndex().row()).entryId, currentId);
        }
        // After six or eight sorts, the only selected row is still the current one.
        QCOMPARE(list->selectedRowIndexes(), QList<int>{list->currentIndex().row()});

        // The model's own sort orders as a header click on the same column does.
        auto twin = makeList(kind, m_prompts);
        twin->setRows(list->rows());
        twin->headerClicked(1);
        // The twin's first click on column 1 shows that column's first direction through its
        // arrow, and that direction then drives model->sort.
        const bool ascending = twin->caption(1).startsWith(QStringLiteral("↑"));
        model->sort(1, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCOMPARE(ids(*list), ids(*twin));
        QCOMPARE(list->row(list->currentIndex().row()).entryId, currentId);
        const QStringList before = ids(*list);
        model->sort(0, Qt::DescendingOrder); // the icon column has no key
        QCOMPARE(ids(*list), before);

        // Rows 0 to 2 and row 50 form two blocks: 120 - 4 = 116 rows remain.
        list->removeRows({0, 1, 2, 50}); // two blocks
        QCOMPARE(model->rowCount(), 116);
        // Every fourth row from 0 to 112 gives 29 rows, leaving 116 - 29 = 87.
        QList<int> scattered;
        for (int i = 0; i < 116; i += 4)
            scattered << i; // more blocks than are removed one by one
        list->removeRows(scattered);
        QCOMPARE(model->rowCount(), 87);
        // An append, a replacement, a sort, a clear and a click on the empty list all still run
        // under the tester.
        list->appendRow(entryRow(500, Expense, "2011/4/5", "z", 1));
        list->setRow(0, entryRow(501, Income, "2011/4/6", "y", 2));
        list->headerClicked(sortable.last());
        list->clear();
        QCOMPARE(model->rowCount(), 0);
        list->headerClicked(1);
    }

    // Overview rows keep their amount in the cell that held it.
    void anEditedAmountStaysInItsCell()
    {
        LedgerRow income = entryRow(1, Income, "2011/4/5", "工资", 3000);
        LedgerRow expense = entryRow(2, Expense, "2011/4/5", "房租", 800);
        // setAmount replaces the amount after each row is built. The income's 12.50 stays in
        // column 3 and the expense's 7.00 in column 4, each with the other money cell empty.
        income.setAmount(12.5);
        expense.setAmount(7);
        auto list = makeList(QStringLiteral("detail"), m_prompts);
        list->setRows({income, expense});
        QCOMPARE(ids(*list), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(list->cellText(0, 3), QStringLiteral("12.50"));
        QCOMPARE(list->cellText(0, 4), QString());
        QCOMPARE(list->cellText(1, 3), QString());
        QCOMPARE(list->cellText(1, 4), QStringLiteral("7.00"));
        QCOMPARE(list->row(1).shown().amountText, QStringLiteral("7.00"));
    }

    // What a screen reader reads: the cells' texts, and the icon's meaning.
    void screenReadersReadTheCells()
    {
        auto list = makeList(QStringLiteral("day"), m_prompts);
        list->appendRow(entryRow(7, Income, "2011/4/5", "工资", 3000, "四月"));
        list->appendRow(entryRow(8, Expense, "2011/4/5", "房租", 800));
        // The list must be shown and exposed before its accessibility table reports cells.
        list->resize(600, 200);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list.get());
        QVERIFY(view);
        QAccessibleTableInterface *table = view->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        // A missing cell reads as "(none)", so the comparison fails with a readable value instead
        // of dereferencing null.
        auto cell = [table](int row, int column) {
            QAccessibleInterface *c = table->cellAt(row, column);
            return c ? c->text(QAccessible::Name) : QStringLiteral("(none)");
        };
        QCOMPARE(cell(0, 1), QStringLiteral("2011/4/5"));
        QCOMPARE(cell(0, 2), QStringLiteral("工资"));
        QCOMPARE(cell(0, 3), QStringLiteral("3000.00"));
        QCOMPARE(cell(0, 4), QStringLiteral("四月"));
        // Column 0 shows an icon, yet its accessible name differs for the income row and the
        // expense row.
        QCOMPARE(cell(0, 0), QStringLiteral("收入"));
        QCOMPARE(cell(1, 0), QStringLiteral("支出"));
        QCOMPARE(table->columnDescription(1), QStringLiteral("日期"));
    }

    void rowsAreStripedByPosition()
    {
        auto list = makeList(QStringLiteral("day"), m_prompts);
        fillDayList(*list);
        list->resize(600, 200);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // The amount sort moves the entries, and row 2 is selected. The expected colours show that
        // stripes go by display position: white on even rows, #f2f2f2 on odd rows, and the
        // selection colour on the selected row.
        list->headerClicked(3);
        list->setRowSelected(2, true);
        const QImage image = list->viewport()->grab().toImage();
        auto colourOfRow = [&](int row) {
            const QRect rect = list->rowRect(row);
            // Samples each row at mid-height, 6 pixels in from its right edge.
            return image.pixelColor(rect.right() - 6, rect.center().y()).name();
        };
        QCOMPARE(colourOfRow(0), QStringLiteral("#ffffff"));
        QCOMPARE(colourOfRow(1), QStringLiteral("#f2f2f2"));
        QCOMPARE(colourOfRow(2), QStringLiteral("#8e8e8e"));
        QCOMPARE(colourOfRow(3), QStringLiteral("#f2f2f2"));
        QCOMPARE(list->rowRect(0).height(), 20);
    }

    void savingWritesTheEntry_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // Amounts are rounded to cents before they are stored. 12.3456 becomes 12.35, 0.005 rounds
        // up to 0.01, and a trailing point as in "12." is accepted as 12.00.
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
        // The entry starts at 800 with a remark, so each saved field differs from what was stored.
        const int id = m_program->store.addEntry(entry(QStringLiteral("房租"), 800, QStringLiteral("旧")));
        QStringList row;
        TFormEdList &dialog = openOn(id, &row);
        QVERIFY(dialog.isVisible());
        // The date comes from request.dateText and cannot be edited.
        QCOMPARE(dialog.edt1->text(), QStringLiteral("2011/4/5"));
        QVERIFY(!dialog.edt1->isEnabled());
        // Quotes, apostrophes and a line break must reach the store unchanged.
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
        // The callback receives the same item and remark, plus the rounded amount printed with two
        // decimals.
        QCOMPARE(row, QStringList({e.item, shown, e.remark}));
    }

    void refusedSavesKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // Each case must produce exactly one message containing the given text: an empty amount,
        // letters, full-width digits, a minus sign, or an item of 51 characters.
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
        // A refused save neither calls the callback nor changes the store, and the dialog stays
        // visible for another try.
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(message), qPrintable(m_prompts.messages.first()));
        QVERIFY(dialog.isVisible());
        QVERIFY(row.isEmpty());
        QCOMPARE(storedEntry(id).item, QStringLiteral("房租"));
        QCOMPARE(storedEntry(id).money, 800.0);
        // Leaves the still-open dialog through btn2Click.
        dialog.btn2Click();
    }

    void everyWayOutLeavesTheEntryAndFreesTheMainWindow_data()
    {
        QTest::addColumn<QString>("way");
        // Covers the cancel button, Esc in either field, and closing the window.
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
        // While it is open, the dialog is the application's modal window.
        QCOMPARE(QGuiApplication::modalWindow(), dialog.windowHandle());
        // Both fields are changed first, so every way out must discard typed edits.
        dialog.edt2->setText(QStringLiteral("changed"));
        dialog.edt3->setText(QStringLiteral("1"));
        if (way == QLatin1String("cancel"))
            QTest::mouseClick(dialog.btn2, Qt::LeftButton);
        else if (way == QLatin1String("escItem"))
            QTest::keyClick(dialog.edt2, Qt::Key_Escape);
        else if (way == QLatin1String("escAmount"))
            QTest::keyClick(dialog.edt3, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(row.isEmpty());
        QCOMPARE(storedEntry(id).item, QStringLiteral("房租"));
        // After every way out, no modal window remains and the main window is enabled again.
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
        // Return moves the focus from the item field to the amount field.
        QTest::keyClick(dialog.edt2, Qt::Key_Return);
        QVERIFY(dialog.edt3->hasFocus());
        // Typed characters are filtered: the minus, the letter, the second point and the comma are
        // dropped, leaving 12.5.
        QTest::keyClicks(dialog.edt3, QStringLiteral("-1a2.5.,"));
        QCOMPARE(dialog.edt3->text(), QStringLiteral("12.5"));
        // Up and Down move between the item and amount fields. Return in the amount field moves to
        // the remark, where Return inserts a line break instead of saving.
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
        // None of these keys saved anything; the stored amount is still 800.
        QCOMPARE(storedEntry(id).money, 800.0);
        // Only the save button, whose accelerator is Alt+S, saves.
        QCOMPARE(dialog.btn1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
        // A click on the save button then stores the typed 12.5 and the two-line remark.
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
        // Three expenses and one income of 3000 share the day.
        for (double money : {10.0, 9.99, 100.0})
            m_program->store.addEntry(entry(QStringLiteral("x"), money));
        Entry income = entry(QStringLiteral("工资"), 3000);
        income.type = Income;
        m_program->store.addEntry(income);
        EntryTab &tab = *m_program->Form1->ts1;
        tab.dtp->setDate(day);
        tab.load();
        tab.lv->headerClicked(3); // largest first: 100.00, 10.00, 9.99
        QCOMPARE(tab.lv->cellText(1, 3), QStringLiteral("10.00"));
        // Rows 1 and 2 are selected; the amount field shows 10.00, so the dialog opened on the
        // entry in row 1.
        tab.lv->setRowSelected(1, true);
        tab.lv->setRowSelected(2, true);
        QVERIFY(tab.actEd->isEnabled());
        tab.actEd->trigger();
        TFormEdList &dialog = *m_program->FormEdList;
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.edt1->text(), QStringLiteral("2011/4/5"));
        QCOMPARE(dialog.edt3->text(), QStringLiteral("10.00"));
        dialog.edt2->setText(QStringLiteral("it's"));
        // 0.004 rounds down to 0.00, which would now sort last, yet the edited row stays at index
        // 1.
        dialog.edt3->setText(QStringLiteral("0.004"));
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(tab.lv->cellText(1, 2), QStringLiteral("it's"));
        QCOMPARE(tab.lv->cellText(1, 3), QStringLiteral("0.00"));
        QCOMPARE(tab.lv->cellText(0, 3), QStringLiteral("100.00"));
        // The total now adds 100 + 9.99 + 0 = 109.99.
        QCOMPARE(tab.lblHe->text(), QStringLiteral("合计：109.99"));
        QStringList stored;
        // The edited entry is listed first, where the 10 was stored first; QString::number prints
        // 0 and 100 without decimals.
        for (const Entry &e : m_program->store.dayEntries(m_user, Expense, day))
            stored << e.item + QLatin1Char('=') + QString::number(e.money);
        QCOMPARE(stored,
                 QStringList({QStringLiteral("it's=0"), QStringLiteral("x=9.99"), QStringLiteral("x=100")}));
        // The income of 3000 on the same day is untouched.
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
        // Deletes the entry behind the open dialog before saving.
        QVERIFY(deleteEntryById(m_program->db, id, m_user));
        // The save then gives one message, calls no callback and does not bring the entry back.
        QTest::mouseClick(dialog.btn1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(row.isEmpty());
        QVERIFY(m_program->store.dayEntries(m_user, Expense, QDate(2011, 4, 5)).isEmpty());
        dialog.btn2Click();
    }
};

// QTEST_MAIN supplies main, creates the application the widgets need, and runs every private slot
// with init and cleanup around each test. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestJournalLists)
#include "test_journal_lists.moc"
