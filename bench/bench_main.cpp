// Each user operation of the daily journal next to the bare SQLite operation it rests on, on
// generated ledgers of 10k, 100k and 1M entries in both layouts, in one run; medians of single
// operations.

#include "app/mainwindow.h"
#include "app/program.h"
#include "base/dates.h"
#include "bench/bench_bin.h"
#include "bench/bench_check.h"
#include "bench/bench_delete.h"
#include "bench/bench_exports.h"
#include "bench/bench_find.h"
#include "bench/bench_import.h"
#include "bench/bench_overview.h"
#include "bench/bench_screens.h"
#include "bench/bench_snapshots.h"
#include "bench/bench_trends.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "store/database.h"
#include "ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace benchsupport;

// A row as the bare query hands it over: the same columns the store reads.
struct BareRow {
    // Columns 0 to 2 of the day query (listid, listtype, userid), read with sqlite3_column_int.
    int id, type, user;
    // Copied out with their byte counts, so they stay valid after the statement is stepped on or
    // reset.
    std::string date, item;
    double money;
    std::string remark;
};

// One generated ledger, opened by the real program (offscreen) and by a bare C API connection.
class Ledger
{
public:
    // Generates the ledger or reuses the one in folder, starts the real program on it, then opens
    // a second, bare connection to the same db.mdb. The program is started first and the bare
    // connection opened after it, and the destructor closes them in the reverse order.
    Ledger(const QString &folder, int entries) : m_entries(entries)
    {
        QElapsedTimer timer;
        timer.start();
        // ensureLedger answers true only when it had to generate; the message tells which case
        // happened and how long generation took.
        if (ledgergen::ensureLedger(folder, entries, currentLayout()))
            std::printf("generated a ledger of %d entries (%s) in %.1f s\n", entries,
                        ledgergen::layoutName(currentLayout()), timer.elapsed() / 1000.0);
        else
            std::printf("using the ledger of %d entries (%s) kept in %s\n", entries,
                        ledgergen::layoutName(currentLayout()), qPrintable(folder));
        // Flushed so the line is out before the program's start-up, which can take a while on the
        // large ledgers.
        std::fflush(stdout);

        // prompts is declared before program, so it is built before the program takes it and
        // destroyed after it.
        program = std::make_unique<Program>(folder, prompts);
        // Logged in before the window shows, so the login gate has nothing to do.
        program->session.logIn(kUser);
        program->Form1->pgc1->setCurrentIndex(1);
        // The first show and its events happen here, untimed, so no window benchmark pays for the
        // window's first layout and paint.
        program->Form1->show();
        QCoreApplication::processEvents();

        const QByteArray path = QDir(folder).filePath(QStringLiteral("db.mdb")).toUtf8();
        // Without SQLITE_OPEN_CREATE a missing db.mdb makes the open fail instead of creating an
        // empty database.
        const int opened = sqlite3_open_v2(path.constData(), &m_bare, SQLITE_OPEN_READWRITE, nullptr);
        // sqlite3_open_v2 sets m_bare even when opening fails, except when it runs out of memory,
        // so the error can be taken from the handle.
        check(m_bare, opened, "open");
        // The program's journal and sync mode: the default rollback journal, synchronous FULL.
        for (const char *pragma :
             {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA busy_timeout = 10000"})
            check(m_bare, sqlite3_exec(m_bare, pragma, nullptr, nullptr, nullptr), pragma);
        // Prepared once and rebound on each call to bareDay, so the bare figure holds no prepare.
        m_day = prepare("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd "
                        "WHERE userid = ? AND thedate = ? AND listtype = ? ORDER BY rowid");

        // 32 days spread over the ledger: day i is kFirstDay + 17 + i·(kDays − 40)/32 with integer
        // division, so i = 0 gives kFirstDay + 17 and i = 31 stays below kFirstDay + kDays − 23,
        // away from both ends of the generated range.
        for (int i = 0; i < 32; ++i)
            m_days.append(ledgergen::kFirstDay.addDays(17 + i * (ledgergen::kDays - 40) / 32));
    }

    ~Ledger()
    {
        // Statements are finalized before sqlite3_close, which would otherwise answer SQLITE_BUSY
        // and leave the connection open.
        for (sqlite3_stmt *stmt : {m_day})
            sqlite3_finalize(stmt);
        sqlite3_close(m_bare);
        // The program goes last, after the bare connection on its file is closed.
        program.reset();
    }

    int entries() const { return m_entries; }
    // Cycles through the 32 days: the 33rd call returns m_days[0] again.
    QDate nextDay() { return m_days[m_next++ % m_days.size()]; }

    // The entry both add benchmarks use, dated on the first of the sampled days; addInWindow sets
    // the window's date to the same day.
    Entry sampleEntry() const
    {
        Entry e;
        e.type = Expense;
        e.userId = kUser;
        e.date = m_days.first();
        e.item = QStringLiteral("早午晚餐");
        e.money = 12.5;
        e.remark = QStringLiteral("午饭");
        return e;
    }

    // The id the store will choose next, found once; every add is undone, so it stays the same.
    int storeChoice() { return program->store.nextEntryId(); }

    // The bare add runs on the program's own connection. Through a connection of its own, each of
    // its writes would count for the program as another copy's, and make the program's next add
    // check the free-id ranges again (one pass over them, ~0.7 ms at 1M): what an add costs after
    // another copy wrote, not what a family's evening of adds costs. The statements are prepared
    // and finalized outside the timing, so that a backup or restore can close the connection later.
    class OnProgramConnection
    {
    public:
        // The connection is borrowed from the program: the destructor finalizes only its own
        // statements and never closes m_db.
        explicit OnProgramConnection(Ledger &ledger) : m_db(ledger.program->db.engine())
        {
            // Each pair is the address of a member statement and its SQL, so one loop prepares all
            // four.
            for (auto [stmt, sql] :
                 {std::pair{&begin, "BEGIN IMMEDIATE"}, std::pair{&commit, "COMMIT"},
                  std::pair{&insert, "INSERT INTO listgd(listid, listtype, userid, thedate,"
                                     " theitem, themoney, theexp) VALUES(?, ?, ?, ?, ?, ?, ?)"},
                  std::pair{&remove, "DELETE FROM listgd WHERE listid = ?"}})
                check(m_db, sqlite3_prepare_v2(m_db, sql, -1, stmt, nullptr), sql);
        }
        // sqlite3_finalize takes a null statement as a harmless no-op, so a partly prepared set is
        // still finalized.
        ~OnProgramConnection()
        {
            for (sqlite3_stmt *stmt : {begin, commit, insert, remove})
                sqlite3_finalize(stmt);
        }
        // A copy would finalize the same four statements a second time.
        OnProgramConnection(const OnProgramConnection &) = delete;
        OnProgramConnection &operator=(const OnProgramConnection &) = delete;
        // The result code is kept before the reset, and the statement is reset and its bindings
        // cleared before the check, so it can be used again whatever check does with an error.
        void step(sqlite3_stmt *stmt)
        {
            const int rc = sqlite3_step(stmt);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            check(m_db, rc, sqlite3_sql(stmt));
        }
        sqlite3_stmt *begin = nullptr, *commit = nullptr, *insert = nullptr, *remove = nullptr;

    private:
        sqlite3 *m_db;
    };

    // Times the bare insert of e under id in its own write transaction, then deletes it untimed.
    double bareAdd(int id, const Entry &e)
    {
        // The strings are converted before the clock starts, so the figure holds only SQLite's
        // work.
        const std::string date = dates::toSql(e.date).toStdString();
        const std::string item = e.item.toStdString();
        const std::string remark = e.remark.toStdString();
        // Prepared here, before the timing starts; the destructor finalizes the statements at the
        // end of bareAdd.
        OnProgramConnection c(*this);
        const auto start = Clock::now();
        // BEGIN IMMEDIATE takes the write lock at once, like a write transaction that starts by
        // writing.
        c.step(c.begin);
        sqlite3_bind_int(c.insert, 1, id);
        sqlite3_bind_int(c.insert, 2, e.type);
        sqlite3_bind_int(c.insert, 3, e.userId);
        sqlite3_bind_text(c.insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c.insert, 5, item.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(c.insert, 6, e.money);
        sqlite3_bind_text(c.insert, 7, remark.c_str(), -1, SQLITE_TRANSIENT);
        c.step(c.insert);
        c.step(c.commit);
        // The clock stops after COMMIT, so the figure includes the commit's sync to disk.
        const double taken = seconds(start, Clock::now());
        // The untimed delete makes id free again, so the next add reuses the same id as the
        // store's add.
        sqlite3_bind_int(c.remove, 1, id);
        c.step(c.remove);
        return taken;
    }

    std::vector<BareRow> bareDay(QDate day)
    {
        const std::string date = dates::toSql(day).toStdString();
        // Parameters in the order of the query: user, date, then type.
        sqlite3_bind_int(m_day, 1, kUser);
        sqlite3_bind_text(m_day, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_day, 3, Expense);
        std::vector<BareRow> rows;
        int rc;
        while ((rc = sqlite3_step(m_day)) == SQLITE_ROW) {
            // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that
            // of the UTF-8 text just fetched.
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_day, column)),
                                   size_t(sqlite3_column_bytes(m_day, column)));
            };
            rows.push_back(BareRow{sqlite3_column_int(m_day, 0), sqlite3_column_int(m_day, 1),
                                   sqlite3_column_int(m_day, 2), text(3), text(4),
                                   sqlite3_column_double(m_day, 5), text(6)});
        }
        // After the loop rc is SQLITE_DONE when every row was read; any other code is an error.
        check(m_bare, rc, "day query");
        // Reset so the next call can bind another day; the bindings are replaced by the next
        // call's binds.
        sqlite3_reset(m_day);
        return rows;
    }

    // The user logged in by the constructor and the owner of every row both benchmarks read and
    // write.
    static constexpr int kUser = 1;
    // Collects what the program would have shown; addInWindow takes any message in it as a failed
    // add.
    QuietPrompts prompts;
    std::unique_ptr<Program> program;

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_bare, sqlite3_prepare_v2(m_bare, sql, -1, &stmt, nullptr), sql);
        return stmt;
    }

    // The entry count the ledger was generated with, used in the benchmark keys.
    int m_entries;
    sqlite3 *m_bare = nullptr;
    sqlite3_stmt *m_day = nullptr;
    QList<QDate> m_days;
    // Index of the next day to hand out; only grows, and is reduced modulo the day count when
    // read.
    int m_next = 0;
};

// The store's add (finding the smallest free id, inserting, committing) beside a bare one-row
// insert transaction of the same id. Each add is undone untimed, so the id is free again and
// every add pays for finding one.
void registerAdd(Ledger &ledger, int repetitions)
{
    // Copied into the lambdas, so they do not depend on this function's frame after it returns.
    const Entry entry = ledger.sampleEntry();
    LedgerStore &store = ledger.program->store;
    // Shared by the setUp and bare lambdas, which addPair keeps as copies: setUp writes the
    // store's next id into it and the bare add inserts under that id, so both sides write the same
    // row id.
    auto id = std::make_shared<int>(0);
    addPair(key("add", ledger.entries()), repetitions,
            {.program =
                 [&ledger, &store, entry] {
                     const auto start = Clock::now();
                     // addEntry answers the id it chose; that id is what the untimed delete below
                     // removes.
                     const int added = store.addEntry(entry);
                     const double taken = seconds(start, Clock::now());
                     // Deleted by id and user, untimed, so the smallest free id is free again and
                     // every timed add pays for finding it.
                     ledger.program->db.execute(
                         QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"),
                         {added, entry.userId});
                     return taken;
                 },
             .bare = [&ledger, entry, id] { return ledger.bareAdd(*id, entry); },
             .setUp = [&ledger, id] { *id = ledger.storeChoice(); }});
}

// A day's expense list from the store beside the same indexed query through the C API, both
// on the same day.
void registerDayList(Ledger &ledger, int repetitions)
{
    LedgerStore &store = ledger.program->store;
    // Shared between the three lambdas: next picks the day, and both sides then query that same
    // day.
    auto day = std::make_shared<QDate>();
    addPair(key("daylist", ledger.entries()), repetitions,
            {.program =
                 [&store, day] {
                     const auto start = Clock::now();
                     const QList<Entry> rows = store.dayEntries(Ledger::kUser, Expense, *day);
                     // DoNotOptimize keeps the result in use, so the query cannot be optimized
                     // away.
                     benchmark::DoNotOptimize(rows.size());
                     return seconds(start, Clock::now());
                 },
             .bare =
                 [&ledger, day] {
                     const auto start = Clock::now();
                     const std::vector<BareRow> rows = ledger.bareDay(*day);
                     benchmark::DoNotOptimize(rows.size());
                     return seconds(start, Clock::now());
                 },
             .next = [&ledger, day] { *day = ledger.nextDay(); }});
}

// From the add to the new row in the expense day list and its total, painted.
void addInWindow(benchmark::State &state, Ledger &ledger)
{
    TForm1 *form = ledger.program->Form1.get();
    // The date is set, and its refill processed, before the loop, so the first iteration does not
    // time a date change.
    form->dtp1->setDate(ledger.sampleEntry().date);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The fields are filled again in each iteration, since an add may clear them.
        form->cbb1->setEditText(QStringLiteral("早午晚餐"));
        form->edt1->setText(QStringLiteral("12.5"));
        form->edtExp1->setText(QStringLiteral("午饭"));
        // Row count and total are taken untimed, so the checks after the add can compare against
        // them.
        const int before = form->lv1->rowCount();
        const QString totalBefore = form->lblHe1->text();
        const auto start = Clock::now();
        // The add is triggered as a user would trigger it; processEvents lets the list and total
        // update and paint before the clock stops.
        form->actAddOut->trigger();
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds(start, Clock::now()));
        // An add counts only when no message was collected, the list grew by exactly one row and
        // the total label changed.
        if (!ledger.prompts.messages.isEmpty() || form->lv1->rowCount() != before + 1 ||
            form->lblHe1->text() == totalBefore) {
            state.SkipWithError("the add did not reach the list and the total");
            break;
        }
        // The new row, at index before, is selected alone and deleted untimed, so each iteration
        // starts from the same list and total.
        form->lv1->clearSelection();
        form->lv1->setRowSelected(before, true);
        form->actDelO->trigger();
        QCoreApplication::processEvents();
    }
}

// From a change of the expense tab's date to its list refilled, painted.
void dateChangeInWindow(benchmark::State &state, Ledger &ledger)
{
    TForm1 *form = ledger.program->Form1.get();
    for (auto _ : state) {
        QDate day = ledger.nextDay();
        // If the next day is already the shown date, the one after it is taken, so every timed
        // setDate changes the date.
        if (day == form->dtp1->date()) day = ledger.nextDay();
        const auto start = Clock::now();
        form->dtp1->setDate(day);
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds(start, Clock::now()));
        // The row count is checked against the store's own answer for the same day, taken after
        // the clock stopped.
        if (form->lv1->rowCount() != ledger.program->store.dayEntries(Ledger::kUser, Expense, day).size()) {
            state.SkipWithError("the list does not hold the day's entries");
            break;
        }
    }
}

// Keeps the medians for the summary while the console shows the runs as usual.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so that a log or the README can take the output as it is.
    MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    // The console output is left as ConsoleReporter prints it; this only keeps copies of the
    // figures.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A single repetition has no aggregates: its one run is the figure.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions == 1;
            // Keeps the median aggregate of repeated runs, or the lone run of a single repetition;
            // runs that reported an error leave no figure, so the summary finds none for them.
            if (((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") || single) &&
                !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians; // milliseconds
};

struct Options {
    // Ledger sizes in entries; each size gets its own ledger folder and its own set of benchmarks.
    std::vector<int> sizes = {10000, 100000, 1000000};
    std::vector<ledgergen::Layout> layouts = {ledgergen::Layout::ByDate, ledgergen::Layout::RandomDates};
    QString ledgers = QStringLiteral("ledgers");
    // An odd count, so the median is one run: with 51 runs it is the 26th.
    int repetitions = 51;
    int slowRepetitions = 5; // backup, restore, exports and the ten-year range
};

// Takes its own options out of argv and closes the gap, so QApplication and benchmark::Initialize
// see only the arguments meant for them.
Options takeOptions(int &argc, char **argv)
{
    Options options;
    // Starts at 1 so argv[0], the program name, stays in place.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--sizes="))) {
            options.sizes.clear();
            // "--sizes=" is 8 characters; a part that is not a number becomes a size of 0.
            for (const QString &size : arg.mid(8).split(QLatin1Char(',')))
                options.sizes.push_back(size.toInt());
        } else if (arg.startsWith(QLatin1String("--layouts="))) {
            options.layouts.clear();
            // "--layouts=" is 10 characters; each name must match layoutName exactly, and any
            // other name throws.
            for (const QString &layout : arg.mid(10).split(QLatin1Char(','))) {
                if (layout == QLatin1String(ledgergen::layoutName(ledgergen::Layout::ByDate)))
                    options.layouts.push_back(ledgergen::Layout::ByDate);
                else if (layout == QLatin1String(ledgergen::layoutName(ledgergen::Layout::RandomDates)))
                    options.layouts.push_back(ledgergen::Layout::RandomDates);
                else
                    throw std::invalid_argument("--layouts takes by-date and random, not " +
                                                layout.toStdString());
            }
        } else if (arg.startsWith(QLatin1String("--ledgers="))) {
            options.ledgers = arg.mid(10);
        } else if (arg.startsWith(QLatin1String("--slow-reps="))) {
            // "--slow-reps=" is 12 characters; qMax turns 0, a negative count or text that is not
            // a number into 1.
            options.slowRepetitions = qMax(1, arg.mid(12).toInt());
        } else if (arg.startsWith(QLatin1String("--reps="))) {
            options.repetitions = qMax(1, arg.mid(7).toInt());
        } else {
            // Arguments not recognized here are moved forward over the ones taken out.
            argv[kept++] = argv[i];
        }
    }
    // argc shrinks to the count kept, so later parsers stop before the moved-out slots.
    argc = kept;
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform was chosen, so the window benchmarks run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Options options;
    try {
        // Parsed before QApplication and benchmark::Initialize so that neither sees these options;
        // a bad option exits with 2, a failed run with 1.
        options = takeOptions(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // QApplication must exist before any Program and its windows are built.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Taken before the first run, to be printed next to the one taken at the end.
    const std::string loadBefore = loadAverage();
    MedianReporter reporter;
    try {
        for (const ledgergen::Layout layout : options.layouts) {
            // Sets the layout currentLayout() answers, which Ledger uses for generation and its
            // messages.
            setLayout(layout);
            // Start-up runs while no other program is alive; the empty ledger's figure comes first.
            auto startup = [&](int entries) {
                const QString folder = ledgerFolder(options.ledgers, entries);
                QElapsedTimer timer;
                timer.start();
                if (ledgergen::ensureLedger(folder, entries, layout))
                    std::printf("generated a ledger of %d entries (%s) in %.1f s\n", entries,
                                ledgergen::layoutName(layout), timer.elapsed() / 1000.0);
                benchscreens::registerStartup(folder, entries, options.repetitions,
                                              entries > 0 ? ledgerFolder(options.ledgers, 0) : QString());
                benchmark::RunSpecifiedBenchmarks(&reporter);
                benchmark::ClearRegisteredBenchmarks();
                return folder;
            };
            // The empty ledger's start-up runs first, before any sized ledger.
            startup(0);
            for (int entries : options.sizes) {
                const QString folder = startup(entries);
                // Built after the start-up runs of its size and destroyed at the end of the
                // iteration, after all its benchmarks have run.
                Ledger ledger(folder, entries);
                registerAdd(ledger, options.repetitions);
                registerDayList(ledger, options.repetitions);
                const std::pair<const char *, void (*)(benchmark::State &, Ledger &)> operations[] = {
                    {"window/add", addInWindow},
                    {"window/datechange", dateChangeInWindow},
                };
                for (const auto &operation : operations)
                    add(key(operation.first, entries), options.repetitions,
                        [function = operation.second, &ledger](benchmark::State &state) {
                            function(state, ledger);
                        });
                benchoverview::registerOverview(*ledger.program, folder, entries, options.repetitions,
                                                options.slowRepetitions);
                benchscreens::registerScreens(*ledger.program, folder, entries, options.repetitions,
                                              options.slowRepetitions);
                benchdelete::registerDelete(*ledger.program, folder, entries, options.repetitions,
                                            options.slowRepetitions);
                benchimport::registerImport(*ledger.program, entries, options.repetitions,
                                            options.slowRepetitions);
                benchcheck::registerCheck(folder, entries, options.slowRepetitions);
                benchbin::registerBin(*ledger.program, folder, entries, options.repetitions);
                benchsnapshots::registerSnapshots(*ledger.program, folder, entries, options.slowRepetitions);
                benchfind::registerFind(*ledger.program, folder, entries, options.slowRepetitions);
                benchtrends::registerTrends(*ledger.program, folder, entries, options.slowRepetitions);
                benchexports::registerExports(options.ledgers, options.repetitions, options.slowRepetitions);
                // Runs everything registered for this size, then clears it, so the next size does
                // not run these again.
                benchmark::RunSpecifiedBenchmarks(&reporter);
                benchmark::ClearRegisteredBenchmarks();
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();

    // A figure that was never kept answers -1, for the printed lines to show as missing.
    auto median = [&reporter](const std::string &key) {
        const auto it = reporter.medians.find(key);
        return it == reporter.medians.end() ? -1.0 : it->second;
    };
    std::printf(
        "\nMedians of single operations, %d repetitions each, %d of the slow ones; each program figure\n"
        "beside its bare one timed alternately with it. Targets are reported, not enforced, and\n"
        "judged on the 1M ledger in date order.\n"
        "Load average (1, 5, 15 min) at the start: %s, at the end: %s\n",
        options.repetitions, options.slowRepetitions, loadBefore.c_str(), loadAverage().c_str());
    for (const ledgergen::Layout layout : options.layouts) {
        // The layout is set again for each table, as it was set for its runs above.
        setLayout(layout);
        std::printf("\n=== Ledgers stored %s (%s) ===\n",
                    layout == ledgergen::Layout::ByDate ? "in date order" : "in random date order",
                    ledgergen::layoutName(layout));
        printHeader("The daily journal");
        for (int entries : options.sizes) {
            // Worked case: with a bare median of 0.50 ms the target is met up to 0.60 ms, so 0.58
            // passes and 0.61 does not; a missing bare figure fails the target.
            const double add = median(key("add", entries)), addBare = bareMedian(key("add", entries));
            printLine(entries, "add an entry (id + insert + commit)", add, addBare, "<= 1.2x bare",
                      addBare > 0 && add <= 1.2 * addBare);
            const double day = median(key("daylist", entries)), dayBare = bareMedian(key("daylist", entries));
            // Same rule with a factor of 1.5: a bare 0.20 ms allows the store up to 0.30 ms.
            printLine(entries, "load a day list", day, dayBare, "<= 1.5x bare",
                      dayBare > 0 && day <= 1.5 * dayBare);
            const struct {
                const char *label, *key;
            } window[] = {{"window: add -> row and total", "window/add"},
                          {"window: date change -> list", "window/datechange"}};
            for (const auto &op : window) {
                const double ms = median(key(op.key, entries));
                // Window figures have no bare counterpart, so -1 is passed for it and only the 20
                // ms bound decides.
                printLine(entries, op.label, ms, -1, "< 20 ms", ms < 20);
            }
        }
        benchscreens::printSummary(reporter.medians, options.sizes);
        benchoverview::printSummary(reporter.medians, options.sizes);
        benchdelete::printSummary(reporter.medians, options.sizes);
        benchimport::printSummary(reporter.medians, options.sizes);
        benchcheck::printSummary(reporter.medians, options.sizes);
        benchbin::printSummary(reporter.medians, options.sizes);
        benchsnapshots::printSummary(reporter.medians, options.sizes);
        benchfind::printSummary(reporter.medians, options.sizes);
        benchtrends::printSummary(reporter.medians, options.sizes);
    }
    // The exports make their own data: one table, whatever the ledgers.
    benchexports::printSummary();
    return 0;
}
