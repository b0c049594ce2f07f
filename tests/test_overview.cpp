/*
 * Drives the running program through its overview tab, which holds a list of days with their
 * income and expense sums, a list of the entries of the selected days, and a totals label.
 * ProgramFixture starts the program before each test and stops it after; init sets the range to
 * April 2011, and each test adds entries for two users through the program's store before entering
 * the tab, so both lists are built from what is stored. The tests cover the day sums and the label
 * counted in whole cents, one rounding rule shared by the lists, the report, the workbook and the
 * charts, the details following the day selection, delete and edit, sorting captions, and a row
 * gone stale, a locked ledger and a log-out. Helpers read the lists back as texts and cents, and
 * openedReport catches the modal report preview with a polling timer.
 */
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "journal/amount.h"
#include "journal/entryeditdialog.h"
#include "lists/ledgerlist.h"
#include "lists/rowicons.h"
#include "overview/overviewtab.h"
#include "overview/piechartwindow.h"
#include "report/reportexport.h"
#include "report/reportpreview.h"
#include "store/database.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "tests/support/scriptedprompts.h"
#include "ui/updown.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// init sets the overview's range to kFrom through kTo; the three days lie inside it.
const QDate kFrom(2011, 4, 1);
const QDate kTo(2011, 4, 30);
const QDate kDay1(2011, 4, 3);
const QDate kDay2(2011, 4, 12);
const QDate kDay3(2011, 4, 26);

// lvDay as shown: date, income and expense cells.
QList<QStringList> dayRows(const LedgerList *list)
{
    QList<QStringList> result;
    for (int i = 0; i < list->rowCount(); ++i)
        result << QStringList{list->cellText(i, 1), list->cellText(i, 2), list->cellText(i, 3)};
    return result;
}

// lvMX as shown: date, item, income, expense, remark, and the hidden id.
QList<QStringList> detailRows(const LedgerList *list)
{
    QList<QStringList> result;
    for (int i = 0; i < list->rowCount(); ++i) {
        QStringList cells;
        for (int c = 1; c <= 6; ++c)
            cells << list->cellText(i, c);
        result << cells;
    }
    return result;
}

QString captions(const LedgerList *list)
{
    // Every column is joined, the icon column too, so empty captions show as empty fields, as in
    // "|日期|收入|支出|".
    QStringList result;
    for (int c = 0; c < list->columns().size(); ++c)
        result << list->caption(c);
    return result.join(QLatin1Char('|'));
}

QImage iconImage(const LedgerList *list, int row)
{
    // The icon is drawn at the row icons' size and converted to one pixel format, so it compares
    // pixel for pixel with rowImage.
    return list->model()
        ->index(row, 0)
        .data(Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(QSize(rowicons::kWidth, rowicons::kHeight))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage rowImage(int index)
{
    return rowicons::image(index).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An amount cell or a total, "1,234.50" or "1234.5", in whole cents, read from its digits; a text
// that is no amount fails the test.
qint64 centsOf(QString text)
{
    // Thousands separators and spaces are dropped first, so "1,234.50" reads as 1234.50.
    text.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    // The sign is captured apart from the digits, and at most two decimals are allowed, so
    // Cents::fromText only sees an unsigned amount.
    static const QRegularExpression form(QStringLiteral("^(-?)([0-9]+(?:\\.[0-9]{1,2})?)$"));
    const QRegularExpressionMatch m = form.match(text);
    const std::optional<Cents> cents = m.hasMatch() ? Cents::fromText(m.captured(2)) : std::nullopt;
    if (!cents) throw std::runtime_error("no amount: " + text.toStdString());
    // For "-20.75" the first group is "-" and the digits give 2075 cents, so the result is -2075.
    return m.captured(1).isEmpty() ? cents->value() : -cents->value();
}

// The amount numbers of the workbook's sheet (columns C, income, and D, expense), in row order.
QStringList sheetAmounts(const QString &path)
{
    QProcess unzip;
    // unzip -p writes the one member, the first worksheet's XML, to standard output.
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    QStringList values;
    // A timeout of one minute or a failing unzip gives an empty list, which fails the size
    // comparison in the caller.
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0) return values;
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // Matches cells of columns C and D that carry a <v> value, in document order; cells without a
    // <v> element are not counted.
    static const QRegularExpression number(QStringLiteral("<c r=\"[CD]\\d+\"[^>]*><v>([^<]*)</v></c>"));
    for (const QRegularExpressionMatch &m : number.globalMatch(sheet))
        values.append(m.captured(1));
    return values;
}

QString label(const QString &income, const QString &expense, const QString &balance)
{
    // The label as one line; shownTotals removes the line breaks the label may insert, so
    // comparisons do not depend on where it wrapped.
    return QStringLiteral("收入合计：%1；支出合计：%2；结余：%3").arg(income, expense, balance);
}

// Another program on the same folder, for as long as it lives.
struct OtherProgram {
    // db is declared before store, so it is built first and store is made on it; the file is
    // opened afterwards, in the body.
    explicit OtherProgram(const QString &path) : db(QStringLiteral("another program")), store(db)
    {
        db.open(path);
    }
    LedgerDatabase db;
    LedgerStore store;
};

} // namespace

// m_program, m_prompts, m_dir and the two users m_userA and m_userB come from ProgramFixture.
class TestOverview : public QObject, ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shortestCentsText_data();
    void shortestCentsText();

    void daySumsAndLabel_data();
    void daySumsAndLabel();
    void oneRoundingEverywhere_data();
    void oneRoundingEverywhere();
    void totalsBeyondSixtyFourBits();
    void totalsNeverHideADigit_data();
    void totalsNeverHideADigit();
    void amountColumnsHoldSevenDigitsAndCutCellsTell();
    void aYearCanBeTypedIntoEveryPicker_data();
    void aYearCanBeTypedIntoEveryPicker();
    void enteringTheTabRebuildsDaysThenDetails();
    void firstDayAfterLastGivesEmptyLists();

    void selectedDaysShowTheirEntries();
    void selectAllRebuildsTheDetailsOnce();
    void dateChangeLeavesTheDetails();
    void steppersMoveTheRangeByADay();

    void deleteOneAsksNothing();
    void deleteTwoAsks_data();
    void deleteTwoAsks();
    void deletingEveryEntryOfADayKeepsItsRow();
    void aCancelledDeleteKeepsEverything();
    void actionsFollowTheDetailSelection();

    void editWritesTheAmountIntoItsCell_data();
    void editWritesTheAmountIntoItsCell();
    void editTakesTheTopmostSelectedRow();

    void sortingCaptions_data();
    void sortingCaptions();

    void staleRowChangesNothing_data();
    void staleRowChangesNothing();
    void failedLoadEmptiesTheList_data();
    void failedLoadEmptiesTheList();
    void logOutDropsTheLists();
    void buttonsShowTheRangesChartsAndReport();

private:
    OverviewTab *ts3() const { return m_program->Form1->ts3; }
    LedgerList *lvDay() const { return ts3()->lvDay; }
    LedgerList *lvMX() const { return ts3()->lvMX; }
    // Returns the id the store gave the new entry, so tests can find that entry in the lists and
    // among the stored rows.
    int add(int user, int type, QDate day, const QString &item, double money,
            const QString &remark = QString());
    // Shows the overview tab as a user's click on it would.
    void enterOverview();
    // Lets the events of the last action run out, so that the details have followed the selection.
    void settle();
    void clickRow(LedgerList *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    int dayRowOf(QDate day) const;
    // The totals label's text as one line, wherever the label broke it.
    QString shownTotals() const { return ts3()->lblHeTJ->text().remove(QLatin1Char('\n')); }
    // The report the overview's "打印导出..." opens for its range, as its preview holds it.
    ReportData openedReport();
};

void TestOverview::init()
{
    startProgram();
    // startProgram and showMainWindow report failure through QTest; returning here keeps the date
    // setting from touching a program that is not there.
    if (QTest::currentTestFailed()) return;
    showMainWindow();
    if (QTest::currentTestFailed()) return;
    TForm1 *form = m_program->Form1.get();
    // The range is set before any test enters the tab, so every list is built for April 2011
    // unless a test moves it.
    form->dtp3->setDate(kFrom);
    form->dtp4->setDate(kTo);
}

void TestOverview::cleanup()
{
    stopProgram();
}

int TestOverview::add(int user, int type, QDate day, const QString &item, double money, const QString &remark)
{
    // makeEntry builds the entry and the program's own store writes it, outside the overview tab;
    // the lists only show it after their next rebuild.
    return m_program->store.addEntry(makeEntry(user, type, day, item, money, remark));
}

void TestOverview::enterOverview()
{
    QTabWidget *tabs = m_program->Form1->pgc1;
    // If the overview is already current another tab is made current first, so the click below is
    // a real change of tab and the lists are rebuilt each time.
    if (tabs->currentIndex() == 2) tabs->setCurrentIndex(1);
    // The tab bar is clicked, not set in code, so the tab is entered the way a user enters it.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 2);
    // Entering the tab must raise no message box.
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestOverview::settle()
{
    // QTRY_VERIFY keeps processing events until no details are pending, so a test sees the details
    // rebuilt from the latest selection.
    QTRY_VERIFY(!ts3()->detailsPending());
}

void TestOverview::clickRow(LedgerList *list, int row, Qt::KeyboardModifiers modifiers)
{
    // The row is scrolled into view first, so its rectangle lies inside the viewport when clicked.
    list->scrollToRow(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->rowRect(row).center());
}

ReportData TestOverview::openedReport()
{
    // Stays default-constructed if no ReportPreview becomes the active modal widget.
    ReportData data;
    QTimer poll;
    poll.setInterval(10);
    // The click below opens the preview modally; this timer fires inside the preview's event loop,
    // copies its data and closes it with Escape, which lets the click return.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview) return;
        poll.stop();
        data = preview->data();
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    poll.start();
    // btn1 opens the report for the overview's range.
    QTest::mouseClick(ts3()->btn1, Qt::LeftButton);
    return data;
}

int TestOverview::dayRowOf(QDate day) const
{
    for (int i = 0; i < lvDay()->rowCount(); ++i) {
        // Returns the first row whose date matches, or -1 when the day has no row.
        if (lvDay()->row(i).date == day) return i;
    }
    return -1;
}

// --- the totals label's numbers ---

void TestOverview::shortestCentsText_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    // The shortest text drops zero cents: 12000 cents gives "120", 1250 gives "12.5", and 105
    // keeps its zero digit as "1.05".
    QTest::newRow("120") << qint64(12000) << "120";
    QTest::newRow("100") << qint64(10000) << "100";
    QTest::newRow("20") << qint64(2000) << "20";
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("-20.75") << qint64(-2075) << "-20.75";
    QTest::newRow("one decimal") << qint64(1250) << "12.5";
    QTest::newRow("a cent") << qint64(1) << "0.01";
    QTest::newRow("minus a cent") << qint64(-1) << "-0.01";
    QTest::newRow("a zero cent digit") << qint64(105) << "1.05";
    // Large values use neither thousands separators nor an exponent.
    QTest::newRow("no grouping") << qint64(123456789) << "1234567.89";
    QTest::newRow("no exponent") << qint64(100000000000000000) << "1000000000000000";
    QTest::newRow("largest amount") << qint64(7036874417766399) << "70368744177663.99";
    // The full range of 64-bit cents prints exactly: the largest value gives 92233720368547758.07.
    QTest::newRow("64-bit limit") << std::numeric_limits<qint64>::max() << "92233720368547758.07";
    // The smallest 64-bit value has no positive counterpart, yet its text still comes out exact.
    QTest::newRow("64-bit floor") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
}

void TestOverview::shortestCentsText()
{
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(CentsTotal(cents).shortestText(), text);
}

// --- day totals and label ---

void TestOverview::daySumsAndLabel_data()
{
    // Entries as "user type day amount", user a or b, day 1-30 of April 2011 or 0 for 31 March.
    QTest::addColumn<QStringList>("entries");
    // The rows lvDay must show, as date, income and expense cells.
    QTest::addColumn<QList<QStringList>>("days");
    QTest::addColumn<QString>("totals");

    // 35.5 and 64.5 on the 3rd make an expense cell of 100.00; the label drops zero cents, giving
    // 120, 100 and 20.
    QTest::newRow("income and expenses on one day")
        << QStringList{QStringLiteral("a 2 3 120"), QStringLiteral("a 1 3 35.5"),
                       QStringLiteral("a 1 3 64.5")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("120.00"),
                               QStringLiteral("100.00")}}
        << label(QStringLiteral("120"), QStringLiteral("100"), QStringLiteral("20"));
    // Balance is 5 minus 25.75, so the label shows -20.75; the 3rd has no income entry, so its
    // income cell stays empty.
    QTest::newRow("a day with expenses only")
        << QStringList{QStringLiteral("a 1 3 20.75"), QStringLiteral("a 2 12 5"), QStringLiteral("a 1 12 5")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral(""), QStringLiteral("20.75")},
                              {QStringLiteral("2011/4/12"), QStringLiteral("5.00"), QStringLiteral("5.00")}}
        << label(QStringLiteral("5"), QStringLiteral("25.75"), QStringLiteral("-20.75"));
    // A day with an income of zero shows "0.00"; an empty cell means the day had no entry of that
    // type at all.
    QTest::newRow("an income of nothing shows 0.00")
        << QStringList{QStringLiteral("a 2 3 0")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("0.00"), QStringLiteral("")}}
        << label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    // Type 3 is neither income nor expense: its day still gets a row, with both sums empty, and it
    // adds nothing to the label.
    QTest::newRow("another record type keeps its day with empty sums")
        << QStringList{QStringLiteral("a 3 3 7"), QStringLiteral("a 1 12 1.1")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral(""), QStringLiteral("")},
                              {QStringLiteral("2011/4/12"), QStringLiteral(""), QStringLiteral("1.10")}}
        << label(QStringLiteral("0"), QStringLiteral("1.1"), QStringLiteral("-1.1"));
    // User b's entries and the entry of 31 March are left out, so only the cent on the 30th
    // remains.
    QTest::newRow("other users and days outside the range")
        << QStringList{QStringLiteral("b 2 3 1000"), QStringLiteral("a 2 0 50"), QStringLiteral("b 1 12 3"),
                       QStringLiteral("a 1 30 0.01")}
        << QList<QStringList>{{QStringLiteral("2011/4/30"), QStringLiteral(""), QStringLiteral("0.01")}}
        << label(QStringLiteral("0"), QStringLiteral("0.01"), QStringLiteral("-0.01"));
    QTest::newRow("no entries") << QStringList{} << QList<QStringList>{}
                                << label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    // In cents 0.1 plus 0.2 is exactly 0.30, where doubles would give 0.30000000000000004; adding
    // 0.01 to the largest amount makes the expense total whole, shown as 70368744177664.
    QTest::newRow("cents that doubles would lose")
        << QStringList{QStringLiteral("a 2 3 0.1"), QStringLiteral("a 2 3 0.2"),
                       QStringLiteral("a 1 12 70368744177663.99"), QStringLiteral("a 1 26 0.01")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("0.30"), QStringLiteral("")},
                              {QStringLiteral("2011/4/12"), QStringLiteral(""),
                               QStringLiteral("70368744177663.99")},
                              {QStringLiteral("2011/4/26"), QStringLiteral(""), QStringLiteral("0.01")}}
        << label(QStringLiteral("0.3"), QStringLiteral("70368744177664"),
                 QStringLiteral("-70368744177663.7"));
    // A day's sums come from whole cents, however large: no double ever holds them.
    QTest::newRow("two of the largest amount on one day")
        << QStringList{QStringLiteral("a 1 3 70368744177663.99"), QStringLiteral("a 1 3 70368744177663.99")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral(""),
                               QStringLiteral("140737488355327.98")}}
        << label(QStringLiteral("0"), QStringLiteral("140737488355327.98"),
                 QStringLiteral("-140737488355327.98"));
    // The two cents carry past .99, so the day's expense becomes 70368744177664.01.
    QTest::newRow("the largest amount and two cents")
        << QStringList{QStringLiteral("a 1 3 70368744177663.99"), QStringLiteral("a 1 3 0.01"),
                       QStringLiteral("a 1 3 0.01")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral(""),
                               QStringLiteral("70368744177664.01")}}
        << label(QStringLiteral("0"), QStringLiteral("70368744177664.01"),
                 QStringLiteral("-70368744177664.01"));
    // Amounts written by another program beyond the program's own limit: counted as stored, or,
    // without any cents, said to be beyond an exact figure; the month still loads.
    QTest::newRow("an amount beyond 64 bits of cents")
        << QStringList{QStringLiteral("a 2 3 1e20"), QStringLiteral("a 2 3 0.01"), QStringLiteral("a 1 12 2")}
        << QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("100000000000000000000.01"),
                               QString()},
                              {QStringLiteral("2011/4/12"), QString(), QStringLiteral("2.00")}}
        << label(QStringLiteral("100000000000000000000.01"), QStringLiteral("2"),
                 QStringLiteral("99999999999999999998.01"));
    // 1e299 cannot be written with cents, so its day cell, the expense total and the balance all
    // show CentsTotal::kInexactText, while the income total stays exact.
    QTest::newRow("an amount without cents")
        << QStringList{QStringLiteral("a 1 12 1e299"), QStringLiteral("a 2 12 5")}
        << QList<QStringList>{{QStringLiteral("2011/4/12"), QStringLiteral("5.00"), CentsTotal::kInexactText}}
        << label(QStringLiteral("5"), CentsTotal::kInexactText, CentsTotal::kInexactText);
}

void TestOverview::daySumsAndLabel()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<QStringList>, days);
    QFETCH(QString, totals);
    for (const QString &entry : entries) {
        // Fields are user, type, day and amount, as the data table's comment sets out.
        const QStringList f = entry.split(QLatin1Char(' '));
        const int day = f[2].toInt();
        add(f[0] == QLatin1String("a") ? m_userA : m_userB, f[1].toInt(),
            day == 0 ? kFrom.addDays(-1) : QDate(2011, 4, day), QStringLiteral("项目"), f[3].toDouble());
    }
    enterOverview();
    QCOMPARE(dayRows(lvDay()), days);
    QCOMPARE(shownTotals(), totals);
    // Every day row shows the same clock icon and an empty fourth column.
    for (int i = 0; i < lvDay()->rowCount(); ++i) {
        QCOMPARE(iconImage(lvDay(), i), rowImage(rowicons::Clock));
        QCOMPARE(lvDay()->cellText(i, 4), QString());
    }
    // Entering the tab selects no day, so the details stay empty.
    QVERIFY(lvDay()->selectedRowIndexes().isEmpty());
    QCOMPARE(lvMX()->rowCount(), 0);
}

// One rule turns a stored amount into cents, wherever it is shown or counted: the details' cells,
// the day sums and the label, the report's cells and totals, the workbook's numbers and the charts.
void TestOverview::oneRoundingEverywhere_data()
{
    QTest::addColumn<QList<double>>("incomes");
    QTest::addColumn<QList<double>>("expenses");
    QTest::addColumn<QStringList>("cells"); // the details' amount cells, incomes first
    QTest::addColumn<QString>("income");
    QTest::addColumn<QString>("expense");
    QTest::addColumn<QString>("balance");

    // Half cents round up: 2.675 to 2.68 and 10.125 to 10.13; the expenses 1.005, 0.005, 0.015 and
    // 0.015 give 1.01, 0.01, 0.02 and 0.02, so 12.81 minus 1.06 leaves 11.75.
    QTest::newRow("half cents typed")
        << QList<double>{2.675, 10.125} << QList<double>{1.005, 0.005, 0.015, 0.015}
        << QStringList{u"2.68"_s, u"10.13"_s, u"1.01"_s, u"0.01"_s, u"0.02"_s, u"0.02"_s} << u"12.81"_s
        << u"1.06"_s << u"11.75"_s;
    // The nearest doubles of these half cents lie below the typed value, yet each still rounds up:
    // 0.285 to 0.29 and 1234567.885 to 1234567.89.
    QTest::newRow("half cents whose binary value lies below")
        << QList<double>{0.285, 4.015, 1234567.885} << QList<double>{1.115, 8.345, 0.045}
        << QStringList{u"0.29"_s, u"4.02"_s, u"1234567.89"_s, u"1.12"_s, u"8.35"_s, u"0.05"_s}
        << u"1234572.20"_s << u"9.52"_s << u"1234562.68"_s;
    // Values just below half a cent round down, so 0.00499 shows 0.00 and the expense total is
    // zero.
    QTest::newRow("just below half a cent")
        << QList<double>{1.00499, 2.6749} << QList<double>{0.00499}
        << QStringList{u"1.00"_s, u"2.67"_s, u"0.00"_s} << u"3.67"_s << u"0.00"_s << u"3.67"_s;
    // Two of the largest amount add to 140737488355327.98; 12345678901.235 rounds to .24, plus
    // 0.01 gives 12345678901.25.
    QTest::newRow("the largest amounts")
        << QList<double>{70368744177663.99, 70368744177663.99} << QList<double>{12345678901.235, 0.01}
        << QStringList{u"70368744177663.99"_s, u"70368744177663.99"_s, u"12345678901.24"_s, u"0.01"_s}
        << u"140737488355327.98"_s << u"12345678901.25"_s << u"140725142676426.73"_s;
}

void TestOverview::oneRoundingEverywhere()
{
    QFETCH(QList<double>, incomes);
    QFETCH(QList<double>, expenses);
    QFETCH(QStringList, cells);
    QFETCH(QString, income);
    QFETCH(QString, expense);
    QFETCH(QString, balance);
    // Spread over days and items, so that days, slices and rows each add several amounts.
    const QList<QDate> days = {kDay1, kDay2, kDay3};
    // Entry i lands on day i % 3 and item i % 2, so with three or more amounts of a type some day
    // and some item hold several of them.
    for (qsizetype i = 0; i < incomes.size(); ++i)
        add(m_userA, Income, days[i % 3], QStringLiteral("收入%1").arg(i % 2), incomes[i]);
    for (qsizetype i = 0; i < expenses.size(); ++i)
        add(m_userA, Expense, days[i % 3], QStringLiteral("支出%1").arg(i % 2), expenses[i]);

    // The details of every day, in the order the entries were made within each type.
    enterOverview();
    // Selects every day, so the details hold every entry.
    ts3()->MenuItem10Click();
    settle();
    // QMap orders by id; with ids growing in the order the entries were added, incomes come first,
    // as the cells column lists them.
    QMap<int, QString> shownById;
    for (int i = 0; i < lvMX()->rowCount(); ++i)
        shownById[lvMX()->cellText(i, 6).toInt()] =
            lvMX()->cellText(i, lvMX()->row(i).type == Income ? 3 : 4);
    QCOMPARE(QStringList(shownById.values()), cells);

    // The label adds the day cells, and the day cells add the entries as their cells show them.
    auto shortest = [](const QString &plain) { return CentsTotal(centsOf(plain)).shortestText(); };
    QCOMPARE(shownTotals(), label(shortest(income), shortest(expense), shortest(balance)));
    // The day cells are summed in cents; they must add up to the totals, so day sums and label
    // agree.
    qint64 dayIncome = 0, dayExpense = 0;
    for (int i = 0; i < lvDay()->rowCount(); ++i) {
        if (!lvDay()->cellText(i, 2).isEmpty()) dayIncome += centsOf(lvDay()->cellText(i, 2));
        if (!lvDay()->cellText(i, 3).isEmpty()) dayExpense += centsOf(lvDay()->cellText(i, 3));
    }
    QCOMPARE(dayIncome, centsOf(income));
    QCOMPARE(dayExpense, centsOf(expense));

    // The report shows each row's cell as the details do, and the same totals.
    const ReportData report = openedReport();
    QCOMPARE(report.rows.size(), lvMX()->rowCount());
    for (int r = 0; r < report.rows.size(); ++r) {
        // Report row r is compared with details row r, since both lists hold the same entries in
        // the same order here.
        const int column = report.rows[r].type == Income ? ColIncome : ColExpense;
        QCOMPARE(centsOf(report.cellText(r, column)),
                 centsOf(lvMX()->cellText(r, column == ColIncome ? 3 : 4)));
    }
    // The report keeps two decimals in its totals and puts each one on its own line.
    QCOMPARE(report.totalsText(),
             QStringLiteral("收入合计：%1\n支出合计：%2\n结余合计：%3").arg(income, expense, balance));

    // The workbook holds the cents the list shows, as numbers that add up to the totals.
    const QList<ReportPage> pages = paginate(int(report.rows.size()), ReportGeometry{});
    const QString path = m_dir->filePath(QStringLiteral("report.xlsx"));
    QVERIFY(exportReportXlsx(report, pages, ReportGeometry{}, path));
    const QStringList sheet = sheetAmounts(path);
    // One number per amount row, since each row fills only its income or its expense column.
    QCOMPARE(sheet.size(), cells.size());
    qint64 sheetIncome = 0, sheetExpense = 0;
    for (int r = 0; r < sheet.size(); ++r) {
        const bool isIncome = report.rows[r].type == Income;
        const QString shown = lvMX()->cellText(r, isIncome ? 3 : 4);
        // The workbook holds the shown cents as a number, not the stored double.
        QCOMPARE(sheet[r].toDouble(), shown.toDouble());
        (isIncome ? sheetIncome : sheetExpense) += centsOf(QString::number(sheet[r].toDouble(), 'f', 2));
    }
    QCOMPARE(sheetIncome, centsOf(income));
    QCOMPARE(sheetExpense, centsOf(expense));

    // The charts' legend rows, one per item, add up to the same totals.
    m_program->FormGP->actLoadPicExecute(kFrom, kTo);
    auto legendSum = [](QChartView *view) {
        qint64 sum = 0;
        for (QLegendMarker *marker : view->chart()->legend()->markers())
            sum += centsOf(marker->label().section(QLatin1Char(' '), 0, 0));
        return sum;
    };
    QCOMPARE(legendSum(m_program->FormGP->cht1), centsOf(income));
    QCOMPARE(legendSum(m_program->FormGP->cht2), centsOf(expense));
}

// Sums of many large amounts leave 64 bits of cents; the report and the journal add in 128 bits and
// show them exactly, and an amount without cents is shown as stored while the totals say so.
void TestOverview::totalsBeyondSixtyFourBits()
{
    QList<Entry> entries;
    QList<double> incomes;
    for (int i = 0; i < 1400; ++i) {
        // 1400 incomes of 70368744177663.99 make 98516241848729586.00, whose cents exceed the
        // largest 64-bit value.
        entries.append(makeEntry(m_userA, Income, kDay1, QStringLiteral("工资"), 70368744177663.99));
        incomes.append(70368744177663.99);
    }
    entries.append(makeEntry(m_userA, Expense, kDay2, QStringLiteral("x"), 1e20));
    // 0.015 rounds to 0.02, so the expense total is 1e20 plus 0.02.
    entries.append(makeEntry(m_userA, Expense, kDay2, QStringLiteral("y"), 0.015));
    // The report is built from the entries directly, without the preview.
    const ReportData report = makeReportData(entries, kFrom, kTo);
    QCOMPARE(report.totalsText(),
             QStringLiteral("收入合计：98516241848729586.00\n支出合计：100000000000000000000.02"
                            "\n结余合计：-99901483758151270414.02"));
    // Row 1400 is the 1e20 expense, right after the 1400 incomes; the cell shows every digit
    // grouped, with two decimals.
    QCOMPARE(report.cellText(1400, ColExpense), QStringLiteral("100,000,000,000,000,000,000.00"));
    // The sheet keeps the stored double for that row.
    QCOMPARE(report.sheetValue(1400), 1e20);
    // formatTotal over doubles gives the same exact income total as the report.
    QCOMPARE(formatTotal(incomes), QStringLiteral("98516241848729586.00"));

    entries.append(makeEntry(m_userA, Expense, kDay3, QStringLiteral("z"), 1e299));
    const ReportData beyond = makeReportData(entries, kFrom, kTo);
    QVERIFY(beyond.cellText(1402, ColExpense).startsWith(QStringLiteral("100,000,000,")));
    // 301 zeros: every integer digit written out plus two decimals, with no exponent form.
    QCOMPARE(beyond.cellText(1402, ColExpense).count(QLatin1Char('0')), 299 + 2);
    QCOMPARE(beyond.sheetValue(1402), 1e299);
    // The income total stays exact; the expense total and the balance can only say they are beyond
    // an exact figure.
    QCOMPARE(beyond.totalsText(), QStringLiteral("收入合计：98516241848729586.00\n支出合计：%1\n结余合计：%1")
                                      .arg(CentsTotal::kInexactText));
}

void TestOverview::totalsNeverHideADigit_data()
{
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    // Each width is tried with three pairs of amounts, so each case meets a wide, a narrow and the
    // narrowest window.
    QTest::addColumn<int>("width"); // of the main window; 0 for the narrowest it allows
    for (int width : {780, 0, 1400}) {
        const QByteArray at = width ? QByteArray::number(width) : QByteArray("narrowest");
        QTest::newRow(("millions, " + at).constData()) << 1234567.89 << 987654.32 << width;
        QTest::newRow(("a negative balance, " + at).constData()) << 1.5 << 5085920.07 << width;
        QTest::newRow(("the largest amounts, " + at).constData())
            << 70368744177663.99 << 70368744177663.98 << width;
    }
}

void TestOverview::totalsNeverHideADigit()
{
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(int, width);
    add(m_userA, Income, kDay1, QStringLiteral("工资"), income);
    add(m_userA, Expense, kDay2, QStringLiteral("房租"), expense);
    TForm1 *form = m_program->Form1.get();
    enterOverview();
    // A width of 0 asks for 1 pixel; resize keeps the window at its minimum size, the narrowest it
    // allows.
    form->resize(width ? width : 1, form->height());
    // Lets the layout follow the resize before the label is measured.
    QApplication::processEvents();
    QLabel *label = ts3()->lblHeTJ;
    // The tooltip holds the full totals on one line; equal to the label without its breaks, so
    // wrapping lost no digit.
    const QString full = label->toolTip();
    QVERIFY(full.startsWith(QStringLiteral("收入合计：")) && full.count(QStringLiteral("；")) == 2);
    QCOMPARE(shownTotals(), full);
    // Every line whole inside the label, the label clear of the buttons and inside its panel.
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    // Each line's drawn width must fit inside the label's contents, so no digit is cut at the
    // edge.
    for (const QString &line : lines)
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(),
                 qPrintable(line));
    // The label ends before the delete button starts, so the two do not overlap.
    QVERIFY(label->geometry().right() < ts3()->btnDelO1->geometry().left());
    // The label is tall enough for all its lines.
    QVERIFY(label->height() >= int(lines.size()) * label->fontMetrics().lineSpacing());
    QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    // The label lies inside its panel and inside the main window, so no part is outside what is
    // drawn.
    QVERIFY(form->rect().contains(QRect(label->mapTo(form, QPoint(0, 0)), label->size())));
}

// The amount columns of every list hold "9999999.99" whole in the program's font; a cell that is
// cut anyway (a long item or remark, a larger amount) shows its whole text when the pointer rests on it.
void TestOverview::amountColumnsHoldSevenDigitsAndCutCellsTell()
{
    TForm1 *form = m_program->Form1.get();
    const QString longRemark =
        QStringLiteral("给孩子买的冬季羽绒服，还有手套、围巾和一双棉鞋，在商场打折时买的");
    add(m_userA, Expense, kDay1, QStringLiteral("服装"), 9999999.99, longRemark);
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 70368744177663.99);
    enterOverview();
    ts3()->MenuItem10Click();
    settle();
    // The two lists of the main window and both overview lists.
    for (LedgerList *list : {form->lv1, form->lv2, lvDay(), lvMX()}) {
        for (int c = 0; c < list->columns().size(); ++c) {
            // Only columns whose field sorts as an amount are checked.
            if (sortKeyOf(list->columns()[c].field) != SortKey::Amount) continue;
            QVERIFY2(list->columnWidth(c) >= list->amountColumnWidth(), qPrintable(list->objectName()));
            // The amount width holds "9999999.99" in the list's font plus 4 pixels.
            QVERIFY(list->amountColumnWidth() >=
                    list->fontMetrics().horizontalAdvance(QStringLiteral("9999999.99")) + 4);
        }
    }

    // What the pointer resting on a cell shows: its text when cut, nothing when whole.
    auto tipAt = [](LedgerList *list, int row, int column) {
        // An earlier tip is hidden first and awaited for up to 2 seconds, so the text read
        // afterwards belongs to this cell.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
            return QStringLiteral("(an earlier tip stayed)");
        const QRect cell = list->visualRect(list->model()->index(row, column));
        // A tooltip event at the cell's centre, as when the pointer rests there, sent straight to
        // the viewport.
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // small is the expense row of 9999999.99, which fits; large is the income row of the largest
    // amount, which the column cuts.
    int small = -1, large = -1;
    for (int i = 0; i < lvMX()->rowCount(); ++i)
        (lvMX()->row(i).type == Expense ? small : large) = i;
    // Column 4 holds the fitting expense, so no tip.
    QCOMPARE(tipAt(lvMX(), small, 4), QString());
    // The long remark in column 5 is cut, so its tip shows the whole remark.
    QCOMPARE(tipAt(lvMX(), small, 5), longRemark);
    // The largest income is cut in column 3, so its tip gives the full amount.
    QCOMPARE(tipAt(lvMX(), large, 3), QStringLiteral("70368744177663.99"));
    // The short item in column 2 fits, so no tip.
    QCOMPARE(tipAt(lvMX(), large, 2), QString());
}

void TestOverview::aYearCanBeTypedIntoEveryPicker_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<int>("tab");
    // Each row names a picker by its object name and the tab that holds it, made current before
    // typing.
    QTest::newRow("从") << "dtp3" << 2;
    QTest::newRow("至") << "dtp4" << 2;
    QTest::newRow("income day") << "dtp2" << 0;
    QTest::newRow("expense day") << "dtp1" << 1;
}

// Typing a year into a picker's year section sets that year, as typing a month or a day does.
void TestOverview::aYearCanBeTypedIntoEveryPicker()
{
    QFETCH(QString, picker);
    QFETCH(int, tab);
    TForm1 *form = m_program->Form1.get();
    form->pgc1->setCurrentIndex(tab);
    auto *edit = form->findChild<QDateEdit *>(picker);
    QVERIFY(edit);
    edit->setDate(QDate(2024, 4, 12));
    // A click into the year puts the caret there, selecting nothing; the year typed replaces it.
    auto *line = edit->findChild<QLineEdit *>();
    // The click lands just after the first two digits of the year, inside the year section.
    QTest::mouseClick(
        line, Qt::LeftButton, {},
        QPoint(line->fontMetrics().horizontalAdvance(QStringLiteral("20")) + 3, line->height() / 2));
    QCOMPARE(edit->currentSection(), QDateTimeEdit::YearSection);
    QVERIFY(!line->hasSelectedText());
    QTest::keyClicks(edit, QStringLiteral("2011"));
    QCOMPARE(edit->date(), QDate(2011, 4, 12));
    // The caret at the year's end, as after Tab or Shift+Tab into it: the same.
    edit->setCurrentSection(QDateTimeEdit::YearSection);
    line->deselect();
    // Position 4 is the end of a four-digit year, where Tab or Shift+Tab leaves the caret.
    line->setCursorPosition(4);
    QTest::keyClicks(edit, QStringLiteral("1999"));
    QCOMPARE(edit->date(), QDate(1999, 4, 12));
    // A digit of the year mended with Backspace stays a mend.
    line->deselect();
    line->setCursorPosition(4);
    // Backspace removes the year's last digit and "8" takes its place, turning 1999 into 1998.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("8"));
    QCOMPARE(edit->date(), QDate(1998, 4, 12));
    // Month and day take typed digits as before.
    edit->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(edit, QStringLiteral("11"));
    QCOMPARE(edit->date(), QDate(1998, 11, 12));
    // None of these typings raised a message.
    QVERIFY(m_prompts->messages.isEmpty());
}

void TestOverview::enteringTheTabRebuildsDaysThenDetails()
{
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 100);
    enterOverview();
    QCOMPARE(dayRows(lvDay()), (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("100.00"),
                                                    QStringLiteral("")}}));
    // Selecting the only day puts its single entry into the details.
    lvDay()->setRowSelected(0, true);
    settle();
    QCOMPARE(lvMX()->rowCount(), 1);
    // Sorting the days by income puts an arrow in that caption, which the rebuild below must
    // clear.
    lvDay()->headerClicked(2);
    QCOMPARE(lvDay()->caption(2), QStringLiteral("↓收入"));

    // Entries typed on the entry tabs meanwhile are there when the tab is entered again; the
    // rebuilt day list has no selection, so the details are empty, and the captions are plain.
    add(m_userA, Expense, kDay2, QStringLiteral("交通"), 2.5);
    enterOverview();
    QCOMPARE(dayRows(lvDay()),
             (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("100.00"), QStringLiteral("")},
                                 {QStringLiteral("2011/4/12"), QStringLiteral(""), QStringLiteral("2.50")}}));
    QCOMPARE(captions(lvDay()), QStringLiteral("|日期|收入|支出|"));
    QVERIFY(lvDay()->selectedRowIndexes().isEmpty());
    QVERIFY(!ts3()->detailsPending());
    QCOMPARE(lvMX()->rowCount(), 0);
    // The second entry shows in the label too: 100 minus 2.5 is 97.5.
    QCOMPARE(shownTotals(), label(QStringLiteral("100"), QStringLiteral("2.5"), QStringLiteral("97.5")));
}

void TestOverview::firstDayAfterLastGivesEmptyLists()
{
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 100);
    add(m_userA, Expense, kDay2, QStringLiteral("交通"), 2);
    TForm1 *form = m_program->Form1.get();
    // The first day lies after the last, a reversed range.
    form->dtp3->setDate(kDay2);
    form->dtp4->setDate(kDay1);
    enterOverview();
    // A reversed range gives empty lists and a zero label, and enterOverview has checked that no
    // message appeared.
    QCOMPARE(lvDay()->rowCount(), 0);
    QCOMPARE(lvMX()->rowCount(), 0);
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")));
}

// --- the details of the selected days ---

void TestOverview::selectedDaysShowTheirEntries()
{
    // Entered out of date order, and interleaved with another user's entries on the same days.
    const int lunch = add(m_userA, Expense, kDay3, QStringLiteral("早午晚餐"), 15, QStringLiteral("午饭"));
    add(m_userB, Expense, kDay3, QStringLiteral("乙的"), 99);
    const int pay = add(m_userA, Income, kDay1, QStringLiteral("工资"), 3000, QStringLiteral("四月"));
    const int bus = add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Expense, kDay2, QStringLiteral("书籍"), 20.5);
    const int gift = add(m_userA, Income, kDay3, QStringLiteral("礼金"), 200);
    add(m_userB, Income, kDay1, QStringLiteral("乙的"), 1);
    enterOverview();
    QCOMPARE(lvDay()->rowCount(), 3);
    QCOMPARE(lvMX()->rowCount(), 0);

    // A click on the last day, then a control-click on the first: their entries in date order, and
    // within a day in the order they were entered.
    clickRow(lvDay(), 2);
    settle();
    clickRow(lvDay(), 0, Qt::ControlModifier);
    settle();
    // Template for the hidden id cell, filled with the ids add returned.
    const QString id = QStringLiteral("%1");
    QCOMPARE(detailRows(lvMX()),
             (QList<QStringList>{
                 {QStringLiteral("2011/4/3"), QStringLiteral("工资"), QStringLiteral("3000.00"),
                  QStringLiteral(""), QStringLiteral("四月"), id.arg(pay)},
                 {QStringLiteral("2011/4/3"), QStringLiteral("交通"), QStringLiteral(""),
                  QStringLiteral("2.00"), QStringLiteral(""), id.arg(bus)},
                 {QStringLiteral("2011/4/26"), QStringLiteral("早午晚餐"), QStringLiteral(""),
                  QStringLiteral("15.00"), QStringLiteral("午饭"), id.arg(lunch)},
                 {QStringLiteral("2011/4/26"), QStringLiteral("礼金"), QStringLiteral("200.00"),
                  QStringLiteral(""), QStringLiteral(""), id.arg(gift)},
             }));
    // The income row carries the smile icon and the expense row the cart.
    QCOMPARE(iconImage(lvMX(), 0), rowImage(rowicons::Smile));
    QCOMPARE(iconImage(lvMX(), 1), rowImage(rowicons::Cart));
    // The id is in the list's data but its column is hidden.
    QVERIFY(lvMX()->isColumnHidden(lvMX()->idColumn()));
    QCOMPARE(captions(lvMX()), QStringLiteral("|日期|项目|收入|支出|备注"));

    // No day selected, no details.
    clickRow(lvDay(), 0, Qt::ControlModifier);
    clickRow(lvDay(), 2, Qt::ControlModifier);
    settle();
    QVERIFY(lvDay()->selectedRowIndexes().isEmpty());
    QCOMPARE(lvMX()->rowCount(), 0);
}

void TestOverview::selectAllRebuildsTheDetailsOnce()
{
    // Seventy days, entered newest first, two entries a day.
    constexpr int kDays = 70;
    QMap<QDate, QList<int>> idsOfDay;
    for (int day = kDays - 1; day >= 0; --day) {
        const QDate date = kFrom.addDays(day);
        // Every third day (day % 3 == 0) gets an income, the others an expense; the amount is the
        // day's number, and each day also gets an expense of 0.5.
        idsOfDay[date] << add(m_userA, day % 3 ? Expense : Income, date, QStringLiteral("项目"), day);
        idsOfDay[date] << add(m_userA, Expense, date, QStringLiteral("第二笔"), 0.5);
    }
    // QMap walks the days in date order, so ids list each day's two entries in date order, the
    // order the details must show.
    QList<int> ids;
    for (const QList<int> &day : idsOfDay)
        ids << day;
    // User b's entry and an entry one day past the range must not show.
    add(m_userB, Expense, kDay2, QStringLiteral("乙的"), 7);
    add(m_userA, Expense, kFrom.addDays(kDays), QStringLiteral("范围外"), 7);
    // The range is stretched to the 70th day from kFrom, which runs past April.
    ts3()->dtp4->setDate(kFrom.addDays(kDays - 1));
    enterOverview();
    QCOMPARE(lvDay()->rowCount(), kDays);

    // Each reset of the details' model counts as one rebuild.
    QSignalSpy rebuilds(lvMX()->model(), &QAbstractItemModel::modelReset);
    // The menu is shown before its item is triggered, and the select-all item must be enabled
    // there.
    ts3()->pm4->popup(lvDay()->mapToGlobal(QPoint(10, 10)));
    QVERIFY(ts3()->MenuItem10->isEnabled());
    ts3()->MenuItem10->trigger();
    ts3()->pm4->hide();
    settle();
    // Selecting all 70 days rebuilds the details once, not once per day.
    QCOMPARE(rebuilds.count(), 1);
    QCOMPARE(lvDay()->selectedRowIndexes().size(), kDays);
    QList<int> shown;
    for (const LedgerRow &row : lvMX()->rows())
        shown << row.entryId;
    QCOMPARE(shown, ids);

    // Days chosen one by one within one action: the details follow once, from the final choice.
    lvDay()->clearSelection();
    settle();
    rebuilds.clear();
    for (int i : {4, 9, 14})
        lvDay()->setRowSelected(i, true);
    // Right after the selections the details are pending, not yet rebuilt.
    QVERIFY(ts3()->detailsPending());
    settle();
    QCOMPARE(rebuilds.count(), 1);
    // Three days with two entries each give six rows, from the 4th day on through the 14th.
    QCOMPARE(lvMX()->rowCount(), 6);
    QCOMPARE(lvMX()->row(0).date, kFrom.addDays(4));
    QCOMPARE(lvMX()->row(5).date, kFrom.addDays(14));

    // 全选 of the details selects every detail row.
    ts3()->MenuItem6->trigger();
    QCOMPARE(lvMX()->selectedRowIndexes().size(), 6);
}

void TestOverview::dateChangeLeavesTheDetails()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Income, kDay2, QStringLiteral("工资"), 100);
    add(m_userA, Expense, kDay3, QStringLiteral("房租"), 1000);
    enterOverview();
    // A day that got its first entry after the list was made is not listed, so not chosen either.
    add(m_userA, Expense, kDay3.addDays(-1), QStringLiteral("新的一天"), 1);
    // Selects every listed day.
    ts3()->MenuItem10->trigger();
    settle();
    const QList<QStringList> details = detailRows(lvMX());
    // The new day has no row, so only the three earlier entries are in the details.
    QCOMPARE(details.size(), 3);
    QCOMPARE(details[2][1], QStringLiteral("房租"));

    // The first day moves past kDay1: the day list is rebuilt without a selection, the details stay.
    QSignalSpy rebuilds(lvMX()->model(), &QAbstractItemModel::modelReset);
    ts3()->dtp3->setDate(kDay1.addDays(1));
    settle();
    QCOMPARE(
        dayRows(lvDay()),
        (QList<QStringList>{{QStringLiteral("2011/4/12"), QStringLiteral("100.00"), QStringLiteral("")},
                            {QStringLiteral("2011/4/25"), QStringLiteral(""), QStringLiteral("1.00")},
                            {QStringLiteral("2011/4/26"), QStringLiteral(""), QStringLiteral("1000.00")}}));
    QVERIFY(lvDay()->selectedRowIndexes().isEmpty());
    // The label counts from the store for the new range, the day of 4/25 too: 100 against 1001, so
    // -901.
    QCOMPARE(shownTotals(), label(QStringLiteral("100"), QStringLiteral("1001"), QStringLiteral("-901")));
    // No reset of the details' model: moving the dates leaves the details as they were.
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(detailRows(lvMX()), details);

    // A first day after the last: no days, nothing in the label; the details are still those chosen.
    ts3()->dtp3->setDate(kTo.addDays(1));
    settle();
    QCOMPARE(lvDay()->rowCount(), 0);
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")));
    QCOMPARE(detailRows(lvMX()), details);
}

void TestOverview::steppersMoveTheRangeByADay()
{
    add(m_userA, Expense, kFrom, QStringLiteral("交通"), 2);
    add(m_userA, Expense, kTo, QStringLiteral("房租"), 1000);
    enterOverview();
    QCOMPARE(lvDay()->rowCount(), 2);

    QSignalSpy dayRebuilds(lvDay()->model(), &QAbstractItemModel::modelReset);
    // ud3's right button moves the first day on by one, so the entry of kFrom drops out; the day
    // list is rebuilt once.
    QTest::mouseClick(ts3()->ud3->rightButton(), Qt::LeftButton);
    QCOMPARE(ts3()->dtp3->date(), kFrom.addDays(1));
    QCOMPARE(dayRebuilds.count(), 1);
    QCOMPARE(dayRows(lvDay()), (QList<QStringList>{{QStringLiteral("2011/4/30"), QStringLiteral(""),
                                                    QStringLiteral("1000.00")}}));

    // ud4's left button moves the last day back by one, so kTo's entry drops out and the list is
    // empty.
    QTest::mouseClick(ts3()->ud4->leftButton(), Qt::LeftButton);
    QCOMPARE(ts3()->dtp4->date(), kTo.addDays(-1));
    QCOMPARE(dayRebuilds.count(), 2);
    QCOMPARE(lvDay()->rowCount(), 0);
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")));

    // Moving both back gives the full range and both days again.
    QTest::mouseClick(ts3()->ud3->leftButton(), Qt::LeftButton);
    QTest::mouseClick(ts3()->ud4->rightButton(), Qt::LeftButton);
    QCOMPARE(
        dayRows(lvDay()),
        (QList<QStringList>{{QStringLiteral("2011/4/1"), QStringLiteral(""), QStringLiteral("2.00")},
                            {QStringLiteral("2011/4/30"), QStringLiteral(""), QStringLiteral("1000.00")}}));

    // At the end of its range a stepper does nothing.
    ts3()->ud3->setPosition(1000);
    const QDate before = ts3()->dtp3->date();
    QTest::mouseClick(ts3()->ud3->rightButton(), Qt::LeftButton);
    QCOMPARE(ts3()->dtp3->date(), before);
}

// --- delete ---

void TestOverview::deleteOneAsksNothing()
{
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 120);
    const int meal = add(m_userA, Expense, kDay1, QStringLiteral("早午晚餐"), 35.5);
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 64.5);
    enterOverview();
    // The day's three entries fill the details: 120 income, 35.5 and 64.5 expenses.
    lvDay()->setRowSelected(0, true);
    settle();
    QCOMPARE(shownTotals(), label(QStringLiteral("120"), QStringLiteral("100"), QStringLiteral("20")));

    clickRow(lvMX(), 1);
    QCOMPARE(lvMX()->row(1).entryId, meal);
    // One selected row is deleted at once, with no question asked.
    QTest::mouseClick(ts3()->btnDelO1, Qt::LeftButton);
    QVERIFY(m_prompts->questions.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    QCOMPARE(stored.size(), 2);
    for (const StoredRow &row : stored)
        QVERIFY(row.id != meal);
    QCOMPARE(detailRows(lvMX()).size(), 2);
    QCOMPARE(lvMX()->row(1).item, QStringLiteral("交通"));
    QCOMPARE(dayRows(lvDay()), (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("120.00"),
                                                    QStringLiteral("64.50")}}));
    // The day keeps its selection; its expense drops to 64.50 and the balance becomes 55.5.
    QCOMPARE(lvDay()->selectedRowIndexes(), QList<int>{0});
    QCOMPARE(shownTotals(), label(QStringLiteral("120"), QStringLiteral("64.5"), QStringLiteral("55.5")));
}

void TestOverview::deleteTwoAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps both") << false;
    QTest::newRow("Yes deletes both") << true;
}

void TestOverview::deleteTwoAsks()
{
    QFETCH(bool, yes);
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 120);
    add(m_userA, Expense, kDay2, QStringLiteral("交通"), 2);
    add(m_userA, Expense, kDay2, QStringLiteral("书籍"), 3);
    add(m_userB, Expense, kDay2, QStringLiteral("乙的"), 4);
    enterOverview();
    ts3()->MenuItem10->trigger();
    settle();
    // With every day selected, rows 1 and 2 are the two expenses of kDay2.
    lvMX()->setRowSelected(1, true);
    lvMX()->setRowSelected(2, true);
    // The scripted prompt gives this answer to the one question the delete asks.
    m_prompts->answers = {yes};
    ts3()->MenuItem4->trigger();
    QCOMPARE(m_prompts->questions, QStringList{QStringLiteral("确实要删除？")});
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    if (!yes) {
        QCOMPARE(stored.size(), 4);
        QCOMPARE(lvMX()->rowCount(), 3);
        // No: both entries remain, in the store and in the details, and the totals are unchanged.
        QCOMPARE(shownTotals(), label(QStringLiteral("120"), QStringLiteral("5"), QStringLiteral("115")));
        return;
    }
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].item, QStringLiteral("工资"));
    // Left are the income, the first stored row, and user b's expense, never shown in this user's
    // lists.
    QCOMPARE(stored[1].user, m_userB);
    QCOMPARE(detailRows(lvMX()).size(), 1);
    // The day whose entries are all gone keeps its row, with empty sums, until the next rebuild.
    QCOMPARE(dayRows(lvDay()),
             (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("120.00"), QStringLiteral("")},
                                 {QStringLiteral("2011/4/12"), QStringLiteral(""), QStringLiteral("")}}));
    // The expenses are gone, so the balance equals the income of 120.
    QCOMPARE(shownTotals(), label(QStringLiteral("120"), QStringLiteral("0"), QStringLiteral("120")));
}

void TestOverview::deletingEveryEntryOfADayKeepsItsRow()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Income, kDay2, QStringLiteral("工资"), 100);
    add(m_userA, Expense, kDay2, QStringLiteral("书籍"), 30);
    add(m_userA, Expense, kDay3, QStringLiteral("房租"), 1000);
    enterOverview();
    // Sorted by expense, the middle day selected: the sums are rewritten in place, nothing moves.
    lvDay()->headerClicked(3);
    QCOMPARE(
        dayRows(lvDay()),
        (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral(""), QStringLiteral("1000.00")},
                            {QStringLiteral("2011/4/12"), QStringLiteral("100.00"), QStringLiteral("30.00")},
                            {QStringLiteral("2011/4/3"), QStringLiteral(""), QStringLiteral("2.00")}}));
    lvDay()->setRowSelected(1, true);
    settle();
    // Selects both details of the middle day; deleting two asks, and the scripted answer is yes.
    ts3()->MenuItem6->trigger();
    m_prompts->answers = {true};
    ts3()->actDelMX->trigger();
    QCOMPARE(lvMX()->rowCount(), 0);
    QCOMPARE(dayRows(lvDay()),
             (QList<QStringList>{{QStringLiteral("2011/4/26"), QStringLiteral(""), QStringLiteral("1000.00")},
                                 {QStringLiteral("2011/4/12"), QStringLiteral(""), QStringLiteral("")},
                                 {QStringLiteral("2011/4/3"), QStringLiteral(""), QStringLiteral("2.00")}}));
    // The day list is not rebuilt: the middle row keeps its place, its selection and the sort
    // caption.
    QCOMPARE(lvDay()->selectedRowIndexes(), QList<int>{1});
    QCOMPARE(captions(lvDay()), QStringLiteral("|日期|收入|↓支出|"));
    // Only the expenses of the 3rd and the 26th remain: 2 plus 1000.
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("1002"), QStringLiteral("-1002")));
    // No detail is left to select, so delete is disabled.
    QVERIFY(!ts3()->actDelMX->isEnabled());
    QCOMPARE(storedRows(m_program->context.dbPath()).size(), 2);
}

// 取消 in a long delete's progress dialog: the ledger, both lists, the selections and the totals
// stay as they were.
void TestOverview::aCancelledDeleteKeepsEverything()
{
    {
        // The 601 entries are written in one transaction, committed before the tab is entered.
        WriteTransaction tx(m_program->db);
        for (int i = 0; i < 600; ++i)
            add(m_userA, i % 4 ? Expense : Income, kDay1.addDays(i % 9), QStringLiteral("项%1").arg(i % 5),
                0.5 * i);
        add(m_userB, Expense, kDay1, QStringLiteral("乙的"), 4);
        tx.commit();
    }
    enterOverview();
    ts3()->MenuItem10->trigger();
    settle();
    ts3()->MenuItem6->trigger();
    QCOMPARE(lvMX()->selectedRowIndexes().size(), 600);
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    const QList<QStringList> details = detailRows(lvMX());
    const QList<QStringList> days = dayRows(lvDay());
    const QString totals = shownTotals();

    // Set up before the delete; clicked() tells that it cancelled the delete's progress dialog.
    const CancelDeleteProgress cancel(m_program->Form1.get());
    // Deleting more than one row asks first; the answer is yes, so the delete starts and is then
    // cancelled.
    m_prompts->answers = {true};
    ts3()->actDelMX->trigger();
    QVERIFY(cancel.clicked());
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(storedRows(m_program->context.dbPath()), stored);
    QCOMPARE(detailRows(lvMX()), details);
    QCOMPARE(lvMX()->selectedRowIndexes().size(), 600);
    QCOMPARE(dayRows(lvDay()), days);
    // All nine days stay selected.
    QCOMPARE(lvDay()->selectedRowIndexes().size(), 9);
    QCOMPARE(shownTotals(), totals);
}

void TestOverview::actionsFollowTheDetailSelection()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    enterOverview();
    // The edit and delete menu items use the same pencil and cross images as the row icons.
    QCOMPARE(ts3()
                 ->MenuItem3->icon()
                 .pixmap(rowicons::kWidth, rowicons::kHeight)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rowImage(rowicons::Pencil));
    QCOMPARE(ts3()
                 ->MenuItem4->icon()
                 .pixmap(rowicons::kWidth, rowicons::kHeight)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rowImage(rowicons::Cross));
    // Delete and edit as actions, buttons and menu items, six states read in one list.
    const auto enabled = [this] {
        return QList<bool>{ts3()->actDelMX->isEnabled(),  ts3()->actEdMX->isEnabled(),
                           ts3()->btnDelO1->isEnabled(),  ts3()->btnEdO1->isEnabled(),
                           ts3()->MenuItem3->isEnabled(), ts3()->MenuItem4->isEnabled()};
    };
    const QList<bool> none(6, false);
    const QList<bool> all(6, true);
    // With no detail selected all six are disabled.
    QCOMPARE(enabled(), none);

    lvDay()->setRowSelected(0, true);
    settle();
    // A double click where no row is selected opens nothing.
    const QPoint below(20, lvMX()->viewport()->height() - 5);
    QTest::mouseDClick(lvMX()->viewport(), Qt::LeftButton, {}, below);
    QVERIFY(!m_program->FormEdList->isVisible());
    QCOMPARE(enabled(), none);

    // Selecting a detail enables all six at once.
    lvMX()->setRowSelected(0, true);
    QCOMPARE(enabled(), all);
    // A rebuild of the details leaves nothing selected.
    lvDay()->setRowSelected(0, false);
    settle();
    QCOMPARE(enabled(), none);

    lvDay()->setRowSelected(0, true);
    settle();
    // A click selects the row, then the double click on it opens the edit dialog.
    const QPoint onRow = lvMX()->rowRect(0).center();
    QTest::mouseClick(lvMX()->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(lvMX()->viewport(), Qt::LeftButton, {}, onRow);
    TFormEdList *dialog = m_program->FormEdList;
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->edt2->text(), QStringLiteral("交通"));
    // btn2 closes the dialog.
    QTest::mouseClick(dialog->btn2, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

// --- edit ---

void TestOverview::editWritesTheAmountIntoItsCell_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("detail");
    QTest::addColumn<QStringList>("day");
    QTest::addColumn<QString>("totals");
    // The income is edited to 12.35, so the day's income is 5 plus 12.35, 17.35, and the balance
    // 15.35.
    QTest::newRow("income") << int(Income)
                            << QStringList{QStringLiteral("2011/4/12"), QStringLiteral("奖金"),
                                           QStringLiteral("12.35"), QStringLiteral(""),
                                           QStringLiteral("第一行\n第二行 'x'")}
                            << QStringList{QStringLiteral("2011/4/12"), QStringLiteral("17.35"),
                                           QStringLiteral("2.00")}
                            << label(QStringLiteral("17.35"), QStringLiteral("2"), QStringLiteral("15.35"));
    // As an expense the edited amount joins the 2, making 14.35, and the balance is 5 minus 14.35,
    // -9.35.
    QTest::newRow("expense") << int(Expense)
                             << QStringList{QStringLiteral("2011/4/12"), QStringLiteral("奖金"),
                                            QStringLiteral(""), QStringLiteral("12.35"),
                                            QStringLiteral("第一行\n第二行 'x'")}
                             << QStringList{QStringLiteral("2011/4/12"), QStringLiteral("5.00"),
                                            QStringLiteral("14.35")}
                             << label(QStringLiteral("5"), QStringLiteral("14.35"), QStringLiteral("-9.35"));
}

void TestOverview::editWritesTheAmountIntoItsCell()
{
    QFETCH(int, type);
    QFETCH(QStringList, detail);
    QFETCH(QStringList, day);
    QFETCH(QString, totals);
    add(m_userA, Income, kDay2, QStringLiteral("工资"), 5);
    add(m_userA, Expense, kDay2, QStringLiteral("交通"), 2);
    // The third entry of the day, so the third row of the details and the third stored row.
    const int edited = add(m_userA, type, kDay2, QStringLiteral("旧项目"), 100, QStringLiteral("旧"));
    enterOverview();
    lvDay()->setRowSelected(0, true);
    settle();
    QCOMPARE(lvMX()->row(2).entryId, edited);
    clickRow(lvMX(), 2);
    QTest::mouseClick(ts3()->btnEdO1, Qt::LeftButton);

    TFormEdList *dialog = m_program->FormEdList;
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->edt1->text(), QStringLiteral("2011/4/12"));
    QCOMPARE(dialog->edt2->text(), QStringLiteral("旧项目"));
    QCOMPARE(dialog->edt3->text(), QStringLiteral("100.00"));
    QCOMPARE(dialog->mmo1->toPlainText(), QStringLiteral("旧"));
    // QTRY_COMPARE waits for focus to reach the item field, since it arrives through events after
    // the dialog shows.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->edt2);
    dialog->edt2->setText(QStringLiteral("奖金"));
    // Four decimals are typed; the list and the store both hold 12.35.
    dialog->edt3->setText(QStringLiteral("12.3456"));
    dialog->mmo1->setPlainText(QStringLiteral("第一行\n第二行 'x'"));
    QTest::mouseClick(dialog->btn1, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_prompts->messages.isEmpty());

    // The expected row ends with the entry's id, which only exists once the entry has been added.
    detail << QString::number(edited);
    QCOMPARE(detailRows(lvMX())[2], detail);
    QCOMPARE(dayRows(lvDay()), QList<QStringList>{day});
    QCOMPARE(lvDay()->selectedRowIndexes(), QList<int>{0});
    QCOMPARE(shownTotals(), totals);
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    const StoredRow &row = stored[2];
    QCOMPARE(row.id, edited);
    QCOMPARE(row.type, type);
    QCOMPARE(row.user, m_userA);
    // The store keeps an ISO date, where the list shows 2011/4/12.
    QCOMPARE(row.date, QStringLiteral("2011-04-12"));
    QCOMPARE(row.item, QStringLiteral("奖金"));
    QCOMPARE(row.money, 12.35);
    QCOMPARE(row.remark, QStringLiteral("第一行\n第二行 'x'"));
}

void TestOverview::editTakesTheTopmostSelectedRow()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Expense, kDay2, QStringLiteral("书籍"), 30);
    const int rent = add(m_userA, Expense, kDay3, QStringLiteral("房租"), 1000);
    enterOverview();
    ts3()->MenuItem10->trigger();
    settle();
    // Newest first: the rent is on top now, although it was added last.
    lvMX()->headerClicked(1);
    // The date column sorts newest first on its first click.
    QCOMPARE(lvMX()->caption(1), QStringLiteral("↓日期"));
    QCOMPARE(lvMX()->row(0).entryId, rent);
    lvMX()->setRowSelected(2, true);
    // Row 2 is selected first, then row 0; edit takes the topmost, not the last one selected.
    lvMX()->setRowSelected(0, true);
    ts3()->MenuItem3->trigger();
    TFormEdList *dialog = m_program->FormEdList;
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->edt2->text(), QStringLiteral("房租"));
    QCOMPARE(dialog->edt3->text(), QStringLiteral("1000.00"));
    dialog->edt3->setText(QStringLiteral("900"));
    QTest::mouseClick(dialog->btn1, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // After the edit the row stays on top and the other rows keep their cells.
    QCOMPARE(lvMX()->row(0).entryId, rent);
    QCOMPARE(lvMX()->cellText(0, 4), QStringLiteral("900.00"));
    QCOMPARE(lvMX()->cellText(2, 4), QStringLiteral("2.00"));
    // The day list stays in date order, so the 26th is its third row, with the new 900.00.
    QCOMPARE(dayRows(lvDay())[2],
             (QStringList{QStringLiteral("2011/4/26"), QStringLiteral(""), QStringLiteral("900.00")}));
    // 2 plus 30 plus 900 makes 932.
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("932"), QStringLiteral("-932")));
}

// --- sorting ---

void TestOverview::sortingCaptions_data()
{
    QTest::addColumn<bool>("details");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("firstCaptions");  // after the first click
    QTest::addColumn<QStringList>("firstOrder");     // the clicked column's cells, top to bottom
    QTest::addColumn<QStringList>("secondCaptions"); // after a second click

    // On the day list the date sorts oldest first on its first click.
    QTest::newRow("lvDay 日期")
        << false << 1 << QStringList{QStringLiteral("↑日期"), QStringLiteral("收入"), QStringLiteral("支出")}
        << QStringList{QStringLiteral("2011/4/3"), QStringLiteral("2011/4/12"), QStringLiteral("2011/4/26")}
        << QStringList{QStringLiteral("↓日期"), QStringLiteral("收入"), QStringLiteral("支出")};
    // Amounts sort highest first; a day without income comes last.
    QTest::newRow("lvDay 收入")
        << false << 2 << QStringList{QStringLiteral("日期"), QStringLiteral("↓收入"), QStringLiteral("支出")}
        << QStringList{QStringLiteral("100.00"), QStringLiteral("9.99"), QStringLiteral("")}
        << QStringList{QStringLiteral("日期"), QStringLiteral("↑收入"), QStringLiteral("支出")};
    QTest::newRow("lvDay 支出")
        << false << 3 << QStringList{QStringLiteral("日期"), QStringLiteral("收入"), QStringLiteral("↓支出")}
        << QStringList{QStringLiteral("10.00"), QStringLiteral("9.99"), QStringLiteral("")}
        << QStringList{QStringLiteral("日期"), QStringLiteral("收入"), QStringLiteral("↑支出")};
    // On the details the date sorts newest first; entries of one day keep their order.
    QTest::newRow("lvMX 日期") << true << 1
                               << QStringList{QStringLiteral("↓日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")}
                               << QStringList{QStringLiteral("2011/4/26"), QStringLiteral("2011/4/26"),
                                              QStringLiteral("2011/4/12"), QStringLiteral("2011/4/3")}
                               << QStringList{QStringLiteral("↑日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")};
    // Items sort by compareText: ASCII folded, so "a" before "B", a prefix before its extension,
    // Chinese last by code point.
    QTest::newRow("lvMX 项目") << true << 2
                               << QStringList{QStringLiteral("日期"), QStringLiteral("↑项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")}
                               << QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("Ba"),
                                              QStringLiteral("书籍")}
                               << QStringList{QStringLiteral("日期"), QStringLiteral("↓项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")};
    QTest::newRow("lvMX 收入") << true << 3
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("↓收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")}
                               << QStringList{QStringLiteral("100.00"), QStringLiteral("9.99"),
                                              QStringLiteral(""), QStringLiteral("")}
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("↑收入"), QStringLiteral("支出"),
                                              QStringLiteral("备注")};
    QTest::newRow("lvMX 支出") << true << 4
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("↓支出"),
                                              QStringLiteral("备注")}
                               << QStringList{QStringLiteral("10.00"), QStringLiteral("9.99"),
                                              QStringLiteral(""), QStringLiteral("")}
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("↑支出"),
                                              QStringLiteral("备注")};
    // An empty remark comes first.
    QTest::newRow("lvMX 备注") << true << 5
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("↑备注")}
                               << QStringList{QStringLiteral(""), QStringLiteral("x"), QStringLiteral("xy"),
                                              QStringLiteral("乙")}
                               << QStringList{QStringLiteral("日期"), QStringLiteral("项目"),
                                              QStringLiteral("收入"), QStringLiteral("支出"),
                                              QStringLiteral("↓备注")};
}

void TestOverview::sortingCaptions()
{
    QFETCH(bool, details);
    QFETCH(int, column);
    QFETCH(QStringList, firstCaptions);
    QFETCH(QStringList, firstOrder);
    QFETCH(QStringList, secondCaptions);
    add(m_userA, Expense, kDay1, QStringLiteral("a"), 10, QStringLiteral("xy"));
    add(m_userA, Income, kDay2, QStringLiteral("B"), 9.99, QStringLiteral("x"));
    add(m_userA, Income, kDay3, QStringLiteral("Ba"), 100, QStringLiteral("乙"));
    add(m_userA, Expense, kDay3, QStringLiteral("书籍"), 9.99);
    enterOverview();
    ts3()->MenuItem10->trigger();
    settle();
    LedgerList *list = details ? lvMX() : lvDay();

    // Columns with no caption, such as the icon and the id, are left out, along with column 0.
    const auto shownCaptions = [list] {
        QStringList result;
        for (int c = 1; c < list->columns().size(); ++c) {
            if (!list->columns()[c].caption.isEmpty()) result << list->caption(c);
        }
        return result;
    };
    const auto cellsOf = [list, column] {
        QStringList result;
        for (int i = 0; i < list->rowCount(); ++i)
            result << list->cellText(i, column);
        return result;
    };
    const QHeaderView *header = list->header();
    // The first click goes through the header, as a user makes it; the second calls headerClicked
    // directly.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    QCOMPARE(shownCaptions(), firstCaptions);
    QCOMPARE(cellsOf(), firstOrder);
    list->headerClicked(column);
    QCOMPARE(shownCaptions(), secondCaptions);
    // The icon column changes nothing.
    list->headerClicked(0);
    QCOMPARE(shownCaptions(), secondCaptions);

    // A reload shows plain captions again.
    if (details) {
        // Deselecting one day rebuilds the details, which come back in their plain order.
        lvDay()->setRowSelected(0, false);
        settle();
        QCOMPARE(captions(lvMX()), QStringLiteral("|日期|项目|收入|支出|备注"));
    } else {
        // Reloads the day list, clearing its sort.
        ts3()->actLoadDayTJExecute();
        QCOMPARE(captions(lvDay()), QStringLiteral("|日期|收入|支出|"));
    }
}

// --- rows that went stale, reads that failed, the log-out ---

void TestOverview::staleRowChangesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("edit") << "edit";
    QTest::newRow("delete one") << "deleteOne";
    QTest::newRow("delete two") << "deleteTwo";
}

void TestOverview::staleRowChangesNothing()
{
    QFETCH(QString, action);
    add(m_userA, Income, kDay1, QStringLiteral("工资"), 100);
    add(m_userA, Expense, kDay2, QStringLiteral("交通"), 2);
    const int meal = add(m_userA, Expense, kDay2, QStringLiteral("早午晚餐"), 15, QStringLiteral("午饭"));
    enterOverview();
    // Row 1 is the 12th, with its two expenses.
    lvDay()->setRowSelected(1, true);
    settle();
    QCOMPARE(lvMX()->rowCount(), 2);
    {
        // Another copy of the program, the same user: it deletes the meal, and its next entry
        // takes the freed id.
        OtherProgram other(m_program->context.dbPath());
        QVERIFY(deleteEntryById(other.db, meal, m_userA));
        // The other program's next entry reuses the freed id, so the stale row's id now names a
        // different entry.
        QCOMPARE(other.store.addEntry(makeEntry(m_userA, Expense, kDay2, QStringLiteral("房租"), 1000)),
                 meal);
    }

    // Row 1 of the details is the meal, still shown though it is gone.
    lvMX()->setRowSelected(1, true);
    if (action == QLatin1String("edit")) {
        ts3()->actEdMX->trigger();
        TFormEdList *dialog = m_program->FormEdList;
        QVERIFY(dialog->isVisible());
        // The dialog shows the row as listed, not as now stored.
        QCOMPARE(dialog->edt2->text(), QStringLiteral("早午晚餐"));
        dialog->edt3->setText(QStringLiteral("16"));
        QTest::mouseClick(dialog->btn1, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    } else {
        if (action == QLatin1String("deleteTwo")) {
            lvMX()->setRowSelected(0, true);
            // Two rows selected ask first; the answer is yes.
            m_prompts->answers = {true};
        }
        ts3()->actDelMX->trigger();
    }

    // Each action ends with the one message that the entry was changed or deleted elsewhere.
    QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("这笔帐目已在别处被修改或删除。")});
    const QList<StoredRow> stored = storedRows(m_program->context.dbPath());
    // Nothing is written: 交通 stays even when it was selected along with the stale row.
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[1].item, QStringLiteral("交通"));
    QCOMPARE(stored[2].id, meal);
    QCOMPARE(stored[2].item, QStringLiteral("房租"));
    // The reused id keeps the other program's 房租 of 1000, not overwritten by the edit.
    QCOMPARE(stored[2].money, 1000.0);
    // The details are read anew from the day still selected; the day list keeps its rows and
    // selection, with its sums recomputed.
    QCOMPARE(detailRows(lvMX()),
             (QList<QStringList>{{QStringLiteral("2011/4/12"), QStringLiteral("交通"), QStringLiteral(""),
                                  QStringLiteral("2.00"), QStringLiteral(""), QStringLiteral("2")},
                                 {QStringLiteral("2011/4/12"), QStringLiteral("房租"), QStringLiteral(""),
                                  QStringLiteral("1000.00"), QStringLiteral(""), QStringLiteral("3")}}));
    QCOMPARE(
        dayRows(lvDay()),
        (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("100.00"), QStringLiteral("")},
                            {QStringLiteral("2011/4/12"), QStringLiteral(""), QStringLiteral("1002.00")}}));
    QCOMPARE(lvDay()->selectedRowIndexes(), QList<int>{1});
    QCOMPARE(shownTotals(), label(QStringLiteral("100"), QStringLiteral("1002"), QStringLiteral("-902")));
    // The main window is enabled again after the message.
    QVERIFY(m_program->Form1->isEnabled());
}

void TestOverview::failedLoadEmptiesTheList_data()
{
    QTest::addColumn<bool>("details");
    QTest::newRow("the days, after a date change") << false;
    QTest::newRow("the details, after a selection") << true;
}

void TestOverview::failedLoadEmptiesTheList()
{
    QFETCH(bool, details);
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Income, kDay2, QStringLiteral("工资"), 100);
    enterOverview();
    lvDay()->setRowSelected(1, true);
    settle();
    QCOMPARE(lvMX()->rowCount(), 1);
    {
        // Another program holds the ledger's lock meanwhile.
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        lock.setDatabaseName(m_program->context.dbPath());
        QVERIFY(lock.open());
        QSqlQuery hold(lock);
        QVERIFY2(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(hold.lastError().text()));
        if (details) {
            // Adding the other day to the selection reloads the details, which must fail; the wait
            // is up to ten seconds.
            clickRow(lvDay(), 0, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!ts3()->detailsPending(), 10000);
        } else {
            // The stepper moves the first day, which reloads the day list, and that must fail.
            QTest::mouseClick(ts3()->ud3->rightButton(), Qt::LeftButton);
        }
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // The connection is removed only after the block ends, when the connection and its query no
    // longer exist.
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));

    // Exactly one message, naming another program.
    QCOMPARE(m_prompts->messages.size(), 1);
    const QString message = m_prompts->messages[0];
    QVERIFY2(message.contains(QStringLiteral("另一个程序")), qPrintable(message));
    // No wait cursor is left behind after the failure.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (details) {
        // Neither the day chosen before nor a part of the new choice stays in the list.
        QCOMPARE(lvMX()->rowCount(), 0);
        // Both days stay selected, yet no details are shown and delete is disabled.
        QCOMPARE(lvDay()->selectedRowIndexes(), (QList<int>{0, 1}));
        QVERIFY(!ts3()->actDelMX->isEnabled());
        // With the lock gone, deselecting the 12th reloads the details from the day left.
        lvDay()->setRowSelected(1, false);
        settle();
        QCOMPARE(detailRows(lvMX()),
                 (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("交通"), QStringLiteral(""),
                                      QStringLiteral("2.00"), QStringLiteral(""), QStringLiteral("1")}}));
    } else {
        // The message names the new first day.
        QVERIFY2(message.contains(QStringLiteral("2011/4/2")), qPrintable(message));
        // The new first day stays set; the list and label are emptied rather than left showing the
        // old range.
        QCOMPARE(ts3()->dtp3->date(), kFrom.addDays(1));
        QCOMPARE(lvDay()->rowCount(), 0);
        QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")));
        // A reload after the lock is gone shows both days, for the range now from 4/2.
        ts3()->actLoadDayTJExecute();
        QCOMPARE(lvDay()->rowCount(), 2);
    }
}

void TestOverview::logOutDropsTheLists()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    enterOverview();
    ts3()->MenuItem10->trigger();
    settle();
    lvMX()->setRowSelected(0, true);
    QVERIFY(ts3()->actEdMX->isEnabled());
    // Logging out empties both lists, zeroes the label and leaves nothing enabled or pending.
    m_program->session.logOut();
    QCOMPARE(lvDay()->rowCount(), 0);
    QCOMPARE(lvMX()->rowCount(), 0);
    QCOMPARE(shownTotals(), label(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")));
    QVERIFY(!ts3()->actEdMX->isEnabled());
    QVERIFY(!ts3()->detailsPending());
}

void TestOverview::buttonsShowTheRangesChartsAndReport()
{
    add(m_userA, Expense, kDay1, QStringLiteral("交通"), 2);
    add(m_userA, Expense, kDay2, QStringLiteral("书籍"), 30);
    add(m_userA, Expense, kDay3, QStringLiteral("书籍"), 5.5);
    add(m_userA, Income, kDay3, QStringLiteral("工资"), 100);
    add(m_userB, Expense, kDay3, QStringLiteral("乙的"), 9);
    enterOverview();
    // The range now starts on the 4th, so the expense of the 3rd drops out.
    ts3()->dtp3->setDate(kDay1.addDays(1));

    QTest::mouseClick(ts3()->btnTJ, Qt::LeftButton);
    TFormGP *charts = m_program->FormGP;
    QVERIFY(charts->isVisible());
    // Only one expense item remains, 书籍, with 30 plus 5.5; user b's 9 is not counted.
    QCOMPARE(charts->psrs1->count(), 1);
    QCOMPARE(charts->psrs1->slices().first()->label(), QStringLiteral("书籍"));
    QCOMPARE(charts->psrs1->sum(), 35.5);
    // The income series holds the 100 of 工资.
    QCOMPARE(charts->psrsSeries1->sum(), 100.0);
    charts->act1Execute();

    const ReportData report = openedReport();
    // The report's range carries the changed first day.
    QCOMPARE(report.rangeText(), QStringLiteral("(2011/4/4 — 2011/4/30)"));
    // Three rows: the two 书籍 expenses and the income.
    QCOMPARE(report.rows.size(), 3);
    QVERIFY(m_prompts->messages.isEmpty());
}

// Widgets are shown, so a full QApplication is needed here, not the GUI-less main of the other
// tests.
QTEST_MAIN(TestOverview)
#include "test_overview.moc"
