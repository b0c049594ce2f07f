// The amount rules of the entry tabs and the edit dialog, linked alone: parsing what was typed,
// the form an amount is shown in, and reading a shown cell back.
#include "base/apperror.h"
#include "journal/amount.h"

#include <QtTest>

// Each _data slot fills a table whose rows QtTest runs one at a time through the slot of the same
// name without the suffix.
class TestJournalRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAmount_data();
    void parseAmount();
    void formatAmount_data();
    void formatAmount();
    void cellAmountReadsShownCells();
};

// Accepted input is ASCII digits with at most one point, which may lead or trail but not stand
// alone. A sign, exponent, space, comma or full-width digit rejects the whole text.
void TestJournalRules::parseAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("point last") << "12." << true << 12.0;
    QTest::newRow("leading zero") << "05" << true << 5.0;
    QTest::newRow("zero and point") << "0." << true << 0.0;
    QTest::newRow("decimals") << "288.8" << true << 288.8;
    QTest::newRow("digit deleted before the point") << ".5" << true << 0.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("full-width digits") << "１２" << false << 0.0;
    QTest::newRow("minus") << "-1" << false << 0.0;
    QTest::newRow("plus") << "+1" << false << 0.0;
    QTest::newRow("exponent") << "1e5" << false << 0.0;
    QTest::newRow("space") << " 12" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    // Four hundred nines is about 1e400, past the largest double near 1.8e308, so an overflowing
    // amount is refused rather than read as infinity.
    QTest::newRow("beyond a double") << QString(400, QLatin1Char('9')) << false << 0.0;
}

void TestJournalRules::parseAmount()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const std::optional<double> parsed = ::parseAmount(text);
    QCOMPARE(parsed.has_value(), accepted);
    // Rejected rows carry no value, so the optional is dereferenced only when the text was
    // accepted.
    if (accepted) QCOMPARE(*parsed, value);
}

// Amounts show exactly two decimals, with halves rounded up. 2.675 is stored as 2.67499..., so the
// expected 2.68 needs rounding that follows the typed decimal, not the binary value. 1e20 must
// come out in full digits, not exponent form.
void TestJournalRules::formatAmount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one decimal") << 288.8 << "288.80";
    QTest::newRow("whole") << 12.0 << "12.00";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("below half a cent") << 0.004 << "0.00";
    QTest::newRow("half a cent") << 0.005 << "0.01";
    QTest::newRow("typed half rounds up") << 2.675 << "2.68";
    QTest::newRow("carry into the whole") << 999.995 << "1000.00";
    QTest::newRow("four decimals") << 12.3456 << "12.35";
    QTest::newRow("binary sum") << 0.1 + 0.2 << "0.30";
    QTest::newRow("large") << 1e15 << "1000000000000000.00";
    QTest::newRow("larger than fifteen digits") << 1e20 << "100000000000000000000.00";
}

void TestJournalRules::formatAmount()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(::formatAmount(value), shown);
}

// An empty cell reads as zero, but text that is not a number throws AppError instead of quietly
// becoming zero.
void TestJournalRules::cellAmountReadsShownCells()
{
    QCOMPARE(cellAmount(QString()), 0.0);
    QCOMPARE(cellAmount(QStringLiteral("12.50")), 12.5);
    QCOMPARE(cellAmount(QStringLiteral(".5")), 0.5);
    QVERIFY_THROWS_EXCEPTION(AppError, cellAmount(QStringLiteral("abc")));
}

QTEST_GUILESS_MAIN(TestJournalRules)
#include "test_journalrules.moc"
