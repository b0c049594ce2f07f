/*
 * Tests the report preview and its exports through the widget a user sees: each test builds a
 * ReportPreview over sample data with its own ScriptedPrompts and ScriptedPrintDialogs, queues the
 * file name the save dialog would return, then clicks toolbar buttons or presses keys and checks
 * the page box, the messages and the files on disk. Page counts follow from the sample data's
 * layout: 48 rows on the first portrait page and 50 on each later one, or 30 and 33 in landscape
 * A4. Failures are forced with a file size limit, a small disk or a folder in the way. Printed
 * PDFs and workbooks are checked with the external pdfinfo, pdftotext and unzip tools through
 * runTool.
 */
#include "report/reportdata.h"
#include "report/reportentry.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "report/reportpreview.h"
#include "store/database.h"
#include "store/programfiles.h"
#include "tests/support/fixtures.h"
#include "tests/support/reportsamples.h"
#include "tests/support/scriptedprompts.h"
#include "ui/appcontext.h"
#include "ui/session.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>
#include <optional>

namespace
{

// Answers the preview's print and page setup dialogs from fields the test sets, so no real dialog
// opens; an empty printTo or an unset nextLayout acts as a cancelled dialog.
class ScriptedPrintDialogs : public ReportPrintDialogs
{
public:
    // Returns false, as a cancel would, while printTo is empty; otherwise points the printer at a
    // PDF file at printTo, so the printed output can be read back with the PDF tools.
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        if (printTo.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }
    // Hands the preview nextLayout as the user's choice; the layout stays set, so later page setup
    // clicks get the same answer.
    bool pageSetup(QWidget *, QPageLayout &layout) override
    {
        if (!nextLayout) return false;
        layout = *nextLayout;
        return true;
    }
    // Path of the PDF the next print goes to; empty means the print dialog is cancelled.
    QString printTo;
    // Layout the next page setup returns; unset means page setup is cancelled.
    std::optional<QPageLayout> nextLayout;
};

} // namespace

// Each slot is a QtTest test function; those with a _data twin run once for each row that the twin
// adds.
class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before failedExportKeepsTheOldFile and runs the test once for each row,
    // fetching the columns by name.
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void previewToolbarAndKeys();
    void previewPaintsOnlyPagesInView();
    void previewFindZoomAndPageSetup();
    void previewPrintsAllPages();
    void entryPointShowsTheUsersRange();
    void exportsRefuseTheProgramsOwnFiles_data();
    void exportsRefuseTheProgramsOwnFiles();
    void everyFormatWritesThroughALinkWithOneMode_data();
    void everyFormatWritesThroughALinkWithOneMode();
    void failedWritesSayTheCauseInChinese_data();
    void failedWritesSayTheCauseInChinese();
    void aLongCellIsCutToTheSpreadsheetsLimit();
    void aFailedJpegExportKeepsTheOldPagesWhole_data();
    void aFailedJpegExportKeepsTheOldPagesWhole();
    void aJpegReExportRemovesOnlyItsOwnOldPages();

private:
    // Clicks an export button of a preview of data, answering the file dialog with path; returns
    // the messages shown. programDir is the program's folder, the test folder unless given.
    QStringList exportThroughPreview(const ReportData &data, const QString &button, const QString &path,
                                     const QString &programDir = {});

    // One folder for the whole run, since the test object lives as long as QTEST_MAIN runs; tests
    // that need an empty folder or a listing of their own make their own QTemporaryDir.
    QTemporaryDir m_dir;
};

// Each row pairs the object name of an export button with the file name the save dialog returns.
void TestReport::failedExportKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::newRow("PDF") << "btnExportPdf"
                         << "report.pdf";
    QTest::newRow("Excel") << "btnExportExcel"
                           << "report.xlsx";
    QTest::newRow("HTML") << "btnExportHtml"
                          << "report.html";
    QTest::newRow("JPEG") << "btnExportJpeg"
                          << "report.jpg";
}

// A write cut short must leave the file already under the chosen name, and its neighbours, as they
// were.
void TestReport::failedExportKeepsTheOldFile()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    // A folder for each row, so one row's files never show up in another row's listing.
    const QString folder = m_dir.filePath(QStringLiteral("failing-") + name);
    const QString old = folder + QStringLiteral("/report.old");
    QDir().mkpath(folder);
    // The file under the chosen name, and a second one beside it that the export has no reason to
    // touch.
    writeBytes(folder + QLatin1Char('/') + name, QByteArrayLiteral("the user's old file"));
    writeBytes(old, QByteArrayLiteral("the user's old file"));

    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    // The preview is never shown; clicking a hidden button still runs its export.
    ReportPreview preview(sampleData(), prompts, dialogs, m_dir.path());
    // The queued name is the answer to the save dialog that the click below opens.
    prompts.fileNames << folder + QLatin1Char('/') + name;
    {
        // Every format's file outgrows this, and its writes then fail, for root as for anyone.
        const FileSizeLimit limit(4096);
        // The block ends right after the click, so the limit is lifted before the checks read the
        // files back.
        preview.findChild<QToolButton *>(button)->click();
    }
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY2(prompts.messages.first().contains(QDir::toNativeSeparators(folder + QLatin1Char('/') + name)),
             qPrintable(prompts.messages.first()));
    QCOMPARE(readBytes(folder + QLatin1Char('/') + name), QByteArrayLiteral("the user's old file"));
    QCOMPARE(readBytes(old), QByteArrayLiteral("the user's old file"));
    // Hidden is included so a leftover temporary file with a dot name would be counted; only the
    // two files written above may remain.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Checks the toolbar's names and captions, then page moves by keys, buttons and the page box, then
// the find box and Esc.
void TestReport::previewToolbarAndKeys()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(1000), prompts, dialogs, m_dir.path());
    preview.show();
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // The preview must be modal while it is shown.
    QVERIFY(preview.isModal());
    QCOMPARE(preview.pageView->zoom(), 1.0);
    // The comparison depends on the order findChildren lists the buttons, so adding or moving a
    // button changes this list.
    const QStringList captions{
        QStringLiteral("打印"),     QStringLiteral("导出JPEG"), QStringLiteral("导出Excel"),
        QStringLiteral("导出HTML"), QStringLiteral("导出PDF"),  QStringLiteral("放大"),
        QStringLiteral("缩小"),     QStringLiteral("适合宽度"), QStringLiteral("整页"),
        QStringLiteral("查找"),     QStringLiteral("页面设置"), QStringLiteral("第一页"),
        QStringLiteral("上一页"),   QStringLiteral("下一页"),   QStringLiteral("最后一页")};
    QStringList found;
    for (QToolButton *button : preview.findChildren<QToolButton *>()) {
        QVERIFY(!button->objectName().isEmpty());
        // A screen reader reads each button by the same caption it shows.
        QCOMPARE(button->accessibleName(), button->text());
        found << button->accessibleName();
    }
    QCOMPARE(found, captions);
    // 1000 rows make 21 pages: 48 on the first, then 952 over 50 a page rounded up to 20.
    QCOMPARE(preview.edtPage->text(), QStringLiteral("1 / 21"));

    struct Step {
        QKeySequence key;
        QString page;
    };
    // The PageDown at 21 and the PageUp at 1 check that moves past either end stay on the last or
    // first page.
    const QList<Step> steps{{QKeySequence(Qt::Key_PageDown), QStringLiteral("2 / 21")},
                            {QKeySequence(Qt::Key_PageDown), QStringLiteral("3 / 21")},
                            {QKeySequence(Qt::Key_PageUp), QStringLiteral("2 / 21")},
                            {QKeySequence(Qt::Key_End), QStringLiteral("21 / 21")},
                            {QKeySequence(Qt::Key_PageDown), QStringLiteral("21 / 21")},
                            {QKeySequence(Qt::Key_Home), QStringLiteral("1 / 21")},
                            {QKeySequence(Qt::Key_PageUp), QStringLiteral("1 / 21")}};
    for (const Step &step : steps) {
        QTest::keySequence(&preview, step.key);
        QCOMPARE(preview.edtPage->text(), step.page);
    }
    preview.btnLast->click();
    QCOMPARE(preview.edtPage->text(), QStringLiteral("21 / 21"));
    preview.btnPrior->click();
    // currentPage counts from zero, so 19 is the page the box shows as 20, one before the last.
    QCOMPARE(preview.pageView->currentPage(), 19);
    preview.btnFirst->click();
    preview.btnNext->click();
    QCOMPARE(preview.edtPage->text(), QStringLiteral("2 / 21"));

    // A page number typed into the box.
    preview.edtPage->setFocus();
    // Selecting the box's text first makes the typed 17 replace "2 / 21" instead of adding to it.
    preview.edtPage->selectAll();
    QTest::keyClicks(preview.edtPage, QStringLiteral("17"));
    QTest::keyClick(preview.edtPage, Qt::Key_Return);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("17 / 21"));

    // Ctrl+F must both show the find box and move the focus into it.
    QTest::keySequence(&preview, QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(preview.edtFind->isVisible());
    QVERIFY(preview.edtFind->hasFocus());

    // Esc in the find box closes the box; Esc again closes the preview.
    QTest::keyClick(preview.edtFind, Qt::Key_Escape);
    QVERIFY(preview.isVisible());
    QVERIFY(!preview.edtFind->isVisible());
    QVERIFY(preview.pageView->hasFocus());
    // Closing the find box has put the focus back on the page view, so this second Esc goes to the
    // view and closes the dialog.
    QTest::keyClick(preview.pageView, Qt::Key_Escape);
    QVERIFY(!preview.isVisible());
    QCOMPARE(preview.result(), int(QDialog::Rejected));
}

// The page view must paint only the pages that intersect the viewport, however many the report
// has.
void TestReport::previewPaintsOnlyPagesInView()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(25000), prompts, dialogs, m_dir.path());
    // 25000 rows make 1 + (25000 − 48 + 49) / 50 = 1 + 500 = 501 pages; the added 49 rounds the
    // division up.
    QCOMPARE(preview.pages().size(), 1 + (25000 - 48 + 49) / 50);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // repaint paints at once, so the count read next belongs to this paint and not an earlier one.
    preview.pageView->viewport()->repaint();
    QVERIFY(preview.pageView->pagesPaintedLastTime() >= 1);
    QVERIFY(preview.pageView->pagesPaintedLastTime() <= 2);
    preview.pageView->zoomOut();
    preview.pageView->zoomOut();
    preview.pageView->zoomOut();
    // Each zoom step is 0.25 here, so three steps down from 1.0 end at 0.25.
    QCOMPARE(preview.pageView->zoom(), 0.25);
    preview.pageView->viewport()->repaint();
    // At a quarter of the size more pages fit in the viewport, but still only a handful are
    // painted.
    QVERIFY(preview.pageView->pagesPaintedLastTime() <= 5);
}

void TestReport::previewFindZoomAndPageSetup()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(1000), prompts, dialogs, m_dir.path());
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    preview.btnZoomIn->click();
    // One step in from 1.0 gives 1.25; two steps back out give 0.75.
    QCOMPARE(preview.pageView->zoom(), 1.25);
    preview.btnZoomOut->click();
    preview.btnZoomOut->click();
    QCOMPARE(preview.pageView->zoom(), 0.75);
    preview.btnFitWidth->click();
    // A4 width of 210 mm turned into pixels at the current zoom; the test expects that width plus
    // 20 pixels to fill the viewport within 2 pixels.
    const double pageWidth = 210 * preview.pageView->zoom() * preview.pageView->logicalDpiX() / 25.4;
    QVERIFY(qAbs(pageWidth + 20 - preview.pageView->viewport()->width()) < 2);
    preview.btnWholePage->click();
    // The same conversion for the 297 mm height; the whole page plus 20 pixels must fit in the
    // viewport's height, with 1 pixel of slack.
    const double pageHeight = 297 * preview.pageView->zoom() * preview.pageView->logicalDpiX() / 25.4;
    QVERIFY(pageHeight + 20 <= preview.pageView->viewport()->height() + 1);

    // Find: row 500's item lies on page 11 (48 + 9 × 50 = 498 rows before it).
    preview.btnFind->click();
    preview.edtFind->setText(QStringLiteral("项目499"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    // The mark's page counts from zero while the box counts from one, so page 10 is shown as "11 /
    // 21".
    QCOMPARE(preview.pageView->mark().page, 10);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("11 / 21"));
    QVERIFY(!preview.lblFindStatus->isVisible());
    // Past its only place the search goes round to the first page and finds it again.
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(preview.pageView->mark().page, 10);
    // The label only tells that the search wrapped; it is not a not-found message, so no message
    // box is expected.
    QVERIFY(preview.lblFindStatus->isVisible());
    QCOMPARE(preview.lblFindStatus->text(), QStringLiteral("已从头开始查找"));
    QVERIFY(prompts.messages.isEmpty());

    // From page 15, a text on page 1 is found at the first Enter.
    preview.pageView->goToPage(14);
    preview.edtFind->setText(QStringLiteral("1,234.50"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    // The search wrapped from page 15 past the last page and stopped on the first.
    QCOMPARE(preview.pageView->mark().page, 0);
    QVERIFY(prompts.messages.isEmpty());
    QTest::keyClick(preview.edtFind, Qt::Key_Return); // its only place again, not "not found"
    QCOMPARE(preview.pageView->mark().page, 0);
    QVERIFY(prompts.messages.isEmpty());

    // "Not found" only for a text that is nowhere.
    preview.edtFind->setText(QStringLiteral("没有这个"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("找不到“没有这个”。")});
    // A page of −1 means no mark is left after a failed search, and the wrap label is hidden
    // again.
    QCOMPARE(preview.pageView->mark().page, -1);
    QVERIFY(!preview.lblFindStatus->isVisible());

    // Page setup: landscape A4 lays the report out again.
    dialogs.nextLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // The button takes nextLayout from the scripted dialog and lays the report out again in
    // landscape.
    preview.btnPageSetup->click();
    QCOMPARE(preview.geometry().paperMm, QSizeF(297, 210));
    // Landscape holds 30 rows on the first page and 33 on later ones: 1 + (1000 − 30 + 32) / 33 =
    // 1 + 30 = 31 pages.
    QCOMPARE(preview.pages().size(), 1 + (1000 - 30 + 32) / 33);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("1 / %1").arg(preview.pages().size()));
}

// Prints the sample report to a PDF and reads it back with pdfinfo and pdftotext.
void TestReport::previewPrintsAllPages()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(), prompts, dialogs, m_dir.path());
    preview.show();
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // Cancelled print dialog: nothing printed.
    preview.btnPrint->click();
    // Set only after the cancelled click, so the first click printed nothing and this Ctrl+P
    // prints to the file.
    dialogs.printTo = m_dir.filePath(QStringLiteral("printed.pdf"));
    QTest::keySequence(&preview, QKeySequence(Qt::CTRL | Qt::Key_P));
    QVERIFY(prompts.messages.isEmpty());
    // The default sample data fills two pages; pdfinfo's page count and paper name check that
    // every page was printed on A4.
    const QString info = runTool(QStringLiteral("pdfinfo"), {dialogs.printTo});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
    QVERIFY(info.contains(QStringLiteral("(A4)")));
    // The "-" argument makes pdftotext write the text to its output, where the second page's
    // footer must appear.
    const QString text = runTool(QStringLiteral("pdftotext"), {dialogs.printTo, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("第2页")));
}

// Runs the menu entry point on a real ledger file with two users and checks that the preview holds
// only the logged-in user's entries in the range, with their totals.
void TestReport::entryPointShowsTheUsersRange()
{
    const QString path = m_dir.filePath(QStringLiteral("db.mdb"));
    LedgerDatabase::createFile(path);
    LedgerDatabase db;
    db.open(path);
    LedgerStore store(db);
    const int alice = store.addUser(QStringLiteral("甲"), {});
    const int bob = store.addUser(QStringLiteral("乙"), {});
    store.addEntry(makeEntry(alice, Income, QDate(2011, 4, 9), QStringLiteral("工资"), 120));
    store.addEntry(
        makeEntry(alice, Expense, QDate(2011, 4, 9), QStringLiteral("早餐"), 35.5, QStringLiteral("它's")));
    store.addEntry(makeEntry(alice, Expense, QDate(2011, 4, 3), QStringLiteral("晚餐"), 64.5));
    store.addEntry(makeEntry(alice, Expense, QDate(2011, 5, 1), QStringLiteral("五月"), 1));
    store.addEntry(makeEntry(bob, Income, QDate(2011, 4, 9), QStringLiteral("他的"), 999));
    ScriptedPrompts prompts;
    Session session;
    session.logIn(alice);
    // The program folder is passed with a trailing slash.
    AppContext context{m_dir.path() + QLatin1Char('/'), store, prompts, session};

    QList<QStringList> rows;
    QString totals, range;
    bool modal = false;
    // The poll runs inside the preview's modal loop: it waits for the preview to become the active
    // modal widget, copies what the report holds, then closes it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview) return;
        // Stopped first so the copy is made only once, whatever happens after it.
        poll.stop();
        modal = preview->isModal() && preview->isVisible();
        for (int r = 0; r < preview->data().rows.size(); ++r) {
            QStringList cells;
            for (int c = 0; c < ReportColumnCount; ++c)
                cells << preview->data().cellText(r, c);
            rows << cells;
        }
        totals = preview->data().totalsText();
        range = preview->data().rangeText();
        // Closing the preview ends its modal loop, and only then does showPeriodReport return to
        // the checks below.
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    poll.start();
    showPeriodReport(nullptr, context, kApril1, kApril30);
    QVERIFY(modal);
    // Only alice's April entries appear, ordered by date: the May entry and bob's income are left
    // out.
    QCOMPARE(rows,
             (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("晚餐"), QStringLiteral(""),
                                  QStringLiteral("64.50"), QStringLiteral("")},
                                 {QStringLiteral("2011/4/9"), QStringLiteral("工资"),
                                  QStringLiteral("120.00 "), QStringLiteral(""), QStringLiteral("")},
                                 {QStringLiteral("2011/4/9"), QStringLiteral("早餐"), QStringLiteral(""),
                                  QStringLiteral("35.50"), QStringLiteral("它's")}}));
    // Expenses are 64.50 + 35.50 = 100.00 and the balance 120.00 − 100.00 = 20.00.
    QCOMPARE(totals, QStringLiteral("收入合计：120.00\n支出合计：100.00\n结余合计：20.00"));
    QCOMPARE(range, QStringLiteral("(2011/4/1 — 2011/4/30)"));
}

// Builds a fresh hidden preview with its own prompts, so each call's messages stand alone; the
// queued path answers the one save dialog that the click opens.
QStringList TestReport::exportThroughPreview(const ReportData &data, const QString &button,
                                             const QString &path, const QString &programDir)
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    // An empty programDir falls back to the shared test folder as the program's folder.
    ReportPreview preview(data, prompts, dialogs, programDir.isEmpty() ? m_dir.path() : programDir);
    prompts.fileNames << path;
    preview.findChild<QToolButton *>(button)->click();
    return prompts.messages;
}

// Each row exports onto one of the program's own files in the folder "own", reached directly,
// through "..", through a link or under the backups folder, and names the path the refusal must
// quote.
void TestReport::exportsRefuseTheProgramsOwnFiles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen"); // in the program's folder "own"
    QTest::addColumn<QString>("refused");
    QTest::newRow("PDF onto the ledger") << "btnExportPdf"
                                         << "db.mdb"
                                         << "db.mdb";
    QTest::newRow("HTML onto the ledger by \"..\"") << "btnExportHtml"
                                                    << "none/../db.mdb"
                                                    << "none/../db.mdb";
    QTest::newRow("Excel through a link to the ledger") << "btnExportExcel"
                                                        << "link.xlsx"
                                                        << "link.xlsx";
    QTest::newRow("HTML onto the lists") << "btnExportHtml"
                                         << "info.ini"
                                         << "info.ini";
    QTest::newRow("JPEG whose first page would be the check copy") << "btnExportJpeg"
                                                                   << "db_temp.mdb"
                                                                   << "db_temp.mdb";
    QTest::newRow("PDF onto the journal") << "btnExportPdf"
                                          << "db.mdb-journal"
                                          << "db.mdb-journal";
    QTest::newRow("PDF into the backups folder") << "btnExportPdf"
                                                 << "backups/report.pdf"
                                                 << "backups/report.pdf";
}

// The export must be refused with one message, and the folder must be left exactly as it was.
void TestReport::exportsRefuseTheProgramsOwnFiles()
{
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own"));
    QVERIFY(QDir().mkpath(own + QStringLiteral("/backups")));
    writeBytes(own + QStringLiteral("/db.mdb"), "ledger");
    writeBytes(own + QStringLiteral("/info.ini"), "[outitem]\n");
    // The link has an export's name but points at the ledger, so the refusal has to look at where
    // a path leads, not only at its name.
    QVERIFY(QFile::link(own + QStringLiteral("/db.mdb"), own + QStringLiteral("/link.xlsx")));
    // Listing taken before the export, to show afterwards that nothing was added, removed or
    // renamed.
    const QStringList before = filesIn(own);

    const QStringList messages =
        exportThroughPreview(sampleData(), button, own + QLatin1Char('/') + chosen, own + QLatin1Char('/'));
    // Exactly one message, the refusal text built for the path as chosen.
    QCOMPARE(messages, QStringList{programFileRefusal(own + QLatin1Char('/') + refused)});
    QVERIFY(messages.first().contains(QStringLiteral("本程序自己的文件")));
    QCOMPARE(readBytes(own + QStringLiteral("/db.mdb")), QByteArray("ledger"));
    QCOMPARE(readBytes(own + QStringLiteral("/info.ini")), QByteArray("[outitem]\n"));
    QCOMPARE(filesIn(own), before);
    // Nothing was written into the backups folder either.
    QVERIFY(filesIn(own + QStringLiteral("/backups")).isEmpty());
}

// Each row gives the button, the file name and the message a finished export shows.
void TestReport::everyFormatWritesThroughALinkWithOneMode_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("finished");
    QTest::newRow("PDF") << "btnExportPdf"
                         << "a.pdf"
                         << "已导出到“a.pdf”。";
    QTest::newRow("Excel") << "btnExportExcel"
                           << "a.xlsx"
                           << "已导出到“a.xlsx”。";
    QTest::newRow("HTML") << "btnExportHtml"
                          << "a.html"
                          << "已导出到“a.html”。";
    // The sample data fills two pages, and the JPEG export writes one picture per page, the second
    // with _2 added to its name.
    QTest::newRow("JPEG") << "btnExportJpeg"
                          << "a.jpg"
                          << "已导出2页：a.jpg、a_2.jpg。";
}

// A new file gets the mode the umask allows, and writing through a link must leave the link in
// place and keep its target's mode.
void TestReport::everyFormatWritesThroughALinkWithOneMode()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, finished);
    QTemporaryDir dir;
    const Umask mask(022);
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("mine")) && root.mkpath(QStringLiteral("shared")));

    // A new file follows the umask, whatever the format.
    const QString fresh = dir.filePath(QStringLiteral("mine/") + name);
    QCOMPARE(exportThroughPreview(sampleData(), button, fresh), QStringList{finished});
    // The umask 022 clears the group and other write bits: 0666 with those removed is 0644.
    QCOMPARE(fileMode(fresh), 0644);

    // Through a link: the link stays, its target gets the report and keeps its mode.
    const QString target = dir.filePath(QStringLiteral("shared/") + name);
    const QString link = dir.filePath(QStringLiteral("mine/linked.") + QFileInfo(name).suffix());
    writeBytes(target, "old");
    setFileMode(target, 0640);
    // A relative link, so the target is resolved from the link's own folder.
    QVERIFY(QFile::link(QStringLiteral("../shared/") + name, link));
    QCOMPARE(exportThroughPreview(sampleData(), button, link).size(), 1);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileMode(target), 0640);
    // The target now holds a whole report, far longer than the three bytes "old" it held before.
    QVERIFY(readBytes(target).size() > 1000);
    QCOMPARE(readBytes(target).left(4), readBytes(fresh).left(4)); // the format's signature
    // No temporary file may be left behind in either folder.
    for (const QString &folder : {QStringLiteral("mine"), QStringLiteral("shared")})
        for (const QString &file : filesIn(dir.filePath(folder)))
            QVERIFY2(!file.contains(QStringLiteral("qinghe-tmp")), qPrintable(file));
}

// Each row names a failure, the number of rows that makes the file big enough to hit it, and the
// cause the message must give.
void TestReport::failedWritesSayTheCauseInChinese_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name"); // "full/…" lies on a small disk
    QTest::addColumn<int>("rows");     // enough for a file beyond that disk
    QTest::addColumn<QString>("cause");
    QTest::newRow("PDF, disk full") << "btnExportPdf"
                                    << "full/big.pdf" << 2000 << "磁盘已满";
    QTest::newRow("Excel, disk full") << "btnExportExcel"
                                      << "full/big.xlsx" << 3000 << "磁盘已满";
    QTest::newRow("HTML, disk full") << "btnExportHtml"
                                     << "full/big.html" << 1000 << "磁盘已满";
    QTest::newRow("JPEG, disk full") << "btnExportJpeg"
                                     << "full/big.jpg" << 120 << "磁盘已满";
    QTest::newRow("PDF into a folder that is gone") << "btnExportPdf"
                                                    << "gone/big.pdf" << 10 << "文件夹不存在";
    QTest::newRow("HTML onto a folder") << "btnExportHtml"
                                        << "folder.html" << 10 << "同名的文件夹已经存在";
}

// A failed export must say why in one message and leave the folder's files as they were.
void TestReport::failedWritesSayTheCauseInChinese()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    // A small disk mounted at "full", where the disk-full rows write.
    const SmallDisk disk(dir.filePath(QStringLiteral("full")), 64);
    // Where no small disk can be mounted, a limit on a file's size fails the export part-way. It lies
    // below the workbook's own size: the workbook library does not check the writes of its row files.
    const bool limited = name.startsWith(QStringLiteral("full/")) && !disk.available();
    // Without the small disk, the size limit set below gives a different cause, so the expected
    // message changes with it.
    if (limited) cause = QStringLiteral("文件太大，超出了磁盘允许的大小");
    // A folder with an export's name, so the "HTML onto a folder" row meets it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.html")));
    const QString path = dir.filePath(name);
    // An old file to keep for every row but those whose folder is missing or whose name is taken
    // by a folder.
    if (!name.startsWith(QStringLiteral("gone/")) && !name.startsWith(QStringLiteral("folder")))
        writeBytes(path, "the user's old file");
    const QStringList before = filesIn(QFileInfo(path).absolutePath());
    const ReportData data = sampleData(rows);
    std::optional<FileSizeLimit> limit;
    // The limit is set only around the export and lifted right after, so the checks can read
    // freely.
    if (limited) limit.emplace(4096);
    const QStringList messages = exportThroughPreview(data, button, path);
    limit.reset();
    QCOMPARE(
        messages,
        QStringList{QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(path), cause)});
    // On a full disk the old file under the chosen name must still hold its old bytes.
    if (name.startsWith(QStringLiteral("full/")))
        QCOMPARE(readBytes(path), QByteArray("the user's old file"));
    QCOMPARE(filesIn(QFileInfo(path).absolutePath()), before);
}

// An Excel cell holds at most 32767 characters; longer text is cut with an ellipsis, and the
// export message counts the cells it cut.
void TestReport::aLongCellIsCutToTheSpreadsheetsLimit()
{
    const QString longRemark(40000, QChar(0x5907));    // 备
    const QString atTheLimit(32767, QLatin1Char('x')); // kept whole
    QString pairs;                                     // a character of two code units
    // 20000 such characters make 40000 code units, so the cut falls among surrogate pairs.
    for (int i = 0; i < 20000; ++i)
        pairs += QStringLiteral("\U0001F600");
    ReportData data = makeReportData({makeEntry(1, Expense, kApril1, QStringLiteral("长"), 1, longRemark),
                                      makeEntry(1, Expense, kApril1, QStringLiteral("正好"), 2, atTheLimit),
                                      makeEntry(1, Expense, kApril1, QStringLiteral("表情"), 3, pairs)},
                                     kApril1, kApril30);
    const QString path = m_dir.filePath(QStringLiteral("long.xlsx"));
    const QStringList messages = exportThroughPreview(data, QStringLiteral("btnExportExcel"), path);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("已导出到“long.xlsx”。")),
             qPrintable(messages.first()));
    // Two of the three cells were cut: the long remark and the pairs; the one exactly at the limit
    // was not.
    QVERIFY2(messages.first().contains(QStringLiteral("有2个单元格")), qPrintable(messages.first()));

    // Reads the sheet's XML straight out of the workbook and collects the text of each t element.
    QXmlStreamReader xml(runTool(QStringLiteral("unzip"),
                                 {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}));
    QStringList texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("t"))
            texts << xml.readElementText();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // 32766 characters kept plus the ellipsis come to exactly 32767.
    QVERIFY(texts.contains(longRemark.left(32766) + QChar(0x2026)));
    QVERIFY(texts.contains(atTheLimit));
    bool pairsCut = false;
    for (const QString &text : std::as_const(texts)) {
        if (!text.startsWith(QStringLiteral("\U0001F600"))) continue;
        // The kept part must be valid UTF-16, so the cut may fall one unit short to keep a pair
        // whole; with the ellipsis the text is 32765 to 32767 units long.
        pairsCut = text.size() <= 32767 && text.size() >= 32765 && text.endsWith(QChar(0x2026)) &&
                   text.left(text.size() - 1).isValidUtf16();
    }
    QVERIFY(pairsCut);
}

// The third page fails either at a folder in its way or on a full disk.
void TestReport::aFailedJpegExportKeepsTheOldPagesWhole_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("a folder where the third page goes") << false;
    QTest::newRow("the disk full at the third page") << true;
}

// When a JPEG export fails part-way, every old page must keep its old bytes and none of the new
// pages may stay behind.
void TestReport::aFailedJpegExportKeepsTheOldPagesWhole()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    // Room for the five old pages (about 1.7 MB) and two new ones, not three.
    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), 2560);
    // Where no small disk can be mounted, a limit on a file's size below a page fails the first page.
    const bool limited = fullDisk && !disk.available();
    const QString path = dir.filePath(QStringLiteral("disk/pages.jpg"));
    const ReportData older = sampleData(220); // five pages
    const Laid five = laidOut(older, false);
    // 220 rows: 1 + (220 − 48 + 49) / 50 = 1 + 4 = 5 pages.
    QCOMPARE(five.pages.size(), 5);
    QVERIFY(exportReportJpeg(older, five.pages, five.geometry, path));
    QList<QByteArray> before;
    for (const QString &name : jpegFileNames(path, 5))
        before << readBytes(name);

    // A folder under the temporary name the export would use for page 3 with this process's id, so
    // that page's write fails while pages 1 and 2 succeed.
    const QString obstacle =
        jpegFileName(path, 3) + QStringLiteral(".qinghe-tmp-%1").arg(QCoreApplication::applicationPid());
    if (!fullDisk) QVERIFY(QDir().mkpath(obstacle));
    // 120 rows make 1 + (120 − 48 + 49) / 50 = 3 pages, so the failure comes at the last one.
    const ReportData newer = sampleData(120);
    std::optional<FileSizeLimit> limit;
    // The 64 KB limit makes the very first page fail, so the message then names page 1 instead of
    // page 3.
    if (limited) limit.emplace(64 * 1024);
    const QStringList messages = exportThroughPreview(newer, QStringLiteral("btnExportJpeg"), path);
    limit.reset();
    const QString cause = limited    ? QStringLiteral("文件太大，超出了磁盘允许的大小")
                          : fullDisk ? QStringLiteral("磁盘已满")
                                     : QStringLiteral("同名的文件夹或文件已经存在");
    QCOMPARE(messages,
             QStringList{QStringLiteral("无法写入文件“%1”：%2。")
                             .arg(QDir::toNativeSeparators(jpegFileName(path, limited ? 1 : 3)), cause)});
    // Pages 1 to 5 still match the first export byte for byte, including the two the new export
    // had already written.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(readBytes(jpegFileName(path, i + 1)) == before.at(i), qPrintable(QString::number(i + 1)));
    // Removed before the listing, so only the export's own files are compared.
    if (!fullDisk) QVERIFY(QDir().rmdir(obstacle));
    QStringList expected = jpegFileNames(path, 5);
    for (QString &name : expected)
        name = QFileInfo(name).fileName();
    // Besides the five pages the folder holds only the file named by jpegManifestName, and nothing
    // from the failed export.
    expected << QFileInfo(jpegManifestName(path)).fileName();
    expected.sort();
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("disk"))), expected);
}

// A shorter export under the same name removes the old pages beyond its own count, but only those
// still as this program wrote them.
void TestReport::aJpegReExportRemovesOnlyItsOwnOldPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.jpg"));
    const ReportData data = sampleData(140);
    const Laid wide = laidOut(data, true);
    const Laid tall = laidOut(data, false);
    // With true the 140 rows lay out on 5 pages, with false on 3.
    QCOMPARE(wide.pages.size(), 5);
    QCOMPARE(tall.pages.size(), 3);

    // Five landscape pages, then three portrait ones under the same name.
    QVERIFY(exportReportJpeg(data, wide.pages, wide.geometry, path));
    ExportSummary summary;
    // The summary records the pages written and the old pages removed, which the message then
    // reports.
    QVERIFY(exportReportJpeg(data, tall.pages, tall.geometry, path, {}, &summary));
    QCOMPARE(
        exportFinishedMessage(summary),
        QStringLiteral("已导出3页：pages.jpg … pages_3.jpg。\n上次导出的pages_4.jpg、pages_5.jpg已删除。"));
    // Each remaining page is a new portrait picture, not an old landscape one.
    for (const QString &name : jpegFileNames(path, 3))
        QCOMPARE(QImageReader(name).size(), QSize(1240, 1754));
    QVERIFY(!QFileInfo::exists(jpegFileName(path, 4)));
    QVERIFY(!QFileInfo::exists(jpegFileName(path, 5)));

    // A page the user changed since, and one the program never wrote, stay; the message says so.
    QVERIFY(exportReportJpeg(data, wide.pages, wide.geometry, path));
    // Page 5 is changed after the export wrote it, so the next shorter export must keep it.
    writeBytes(jpegFileName(path, 5), "the user's own picture");
    // This export removes page 4, which is unchanged, and keeps the changed page 5.
    QVERIFY(exportReportJpeg(data, tall.pages, tall.geometry, path));
    // Page 4 is now a file this program never wrote.
    writeBytes(jpegFileName(path, 4), "another picture of the user's");
    // Through the preview, whose layout gives three pages, neither leftover page is removed and
    // the message names both.
    const QStringList messages = exportThroughPreview(data, QStringLiteral("btnExportJpeg"), path);
    QCOMPARE(messages, QStringList{QStringLiteral(
                           "已导出3页：pages.jpg … pages_3.jpg。\n"
                           "文件夹里还有pages_4.jpg、pages_5.jpg，不是本程序导出的，没有删除。")});
    QCOMPARE(readBytes(jpegFileName(path, 5)), QByteArray("the user's own picture"));
    QCOMPARE(readBytes(jpegFileName(path, 4)), QByteArray("another picture of the user's"));
}

// QTEST_MAIN builds the application that the widgets need and runs every test slot in order.
QTEST_MAIN(TestReport)
#include "test_report.moc"
