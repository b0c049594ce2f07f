#include "overview/reportdata.h"
#include "overview/reportlayout.h"
#include "overview/reportpainter.h"
#include "tests/support/fixtures.h"

#include <QImage>
#include <QPainter>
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
        << int(Income) << "奖金" << QStringList{"2011/4/5", "工资", "1,234.50 ", "", "奖金"};
    QTest::newRow("expense: amount in 支出 only")
        << int(Expense) << "" << QStringList{"2011/4/5", "工资", "", "1,234.50", ""};
    QTest::newRow("another record type: neither column")
        << 3 << "" << QStringList{"2011/4/5", "工资", "", "", ""};
    QTest::newRow("a remark's line breaks become blanks")
        << int(Expense) << "一\r\n二\n三\r四"
        << QStringList{"2011/4/5", "工资", "", "1,234.50", "一 二 三 四"};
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
        << QList<Entry>{makeEntry(1, Income, d, "工资", 120), makeEntry(1, Expense, d, "餐", 35.5),
                        makeEntry(1, Expense, d, "餐", 64.5)}
        << "收入合计：120.00\n支出合计：100.00\n结余合计：20.00";
    QTest::newRow("negative balance")
        << QList<Entry>{makeEntry(1, Income, d, "工资", 80), makeEntry(1, Expense, d, "餐", 100)}
        << "收入合计：80.00\n支出合计：100.00\n结余合计：-20.00";
    QTest::newRow("no entries") << QList<Entry>{} << "收入合计：0.00\n支出合计：0.00\n结余合计：0.00";
    // Cents add up exactly where doubles would drift: 0.1 ten thousand times.
    QList<Entry> dimes;
    for (int i = 0; i < 10000; ++i)
        dimes.append(makeEntry(1, Expense, d, "餐", 0.1));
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

QTEST_MAIN(TestReport)
#include "test_report.moc"
