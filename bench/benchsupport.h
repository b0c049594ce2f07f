#pragma once

#include "ui/prompts.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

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
    QStringList messages;
};

// Throws with the engine's words when a bare C API call failed.
void check(sqlite3 *db, int rc, const char *what);

// An operation's name for one ledger size: "operation/entries".
std::string key(const std::string &operation, int entries);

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

// The largest memory figure seen of each step over its repetitions, in the order first seen.
class MemoryNotes
{
public:
    void note(const std::string &label, double mib);
    bool empty() const { return m_notes.empty(); }
    const std::vector<std::pair<std::string, double>> &all() const { return m_notes; }

private:
    std::vector<std::pair<std::string, double>> m_notes;
};

} // namespace benchsupport
