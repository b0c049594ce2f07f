/*
 * Qt Test cases drive the journal window's expense and income tabs as a user would, then check the
 * ledger file, the day lists, their totals and the prompts shown. Each test starts a fresh program
 * through ProgramFixture in init: both dates are set to kDay, both lists are loaded, and cbb1 gets
 * the focus. The test then acts with keys, mouse clicks or actions. Entries made with addStored go
 * straight to the store, so the window shows them only after a reload. m_prompts records the
 * messages and questions the program shows, and answers questions from a list the test fills
 * before acting. storedRows reads the ledger file back, so the checks see what was written rather
 * than what the window shows.
 */
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/apperror.h"
#include "base/dates.h"
#include "journal/amount.h"
#include "journal/entryeditdialog.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "lists/rowicons.h"
#include "store/database.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "tests/support/scriptedprompts.h"
#include "ui/updown.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace
{

// The starting day of both tabs in every test. It is stored as "2011-04-26" and shown in the lists
// as "2011/4/26", without leading zeros.
const QDate kDay(2011, 4, 26);

// The cells of a row as shown, the hidden id last.
QStringList cells(const LedgerList *list, int row)
{
    QStringList result;
    // Runs from 1 through columns().size() inclusive, so column 0 is skipped; iconImage reads that
    // column's decoration. With the five strings the tests compare, this covers columns 1 to 5,
    // and the id sits in column 5, which dayListShowsOwnEntriesOfItsType checks is hidden.
    for (int c = 1; c <= list->columns().size(); ++c)
        result << list->cellText(row, c);
    return result;
}

// Every row top to bottom in list order, so a whole list can be compared against a literal in one
// QCOMPARE.
QList<QStringList> listRows(const LedgerList *list)
{
    QList<QStringList> result;
    for (int i = 0; i < list->rowCount(); ++i)
        result << cells(list, i);
    return result;
}

// A double click as the mouse makes it: a click, then the second press that the system reports
// as the double click.
void doubleClick(LedgerList *list, QPoint at)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QImage iconImage(const LedgerList *list, int row)
{
    // Renders the row's icon at the rowicons size and converts it to one fixed pixel format, so
    // the equality checks against rowicons::image compare pixels in the same format.
    return list->model()
        ->index(row, 0)
        .data(Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(QSize(rowicons::kWidth, rowicons::kHeight))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Qt Test runs each private slot as a test, calling init before it and cleanup after it. A slot
// ending in _data fills a table, and the slot of the same name without the suffix runs once for
// each of its rows.
class TestJournal : public QObject, ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void amountKeysTyped_data();
    void amountKeysTyped();
    void amountShortcutsDoNothing();
    void rowImagesAreDistinctFigures();

    void addFromTheKeyboard();
    void addStoresAndShowsAmounts_data();
    void addStoresAndShowsAmounts();
    void addOnIncomeTab();
    void entryIdsFillGapsOfAnyUser();
    void addRefusesAmountThatIsNoNumber_data();
    void addRefusesAmountThatIsNoNumber();
    void addRefusesLongItem();
    void addCondition();
    void enterInRemarkNeedsItemAndAmount_data();
    void enterInRemarkNeedsItemAndAmount();
    void keyboardFlow_data();
    void keyboardFlow();
    void enterInItemBoxAddsNothingToItsList();

    void itemPicker();

    void dayListShowsOwnEntriesOfItsType();
    void otherUserSeesOwnEntries();
    void stepperReloadsAndStopsAtItsRange();
    void datePickerReloads();
    void deleteOneAsksNothing();
    void deleteSeveralAsks_data();
    void deleteSeveralAsks();
    void deleteNeverTouchesAnotherUsersEntry();
    void aCancelledDeleteKeepsEverything();
    void actionsFollowSelection();
    void contextMenu();
    void doubleClickWithoutSelectionDoesNothing();
    void editOpensDialogOnFirstSelectedRow();

    void amountLimit_data();
    void amountLimit();
    void staleRowChangesNothing_data();
    void staleRowChangesNothing();
    void failedReloadEmptiesTheList();

private:
    EntryTab *expenseTab() const { return m_program->Form1->ts1; }
    EntryTab *incomeTab() const { return m_program->Form1->ts2; }
    // Sends a key to whatever has the focus, as the keyboard would.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    // Writes an entry through the store, not the window, and returns the id addEntry gave it. The
    // lists change only after the next load action or date change.
    int addStored(int user, RecordType type, QDate day, const QString &item, double money,
                  const QString &remark = QString());
};

void TestJournal::init()
{
    // A failed QVERIFY inside a helper returns only from that helper. The checks of
    // currentTestFailed stop init here, so the steps that follow do not run on a program that did
    // not start.
    startProgram();
    if (QTest::currentTestFailed()) return;
    showMainWindow();
    if (QTest::currentTestFailed()) return;
    TForm1 *form = m_program->Form1.get();
    // Both dates are set, and both lists loaded explicitly, so both lists and totals show kDay
    // before any test begins.
    form->dtp1->setDate(kDay);
    form->dtp2->setDate(kDay);
    form->actLoadOutExecute();
    form->actLoadInExecute();
    // Tests that start typing at once, such as addFromTheKeyboard and addCondition, rely on cbb1
    // having the focus. The QCOMPARE fails if the window could not take it.
    form->cbb1->setFocus();
    QCOMPARE(QApplication::focusWidget(), form->cbb1);
}

void TestJournal::cleanup()
{
    stopProgram();
}

void TestJournal::press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    // If nothing has the focus, this marks the test failed and returns from press only, so the
    // caller's later checks still run and report as well.
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

void TestJournal::type(const QString &text)
{
    for (const QChar c : text) {
        // The focus is looked up again for each character, so the text keeps following the widget
        // that has the focus.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // QTest only spells out Latin-1; other characters come as keys carrying their text.
        if (c.unicode() < 0x80)
            QTest::keyClick(focus, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

int TestJournal::addStored(int user, RecordType type, QDate day, const QString &item, double money,
                           const QString &remark)
{
    // makeEntry builds the entry from the fixture's support code, and addEntry returns the new id.
    // Tests rely on the ids running 1, 2, 3 in the order of the calls, except where a deleted id
    // is reused.
    return m_program->store.addEntry(makeEntry(user, type, day, item, money, remark));
}

// --- the amount: filter, reading, showing ---

void TestJournal::amountKeysTyped_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectionStart"); // -1: caret at the end, no selection
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");

    // Each row sets the field to before and places the caret or selection, types typed one
    // character at a time, and expects after. The rows expect the following: a point is refused in
    // an empty field, as a second point, in front of digits, or over a whole selection. A zero is
    // refused in front of existing digits and after a lone 0. A 5 after 0 is kept as "05". Minus,
    // comma, letters, spaces, plus and full-width digits are all dropped.
    QTest::newRow("point into an empty field") << "" << -1 << 0 << "."
                                               << "";
    QTest::newRow("point after 12") << "12" << -1 << 0 << "."
                                    << "12.";
    QTest::newRow("second point") << "12." << -1 << 0 << "."
                                  << "12.";
    QTest::newRow("zero into an empty field") << "" << -1 << 0 << "0"
                                              << "0";
    QTest::newRow("second zero") << "" << -1 << 0 << "00"
                                 << "0";
    QTest::newRow("0.05 typed") << "" << -1 << 0 << "0.05"
                                << "0.05";
    QTest::newRow("zero in front of 5") << "5" << 0 << 0 << "0"
                                        << "5";
    QTest::newRow("point in front of 5") << "5" << 0 << 0 << "."
                                         << "5";
    QTest::newRow("5 after 0") << "0" << -1 << 0 << "5"
                               << "05";
    QTest::newRow("123 selected then 0") << "123" << 0 << 3 << "0"
                                         << "0";
    QTest::newRow("123 selected then point") << "123" << 0 << 3 << "."
                                             << "123";
    QTest::newRow("point replacing a selected point") << "1.5" << 1 << 1 << "."
                                                      << "1.5";
    QTest::newRow("zero after 10") << "10" << -1 << 0 << "0"
                                   << "100";
    QTest::newRow("minus and comma") << "" << -1 << 0 << "-1,2"
                                     << "12";
    QTest::newRow("letters and spaces") << "7" << -1 << 0 << "a b+e"
                                        << "7";
    // The full-width digits are not ASCII, so type() sends them as Key_unknown events carrying the
    // text. The row shows they are refused like the other characters.
    QTest::newRow("full-width digits") << "" << -1 << 0 << "１２"
                                       << "";
}

void TestJournal::amountKeysTyped()
{
    QFETCH(QString, before);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, typed);
    QFETCH(QString, after);

    QLineEdit *edt1 = m_program->Form1->edt1;
    edt1->setFocus();
    edt1->setText(before);
    if (selectionStart >= 0) {
        edt1->setCursorPosition(selectionStart);
        if (selectionLength > 0) edt1->setSelection(selectionStart, selectionLength);
    }
    type(typed);
    QCOMPARE(edt1->text(), after);

    // The core rule alone agrees with what the field did for single characters.
    if (typed.size() == 1) {
        // A selectionStart of -1 means the caret is at the end of before. For example, "10" gives
        // a caret of 2.
        const int caret = selectionStart < 0 ? int(before.size()) : selectionStart;
        const QChar kept = FilterAmountKey(before, caret, selectionLength, typed[0]);
        // FilterAmountKey returns a null QChar when it refuses a character. It must keep the
        // character exactly when the field's result equals before with the character spliced in at
        // the caret, replacing the selection. For "zero after 10", "10" plus "0" gives "100",
        // which equals after, so the character must be kept. For "123 selected then point", the
        // splice gives ".", which differs from "123", so it must be refused.
        QCOMPARE(!kept.isNull(), after == before.left(caret) + typed + before.mid(caret + selectionLength));
    }
}

void TestJournal::amountShortcutsDoNothing()
{
    QLineEdit *edt1 = m_program->Form1->edt1;
    edt1->setFocus();
    // A known clipboard text shows up both ways: a working paste would add "abc" to the field, and
    // a working cut or copy would replace it.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    type(QStringLiteral("123"));

    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edt1->text(), QStringLiteral("123"));
    press(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A must not select the text.
    QVERIFY(!edt1->hasSelectedText());
    // The selection is made in code so that Ctrl+X and Ctrl+C have something to act on. The
    // unchanged text and clipboard then show that neither one worked.
    edt1->selectAll();
    press(Qt::Key_X, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(edt1->text(), QStringLiteral("123"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));

    // The editing and moving keys keep working.
    press(Qt::Key_End);
    // Trace of the steps: "123" with End then Backspace gives "12". Home then Delete gives "2".
    // Right puts the caret after the 2, and ".5" gives "2.5". Two Left presses put the caret after
    // the 2, and the 0 goes in between to make "20.5". It is accepted because it does not go in
    // front of all the digits.
    press(Qt::Key_Backspace);
    QCOMPARE(edt1->text(), QStringLiteral("12"));
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    QCOMPARE(edt1->text(), QStringLiteral("2"));
    press(Qt::Key_Right);
    type(QStringLiteral(".5"));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    type(QStringLiteral("0"));
    QCOMPARE(edt1->text(), QStringLiteral("20.5"));
}

void TestJournal::rowImagesAreDistinctFigures()
{
    QList<QImage> images;
    // Each of the kCount images must be 16 by 20, with a dark corner pixel and at least one
    // near-white pixel. No image may equal an earlier one.
    for (int i = 0; i < rowicons::kCount; ++i) {
        const QImage image = rowicons::image(i);
        QCOMPARE(image.size(), QSize(16, 20));
        // Dark grey ground in the corner, some white figure on it.
        QVERIFY(qGray(image.pixel(0, 0)) < 100);
        bool white = false;
        // The scan stops at the first pixel whose grey level is above 230.
        for (int y = 0; y < image.height() && !white; ++y) {
            for (int x = 0; x < image.width() && !white; ++x)
                white = qGray(image.pixel(x, y)) > 230;
        }
        QVERIFY2(white, qPrintable(QStringLiteral("image %1 has no white figure").arg(i)));
        // QList::contains compares with QImage equality, so two images with the same pixels count
        // as a repeat.
        QVERIFY(!images.contains(image));
        images << image;
    }
    QVERIFY(rowicons::image(5).isNull());
}

// --- adding ---

void TestJournal::addFromTheKeyboard()
{
    TForm1 *form = m_program->Form1.get();
    // The path the keyboard takes: Return in cbb1 moves to edt1, Return in edt1 moves to edtExp1,
    // and Return in edtExp1 adds. The remark holds an apostrophe and a double quote, so the store
    // must keep quote characters unchanged.
    type(QStringLiteral("书籍及音像"));
    press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form->edt1);
    type(QStringLiteral("20.5"));
    press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form->edtExp1);
    type(QStringLiteral("读者'合订本\""));
    press(Qt::Key_Return);

    // No message prompt means the add passed every check the program makes.
    QVERIFY(m_prompts->messages.isEmpty());
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].id, 1);
    QCOMPARE(rows[0].type, int(Expense));
    QCOMPARE(rows[0].user, m_userA);
    // The stored date is ISO text, while the list shows the same day as 2011/4/26.
    QCOMPARE(rows[0].date, QStringLiteral("2011-04-26"));
    QCOMPARE(rows[0].item, QStringLiteral("书籍及音像"));
    QCOMPARE(rows[0].money, 20.5);
    QCOMPARE(rows[0].remark, QStringLiteral("读者'合订本\""));

    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("书籍及音像"),
                                  QStringLiteral("20.50"), QStringLiteral("读者'合订本\""),
                                  QStringLiteral("1")}}));
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：20.50"));
    // After an add, all three fields are empty, the add button is disabled again, the focus is
    // back in cbb1, and the date is unchanged, ready for the next entry.
    QVERIFY(form->cbb1->currentText().isEmpty());
    QVERIFY(form->edt1->text().isEmpty());
    QVERIFY(form->edtExp1->text().isEmpty());
    QVERIFY(!form->ts1->btnAdd->isEnabled());
    QCOMPARE(QApplication::focusWidget(), form->cbb1);
    QCOMPARE(form->dtp1->date(), kDay);

    // The next one lands at the end of the list and in the total, through the button this time.
    type(QStringLiteral("早午晚餐"));
    press(Qt::Key_Return);
    type(QStringLiteral("12"));
    // The button is enabled once both the item and the amount are non-empty. The remark is not
    // needed.
    QVERIFY(form->ts1->btnAdd->isEnabled());
    QTest::mouseClick(form->ts1->btnAdd, Qt::LeftButton);
    QCOMPARE(form->lv1->rowCount(), 2);
    QCOMPARE(cells(form->lv1, 1),
             (QStringList{QStringLiteral("2011/4/26"), QStringLiteral("早午晚餐"), QStringLiteral("12.00"),
                          QStringLiteral(""), QStringLiteral("2")}));
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：32.50"));
    QCOMPARE(iconImage(form->lv1, 1), rowicons::image(rowicons::Cart));
}

void TestJournal::addStoresAndShowsAmounts_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<double>>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("total");

    // The list shows each amount with two decimals, while the stored double keeps what was typed.
    // The total adds the amounts as shown: two entries of 0.005 are each shown as 0.01 and total
    // 0.02, not 0.01. Two entries of 0.004 are each shown as 0.00 and total 0.00.
    QTest::newRow("288.8") << QStringList{QStringLiteral("288.8")} << QList<double>{288.8}
                           << QStringList{QStringLiteral("288.80")} << "合计：288.80";
    QTest::newRow("whole 12") << QStringList{QStringLiteral("12")} << QList<double>{12}
                              << QStringList{QStringLiteral("12.00")} << "合计：12.00";
    QTest::newRow("point last") << QStringList{QStringLiteral("12.")} << QList<double>{12}
                                << QStringList{QStringLiteral("12.00")} << "合计：12.00";
    QTest::newRow("two of 0.004") << QStringList{QStringLiteral("0.004"), QStringLiteral("0.004")}
                                  << QList<double>{0.004, 0.004}
                                  << QStringList{QStringLiteral("0.00"), QStringLiteral("0.00")}
                                  << "合计：0.00";
    QTest::newRow("total of shown amounts")
        << QStringList{QStringLiteral("0.005"), QStringLiteral("0.005")} << QList<double>{0.005, 0.005}
        << QStringList{QStringLiteral("0.01"), QStringLiteral("0.01")} << "合计：0.02";
    // Added in whole cents: exact to the cent even where the sum of the doubles is not.
    QTest::newRow("total beyond the largest amount")
        << QStringList{QStringLiteral("23456789012345.67"), QStringLiteral("23456789012345.67"),
                       QStringLiteral("23456789012345.67")}
        << QList<double>{23456789012345.67, 23456789012345.67, 23456789012345.67}
        << QStringList{QStringLiteral("23456789012345.67"), QStringLiteral("23456789012345.67"),
                       QStringLiteral("23456789012345.67")}
        << "合计：70370367037037.01";
}

void TestJournal::addStoresAndShowsAmounts()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<double>, stored);
    QFETCH(QStringList, shown);
    QFETCH(QString, total);

    TForm1 *form = m_program->Form1.get();
    // The fields are filled in code and the add runs directly, so the button's enabled state and
    // the keyboard play no part.
    for (const QString &amount : typed) {
        form->cbb1->setEditText(QStringLiteral("交通"));
        form->edt1->setText(amount);
        form->actAddOutExecute();
    }
    QVERIFY(m_prompts->messages.isEmpty());
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), stored.size());
    QStringList shownCells;
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].money, stored[i]);
        // The amount must come back from the file with the storage class real, not as text or an
        // integer.
        QCOMPARE(rows[i].moneyType, QStringLiteral("real"));
        shownCells << form->lv1->cellText(i, 3);
    }
    QCOMPARE(shownCells, shown);
    QCOMPARE(form->lblHe1->text(), total);
}

void TestJournal::addOnIncomeTab()
{
    TForm1 *form = m_program->Form1.get();
    // Index 0 of pgc1 holds the income tab, whose fields are cbb2, edt2 and edtExp2.
    form->pgc1->setCurrentIndex(0);
    form->cbb2->setFocus();
    type(QStringLiteral("亲属赠与金"));
    // Down steps from the item to the amount and on to the remark. The keypad Enter then adds, as
    // Return does in the expense tab.
    press(Qt::Key_Down);
    type(QStringLiteral("288.8"));
    press(Qt::Key_Down);
    type(QStringLiteral("丈母娘给的"));
    press(Qt::Key_Enter);

    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].type, int(Income));
    QCOMPARE(listRows(form->lv2), (QList<QStringList>{{QStringLiteral("2011/4/26"),
                                                       QStringLiteral("亲属赠与金"), QStringLiteral("288.80"),
                                                       QStringLiteral("丈母娘给的"), QStringLiteral("1")}}));
    // Income rows carry the Smile image, where expense rows carry Cart.
    QCOMPARE(iconImage(form->lv2, 0), rowicons::image(rowicons::Smile));
    QCOMPARE(form->lblHe2->text(), QStringLiteral("合计：288.80"));
    // The income add leaves the expense list empty, and the focus returns to cbb2 rather than
    // cbb1.
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(QApplication::focusWidget(), form->cbb2);
}

void TestJournal::entryIdsFillGapsOfAnyUser()
{
    TForm1 *form = m_program->Form1.get();
    // Adds an expense of 1 for 交通 through the window and returns the entryId of the list's last
    // row. This relies on a new entry appearing at the end of the day's list.
    auto addThroughWindow = [form] {
        form->cbb1->setEditText(QStringLiteral("交通"));
        form->edt1->setText(QStringLiteral("1"));
        form->actAddOutExecute();
        return form->lv1->row(form->lv1->rowCount() - 1).entryId;
    };
    // Trace: 1 comes from the window. 2 comes from user B, on another day and of the other type. 3
    // and 4 come from the window. Once 2 is deleted, the next add fills that gap, and the add
    // after it takes 5, one past the highest id.
    QCOMPARE(addThroughWindow(), 1);
    QCOMPARE(addStored(m_userB, Income, kDay.addDays(-3), QStringLiteral("工资"), 5), 2);
    QCOMPARE(addThroughWindow(), 3);
    QCOMPARE(addThroughWindow(), 4);
    // Entry 2 is the other user's; freed, it is the next one taken.
    QVERIFY(deleteEntryById(m_program->db, 2, m_userB));
    QCOMPARE(addThroughWindow(), 2);
    QCOMPARE(addThroughWindow(), 5);
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestJournal::addRefusesAmountThatIsNoNumber_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("pasted full-width digits") << "１２";
    QTest::newRow("pasted letters") << "12元";
    QTest::newRow("pasted minus") << "-5";
    QTest::newRow("lone point left over") << ".";
}

void TestJournal::addRefusesAmountThatIsNoNumber()
{
    QFETCH(QString, amount);
    TForm1 *form = m_program->Form1.get();
    // A stored entry gives the refusal something to leave unchanged: one row in the file, one row
    // in the list, and a total of 3.00.
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 3);
    form->actLoadOutExecute();

    form->cbb1->setEditText(QStringLiteral("交通"));
    form->edt1->setFocus();
    // As the context menu's paste puts it in: past the key filter.
    form->edt1->insert(amount);
    QCOMPARE(form->edt1->text(), amount);
    form->edtExp1->setFocus();
    form->edtExp1->setText(QStringLiteral("备注"));
    // Return in the remark field adds, because the item and the amount are both non-empty.
    press(Qt::Key_Return);

    // Exactly one message, which names the amount (金额). Nothing is added, and all three fields
    // keep their text so the user can correct it.
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY2(m_prompts->messages[0].contains(QStringLiteral("金额")), qPrintable(m_prompts->messages[0]));
    QCOMPARE(storedRows(m_program->context.dbPath()).size(), 1);
    QCOMPARE(form->lv1->rowCount(), 1);
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：3.00"));
    QCOMPARE(form->cbb1->currentText(), QStringLiteral("交通"));
    QCOMPARE(form->edt1->text(), amount);
    QCOMPARE(form->edtExp1->text(), QStringLiteral("备注"));
}

void TestJournal::addRefusesLongItem()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 3);
    form->actLoadOutExecute();
    const QString item(51, QChar(0x9910)); // 51 times 餐
    form->cbb1->setEditText(item);
    form->edt1->setText(QStringLiteral("8"));
    QVERIFY(form->ts1->btnAdd->isEnabled());
    QTest::mouseClick(form->ts1->btnAdd, Qt::LeftButton);

    QCOMPARE(m_prompts->messages.size(), 1);
    // The 51-character item is refused with a message that starts with the 50-character limit. The
    // list, the total and both fields stay as they were.
    QVERIFY2(m_prompts->messages[0].startsWith(QStringLiteral("项目名称不能超过50个字符。")),
             qPrintable(m_prompts->messages[0]));
    QCOMPARE(storedRows(m_program->context.dbPath()).size(), 1);
    QCOMPARE(form->lv1->rowCount(), 1);
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：3.00"));
    QCOMPARE(form->cbb1->currentText(), item);
    QCOMPARE(form->edt1->text(), QStringLiteral("8"));

    // Fifty characters are stored.
    form->cbb1->setEditText(item.left(50));
    QTest::mouseClick(form->ts1->btnAdd, Qt::LeftButton);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(storedRows(m_program->context.dbPath()).size(), 2);
}

void TestJournal::addCondition()
{
    TForm1 *form = m_program->Form1.get();
    QPushButton *btnAdd = form->ts1->btnAdd;
    // The add button follows the fields: it is enabled only while both the item and the amount are
    // non-empty. Backspace turns "5" into "" and disables it. Deleting the selected item text does
    // the same, with "7" in the amount.
    QVERIFY(!btnAdd->isEnabled());
    type(QStringLiteral("交通"));
    QVERIFY(!btnAdd->isEnabled());
    press(Qt::Key_Return);
    type(QStringLiteral("5"));
    QVERIFY(btnAdd->isEnabled());
    // actAddOut is enabled together with the button.
    QVERIFY(form->actAddOut->isEnabled());
    press(Qt::Key_Backspace);
    QVERIFY(!btnAdd->isEnabled());
    type(QStringLiteral("7"));
    form->cbb1->setFocus();
    form->cbb1->lineEdit()->selectAll();
    press(Qt::Key_Delete);
    QVERIFY(!btnAdd->isEnabled());
    // The income tab's button is its own.
    QVERIFY(!form->ts2->btnAdd->isEnabled());
}

void TestJournal::enterInRemarkNeedsItemAndAmount_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("amount");
    // Each row leaves exactly one of the item and the amount empty.
    QTest::newRow("empty item") << ""
                                << "5";
    QTest::newRow("empty amount") << "交通"
                                  << "";
}

void TestJournal::enterInRemarkNeedsItemAndAmount()
{
    QFETCH(QString, item);
    QFETCH(QString, amount);
    TForm1 *form = m_program->Form1.get();
    form->cbb1->setEditText(item);
    form->edt1->setText(amount);
    form->edtExp1->setFocus();
    type(QStringLiteral("备注"));
    press(Qt::Key_Return);
    // With a field empty, Return in the remark moves the focus to cbb1 instead of adding. There is
    // no message, nothing is stored, and the remark keeps its text.
    QCOMPARE(QApplication::focusWidget(), form->cbb1);
    QVERIFY(storedRows(m_program->context.dbPath()).isEmpty());
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(form->edtExp1->text(), QStringLiteral("备注"));
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestJournal::keyboardFlow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    // Return and Down move forward through date, item, amount and remark, and Down in the remark
    // wraps to the item. Up moves back, and Esc keeps the focus where it is. The income rows check
    // that their tab's fields follow the same moves.
    QTest::newRow("date Enter") << "dtp1" << int(Qt::Key_Return) << "cbb1";
    QTest::newRow("date Esc") << "dtp1" << int(Qt::Key_Escape) << "dtp1";
    QTest::newRow("item Enter") << "cbb1" << int(Qt::Key_Return) << "edt1";
    QTest::newRow("item Down") << "cbb1" << int(Qt::Key_Down) << "edt1";
    QTest::newRow("item Esc") << "cbb1" << int(Qt::Key_Escape) << "cbb1";
    QTest::newRow("amount Enter") << "edt1" << int(Qt::Key_Return) << "edtExp1";
    QTest::newRow("amount Down") << "edt1" << int(Qt::Key_Down) << "edtExp1";
    QTest::newRow("amount Up") << "edt1" << int(Qt::Key_Up) << "cbb1";
    QTest::newRow("amount Esc") << "edt1" << int(Qt::Key_Escape) << "edt1";
    QTest::newRow("remark Down") << "edtExp1" << int(Qt::Key_Down) << "cbb1";
    QTest::newRow("remark Up") << "edtExp1" << int(Qt::Key_Up) << "edt1";
    QTest::newRow("remark Esc") << "edtExp1" << int(Qt::Key_Escape) << "edtExp1";
    QTest::newRow("income amount Up") << "edt2" << int(Qt::Key_Up) << "cbb2";
    QTest::newRow("income remark Up") << "edtExp2" << int(Qt::Key_Up) << "edt2";
}

void TestJournal::keyboardFlow()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    TForm1 *form = m_program->Form1.get();
    // The names ending in 2 are the income tab's fields. That tab is made current first so they
    // can take the focus.
    if (from.endsWith(QLatin1Char('2'))) form->pgc1->setCurrentIndex(0);
    QWidget *start = form->findChild<QWidget *>(from);
    QVERIFY(start);
    // Both item boxes hold text so the later checks can see whether the key cleared the text or
    // stepped to another item. The amounts stay empty, so no key here can add an entry, which the
    // last check confirms.
    form->cbb1->setEditText(QStringLiteral("交通"));
    form->cbb2->setEditText(QStringLiteral("工资"));
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);

    // The key is consumed: the item box keeps its text and does not step to another item.
    const QString item = form->cbb1->currentText();
    const QDate date = form->dtp1->date();
    press(key);
    // Object names are compared so that a failure prints the name of the widget that got the
    // focus.
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QCOMPARE(form->cbb1->currentText(), item);
    QCOMPARE(form->dtp1->date(), date);
    QVERIFY(storedRows(m_program->context.dbPath()).isEmpty());
}

void TestJournal::enterInItemBoxAddsNothingToItsList()
{
    TForm1 *form = m_program->Form1.get();
    // An editable QComboBox normally appends the typed text to its list on Return. The count
    // staying at 2 shows that does not happen, while the text stays and the focus moves on.
    form->ts1->setItems({QStringLiteral("交通"), QStringLiteral("早午晚餐")});
    type(QStringLiteral("新项目"));
    press(Qt::Key_Return);
    QCOMPARE(form->cbb1->count(), 2);
    QCOMPARE(form->cbb1->currentText(), QStringLiteral("新项目"));
    QCOMPARE(QApplication::focusWidget(), form->edt1);
}

// --- the item picker ---

void TestJournal::itemPicker()
{
    TForm1 *form = m_program->Form1.get();
    // The middle item is blank, and the picker is 200 pixels tall so there is empty space below
    // its three rows.
    form->ts1->setItems({QStringLiteral("交通"), QString(), QStringLiteral("早午晚餐")});
    QListWidget *picker = form->lvItemOut;
    picker->resize(picker->width(), 200);
    // An amount is already present, so picking an item is enough to enable the add button.
    form->edt1->setText(QStringLiteral("5"));
    QVERIFY(!picker->isVisible());

    QTest::mouseClick(form->ts1->btnItem, Qt::LeftButton);
    QVERIFY(picker->isVisible());
    QCOMPARE(QApplication::focusWidget(), picker);

    // Below the last row, and on a blank row: it stays open and the item is unchanged.
    const QRect last = picker->visualItemRect(picker->item(2));
    // This press lands 10 pixels below the last row's rectangle, on no row at all.
    QTest::mousePress(picker->viewport(), Qt::LeftButton, {}, QPoint(10, last.bottom() + 10));
    QVERIFY(picker->isVisible());
    // A right button press on the blank row neither picks it nor closes the picker.
    QTest::mousePress(picker->viewport(), Qt::RightButton, {},
                      picker->visualItemRect(picker->item(1)).center());
    QVERIFY(picker->isVisible());
    QVERIFY(form->cbb1->currentText().isEmpty());
    QVERIFY(!form->ts1->btnAdd->isEnabled());

    // The keyboard only moves the highlight.
    press(Qt::Key_Down);
    // Down moves the highlight and Return does not pick, so the picker stays open and the item
    // stays empty.
    press(Qt::Key_Return);
    QVERIFY(picker->isVisible());
    QVERIFY(form->cbb1->currentText().isEmpty());

    // Any button on a row picks it.
    QTest::mousePress(picker->viewport(), Qt::MiddleButton, {}, last.center());
    QVERIFY(!picker->isVisible());
    QCOMPARE(form->cbb1->currentText(), QStringLiteral("早午晚餐"));
    QCOMPARE(QApplication::focusWidget(), form->edt1);
    QVERIFY(form->ts1->btnAdd->isEnabled());

    // Losing the focus hides it.
    QTest::mouseClick(form->ts1->btnItem, Qt::LeftButton);
    // The picker is open again before the focus leaves it, so its hiding is caused by the change
    // of focus.
    QVERIFY(picker->isVisible());
    form->edtExp1->setFocus();
    QVERIFY(!picker->isVisible());
    QCOMPARE(form->cbb1->currentText(), QStringLiteral("早午晚餐"));
}

// --- the day lists ---

void TestJournal::dayListShowsOwnEntriesOfItsType()
{
    TForm1 *form = m_program->Form1.get();
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：0.00"));
    // The stored entries get ids 1 to 5. Only ids 1 and 5, user A's expenses on kDay, reach lv1,
    // and their total is 20.50 + 108.00 = 128.50. Id 2 is an income and goes to lv2. User B's id 3
    // and the next day's id 4 are shown in neither list.
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 20.5, QStringLiteral("午饭"));
    addStored(m_userA, Income, kDay, QStringLiteral("工资"), 3000);
    addStored(m_userB, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay.addDays(1), QStringLiteral("交通"), 4);
    addStored(m_userA, Expense, kDay, QStringLiteral("书籍及音像"), 108);
    form->actLoadOutExecute();
    form->actLoadInExecute();

    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("早午晚餐"),
                                  QStringLiteral("20.50"), QStringLiteral("午饭"), QStringLiteral("1")},
                                 {QStringLiteral("2011/4/26"), QStringLiteral("书籍及音像"),
                                  QStringLiteral("108.00"), QStringLiteral(""), QStringLiteral("5")}}));
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：128.50"));
    QCOMPARE(listRows(form->lv2),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("工资"),
                                  QStringLiteral("3000.00"), QStringLiteral(""), QStringLiteral("2")}}));
    QCOMPARE(form->lblHe2->text(), QStringLiteral("合计：3000.00"));
    QCOMPARE(iconImage(form->lv1, 0), rowicons::image(rowicons::Cart));
    QCOMPARE(iconImage(form->lv2, 0), rowicons::image(rowicons::Smile));
    // Column 5 holds the entry id that cells reads last. It is in the model but hidden from view.
    QVERIFY(form->lv1->isColumnHidden(5));

    // Entering the tab reads the day again.
    addStored(m_userA, Income, kDay, QStringLiteral("奖金"), 1);
    form->pgc1->setCurrentIndex(0);
    QCOMPARE(form->lv2->rowCount(), 2);
}

void TestJournal::otherUserSeesOwnEntries()
{
    TForm1 *form = m_program->Form1.get();
    // User A sees only their own row, not user B's expense or income on the same day.
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userB, Expense, kDay, QStringLiteral("早午晚餐"), 15);
    addStored(m_userB, Income, kDay, QStringLiteral("工资"), 100);
    form->actLoadOutExecute();
    QCOMPARE(form->lv1->rowCount(), 1);

    // What the login gate does for the next user.
    m_program->session.logIn(m_userB);
    form->actLoadOutExecute();
    form->actLoadInExecute();
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("早午晚餐"),
                                  QStringLiteral("15.00"), QStringLiteral(""), QStringLiteral("2")}}));
    QCOMPARE(listRows(form->lv2),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("工资"),
                                  QStringLiteral("100.00"), QStringLiteral(""), QStringLiteral("3")}}));

    // An add stores for the user now logged in.
    form->cbb1->setEditText(QStringLiteral("交通"));
    form->edt1->setText(QStringLiteral("1"));
    form->actAddOutExecute();
    QCOMPARE(storedRows(m_program->context.dbPath()).last().user, m_userB);
}

void TestJournal::stepperReloadsAndStopsAtItsRange()
{
    TForm1 *form = m_program->Form1.get();
    // The entries are on the day before kDay and on kDay itself. The half-filled fields must
    // survive the day changes.
    addStored(m_userA, Expense, kDay.addDays(-1), QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15);
    form->actLoadOutExecute();
    form->cbb1->setEditText(QStringLiteral("半截"));
    form->edt1->setText(QStringLiteral("9"));

    UpDown *ud1 = form->ts1->ud;
    // The left button steps back one day, and the list and total reload for that day with no load
    // action.
    QTest::mouseClick(ud1->leftButton(), Qt::LeftButton);
    QCOMPARE(form->dtp1->date(), kDay.addDays(-1));
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/25"), QStringLiteral("交通"), QStringLiteral("2.00"),
                                  QStringLiteral(""), QStringLiteral("1")}}));
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：2.00"));
    // Two steps forward lead to kDay + 1, which has no entries. The fields still hold what was
    // typed.
    QTest::mouseClick(ud1->rightButton(), Qt::LeftButton);
    QTest::mouseClick(ud1->rightButton(), Qt::LeftButton);
    QCOMPARE(form->dtp1->date(), kDay.addDays(1));
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(form->cbb1->currentText(), QStringLiteral("半截"));
    QCOMPARE(form->edt1->text(), QStringLiteral("9"));

    // At the end of its range a click does not step the day.
    ud1->setPosition(999);
    // After setPosition(999), the next right click still steps to kDay + 2, the one after leaves
    // the day there, and a left click still steps back.
    QTest::mouseClick(ud1->rightButton(), Qt::LeftButton);
    QCOMPARE(form->dtp1->date(), kDay.addDays(2));
    QTest::mouseClick(ud1->rightButton(), Qt::LeftButton);
    QCOMPARE(form->dtp1->date(), kDay.addDays(2));
    QTest::mouseClick(ud1->leftButton(), Qt::LeftButton);
    QCOMPARE(form->dtp1->date(), kDay.addDays(1));
    // The income tab's day is its own.
    QCOMPARE(form->dtp2->date(), kDay);
}

void TestJournal::datePickerReloads()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, QDate(2000, 1, 1), QStringLiteral("交通"), 2);
    // Changing the date alone reloads the list and total. No load action is called.
    form->dtp1->setDate(QDate(2000, 1, 1));
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2000/1/1"), QStringLiteral("交通"), QStringLiteral("2.00"),
                                  QStringLiteral(""), QStringLiteral("1")}}));
    form->dtp1->setDate(kDay);
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：0.00"));
}

void TestJournal::deleteOneAsksNothing()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15);
    form->actLoadOutExecute();
    // With a single row selected, the delete asks no question. The remaining row keeps its id of
    // 2, and since nothing is selected afterwards, both actions are disabled.
    form->lv1->setRowSelected(0, true);
    QTest::mouseClick(form->ts1->btnDel, Qt::LeftButton);

    QVERIFY(m_prompts->questions.isEmpty());
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("早午晚餐"),
                                  QStringLiteral("15.00"), QStringLiteral(""), QStringLiteral("2")}}));
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：15.00"));
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].id, 2);
    QVERIFY(!form->actDelO->isEnabled());
    QVERIFY(!form->actEdO->isEnabled());
}

void TestJournal::deleteSeveralAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No keeps them") << false;
    QTest::newRow("Yes deletes them") << true;
}

void TestJournal::deleteSeveralAsks()
{
    QFETCH(bool, answer);
    TForm1 *form = m_program->Form1.get();
    // The amounts 1, 2, 4 and 8 make every subset sum differently. Yes leaves 甲 and 丙, giving 1 +
    // 4 = 5, and No keeps all four, giving 15.
    addStored(m_userA, Expense, kDay, QStringLiteral("甲"), 1);
    addStored(m_userA, Expense, kDay, QStringLiteral("乙"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("丙"), 4);
    addStored(m_userA, Expense, kDay, QStringLiteral("丁"), 8);
    form->actLoadOutExecute();
    // Bottom row selected first: the list order counts, not the order of selecting.
    form->lv1->setRowSelected(3, true);
    form->lv1->setRowSelected(1, true);
    // The answer is queued before the trigger, because the question comes up while the action
    // runs.
    m_prompts->answers = {answer};
    form->actDelO->trigger();

    QCOMPARE(m_prompts->questions, QStringList{QStringLiteral("确实要删除？")});
    QStringList items;
    for (int i = 0; i < form->lv1->rowCount(); ++i)
        items << form->lv1->cellText(i, 2);
    QList<int> stored;
    for (const StoredRow &row : storedRows(m_program->context.dbPath()))
        stored << row.id;
    if (answer) {
        QCOMPARE(items, (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
        QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：5.00"));
        QCOMPARE(stored, (QList<int>{1, 3}));
    } else {
        QCOMPARE(items, (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                     QStringLiteral("丁")}));
        QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：15.00"));
        QCOMPARE(stored, (QList<int>{1, 2, 3, 4}));
        // Answering No also keeps both rows selected.
        QCOMPARE(form->lv1->selectedRowIndexes().size(), 2);
    }
}

void TestJournal::deleteNeverTouchesAnotherUsersEntry()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    form->actLoadOutExecute();
    // Another program on the same file deletes entry 1 and its id goes to user B.
    QVERIFY(deleteEntryById(m_program->db, 1, m_userA));
    // User B's new entry takes the freed id 1, while the window still shows user A's row with that
    // id.
    QCOMPARE(addStored(m_userB, Expense, kDay, QStringLiteral("早午晚餐"), 15), 1);

    form->lv1->setRowSelected(0, true);
    // The list row goes away, but the stored entry under id 1 is user B's and survives. The delete
    // matches the user as well as the id.
    form->actDelOExecute();
    QCOMPARE(form->lv1->rowCount(), 0);
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].user, m_userB);
}

// 取消 in a long delete's progress dialog: the ledger, the list, its selection and its total stay.
void TestJournal::aCancelledDeleteKeepsEverything()
{
    TForm1 *form = m_program->Form1.get();
    {
        // The 600 adds run in one write transaction, so the setup commits only once. The items
        // cycle through 7 names, and the amounts run from 0.00 up in steps of 0.01.
        WriteTransaction tx(m_program->db);
        for (int i = 0; i < 600; ++i)
            addStored(m_userA, Expense, kDay, QStringLiteral("项%1").arg(i % 7), 0.01 * i);
        tx.commit();
    }
    form->actLoadOutExecute();
    form->lv1->selectAll();
    QCOMPARE(form->lv1->selectedRowIndexes().size(), 600);
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    QStringList shown;
    for (int i = 0; i < form->lv1->rowCount(); ++i)
        shown << form->lv1->cellText(i, 2) + form->lv1->cellText(i, 3);
    const QString total = form->lblHe1->text();

    // Set up before the trigger, because the progress dialog exists only while the delete runs.
    // clicked() reports whether it got to press 取消.
    const CancelDeleteProgress cancel(form);
    // Yes to the confirm question, which is asked because 600 rows are selected.
    m_prompts->answers = {true};
    form->actDelO->trigger();
    QVERIFY(cancel.clicked());
    QVERIFY(m_prompts->messages.isEmpty());
    // The file matches its state before the delete in full, so no entry was removed before the
    // cancel either.
    QCOMPARE(storedRows(m_program->context.dbPath()), stored);
    QStringList after;
    for (int i = 0; i < form->lv1->rowCount(); ++i)
        after << form->lv1->cellText(i, 2) + form->lv1->cellText(i, 3);
    QCOMPARE(after, shown);
    QCOMPARE(form->lv1->selectedRowIndexes().size(), 600);
    QCOMPARE(form->lblHe1->text(), total);
}

void TestJournal::actionsFollowSelection()
{
    TForm1 *form = m_program->Form1.get();
    QVERIFY(!form->actDelO->isEnabled());
    QVERIFY(!form->actEdO->isEnabled());
    QVERIFY(!form->ts1->btnDel->isEnabled());
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15);
    form->actLoadOutExecute();
    QVERIFY(!form->actDelO->isEnabled());

    // A click on row 1 selects it. That enables the expense tab's delete and edit actions, buttons
    // and menu items, but not the income tab's actDelI.
    QTest::mouseClick(form->lv1->viewport(), Qt::LeftButton, {}, form->lv1->rowRect(1).center());
    QVERIFY(form->actDelO->isEnabled());
    QVERIFY(form->actEdO->isEnabled());
    QVERIFY(form->ts1->btnDel->isEnabled());
    QVERIFY(form->ts1->btnEd->isEnabled());
    QVERIFY(form->ts1->menuDelete->isEnabled());
    QVERIFY(form->ts1->menuEdit->isEnabled());
    QVERIFY(!form->actDelI->isEnabled());

    // A reload empties the selection, and the actions follow.
    form->actLoadOutExecute();
    // After the reload, nothing is selected, and the actions are disabled again.
    QVERIFY(!form->actDelO->isEnabled());
    QVERIFY(!form->actEdO->isEnabled());
    QVERIFY(!form->ts1->menuEdit->isEnabled());

    // Disabled, neither runs.
    form->lv1->setRowSelected(0, true);
    form->lv1->clearSelection();
    QTest::mouseClick(form->ts1->btnDel, Qt::LeftButton);
    QCOMPARE(storedRows(m_program->context.dbPath()).size(), 2);
}

void TestJournal::contextMenu()
{
    TForm1 *form = m_program->Form1.get();
    EntryTab *tab = form->ts1;
    const QList<QAction *> items = tab->pm->actions();
    // The menu holds edit, delete, a separator and select-all, in that order. The first two carry
    // the Pencil and Cross images, checked at 16 by 20 in the same pixel format as iconImage.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->objectName(), QStringLiteral("E1"));
    QCOMPARE(items[1]->objectName(), QStringLiteral("D1"));
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3]->text(), QStringLiteral("全选(&A)"));
    QCOMPARE(items[0]->icon().pixmap(16, 20).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rowicons::image(rowicons::Pencil));
    QCOMPARE(items[1]->icon().pixmap(16, 20).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rowicons::image(rowicons::Cross));
    QCOMPARE(incomeTab()->pm->actions()[0]->objectName(), QStringLiteral("MenuItem2"));

    // A context menu event is sent straight to the viewport at a fixed point, with its global
    // position mapped from there, so the menu opens without a real right click.
    auto popUp = [form] {
        const QPoint at(40, 40);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->lv1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->lv1->viewport(), &event);
    };
    popUp();
    QVERIFY(tab->pm->isVisible());
    // On an empty list, select-all is disabled.
    QVERIFY(!tab->menuSelectAll->isEnabled());
    tab->pm->hide();

    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15);
    form->actLoadOutExecute();
    popUp();
    QVERIFY(tab->menuSelectAll->isEnabled());
    tab->pm->hide();
    // Select-all runs after the menu is hidden, selects both rows and enables delete.
    tab->menuSelectAll->trigger();
    QCOMPARE(form->lv1->selectedRowIndexes().size(), 2);
    QVERIFY(form->actDelO->isEnabled());

    // The menu's delete is the delete action.
    m_prompts->answers = {true};
    tab->menuDelete->trigger();
    QCOMPARE(m_prompts->questions.size(), 1);
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：0.00"));
}

void TestJournal::doubleClickWithoutSelectionDoesNothing()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    form->actLoadOutExecute();
    // A point 30 pixels below the only row, where a double click hits no row.
    const QPoint belowRows(40, form->lv1->rowRect(0).bottom() + 30);
    doubleClick(form->lv1, belowRows);
    QVERIFY(form->lv1->selectedRowIndexes().isEmpty());
    // The edit dialog stays hidden, the main window stays enabled, and no message appears.
    QVERIFY(!m_program->FormEdList->isVisible());
    QVERIFY(form->isEnabled());
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestJournal::editOpensDialogOnFirstSelectedRow()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2, QStringLiteral("地铁"));
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15.5, QStringLiteral("午饭"));
    form->actLoadOutExecute();
    // Selected bottom first: the first selected row in list order is the one edited.
    form->lv1->setRowSelected(1, true);
    form->lv1->setRowSelected(0, true);
    QTest::mouseClick(form->ts1->btnEd, Qt::LeftButton);
    TFormEdList *dialog = m_program->FormEdList;
    QVERIFY(dialog->isVisible());
    QVERIFY(m_prompts->messages.isEmpty());
    // The dialog's fields show the first row's date, item, two-decimal amount and remark.
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edt1"))->text(), QStringLiteral("2011/4/26"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edt2"))->text(), QStringLiteral("交通"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edt3"))->text(), QStringLiteral("2.00"));
    QCOMPARE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("mmo1"))->toPlainText(),
             QStringLiteral("地铁"));
    dialog->close();
    // The main window is enabled again once the dialog is closed.
    QVERIFY(form->isEnabled());

    // A double click on a row edits it.
    form->lv1->clearSelection();
    doubleClick(form->lv1, form->lv1->rowRect(1).center());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edt2"))->text(), QStringLiteral("早午晚餐"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("edt3"))->text(), QStringLiteral("15.50"));
    dialog->close();
}

// --- amounts at the limit, rows changed elsewhere, a ledger that cannot be read ---

void TestJournal::amountLimit_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("shown"); // empty: refused as too large

    // The largest accepted amount, here given with trailing or leading zeros, is shown in normal
    // form. Anything above it is refused as too large, whether it is 0.001 more, one digit longer
    // or hundreds of digits long.
    QTest::newRow("the largest amount") << "70368744177663.99"
                                        << "70368744177663.99";
    QTest::newRow("a cent below it") << "70368744177663.98"
                                     << "70368744177663.98";
    QTest::newRow("the largest with a trailing zero") << "70368744177663.990"
                                                      << "70368744177663.99";
    QTest::newRow("the largest with leading zeros") << "0070368744177663.99"
                                                    << "70368744177663.99";
    QTest::newRow("a tenth of a cent above") << "70368744177663.991"
                                             << "";
    QTest::newRow("a cent above") << "70368744177664"
                                  << "";
    QTest::newRow("one digit more") << "703687441776639"
                                    << "";
    QTest::newRow("beyond exact cents") << "12345678901234567.89"
                                        << "";
    QTest::newRow("309 digits") << QString(309, QLatin1Char('9')) << "";
    QTest::newRow("321 digits") << QString(321, QLatin1Char('9')) << "";
}

void TestJournal::amountLimit()
{
    QFETCH(QString, amount);
    QFETCH(QString, shown);
    TForm1 *form = m_program->Form1.get();
    // Expects exactly one message that names the amount as too large and gives the largest amount.
    // It must not be the message about digits 0 to 9. The lambda then clears the messages so the
    // second half starts from none. A failing QCOMPARE here returns from the lambda only.
    auto checkRefusal = [this] {
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains(QStringLiteral("金额太大")) &&
                     message.contains(QStringLiteral("70368744177663.99")) &&
                     !message.contains(QStringLiteral("数字0到9")),
                 qPrintable(message));
        m_prompts->messages.clear();
    };

    // In the edit dialog, on an entry of 2.00.
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    form->actLoadOutExecute();
    form->lv1->setRowSelected(0, true);
    form->actEdO->trigger();
    TFormEdList *dialog = m_program->FormEdList;
    QVERIFY(dialog->isVisible());
    dialog->edt3->setText(amount);
    QTest::mouseClick(dialog->btn1, Qt::LeftButton);
    // On refusal, the dialog stays open and the stored and shown 2.00 are unchanged. On
    // acceptance, the dialog closes and the list and total show the normalised amount.
    if (shown.isEmpty()) {
        checkRefusal();
        QVERIFY(dialog->isVisible());
        // value(0) returns a default StoredRow if the file has no rows, so the comparison fails
        // rather than crashing.
        QCOMPARE(storedRows(m_program->context.dbPath()).value(0).money, 2.0);
        QCOMPARE(form->lv1->cellText(0, 3), QStringLiteral("2.00"));
        dialog->close();
    } else {
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(storedRows(m_program->context.dbPath()).value(0).money, shown.toDouble());
        QCOMPARE(form->lv1->cellText(0, 3), shown);
        QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：") + shown);
    }

    // At the add, on the income tab.
    form->cbb2->setEditText(QStringLiteral("工资"));
    form->edt2->setText(amount);
    form->actAddIn->trigger();
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    if (shown.isEmpty()) {
        checkRefusal();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(form->lv2->rowCount(), 0);
        // The refused amount is left in edt2 for the user to correct.
        QCOMPARE(form->edt2->text(), amount);
    } else {
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(rows.size(), 2);
        // The stored double equals the typed text's value, so leading or trailing zeros change
        // nothing.
        QCOMPARE(rows[1].money, amount.toDouble());
        QCOMPARE(form->lv2->cellText(0, 3), shown);
        QCOMPARE(form->lblHe2->text(), QStringLiteral("合计：") + shown);
    }
}

void TestJournal::staleRowChangesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("edit") << "edit";
    QTest::newRow("delete") << "delete";
    QTest::newRow("delete with a row still as shown") << "deleteTwo";
}

void TestJournal::staleRowChangesNothing()
{
    QFETCH(QString, action);
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    addStored(m_userA, Expense, kDay, QStringLiteral("早午晚餐"), 15, QStringLiteral("午饭"));
    form->actLoadOutExecute();
    {
        // Another copy of the program on the same folder, the same user: it deletes entry 2 and its
        // next entry takes the freed id.
        LedgerDatabase otherDb(QStringLiteral("another program"));
        // A second connection and store on the same file. It deletes id 2 and adds 房租, which takes
        // the freed id 2. Both are closed when the block ends.
        otherDb.open(m_program->context.dbPath());
        LedgerStore other(otherDb);
        QVERIFY(deleteEntryById(otherDb, 2, m_userA));
        QCOMPARE(other.addEntry(makeEntry(m_userA, Expense, kDay, QStringLiteral("房租"), 1000)), 2);
    }

    // Row 1 in the window still shows 早午晚餐 with id 2, which no longer matches the file.
    form->lv1->setRowSelected(1, true);
    if (action == QStringLiteral("edit")) {
        form->actEdO->trigger();
        TFormEdList *dialog = m_program->FormEdList;
        QVERIFY(dialog->isVisible());
        // The dialog shows the stale values from the list, not what the file now holds.
        QCOMPARE(dialog->edt2->text(), QStringLiteral("早午晚餐"));
        dialog->edt3->setText(QStringLiteral("16"));
        QTest::mouseClick(dialog->btn1, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(form->isEnabled());
    } else {
        // Row 0 is also selected, so the delete asks a question and is answered Yes. The 交通 entry
        // surviving shows that the whole delete is refused when any selected row is stale.
        if (action == QStringLiteral("deleteTwo")) {
            form->lv1->setRowSelected(0, true);
            m_prompts->answers = {true};
        }
        form->actDelO->trigger();
    }

    // Every action ends with the same single message that the entry was changed or deleted
    // elsewhere, and nothing is written.
    QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("这笔帐目已在别处被修改或删除。")});
    const QList<StoredRow> rows = storedRows(m_program->context.dbPath());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].item, QStringLiteral("交通"));
    QCOMPARE(rows[1].id, 2);
    QCOMPARE(rows[1].item, QStringLiteral("房租"));
    QCOMPARE(rows[1].money, 1000.0);
    // The list was read anew and shows the ledger as it is now.
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral("交通"), QStringLiteral("2.00"),
                                  QStringLiteral(""), QStringLiteral("1")},
                                 {QStringLiteral("2011/4/26"), QStringLiteral("房租"),
                                  QStringLiteral("1000.00"), QStringLiteral(""), QStringLiteral("2")}}));
    // The list now shows 2.00 + 1000.00 = 1002.00.
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：1002.00"));
}

void TestJournal::failedReloadEmptiesTheList()
{
    TForm1 *form = m_program->Form1.get();
    addStored(m_userA, Expense, kDay, QStringLiteral("交通"), 2);
    // An entry on the next day makes the failed read visible: the list should show it, but after
    // the failure it stays empty.
    addStored(m_userA, Expense, kDay.addDays(1), QStringLiteral("早午晚餐"), 15);
    form->actLoadOutExecute();
    form->lv1->setRowSelected(0, true);
    QVERIFY(form->actDelO->isEnabled());
    {
        // Another program holds the ledger's lock while the day steps on.
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        lock.setDatabaseName(m_program->context.dbPath());
        QVERIFY(lock.open());
        QSqlQuery hold(lock);
        QVERIFY2(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(hold.lastError().text()));
        QTest::mouseClick(form->ts1->ud->rightButton(), Qt::LeftButton);
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // Called after the block ends, so the connection's QSqlDatabase and QSqlQuery objects no
    // longer exist when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));

    // The day still moves on even though its read failed.
    QCOMPARE(form->dtp1->date(), kDay.addDays(1));
    // The list is emptied rather than left showing the old day, and the selection and delete
    // action go with it.
    QCOMPARE(form->lv1->rowCount(), 0);
    QCOMPARE(form->lblHe1->text(), QStringLiteral("合计：0.00"));
    QVERIFY(!form->actDelO->isEnabled());
    // One message naming the day that could not be read and pointing to another program. No
    // override cursor is left set afterwards.
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY2(m_prompts->messages[0].contains(QStringLiteral("2011/4/27")) &&
                 m_prompts->messages[0].contains(QStringLiteral("另一个程序")),
             qPrintable(m_prompts->messages[0]));
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // Without the lock the same day reads as it is.
    form->actLoadOutExecute();
    QCOMPARE(listRows(form->lv1),
             (QList<QStringList>{{QStringLiteral("2011/4/27"), QStringLiteral("早午晚餐"),
                                  QStringLiteral("15.00"), QStringLiteral(""), QStringLiteral("2")}}));
}

// QTEST_MAIN creates the QApplication and runs the test slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestJournal)
#include "test_journal.moc"
