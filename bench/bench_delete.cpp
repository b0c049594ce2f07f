/*
 * Times deleting all of one user's entries in a range, a year and the whole ledger, through the
 * store against a bare DELETE by id inside one transaction. setUp reads the range's rows once,
 * untimed, both as stored and in the form the store takes. After every timed delete, putBack
 * checks that the range is empty, inserts the rows again under their rowids, empties the recycle
 * bin and checks the count. Both sides of a range share one RangeRows and the one Bare, so setUp
 * must run before the first timed call.
 */
#include "bench/bench_delete.h"

#include "app/program.h"
#include "base/cents.h"
#include "base/dates.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "store/ledgerstore.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace benchdelete
{
namespace
{

using namespace benchsupport;

// An entry as stored, with its rowid, so that it can be put back exactly where it was.
struct StoredEntry {
    // Reused on insert, so restored rows keep their rowids and their order.
    sqlite3_int64 rowid;
    int id, type, user;
    std::string date, item;
    // The amount as SQLite holds it, written back unchanged.
    double money;
    std::string remark;
};

// Two bare connections of the ledger: one deletes as the comparison, the other reads the rows
// first and puts them back after every delete, so that both timed deletes meet a page cache that
// another connection's commit has just made stale.
class Bare
{
public:
    // Both connections are on the same file. Each statement is prepared on the connection that
    // runs it.
    explicit Bare(const QString &path)
    {
        m_deleter = openBare(path);
        m_restorer = openBare(path);
        // Matches by listid alone, not by user or date.
        m_delete = prepareBare(m_deleter, "DELETE FROM listgd WHERE listid = ?");
        m_insert =
            prepareBare(m_restorer, "INSERT INTO listgd(rowid, listid, listtype, userid, thedate, theitem,"
                                    " themoney, theexp) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        // Date bounds are inclusive. Rows come back in rowid order, which restore keeps when it
        // inserts them.
        m_read = prepareBare(m_restorer,
                             "SELECT rowid, listid, listtype, userid, thedate, theitem, themoney, theexp"
                             " FROM listgd WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                             " ORDER BY rowid");
        // The same range as m_read, so the counts and the rows read agree.
        m_count = prepareBare(m_restorer, "SELECT count(*) FROM listgd WHERE userid = ? AND thedate >= ?"
                                          " AND thedate <= ?");
    }
    // Finalizes the statements before closing the connections.
    ~Bare()
    {
        for (sqlite3_stmt *stmt : {m_delete, m_insert, m_read, m_count})
            sqlite3_finalize(stmt);
        sqlite3_close(m_deleter);
        sqlite3_close(m_restorer);
    }
    // A copy would release the same handles twice.
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    std::vector<StoredEntry> read(int user, QDate from, QDate to)
    {
        bindRange(m_read, user, from, to);
        std::vector<StoredEntry> rows;
        int rc;
        // Stepping stops at the first code other than SQLITE_ROW. That is SQLITE_DONE after the
        // last row, or an error.
        while ((rc = sqlite3_step(m_read)) == SQLITE_ROW) {
            // The string is built from the column's byte count, taken after sqlite3_column_text.
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_read, column)),
                                   size_t(sqlite3_column_bytes(m_read, column)));
            };
            rows.push_back(StoredEntry{sqlite3_column_int64(m_read, 0), sqlite3_column_int(m_read, 1),
                                       sqlite3_column_int(m_read, 2), sqlite3_column_int(m_read, 3), text(4),
                                       text(5), sqlite3_column_double(m_read, 6), text(7)});
        }
        // Resets before the check, so the statement stays usable whatever the result.
        sqlite3_reset(m_read);
        // Receives SQLITE_DONE when all rows were read, or the error that ended the loop.
        check(m_restorer, rc, "read the rows");
        return rows;
    }

    int count(int user, QDate from, QDate to)
    {
        bindRange(m_count, user, from, to);
        check(m_restorer, sqlite3_step(m_count), "count the rows");
        // count(*) always yields one row, so column 0 is read after a single step.
        const int n = sqlite3_column_int(m_count, 0);
        sqlite3_reset(m_count);
        return n;
    }

    // The same ids deleted in one transaction, each by the id alone.
    void erase(const std::vector<StoredEntry> &rows)
    {
        // IMMEDIATE takes the write lock before the first delete.
        check(m_deleter, sqlite3_exec(m_deleter, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        for (const StoredEntry &row : rows) {
            sqlite3_bind_int(m_delete, 1, row.id);
            const int rc = sqlite3_step(m_delete);
            sqlite3_reset(m_delete);
            // Each step's code is checked right after its reset.
            check(m_deleter, rc, "delete");
        }
        check(m_deleter, sqlite3_exec(m_deleter, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }

    void restore(const std::vector<StoredEntry> &rows)
    {
        // One transaction covers the emptying of the bin and every insert.
        check(m_restorer, sqlite3_exec(m_restorer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        // The recycle bin's rows that the program's delete kept go too: every repetition meets the
        // same bin.
        check(m_restorer, sqlite3_exec(m_restorer, "DELETE FROM qinghe_bin", nullptr, nullptr, nullptr),
              "empty the bin");
        for (const StoredEntry &row : rows) {
            // The explicit rowid is bound in slot 1.
            sqlite3_bind_int64(m_insert, 1, row.rowid);
            sqlite3_bind_int(m_insert, 2, row.id);
            sqlite3_bind_int(m_insert, 3, row.type);
            sqlite3_bind_int(m_insert, 4, row.user);
            // SQLITE_STATIC holds because the rows' strings outlive each step and its reset.
            sqlite3_bind_text(m_insert, 5, row.date.data(), int(row.date.size()), SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 6, row.item.data(), int(row.item.size()), SQLITE_STATIC);
            sqlite3_bind_double(m_insert, 7, row.money);
            sqlite3_bind_text(m_insert, 8, row.remark.data(), int(row.remark.size()), SQLITE_STATIC);
            const int rc = sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            check(m_restorer, rc, "put back");
        }
        check(m_restorer, sqlite3_exec(m_restorer, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }

private:
    // The deleter runs only the timed bare delete; the restorer runs all untimed reads, counts and
    // restores.
    sqlite3 *m_deleter = nullptr;
    sqlite3 *m_restorer = nullptr;
    sqlite3_stmt *m_delete = nullptr, *m_insert = nullptr, *m_read = nullptr, *m_count = nullptr;
};

// The rows of a range as read once, untimed, the first time a repetition needs them.
struct RangeRows {
    // Read in rowid order, then erased by the bare side and inserted again by restore.
    std::vector<StoredEntry> stored;
    // The same rows, handed to the store's delete.
    QList<ShownEntry> shown;
    // Stays -1 until setUp has read the range, which makes the read happen once.
    int before = -1;
};

} // namespace

void registerDelete(Program &program, const QString &folder, int entries, int repetitions,
                    int slowRepetitions)
{
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const int user = program.session.userId();
    LedgerStore *store = &program.store;
    // The year is 2020. The second range runs from ledgergen::kFirstDay over kDays days, the last
    // day included.
    const struct {
        const char *name;
        QDate from, to;
    } ranges[] = {{"year", QDate(2020, 1, 1), QDate(2020, 12, 31)},
                  {"decade", ledgergen::kFirstDay, ledgergen::kFirstDay.addDays(ledgergen::kDays - 1)}};
    for (const auto &range : ranges) {
        const std::string r = range.name;
        const std::string name = key("delete/" + r, entries);
        const QDate from = range.from, to = range.to;
        // Shared by the range's setUp, its program side and its bare side.
        auto rows = std::make_shared<RangeRows>();
        // Each delete is checked and undone untimed; both must have emptied the range.
        auto putBack = [bare, rows, user, from, to] {
            // The range must be empty after the timed delete, whichever side made it.
            if (bare->count(user, from, to) != 0) return false;
            bare->restore(rows->stored);
            // The count must match the one taken before the first delete.
            return bare->count(user, from, to) == rows->before;
        };
        TimedPair pair;
        pair.setUp = [bare, rows, user, from, to, name] {
            // Already read: later repetitions reuse the rows.
            if (rows->before >= 0) return;
            rows->stored = bare->read(user, from, to);
            for (const StoredEntry &row : rows->stored)
                rows->shown.append(ShownEntry{row.id, row.type,
                                              dates::fromSql(QString::fromStdString(row.date)),
                                              QString::fromStdString(row.item), Cents::amountText(row.money),
                                              QString::fromStdString(row.remark)});
            // Counted separately from the rows read, as the figure putBack compares against.
            rows->before = bare->count(user, from, to);
            // Recorded for the summaries, including bench_bin's line for deleting a year.
            rowCounts()[name] = int(rows->stored.size());
        };
        pair.program = [store, rows, user, putBack] {
            // What the windows pass: a progress that never asks to stop.
            const DeleteProgress goOn = [](qsizetype, qsizetype) { return true; };
            const auto start = Clock::now();
            // The whole range goes in one call.
            store->deleteEntries(rows->shown, user, goOn);
            const double taken = seconds(start, Clock::now());
            return putBack() ? taken : -1.0;
        };
        pair.bare = [bare, rows, putBack] {
            const auto start = Clock::now();
            bare->erase(rows->stored);
            const double taken = seconds(start, Clock::now());
            return putBack() ? taken : -1.0;
        };
        pair.failure = "the store's delete left rows of the range, or they were not all put back";
        // The year runs repetitions times; the whole ledger runs slowRepetitions times.
        addPair(name, r == "year" ? repetitions : slowRepetitions, std::move(pair));
    }
}

// A size whose figures are missing is skipped. The target is met only when a bare median exists
// and the program's median is at most 1.5 times it.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    printHeader("Deleting a range's entries at once");
    for (int entries : sizes) {
        for (const char *r : {"year", "decade"}) {
            const std::string name = key(std::string("delete/") + r, entries);
            const auto program = medians.find(name);
            if (program == medians.end()) continue;
            const double bare = bareMedian(name);
            // The label carries the number of rows read in setUp, for example "delete a year
            // (25000 rows)".
            const std::string label = std::string("delete ") +
                                      (std::string(r) == "year" ? "a year" : "ten years") + " (" +
                                      std::to_string(rowCounts()[name]) + " rows)";
            printLine(entries, label, program->second, bare, "<= 1.5x bare",
                      bare > 0 && program->second <= 1.5 * bare);
        }
    }
}

} // namespace benchdelete
