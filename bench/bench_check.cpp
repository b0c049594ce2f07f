#include "bench/bench_check.h"

#include "bench/benchsupport.h"
#include "check/ledgercheck.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace benchcheck
{
namespace
{

using namespace benchsupport;

// The bare side: integrity_check on a connection of its own, opened for writing as the check's is,
// since the engine evaluates the CHECKs only on such a connection.
class Bare
{
public:
    explicit Bare(const QString &path)
    {
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        check(m_db, rc, "open");
    }
    ~Bare() { sqlite3_close(m_db); }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    // Whether the engine said "ok".
    bool integrityCheck()
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &stmt, nullptr), "prepare");
        bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
                  std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") == 0;
        ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        return ok;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

void registerCheck(const QString &folder, int entries, int repetitions)
{
    const QString path = QDir(folder).filePath(QStringLiteral("db.mdb"));
    auto bare = std::make_shared<Bare>(path);
    TimedPair pair;
    pair.program = [path] {
        const auto start = Clock::now();
        // What the window passes: a progress that never asks to stop.
        const LedgerCheckFindings found = checkLedger(path, [](int) { return true; });
        const double taken = seconds(start, Clock::now());
        return found.intact() ? taken : -1.0;
    };
    pair.bare = [bare] {
        const auto start = Clock::now();
        const bool ok = bare->integrityCheck();
        const double taken = seconds(start, Clock::now());
        return ok ? taken : -1.0;
    };
    pair.failure = "the check found the generated ledger damaged";
    addPair(key("check", entries), repetitions, std::move(pair));
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    printHeader("Checking the ledger (检查数据)");
    for (int entries : sizes) {
        const std::string name = key("check", entries);
        const auto program = medians.find(name);
        if (program == medians.end()) continue;
        const double bare = bareMedian(name);
        // The engine's own check is most of it; what it takes in seconds depends on the load.
        printLine(entries, "check the whole ledger", program->second, bare, "<= 1.2x bare",
                  bare > 0 && program->second <= 1.2 * bare);
    }
}

} // namespace benchcheck
