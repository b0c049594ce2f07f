#pragma once

#include "bench/ledgergen.h"
#include "ui/prompts.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What every benchmark file of the program shares: the clock, the quiet prompts, the bare
// connection's error check, the names and the registration of the measured operations.
namespace benchsupport
{

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to);

// No window ever waits for an answer here; whatever the program would show is kept for the checks.
class QuietPrompts : public Prompts
{
public:
    void message(QWidget *, const QString &text) override { messages.append(text); }
    bool question(QWidget *, const QString &) override { return true; }
    QString saveFileName(QWidget *, const QString &) override { return QString(); }
    QString openFileName(QWidget *, const QString &) override { return QString(); }
    QString folderName(QWidget *) override { return QString(); }
    std::optional<QString> password(QWidget *, const QString &) override { return std::nullopt; }
    QStringList messages;
};

// Throws with the engine's words when a bare C API call failed.
void check(sqlite3 *db, int rc, const char *what);
// A bare connection of the ledger file at path with the program's settings: foreign keys, full sync,
// the default rollback journal, and a busy timeout. The caller closes it.
sqlite3 *openBare(const QString &path);
// A statement prepared on a bare connection; the caller finalizes it.
sqlite3_stmt *prepareBare(sqlite3 *db, const char *sql);
// Binds the user and the dates from and to, as the ledger stores them, to the first three parameters.
void bindRange(sqlite3_stmt *stmt, int user, QDate from, QDate to);

// Counts the paint events a viewport receives while `counts` says it shows what was asked for
// (always, without one), so that "painted" is checked, not assumed, and a late paint of the view as
// it was before does not count.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *viewport, std::function<bool()> counts = {});
    ~PaintCounter() override;
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_viewport;
    std::function<bool()> m_counts;
};

// The layout of the ledgers being measured, or summarised: every name and folder below carries
// it, so that the figures of the two layouts never mix. The main program sets it before each
// layout's runs and again before each layout's summary.
void setLayout(ledgergen::Layout layout);
ledgergen::Layout currentLayout();

// An operation's name for one ledger size in the current layout: "operation/entries/layout".
std::string key(const std::string &operation, int entries);

// The folder of the ledger of this size in the current layout under root: "1000000" in date
// order, "1000000-random" in random date order.
QString ledgerFolder(const QString &root, int entries);

// One measured operation: its own timing, one iteration a repetition, medians in milliseconds.
template <typename Function> void add(const std::string &name, int repetitions, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

// One side of a timed pair: does its own untimed preparation and checks, times its operation
// alone and returns the seconds taken, or a negative number when the result was wrong.
using Side = std::function<double()>;

struct TimedPair {
    Side program;
    Side bare;
    // Untimed, before each iteration: what both sides then work on (a day, a month).
    std::function<void()> next = {};
    // Untimed, at the start of each repetition.
    std::function<void()> setUp = {};
    std::string failure = "the program's result is wrong";
};

// The program's operation and the bare one it rests on, timed alternately in one process: one
// right after the other, the order switching every iteration across all repetitions (program,
// bare, bare, program …), so that a change of the machine's load reaches both figures alike.
// The program's times are the benchmark's own under name; the bare ones are kept under the same
// name (bareMedian) and shown as the counter bare_ms.
void addPair(const std::string &name, int repetitions, TimedPair pair);

// The median in ms of the bare side timed beside name, or -1 when it did not run.
double bareMedian(const std::string &name);

// The target's verdict: judged on the 1M ledger in date order, for which the targets are set.
// The random layout's figure is told against it as the worst case; at the other sizes the target
// is only shown.
std::string verdict(int entries, const std::string &target, bool met);

// A summary table's title and its column headings.
void printHeader(const std::string &title);

// One line of a summary table: the program's median, the bare one beside it (or none when
// bare <= 0), their ratio and the verdict. Prints nothing when the program's figure is missing.
void printLine(int entries, const std::string &label, double program, double bare, const std::string &target,
               bool met);

// Rows counted by the bare side of a pair, by name, for the summaries: what the program's lists
// and deletes must have handled too.
std::map<std::string, int> &rowCounts();

// "1m-15m load average now" from /proc/loadavg, or "unknown".
std::string loadAverage();

// The largest memory figure seen of each step over its repetitions, in the order first seen, kept
// apart for each layout; all() gives the current layout's.
class MemoryNotes
{
public:
    void note(const std::string &label, double mib);
    bool empty() const { return all().empty(); }
    std::vector<std::pair<std::string, double>> all() const;

private:
    struct Note {
        ledgergen::Layout layout;
        std::string label;
        double mib;
    };
    std::vector<Note> m_notes;
};

} // namespace benchsupport
