/*
 * Times the automatic backup against bare SQLite work on the same ledger: the program's checked
 * copy up to its check against a one-step backup-API copy, the program's check against a bare
 * integrity_check, and the longest wait of a 10 ms timer while a daily snapshot runs on its worker
 * thread. The file paths live in a shared Targets held by every lambda, so they outlive
 * registerSnapshots. Each timed side returns -1 when its result is wrong, and printSummary
 * compares the medians it finds by key with the bare medians against a ratio limit.
 */
#include "bench/bench_snapshots.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "bench/benchsupport.h"
#include "snapshots/snapshotactions.h"
#include "store/backup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace benchsnapshots
{
namespace
{

using namespace benchsupport;

// The copies both sides write, removed after each one.
struct Targets {
    // program and bare are written and removed on every run; checked is made once in setUp and
    // kept, so only the check is timed.
    QString program, bare, checked;
};

void removeCopy(const QString &path)
{
    QFile::remove(path);
    // The rollback journal goes too, so no leftover journal sits beside the next copy of the same
    // name.
    QFile::remove(path + QStringLiteral("-journal"));
}

// The bare copy: SQLite's backup API in one step into a new file with no journal and no sync,
// as the program's copy is written before its check and its flush.
double bareCopy(const QString &ledger, const QString &target)
{
    // Removed first, so the backup always writes into a fresh file.
    removeCopy(target);
    sqlite3 *source = nullptr, *destination = nullptr;
    // The clock starts before either connection opens, so opening, copying and closing all count.
    const auto start = Clock::now();
    check(source,
          sqlite3_open_v2(QFile::encodeName(ledger).constData(), &source, SQLITE_OPEN_READONLY, nullptr),
          "open the ledger");
    check(destination,
          sqlite3_open_v2(QFile::encodeName(target).constData(), &destination,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          "open the copy");
    for (const char *pragma : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF"})
        check(destination, sqlite3_exec(destination, pragma, nullptr, nullptr, nullptr), pragma);
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    // A step of -1 copies every page in one call and reports SQLITE_DONE when done; a failed init
    // leaves a null handle, and SQLITE_ERROR stands in so the run returns -1.
    const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    sqlite3_close(destination);
    sqlite3_close(source);
    // Taken after both closes, so the pages still to be written on close are inside the figure.
    const double taken = seconds(start, Clock::now());
    return rc == SQLITE_DONE ? taken : -1.0;
}

// The bare check: integrity_check on a read-only connection of its own.
double bareCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    const auto start = Clock::now();
    check(db, sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
          "open the copy");
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), "integrity_check");
    // integrity_check yields a single row "ok" when it finds nothing wrong; any other first row,
    // or no row, makes the run return -1.
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
                    qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    const double taken = seconds(start, Clock::now());
    return ok ? taken : -1.0;
}

} // namespace

void registerSnapshots(Program &program, const QString &folder, int entries, int slowRepetitions)
{
    const QString ledger = QDir(folder).filePath(QStringLiteral("db.mdb"));
    auto targets = std::make_shared<Targets>();
    targets->program = QDir(folder).filePath(QStringLiteral("bench-snapshot.qhbak"));
    targets->bare = QDir(folder).filePath(QStringLiteral("bench-bare.qhbak"));
    targets->checked = QDir(folder).filePath(QStringLiteral("bench-checked.qhbak"));

    // The copy up to its check: the program's part in parts with their progress, on the connection
    // the worker opens.
    TimedPair copy;
    // Timed from start to the moment the hook reports the CheckCopy step, so the check that
    // writeCheckedCopy still runs afterwards is left out of the figure.
    copy.program = [ledger, targets, entries] {
        removeCopy(targets->program);
        Clock::time_point copied{};
        const BackupHooks hooks{{}, [&](BackupStep at) {
                                    if (at == BackupStep::CheckCopy) copied = Clock::now();
                                }};
        const auto start = Clock::now();
        // The progress callback ignores its two counts.
        const CheckedCopy made = writeCheckedCopy(ledger, targets->program, hooks, [](qint64, qint64) {});
        removeCopy(targets->program);
        // The entry count the copy reports must equal the generated ledger's, otherwise the run
        // counts as failed.
        return made.entries == entries ? seconds(start, copied) : -1.0;
    };
    copy.bare = [ledger, targets] {
        const double taken = bareCopy(ledger, targets->bare);
        removeCopy(targets->bare);
        return taken;
    };
    copy.failure = "the snapshot's check did not count the ledger's entries";
    addPair(key("snapshot/copy", entries), slowRepetitions, std::move(copy));

    // The check of one copy, made once.
    TimedPair verify;
    // The copy is made with the bare copy and only when it is absent, so every repetition of both
    // sides checks the same file.
    verify.setUp = [ledger, targets] {
        if (!QFile::exists(targets->checked) && bareCopy(ledger, targets->checked) < 0)
            throw std::runtime_error("the copy to check could not be made");
    };
    verify.program = [targets, entries] {
        const auto start = Clock::now();
        const CheckedCopy checked = checkLedgerCopy(targets->checked);
        const double taken = seconds(start, Clock::now());
        return checked.entries == entries ? taken : -1.0;
    };
    verify.bare = [targets] { return bareCheck(targets->checked); };
    verify.failure = "the program's check did not count the ledger's entries";
    addPair(key("snapshot/check", entries), slowRepetitions, std::move(verify));

    // The day's snapshot as the program runs it after the login, on its worker thread, with a 10 ms
    // timer on the window's thread: the figure is the longest wait between two of its ticks.
    Program *running = &program;
    add(key("snapshot/timergap", entries), slowRepetitions,
        [running, folder, targets](benchmark::State &state) {
            // Static, so it keeps rising across iterations and calls, and each iteration asks for
            // a different day's snapshot.
            static int day = 0;
            for (auto _ : state) {
                const QDateTime now = QDateTime(QDate(2030, 1, 1), QTime(9, 0)).addDays(day++);
                // The snapshot code sees this fixed morning as now until the clock is reset with
                // an empty function below.
                setSnapshotClock([now] { return now; });
                DailySnapshots daily(running->context, running->Form1.get());
                QEventLoop loop;
                QObject::connect(&daily, &DailySnapshots::finished, &loop, &QEventLoop::quit);
                QElapsedTimer sinceTick;
                qint64 longest = 0;
                QTimer ticks;
                ticks.setInterval(10);
                QObject::connect(&ticks, &QTimer::timeout, &loop,
                                 [&] { longest = std::max(longest, sinceTick.restart()); });
                const auto start = Clock::now();
                // Started before daily.start(), so any work start() does on this thread falls
                // inside the first gap.
                sinceTick.start();
                ticks.start();
                daily.start();
                loop.exec();
                ticks.stop();
                const double whole = seconds(start, Clock::now());
                setSnapshotClock({});
                QDir backups(QDir(folder).filePath(QStringLiteral("backups")));
                const bool made = daily.lastOutcome() == snapshots::Snapshotter::Daily::Made;
                // The backups folder is removed whether or not the snapshot was made, so the next
                // iteration starts without one.
                backups.removeRecursively();
                if (!made) {
                    // SkipWithError must be followed by leaving the state loop, hence the return.
                    state.SkipWithError("the day's snapshot was not made");
                    return;
                }
                state.counters["snapshot_s"] = whole;
                // The longest gap in ms, turned into seconds, is the iteration's time; the
                // snapshot's whole duration goes only into the counter.
                state.SetIterationTime(double(longest) / 1000.0);
            }
        });
}

// A copy median of 30 ms beside a bare one of 25 ms passes the 1.5 limit (30 <= 37.5); a pair with
// no program median is skipped, and a bare median of zero or less fails the line.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    printHeader("The automatic backup (snapshot)");
    for (int entries : sizes) {
        const struct {
            const char *name, *label, *target;
            double limit;
        } pairs[] = {{"snapshot/copy", "snapshot: the copy", "<= 1.5x bare", 1.5},
                     {"snapshot/check", "snapshot: its check", "<= 1.2x bare", 1.2}};
        for (const auto &pair : pairs) {
            const std::string name = key(pair.name, entries);
            const auto program = medians.find(name);
            if (program == medians.end()) continue;
            const double bare = bareMedian(name);
            printLine(entries, pair.label, program->second, bare, pair.target,
                      bare > 0 && program->second <= pair.limit * bare);
        }
        const auto gap = medians.find(key("snapshot/timergap", entries));
        if (gap != medians.end())
            printLine(entries, "longest gap of a 10 ms timer meanwhile", gap->second, -1, "<= 100 ms",
                      gap->second <= 100);
    }
}

} // namespace benchsnapshots
