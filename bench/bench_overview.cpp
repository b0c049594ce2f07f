#include "bench/bench_overview.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "bench/bench_screens.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "lists/ledgerlist.h"
#include "overview/overviewtab.h"
#include "store/ledgerstore.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>

namespace benchoverview
{
namespace
{

using namespace benchsupport;

// What the bare queries hand back: rows read, and distinct days among them.
struct BareResult {
    int rows = 0;
    int days = 0;
};

// A bare C API connection to the ledger, with the two queries the overview rests on.
class Bare
{
public:
    explicit Bare(const QString &path)
    {
        check(m_db,
              sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr),
              "open");
        check(m_db, sqlite3_exec(m_db, "PRAGMA busy_timeout = 10000", nullptr, nullptr, nullptr), "busy");
        // The sums per day and record type, read from the covering index (userid, thedate,
        // listtype, themoney) alone.
        m_sums = prepare("SELECT thedate, listtype, sum(themoney) FROM listgd"
                         " WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                         " GROUP BY thedate, listtype ORDER BY thedate");
        // Every column of the range's entries, by day and in the order they were entered.
        m_rows = prepare("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
                         " WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate, rowid");
    }
    ~Bare()
    {
        sqlite3_finalize(m_sums);
        sqlite3_finalize(m_rows);
        sqlite3_close(m_db);
    }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    BareResult daySums(int user, QDate from, QDate to) { return run(m_sums, user, from, to); }
    BareResult rangeRows(int user, QDate from, QDate to) { return run(m_rows, user, from, to); }

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr), sql);
        return stmt;
    }

    BareResult run(sqlite3_stmt *stmt, int user, QDate from, QDate to)
    {
        bindRange(stmt, user, from, to);
        const int columns = sqlite3_column_count(stmt);
        const int dateColumn = columns == 3 ? 0 : 3;
        BareResult result;
        std::string lastDay;
        int rc;
        // Every column taken out as the program would take it, text as text.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                    const std::string text(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                           size_t(sqlite3_column_bytes(stmt, c)));
                    if (c == dateColumn && text != lastDay) {
                        ++result.days;
                        lastDay = text;
                    }
                    benchmark::DoNotOptimize(text.data());
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                }
            }
            ++result.rows;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        check(m_db, rc, sqlite3_sql(stmt));
        return result;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_sums = nullptr;
    sqlite3_stmt *m_rows = nullptr;
};

struct Range {
    const char *name;
    QDate from, to;
};

const Range kYear{"year", QDate(2020, 1, 1), QDate(2020, 12, 31)};
const Range kDecade{"decade", ledgergen::kFirstDay, ledgergen::kFirstDay.addDays(ledgergen::kDays - 1)};

// The months entering the tab cycles through, the same for the program and the bare query.
Range month(int index)
{
    const QDate first(2020, 1 + index % 12, 1);
    return Range{"month", first, first.addMonths(1).addDays(-1)};
}

// Sets the range without the pickers' own rebuilds; the caller rebuilds once.
void setRange(OverviewTab *tab, QDate from, QDate to)
{
    const QSignalBlocker blockFrom(tab->dtp3);
    const QSignalBlocker blockTo(tab->dtp4);
    tab->dtp3->setDate(from);
    tab->dtp4->setDate(to);
}

// Lets a waiting rebuild of the details run, and the events it leaves behind be handled.
void settle(OverviewTab *tab)
{
    do {
        QCoreApplication::processEvents();
    } while (tab->detailsPending());
    QCoreApplication::processEvents();
}

// Runs the event loop until the viewport has been painted: a repaint asked for while the loop
// handles an event (the details' zero timer) is only painted one or two passes later. Gives up
// after two seconds, which the callers' checks then report.
void waitPainted(const PaintCounter &painted)
{
    const auto start = Clock::now();
    while (painted.count == 0 && seconds(start, Clock::now()) < 2)
        QCoreApplication::processEvents();
}

// No day selected, so no details: the state before a "全选".
void deselectDays(OverviewTab *tab)
{
    tab->lvDay->clearSelection();
    settle(tab);
}

// The largest memory growth seen of each step over its repetitions, printed with the summary.
MemoryNotes &memoryNotes()
{
    static MemoryNotes notes;
    return notes;
}

void note(const std::string &label, double mib)
{
    memoryNotes().note(label, mib);
}

} // namespace

void registerOverview(Program &program, const QString &folder, int entries, int repetitions,
                      int slowRepetitions)
{
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    TForm1 *form = program.Form1.get();
    OverviewTab *tab = form->ts3;
    const int user = program.session.userId();
    const int overviewIndex = form->pgc1->indexOf(tab);
    const int otherIndex = overviewIndex == 0 ? 1 : 0;

    // Entering the tab with a month as its range: the days, their sums and the label, painted;
    // beside it the bare grouped query of the same month.
    auto monthShown = std::make_shared<Range>(month(0));
    auto monthsAsked = std::make_shared<int>(0);
    addPair(key("overview/enter/month", entries), repetitions,
            {.program =
                 [=] {
                     const Range range = *monthShown;
                     form->pgc1->setCurrentIndex(otherIndex);
                     QCoreApplication::processEvents();
                     setRange(tab, range.from, range.to);
                     const PaintCounter painted(tab->lvDay->viewport(), [tab, range] {
                         return tab->lvDay->rowCount() == 0 || (tab->lvDay->row(0).date >= range.from &&
                                                                tab->lvDay->row(0).date <= range.to);
                     });
                     const auto start = Clock::now();
                     form->pgc1->setCurrentIndex(overviewIndex);
                     QCoreApplication::processEvents();
                     waitPainted(painted);
                     const double taken = seconds(start, Clock::now());
                     const BareResult expected = bare->daySums(user, range.from, range.to);
                     const bool shown = tab->lvDay->rowCount() == expected.days &&
                                        tab->lvMX->rowCount() == 0 && !tab->lblHeTJ->text().isEmpty() &&
                                        painted.count > 0;
                     return shown ? taken : -1;
                 },
             .bare =
                 [=] {
                     const auto start = Clock::now();
                     benchmark::DoNotOptimize(bare->daySums(user, monthShown->from, monthShown->to).rows);
                     return seconds(start, Clock::now());
                 },
             .next = [=] { *monthShown = month((*monthsAsked)++); },
             .failure = "the tab does not show the month's days"});

    // Rebuilding the day totals of a year (the call alone; its painting follows untimed), beside
    // the bare grouped query on the covering index (userid, thedate, listtype, themoney).
    auto yearDays = std::make_shared<int>(0);
    auto timeDaySums = [=] {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bare->daySums(user, kYear.from, kYear.to).rows);
        return seconds(start, Clock::now());
    };
    addPair(key("overview/daytotals/year", entries), repetitions,
            {.program =
                 [=] {
                     const auto start = Clock::now();
                     tab->actLoadDayTJExecute();
                     const double taken = seconds(start, Clock::now());
                     QCoreApplication::processEvents();
                     return tab->lvDay->rowCount() == *yearDays ? taken : -1;
                 },
             .bare = timeDaySums,
             .setUp =
                 [=] {
                     form->pgc1->setCurrentIndex(overviewIndex);
                     setRange(tab, kYear.from, kYear.to);
                     *yearDays = bare->daySums(user, kYear.from, kYear.to).days;
                     rowCounts()[key("days/year", entries)] = *yearDays;
                 },
             .failure = "the day list does not hold the year's days"});
    // The store's grouped query alone, without the list and the label.
    addPair(key("overview/daytotals/store", entries), repetitions,
            {.program =
                 [=, &program] {
                     const auto start = Clock::now();
                     const QList<DayTotals> sums = program.store.rangeDaySums(user, kYear.from, kYear.to);
                     benchmark::DoNotOptimize(sums.size());
                     return seconds(start, Clock::now());
                 },
             .bare = timeDaySums});

    // "全选" on the day list: every day selected, the details rebuilt once on the zero timer,
    // filled and painted; beside it the bare range query reading every column of the same rows.
    for (const Range &range : {kYear, kDecade}) {
        const std::string r = range.name;
        const int reps = r == "year" ? repetitions : slowRepetitions;
        const std::string tag = std::to_string(entries) + " entries, " + r;
        auto expected = std::make_shared<int>(0);
        addPair(key("overview/selectall/" + r, entries), reps,
                {.program =
                     [=] {
                         deselectDays(tab);
                         const int rows = *expected;
                         const PaintCounter painted(tab->lvMX->viewport(),
                                                    [tab, rows] { return tab->lvMX->rowCount() == rows; });
                         const benchscreens::PeakWatch watch;
                         const auto start = Clock::now();
                         tab->MenuItem10->trigger();
                         settle(tab);
                         waitPainted(painted);
                         const double taken = seconds(start, Clock::now());
                         note(tag + ": the details after \"全选\", at the highest", watch.growth());
                         note(tag + ": the details after \"全选\", kept while shown", watch.held());
                         const bool shown = tab->lvMX->rowCount() == rows && painted.count > 0 &&
                                            tab->lvDay->selectedRowIndexes().size() == tab->lvDay->rowCount();
                         return shown ? taken : -1;
                     },
                 .bare =
                     [=] {
                         const auto start = Clock::now();
                         benchmark::DoNotOptimize(bare->rangeRows(user, range.from, range.to).rows);
                         return seconds(start, Clock::now());
                     },
                 .setUp =
                     [=] {
                         form->pgc1->setCurrentIndex(overviewIndex);
                         setRange(tab, range.from, range.to);
                         tab->actLoadDayTJExecute();
                         settle(tab);
                         *expected = bare->rangeRows(user, range.from, range.to).rows;
                         rowCounts()[key("rows/" + r, entries)] = *expected;
                     },
                 .failure = "the details do not hold the range's entries"});
    }

    // A click on the details' "支出" header with the ten years shown: every row sorted by its
    // expense amount, painted. Each click starts from the date order, so each sorts for real.
    add(key("overview/sort/decade", entries), slowRepetitions, [=](benchmark::State &state) {
        form->pgc1->setCurrentIndex(overviewIndex);
        setRange(tab, kDecade.from, kDecade.to);
        tab->actLoadDayTJExecute();
        tab->MenuItem10->trigger();
        settle(tab);
        LedgerList *details = tab->lvMX;
        int dateColumn = -1, expenseColumn = -1;
        for (int c = 0; c < details->columns().size(); ++c) {
            if (details->columns()[c].field == CellField::Date) dateColumn = c;
            if (details->columns()[c].field == CellField::Expense) expenseColumn = c;
        }
        const std::string tag = std::to_string(entries) + " entries, decade";
        for (auto _ : state) {
            details->header()->sectionClicked(dateColumn);
            QCoreApplication::processEvents();
            const QString dateOrder = details->caption(expenseColumn);
            const PaintCounter painted(details->viewport(), [details, expenseColumn, dateOrder] {
                return details->caption(expenseColumn) != dateOrder;
            });
            const benchscreens::PeakWatch watch;
            const auto start = Clock::now();
            details->header()->sectionClicked(expenseColumn);
            QCoreApplication::processEvents();
            waitPainted(painted);
            state.SetIterationTime(seconds(start, Clock::now()));
            note(tag + ": sorting the details by expense, at the highest", watch.growth());
            // The expense cells filled must now run one way, whichever the click chose.
            int rising = 0, falling = 0;
            std::optional<double> previous;
            for (int i = 0; i < details->rowCount(); ++i) {
                const money::Amount &cell = details->row(i).expense;
                if (!cell) continue;
                const double amount = cell.value();
                if (previous && amount > *previous) ++rising;
                if (previous && amount < *previous) ++falling;
                previous = amount;
            }
            if (details->rowCount() == 0 || (rising > 0 && falling > 0) || rising + falling == 0 ||
                painted.count == 0) {
                state.SkipWithError("the details are not sorted by expense");
                break;
            }
        }
    });

    // The tab left with a month and no details, so that what follows meets no large list.
    add(key("overview/release", entries), 1, [=](benchmark::State &state) {
        for (auto _ : state) {
            deselectDays(tab);
            setRange(tab, month(0).from, month(0).to);
            tab->actLoadDayTJExecute();
            form->pgc1->setCurrentIndex(otherIndex);
            QCoreApplication::processEvents();
            malloc_trim(0);
            state.SetIterationTime(0);
        }
    });
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    auto median = [&medians](const std::string &name) {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    };
    auto rows = [](const std::string &name) {
        const auto it = rowCounts().find(name);
        return it == rowCounts().end() ? std::string() : " (" + std::to_string(it->second) + ")";
    };
    printHeader("The period overview");
    for (int entries : sizes) {
        const double enter = median(key("overview/enter/month", entries));
        printLine(entries, "enter the tab, a month (painted)", enter,
                  bareMedian(key("overview/enter/month", entries)), "< 20 ms", enter < 20);
        const double totals = median(key("overview/daytotals/year", entries));
        const double totalsBare = bareMedian(key("overview/daytotals/year", entries));
        printLine(entries, "day totals, a year" + rows(key("days/year", entries)), totals, totalsBare,
                  "<= 1.5x bare", totalsBare > 0 && totals <= 1.5 * totalsBare);
        printLine(entries, "day totals, a year: the store's query alone",
                  median(key("overview/daytotals/store", entries)),
                  bareMedian(key("overview/daytotals/store", entries)), "", true);
        const struct {
            const char *range, *label, *limitText;
            double limit;
        } selections[] = {{"year", "select all, a year", "< 150 ms", 150},
                          {"decade", "select all, ten years", "< 1.5 s", 1500}};
        for (const auto &s : selections) {
            const std::string name = key(std::string("overview/selectall/") + s.range, entries);
            const double ms = median(name), msBare = bareMedian(name);
            printLine(entries, s.label + rows(key(std::string("rows/") + s.range, entries)), ms, msBare,
                      std::string("<= 1.2x bare, ") + s.limitText,
                      msBare > 0 && ms <= 1.2 * msBare && ms < s.limit);
        }
        const double sort = median(key("overview/sort/decade", entries));
        printLine(entries, "sort ten years' details by expense", sort, -1, "< 400 ms", sort < 400);
    }
    if (!memoryNotes().empty()) {
        std::printf("\nMemory of the overview: the most each step raised the resident size (VmHWM), and\n"
                    "what it still held after (VmRSS), above where it began; target < 120 MiB\n");
        for (const auto &[label, mib] : memoryNotes().all())
            std::printf("  %-70s %8.1f MiB\n", label.c_str(), mib);
    }
}

} // namespace benchoverview
