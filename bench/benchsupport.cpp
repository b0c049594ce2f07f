#include "bench/benchsupport.h"

#include "base/dates.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace benchsupport
{
namespace
{

ledgergen::Layout &layoutNow()
{
    // A function-local static is set up on first use, so a caller from another file's static
    // initializer still finds it ready. It starts in date order until setLayout changes it.
    static ledgergen::Layout layout = ledgergen::Layout::ByDate;
    return layout;
}

std::map<std::string, std::vector<double>> &bareTimes()
{
    // The bare side's seconds for each benchmark name, collected across all repetitions of that
    // name.
    static std::map<std::string, std::vector<double>> times;
    return times;
}

} // namespace

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void check(sqlite3 *db, int rc, const char *what)
{
    // SQLITE_DONE and SQLITE_ROW are normal results of sqlite3_step, so only other codes throw.
    // The message comes from the connection's latest error.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3 *openBare(const QString &path)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing ledger file fails to open instead of being created
    // empty.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    try {
        check(db, rc, "open");
        for (const char *pragma :
             {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA busy_timeout = 10000"})
            check(db, sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), pragma);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

sqlite3_stmt *prepareBare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // The SQL text itself is the error label, so a failure names the statement that would not
    // prepare.
    check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
    return stmt;
}

void setLayout(ledgergen::Layout layout)
{
    layoutNow() = layout;
}

ledgergen::Layout currentLayout()
{
    return layoutNow();
}

std::string key(const std::string &operation, int entries)
{
    // For example, key("list", 1000000) in date order gives "list/1000000/by-date".
    return operation + "/" + std::to_string(entries) + "/" + ledgergen::layoutName(layoutNow());
}

QString ledgerFolder(const QString &root, int entries)
{
    const QString name = QString::number(entries);
    // For 5000 entries this gives root/5000 in date order and root/5000-random otherwise.
    return QDir(root).filePath(layoutNow() == ledgergen::Layout::ByDate ? name
                                                                        : name + QStringLiteral("-random"));
}

void addPair(const std::string &name, int repetitions, TimedPair pair)
{
    // Discards bare times left under the same name, so bareMedian only sees this registration's
    // runs.
    bareTimes().erase(name);
    // Each repetition is a call of its own: the turn lives across them, or every repetition would
    // start with the same side.
    auto turn = std::make_shared<long>(0);
    add(name, repetitions, [name, turn, pair = std::move(pair)](benchmark::State &state) {
        if (pair.setUp) pair.setUp();
        for (auto _ : state) {
            if (pair.next) pair.next();
            double program = -1, bare = -1;
            // Even turns run the program first and odd turns the bare side first. For turns 0, 1,
            // 2 the order is program, bare, then bare, program, then program, bare. The second
            // side only runs when the first succeeded.
            if ((*turn)++ % 2 == 0) {
                program = pair.program();
                if (program >= 0) bare = pair.bare();
            } else {
                bare = pair.bare();
                if (bare >= 0) program = pair.program();
            }
            // A failed side ends the repetition, and neither time of that iteration is kept.
            if (program < 0 || bare < 0) {
                state.SkipWithError(program < 0 ? pair.failure.c_str() : "the bare side failed");
                break;
            }
            // Only the program's time goes to Google Benchmark. The bare time is stored in seconds
            // for bareMedian and shown in ms as the bare_ms counter.
            state.SetIterationTime(program);
            bareTimes()[name].push_back(bare);
            state.counters["bare_ms"] = bare * 1000;
        }
    });
}

double bareMedian(const std::string &name)
{
    const auto found = bareTimes().find(name);
    if (found == bareTimes().end() || found->second.empty()) return -1;
    // Sorts a copy, so the recorded order of the times stays as it was.
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    // As Google Benchmark takes its own median: the mean of the two middle ones of an even count.
    const double median = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    // Times are stored in seconds and the result is in ms. For example, 0.030, 0.010, 0.020, 0.012
    // sorts to 0.010, 0.012, 0.020, 0.030; the count is even, so the median is (0.012 + 0.020) / 2
    // = 0.016 s, returned as 16.
    return median * 1000;
}

std::string verdict(int entries, const std::string &target, bool met)
{
    if (target.empty()) return {};
    // At any size other than 1,000,000 the target is only shown, in parentheses with " at 1M"
    // appended.
    if (entries != 1000000) return "(" + target + " at 1M)";
    // Only the date-order 1M ledger prints "MISSED" in capitals. The random layout's outcome is
    // put in parentheses as the worst case.
    if (layoutNow() == ledgergen::Layout::ByDate) return target + (met ? " met" : " MISSED");
    return "(worst case: " + target + (met ? " met" : " missed") + ")";
}

void printHeader(const std::string &title)
{
    std::printf("\n%s\n", title.c_str());
    std::printf("%-9s %-48s %12s %12s %8s  %s\n", "entries", "operation", "program ms", "bare ms", "ratio",
                "target");
}

void printLine(int entries, const std::string &label, double program, double bare, const std::string &target,
               bool met)
{
    if (program < 0) return; // not run: filtered out, or failed
    const std::string judged = verdict(entries, target, met);
    // Without a positive bare figure, the bare and ratio columns stay blank, which also avoids
    // dividing by zero.
    if (bare > 0)
        std::printf("%-9d %-48s %12.3f %12.3f %7.2fx  %s\n", entries, label.c_str(), program, bare,
                    program / bare, judged.c_str());
    else
        std::printf("%-9d %-48s %12.3f %12s %8s  %s\n", entries, label.c_str(), program, "", "",
                    judged.c_str());
}

std::map<std::string, int> &rowCounts()
{
    static std::map<std::string, int> counts;
    return counts;
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Systems without /proc cannot open this file and get "unknown".
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() < 3) return "unknown";
    // The first three fields of /proc/loadavg are the 1, 5 and 15 minute load averages.
    return (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString();
}

void MemoryNotes::note(const std::string &label, double mib)
{
    if (mib < 0) return;
    // Labels are only matched within the current layout, so the same step in the other layout
    // keeps a note of its own. A repeated label keeps the larger figure.
    for (Note &known : m_notes) {
        if (known.layout == layoutNow() && known.label == label) {
            known.mib = std::max(known.mib, mib);
            return;
        }
    }
    m_notes.push_back(Note{layoutNow(), label, mib});
}

std::vector<std::pair<std::string, double>> MemoryNotes::all() const
{
    std::vector<std::pair<std::string, double>> notes;
    for (const Note &known : m_notes) {
        if (known.layout == layoutNow()) notes.emplace_back(known.label, known.mib);
    }
    return notes;
}

void bindRange(sqlite3_stmt *stmt, int user, QDate from, QDate to)
{
    const std::string first = dates::toSql(from).toStdString(), last = dates::toSql(to).toStdString();
    sqlite3_bind_int(stmt, 1, user);
    // SQLITE_TRANSIENT makes SQLite copy the text, because these local strings end with this
    // function.
    sqlite3_bind_text(stmt, 2, first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, last.c_str(), -1, SQLITE_TRANSIENT);
}

PaintCounter::PaintCounter(QWidget *viewport, std::function<bool()> counts)
    : m_viewport(viewport), m_counts(std::move(counts))
{
    // The filter is installed here and removed in the destructor, so the counter must not outlive
    // the viewport it watches.
    viewport->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    m_viewport->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    // Counts only paint events of the viewport itself, and only while the optional predicate
    // holds. Returning false passes every event on to the viewport unchanged.
    if (watched == m_viewport && event->type() == QEvent::Paint && (!m_counts || m_counts())) ++count;
    return false;
}

} // namespace benchsupport
