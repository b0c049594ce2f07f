// The lists' sort rules, linked alone: how texts and amount cells compare.
#include "lists/listsort.h"

#include <QtTest>

class TestListSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textCompare_data()
    {
        // Each row gives two texts and the sign compareText must return: -1, 0 or 1.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("ASCII case folded") << "abc"
                                           << "ABC" << 0;
        QTest::newRow("prefix first") << "ab"
                                      << "abc" << -1;
        // ASCII letters compare without case, so 'a' sorts before 'Z' and 'A' before 'z', unlike
        // plain code-unit order.
        QTest::newRow("lower-case a before upper-case Z") << "a"
                                                          << "Z" << -1;
        QTest::newRow("upper-case A before lower-case z") << "A"
                                                          << "z" << -1;
        // Accented letters are not folded: é (U+00E9) comes after É (U+00C9) by code point.
        QTest::newRow("only ASCII is folded") << "é"
                                              << "É" << 1;
        // By pinyin 工 would come first; by code point 书 is the smaller, so it sorts first.
        QTest::newRow("Chinese by code point") << "书籍"
                                               << "工资" << -1;
        QTest::newRow("empty first") << ""
                                     << "a" << -1;
    }

    void textCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = compareText(a, b);
        // Only the sign of compareText's result matters, so it is reduced to -1, 0 or 1.
        QCOMPARE((result > 0) - (result < 0), sign);
        // The keys a sort works with order the same way.
        const QString ka = textSortKey(a);
        const QString kb = textSortKey(b);
        // The sort keys are compared with QString's plain operator<, and must give the same sign
        // as compareText.
        QCOMPARE(int(kb < ka) - int(ka < kb), sign);
    }

    void amountCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("neighbouring cents") << "9.99"
                                            << "10.00" << -1;
        QTest::newRow("one cent apart") << "0.01"
                                        << "0.00" << 1;
        // An empty amount cell compares equal to zero.
        QTest::newRow("empty cell counts 0") << ""
                                             << "0.00" << 0;
        QTest::newRow("large amounts a cent apart") << "12345678.90"
                                                    << "12345678.91" << -1;
        // As text "100.00" sorts before "20.00"; by value it comes after.
        QTest::newRow("by value, not as text") << "100.00"
                                               << "20.00" << 1;
    }

    void amountCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        QCOMPARE(compareAmountCells(a, b), sign);
        // Swapping the cells must flip the sign, so the comparison is antisymmetric.
        QCOMPARE(compareAmountCells(b, a), -sign);
    }
};

QTEST_GUILESS_MAIN(TestListSort)
#include "test_listsort.moc"
