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
    sqlite3_int64 rowid;
    int id, type, user;
    std::string date, item;
    double money;
    std::string remark;
};

// Two bare connections of the ledger: one deletes as the comparison, the other reads the rows
// first and puts them back after every delete, so that both timed deletes meet a page cache that
// another connection's commit has just made stale.
class Bare
{
public:
    explicit Bare(const QString &path)
    {
        for (sqlite3 **db : {&m_deleter, &m_restorer}) {
            check(*db,
                  sqlite3_open_v2(QFile::encodeName(path).constData(), db, SQLITE_OPEN_READWRITE, nullptr),
                  "open");
            // The program's settings: foreign keys, full sync, the default rollback journal.
            for (const char *pragma :
                 {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL", "PRAGMA busy_timeout = 10000"})
                check(*db, sqlite3_exec(*db, pragma, nullptr, nullptr, nullptr), pragma);
        }
        m_delete = prepare(m_deleter, "DELETE FROM listgd WHERE listid = ?");
        m_insert = prepare(m_restorer, "INSERT INTO listgd(rowid, listid, listtype, userid, thedate, theitem,"
                                       " themoney, theexp) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        m_read =
            prepare(m_restorer, "SELECT rowid, listid, listtype, userid, thedate, theitem, themoney, theexp"
                                " FROM listgd WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                                " ORDER BY rowid");
        m_count = prepare(m_restorer, "SELECT count(*) FROM listgd WHERE userid = ? AND thedate >= ?"
                                      " AND thedate <= ?");
    }
    ~Bare()
    {
        for (sqlite3_stmt *stmt : {m_delete, m_insert, m_read, m_count})
            sqlite3_finalize(stmt);
        sqlite3_close(m_deleter);
        sqlite3_close(m_restorer);
    }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    std::vector<StoredEntry> read(int user, QDate from, QDate to)
    {
        bindRange(m_read, user, from, to);
        std::vector<StoredEntry> rows;
        int rc;
        while ((rc = sqlite3_step(m_read)) == SQLITE_ROW) {
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_read, column)),
                                   size_t(sqlite3_column_bytes(m_read, column)));
            };
            rows.push_back(StoredEntry{sqlite3_column_int64(m_read, 0), sqlite3_column_int(m_read, 1),
                                       sqlite3_column_int(m_read, 2), sqlite3_column_int(m_read, 3), text(4),
                                       text(5), sqlite3_column_double(m_read, 6), text(7)});
        }
        sqlite3_reset(m_read);
        check(m_restorer, rc, "read the rows");
        return rows;
    }

    int count(int user, QDate from, QDate to)
    {
        bindRange(m_count, user, from, to);
        check(m_restorer, sqlite3_step(m_count), "count the rows");
        const int n = sqlite3_column_int(m_count, 0);
        sqlite3_reset(m_count);
        return n;
    }

    // The same ids deleted in one transaction, each by the id alone.
    void erase(const std::vector<StoredEntry> &rows)
    {
        check(m_deleter, sqlite3_exec(m_deleter, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        for (const StoredEntry &row : rows) {
            sqlite3_bind_int(m_delete, 1, row.id);
            const int rc = sqlite3_step(m_delete);
            sqlite3_reset(m_delete);
            check(m_deleter, rc, "delete");
        }
        check(m_deleter, sqlite3_exec(m_deleter, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }

    void restore(const std::vector<StoredEntry> &rows)
    {
        check(m_restorer, sqlite3_exec(m_restorer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        for (const StoredEntry &row : rows) {
            sqlite3_bind_int64(m_insert, 1, row.rowid);
            sqlite3_bind_int(m_insert, 2, row.id);
            sqlite3_bind_int(m_insert, 3, row.type);
            sqlite3_bind_int(m_insert, 4, row.user);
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
    static sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
        return stmt;
    }

    void bindRange(sqlite3_stmt *stmt, int user, QDate from, QDate to)
    {
        const std::string first = dates::toSql(from).toStdString(), last = dates::toSql(to).toStdString();
        sqlite3_bind_int(stmt, 1, user);
        sqlite3_bind_text(stmt, 2, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, last.c_str(), -1, SQLITE_TRANSIENT);
    }

    sqlite3 *m_deleter = nullptr;
    sqlite3 *m_restorer = nullptr;
    sqlite3_stmt *m_delete = nullptr, *m_insert = nullptr, *m_read = nullptr, *m_count = nullptr;
};

// What the summary prints beside the store's medians: the bare deletes' medians in ms and the rows
// each delete took, by benchmark name.
struct Beside {
    std::map<std::string, double> bareMs;
    std::map<std::string, int> rows;
};

Beside &beside()
{
    static Beside figures;
    return figures;
}

} // namespace

void registerDelete(Program &program, const QString &folder, int entries, int repetitions,
                    int slowRepetitions)
{
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const int user = program.session.userId();
    LedgerStore *store = &program.store;
    const struct {
        const char *name;
        QDate from, to;
    } ranges[] = {{"year", QDate(2020, 1, 1), QDate(2020, 12, 31)},
                  {"decade", ledgergen::kFirstDay, ledgergen::kFirstDay.addDays(ledgergen::kDays - 1)}};
    for (const auto &range : ranges) {
        const std::string r = range.name;
        add(key("delete/" + r, entries), r == "year" ? repetitions : slowRepetitions,
            [=](benchmark::State &state) {
                const std::vector<StoredEntry> rows = bare->read(user, range.from, range.to);
                QList<ShownEntry> shown;
                shown.reserve(qsizetype(rows.size()));
                for (const StoredEntry &row : rows)
                    shown.append(ShownEntry{row.id, row.type,
                                            dates::fromSql(QString::fromStdString(row.date)),
                                            QString::fromStdString(row.item), Cents::amountText(row.money),
                                            QString::fromStdString(row.remark)});
                const int before = bare->count(user, range.from, range.to);
                // What the windows pass: a progress that never asks to stop.
                const DeleteProgress goOn = [](qsizetype, qsizetype) { return true; };
                std::vector<double> bareTimes;
                bool storeFirst = true;
                // Each delete is checked and undone untimed; both must have emptied the range.
                auto putBack = [&](const char *who) {
                    if (bare->count(user, range.from, range.to) != 0)
                        throw std::runtime_error(std::string(who) + " left rows of the range");
                    bare->restore(rows);
                };
                auto timeStore = [&] {
                    const auto start = Clock::now();
                    store->deleteEntries(shown, user, goOn);
                    state.SetIterationTime(seconds(start, Clock::now()));
                    putBack("the store's delete");
                };
                auto timeBare = [&] {
                    const auto start = Clock::now();
                    bare->erase(rows);
                    bareTimes.push_back(seconds(start, Clock::now()));
                    putBack("the bare delete");
                };
                try {
                    for (auto _ : state) {
                        if (storeFirst) {
                            timeStore();
                            timeBare();
                        } else {
                            timeBare();
                            timeStore();
                        }
                        storeFirst = !storeFirst;
                    }
                } catch (const std::exception &e) {
                    state.SkipWithError(e.what());
                }
                if (bare->count(user, range.from, range.to) != before)
                    state.SkipWithError("the range's rows were not all put back");
                std::sort(bareTimes.begin(), bareTimes.end());
                if (!bareTimes.empty())
                    beside().bareMs[key("delete/" + r, entries)] = bareTimes[bareTimes.size() / 2] * 1000;
                beside().rows[key("delete/" + r, entries)] = int(rows.size());
            });
    }
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    std::printf(
        "\nDeleting a range's entries at once (medians; target for 1M entries, reported, not enforced)\n");
    std::printf("%-9s %-44s %12s %12s %8s  %s\n", "entries", "operation", "program ms", "bare ms", "ratio",
                "target");
    for (int entries : sizes) {
        for (const char *r : {"year", "decade"}) {
            const std::string name = key(std::string("delete/") + r, entries);
            const auto program = medians.find(name);
            const auto bare = beside().bareMs.find(name);
            if (program == medians.end() || bare == beside().bareMs.end() || bare->second <= 0) continue;
            const double ratio = program->second / bare->second;
            const std::string label = std::string("delete a ") +
                                      (std::string(r) == "year" ? "year" : "decade") + " (" +
                                      std::to_string(beside().rows[name]) + " rows)";
            const std::string verdict =
                entries == 1000000 ? (ratio <= 1.5 ? "<= 1.5x met" : "<= 1.5x MISSED") : "(<= 1.5x at 1M)";
            std::printf("%-9d %-44s %12.3f %12.3f %7.2fx  %s\n", entries, label.c_str(), program->second,
                        bare->second, ratio, verdict.c_str());
        }
    }
}

} // namespace benchdelete
