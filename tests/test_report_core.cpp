/*
 * Tests the report core without any window: pagination of rows into pages, amount and cell texts,
 * totals, painted pages, text search, and the PDF, XLSX, HTML and JPEG exports. The exports are
 * read back through external tools (pdftotext, pdfinfo, pdffonts, unzip) and through Qt's XML and
 * image readers. Most tests build a ReportData from fixtures, call paginate with a ReportGeometry,
 * and pass the same pages and geometry to the painter or an exporter, so a change in page capacity
 * moves many expectations at once. Rendering is checked by comparing paintReportPage pixel by
 * pixel with a slower reference painter defined here. Every export lands in one temporary
 * directory that all slots share.
 */
#include "base/cents.h"
#include "report/reportdata.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "tests/support/failingdevice.h"
#include "tests/support/fixtures.h"
#include "tests/support/reportsamples.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The report without windows: its rows and texts, pagination, painting, and the exports read back.
class TestReportCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each private slot as a test in declaration order, and a slot ending in _data
    // supplies the rows for the slot of the same name.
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
    void pagesLookAsWhenEveryCellWasMeasured_data();
    void pagesLookAsWhenEveryCellWasMeasured();
    void findsTextOnThePages();
    void pdfExport();
    void xlsxExport();
    void xlsxBreaksStopAtTheSheetsLimit();
    void htmlExport();
    void jpegExport();
    void cancelledExportWritesNothing();
    void xlsxPrintsTheColumnsWithinTheMargins_data();
    void xlsxPrintsTheColumnsWithinTheMargins();
    void marginsScaleTheBandsIntoThePrintableArea_data();
    void marginsScaleTheBandsIntoThePrintableArea();
    void writersFillAnyDevice();
    void writersStopWhereTheDeviceRefuses_data();
    void writersStopWhereTheDeviceRefuses();

private:
    // Holds every exported file. QTemporaryDir removes the directory and its contents when the
    // test object is destroyed, so no test cleans up. Because the directory is shared, each test
    // must choose a file name no other test uses.
    QTemporaryDir m_dir;
};

void TestReportCore::paginationCounts_data()
{
    // Row count, expected page count and rows on the last page: together they fix where each page
    // boundary falls.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    // A4 with 10 mm margins: 277 mm inside; the first page gives 13 mm to the title band.
    QTest::newRow("no rows: one page") << 0 << 1 << 0;
    QTest::newRow("one row") << 1 << 1 << 1;
    // The title band leaves the first page 277 - 13 - 19 - 5 = 240 mm for rows against 253 mm on
    // later pages, which is why 48 rows fill it and a 49th starts a new page.
    QTest::newRow("first page exactly full") << 48 << 1 << 48;
    QTest::newRow("one more row: two pages") << 49 << 2 << 1;
    // 98 = 48 + 50, so the second page is exactly full at 50 rows.
    QTest::newRow("second page exactly full") << 98 << 2 << 50;
    // 48 rows on page 1 plus 50 on each of pages 2 to 20 make 998, leaving 2 rows for page 21.
    QTest::newRow("1,000 rows") << 1000 << 21 << 2;
}

void TestReportCore::paginationCounts()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);
    // The default ReportGeometry is the portrait A4 with 10 mm margins that the row counts above
    // assume.
    const QList<ReportPage> laid = paginate(rows, ReportGeometry{});
    QCOMPARE(laid.size(), pages);
    QCOMPARE(laid.last().rowCount, rowsOnLastPage);
    int total = 0;
    // Pages must be contiguous and in order: each starts where the previous one ended, and the row
    // counts add up to all rows, so no row is lost or repeated.
    for (const ReportPage &page : laid) {
        QCOMPARE(page.firstRow, total);
        total += page.rowCount;
    }
    QCOMPARE(total, rows);
}

void TestReportCore::paginationPages()
{
    const QList<ReportPage> pages = paginate(1000, ReportGeometry{});
    QCOMPARE(rowsOnFirstPage(ReportGeometry{}), 48);
    QCOMPARE(rowsOnLaterPage(ReportGeometry{}), 50);
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(pages.at(i).number, i + 1);
        QCOMPARE(pages.at(i).hasTitle, i == 0);
        // The footer text is built from the 1-based page number.
        QCOMPARE(reportFooterText(pages.at(i).number), QStringLiteral("第%1页").arg(i + 1));
        // Only the middle pages must be full; the last page holds the remainder, 2 rows when there
        // are 1000.
        if (i > 0 && i + 1 < pages.size()) QCOMPARE(pages.at(i).rowCount, 50);
    }
    QCOMPARE(pages.at(0).rowCount, 48);

    // Landscape A4 from a page setup: less height, so fewer rows, and the report is laid out again.
    ReportGeometry landscape;
    // In portrait the same subtractions give 240 and 253 mm, so turning the page costs 18 rows on
    // the first page and 17 on each later one.
    landscape.paperMm = QSizeF(297, 210);
    QCOMPARE(rowsOnFirstPage(landscape), 30); // 190 - 13 - 19 - 5 = 153 mm
    QCOMPARE(rowsOnLaterPage(landscape), 33); // 190 - 19 - 5 = 166 mm
    // Ceiling division of the 970 rows left after page 1 by 33 a page: (970 + 32) / 33 = 30 more
    // pages, 31 in all.
    QCOMPARE(paginate(1000, landscape).size(), 1 + (1000 - 30 + 32) / 33);
    // A round trip through a page layout must keep the paper size and the margins, so a geometry
    // passed through a page setup comes back unchanged.
    const ReportGeometry back = ReportGeometry::fromPageLayout(landscape.pageLayout());
    QCOMPARE(back.paperMm, landscape.paperMm);
    QCOMPARE(back.marginsMm, landscape.marginsMm);
}

void TestReportCore::amountForms_data()
{
    // Each amount with its grouped form (comma thousands separators) and its plain form, both with
    // exactly two decimals.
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
    // The minus sign comes before the digits in both forms, and grouping still applies to the
    // digits after it.
    QTest::newRow("negative") << -20.0 << "-20.00"
                              << "-20.00";
    QTest::newRow("negative thousands") << -1000.0 << "-1,000.00"
                                        << "-1000.00";
    // 2.675 has no exact double and is stored just below it, so the expected 2.68 requires
    // rounding that this binary error does not throw off.
    QTest::newRow("half cent rounds away from zero") << 2.675 << "2.68"
                                                     << "2.68";
}

void TestReportCore::amountForms()
{
    QFETCH(double, money);
    QFETCH(QString, grouped);
    QFETCH(QString, plain);
    // The forms do not follow the system locale.
    QLocale::setDefault(QLocale(QLocale::German));
    // A German default would write a decimal comma and group with periods, so passing here shows
    // both texts are built without QLocale's default.
    QCOMPARE(CentsTotal::ofAmount(money).groupedText(), grouped);
    QCOMPARE(CentsTotal::ofAmount(money).plainText(), plain);
    // Restores the C locale so that later tests format as before.
    QLocale::setDefault(QLocale::c());
}

void TestReportCore::cellTexts_data()
{
    // The type is an int column so that a value outside Income and Expense, such as 3, can be
    // passed.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QStringList>("cells");
    // The income amount carries a trailing blank that the expense amount lacks; the reference
    // painter below keeps trailing spaces, so the blank shifts the right-aligned income figure.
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
    // "\r\n" counts as one break, and a lone "\n" or "\r" counts as one each, so three breaks
    // become three single blanks.
    QTest::newRow("a remark's line breaks become blanks")
        << int(Expense) << "一\r\n二\n三\r四"
        << QStringList{QStringLiteral("2011/4/5"), QStringLiteral("工资"), QStringLiteral(""),
                       QStringLiteral("1,234.50"), QStringLiteral("一 二 三 四")};
}

void TestReportCore::cellTexts()
{
    QFETCH(int, type);
    QFETCH(QString, remark);
    QFETCH(QStringList, cells);
    // One entry dated inside the April range bounded by the fixture's kApril1 and kApril30.
    const ReportData data = makeReportData(
        {makeEntry(1, type, QDate(2011, 4, 5), QStringLiteral("工资"), 1234.5, remark)}, kApril1, kApril30);
    QStringList shown;
    // Collects the text of every column of row 0, in column order, so the comparison also fixes
    // the column order.
    for (int c = 0; c < ReportColumnCount; ++c)
        shown << data.cellText(0, c);
    QCOMPARE(shown, cells);
}

void TestReportCore::totalsAndRange_data()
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
    // With no entries all three totals are zero, and the balance shows no minus sign.
    QTest::newRow("no entries") << QList<Entry>{} << "收入合计：0.00\n支出合计：0.00\n结余合计：0.00";
    // Cents add up exactly where doubles would drift: 0.1 ten thousand times.
    QList<Entry> dimes;
    // 10000 entries of 10 cents add up to exactly 100000 cents, shown as 1000.00.
    for (int i = 0; i < 10000; ++i)
        dimes.append(makeEntry(1, Expense, d, QStringLiteral("餐"), 0.1));
    QTest::newRow("many small amounts") << dimes << "收入合计：0.00\n支出合计：1000.00\n结余合计：-1000.00";
}

void TestReportCore::totalsAndRange()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, totals);
    const ReportData data = makeReportData(entries, kApril1, kApril30);
    QCOMPARE(data.totalsText(), totals);
    // The range text comes from the two bounds, with no leading zeros in month or day, and does
    // not depend on the entries.
    QCOMPARE(data.rangeText(), QStringLiteral("(2011/4/1 — 2011/4/30)"));
    // One row per entry, so no entry is dropped or merged, and an empty list gives no rows.
    QCOMPARE(data.rows.size(), entries.size());
}

void TestReportCore::paintedShadingAndFill()
{
    // 60 entries: 48 rows on page 1 and 12 on page 2.
    const ReportData data = makeReportData(manyEntries(60), kApril1, kApril30);
    const ReportGeometry geometry;
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    // At 4 pixels per millimetre the A4 image is 840 × 1188 pixels.
    const double k = 4; // pixels to the millimetre
    QImage image(qRound(210 * k), qRound(297 * k), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // Scoped so that the painter ends and flushes before any pixel is read.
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
    // Row indexes run over the whole report, so shading follows the row index modulo 2 across page
    // breaks, not the row's position on the page.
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
    // The column headings sit one 5 mm row above row 0, so moving the first remark cell up by 5 mm
    // lands inside its heading cell.
    const QRectF heading = rowCellRectMm(pages.at(0), geometry, 0, ColRemark).translated(0, -5);
    QCOMPARE(image.pixelColor(qRound((heading.left() + 3) * k), qRound(heading.center().y() * k)),
             QColor(0xFF, 0xDA, 0x46));
}

namespace
{

// The page as it used to be painted: cell by cell, fill, frame and text, each text measured and
// clipped to its cell when it does not fit.
void paintMeasuringEveryCell(QPainter &painter, const ReportData &data, const ReportPage &page,
                             const ReportGeometry &geometry, double k)
{
    using namespace reportbands;
    // bandScale shrinks the fixed-size bands into the printable area; it is 1 for the default
    // geometry.
    const double scale = geometry.bandScale();
    // The logical DPI is used below to turn font points into device pixels.
    const double dpi = painter.device()->logicalDpiY();
    painter.save();
    // These render hints must match paintReportPage's own, or antialiased frame edges would make
    // pixels differ in the comparison test.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Everything the page draws is clipped to the area between the margins.
    painter.setClipRect(QRectF(geometry.marginsMm.left() * k, geometry.marginsMm.top() * k,
                               geometry.contentWidthMm() * k, geometry.contentHeightMm() * k));
    // In the painter's own arithmetic, so that no rounding differs.
    const double bandK = k * scale;
    const QPointF origin = QPointF(geometry.marginsMm.left(), geometry.marginsMm.top()) * k;
    // Maps a rectangle in band millimetres to device pixels: shifted by the left and top margins
    // and scaled by bandK. With k = 4 and scale 1, band x = 25 mm gives 40 + 100 = 140 px.
    const auto device = [&](const QRectF &bands) {
        return QRectF(origin.x() + bands.x() * bandK, origin.y() + bands.y() * bandK, bands.width() * bandK,
                      bands.height() * bandK);
    };
    QPen framePen(Qt::black);
    // The frame is 0.2 band mm wide but never narrower than one pixel; at 96 dpi, where k is about
    // 3.78, that is 0.76 px, raised to 1.
    framePen.setWidthF(std::max(1.0, 0.2 * bandK));
    framePen.setJoinStyle(Qt::MiterJoin);
    // Paints one cell in the order fill, frame, text, so text lies over both; an invalid fill
    // colour skips the fill.
    const auto cell = [&](const QRectF &bands, const QFont &face, int flags, const QString &text,
                          const QColor &fill, bool framed) {
        if (fill.isValid()) painter.fillRect(device(bands), fill);
        if (framed) {
            painter.setPen(framePen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(device(bands));
        }
        if (text.isEmpty()) return;
        QFont font = face;
        // Converts p points into p × bandK × 25.4 / dpi points, which renders as p points would
        // measure in band millimetres times bandK pixels. For example 10 pt at k = 4 and 96 dpi
        // becomes 10.58 pt, about 14.1 px tall.
        font.setPointSizeF(font.pointSizeF() * bandK * 25.4 / dpi);
        painter.setFont(font);
        // Measured against the device so that the metrics use its DPI, the same DPI the text is
        // drawn with.
        const QFontMetricsF metrics(painter.font(), painter.device());
        // The text area is inset 0.5 band mm from each side of the cell.
        const QRectF inner = device(bands.adjusted(0.5, 0, -0.5, 0));
        // Multi-line text is checked by its laid-out bounding box; a single line by its advance
        // and line height, with 1 px of slack on the height.
        const bool fits =
            text.contains(QLatin1Char('\n'))
                ? inner.contains(metrics.boundingRect(inner, flags, text))
                : metrics.horizontalAdvance(text) <= inner.width() && metrics.height() <= inner.height() + 1;
        painter.save();
        // Only text that does not fit is clipped, and then to the whole cell rather than the inset
        // area.
        if (!fits) painter.setClipRect(device(bands), Qt::IntersectClip);
        painter.setPen(Qt::black);
        // Trailing spaces are kept, so the trailing blank on income amounts moves them left within
        // their right-aligned cell.
        painter.drawText(inner, flags | Qt::TextIncludeTrailingSpaces, text);
        painter.restore();
    };
    // The top of the heading band depends on the page, because the title page has the totals above
    // it.
    const double header = pageHeaderTop(page);
    // The totals appear only on the page that has the title.
    if (page.hasTitle)
        cell(kTotalsRect, reportfonts::song(), Qt::AlignLeft | Qt::AlignVCenter, data.totalsText(), {},
             false);
    cell(kHeadingRect.translated(0, header), reportfonts::hei(), Qt::AlignHCenter | Qt::AlignTop,
         kReportHeading, {}, false);
    cell(kRangeRect.translated(0, header), reportfonts::song(), Qt::AlignCenter, data.rangeText(), {}, false);
    // Date, item and remark are centred; the two amount columns are right aligned.
    const int align[ReportColumnCount] = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight,
                                          Qt::AlignHCenter};
    for (int c = 0; c < ReportColumnCount; ++c)
        cell(QRectF(kColumnLeft[c], header + kColumnTop, kColumnWidth[c], kRowHeight), reportfonts::arial(),
             Qt::AlignCenter, kReportColumnTitles[c], QColor(0xFF, 0xDA, 0x46), true);
    for (int i = 0; i < page.rowCount; ++i) {
        const int row = page.firstRow + i;
        const double y = firstRowTop(page) + i * kRowHeight;
        // The shading spans the whole band width and is painted before the row's cells, so their
        // frames and text lie on top of it.
        if (row % 2 == 1)
            painter.fillRect(device(QRectF(0, y, kBandWidth, kRowHeight)), QColor(0xF4, 0xF4, 0xF4));
        for (int c = 0; c < ReportColumnCount; ++c)
            cell(QRectF(kColumnLeft[c], y, kColumnWidth[c], kRowHeight), reportfonts::arial(),
                 align[c] | Qt::AlignVCenter, data.cellText(row, c), {}, true);
    }
    // The footer's position comes from the geometry alone, so it is the same on every page.
    cell(kFooterRect.translated(0, footerTop(geometry)), reportfonts::song(), Qt::AlignCenter,
         reportFooterText(page.number), {}, false);
    painter.restore();
}

// Rows whose texts fit and rows whose texts do not: long items and remarks, amounts too wide for
// their column, a date of five digits' year.
ReportData cellsThatFitAndDoNot()
{
    // 70 entries give a first page of 48 rows that holds the entries replaced below and a last
    // page of 22 ordinary rows.
    QList<Entry> entries = manyEntries(70);
    const QString longText = QStringLiteral("一段很长很长的备注文字，写满了整整一格还多出来好多好多");
    // One long text is used as the item and, doubled, as the remark, so both columns overflow.
    entries[2] = makeEntry(1, Expense, kApril1, longText, 12.34, longText + longText);
    entries[3] =
        makeEntry(1, Income, kApril1, QStringLiteral("彩票"), 123456789012.34, QStringLiteral("大奖"));
    // 1e300 produces a figure far wider than any cell.
    entries[4] = makeEntry(1, Expense, kApril1, QStringLiteral("天文"), 1e300, QStringLiteral("无穷"));
    entries[5] = makeEntry(1, Income, kApril1, QStringLiteral("退款"), -1234.5, QStringLiteral("负数"));
    // A five-digit year widens the date, and the remark's line break sends it down the multi-line
    // fit path.
    entries[6] = makeEntry(1, Expense, QDate(12345, 6, 7), QStringLiteral("远"), 1, QStringLiteral("一\n二"));
    // Wide Latin capitals overflow the item and remark columns with a measure different from the
    // CJK texts.
    entries[7] = makeEntry(1, Expense, kApril1, QStringLiteral("Wide WWWWWWWWWWWWWWWWWW"), 99999999.99,
                           QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
    return makeReportData(entries, kApril1, kApril30);
}

} // namespace

void TestReportCore::pagesLookAsWhenEveryCellWasMeasured_data()
{
    // Pixels per millimetre of the painted image and the margins of the geometry.
    QTest::addColumn<double>("pixelsPerMm");
    QTest::addColumn<QMarginsF>("margins");
    // 96 dpi, as on a typical screen.
    QTest::newRow("screen, the template's margins") << 96 / 25.4 << QMarginsF(10, 10, 10, 10);
    QTest::newRow("JPEG resolution") << kJpegDpi / 25.4 << QMarginsF(10, 10, 10, 10);
    // These margins leave 210 - 80 = 130 mm of width, so the bands are scaled to at most 130/190.
    QTest::newRow("bands scaled into wide margins") << 4.0 << QMarginsF(50, 40, 30, 10);
}

void TestReportCore::pagesLookAsWhenEveryCellWasMeasured()
{
    QFETCH(double, pixelsPerMm);
    QFETCH(QMarginsF, margins);
    const ReportData data = cellsThatFitAndDoNot();
    ReportGeometry geometry;
    geometry.marginsMm = margins;
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    // An A4 page at the chosen resolution, rounded to whole pixels.
    const QSize size(qRound(210 * pixelsPerMm), qRound(297 * pixelsPerMm));
    // The first page carries the title and the hard rows; the last page is a page without the
    // title.
    for (const ReportPage &page : {pages.first(), pages.last()}) {
        QImage painted(size, QImage::Format_RGB32), before(size, QImage::Format_RGB32);
        painted.fill(Qt::white);
        before.fill(Qt::white);
        {
            QPainter painter(&painted);
            paintReportPage(painter, data, page, geometry, pixelsPerMm);
        }
        {
            QPainter painter(&before);
            paintMeasuringEveryCell(painter, data, page, geometry, pixelsPerMm);
        }
        // Counting every difference instead of stopping at the first one makes the failure message
        // tell how large the difference is.
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += painted.pixel(x, y) != before.pixel(x, y);
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(page.number).arg(differing)));
    }
}

void TestReportCore::findsTextOnThePages()
{
    // The sample report has 60 rows on two pages.
    const ReportData data = sampleData();
    const ReportGeometry geometry;
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    // from carries the search position between calls: each call continues after the previous
    // match, and a page below 0 means no further match.
    ReportFindPosition from;
    // The heading is found on every page in turn.
    ReportMark mark = findInReport(data, pages, geometry, QStringLiteral("青　禾"), from);
    QCOMPARE(mark.page, 0);
    mark = findInReport(data, pages, geometry, QStringLiteral("青　禾"), from);
    QCOMPARE(mark.page, 1);
    QVERIFY(findInReport(data, pages, geometry, QStringLiteral("青　禾"), from).page < 0);

    // Resetting from starts the next search at the beginning of the report.
    from = {};
    mark = findInReport(data, pages, geometry, QStringLiteral("末行"), from);
    QCOMPARE(mark.page, 1);
    // Row 59 is the report's last row, the 12th on page 2, and the mark is that cell's rectangle
    // in page millimetres.
    QCOMPARE(mark.rectMm, rowCellRectMm(pages.at(1), geometry, 59, ColItem));
    from = {};
    // A partial text matches: "1,234.5" is found inside the income cell's "1,234.50 ".
    mark = findInReport(data, pages, geometry, QStringLiteral("1,234.5"), from);
    QCOMPARE(mark.rectMm, rowCellRectMm(pages.at(0), geometry, 0, ColIncome));
    from = {};
    // Footer texts are searched as well as the cells.
    QCOMPARE(findInReport(data, pages, geometry, QStringLiteral("第2页"), from).page, 1);
}

void TestReportCore::pdfExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(exportReportPdf(data, pages, ReportGeometry{}, path));

    // The text as extracted, without the blanks the extraction puts between words or leaves out.
    QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so two form feeds mean two pages.
    QCOMPARE(text.count(QLatin1Char('\f')), 2);
    // Removes all whitespace and U+3000 ideographic spaces so that the heading and range compare
    // without their spacing.
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    for (const QString &expected :
         {QStringLiteral("青禾收支簿"), QStringLiteral("(2011/4/1—2011/4/30)"),
          QStringLiteral("收入合计：1994.50"), QStringLiteral("1,234.50"), QStringLiteral("第1页"),
          QStringLiteral("第2页"), QStringLiteral("早午晚餐"), QStringLiteral("末行"),
          QStringLiteral("最后")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1Char('\n') + text.left(1500)));
    // The heading repeats on each page, while the totals appear on the first page only.
    QCOMPARE(text.count(QStringLiteral("青禾收支簿")), 2);
    QCOMPARE(text.count(QStringLiteral("收入合计")), 1);

    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // A4 in PostScript points: 210 mm and 297 mm at 72 points an inch are 595.3 and 841.9, which
    // pdfinfo prints as 595 (with decimals) by 842.
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842 pts \\(A4\\)"))),
        qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

    // Every font is embedded: the emb column is the fifth from the end of each font line.
    const QStringList fonts =
        runTool(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(fonts.size() > 2);
    QStringList names;
    for (const QString &line : fonts.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Counted from the end because the font type column can contain blanks; each line ends
        // with the emb, sub and uni columns and the two-part object ID.
        QCOMPARE(columns.at(columns.size() - 5), QStringLiteral("yes"));
        names << columns.first();
    }
    const QString joined = names.join(QLatin1Char(' '));
    // Each of the three families must be among the embedded fonts.
    QVERIFY2(joined.contains(QStringLiteral("UMing")), qPrintable(joined));
    QVERIFY2(joined.contains(QStringLiteral("ZenHei")), qPrintable(joined));
    QVERIFY2(joined.contains(QStringLiteral("LiberationSans")), qPrintable(joined));
}

namespace
{

QString zipEntry(const QString &path, const QString &entry)
{
    // unzip -p prints the named entry of the archive to standard output.
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, entry});
}

// The number format of each cell style of a workbook's styles, by the style's index (a cell's "s").
QStringList cellStyleFormats(const QString &styles)
{
    // Id 0 is the built-in General format; ids defined by numFmt elements are added as they are
    // met, and any other built-in id maps to an empty string.
    QHash<int, QString> codes{{0, QStringLiteral("General")}};
    QStringList formats;
    // xf elements also appear under cellStyleXfs; only those inside cellXfs are the styles a
    // cell's s attribute counts, and their order is their index.
    bool inCellXfs = false;
    QXmlStreamReader xml(styles);
    while (!xml.atEnd()) {
        xml.readNext();
        // The end of cellXfs is checked before the start-element filter below, which would
        // otherwise skip it.
        if (xml.isEndElement() && xml.name() == QStringLiteral("cellXfs")) inCellXfs = false;
        if (!xml.isStartElement()) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QStringLiteral("numFmt"))
            codes.insert(a.value(QStringLiteral("numFmtId")).toInt(),
                         a.value(QStringLiteral("formatCode")).toString());
        if (xml.name() == QStringLiteral("cellXfs")) inCellXfs = true;
        if (inCellXfs && xml.name() == QStringLiteral("xf"))
            formats << codes.value(a.value(QStringLiteral("numFmtId")).toInt());
    }
    return formats;
}

// A cell of the sheet by its reference ("C5"): its style's number format, its type and its value.
struct SheetCell {
    QString format, type, value;
};

QHash<QString, SheetCell> sheetCells(const QString &sheet, const QStringList &formats)
{
    QHash<QString, SheetCell> cells;
    QXmlStreamReader xml(sheet);
    QString at;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QStringLiteral("c")) {
            // at remembers the current cell, so a v or inline t element that follows is stored on
            // it.
            at = a.value(QStringLiteral("r")).toString();
            // A cell without an s attribute reads as style 0.
            cells[at] = SheetCell{formats.value(a.value(QStringLiteral("s")).toInt()),
                                  a.value(QStringLiteral("t")).toString(), QString()};
        }
        // Numbers and shared-string indexes come in v, inline strings in t.
        if (xml.name() == QStringLiteral("v") || xml.name() == QStringLiteral("t"))
            cells[at].value = xml.readElementText();
    }
    return cells;
}

} // namespace

void TestReportCore::xlsxExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.xlsx"));
    QVERIFY(exportReportXlsx(data, pages, ReportGeometry{}, path));

    const QString sheet = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(!sheet.isEmpty());
    // Totals, heading, range and column titles once, then the 60 rows: no band between pages.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 4 + 60);
    QCOMPARE(sheet.count(kReportHeading), 1);
    QCOMPARE(sheet.count(QStringLiteral("(2011/4/1 — 2011/4/30)")), 1);
    QCOMPARE(sheet.count(QStringLiteral("收入合计")), 1);
    // Page numbers are not cell text in the sheet; the print footer supplies them instead.
    QVERIFY(!sheet.contains(QStringLiteral("第1页")));

    // The heading, range and column title rows head every printed page; the page number is the footer.
    const QString book = zipEntry(path, QStringLiteral("xl/workbook.xml"));
    // Print_Titles repeats rows 2 to 4 on every printed page; row 1, the totals, is printed only
    // once.
    QVERIFY2(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                          "Sheet1!$2:$4</definedName>")),
             qPrintable(book));
    QXmlStreamReader xml(sheet);
    QString footer;
    QStringList breaks;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // readElementText keeps the footer codes: &C centres the text and &P is replaced by the
        // printed page number.
        if (xml.name() == QStringLiteral("oddFooter")) footer = xml.readElementText();
        if (xml.name() == QStringLiteral("brk"))
            breaks << xml.attributes().value(QStringLiteral("id")).toString();
    }
    QVERIFY2(footer.startsWith(QStringLiteral("&C")) && footer.endsWith(QStringLiteral("第&P页")),
             qPrintable(footer));
    QCOMPARE(footer.count(QStringLiteral("&P")), 1);
    // Page 1 ends after its 48 rows below the four head rows; page 2 holds the other 12.
    QCOMPARE(breaks, QStringList{QStringLiteral("52")});
    // On screen the head rows stay in view above the scrolling entries.
    QVERIFY(sheet.contains(QStringLiteral("<pane ySplit=\"4\" topLeftCell=\"A5\"")));

    // The amounts are numbers and the dates serial numbers, each shown in its format.
    const QHash<QString, SheetCell> cells =
        sheetCells(sheet, cellStyleFormats(zipEntry(path, QStringLiteral("xl/styles.xml"))));
    // An empty type means a numeric cell, so dates are stored as serial numbers and amounts as
    // plain numbers, with only the format deciding how they look.
    const struct {
        const char *cell, *format, *value;
    } values[] = {{"A5", "yyyy/m/d", "40634"}, // 2011/4/1
                  {"C5", "#,##0.00", "1234.5"},
                  {"D6", "#,##0.00", "100"},
                  {"A64", "yyyy/m/d", "40663"}, // 2011/4/30, the last row on page 2
                  {"D64", "#,##0.00", "7"}};
    for (const auto &v : values) {
        const SheetCell cell = cells.value(QString::fromLatin1(v.cell));
        QCOMPARE(cell.type, QString());
        QCOMPARE(cell.format, QString::fromLatin1(v.format));
        QCOMPARE(cell.value, QString::fromLatin1(v.value));
    }
    // B64 is the 60th entry row, 4 + 60.
    QCOMPARE(cells.value(QStringLiteral("B64")).value, QStringLiteral("末行"));
    // The remark's line break becomes a blank in the sheet as well.
    QCOMPARE(cells.value(QStringLiteral("E6")).value, QStringLiteral("一 二"));
    const QString styles = zipEntry(path, QStringLiteral("xl/styles.xml"));
    // The heading fill and the row shading appear as ARGB colours with full alpha.
    QVERIFY(styles.contains(QStringLiteral("FFFFDA46")));
    QVERIFY(styles.contains(QStringLiteral("FFF4F4F4")));
    // The entries take the report's row height from the sheet, the head rows their own.
    const QRegularExpression defaultHeight(
        QStringLiteral("<sheetFormatPr defaultRowHeight=\"(14\\.17\\d*)\" customHeight=\"1\""));
    QVERIFY2(defaultHeight.match(sheet).hasMatch(), qPrintable(sheet.left(1000)));
    // Entry rows carry no height of their own, so they take the sheet's default.
    QVERIFY(!sheet.contains(QRegularExpression(QStringLiteral("<row r=\"5\"[^>]* ht="))));
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<row r=\"2\"[^>]* ht=\"22\\.67"))));
    // No file is left beside the workbook.
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral(".report.xlsx*")}, QDir::Files | QDir::Hidden).size(),
        0);
}

void TestReportCore::xlsxBreaksStopAtTheSheetsLimit()
{
    // Pages of three rows (little height between the margins) make more pages than a sheet breaks.
    ReportGeometry geometry;
    // 297 - 260 leaves 37 mm of height, enough for only three rows a page.
    geometry.marginsMm = QMarginsF(10, 130, 10, 130);
    const ReportData data = sampleData(3300);
    const QList<ReportPage> pages = paginate(int(data.rows.size()), geometry);
    QVERIFY(pages.size() > kXlsxMostBreaks + 1);
    const QString path = m_dir.filePath(QStringLiteral("breaks.xlsx"));
    QVERIFY(exportReportXlsx(data, pages, geometry, path));

    const QString sheet = zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QXmlStreamReader xml(sheet);
    QList<int> breaks;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("brk"))
            breaks << xml.attributes().value(QStringLiteral("id")).toInt();
    // The count attributes stop at 1023 as well.
    QVERIFY(sheet.contains(QStringLiteral("<rowBreaks count=\"1023\" manualBreakCount=\"1023\">")));
    QCOMPARE(breaks.size(), kXlsxMostBreaks);
    // Each break ends a report page: below the four head rows, after that page's last row.
    for (int i : {0, 1, 500, kXlsxMostBreaks - 1}) {
        const ReportPage &page = pages.at(i);
        QCOMPARE(breaks.at(i), 4 + page.firstRow + page.rowCount);
    }
    // Every row is there, after the last break too.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 4 + 3300);
}

void TestReportCore::htmlExport()
{
    const ReportData data = sampleData();
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("report.html"));
    // The HTML export takes no geometry.
    QVERIFY(exportReportHtml(data, pages, path));

    // Parsed as XML, so the file must be well formed; the hasError check below fails otherwise.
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
            // tr classes starting with "row" include the heading row of each page, hence 2 + 60
            // below.
            if (cls.startsWith(QStringLiteral("row"))) ++dataRows;
            if (cls.contains(QStringLiteral("shaded"))) ++shadedRows;
        }
        if (name == QStringLiteral("th")) headings << xml.readElementText();
        if (name == QStringLiteral("td")) {
            const QString text = xml.readElementText();
            texts << text;
            if (cls == QStringLiteral("footer")) footers << text;
            // With the heading row counted first, dataRows == 2 on the first table selects the
            // first entry row, and its five cells are kept.
            if (tables == 1 && dataRows == 2 && firstRow.size() < 5) firstRow << text;
        }
    }
    QVERIFY2(!xml.hasError(),
             qPrintable(xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber())));
    QCOMPARE(tables, 2);
    QCOMPARE(dataRows, 2 + 60); // column headings per page, then the rows
    // 30 shaded rows are the odd-indexed half of the 60.
    QCOMPARE(shadedRows, 30);
    QCOMPARE(headings.mid(0, 5),
             (QStringList{QStringLiteral("日期"), QStringLiteral("项目"), QStringLiteral("收入"),
                          QStringLiteral("支出"), QStringLiteral("备注")}));
    // The column widths add up to 190 mm.
    QCOMPARE(widths.mid(0, 5), (QStringList{QStringLiteral("width: 25mm"), QStringLiteral("width: 25mm"),
                                            QStringLiteral("width: 33mm"), QStringLiteral("width: 33mm"),
                                            QStringLiteral("width: 74mm")}));
    QCOMPARE(firstRow,
             (QStringList{QStringLiteral("2011/4/1"), QStringLiteral("工资"), QStringLiteral("1,234.50 "),
                          QStringLiteral(""), QStringLiteral("四月")}));
    QCOMPARE(footers, (QStringList{QStringLiteral("第1页"), QStringLiteral("第2页")}));
    QVERIFY(texts.contains(data.totalsText()));
    // The range appears once in each page's table.
    QCOMPARE(texts.count(QStringLiteral("(2011/4/1 — 2011/4/30)")), 2);
    const QByteArray bytes = readBytes(path);
    QVERIFY(bytes.contains("charset=\"utf-8\""));
    // The page has no background image and no call to print().
    QVERIFY(!bytes.contains("background-image") && !bytes.contains("print()"));
}

void TestReportCore::jpegExport()
{
    // 120 rows = 48 + 50 + 22.
    const ReportData data = sampleData(120); // three pages
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    QCOMPARE(pages.size(), 3);
    const QString path = m_dir.filePath(QStringLiteral("pages.jpg"));
    QVERIFY(exportReportJpeg(data, pages, ReportGeometry{}, path));
    // The first page keeps the path as given, and later pages get "_N" before the extension.
    const QStringList names = jpegFileNames(path, 3);
    QCOMPARE(names, (QStringList{path, m_dir.filePath(QStringLiteral("pages_2.jpg")),
                                 m_dir.filePath(QStringLiteral("pages_3.jpg"))}));
    for (const QString &name : names) {
        QImageReader reader(name);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // 210 mm and 297 mm at 150 dpi are 1240.2 and 1753.9 pixels, rounded.
        QCOMPARE(reader.size(), QSize(1240, 1754)); // A4 at 150 dpi
    }
    // No file is written beyond the page count.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pages_4.jpg"))));
}

void TestReportCore::cancelledExportWritesNothing()
{
    // 200 rows: 48 + 3 × 50 = 198, with 2 on a fifth page, so the progress total is 5.
    const ReportData data = sampleData(200);
    const QList<ReportPage> pages = paginate(int(data.rows.size()), ReportGeometry{});
    const QString path = m_dir.filePath(QStringLiteral("cancelled"));
    int calls = 0;
    // Returning false cancels: the callback refuses at page 2 of 5 and lets every other report
    // through.
    const ReportProgress cancelAtTwo = [&calls](int done, int total) {
        ++calls;
        return !(done == 2 && total == 5);
    };
    QVERIFY(!exportReportPdf(data, pages, ReportGeometry{}, path + QStringLiteral(".pdf"), cancelAtTwo));
    QVERIFY(!exportReportXlsx(data, pages, ReportGeometry{}, path + QStringLiteral(".xlsx"), cancelAtTwo));
    QVERIFY(!exportReportHtml(data, pages, path + QStringLiteral(".html"), cancelAtTwo));
    // Six calls over the three exports fix how often progress is reported up to the refusal; any
    // call after cancelling would raise the count.
    QCOMPARE(calls, 6);
    // The pattern catches both the target files and any hidden temporary.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*cancelled*")}, QDir::Files | QDir::Hidden).size(),
             0);
}

void TestReportCore::xlsxPrintsTheColumnsWithinTheMargins_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QMarginsF>("margins");
    QTest::newRow("A4 portrait, the report's margins") << false << QMarginsF(10, 10, 10, 10);
    QTest::newRow("wider left and top margins") << false << QMarginsF(40, 40, 10, 10);
    QTest::newRow("landscape") << true << QMarginsF(10, 10, 10, 10);
}

void TestReportCore::xlsxPrintsTheColumnsWithinTheMargins()
{
    QFETCH(bool, landscape);
    QFETCH(QMarginsF, margins);
    const ReportData data = sampleData(300);
    // laidOut gives a geometry and pages for portrait or landscape; the margins are then replaced
    // and the rows laid out again with them.
    Laid laid = laidOut(data, landscape);
    laid.geometry.marginsMm = margins;
    laid.pages = paginate(int(data.rows.size()), laid.geometry);
    const QString path = m_dir.filePath(QStringLiteral("print.xlsx"));
    QVERIFY(exportReportXlsx(data, laid.pages, laid.geometry, path));
    const QString sheet = runTool(QStringLiteral("unzip"),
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
            // A missing scale means 100 percent.
            if (a.hasAttribute(QStringLiteral("scale"))) scale = a.value(QStringLiteral("scale")).toInt();
            orientation = a.value(QStringLiteral("orientation")).toString();
            fitToPage =
                a.hasAttribute(QStringLiteral("fitToWidth")) || a.hasAttribute(QStringLiteral("fitToHeight"));
        }
        if (xml.name() == QStringLiteral("pageMargins"))
            inches = QMarginsF(
                a.value(QStringLiteral("left")).toDouble(), a.value(QStringLiteral("top")).toDouble(),
                a.value(QStringLiteral("right")).toDouble(), a.value(QStringLiteral("bottom")).toDouble());
        // fitToPage may be set on sheetPr or pageSetUpPr, so both are checked.
        if (xml.name() == QStringLiteral("sheetPr") || xml.name() == QStringLiteral("pageSetUpPr"))
            fitToPage = fitToPage || a.value(QStringLiteral("fitToPage")) == QStringLiteral("1");
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The test requires a fixed print scale, not fit-to-page.
    QVERIFY(!fitToPage);
    QCOMPARE(orientation, landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // Inches times 25.4 must give back the margins in mm to within 0.01.
    QVERIFY(qAbs(inches.left() * 25.4 - margins.left()) < 0.01);
    QVERIFY(qAbs(inches.right() * 25.4 - margins.right()) < 0.01);
    // For example, 210 - 40 - 10 = 160 mm of printable width.
    const double printable = (landscape ? 297.0 : 210.0) - margins.left() - margins.right();
    QVERIFY2(columnsMm > 185 && columnsMm < 195, qPrintable(QString::number(columnsMm)));
    // Printed, the five columns fit with room to spare, and the scale shrinks no more than needed.
    QVERIFY2(columnsMm * scale / 100 <= printable * 0.97, qPrintable(QString::number(scale)));
    // With a 40 mm left margin and columns of 190 mm, the printed width must lie between 136 and
    // 155.2 mm, which puts the scale between 72 and 81.
    QVERIFY2(columnsMm * scale / 100 >= std::min(printable, columnsMm) * 0.85,
             qPrintable(QString::number(scale)));
    // The report's own page breaks stay.
    QVERIFY(sheet.contains(QStringLiteral("<rowBreaks count=\"%1\"").arg(laid.pages.size() - 1)));
}

void TestReportCore::marginsScaleTheBandsIntoThePrintableArea_data()
{
    QTest::addColumn<QSizeF>("paper");
    QTest::addColumn<QMarginsF>("margins");
    // bandScale is the smaller of the width and height ratios between the printable area and the
    // bands, whose width is 190 mm.
    QTest::addColumn<double>("scale");
    QTest::newRow("A4, the template's margins") << QSizeF(210, 297) << QMarginsF(10, 10, 10, 10) << 1.0;
    // 210 - 50 = 160 mm wide: 160/190.
    QTest::newRow("left and top 40 mm") << QSizeF(210, 297) << QMarginsF(40, 40, 10, 10) << 160.0 / 190;
    QTest::newRow("landscape, room to spare") << QSizeF(297, 210) << QMarginsF(10, 10, 10, 10) << 1.0;
    // 210 - 160 = 50 mm wide: 50/190.
    QTest::newRow("a narrow strip") << QSizeF(210, 297) << QMarginsF(80, 10, 80, 10) << 50.0 / 190;
    // 297 - 260 = 37 mm high, so the height ratio 37/42 is the smaller one here.
    QTest::newRow("little height") << QSizeF(210, 297) << QMarginsF(10, 130, 10, 130) << 37.0 / 42;
}

void TestReportCore::marginsScaleTheBandsIntoThePrintableArea()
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
    // The printable area in pixels, widened by one pixel on each side for rounding at the edges.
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
        // marked becomes the bounding box of every non-white pixel, since |= unites rectangles.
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
        // The drawn width must reach the scaled band width, less 2 px; for the narrow strip that
        // is 190 × 50/190 × 3 = 150 px.
        QVERIFY(marked.width() >= 190 * scale * k - 2);
        // The last row and the footer lie above the bottom margin.
        const QRectF lastCell = rowCellRectMm(page, geometry, page.firstRow + page.rowCount - 1, ColRemark);
        QVERIFY(lastCell.right() <= paper.width() - margins.right() + 1e-6);
        QVERIFY(lastCell.bottom() <= paper.height() - margins.bottom() + 1e-6);
    }

    // The PDF shows the totals whole, decimals and all.
    const QString pdf = m_dir.filePath(QStringLiteral("margins.pdf"));
    QVERIFY(exportReportPdf(data, pages, geometry, pdf));
    QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    // plainText has no grouping separators, matching the totals as the painter draws them.
    QVERIFY2(text.contains(QStringLiteral("收入合计：") + data.incomeCents.plainText()),
             qPrintable(text.left(300)));
    // The footer's first character appears once per page.
    QCOMPARE(text.count(QStringLiteral("第")), int(pages.size()));
}

namespace
{

// Puts the sample report in a format into a device, as the exporters do for a file.
void writeFormat(const QString &format, QIODevice &device)
{
    const ReportData data = sampleData();
    const Laid laid = laidOut(data, false);
    if (format == QStringLiteral("PDF")) {
        // A failing QVERIFY returns from this helper only; QtTest records the failure, and the
        // calling slot goes on.
        QVERIFY(writeReportPdf(data, laid.pages, laid.geometry, device));
    } else if (format == QStringLiteral("HTML")) {
        QVERIFY(writeReportHtml(data, laid.pages, device));
    } else {
        ReportJpegWriter writer(data, laid.geometry);
        // The JPEG writer writes a single page per call, here the first one.
        writer.write(laid.pages.first(), device);
    }
}

} // namespace

void TestReportCore::writersFillAnyDevice()
{
    // The HTML page in a buffer is the file's very bytes.
    const ReportData data = sampleData();
    const Laid laid = laidOut(data, false);
    const QString path = m_dir.filePath(QStringLiteral("buffered.html"));
    QVERIFY(exportReportHtml(data, laid.pages, path));
    QBuffer html;
    html.open(QIODevice::WriteOnly);
    writeFormat(QStringLiteral("HTML"), html);
    // The file and the buffer are written by the same writer, so their bytes must be identical.
    QCOMPARE(html.data(), readBytes(path));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    writeFormat(QStringLiteral("PDF"), pdf);
    QVERIFY(pdf.data().startsWith("%PDF-"));
    // trimmed() allows a line break after the %%EOF marker.
    QVERIFY(pdf.data().trimmed().endsWith("%%EOF"));
    const QString pdfPath = m_dir.filePath(QStringLiteral("buffered.pdf"));
    // Written to disk because pdfinfo reads a path.
    writeBytes(pdfPath, pdf.data());
    QVERIFY(runTool(QStringLiteral("pdfinfo"), {pdfPath})
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

    QBuffer jpeg;
    // ReadWrite lets the buffer be read back after writing, and seek(0) rewinds to its start.
    jpeg.open(QIODevice::ReadWrite);
    writeFormat(QStringLiteral("JPEG"), jpeg);
    jpeg.seek(0);
    QImageReader reader(&jpeg);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(1240, 1754)); // A4 at 150 dpi
}

void TestReportCore::writersStopWhereTheDeviceRefuses_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("onFlush");
    // Each format fails twice: once on a write past the byte limit and once at the flush.
    for (const char *format : {"PDF", "HTML", "JPEG"}) {
        QTest::addRow("%s, a write past 1,000 bytes", format) << QString::fromLatin1(format) << false;
        QTest::addRow("%s, the flush", format) << QString::fromLatin1(format) << true;
    }
}

void TestReportCore::writersStopWhereTheDeviceRefuses()
{
    QFETCH(QString, format);
    QFETCH(bool, onFlush);
    // The device refuses either the write that would pass 1000 bytes or the flush.
    FailingDevice device(onFlush ? FailingDevice::Failure::OnFlush : FailingDevice::Failure::AfterBytes,
                         1000);
    bool thrown = false;
    // Writers report a refusal by throwing ReportWriteError, so writeFormat's QVERIFY lines are
    // not reached when it throws.
    try {
        writeFormat(format, device);
    } catch (const ReportWriteError &error) {
        thrown = true;
        QVERIFY(error.deviceRefused());
        // The error carries the device's own message.
        QCOMPARE(error.message(), device.errorString());
    }
    QVERIFY(thrown);
    // The writer gives up at the first refusal rather than writing on into a device that failed.
    QCOMPARE(device.refusals(), 1);
    if (onFlush)
        QVERIFY(device.taken().size() > 1000);
    else
        QCOMPARE(device.taken().size(), 1000);
}

// QTEST_MAIN generates main for this test object. The moc include is needed because a Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestReportCore)
#include "test_report_core.moc"
