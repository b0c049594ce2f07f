/*
 * Times the trend window over the generated ledger's whole span: a click on the overview's trend
 * button until the chart's viewport first paints, against one bare statement grouped by month and
 * item; and the program's month-and-item sums, against a bare statement run month by month in one
 * read transaction. Bare owns its own connection and two statements, prepared once and reused on
 * every run. setUp sets the overview's range to the whole span and records the months the window
 * must show and the number of groups.
 */
#include "bench/bench_trends.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "overview/overviewtab.h"
#include "trends/trendsums.h"
#include "trends/trendwindow.h"

#include <QApplication>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace benchtrends
{
namespace
{

using namespace benchsupport;

const QDate kFrom = ledgergen::kFirstDay;
// Inclusive last day: kDays days from kFirstDay end kDays - 1 days after it, so a kDays of 3 gives
// kFirstDay plus 2.
const QDate kTo = ledgergen::kFirstDay.addDays(ledgergen::kDays - 1);

// The bare grouped queries on the covering index (userid, listtype, thedate, theitem, themoney):
// by month and item in one statement (the engine sorts every row of the ten years for it), and by
// type and item over one month, run for each month as the program runs it.
class Bare
{
public:
    explicit Bare(const QString &path)
    {
        m_db = openBare(path);
        // The month is the first seven characters of the stored date text, the year and month.
        m_byMonth =
            prepareBare(m_db, "SELECT listtype, substr(thedate, 1, 7), theitem, sum(themoney) FROM listgd"
                              " WHERE userid = ? AND listtype IN (1, 2) AND thedate >= ? AND thedate <= ?"
                              " GROUP BY 1, 2, 3");
        m_month =
            prepareBare(m_db, "SELECT listtype, theitem, sum(themoney) FROM listgd"
                              " WHERE userid = ? AND listtype IN (1, 2) AND thedate >= ? AND thedate <= ?"
                              " GROUP BY 1, 2");
    }
    // Statements are finalized before the close, since SQLite refuses to close a connection that
    // still has open statements.
    ~Bare()
    {
        sqlite3_finalize(m_byMonth);
        sqlite3_finalize(m_month);
        sqlite3_close(m_db);
    }
    // Not copyable, so no two owners finalize the same handles.
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    int byMonth(int user) { return run(m_byMonth, user, kFrom, kTo); }
    // Inside one read transaction, as the program reads its months.
    int perMonth(int user)
    {
        check(m_db, sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        int rows = 0;
        // Each range runs from month to the day before the same day a month later.
        for (QDate month = kFrom; month <= kTo; month = month.addMonths(1))
            rows += run(m_month, user, month, month.addMonths(1).addDays(-1));
        check(m_db, sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        return rows;
    }

private:
    // Reads every column through DoNotOptimize so the reads are not dropped, resets the statement
    // so it can be reused even after an error, then hands the final step code and the statement's
    // SQL to check.
    int run(sqlite3_stmt *stmt, int user, QDate from, QDate to)
    {
        bindRange(stmt, user, from, to);
        int rows = 0, rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 3));
            ++rows;
        }
        sqlite3_reset(stmt);
        check(m_db, rc, sqlite3_sql(stmt));
        return rows;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_byMonth = nullptr;
    sqlite3_stmt *m_month = nullptr;
};

} // namespace

void registerTrends(Program &program, const QString &folder, int entries, int slowRepetitions)
{
    // Shared, so the lambdas that copy it keep the connection open after registerTrends returns.
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    TForm1 *form = program.Form1.get();
    OverviewTab *tab = form->ts3;
    const int user = program.session.userId();
    Program *p = &program;
    // Written by setUp, then read by the program side to check the window's month count.
    auto expectedMonths = std::make_shared<int>(0);
    auto timeByMonth = [=] {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bare->byMonth(user));
        return seconds(start, Clock::now());
    };

    // 收支趋势 clicked with ten years as the overview's range: the window made, both tables filled,
    // shown and its chart painted; beside it the bare grouped query by month and item.
    addPair(key("trends/decade/drawn", entries), slowRepetitions,
            {.program =
                 [=] {
                     const auto start = Clock::now();
                     tab->btnTrend->click();
                     // The window is found among the form's children by object name.
                     auto *window = form->findChild<TFormTrend *>(QStringLiteral("FormTrend"));
                     if (!window) return -1.0;
                     double taken = 0;
                     bool shown = false;
                     {
                         const PaintCounter painted(window->chartTrend->viewport());
                         // Events are processed until the viewport's first paint, giving up after
                         // 5 seconds.
                         while (painted.count == 0 && seconds(start, Clock::now()) < 5)
                             QCoreApplication::processEvents();
                         taken = seconds(start, Clock::now());
                         // Counts only with a paint, the expense table showing the months setUp
                         // expects, and at least one series in the chart.
                         shown = painted.count > 0 &&
                                 window->table(Expense).months.size() == *expectedMonths &&
                                 !window->chartTrend->chart()->series().isEmpty();
                     }
                     // Gone before the next click, which finds its window by name.
                     window->reject();
                     // Removed so the next click's search by name cannot find this window.
                     delete window;
                     return shown ? taken : -1.0;
                 },
             .bare = timeByMonth,
             .setUp =
                 [=] {
                     form->pgc1->setCurrentWidget(tab);
                     // The date edits' signals are blocked while both ends of the range are set.
                     const QSignalBlocker blockFrom(tab->dtp3);
                     const QSignalBlocker blockTo(tab->dtp4);
                     tab->dtp3->setDate(kFrom);
                     tab->dtp4->setDate(kTo);
                     *expectedMonths = 120;
                     // The number of groups the bare statement returns is kept for the report.
                     rowCounts()[key("trends/groups", entries)] = bare->byMonth(user);
                 },
             .failure = "the trend window did not show ten years with a chart"});

    // The grouped sums alone, beside the bare statement they run, month by month.
    addPair(key("trends/decade/sums", entries), slowRepetitions,
            {.program =
                 [=] {
                     const auto start = Clock::now();
                     const QList<MonthItemSum> sums = readMonthItemSums(p->db, user, kFrom, kTo);
                     benchmark::DoNotOptimize(sums.size());
                     return seconds(start, Clock::now());
                 },
             .bare =
                 [=] {
                     const auto start = Clock::now();
                     benchmark::DoNotOptimize(bare->perMonth(user));
                     return seconds(start, Clock::now());
                 }});
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    // A missing median becomes -1, and printLine is still called with it.
    auto median = [&medians](const std::string &name) {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    };
    printHeader("收支趋势, ten years");
    for (int entries : sizes) {
        const double drawn = median(key("trends/decade/drawn", entries));
        printLine(entries, "click -> tables and chart drawn (bare: one statement by month)", drawn,
                  bareMedian(key("trends/decade/drawn", entries)), "< 300 ms", drawn >= 0 && drawn < 300);
        printLine(entries, "the sums by month and item (bare: the same, month by month)",
                  median(key("trends/decade/sums", entries)), bareMedian(key("trends/decade/sums", entries)),
                  "", true);
    }
}

} // namespace benchtrends
