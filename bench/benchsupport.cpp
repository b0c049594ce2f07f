#include "bench/benchsupport.h"

#include <algorithm>
#include <sqlite3.h>
#include <stdexcept>

namespace benchsupport
{

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

std::string key(const std::string &operation, int entries)
{
    return operation + "/" + std::to_string(entries);
}

void MemoryNotes::note(const std::string &label, double mib)
{
    if (mib < 0) return;
    for (auto &known : m_notes) {
        if (known.first == label) {
            known.second = std::max(known.second, mib);
            return;
        }
    }
    m_notes.emplace_back(label, mib);
}

} // namespace benchsupport
