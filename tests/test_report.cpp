#include "report/reportdata.h"
#include "report/reportentry.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "report/reportpreview.h"
#include "store/database.h"
#include "store/programfiles.h"
#include "tests/support/fixtures.h"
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

namespace
{

const QDate kApril1(2011, 4, 1);
const QDate kApril30(2011, 4, 30);

QList<Entry> manyEntries(int count)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(makeEntry(1, i % 3 == 0 ? Income : Expense, kApril1.addDays(i % 30),
                                 QStringLiteral("项目%1").arg(i), 10 + i, QString()));
    return entries;
}

// Sixty rows over two pages: an income of 1,234.50 first, then expenses; one remark with breaks.
ReportData sampleData(int rows = 60)
{
    QList<Entry> entries = manyEntries(rows);
    entries[0] = makeEntry(1, Income, kApril1, QStringLiteral("工资"), 1234.5, QStringLiteral("四月"));
    entries[1] = makeEntry(1, Expense, kApril1, QStringLiteral("早午晚餐"), 100, QStringLiteral("一\n二"));
    entries[rows - 1] = makeEntry(1, Expense, kApril30, QStringLiteral("末行"), 7, QStringLiteral("最后"));
    return makeReportData(entries, kApril1, kApril30);
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A folder where nothing can be created, even by root (an immutable folder), with a file in it.
class LockedFolder
{
public:
    explicit LockedFolder(const QString &path) : m_path(path)
    {
        QDir().mkpath(path);
        writeBytes(path + QStringLiteral("/report.old"), QByteArrayLiteral("the user's old file"));
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        if (!m_immutable) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~LockedFolder()
    {
        if (m_immutable) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        QFile::setPermissions(m_path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool locked() const
    {
        QFile probe(m_path + QStringLiteral("/probe"));
        const bool created = probe.open(QIODevice::WriteOnly);
        if (created) probe.remove();
        return !created;
    }

private:
    QString m_path;
    bool m_immutable = false;
};

class ScriptedPrintDialogs : public ReportPrintDialogs
{
public:
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        if (printTo.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }
    bool pageSetup(QWidget *, QPageLayout &layout) override
    {
        if (!nextLayout) return false;
        layout = *nextLayout;
        return true;
    }
    QString printTo;
    std::optional<QPageLayout> nextLayout;
};

// A report's pages on A4, landscape or portrait, with the template's margins.
struct Laid {
    ReportGeometry geometry;
    QList<ReportPage> pages;
};
Laid laidOut(const ReportData &data, bool landscape)
{
    Laid laid;
    if (landscape) laid.geometry.paperMm = QSizeF(297, 210);
    laid.pages = paginate(int(data.rows.size()), laid.geometry);
    return laid;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paginationCounts_data();
    void paginationCounts();
    void paginationPages();
    void amountForms_data();
    void amountForms();
    void cellTexts_data();
    void cellTexts();
    void totalsAndRange_data();
    void totalsAndRange();
    void paintedShadingAndFill();
    void findsTextOnThePages();
    void pdfExport();
    void xlsxExport();
    void htmlExport();
    void jpegExport();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void cancelledExportWritesNothing();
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
    void xlsxPrintsTheColumnsWithinTheMargins_data();
    void xlsxPrintsTheColumnsWithinTheMargins();
    void aFailedJpegExportKeepsTheOldPagesWhole_data();
    void aFailedJpegExportKeepsTheOldPagesWhole();
    void aJpegReExportRemovesOnlyItsOwnOldPages();
    void marginsScaleTheBandsIntoThePrintableArea_data();
    void marginsScaleTheBandsIntoThePrintableArea();

private:
    // Clicks an export button of a preview of data, answering the file dialog with path; returns
    // the messages shown. programDir is the program's folder, the test folder unless given.
    QStringList exportThroughPreview(const ReportData &data, const QString &button, const QString &path,
                                     const QString &programDir = {});

    QTemporaryDir m_dir;
};

void TestReport::paginationCounts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    // A4 with 10 mm margins: 277 mm inside; the first page gives 13 mm to the title band.
    QTest::newRow("no rows: one page") << 0 << 1 << 0;
    QTest::newRow("one row") << 1 << 1 << 1;
    QTest::newRow("first page exactly full") << 48 << 1 << 48;
    QTest::newRow("one more row: two pages") << 49 << 2 << 1;
    QTest::newRow("second page exactly full") << 98 << 2 << 50;
    QTest::newRow("1,000 rows") << 1000 << 21 << 2;
}

void TestReport::paginationCounts()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);
    const QList<ReportPage> laid = paginate(rows, ReportGeometry{});
    QCOMPARE(laid.size(), pages);
    QCOMPARE(laid.last().rowCount, rowsOnLastPage);
    int total = 0;
    for (const ReportPage &page : laid) {
        QCOMPARE(page.firstRow, total);
        total += page.rowCount;
    }
    QCOMPARE(total, rows);
}

void TestReport::paginationPages()
{
    const QList<ReportPage> pages = paginate(1000, ReportGeometry{});
    QCOMPARE(rowsOnFirstPage(ReportGeometry{}), 48);
    QCOMPARE(rowsOnLaterPage(ReportGeometry{}), 50);
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(pages.at(i).number, i + 1);
        QCOMPARE(pages.at(i).hasTitle, i == 0);
        QCOMPARE(reportFooterText(pages.at(i).number), QStringLiteral("第%1页").arg(i + 1));
        if (i > 0 && i + 1 < pages.size()) QCOMPARE(pages.at(i).rowCount, 50);
    }
    QCOMPARE(pages.at(0).rowCount, 48);

    // Landscape A4 from a page setup: less height, so fewer rows, and the report is laid out again.
    ReportGeometry landscape;
    landscape.paperMm = QSizeF(297, 210);
    QCOMPARE(rowsOnFirstPage(landscape), 30); // 190 - 13 - 19 - 5 = 153 mm
    QCOMPARE(rowsOnLaterPage(landscape), 33); // 190 - 19 - 5 = 166 mm
    QCOMPARE(paginate(1000, landscape).size(), 1 + (1000 - 30 + 32) / 33);
    const ReportGeometry back = ReportGeometry::fromPageLayout(landscape.pageLayout());
    QCOMPARE(back.paperMm, landscape.paperMm);
    QCOMPARE(back.marginsMm, landscape.marginsMm);
}

void TestReport::amountForms_data()
{
    QTest::addColumn<double>("money");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<QString>("plain");
    QTest::newRow("zero") << 0.0 << "0.00"
                          << "0.00";
    QTest::newRow("cents") << 0.05 << "0.05"
                           << "0.05";
    QTest::newRow("below a thousand") << 999.9 << "999.90"
                                      << "999.90";
    QTest::newRow("thousands") << 1234.5 << "1,234.50"
                               << "1234.50";
    QTest::newRow("millions") << 1234567.891 << "1,234,567.89"
                              << "1234567.89";
    QTest::newRow("negative") << -20.0 << "-20.00"
                              << "-20.00";
    QTest::newRow("negative thousands") << -1000.0 << "-1,000.00"
                                        << "-1000.00";
    QTest::newRow("half cent rounds away from zero") << 2.675 << "2.68"
                                                     << "2.68";
}

void TestReport::amountForms()
{
    QFETCH(double, money);
    QFETCH(QString, grouped);
    QFETCH(QString, plain);
    // The forms do not follow the system locale.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(formatGroupedCents(toCents(money)), grouped);
    QCOMPARE(formatPlainCents(toCents(money)), plain);
    QLocale::setDefault(QLocale::c());
}

void TestReport::cellTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("income: amount and a blank in 收入 only")
        << int(Income) << "奖金"
        << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("工资"), QStringLiteral("1,234.50 "),
                       QStringLiteral(""), QStringLiteral("奖金")};
    QTest::newRow("expense: amount in 支出 only")
        << int(Expense) << ""
        << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("工资"), QStringLiteral(""),
                       QStringLiteral("1,234.50"), QStringLiteral("")};
    QTest::newRow("another record type: neither column")
        << 3 << ""
        << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("工资"), QStringLiteral(""),
                       QStringLiteral(""), QStringLiteral("")};
    QTest::newRow("a remark's line breaks become blanks")
        << int(Expense) << "一\r\n二\n三\r四"
        << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("工资"), QStringLiteral(""),
                       QStringLiteral("1,234.50"), QStringLiteral("一 二 三 四")};
}

void TestReport::cellTexts()
{
    QFETCH(int, type);
    QFETCH(QString, remark);
    QFETCH(QStringList, cells);
    const ReportData data = makeReportData(
        {makeEntry(1, type, QDate(2011, 4, 5), QStringLiteral("工资"), 1234.5, remark)}, kApril1, kApril30);
    QStringList shown;
    for (int c = 0; c < ReportColumnCount; ++c)
        shown << data.cellText(0, c);
    QCOMPARE(shown, cells);
}

void TestReport::totalsAndRange_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("totals");
    const QDate d(2011, 4, 9);
    QTest::newRow("income 120, expenses 35.5 + 64.5")
        << QList<Entry>{makeEntry(1, Income, d, QStringLiteral("工资"), 120),
                        makeEntry(1, Expense, d, QStringLiteral("餐"), 35.5),
                        makeEntry(1, Expense, d, QStringLiteral("餐"), 64.5)}
        << "收入合计：120.00\n支出合计：100.00\n结余合计：20.00";
    QTest::newRow("negative balance") << QList<Entry>{makeEntry(1, Income, d, QStringLiteral("工资"), 80),
                                                      makeEntry(1, Expense, d, QStringLiteral("餐"), 100)}
                                      << "收入合计：80.00\n支出合计：100.00\n结余合计：-20.00";
    QTest::newRow("no entries") << QList<Entry>{} << "收入合计：0.00\n支出合计：0.00\n结余合计：0.00";
    // Cents add up exactly where doubles would drift: 0.1 ten thousand times.
    QList<Entry> dimes;
    for (int i = 0; i < 10000; ++i)
        dimes.append(makeEntry(1, Expense, d, QStringLiteral("餐"), 0.1));
    QTest::newRow("many small amounts") << dimes << "收入合计：0.00\n支出合计：1000.00\n结余合计：-1000.00";
}

void TestReport::totalsAndRange()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, totals);
    const ReportData data = makeReportData(entries, kApril1, kApril30);
    QCOMPARE(data.totalsText(), totals);
    QCOMPARE(data.rangeText(), QStringLiteral("(2011/4/1 — 2011/4/30)"));
    QCOMPARE(data.rows.size(), entries.size());
}

void TestReport::paintedShadingAndFill()
{
    const ReportData data = makeReportData(manyEntries(60), kApril1, kApril30);
    const ReportGeometry geometry;
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    const double k = 4; // pixels to the millimetre
    QImage image(qRound(210 * k), qRound(297 * k), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintReportPage(painter, data, pages.at(1), geometry, k);
    }
    // The remark cells are empty: their inside shows the row's fill alone.
    auto colourAt = [&](int row, int column) {
        const QRectF cell = rowCellRectMm(pages.at(1), geometry, row, column);
        return image.pixelColor(qRound((cell.left() + 3) * k), qRound(cell.center().y() * k));
    };
    // Page 2 starts with row 49 (counted from 1): odd, unshaded; rows counted over the whole report.
    QCOMPARE(pages.at(1).firstRow, 48);
    QCOMPARE(colourAt(48, ColRemark), QColor(Qt::white));
    QCOMPARE(colourAt(49, ColRemark), QColor(0xF4, 0xF4, 0xF4));
    QCOMPARE(colourAt(50, ColRemark), QColor(Qt::white));

    // On page 1: the 2nd row shaded, the 1st and 3rd not; the column headings filled.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintReportPage(painter, data, pages.at(0), geometry, k);
    }
    auto firstPageAt = [&](int row) {
        const QRectF cell = rowCellRectMm(pages.at(0), geometry, row, ColRemark);
        return image.pixelColor(qRound((cell.left() + 3) * k), qRound(cell.center().y() * k));
    };
    QCOMPARE(firstPageAt(0), QColor(Qt::white));
    QCOMPARE(firstPageAt(1), QColor(0xF4, 0xF4, 0xF4));
    QCOMPARE(firstPageAt(2), QColor(Qt::white));
    const QRectF heading = rowCellRectMm(pages.at(0), geometry, 0, ColRemark).translated(0, -5);
    QCOMPARE(image.pixelColor(qRound((heading.left() + 3) * k), qRound(heading.center().y() * k)),
             QColor(0xFF, 0xDA, 0x46));
}

void TestReport::findsTextOnThePages()
{
    const ReportData data = sampleData();
    const ReportGeometry geometry;
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    ReportFindPosition from;
    // The heading is found on every page in turn.
    ReportMark mark = findInReport(data, pages, geometry, QStringLiteral("青　禾"), from);
    QCOMPARE(mark.page, 0);
    mark = findInReport(data, pages, geometry, QStringLiteral("青　禾"), from);
    QCOMPARE(mark.page, 1);
    QVERIFY(findInReport(data, pages, geometry, QStringLiteral("青　禾"), from).page < 0);

    from = {};
    mark = findInReport(data, pages, geometry, QStringLiteral("末行"), from);
    QCOMPARE(mark.page, 1);
    QCOMPARE(mark.rectMm, rowCellRectMm(pages.at(1), geometry, 59, ColItem));
    from = {};
    mark = findInReport(data, pages, geometry, QStringLiteral("1,234.5"), from);
    QCOMPARE(mark.rectMm, rowCellRectMm(pages.at(0), geometry, 0, ColIncome));
    from = {};
    QCOMPARE(findInReport(data, pages, geometry, QStringLiteral("第2页"), from).page, 1);
}

void TestReport::pdfExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(exportReportPdf(data, pages, ReportGeometry{}, path));

    // The text as extracted, without the blanks the extraction puts between words or leaves out.
    QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QCOMPARE(text.count(QLatin1Char('\f')), 2);
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    for (const QString &expected :
         {QStringLiteral("青禾收支簿"), QStringLiteral("(2011/4/1—2011/4/30)"),
          QStringLiteral("收入合计：1994.50"), QStringLiteral("1,234.50"), QStringLiteral("第1页"),
          QStringLiteral("第2页"), QStringLiteral("早午晚餐"), QStringLiteral("末行"),
          QStringLiteral("最后")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1Char('\n') + text.left(1500)));
    QCOMPARE(text.count(QStringLiteral("青禾收支簿")), 2);
    QCOMPARE(text.count(QStringLiteral("收入合计")), 1);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842 pts \\(A4\\)"))),
        qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

    // Every font is embedded: the emb column is the fifth from the end of each font line.
    const QStringList fonts =
        run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(fonts.size() > 2);
    QStringList names;
    for (const QString &line : fonts.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(columns.at(columns.size() - 5), QStringLiteral("yes"));
        names << columns.first();
    }
    const QString joined = names.join(QLatin1Char(' '));
    QVERIFY2(joined.contains(QStringLiteral("UMing")), qPrintable(joined));
    QVERIFY2(joined.contains(QStringLiteral("ZenHei")), qPrintable(joined));
    QVERIFY2(joined.contains(QStringLiteral("LiberationSans")), qPrintable(joined));
}

void TestReport::xlsxExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.xlsx"));
    QVERIFY(exportReportXlsx(data, pages, ReportGeometry{}, path));

    const QString sheet = run(QStringLiteral("unzip"),
                              {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    const QString styles =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/styles.xml")});
    QVERIFY(!sheet.isEmpty());
    // Page 1: totals, heading, range, column headings, 48 rows, footer; page 2: the same without totals.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), (1 + 3 + 48 + 1) + (3 + 12 + 1));
    // The amount is a number cell (no string type) holding the value; the date a serial number.
    const QRegularExpression amount(QStringLiteral("<c r=\"C5\" s=\"(\\d+)\"><v>1234.5</v></c>"));
    QVERIFY2(amount.match(sheet).hasMatch(), qPrintable(sheet.left(3000)));
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"A5\" s=\"")));
    QVERIFY(sheet.contains(QStringLiteral("<v>40634</v>"))); // 2011/4/1
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"D6\" s=\"")) &&
            sheet.contains(QStringLiteral("<v>100</v>")));
    QVERIFY(sheet.contains(QStringLiteral("第2页")));
    QVERIFY(sheet.contains(QStringLiteral("<rowBreaks count=\"1\"")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"#,##0.00\"")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"yyyy/m/d\"")));
    QVERIFY(styles.contains(QStringLiteral("FFFFDA46")));
    QVERIFY(styles.contains(QStringLiteral("FFF4F4F4")));
    // No file is left beside the workbook.
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral(".report.xlsx*")}, QDir::Files | QDir::Hidden).size(),
        0);
}

void TestReport::htmlExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.html"));
    QVERIFY(exportReportHtml(data, pages, path));

    QXmlStreamReader xml(readBytes(path));
    int tables = 0, dataRows = 0, shadedRows = 0;
    QStringList headings, widths, firstRow, footers, texts;
    QString rowClass;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
        if (name == QStringLiteral("table")) ++tables;
        if (name == QStringLiteral("col"))
            widths << xml.attributes().value(QStringLiteral("style")).toString();
        if (name == QStringLiteral("tr")) {
            rowClass = cls;
            if (cls.startsWith(QStringLiteral("row"))) ++dataRows;
            if (cls.contains(QStringLiteral("shaded"))) ++shadedRows;
        }
        if (name == QStringLiteral("th")) headings << xml.readElementText();
        if (name == QStringLiteral("td")) {
            const QString text = xml.readElementText();
            texts << text;
            if (cls == QStringLiteral("footer")) footers << text;
            if (tables == 1 && dataRows == 2 && firstRow.size() < 5) firstRow << text;
        }
    }
    QVERIFY2(!xml.hasError(),
             qPrintable(xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber())));
    QCOMPARE(tables, 2);
    QCOMPARE(dataRows, 2 + 60); // column headings per page, then the rows
    QCOMPARE(shadedRows, 30);
    QCOMPARE(headings.mid(0, 5),
             (QStringList{QStringLiteral("日期"), QStringLiteral("项目"), QStringLiteral("收入"),
                          QStringLiteral("支出"), QStringLiteral("备注")}));
    QCOMPARE(widths.mid(0, 5), (QStringList{QStringLiteral("width: 25mm"), QStringLiteral("width: 25mm"),
                                            QStringLiteral("width: 33mm"), QStringLiteral("width: 33mm"),
                                            QStringLiteral("width: 74mm")}));
    QCOMPARE(firstRow,
             (QStringList{QStringLiteral("2011/4/1"), QStringLiteral("工资"), QStringLiteral("1,234.50 "),
                          QStringLiteral(""), QStringLiteral("四月")}));
    QCOMPARE(footers, (QStringList{QStringLiteral("第1页"), QStringLiteral("第2页")}));
    QVERIFY(texts.contains(data.totalsText()));
    QCOMPARE(texts.count(QStringLiteral("(2011/4/1 — 2011/4/30)")), 2);
    const QByteArray bytes = readBytes(path);
    QVERIFY(bytes.contains("charset=\"utf-8\""));
    QVERIFY(!bytes.contains("background-image") && !bytes.contains("print()"));
}

void TestReport::jpegExport()
{
    const ReportData data = sampleData(120); // three pages
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    QCOMPARE(pages.size(), 3);
    const QString path = m_dir.filePath(QStringLiteral("pages.jpg"));
    QVERIFY(exportReportJpeg(data, pages, ReportGeometry{}, path));
    const QStringList names = jpegFileNames(path, 3);
    QCOMPARE(names, (QStringList{path, m_dir.filePath(QStringLiteral("pages_2.jpg")),
                                 m_dir.filePath(QStringLiteral("pages_3.jpg"))}));
    for (const QString &name : names) {
        QImageReader reader(name);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(1240, 1754)); // A4 at 150 dpi
    }
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pages_4.jpg"))));
}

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

void TestReport::failedExportKeepsTheOldFile()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    const QString folder = m_dir.filePath(QStringLiteral("locked-") + name);
    const QString old = folder + QStringLiteral("/report.old");
    QDir().mkpath(folder);
    writeBytes(folder + QLatin1Char('/') + name, QByteArrayLiteral("the user's old file"));
    LockedFolder lock(folder);
    if (!lock.locked()) QSKIP("no folder here can be made unwritable");

    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(), prompts, dialogs, m_dir.path());
    prompts.fileNames << folder + QLatin1Char('/') + name;
    preview.findChild<QToolButton *>(button)->click();
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY2(prompts.messages.first().contains(QDir::toNativeSeparators(folder + QLatin1Char('/') + name)),
             qPrintable(prompts.messages.first()));
    QCOMPARE(readBytes(folder + QLatin1Char('/') + name), QByteArrayLiteral("the user's old file"));
    QCOMPARE(readBytes(old), QByteArrayLiteral("the user's old file"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestReport::cancelledExportWritesNothing()
{
    const ReportData data = sampleData(200);
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("cancelled"));
    int calls = 0;
    const ReportProgress cancelAtTwo = [&calls](int done, int total) {
        ++calls;
        return !(done == 2 && total == 5);
    };
    QVERIFY(!exportReportPdf(data, pages, ReportGeometry{}, path + QStringLiteral(".pdf"), cancelAtTwo));
    QVERIFY(!exportReportXlsx(data, pages, ReportGeometry{}, path + QStringLiteral(".xlsx"), cancelAtTwo));
    QVERIFY(!exportReportHtml(data, pages, path + QStringLiteral(".html"), cancelAtTwo));
    QCOMPARE(calls, 6);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*cancelled*")}, QDir::Files | QDir::Hidden).size(),
             0);
}

void TestReport::previewToolbarAndKeys()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(1000), prompts, dialogs, m_dir.path());
    preview.show();
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    QVERIFY(preview.isModal());
    QCOMPARE(preview.pageView->zoom(), 1.0);
    const QStringList captions{
        QStringLiteral("打印"),     QStringLiteral("导出JPEG"), QStringLiteral("导出Excel"),
        QStringLiteral("导出HTML"), QStringLiteral("导出PDF"),  QStringLiteral("放大"),
        QStringLiteral("缩小"),     QStringLiteral("适合宽度"), QStringLiteral("整页"),
        QStringLiteral("查找"),     QStringLiteral("页面设置"), QStringLiteral("第一页"),
        QStringLiteral("上一页"),   QStringLiteral("下一页"),   QStringLiteral("最后一页")};
    QStringList found;
    for (QToolButton *button : preview.findChildren<QToolButton *>()) {
        QVERIFY(!button->objectName().isEmpty());
        QCOMPARE(button->accessibleName(), button->text());
        found << button->accessibleName();
    }
    QCOMPARE(found, captions);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("1 / 21"));

    struct Step {
        QKeySequence key;
        QString page;
    };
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
    QCOMPARE(preview.pageView->currentPage(), 19);
    preview.btnFirst->click();
    preview.btnNext->click();
    QCOMPARE(preview.edtPage->text(), QStringLiteral("2 / 21"));

    // A page number typed into the box.
    preview.edtPage->setFocus();
    preview.edtPage->selectAll();
    QTest::keyClicks(preview.edtPage, QStringLiteral("17"));
    QTest::keyClick(preview.edtPage, Qt::Key_Return);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("17 / 21"));

    QTest::keySequence(&preview, QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(preview.edtFind->isVisible());
    QVERIFY(preview.edtFind->hasFocus());

    // Esc in the find box closes the box; Esc again closes the preview.
    QTest::keyClick(preview.edtFind, Qt::Key_Escape);
    QVERIFY(preview.isVisible());
    QVERIFY(!preview.edtFind->isVisible());
    QVERIFY(preview.pageView->hasFocus());
    QTest::keyClick(preview.pageView, Qt::Key_Escape);
    QVERIFY(!preview.isVisible());
    QCOMPARE(preview.result(), int(QDialog::Rejected));
}

void TestReport::previewPaintsOnlyPagesInView()
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(sampleData(25000), prompts, dialogs, m_dir.path());
    QCOMPARE(preview.pages().size(), 1 + (25000 - 48 + 49) / 50);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.pageView->viewport()->repaint();
    QVERIFY(preview.pageView->pagesPaintedLastTime() >= 1);
    QVERIFY(preview.pageView->pagesPaintedLastTime() <= 2);
    preview.pageView->zoomOut();
    preview.pageView->zoomOut();
    preview.pageView->zoomOut();
    QCOMPARE(preview.pageView->zoom(), 0.25);
    preview.pageView->viewport()->repaint();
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
    QCOMPARE(preview.pageView->zoom(), 1.25);
    preview.btnZoomOut->click();
    preview.btnZoomOut->click();
    QCOMPARE(preview.pageView->zoom(), 0.75);
    preview.btnFitWidth->click();
    const double pageWidth = 210 * preview.pageView->zoom() * preview.pageView->logicalDpiX() / 25.4;
    QVERIFY(qAbs(pageWidth + 20 - preview.pageView->viewport()->width()) < 2);
    preview.btnWholePage->click();
    const double pageHeight = 297 * preview.pageView->zoom() * preview.pageView->logicalDpiX() / 25.4;
    QVERIFY(pageHeight + 20 <= preview.pageView->viewport()->height() + 1);

    // Find: row 500's item lies on page 11 (48 + 9 × 50 = 498 rows before it).
    preview.btnFind->click();
    preview.edtFind->setText(QStringLiteral("项目499"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(preview.pageView->mark().page, 10);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("11 / 21"));
    QVERIFY(!preview.lblFindStatus->isVisible());
    // Past its only place the search goes round to the first page and finds it again.
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(preview.pageView->mark().page, 10);
    QVERIFY(preview.lblFindStatus->isVisible());
    QCOMPARE(preview.lblFindStatus->text(), QStringLiteral("已从头开始查找"));
    QVERIFY(prompts.messages.isEmpty());

    // From page 15, a text on page 1 is found at the first Enter.
    preview.pageView->goToPage(14);
    preview.edtFind->setText(QStringLiteral("1,234.50"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(preview.pageView->mark().page, 0);
    QVERIFY(prompts.messages.isEmpty());
    QTest::keyClick(preview.edtFind, Qt::Key_Return); // its only place again, not "not found"
    QCOMPARE(preview.pageView->mark().page, 0);
    QVERIFY(prompts.messages.isEmpty());

    // "Not found" only for a text that is nowhere.
    preview.edtFind->setText(QStringLiteral("没有这个"));
    QTest::keyClick(preview.edtFind, Qt::Key_Return);
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("找不到“没有这个”。")});
    QCOMPARE(preview.pageView->mark().page, -1);
    QVERIFY(!preview.lblFindStatus->isVisible());

    // Page setup: landscape A4 lays the report out again.
    dialogs.nextLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    preview.btnPageSetup->click();
    QCOMPARE(preview.geometry().paperMm, QSizeF(297, 210));
    QCOMPARE(preview.pages().size(), 1 + (1000 - 30 + 32) / 33);
    QCOMPARE(preview.edtPage->text(), QStringLiteral("1 / %1").arg(preview.pages().size()));
}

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
    dialogs.printTo = m_dir.filePath(QStringLiteral("printed.pdf"));
    QTest::keySequence(&preview, QKeySequence(Qt::CTRL | Qt::Key_P));
    QVERIFY(prompts.messages.isEmpty());
    const QString info = run(QStringLiteral("pdfinfo"), {dialogs.printTo});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
    QVERIFY(info.contains(QStringLiteral("(A4)")));
    const QString text = run(QStringLiteral("pdftotext"), {dialogs.printTo, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("第2页")));
}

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
    AppContext context{m_dir.path() + QLatin1Char('/'), store, prompts, session};

    QList<QStringList> rows;
    QString totals, range;
    bool modal = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview) return;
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
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    poll.start();
    showPeriodReport(nullptr, context, kApril1, kApril30);
    QVERIFY(modal);
    QCOMPARE(rows,
             (QList<QStringList>{{QStringLiteral("2011/4/3"), QStringLiteral("晚餐"), QStringLiteral(""),
                                  QStringLiteral("64.50"), QStringLiteral("")},
                                 {QStringLiteral("2011/4/9"), QStringLiteral("工资"),
                                  QStringLiteral("120.00 "), QStringLiteral(""), QStringLiteral("")},
                                 {QStringLiteral("2011/4/9"), QStringLiteral("早餐"), QStringLiteral(""),
                                  QStringLiteral("35.50"), QStringLiteral("它's")}}));
    QCOMPARE(totals, QStringLiteral("收入合计：120.00\n支出合计：100.00\n结余合计：20.00"));
    QCOMPARE(range, QStringLiteral("(2011/4/1 — 2011/4/30)"));
}

QStringList TestReport::exportThroughPreview(const ReportData &data, const QString &button,
                                             const QString &path, const QString &programDir)
{
    ScriptedPrompts prompts;
    ScriptedPrintDialogs dialogs;
    ReportPreview preview(data, prompts, dialogs, programDir.isEmpty() ? m_dir.path() : programDir);
    prompts.fileNames << path;
    preview.findChild<QToolButton *>(button)->click();
    return prompts.messages;
}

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
    QVERIFY(QFile::link(own + QStringLiteral("/db.mdb"), own + QStringLiteral("/link.xlsx")));
    const QStringList before = filesIn(own);

    const QStringList messages =
        exportThroughPreview(sampleData(), button, own + QLatin1Char('/') + chosen, own + QLatin1Char('/'));
    QCOMPARE(messages, QStringList{programFileRefusal(own + QLatin1Char('/') + refused)});
    QVERIFY(messages.first().contains(QStringLiteral("本程序自己的文件")));
    QCOMPARE(readBytes(own + QStringLiteral("/db.mdb")), QByteArray("ledger"));
    QCOMPARE(readBytes(own + QStringLiteral("/info.ini")), QByteArray("[outitem]\n"));
    QCOMPARE(filesIn(own), before);
    QVERIFY(filesIn(own + QStringLiteral("/backups")).isEmpty());
}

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
    QTest::newRow("JPEG") << "btnExportJpeg"
                          << "a.jpg"
                          << "已导出2页：a.jpg、a_2.jpg。";
}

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
    QCOMPARE(fileMode(fresh), 0644);

    // Through a link: the link stays, its target gets the report and keeps its mode.
    const QString target = dir.filePath(QStringLiteral("shared/") + name);
    const QString link = dir.filePath(QStringLiteral("mine/linked.") + QFileInfo(name).suffix());
    writeBytes(target, "old");
    setFileMode(target, 0640);
    QVERIFY(QFile::link(QStringLiteral("../shared/") + name, link));
    QCOMPARE(exportThroughPreview(sampleData(), button, link).size(), 1);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileMode(target), 0640);
    QVERIFY(readBytes(target).size() > 1000);
    QCOMPARE(readBytes(target).left(4), readBytes(fresh).left(4)); // the format's signature
    for (const QString &folder : {QStringLiteral("mine"), QStringLiteral("shared")})
        for (const QString &file : filesIn(dir.filePath(folder)))
            QVERIFY2(!file.contains(QStringLiteral("qinghe-tmp")), qPrintable(file));
}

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

void TestReport::failedWritesSayTheCauseInChinese()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const SmallDisk disk(dir.filePath(QStringLiteral("full")), 64);
    if (name.startsWith(QStringLiteral("full/")) && !disk.available())
        QSKIP("no small disk can be mounted here");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.html")));
    const QString path = dir.filePath(name);
    if (!name.startsWith(QStringLiteral("gone/")) && !name.startsWith(QStringLiteral("folder")))
        writeBytes(path, "the user's old file");
    const QStringList before = filesIn(QFileInfo(path).absolutePath());
    const QStringList messages = exportThroughPreview(sampleData(rows), button, path);
    QCOMPARE(
        messages,
        QStringList{QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(path), cause)});
    if (name.startsWith(QStringLiteral("full/")))
        QCOMPARE(readBytes(path), QByteArray("the user's old file"));
    QCOMPARE(filesIn(QFileInfo(path).absolutePath()), before);
}

void TestReport::aLongCellIsCutToTheSpreadsheetsLimit()
{
    const QString longRemark(40000, QChar(0x5907));    // 备
    const QString atTheLimit(32767, QLatin1Char('x')); // kept whole
    QString pairs;                                     // a character of two code units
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
    QVERIFY2(messages.first().contains(QStringLiteral("有2个单元格")), qPrintable(messages.first()));

    QXmlStreamReader xml(run(QStringLiteral("unzip"),
                             {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}));
    QStringList texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("t"))
            texts << xml.readElementText();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(texts.contains(longRemark.left(32766) + QChar(0x2026)));
    QVERIFY(texts.contains(atTheLimit));
    bool pairsCut = false;
    for (const QString &text : std::as_const(texts)) {
        if (!text.startsWith(QStringLiteral("\U0001F600"))) continue;
        pairsCut = text.size() <= 32767 && text.size() >= 32765 && text.endsWith(QChar(0x2026)) &&
                   text.left(text.size() - 1).isValidUtf16();
    }
    QVERIFY(pairsCut);
}

void TestReport::xlsxPrintsTheColumnsWithinTheMargins_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QMarginsF>("margins");
    QTest::newRow("A4 portrait, the report's margins") << false << QMarginsF(10, 10, 10, 10);
    QTest::newRow("wider left and top margins") << false << QMarginsF(40, 40, 10, 10);
    QTest::newRow("landscape") << true << QMarginsF(10, 10, 10, 10);
}

void TestReport::xlsxPrintsTheColumnsWithinTheMargins()
{
    QFETCH(bool, landscape);
    QFETCH(QMarginsF, margins);
    const ReportData data = sampleData(300);
    Laid laid = laidOut(data, landscape);
    laid.geometry.marginsMm = margins;
    laid.pages = paginate(int(data.rows.size()), laid.geometry);
    const QString path = m_dir.filePath(QStringLiteral("print.xlsx"));
    QVERIFY(exportReportXlsx(data, laid.pages, laid.geometry, path));
    const QString sheet = run(QStringLiteral("unzip"),
                              {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});

    QXmlStreamReader xml(sheet);
    double columnsMm = 0;
    int scale = 100;
    QString orientation;
    QMarginsF inches;
    bool fitToPage = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        // A column's width in characters of the default font: 7 pixels each at 96 dpi.
        if (xml.name() == QStringLiteral("col"))
            columnsMm +=
                (a.value(QStringLiteral("max")).toInt() - a.value(QStringLiteral("min")).toInt() + 1) *
                std::floor(a.value(QStringLiteral("width")).toDouble() * 7) * 25.4 / 96;
        if (xml.name() == QStringLiteral("pageSetup")) {
            if (a.hasAttribute(QStringLiteral("scale"))) scale = a.value(QStringLiteral("scale")).toInt();
            orientation = a.value(QStringLiteral("orientation")).toString();
            fitToPage =
                a.hasAttribute(QStringLiteral("fitToWidth")) || a.hasAttribute(QStringLiteral("fitToHeight"));
        }
        if (xml.name() == QStringLiteral("pageMargins"))
            inches = QMarginsF(
                a.value(QStringLiteral("left")).toDouble(), a.value(QStringLiteral("top")).toDouble(),
                a.value(QStringLiteral("right")).toDouble(), a.value(QStringLiteral("bottom")).toDouble());
        if (xml.name() == QStringLiteral("sheetPr") || xml.name() == QStringLiteral("pageSetUpPr"))
            fitToPage = fitToPage || a.value(QStringLiteral("fitToPage")) == QStringLiteral("1");
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(!fitToPage);
    QCOMPARE(orientation, landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    QVERIFY(qAbs(inches.left() * 25.4 - margins.left()) < 0.01);
    QVERIFY(qAbs(inches.right() * 25.4 - margins.right()) < 0.01);
    const double printable = (landscape ? 297.0 : 210.0) - margins.left() - margins.right();
    QVERIFY2(columnsMm > 185 && columnsMm < 195, qPrintable(QString::number(columnsMm)));
    // Printed, the five columns fit with room to spare, and the scale shrinks no more than needed.
    QVERIFY2(columnsMm * scale / 100 <= printable * 0.97, qPrintable(QString::number(scale)));
    QVERIFY2(columnsMm * scale / 100 >= std::min(printable, columnsMm) * 0.85,
             qPrintable(QString::number(scale)));
    // The report's own page breaks stay.
    QVERIFY(sheet.contains(QStringLiteral("<rowBreaks count=\"%1\"").arg(laid.pages.size() - 1)));
}

void TestReport::aFailedJpegExportKeepsTheOldPagesWhole_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("a folder where the third page goes") << false;
    QTest::newRow("the disk full at the third page") << true;
}

void TestReport::aFailedJpegExportKeepsTheOldPagesWhole()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    // Room for the five old pages (about 1.7 MB) and two new ones, not three.
    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), 2560);
    if (fullDisk && !disk.available()) QSKIP("no small disk can be mounted here");
    const QString path = dir.filePath(QStringLiteral("disk/pages.jpg"));
    const ReportData older = sampleData(220); // five pages
    const Laid five = laidOut(older, false);
    QCOMPARE(five.pages.size(), 5);
    QVERIFY(exportReportJpeg(older, five.pages, five.geometry, path));
    QList<QByteArray> before;
    for (const QString &name : jpegFileNames(path, 5))
        before << readBytes(name);

    const QString obstacle =
        jpegFileName(path, 3) + QStringLiteral(".qinghe-tmp-%1").arg(QCoreApplication::applicationPid());
    if (!fullDisk) QVERIFY(QDir().mkpath(obstacle));
    const QStringList messages = exportThroughPreview(sampleData(120), QStringLiteral("btnExportJpeg"), path);
    const QString cause =
        fullDisk ? QStringLiteral("磁盘已满") : QStringLiteral("同名的文件夹或文件已经存在");
    QCOMPARE(messages, QStringList{QStringLiteral("无法写入文件“%1”：%2。")
                                       .arg(QDir::toNativeSeparators(jpegFileName(path, 3)), cause)});
    for (int i = 0; i < 5; ++i)
        QVERIFY2(readBytes(jpegFileName(path, i + 1)) == before.at(i), qPrintable(QString::number(i + 1)));
    if (!fullDisk) QVERIFY(QDir().rmdir(obstacle));
    QStringList expected = jpegFileNames(path, 5);
    for (QString &name : expected)
        name = QFileInfo(name).fileName();
    expected << QFileInfo(jpegManifestName(path)).fileName();
    expected.sort();
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("disk"))), expected);
}

void TestReport::aJpegReExportRemovesOnlyItsOwnOldPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.jpg"));
    const ReportData data = sampleData(140);
    const Laid wide = laidOut(data, true);
    const Laid tall = laidOut(data, false);
    QCOMPARE(wide.pages.size(), 5);
    QCOMPARE(tall.pages.size(), 3);

    // Five landscape pages, then three portrait ones under the same name.
    QVERIFY(exportReportJpeg(data, wide.pages, wide.geometry, path));
    ExportSummary summary;
    QVERIFY(exportReportJpeg(data, tall.pages, tall.geometry, path, {}, &summary));
    QCOMPARE(
        exportFinishedMessage(summary),
        QStringLiteral("已导出3页：pages.jpg … pages_3.jpg。\n上次导出的pages_4.jpg、pages_5.jpg已删除。"));
    for (const QString &name : jpegFileNames(path, 3))
        QCOMPARE(QImageReader(name).size(), QSize(1240, 1754));
    QVERIFY(!QFileInfo::exists(jpegFileName(path, 4)));
    QVERIFY(!QFileInfo::exists(jpegFileName(path, 5)));

    // A page the user changed since, and one the program never wrote, stay; the message says so.
    QVERIFY(exportReportJpeg(data, wide.pages, wide.geometry, path));
    writeBytes(jpegFileName(path, 5), "the user's own picture");
    QVERIFY(exportReportJpeg(data, tall.pages, tall.geometry, path));
    writeBytes(jpegFileName(path, 4), "another picture of the user's");
    const QStringList messages = exportThroughPreview(data, QStringLiteral("btnExportJpeg"), path);
    QCOMPARE(messages, QStringList{QStringLiteral(
                           "已导出3页：pages.jpg … pages_3.jpg。\n"
                           "文件夹里还有pages_4.jpg、pages_5.jpg，不是本程序导出的，没有删除。")});
    QCOMPARE(readBytes(jpegFileName(path, 5)), QByteArray("the user's own picture"));
    QCOMPARE(readBytes(jpegFileName(path, 4)), QByteArray("another picture of the user's"));
}

void TestReport::marginsScaleTheBandsIntoThePrintableArea_data()
{
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<QMarginsF>("margins");
    QTest::addColumn<double>("scale");
    QTest::newRow("A4, the template's margins") << QSizeF(210, 297) << QMarginsF(10, 10, 10, 10) << 1.0;
    QTest::newRow("left and top 40 mm") << QSizeF(210, 297) << QMarginsF(40, 40, 10, 10) << 160.0 / 190;
    QTest::newRow("landscape, room to spare") << QSizeF(297, 210) << QMarginsF(10, 10, 10, 10) << 1.0;
    QTest::newRow("a narrow strip") << QSizeF(210, 297) << QMarginsF(80, 10, 80, 10) << 50.0 / 190;
    QTest::newRow("little height") << QSizeF(210, 297) << QMarginsF(10, 130, 10, 130) << 37.0 / 42;
}

void TestReport::marginsScaleTheBandsIntoThePrintableArea()
{
    QFETCH(QSizeF, paper);
    QFETCH(QMarginsF, margins);
    QFETCH(double, scale);
    const ReportData data = sampleData(200);
    ReportGeometry geometry;
    geometry.paperMm = paper;
    geometry.marginsMm = margins;
    QVERIFY(qAbs(geometry.bandScale() - scale) < 1e-9);
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);

    // Every page keeps every mark inside the margins and reaches across the printable width.
    const double k = 3;
    const QRect inside(qFloor(margins.left() * k) - 1, qFloor(margins.top() * k) - 1,
                       qCeil((paper.width() - margins.left() - margins.right()) * k) + 2,
                       qCeil((paper.height() - margins.top() - margins.bottom()) * k) + 2);
    QImage image(qRound(paper.width() * k), qRound(paper.height() * k), QImage::Format_RGB32);
    for (const ReportPage &page : {pages.first(), pages.last()}) {
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paintReportPage(painter, data, page, geometry, k);
        }
        QRect marked;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] != qRgb(255, 255, 255)) marked |= QRect(x, y, 1, 1);
        }
        QVERIFY2(inside.contains(marked), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                         .arg(marked.x())
                                                         .arg(marked.y())
                                                         .arg(marked.width())
                                                         .arg(marked.height())));
        QVERIFY(marked.width() >= 190 * scale * k - 2);
        // The last row and the footer lie above the bottom margin.
        const QRectF lastCell = rowCellRectMm(page, geometry, page.firstRow + page.rowCount - 1, ColRemark);
        QVERIFY(lastCell.right() <= paper.width() - margins.right() + 1e-6);
        QVERIFY(lastCell.bottom() <= paper.height() - margins.bottom() + 1e-6);
    }

    // The PDF shows the totals whole, decimals and all.
    const QString pdf = m_dir.filePath(QStringLiteral("margins.pdf"));
    QVERIFY(exportReportPdf(data, pages, geometry, pdf));
    QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    QVERIFY2(text.contains(QStringLiteral("收入合计：") + formatPlainCents(data.incomeCents)),
             qPrintable(text.left(300)));
    QCOMPARE(text.count(QStringLiteral("第")), int(pages.size()));
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
