// The trends without widgets: the grouped sums from a ledger, the table's columns, empty months,
// average and total rows, the months beside a year earlier, and the exports read back.
#include "base/apperror.h"
#include "base/textdecoding.h"
#include "import/sheet.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "trends/trendexport.h"
#include "trends/trendsums.h"
#include "trends/trendtable.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

const QDate kJan(2024, 1, 1);

MonthItemSum sum(int type, QDate month, const QString &item, qint64 cents)
{
    return MonthItemSum{type, month, item, CentsTotal(cents)};
}

// "item=cents" pairs of one expense month.
QList<MonthItemSum> oneMonth(const QStringList &pairs)
{
    QList<MonthItemSum> sums;
    for (const QString &pair : pairs) {
        const QStringList parts = pair.split(u'=');
        sums.append(sum(Expense, kJan, parts[0], parts[1].toLongLong()));
    }
    return sums;
}

QStringList cellTexts(const QList<CentsTotal> &cells)
{
    QStringList texts;
    for (const CentsTotal &cell : cells)
        texts.append(cell.plainText());
    return texts;
}

QString describe(const QList<MonthItemSum> &sums)
{
    QStringList rows;
    for (const MonthItemSum &s : sums)
        rows.append(
            u"%1 %2 %3 %4"_s.arg(s.type).arg(s.month.toString(Qt::ISODate), s.item, s.cents.plainText()));
    return rows.join(u'\n');
}

} // namespace

class TestTrendsCore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LedgerDatabase> m_db;
    std::unique_ptr<LedgerStore> m_store;
    int m_me = 0, m_other = 0;

    void add(int type, QDate date, const QString &item, double money, int user = 0)
    {
        m_store->addEntry(makeEntry(user ? user : m_me, type, date, item, money));
    }

    // A table of three months with entries in the first and the last only.
    static TrendTable gappedTable()
    {
        const QList<MonthItemSum> sums = {sum(Expense, kJan, u"餐饮"_s, 1001),
                                          sum(Expense, kJan, u"交通"_s, 200),
                                          sum(Expense, QDate(2024, 3, 1), u"餐饮"_s, 500),
                                          sum(Income, QDate(2024, 2, 1), u"工资"_s, 900000)};
        return buildTrendTable(sums, Expense, QDate(2024, 1, 15), QDate(2024, 3, 10));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"db.mdb"_s);
        QFile::remove(path);
        LedgerDatabase::createFile(path);
        m_db = std::make_unique<LedgerDatabase>();
        m_db->open(path);
        m_store = std::make_unique<LedgerStore>(*m_db);
        m_me = m_store->addUser(u"我"_s, QString());
        m_other = m_store->addUser(u"家人"_s, QString());
    }

    void cleanup()
    {
        m_store.reset();
        m_db.reset();
    }

    // --- the grouped sums ---

    // Each amount counts by the cents rule before it is added (1.005 + 2.675 is 3.69, not the
    // float sum's 3.68); days fold into their months; the other user and the days outside the
    // range count nothing.
    void sumsPerTypeMonthAndItem()
    {
        add(Expense, QDate(2024, 1, 31), u"餐饮"_s, 1.005);
        add(Expense, QDate(2024, 1, 1), u"餐饮"_s, 2.675);
        add(Expense, QDate(2024, 1, 20), u"交通"_s, 0.1);
        add(Expense, QDate(2024, 2, 1), u"交通"_s, 10);
        add(Income, QDate(2024, 1, 15), u"工资"_s, 5000);
        add(Expense, QDate(2024, 1, 10), u"餐饮"_s, 777, m_other);
        add(Expense, QDate(2023, 12, 31), u"餐饮"_s, 888);
        add(Expense, QDate(2024, 2, 2), u"餐饮"_s, 999);
        const QList<MonthItemSum> sums = readMonthItemSums(*m_db, m_me, kJan, QDate(2024, 2, 1));
        QCOMPARE(describe(sums), u"1 2024-01-01 交通 0.10\n"
                                 "1 2024-01-01 餐饮 3.69\n"
                                 "2 2024-01-01 工资 5000.00\n"
                                 "1 2024-02-01 交通 10.00"_s);
        // The same cents as the overview's day sums of the range.
        CentsTotal expense, fromDays;
        for (const MonthItemSum &s : sums)
            if (s.type == Expense) expense += s.cents;
        for (const DayTotals &day : m_store->rangeDaySums(m_me, kJan, QDate(2024, 2, 1)))
            fromDays += day.expenseCents.value_or(CentsTotal());
        QCOMPARE(expense.plainText(), fromDays.plainText());
        QVERIFY(readMonthItemSums(*m_db, m_me, QDate(2024, 2, 1), kJan).isEmpty());
    }

    // Amounts no 64-bit sum holds (written by other means) are counted exactly in 128 bits; one
    // beyond 128 bits makes its month's sum inexact instead of failing the read.
    void sumsBeyondSixtyFourBits()
    {
        const QString insert = u"INSERT INTO listgd VALUES(?, 1, ?, ?, ?, ?, '')"_s;
        m_db->execute(insert, {1, m_me, u"2024-01-05"_s, u"房"_s, 1e20});
        m_db->execute(insert, {2, m_me, u"2024-01-06"_s, u"房"_s, 1.005});
        m_db->execute(insert, {3, m_me, u"2024-02-06"_s, u"车"_s, 1e299});
        const QList<MonthItemSum> sums = readMonthItemSums(*m_db, m_me, kJan, QDate(2024, 2, 29));
        QCOMPARE(sums.size(), 2);
        QCOMPARE(sums[0].cents, CentsTotal::ofAmount(1e20) + CentsTotal::ofAmount(1.005));
        QVERIFY(!sums[1].cents.exact());
    }

    // --- the table ---

    void columns_data()
    {
        QTest::addColumn<QStringList>("sums");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("totals");
        QTest::newRow("three items, largest first, no 其他")
            << QStringList{u"乙=200"_s, u"甲=300"_s, u"丙=100"_s} << QStringList{u"甲"_s, u"乙"_s, u"丙"_s}
            << QStringList{u"3.00"_s, u"2.00"_s, u"1.00"_s};
        QStringList fourteen, largest, largestTotals;
        for (int i = 1; i <= 14; ++i)
            fourteen.append(u"项%1=%2"_s.arg(i, 2, 10, QLatin1Char('0')).arg(1500 - i * 100));
        for (int i = 1; i <= 12; ++i) {
            largest.append(u"项%1"_s.arg(i, 2, 10, QLatin1Char('0')));
            largestTotals.append(Cents(1500 - i * 100).plainText());
        }
        QTest::newRow("fourteen items: the two smallest share 其他")
            << fourteen << largest + QStringList{u"其他"_s} << largestTotals + QStringList{u"3.00"_s};
        QTest::newRow("an item named 其他 is never a column of its own")
            << QStringList{u"其他=5000"_s, u"甲=100"_s} << QStringList{u"甲"_s, u"其他"_s}
            << QStringList{u"1.00"_s, u"50.00"_s};
        QStringList withOther = fourteen;
        withOther.append(u"其他=9999"_s);
        QTest::newRow("其他 among fourteen items joins the smallest")
            << withOther << largest + QStringList{u"其他"_s} << largestTotals + QStringList{u"102.99"_s};
        QTest::newRow("equal sums in the order of their texts")
            << QStringList{u"b=100"_s, u"a=100"_s, u"c=200"_s} << QStringList{u"c"_s, u"a"_s, u"b"_s}
            << QStringList{u"2.00"_s, u"1.00"_s, u"1.00"_s};
    }

    void columns()
    {
        QFETCH(QStringList, sums);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, totals);
        const TrendTable table = buildTrendTable(oneMonth(sums), Expense, kJan, QDate(2024, 1, 31));
        QCOMPARE(table.columns, columns);
        QCOMPARE(cellTexts(table.columnTotals), totals);
        CentsTotal all;
        for (const QString &pair : sums)
            all += CentsTotal(pair.section(u'=', 1).toLongLong());
        QCOMPARE(table.total, all);
        QCOMPARE(table.months.size(), 1);
        QCOMPARE(table.months[0].total, all);
    }

    // Every month the range touches is a row, with or without entries; the average shares each
    // total over all of them.
    void monthsWithoutEntriesAndTheSummaryRows()
    {
        const TrendTable table = gappedTable();
        QCOMPARE(table.columns, (QStringList{u"餐饮"_s, u"交通"_s}));
        QCOMPARE(table.months.size(), 3);
        const TrendMonth &february = table.months[1];
        QCOMPARE(february.month, QDate(2024, 2, 1));
        QVERIFY(!february.hasEntries);
        QCOMPARE(february.cells, (QList<std::optional<CentsTotal>>{std::nullopt, std::nullopt}));
        QCOMPARE(february.total, CentsTotal());
        QVERIFY(!table.months[2].cells[1]);
        QCOMPARE(cellTexts(table.columnTotals), (QStringList{u"15.01"_s, u"2.00"_s}));
        QCOMPARE(table.total.plainText(), u"17.01"_s);
        // 15.01 / 3 = 5.0033…, 2.00 / 3 = 0.666…, 17.01 / 3 = 5.67.
        QCOMPARE(cellTexts(table.columnAverages), (QStringList{u"5.00"_s, u"0.67"_s}));
        QCOMPARE(table.averageTotal.plainText(), u"5.67"_s);
        const QList<QStringList> texts = trendTableTexts(table);
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts[0], (QStringList{u"月份"_s, u"餐饮"_s, u"交通"_s, u"合计"_s}));
        QCOMPARE(texts[2], (QStringList{u"2024年2月"_s, QString(), QString(), u"0.00"_s}));
        QCOMPARE(texts[3], (QStringList{u"2024年3月"_s, u"5.00"_s, QString(), u"5.00"_s}));
        QCOMPARE(texts[4], (QStringList{u"月平均"_s, u"5.00"_s, u"0.67"_s, u"5.67"_s}));
        QCOMPARE(texts[5], (QStringList{u"合计"_s, u"15.01"_s, u"2.00"_s, u"17.01"_s}));
        QVERIFY(buildTrendTable({}, Expense, QDate(2024, 3, 2), QDate(2024, 3, 1)).months.isEmpty());
    }

    void monthlyAverage_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("average");
        QTest::newRow("exact") << qint64(1200) << 12 << u"1.00"_s;
        QTest::newRow("half a cent rounds up") << qint64(1) << 2 << u"0.01"_s;
        QTest::newRow("below half rounds down") << qint64(10) << 3 << u"0.03"_s;
        QTest::newRow("above half rounds up") << qint64(20) << 3 << u"0.07"_s;
        QTest::newRow("negative, half away from zero") << qint64(-1) << 2 << u"-0.01"_s;
        QTest::newRow("no months") << qint64(500) << 0 << u"0.00"_s;
    }

    void monthlyAverage()
    {
        QFETCH(qint64, total);
        QFETCH(int, months);
        QFETCH(QString, average);
        QCOMPARE(::monthlyAverage(CentsTotal(total), months).plainText(), average);
    }

    // --- a year earlier ---

    void yearEarlier_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("hasEarlier");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<QString>("change");
        QTest::newRow("a rise") << qint64(15000) << true << qint64(10000) << u"+50.0%"_s;
        QTest::newRow("a fall, rounded") << qint64(20000) << true << qint64(30000) << u"-33.3%"_s;
        QTest::newRow("half a tenth rounds away from zero")
            << qint64(2001) << true << qint64(2000) << u"+0.1%"_s;
        QTest::newRow("unchanged") << qint64(500) << true << qint64(500) << u"0.0%"_s;
        QTest::newRow("nothing this month") << qint64(0) << true << qint64(500) << u"-100.0%"_s;
        QTest::newRow("the earlier month is 0") << qint64(500) << true << qint64(0) << u"—"_s;
        QTest::newRow("no earlier month") << qint64(500) << false << qint64(0) << u"—"_s;
        QTest::newRow("a change beyond any figure")
            << std::numeric_limits<qint64>::max() << true << qint64(1) << u"—"_s;
    }

    void yearEarlier()
    {
        QFETCH(qint64, now);
        QFETCH(bool, hasEarlier);
        QFETCH(qint64, before);
        QFETCH(QString, change);
        const QDate month(2024, 3, 1);
        QList<MonthItemSum> current, earlier;
        if (now != 0) current.append(sum(Expense, month, u"甲"_s, now));
        if (hasEarlier) {
            // An earlier total of 0 still has an entry: one of 0.00.
            earlier.append(sum(Expense, month.addYears(-1), u"甲"_s, before));
        }
        const QList<TrendYearPair> pairs =
            pairWithYearEarlier(buildTrendTable(current, Expense, month, QDate(2024, 3, 31)),
                                buildTrendTable(earlier, Expense, QDate(2023, 3, 1), QDate(2023, 3, 31)));
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs[0].month, month);
        QCOMPARE(pairs[0].current, CentsTotal(now));
        QCOMPARE(pairs[0].earlier.has_value(), hasEarlier);
        if (hasEarlier) QCOMPARE(*pairs[0].earlier, CentsTotal(before));
        QCOMPARE(trendChangeText(pairs[0]), change);
    }

    // Each month meets the same month of the year before, wherever the two ranges overlap, and
    // a month whose year earlier lies before every entry has no partner.
    void yearEarlierPairsMonthByMonth()
    {
        add(Expense, QDate(2023, 2, 10), u"甲"_s, 100);
        add(Expense, QDate(2023, 6, 10), u"甲"_s, 300);
        add(Expense, QDate(2024, 2, 10), u"甲"_s, 200);
        add(Expense, QDate(2024, 6, 30), u"甲"_s, 600);
        const QDate from(2023, 2, 1), to(2024, 6, 30);
        const TrendTable current =
            buildTrendTable(readMonthItemSums(*m_db, m_me, from, to), Expense, from, to);
        const QDate earlierFrom = from.addYears(-1), earlierTo = to.addYears(-1);
        const TrendTable earlier = buildTrendTable(readMonthItemSums(*m_db, m_me, earlierFrom, earlierTo),
                                                   Expense, earlierFrom, earlierTo);
        const QList<TrendYearPair> pairs = pairWithYearEarlier(current, earlier);
        QCOMPARE(pairs.size(), 17);
        QStringList shown;
        for (const TrendYearPair &pair : pairs) {
            if (pair.current.cents() != 0 || pair.earlier)
                shown.append(u"%1 %2 %3 %4"_s.arg(trendMonthText(pair.month), pair.current.plainText(),
                                                  pair.earlier ? pair.earlier->plainText() : u"无"_s,
                                                  trendChangeText(pair)));
        }
        QCOMPARE(shown,
                 (QStringList{u"2023年2月 100.00 无 —"_s, u"2023年6月 300.00 无 —"_s,
                              u"2024年2月 200.00 100.00 +100.0%"_s, u"2024年6月 600.00 300.00 +100.0%"_s}));
    }

    // --- the exports ---

    // Both encodings, read back by the program's own table reader with the encoding told from the
    // bytes, give the table's texts: commas, quotes and a character beyond the BMP included.
    void csvReadsTheSameInBothEncodings()
    {
        const QList<MonthItemSum> sums = {sum(Expense, kJan, u"餐饮,外卖"_s, 1250),
                                          sum(Expense, kJan, u"他说\"好\""_s, 300),
                                          sum(Expense, QDate(2024, 2, 1), u"𠀀字"_s, 99)};
        const TrendTable table = buildTrendTable(sums, Expense, kJan, QDate(2024, 2, 29));
        const QList<QStringList> expected = trendTableTexts(table);
        QList<QStringList> read[2];
        const TrendCsvEncoding encodings[2] = {TrendCsvEncoding::Utf8WithBom, TrendCsvEncoding::Gb18030};
        for (int i = 0; i < 2; ++i) {
            const QString path = m_dir.filePath(u"trend%1.csv"_s.arg(i));
            exportTrendCsv(table, encodings[i], path);
            const bills::Sheet sheet = bills::readSheet(path);
            QVERIFY(sheet.exact);
            QCOMPARE(sheet.encoding, i == 0 ? TextEncoding::Utf8 : TextEncoding::Gb18030);
            read[i] = sheet.rows;
        }
        QCOMPARE(read[0], read[1]);
        // The reader leaves out the trailing empty cells of a row.
        for (QStringList &row : read[0])
            while (row.size() < expected.first().size())
                row.append(QString());
        QCOMPARE(read[0], expected);
        const QByteArray utf8 = trendCsvBytes(expected, TrendCsvEncoding::Utf8WithBom);
        const QByteArray gb = trendCsvBytes(expected, TrendCsvEncoding::Gb18030);
        QVERIFY(utf8.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!gb.startsWith("\xEF\xBB\xBF"));
        QVERIFY(gb != utf8.mid(3));
        QCOMPARE(decodeTextAs(gb, TextEncoding::Gb18030).text, decodeTextAs(utf8, TextEncoding::Utf8).text);
        QVERIFY(utf8.contains("\"餐饮,外卖\",\"他说\"\"好\"\"\""));
        QVERIFY(utf8.endsWith("\r\n"));
    }

    // A spreadsheet takes the amounts as numbers it can add up, not as texts.
    void excelHoldsAmountsAsNumbers()
    {
        const TrendTable table = gappedTable();
        const QString path = m_dir.filePath(u"trend.xlsx"_s);
        exportTrendXlsx(table, path);
        const bills::Sheet sheet = bills::readWorkbook(path);
        QCOMPARE(sheet.rows.first(), (QStringList{u"月份"_s, u"餐饮"_s, u"交通"_s, u"合计"_s}));
        QCOMPARE(sheet.cell(1, 0), u"2024年1月"_s);
        QCOMPARE(sheet.cell(1, 1), u"10.01"_s);
        QCOMPARE(sheet.cell(5, 3), u"17.01"_s);
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, path, u"xl/worksheets/sheet1.xml"_s});
        QVERIFY(unzip.waitForFinished());
        const QByteArray xml = unzip.readAllStandardOutput();
        const QString sheetXml = QString::fromUtf8(xml);
        // A number cell has no type attribute (a text one says t="s") and holds the value itself.
        for (const char *cell :
             {"B2\" s=\"\\d+\"><v>10.01<", "D6\" s=\"\\d+\"><v>17.01<", "D3\" s=\"\\d+\"><v>0<"})
            QVERIFY2(QRegularExpression(u"<c r=\""_s + QLatin1String(cell)).match(sheetXml).hasMatch(), cell);
    }

    void anExportNamesTheFileItCannotWrite()
    {
        const QString path = m_dir.filePath(u"missing/trend.csv"_s);
        try {
            exportTrendCsv(gappedTable(), TrendCsvEncoding::Utf8WithBom, path);
            QFAIL("the export wrote into a folder that does not exist");
        } catch (const AppError &error) {
            QVERIFY2(error.message().startsWith(u"无法写入文件“%1”"_s.arg(path)),
                     qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestTrendsCore)
#include "test_trends_core.moc"
