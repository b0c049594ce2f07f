/*
 * Checks the overview's rules as plain functions, with no window, using Qt Test's data-driven
 * pattern: each _data slot adds named rows of columns, and the slot of the same name fetches one
 * row at a time and compares. cellsOfListedDays and dayCells turn each day's sums into the day
 * list's cell texts. selectedDaySpans groups the selected listed days into spans. rangeTotalsText
 * writes the totals line, and totalsLines breaks it into a given number of lines. All rows share
 * the dates d1 to d4, where d1 and d2 are neighbours, and so are d3 and d4 across a month end.
 */
#include "overview/overviewrules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Dates = QList<QDate>;
using Spans = QList<QList<QDate>>;
using Flags = QList<bool>;
using Days = QList<DayTotals>;
// QTest::addColumn and QFETCH carry their values as QVariant, so these types need a metatype
// declaration before they can be columns.
Q_DECLARE_METATYPE(CentsTotal)
Q_DECLARE_METATYPE(DayTotals)

namespace
{

const QDate d1(2011, 4, 5), d2(2011, 4, 6), d3(2011, 4, 30), d4(2011, 5, 1);

// Wraps a count of cents in the optional that a DayTotals row takes; std::nullopt in a row stands
// for a type with no sum that day.
std::optional<CentsTotal> cents(qint64 value)
{
    return CentsTotal(value);
}

// Each row's cells as the day list shows them: "income|expense".
QStringList cellTexts(const QList<DayCells> &cells)
{
    QStringList texts;
    // With income missing and an expense of 10000 cents, this gives "|100.00": the cells are
    // ordered income then expense, the reverse of the DayTotals braces.
    for (const DayCells &c : cells)
        texts.append(c.income.text() + QLatin1Char('|') + c.expense.text());
    return texts;
}

} // namespace

// The overview's rules, without the window.
class TestOverviewRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // There is one expected cell text per listed date, in the list's order; each day's sums come
    // from the matching date in days.
    void listedDaysTakeTheirFreshSums_data()
    {
        QTest::addColumn<Dates>("listed");
        QTest::addColumn<Days>("days");
        QTest::addColumn<QStringList>("cells");
        // Each day's sums as the store gives them: the day, then expense, then income.
        QTest::newRow("each type its own cell, a missing type empty")
            << Dates{d1, d2} << Days{{d1, cents(10000), std::nullopt}, {d2, cents(5), cents(12050)}}
            << QStringList{u"|100.00"_s, u"120.50|0.05"_s};
        QTest::newRow("a day with entries of another type only has both cells empty")
            << Dates{d1} << Days{{d1, std::nullopt, std::nullopt}} << QStringList{u"|"_s};
        // d3 has no sums now, so its row becomes "|". d2 has sums but is not listed, so it adds no
        // cell.
        QTest::newRow("a listed day without sums now is emptied, an unlisted day left out")
            << Dates{d3, d1} << Days{{d1, cents(1), std::nullopt}, {d2, cents(7), cents(7)}}
            << QStringList{u"|"_s, u"|0.01"_s};
        QTest::newRow("the list's order, not the sums'")
            << Dates{d4, d3} << Days{{d3, cents(300), std::nullopt}, {d4, std::nullopt, cents(400)}}
            << QStringList{u"4.00|"_s, u"|3.00"_s};
        // Both rows for d1 are kept, but only the later one gets the sums; the earlier one is
        // emptied.
        QTest::newRow("a day listed twice has its sums in its last row")
            << Dates{d1, d1} << Days{{d1, cents(100), std::nullopt}} << QStringList{u"|"_s, u"|1.00"_s};
        // 10^10 × 10^12 is 10^22 cents, past qint64's limit of about 9.2 × 10^18. Adding 1 cent
        // gives the expense text 100000000000000000000.01, while the inexact income shows
        // kInexactText.
        const WideCents hundredE18 = WideCents(10000000000) * WideCents(1000000000000);
        QTest::newRow("beyond 64 bits exact, without cents inexact")
            << Dates{d1}
            << Days{{d1, std::optional<CentsTotal>(CentsTotal(hundredE18 + 1)),
                     std::optional<CentsTotal>(CentsTotal::inexact())}}
            << QStringList{CentsTotal::kInexactText + u"|100000000000000000000.01"_s};
        // Sums for unlisted days give no cells, so an empty list stays empty.
        QTest::newRow("nothing listed") << Dates{} << Days{{d1, cents(1), cents(1)}} << QStringList{};
    }
    void listedDaysTakeTheirFreshSums()
    {
        QFETCH(Dates, listed);
        QFETCH(Days, days);
        QFETCH(QStringList, cells);
        QCOMPARE(cellTexts(cellsOfListedDays(listed, days)), cells);
    }

    // A zero sum still makes a cell that tests true and shows "0.00", while a missing sum makes
    // one that tests false. The cell also keeps its exact total.
    void aDayRowShowsItsSums()
    {
        const DayCells cells = dayCells({d1, std::nullopt, cents(0)});
        QVERIFY(!cells.expense);
        QVERIFY(cells.income);
        QCOMPARE(cells.income.text(), u"0.00"_s);
        QCOMPARE(cells.income.total(), CentsTotal(0));
    }

    // Each listed date is paired with its selection flag. A span is a run of selected days, in
    // date order, with no unselected listed day between them. Calendar gaps holding no listed day
    // do not split a span, so d1, d3 and d4 form one span.
    void selectedDaysAreReadInSpans_data()
    {
        QTest::addColumn<Dates>("listed");
        QTest::addColumn<Flags>("selected");
        QTest::addColumn<Spans>("spans");
        QTest::newRow("nothing selected") << Dates{d1, d2} << Flags{false, false} << Spans{};
        QTest::newRow("days apart in the calendar, next to each other in the list")
            << Dates{d1, d3, d4} << Flags{true, true, true} << Spans{{d1, d3, d4}};
        QTest::newRow("an unselected listed day between cuts the span")
            << Dates{d1, d2, d3, d4} << Flags{true, false, true, true} << Spans{{d1}, {d3, d4}};
        QTest::newRow("the list's order does not matter")
            << Dates{d4, d2, d1, d3} << Flags{true, false, true, true} << Spans{{d1}, {d3, d4}};
        QTest::newRow("a day listed twice counts once")
            << Dates{d1, d1, d2} << Flags{true, true, true} << Spans{{d1, d2}};
        // The unselected copy of d2 cuts the run before d2, yet d2 still counts as selected and
        // opens the span {d2, d3}.
        QTest::newRow("a day listed twice, once unselected, starts a span")
            << Dates{d1, d2, d2, d3} << Flags{true, true, false, true} << Spans{{d1}, {d2, d3}};
        // These are 3653 dates, every second day from d1, all selected. No listed day is
        // unselected, so the whole run is one span.
        Dates many;
        Flags all;
        for (int i = 0; i < 3653; ++i) {
            many.append(d1.addDays(2 * i));
            all.append(true);
        }
        QTest::newRow("ten years of listed days in one span") << many << all << Spans{many};
    }
    void selectedDaysAreReadInSpans()
    {
        QFETCH(Dates, listed);
        QFETCH(Flags, selected);
        QFETCH(Spans, spans);
        QList<ListedDay> rows;
        // selected is indexed alongside listed, so each row must give both lists the same length.
        for (qsizetype i = 0; i < listed.size(); ++i)
            rows.append({listed[i], selected[i]});
        QCOMPARE(selectedDaySpans(rows), spans);
    }

    // Amounts drop trailing zeros. For example, 2050 cents reads 20.5, 4125 reads 41.25, and the
    // balance 2050 − 4125 = −2075 cents reads -20.75.
    void totalsTextIsShortest_data()
    {
        QTest::addColumn<CentsTotal>("income");
        QTest::addColumn<CentsTotal>("expense");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole amounts")
            << CentsTotal(12000) << CentsTotal(10000) << u"收入合计：120；支出合计：100；结余：20"_s;
        QTest::newRow("no trailing zeros, a negative balance")
            << CentsTotal(2050) << CentsTotal(4125) << u"收入合计：20.5；支出合计：41.25；结余：-20.75"_s;
        QTest::newRow("nothing") << CentsTotal() << CentsTotal() << u"收入合计：0；支出合计：0；结余：0"_s;
        // 7036874417766399 × 1400 = 9851624184872958600 cents, above qint64's maximum. That is
        // 98516241848729586 with no fraction, and less 1 cent it gives 98516241848729585.99.
        QTest::newRow("beyond 64 bits")
            << CentsTotal(WideCents(7036874417766399) * 1400) << CentsTotal(1)
            << u"收入合计：98516241848729586；支出合计：0.01；结余：98516241848729585.99"_s;
        // The exact expense is still written as 1; only the inexact income and the balance derived
        // from it show kInexactText.
        QTest::newRow("an inexact total makes the balance inexact")
            << CentsTotal::inexact() << CentsTotal(100)
            << (u"收入合计："_s + CentsTotal::kInexactText + u"；支出合计：1；结余："_s +
                CentsTotal::kInexactText);
    }
    void totalsTextIsShortest()
    {
        QFETCH(CentsTotal, income);
        QFETCH(CentsTotal, expense);
        QFETCH(QString, text);
        QCOMPARE(rangeTotalsText(income, expense), text);
    }

    // Breaks fall only after the full-width separators. With 2 lines, the balance goes alone on
    // the second line.
    void totalsBreakAfterTheirSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("lines");
        const QString text = u"收入合计：120；支出合计：100；结余：20"_s;
        QTest::newRow("one line") << text << 1 << QStringList{text};
        QTest::newRow("the balance alone first")
            << text << 2 << QStringList{u"收入合计：120；支出合计：100；"_s, u"结余：20"_s};
        QTest::newRow("three lines") << text << 3
                                     << QStringList{u"收入合计：120；"_s, u"支出合计：100；"_s,
                                                    u"结余：20"_s};
        // "a；b" has one separator instead of the totals' two, so it is returned whole whatever the
        // count.
        QTest::newRow("another shape stays whole") << u"a；b"_s << 3 << QStringList{u"a；b"_s};
    }
    void totalsBreakAfterTheirSeparators()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, lines);
        QCOMPARE(totalsLines(text, count), lines);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a core application object, since nothing here needs a
// GUI.
QTEST_GUILESS_MAIN(TestOverviewRules)
#include "test_overviewrules.moc"
