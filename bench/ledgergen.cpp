#include "bench/ledgergen.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "categories/categoryfile.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace ledgergen
{
namespace
{

// Bumped whenever the generated content changes, so that cached ledgers are made again.
const QByteArray kMarker = "qinghe-bench-ledger v3 ";

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3 *db, const std::string &sql)
{
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
    return stmt;
}

std::vector<std::string> nonBlank(const QStringList &items)
{
    std::vector<std::string> result;
    for (const QString &item : items) {
        if (!item.trimmed().isEmpty()) result.push_back(item.toStdString());
    }
    return result;
}

long long readNumber(sqlite3 *db, const char *sql)
{
    long long number = -1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        number = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return number;
}

// A kept ledger is used again only when it has every entry and the program's current schema: an
// older one would be upgraded by the first run that opens it, and measured half-way through that.
bool isComplete(const QString &path, int entries)
{
    sqlite3 *db = nullptr;
    bool complete = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        complete = readNumber(db, "PRAGMA user_version") == LedgerDatabase::kSchemaVersion &&
                   readNumber(db, "SELECT count(*) FROM listgd") == entries;
    }
    sqlite3_close(db);
    return complete;
}

std::vector<std::string> namesAndStatements(sqlite3 *db, const char *sql, std::vector<std::string> &names)
{
    std::vector<std::string> statements;
    sqlite3_stmt *list = prepare(db, sql);
    while (sqlite3_step(list) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        statements.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
    }
    sqlite3_finalize(list);
    return statements;
}

void generate(const QString &path, int entries, Layout layout)
{
    LedgerDatabase::createFile(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    try {
        // Only for generating: the file is thrown away if this stops half-way.
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "PRAGMA journal_mode = MEMORY");
        exec(db, "PRAGMA cache_size = -262144");
        exec(db, "PRAGMA foreign_keys = ON");

        // Secondary indexes are built once at the end, which is much faster than row by row.
        std::vector<std::string> indexNames;
        const std::vector<std::string> indexes =
            namesAndStatements(db,
                               "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                               "tbl_name = 'listgd' AND sql IS NOT NULL AND sql NOT LIKE '%UNIQUE%'",
                               indexNames);
        for (const std::string &name : indexNames)
            exec(db, "DROP INDEX " + name);
        // So are the free-id ranges and the entry count: the triggers that keep them cost a few
        // look-ups per row, which is most of the time at a million rows. They are made again
        // afterwards and the program's own rebuild fills both tables, exactly as an add would
        // have left them.
        std::vector<std::string> triggerNames;
        const std::vector<std::string> triggers = namesAndStatements(
            db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'listgd'",
            triggerNames);
        for (const std::string &name : triggerNames)
            exec(db, "DROP TRIGGER " + name);

        exec(db, "BEGIN");
        sqlite3_stmt *user = prepare(db, "INSERT INTO usergd(userid, username, pass) VALUES(?, ?, '')");
        for (int u = 1; u <= kUsers; ++u) {
            const std::string name = QStringLiteral("用户%1").arg(u).toStdString();
            sqlite3_bind_int(user, 1, u);
            sqlite3_bind_text(user, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            check(db, sqlite3_step(user), "insert user");
            sqlite3_reset(user);
        }
        sqlite3_finalize(user);

        const std::vector<std::string> expenseItems = nonBlank(categories::defaultExpenseList());
        const std::vector<std::string> incomeItems = nonBlank(categories::defaultIncomeList());
        const std::vector<std::string> remarks = {"",     "",         "",       "午饭", "地铁",      "超市",
                                                  "网购", "给孩子的", "老朋友", "月初", "丈母娘给的"};
        std::vector<std::string> days;
        for (int d = 0; d < kDays; ++d)
            days.push_back(dates::toSql(kFirstDay.addDays(d)).toStdString());

        std::mt19937 random(20110426);
        const int freed = entries / 100;
        const int total = entries + freed;
        sqlite3_stmt *insert =
            prepare(db, "INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney, "
                        "theexp) VALUES(?, ?, ?, ?, ?, ?, ?)");
        // The dates are drawn first: in date order, ids rise with the days as the smallest free id
        // hands them out to a family typing day by day.
        std::vector<int> dayOf(size_t(total) + 1);
        for (int id = 1; id <= total; ++id)
            dayOf[size_t(id)] = int(random() % days.size());
        if (layout == Layout::ByDate) std::sort(dayOf.begin() + 1, dayOf.end());
        for (int id = 1; id <= total; ++id) {
            const bool income = random() % 10 < 3;
            const std::vector<std::string> &items = income ? incomeItems : expenseItems;
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_int(insert, 2, income ? 2 : 1);
            sqlite3_bind_int(insert, 3, int(random() % kUsers) + 1);
            sqlite3_bind_text(insert, 4, days[size_t(dayOf[size_t(id)])].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, items[random() % items.size()].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 6, Cents(random() % (income ? 1000000 : 50000) + 1).toAmount());
            sqlite3_bind_text(insert, 7, remarks[random() % remarks.size()].c_str(), -1, SQLITE_STATIC);
            check(db, sqlite3_step(insert), "insert entry");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);

        // Deleting, not skipping: the ids a real ledger has freed are scattered below the highest.
        sqlite3_stmt *remove = prepare(db, "DELETE FROM listgd WHERE listid = ?");
        std::uniform_int_distribution<int> anyId(1, qMax(1, total - 1));
        for (int left = freed; left > 0;) {
            sqlite3_bind_int(remove, 1, anyId(random));
            check(db, sqlite3_step(remove), "delete entry");
            left -= sqlite3_changes(db);
            sqlite3_reset(remove);
        }
        sqlite3_finalize(remove);
        exec(db, "COMMIT");
        for (const std::string &sql : indexes)
            exec(db, sql);
        for (const std::string &sql : triggers)
            exec(db, sql);
        sqlite3_close(db);
        db = nullptr;

        LedgerDatabase ledger(QStringLiteral("qinghe-bench-generate"));
        ledger.open(path);
        ledger.rebuildEntryIdGaps();
        if (!ledger.entryIdGapsAreComplete())
            throw std::runtime_error("the free-id ranges of " + path.toStdString() + " are not complete");
        ledger.close();
    } catch (const AppError &e) {
        sqlite3_close(db);
        QFile::remove(path);
        throw std::runtime_error(e.message().toStdString());
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
}

} // namespace

const char *layoutName(Layout layout)
{
    return layout == Layout::ByDate ? "by-date" : "random";
}

bool ensureLedger(const QString &folder, int entries, Layout layout)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/db.mdb");
    const QString markerPath = folder + QStringLiteral("/ledger.txt");
    QFile marker(markerPath);
    const QByteArray expected = kMarker + QByteArray::number(entries) + ' ' + layoutName(layout);
    if (marker.open(QIODevice::ReadOnly) && marker.readAll().trimmed() == expected &&
        isComplete(path, entries))
        return false;
    marker.close();
    QFile::remove(markerPath);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    generate(path, entries, layout);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write(expected + '\n') < 0)
        throw std::runtime_error("cannot write " + markerPath.toStdString());
    return true;
}

} // namespace ledgergen
