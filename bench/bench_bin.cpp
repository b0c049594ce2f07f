/*
 * Times the store's single-entry delete and edit, each of which also writes a recycle-bin row,
 * against a bare SQLite delete and update of the same entry. For each iteration, next picks a day
 * and that day's first entry through the restorer connection and records how many rows the bin
 * holds. Then the program side or the bare side makes the change under the clock. Afterwards undo,
 * untimed, checks that the change landed and that the bin grew by exactly one row for the program
 * and by none for the bare side, then puts the entry back. One Bare serves both operations, and
 * each operation keeps a Current of its own, so next must run before program or bare in every
 * iteration.
 */
#include "bench/bench_bin.h"

#include "app/program.h"
#include "base/cents.h"
#include "base/dates.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "store/ledgerstore.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace benchbin
{
namespace
{

using namespace benchsupport;

// One entry as stored, with its rowid, so that it can be put back exactly where it was.
struct Sample {
    // Kept so that a deleted row is inserted again under the same rowid.
    sqlite3_int64 rowid = 0;
    // These are listid, listtype and userid.
    int id = 0, type = 0, user = 0;
    // The date is kept in thedate's SQL text form, as read.
    std::string date, item;
    double money = 0;
    // This is the theexp column.
    std::string remark;

    // Builds the row in the form the store's calls take: the date parsed from its SQL text, and
    // the amount as text through Cents::amountText.
    ShownEntry shown() const
    {
        return ShownEntry{id,
                          type,
                          dates::fromSql(QString::fromStdString(date)),
                          QString::fromStdString(item),
                          Cents::amountText(money),
                          QString::fromStdString(remark)};
    }
};

// Two bare connections: one changes the entry as the comparison, each change in a transaction of
// its own, the other picks the entries and puts them back after every change, so that both timed
// changes meet a page cache that another connection's commit has just made stale.
class Bare
{
public:
    // Opens both connections on the same file. Each statement is prepared on the connection that
    // runs it.
    explicit Bare(const QString &path)
    {
        m_writer = openBare(path);
        m_restorer = openBare(path);
        // Deletes by listid alone.
        m_delete = prepareBare(m_writer, "DELETE FROM listgd WHERE listid = ?");
        // Parameters: 1 item, 2 money, 3 remark, 4 listid, 5 userid. bindTexts fills 1 and 3.
        m_update = prepareBare(m_writer, "UPDATE listgd SET theitem = ?, themoney = ?, theexp = ?"
                                         " WHERE listid = ? AND userid = ?");
        // Finds the user's earliest entry on or after a given day.
        m_pick = prepareBare(m_restorer,
                             "SELECT rowid, listid, listtype, userid, thedate, theitem, themoney, theexp"
                             " FROM listgd WHERE userid = ? AND thedate >= ? ORDER BY thedate LIMIT 1");
        // Puts the explicit rowid back along with the columns.
        m_insert =
            prepareBare(m_restorer, "INSERT INTO listgd(rowid, listid, listtype, userid, thedate, theitem,"
                                    " themoney, theexp) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        // Uses the same parameter slots as m_update, but matches by listid only.
        m_revert = prepareBare(m_restorer,
                               "UPDATE listgd SET theitem = ?, themoney = ?, theexp = ? WHERE listid = ?");
        // Drops the bin group with the highest groupid. It runs only after a program change whose
        // single new bin row has been confirmed.
        m_dropGroup = prepareBare(m_restorer, "DELETE FROM qinghe_bin WHERE groupid ="
                                              " (SELECT max(groupid) FROM qinghe_bin)");
        // Column 0 is the bin's total row count. Column 1 counts entries that have this id and
        // this amount.
        m_count = prepareBare(m_restorer, "SELECT (SELECT count(*) FROM qinghe_bin),"
                                          " (SELECT count(*) FROM listgd WHERE listid = ? AND themoney = ?)");
    }
    // Finalizes the statements before closing the connections; sqlite3_close fails with
    // SQLITE_BUSY while statements remain.
    ~Bare()
    {
        for (sqlite3_stmt *stmt : {m_delete, m_update, m_pick, m_insert, m_revert, m_dropGroup, m_count})
            sqlite3_finalize(stmt);
        sqlite3_close(m_writer);
        sqlite3_close(m_restorer);
    }
    // A copy would finalize and close the same handles a second time.
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    Sample pick(int user, QDate from)
    {
        const std::string day = dates::toSql(from).toStdString();
        sqlite3_bind_int(m_pick, 1, user);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the day's text.
        sqlite3_bind_text(m_pick, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        Sample s;
        const int rc = sqlite3_step(m_pick);
        if (rc == SQLITE_ROW) {
            // Builds the string from the column's byte count. sqlite3_column_text is called first,
            // so the count describes that text.
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_pick, column)),
                                   size_t(sqlite3_column_bytes(m_pick, column)));
            };
            s = Sample{sqlite3_column_int64(m_pick, 0),
                       sqlite3_column_int(m_pick, 1),
                       sqlite3_column_int(m_pick, 2),
                       sqlite3_column_int(m_pick, 3),
                       text(4),
                       text(5),
                       sqlite3_column_double(m_pick, 6),
                       text(7)};
        }
        // Resets before any failure is reported, so the statement can be used again.
        sqlite3_reset(m_pick);
        // An empty result arrives as SQLITE_DONE. It is recoded to SQLITE_NOTFOUND so that check
        // counts a missing entry as a failure.
        if (rc != SQLITE_ROW) check(m_restorer, rc == SQLITE_DONE ? SQLITE_NOTFOUND : rc, "pick an entry");
        return s;
    }

    // The bin's row count, and whether the entry is there with this amount.
    std::pair<int, bool> state(const Sample &s, double money)
    {
        sqlite3_bind_int(m_count, 1, s.id);
        sqlite3_bind_double(m_count, 2, money);
        check(m_restorer, sqlite3_step(m_count), "count");
        // True only when exactly one row matches both the id and the amount.
        const std::pair<int, bool> found{sqlite3_column_int(m_count, 0), sqlite3_column_int(m_count, 1) == 1};
        sqlite3_reset(m_count);
        return found;
    }

    // The bare delete runs on the writer connection, in a transaction of its own.
    void erase(const Sample &s)
    {
        transaction(m_writer, [&] {
            sqlite3_bind_int(m_delete, 1, s.id);
            return step(m_delete);
        });
    }

    // Item and remark are bound unchanged from the sample; only the amount changes.
    void edit(const Sample &s, double money)
    {
        transaction(m_writer, [&] {
            bindTexts(m_update, s);
            sqlite3_bind_double(m_update, 2, money);
            sqlite3_bind_int(m_update, 4, s.id);
            sqlite3_bind_int(m_update, 5, s.user);
            return step(m_update);
        });
    }

    // The entry as it was, and the bin without the program's group when it wrote one.
    void putBack(const Sample &s, bool deleted, bool dropGroup)
    {
        transaction(m_restorer, [&] {
            int rc = SQLITE_DONE;
            if (deleted) {
                sqlite3_bind_int64(m_insert, 1, s.rowid);
                sqlite3_bind_int(m_insert, 2, s.id);
                sqlite3_bind_int(m_insert, 3, s.type);
                sqlite3_bind_int(m_insert, 4, s.user);
                sqlite3_bind_text(m_insert, 5, s.date.data(), int(s.date.size()), SQLITE_STATIC);
                sqlite3_bind_text(m_insert, 6, s.item.data(), int(s.item.size()), SQLITE_STATIC);
                sqlite3_bind_double(m_insert, 7, s.money);
                sqlite3_bind_text(m_insert, 8, s.remark.data(), int(s.remark.size()), SQLITE_STATIC);
                rc = step(m_insert);
            } else {
                bindTexts(m_revert, s);
                sqlite3_bind_double(m_revert, 2, s.money);
                sqlite3_bind_int(m_revert, 4, s.id);
                rc = step(m_revert);
            }
            // The group is dropped only if putting the entry back succeeded. Any other code makes
            // transaction roll both back.
            if (rc == SQLITE_DONE && dropGroup) rc = step(m_dropGroup);
            return rc;
        });
    }

private:
    // Resets right after stepping, so the prepared statement can be stepped again next time.
    static int step(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc;
    }

    // Slots 1 and 3 hold item and remark in both update statements. SQLITE_STATIC holds because
    // the Sample outlives the step.
    static void bindTexts(sqlite3_stmt *stmt, const Sample &s)
    {
        sqlite3_bind_text(stmt, 1, s.item.data(), int(s.item.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, s.remark.data(), int(s.remark.size()), SQLITE_STATIC);
    }

    // One write transaction, one flush: as the program's change.
    template <typename Write> static void transaction(sqlite3 *db, Write write)
    {
        // IMMEDIATE takes the write lock when the transaction begins, not at its first write.
        check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        const int rc = write();
        // Any result other than SQLITE_DONE rolls the transaction back, and that code goes to
        // check.
        if (rc != SQLITE_DONE) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            check(db, rc, "write");
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }

    // The writer runs only the timed bare changes; the restorer runs every untimed read and undo.
    sqlite3 *m_writer = nullptr;
    sqlite3 *m_restorer = nullptr;
    sqlite3_stmt *m_delete = nullptr, *m_update = nullptr, *m_pick = nullptr, *m_insert = nullptr,
                 *m_revert = nullptr, *m_dropGroup = nullptr, *m_count = nullptr;
};

// What next hands on to the timed side and to undo within one iteration.
struct Current {
    Sample sample;
    // The bin's row count before the change.
    int binRows = 0;
    // Counts iterations, which selects the day.
    int turn = 0;
};

} // namespace

void registerBin(Program &program, const QString &folder, int entries, int repetitions)
{
    // One Bare is shared by the delete pair and the edit pair through the captured shared_ptr.
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const int user = program.session.userId();
    LedgerStore *store = &program.store;
    for (const bool deleting : {true, false}) {
        auto current = std::make_shared<Current>();
        TimedPair pair;
        // Each iteration a day of its own across the ledger's years, its first entry.
        pair.next = [bare, current, user] {
            // The offset is 17 + (turn·97) mod (kDays − 40). Turn 0 gives day 17 and turn 1 gives
            // day 114. The offset always lies between 17 and kDays − 24.
            const QDate day =
                ledgergen::kFirstDay.addDays(17 + (current->turn++ * 97) % (ledgergen::kDays - 40));
            current->sample = bare->pick(user, day);
            // Only the bin count is used here; the entry's amount is passed just to fill the
            // query.
            current->binRows = bare->state(current->sample, current->sample.money).first;
        };
        // Checked untimed: the change happened, with a bin row from the program alone; then undone.
        const auto undo = [bare, current, deleting](bool program) {
            const Sample &s = current->sample;
            // A delete must leave no entry with the old amount. An edit must leave one with the
            // amount raised by 1. The bin must have grown by one row for the program and by none
            // for the bare side.
            const auto [binRows, present] = bare->state(s, deleting ? s.money : s.money + 1);
            if (binRows != current->binRows + (program ? 1 : 0) || present == deleting) return false;
            bare->putBack(s, deleting, program);
            // Passes only when the bin is back to its starting count and the entry is present with
            // its original amount.
            return bare->state(s, s.money) == std::make_pair(current->binRows, true);
        };
        pair.program = [store, current, user, deleting, undo] {
            // The conversion happens before the clock starts, so it is not timed.
            const ShownEntry shown = current->sample.shown();
            const auto start = Clock::now();
            if (deleting)
                store->deleteEntries({shown}, user);
            else
                store->updateEntry(shown, user, shown.item, current->sample.money + 1, shown.remark);
            const double taken = seconds(start, Clock::now());
            // -1.0 takes the place of the time when the check or the undo fails.
            return undo(true) ? taken : -1.0;
        };
        pair.bare = [bare, current, deleting, undo] {
            const auto start = Clock::now();
            if (deleting)
                bare->erase(current->sample);
            else
                bare->edit(current->sample, current->sample.money + 1);
            const double taken = seconds(start, Clock::now());
            return undo(false) ? taken : -1.0;
        };
        pair.failure = "the change or its bin row is not as expected";
        // The key holds the operation and the ledger size, for example bin/delete with entries.
        addPair(key(deleting ? "bin/delete" : "bin/edit", entries), repetitions, std::move(pair));
    }
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    // A size whose figures are missing is skipped. The target is met only when a bare median
    // exists and the program's median is at most 1.2 times it.
    printHeader("The recycle bin: a change with its bin row, beside the bare change without one");
    for (int entries : sizes) {
        for (const char *op : {"delete", "edit"}) {
            const std::string name = key(std::string("bin/") + op, entries);
            const auto program = medians.find(name);
            if (program == medians.end()) continue;
            const double bare = bareMedian(name);
            printLine(entries, std::string(op) + " one entry, with its bin row", program->second, bare,
                      "<= 1.2x bare", bare > 0 && program->second <= 1.2 * bare);
        }
        // The year of the delete bench: every row kept in the bin, its bare side without the bin.
        const std::string year = key("delete/year", entries);
        // This figure and its row count come from bench_delete's year range; the line appears only
        // if that benchmark ran.
        const auto deleted = medians.find(year);
        if (deleted != medians.end())
            printLine(entries, "delete a year (" + std::to_string(rowCounts()[year]) + " rows) with bin rows",
                      deleted->second, bareMedian(year), "< 1000 ms", deleted->second < 1000);
    }
}

} // namespace benchbin
