// 查找帐目's core: what a search finds in a small ledger of two users, its count and sums, and the
// days of the range presets.
#include "base/cents.h"
#include "find/findquery.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using ledgerfind::FindQuery;
using ledgerfind::FindType;
using ledgerfind::RangePreset;

// Registers both enums with Qt's meta-type system, so QTest::addColumn and QFETCH can carry them
// in data rows.
Q_DECLARE_METATYPE(FindType)
Q_DECLARE_METATYPE(RangePreset)

class TestFind : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_store is built over *m_db and holds it for its whole life, so cleanupTestCase resets the
    // store first.
    std::unique_ptr<LedgerDatabase> m_db;
    std::unique_ptr<LedgerStore> m_store;
    // The user every search runs for; m_other's entries must never appear in its results.
    int m_me = 0;
    int m_other = 0;

    // The found entries as "yyyy-MM-dd 项目 金额", in the order the search hands them over.
    QStringList found(const FindQuery &query, ledgerfind::FindTotals *totals = nullptr)
    {
        // findEntries calls the callback once per entry it finds and returns the count and sums,
        // so the rows come back in exactly the order the search hands them over.
        QStringList rows;
        const ledgerfind::FindTotals t =
            ledgerfind::findEntries(*m_store, m_me, query, [&rows](EntryFields &e) {
                // Amounts go through Cents::amountText, so an entry stored as 0.305 reads "0.31"
                // here, the same as in the list.
                rows << u"%1 %2 %3"_s.arg(e.date.toString(Qt::ISODate), e.item, Cents::amountText(e.money));
            });
        // Totals are copied out only when the caller asks for them.
        if (totals) *totals = t;
        return rows;
    }

private Q_SLOTS:
    // Runs once; every test reads this same ledger, so each expected row below depends on the
    // entries added here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"db.mdb"_s);
        // The file has to exist before open can use it.
        LedgerDatabase::createFile(path);
        m_db = std::make_unique<LedgerDatabase>();
        m_db->open(path);
        m_store = std::make_unique<LedgerStore>(*m_db);
        // Users are added before entries, so their ids are known when makeEntry needs them.
        m_me = m_store->addUser(u"甲"_s, QString());
        m_other = m_store->addUser(u"乙"_s, QString());
        // Each pair holds the text searched for and what an unescaped pattern or a case-sensitive
        // match would take for it.
        const QList<Entry> entries = {
            makeEntry(m_me, Expense, QDate(2024, 1, 5), u"话费"_s, 100, u"充值100%返现"_s),
            makeEntry(m_me, Expense, QDate(2024, 1, 6), u"话费"_s, 1000, u"充值1000元"_s),
            makeEntry(m_me, Income, QDate(2024, 2, 1), u"a_b"_s, 5, QString()),
            makeEntry(m_me, Expense, QDate(2024, 2, 2), u"axb"_s, 6, QString()),
            makeEntry(m_me, Expense, QDate(2024, 3, 3), u"车"_s, 20, u"加油"_s),
            makeEntry(m_me, Expense, QDate(2024, 3, 4), u"交通"_s, 0.305, u"Taxi 到机场"_s),
            makeEntry(m_me, Income, QDate(2024, 4, 1), u"其他收入"_s, 8, u"第一行\n第二行 MILK"_s),
            makeEntry(m_me, Expense, QDate(2024, 4, 2), u"日用"_s, 12.5, u"C:\\temp"_s),
            makeEntry(m_me, Income, QDate(2023, 12, 31), u"工资"_s, 5000, u"十二月"_s),
            // The other user holds every text searched for here.
            makeEntry(m_other, Expense, QDate(2024, 3, 3), u"车"_s, 99, u"100% a_b taxi 第二行 C:\\"_s),
        };
        for (const Entry &e : entries)
            m_store->addEntry(e);
    }

    void cleanupTestCase()
    {
        m_store.reset();
        m_db.reset();
    }

    void findsWhatWasAskedFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<FindType>("type");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QStringList>("rows");

        // A default QDate is null and stands for an open end of the range.
        const QDate open;
        const auto all = FindType::All;
        // addRow takes a printf-style format, so "%%" prints as a single percent sign in the row
        // name.
        QTest::addRow("'%%' is a percent sign, not any text")
            << u"100%"_s << open << open << all << QString() << QString()
            << QStringList{u"2024-01-05 话费 100.00"_s};
        QTest::addRow("'_' is an underscore, not any character")
            << u"a_b"_s << open << open << all << QString() << QString()
            << QStringList{u"2024-02-01 a_b 5.00"_s};
        // u"\\"_s is one backslash; of m_me's entries only "C:\temp" holds one.
        QTest::addRow("the escape character is found as itself")
            << u"\\"_s << open << open << all << QString() << QString()
            << QStringList{u"2024-04-02 日用 12.50"_s};
        QTest::addRow("one Chinese character of an item")
            << u"车"_s << open << open << all << QString() << QString()
            << QStringList{u"2024-03-03 车 20.00"_s};
        // "tAXI" finds "Taxi" because Latin letters match in any case; 0.305 shows as 0.31.
        QTest::addRow("Latin letters in another case") << u"tAXI"_s << open << open << all << QString()
                                                       << QString() << QStringList{u"2024-03-04 交通 0.31"_s};
        QTest::addRow("a remark's second line") << u"第二行 milk"_s << open << open << all << QString()
                                                << QString() << QStringList{u"2024-04-01 其他收入 8.00"_s};
        // The text holds a real newline, so it matches only by running across the break in
        // "第一行\n第二行".
        QTest::addRow("text across the line break")
            << u"一行\n第二"_s << open << open << all << QString() << QString()
            << QStringList{u"2024-04-01 其他收入 8.00"_s};
        // Both ends are included: 2024-01-06 and 2024-03-03 are found, 2024-01-05 is not, and
        // m_other's 2024-03-03 entry is left out.
        QTest::addRow("no text: every entry of the range, by day")
            << QString() << QDate(2024, 1, 6) << QDate(2024, 3, 3) << all << QString() << QString()
            << QStringList{u"2024-01-06 话费 1000.00"_s, u"2024-02-01 a_b 5.00"_s, u"2024-02-02 axb 6.00"_s,
                           u"2024-03-03 车 20.00"_s};
        // With only an end day, 2024-01-05 stays and 2024-01-06's 话费 drops out.
        QTest::addRow("an open start") << u"话费"_s << open << QDate(2024, 1, 5) << all << QString()
                                       << QString() << QStringList{u"2024-01-05 话费 100.00"_s};
        // Starting at 2024-01-01 leaves out the 2023-12-31 工资 income.
        QTest::addRow("income only") << QString() << QDate(2024, 1, 1) << open << FindType::Income
                                     << QString() << QString()
                                     << QStringList{u"2024-02-01 a_b 5.00"_s, u"2024-04-01 其他收入 8.00"_s};
        QTest::addRow("expense only")
            << u"话费"_s << open << open << FindType::Expense << QString() << QString()
            << QStringList{u"2024-01-05 话费 100.00"_s, u"2024-01-06 话费 1000.00"_s};
        // 0.305 shows 0.31: the bounds compare what the list shows.
        QTest::addRow("amount bounds as shown, both included")
            << QString() << open << open << all << u"0.31"_s << u"8"_s
            << QStringList{u"2024-02-01 a_b 5.00"_s, u"2024-02-02 axb 6.00"_s, u"2024-03-04 交通 0.31"_s,
                           u"2024-04-01 其他收入 8.00"_s};
        // 1000 is included as equal to the bound; 2023-12-31 comes before 2024-01-06 because rows
        // are ordered by day.
        QTest::addRow("a lower bound alone")
            << QString() << open << open << all << u"1000"_s << QString()
            << QStringList{u"2023-12-31 工资 5000.00"_s, u"2024-01-06 话费 1000.00"_s};
        // The smallest entry shows 0.31, so a maximum of 0.30 excludes every entry.
        QTest::addRow("an upper bound alone, one cent below the smallest")
            << QString() << open << open << all << QString() << u"0.30"_s << QStringList{};
        // A minimum above the maximum leaves no amount that meets both bounds.
        QTest::addRow("bounds the wrong way round find nothing")
            << QString() << open << open << all << u"10"_s << u"5"_s << QStringList{};
    }

    void findsWhatWasAskedFor()
    {
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(FindType, type);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QStringList, rows);
        FindQuery query;
        query.text = text;
        query.from = from;
        query.to = to;
        query.type = type;
        // An empty text leaves the bound unset, so that end of the amount range stays open.
        if (!min.isEmpty()) query.minCents = Cents::fromText(min);
        if (!max.isEmpty()) query.maxCents = Cents::fromText(max);
        QCOMPARE(found(query), rows);
    }

    // Nothing of another user is ever found, whatever matches in it: their one entry is the only
    // one of 99.00, and a text only they have finds nothing.
    void anotherUsersEntriesAreNeverFound()
    {
        // Each text also matches at least one of m_me's entries, so an empty result would hide a
        // failure; QString() matches every entry.
        for (const QString &text :
             {u"100%"_s, u"a_b"_s, u"车"_s, u"taxi"_s, u"第二行"_s, u"\\"_s, QString()}) {
            FindQuery query;
            query.text = text;
            const QStringList rows = found(query);
            QVERIFY2(!rows.isEmpty(), qPrintable(text));
            for (const QString &row : rows)
                QVERIFY2(!row.endsWith(u" 99.00"_s), qPrintable(row));
        }
        // This text appears only in m_other's remark, so any row found would come from that user.
        FindQuery theirs;
        theirs.text = u"100% a_b"_s;
        QVERIFY(found(theirs).isEmpty());
    }

    // The count and the sums are those of the rows found, each amount at the cent as shown.
    void theTotalsAreThoseOfTheRowsFound()
    {
        // From 2024-01-01 leaves 8 entries. Income is 5 + 8 = 13.00; expense is 100 + 1000 + 6 +
        // 20 + 0.31 + 12.5 = 1138.81, with 0.305 counted as the 0.31 shown.
        FindQuery query;
        query.from = QDate(2024, 1, 1);
        ledgerfind::FindTotals totals;
        QCOMPARE(found(query, &totals).size(), 8);
        QCOMPARE(totals.count, 8);
        QCOMPARE(totals.income.plainText(), u"13.00"_s);
        QCOMPARE(totals.expense.plainText(), u"1138.81"_s);
        // totalsText writes 13.00 as "13" but keeps the cents of 1138.81.
        QCOMPARE(ledgerfind::totalsText(totals), u"找到8笔；收入合计：13；支出合计：1138.81"_s);
    }

    void theUsersEntryDays()
    {
        // The first and last days on which m_me has an entry: the 2023-12-31 工资 and the 2024-04-02
        // 日用.
        const auto days = ledgerfind::entryDays(*m_store, m_me);
        QVERIFY(days);
        QCOMPARE(days->first, QDate(2023, 12, 31));
        QCOMPARE(days->second, QDate(2024, 4, 2));
        // A user with no entries gets an empty result rather than a pair of dates.
        const int nobody = m_store->addUser(u"丙"_s, QString());
        QVERIFY(!ledgerfind::entryDays(*m_store, nobody));
    }

    void presetRanges_data()
    {
        QTest::addColumn<RangePreset>("preset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // 2024 is a leap year, so February ends on the 29th.
        QTest::addRow("this month, to its last day")
            << RangePreset::ThisMonth << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        // From 31 March, last month is February 2023, which ends on the 28th.
        QTest::addRow("last month from a 31st")
            << RangePreset::LastMonth << QDate(2023, 3, 31) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
        QTest::addRow("last month in January: December before")
            << RangePreset::LastMonth << QDate(2024, 1, 15) << QDate(2023, 12, 1) << QDate(2023, 12, 31);
        QTest::addRow("this year") << RangePreset::ThisYear << QDate(2024, 7, 1) << QDate(2024, 1, 1)
                                   << QDate(2024, 12, 31);
        QTest::addRow("last year") << RangePreset::LastYear << QDate(2024, 1, 1) << QDate(2023, 1, 1)
                                   << QDate(2023, 12, 31);
        // All gives null dates, the same open ends that an empty search range uses.
        QTest::addRow("all: both ends open") << RangePreset::All << QDate(2024, 7, 1) << QDate() << QDate();
    }

    void presetRanges()
    {
        QFETCH(RangePreset, preset);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // Today is passed in, so each expected range holds whatever the clock reads.
        const auto range = ledgerfind::presetRange(preset, today);
        QCOMPARE(range.first, from);
        QCOMPARE(range.second, to);
    }
};

// No widgets are shown, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFind)
#include "test_find.moc"
