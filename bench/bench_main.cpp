// Each user operation of the daily journal next to the bare SQLite operation it rests on, on
// generated ledgers of 10k, 100k and 1M entries, in one run; medians of single operations.

#include "app/mainwindow.h"
#include "app/program.h"
#include "base/dates.h"
#include "bench/bench_delete.h"
#include "bench/bench_overview.h"
#include "bench/bench_screens.h"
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
    int id, type, user;
    std::string date, item;
    double money;
    std::string remark;
};

// One generated ledger, opened by the real program (offscreen) and by a bare C API connection.
class Ledger
{
public:
    Ledger(const QString &folder, int entries) : m_entries(entries)
    {
        QElapsedTimer timer;
        timer.start();
        if (ledgergen::ensureLedger(folder, entries))
            std::printf("generated a ledger of %d entries in %.1f s\n", entries, timer.elapsed() / 1000.0);
        else
            std::printf("using the ledger of %d entries kept in %s\n", entries, qPrintable(folder));
        std::fflush(stdout);

        program = std::make_unique<Program>(folder, prompts);
        // Logged in before the window shows, so the login gate has nothing to do.
        program->session.logIn(kUser);
        program->Form1->pgc1->setCurrentIndex(1);
        program->Form1->show();
        QCoreApplication::processEvents();

        const QByteArray path = QDir(folder).filePath(QStringLiteral("db.mdb")).toUtf8();
        const int opened = sqlite3_open_v2(path.constData(), &m_bare, SQLITE_OPEN_READWRITE, nullptr);
        check(m_bare, opened, "open");
        // The program's journal and sync mode: the default rollback journal, synchronous FULL.
        for (const char *pragma :
             {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA busy_timeout = 10000"})
            check(m_bare, sqlite3_exec(m_bare, pragma, nullptr, nullptr, nullptr), pragma);
        m_begin = prepare("BEGIN IMMEDIATE");
        m_commit = prepare("COMMIT");
        m_insert = prepare("INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney, theexp) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?)");
        m_delete = prepare("DELETE FROM listgd WHERE listid = ?");
        m_day = prepare("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd "
                        "WHERE userid = ? AND thedate = ? AND listtype = ? ORDER BY rowid");

        for (int i = 0; i < 32; ++i)
            m_days.append(ledgergen::kFirstDay.addDays(17 + i * (ledgergen::kDays - 40) / 32));
    }

    ~Ledger()
    {
        for (sqlite3_stmt *stmt : {m_begin, m_commit, m_insert, m_delete, m_day})
            sqlite3_finalize(stmt);
        sqlite3_close(m_bare);
        program.reset();
    }

    int entries() const { return m_entries; }
    QDate nextDay() { return m_days[m_next++ % m_days.size()]; }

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

    void bareInsert(int id, const Entry &e)
    {
        const std::string date = dates::toSql(e.date).toStdString();
        const std::string item = e.item.toStdString();
        const std::string remark = e.remark.toStdString();
        step(m_begin);
        sqlite3_bind_int(m_insert, 1, id);
        sqlite3_bind_int(m_insert, 2, e.type);
        sqlite3_bind_int(m_insert, 3, e.userId);
        sqlite3_bind_text(m_insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 5, item.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(m_insert, 6, e.money);
        sqlite3_bind_text(m_insert, 7, remark.c_str(), -1, SQLITE_TRANSIENT);
        step(m_insert);
        step(m_commit);
    }

    void bareDelete(int id)
    {
        sqlite3_bind_int(m_delete, 1, id);
        step(m_delete);
    }

    std::vector<BareRow> bareDay(QDate day)
    {
        const std::string date = dates::toSql(day).toStdString();
        sqlite3_bind_int(m_day, 1, kUser);
        sqlite3_bind_text(m_day, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(m_day, 3, Expense);
        std::vector<BareRow> rows;
        int rc;
        while ((rc = sqlite3_step(m_day)) == SQLITE_ROW) {
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_day, column)),
                                   size_t(sqlite3_column_bytes(m_day, column)));
            };
            rows.push_back(BareRow{sqlite3_column_int(m_day, 0), sqlite3_column_int(m_day, 1),
                                   sqlite3_column_int(m_day, 2), text(3), text(4),
                                   sqlite3_column_double(m_day, 5), text(6)});
        }
        check(m_bare, rc, "day query");
        sqlite3_reset(m_day);
        return rows;
    }

    static constexpr int kUser = 1;
    QuietPrompts prompts;
    std::unique_ptr<Program> program;

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_bare, sqlite3_prepare_v2(m_bare, sql, -1, &stmt, nullptr), sql);
        return stmt;
    }

    void step(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        check(m_bare, rc, sqlite3_sql(stmt));
    }

    int m_entries;
    sqlite3 *m_bare = nullptr;
    sqlite3_stmt *m_begin = nullptr, *m_commit = nullptr, *m_insert = nullptr, *m_delete = nullptr,
                 *m_day = nullptr;
    QList<QDate> m_days;
    int m_next = 0;
};

void addThroughStore(benchmark::State &state, Ledger &ledger)
{
    const Entry entry = ledger.sampleEntry();
    LedgerStore &store = ledger.program->store;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int id = store.addEntry(entry);
        state.SetIterationTime(seconds(start, Clock::now()));
        // Deleting it frees the id again, so every add pays for finding one.
        ledger.program->db.execute(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"),
                                   {id, entry.userId});
    }
}

void addBare(benchmark::State &state, Ledger &ledger)
{
    const Entry entry = ledger.sampleEntry();
    const int id = ledger.storeChoice();
    for (auto _ : state) {
        const auto start = Clock::now();
        ledger.bareInsert(id, entry);
        state.SetIterationTime(seconds(start, Clock::now()));
        ledger.bareDelete(id);
    }
}

void dayThroughStore(benchmark::State &state, Ledger &ledger)
{
    LedgerStore &store = ledger.program->store;
    for (auto _ : state) {
        const QDate day = ledger.nextDay();
        const auto start = Clock::now();
        const QList<Entry> rows = store.dayEntries(Ledger::kUser, Expense, day);
        benchmark::DoNotOptimize(rows.size());
        state.SetIterationTime(seconds(start, Clock::now()));
    }
}

void dayBare(benchmark::State &state, Ledger &ledger)
{
    for (auto _ : state) {
        const QDate day = ledger.nextDay();
        const auto start = Clock::now();
        const std::vector<BareRow> rows = ledger.bareDay(day);
        benchmark::DoNotOptimize(rows.size());
        state.SetIterationTime(seconds(start, Clock::now()));
    }
}

// From the add to the new row in the expense day list and its total, painted.
void addInWindow(benchmark::State &state, Ledger &ledger)
{
    TForm1 *form = ledger.program->Form1.get();
    form->dtp1->setDate(ledger.sampleEntry().date);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form->cbb1->setEditText(QStringLiteral("早午晚餐"));
        form->edt1->setText(QStringLiteral("12.5"));
        form->edtExp1->setText(QStringLiteral("午饭"));
        const int before = form->lv1->rowCount();
        const QString totalBefore = form->lblHe1->text();
        const auto start = Clock::now();
        form->actAddOut->trigger();
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds(start, Clock::now()));
        if (!ledger.prompts.messages.isEmpty() || form->lv1->rowCount() != before + 1 ||
            form->lblHe1->text() == totalBefore) {
            state.SkipWithError("the add did not reach the list and the total");
            break;
        }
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
        if (day == form->dtp1->date()) day = ledger.nextDay();
        const auto start = Clock::now();
        form->dtp1->setDate(day);
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds(start, Clock::now()));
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
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A single repetition has no aggregates: its one run is the figure.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions == 1;
            if (((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") || single) &&
                !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians; // milliseconds
};

struct Options {
    std::vector<int> sizes = {10000, 100000, 1000000};
    QString ledgers = QStringLiteral("ledgers");
    int repetitions = 51;
    int slowRepetitions = 5; // backup, restore, exports and the ten-year range
};

Options takeOptions(int &argc, char **argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--sizes="))) {
            options.sizes.clear();
            for (const QString &size : arg.mid(8).split(QLatin1Char(',')))
                options.sizes.push_back(size.toInt());
        } else if (arg.startsWith(QLatin1String("--ledgers="))) {
            options.ledgers = arg.mid(10);
        } else if (arg.startsWith(QLatin1String("--slow-reps="))) {
            options.slowRepetitions = qMax(1, arg.mid(12).toInt());
        } else if (arg.startsWith(QLatin1String("--reps="))) {
            options.repetitions = qMax(1, arg.mid(7).toInt());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

std::string name(const char *operation, int entries)
{
    return std::string(operation) + "/" + std::to_string(entries);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = takeOptions(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    MedianReporter reporter;
    try {
        // Start-up runs while no other program is alive; the empty ledger's figure comes first.
        auto startup = [&](int entries) {
            const QString folder = QDir(options.ledgers).filePath(QString::number(entries));
            QElapsedTimer timer;
            timer.start();
            if (ledgergen::ensureLedger(folder, entries))
                std::printf("generated a ledger of %d entries in %.1f s\n", entries,
                            timer.elapsed() / 1000.0);
            benchscreens::registerStartup(folder, entries, options.repetitions,
                                          entries > 0 ? QDir(options.ledgers).filePath(QStringLiteral("0"))
                                                      : QString());
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::ClearRegisteredBenchmarks();
            return folder;
        };
        startup(0);
        for (int entries : options.sizes) {
            Ledger ledger(startup(entries), entries);
            const std::pair<const char *, void (*)(benchmark::State &, Ledger &)> operations[] = {
                {"add/store", addThroughStore},     {"add/bare", addBare},
                {"daylist/store", dayThroughStore}, {"daylist/bare", dayBare},
                {"window/add", addInWindow},        {"window/datechange", dateChangeInWindow},
            };
            for (const auto &[operation, function] : operations) {
                benchmark::RegisterBenchmark(name(operation, entries).c_str(), function, std::ref(ledger))
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(options.repetitions)
                    ->ReportAggregatesOnly(true)
                    ->Unit(benchmark::kMillisecond);
            }
            benchoverview::registerOverview(*ledger.program,
                                            QDir(options.ledgers).filePath(QString::number(entries)), entries,
                                            options.repetitions, options.slowRepetitions);
            benchscreens::registerScreens(*ledger.program,
                                          QDir(options.ledgers).filePath(QString::number(entries)), entries,
                                          options.repetitions, options.slowRepetitions);
            benchdelete::registerDelete(*ledger.program,
                                        QDir(options.ledgers).filePath(QString::number(entries)), entries,
                                        options.repetitions, options.slowRepetitions);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::ClearRegisteredBenchmarks();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();

    auto median = [&reporter](const std::string &key) {
        const auto it = reporter.medians.find(key);
        return it == reporter.medians.end() ? -1.0 : it->second;
    };
    std::printf("\nMedians of single operations, %d repetitions each (targets are reported, not enforced)\n",
                options.repetitions);
    std::printf("%-9s %-34s %12s %12s %8s  %s\n", "entries", "operation", "program ms", "bare ms", "ratio",
                "target");
    for (int entries : options.sizes) {
        const struct {
            const char *label, *program, *bare;
            double limit;
        } pairs[] = {{"add an entry (id + insert + commit)", "add/store", "add/bare", 2.0},
                     {"load a day list", "daylist/store", "daylist/bare", 3.0}};
        for (const auto &pair : pairs) {
            const double program = median(name(pair.program, entries));
            const double bare = median(name(pair.bare, entries));
            if (program < 0) continue; // not run: filtered out, or failed
            const double ratio = bare > 0 ? program / bare : 0;
            std::printf("%-9d %-34s %12.4f %12.4f %7.2fx  <= %.0fx %s\n", entries, pair.label, program, bare,
                        ratio, pair.limit, ratio <= pair.limit ? "met" : "MISSED");
        }
        const struct {
            const char *label, *key;
        } window[] = {{"window: add -> row and total", "window/add"},
                      {"window: date change -> list", "window/datechange"}};
        for (const auto &op : window) {
            const double ms = median(name(op.key, entries));
            if (ms < 0) continue;
            std::printf("%-9d %-34s %12.4f %12s %8s  < 20 ms %s\n", entries, op.label, ms, "", "",
                        ms >= 0 && ms < 20 ? "met" : "MISSED");
        }
    }
    benchscreens::printSummary(reporter.medians, options.sizes);
    benchdelete::printSummary(reporter.medians, options.sizes);
    benchoverview::printSummary(reporter.medians, options.sizes);
    return 0;
}
