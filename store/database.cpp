#include "store/database.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/fileerrors.h"
#include "store/serverledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using SchemaStep = std::function<void(LedgerDatabase &)>;

// Step i brings a file from schema version i to i + 1; a new file runs them all from 0.
const std::vector<SchemaStep> &schemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        [](LedgerDatabase &db) {
            db.exec(QStringLiteral(
                "CREATE TABLE usergd("
                " userid INTEGER PRIMARY KEY,"
                " username TEXT NOT NULL CONSTRAINT username_length CHECK(length(username) <= 50),"
                " pass TEXT NOT NULL CONSTRAINT pass_length CHECK(length(pass) <= 50))"));
            db.exec(QStringLiteral(
                "CREATE TABLE listgd("
                " listid INTEGER NOT NULL CONSTRAINT listid_range"
                "  CHECK(typeof(listid) = 'integer' AND listid BETWEEN 1 AND 2147483647),"
                " listtype INTEGER NOT NULL CONSTRAINT listtype_byte"
                "  CHECK(typeof(listtype) = 'integer' AND listtype BETWEEN 0 AND 255),"
                " userid INTEGER NOT NULL,"
                " thedate TEXT NOT NULL CONSTRAINT thedate_format"
                "  CHECK(thedate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(thedate, '+0 "
                "days') IS thedate),"
                " theitem TEXT NOT NULL CONSTRAINT item_length CHECK(length(theitem) <= 50),"
                " themoney REAL NOT NULL CONSTRAINT money_number"
                "  CHECK(typeof(themoney) IN ('real', 'integer') AND themoney >= 0 AND themoney < 1e300),"
                " theexp TEXT NOT NULL,"
                " CONSTRAINT relation1 FOREIGN KEY(userid) REFERENCES usergd(userid)"
                "  ON UPDATE CASCADE ON DELETE CASCADE)"));
            db.exec(QStringLiteral("CREATE UNIQUE INDEX listgd_listid ON listgd(listid)"));
            // Covers the day lists and the per-day sums without touching the table.
            db.exec(QStringLiteral(
                "CREATE INDEX listgd_user_date ON listgd(userid, thedate, listtype, themoney)"));
            // Ids freed by deletions, so the smallest free id is one look-up instead of a scan.
            db.exec(QStringLiteral("CREATE TABLE listgd_free(listid INTEGER PRIMARY KEY)"));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_freed AFTER DELETE ON listgd BEGIN"
                                   " INSERT OR IGNORE INTO listgd_free(listid) VALUES(old.listid); END"));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_taken AFTER INSERT ON listgd BEGIN"
                                   " DELETE FROM listgd_free WHERE listid = new.listid; END"));
        },
        // Free entry ids as ranges, kept by triggers for every writer of the file (another copy of
        // the program, an import, a hand edit): a deletion frees its id, an insert takes its id out
        // of its range and records the ids it jumped over, whatever their number, in one row. The
        // smallest free id is then the first range's start, found in one look-up.
        [](LedgerDatabase &db) {
            db.exec(QStringLiteral("CREATE TABLE listgd_gaps(lo INTEGER PRIMARY KEY, hi INTEGER NOT NULL)"));
            // The number of entries, kept beside the ranges so that checking them never counts rows.
            db.exec(QStringLiteral("CREATE TABLE listgd_count(n INTEGER NOT NULL)"));
            db.exec(QStringLiteral("INSERT INTO listgd_count(n) SELECT count(*) FROM listgd"));
            // The ids the old table knew, then a check: only a table that misses gaps is rebuilt.
            db.exec(QStringLiteral("INSERT INTO listgd_gaps(lo, hi) SELECT listid, listid FROM listgd_free"
                                   " WHERE listid <= (SELECT max(listid) FROM listgd)"));
            db.exec(QStringLiteral("DROP TRIGGER listgd_freed"));
            db.exec(QStringLiteral("DROP TRIGGER listgd_taken"));
            db.exec(QStringLiteral("DROP TABLE listgd_free"));
            const auto freed = [](const char *id) {
                return QStringLiteral(
                           "INSERT INTO listgd_gaps(lo, hi) SELECT %1, %1 WHERE coalesce("
                           "(SELECT hi FROM listgd_gaps WHERE lo <= %1 ORDER BY lo DESC LIMIT 1), 0) < %1;")
                    .arg(QLatin1String(id));
            };
            const auto taken = [](const char *id) {
                const QString containing =
                    QStringLiteral("lo = (SELECT max(lo) FROM listgd_gaps WHERE lo <= %1)")
                        .arg(QLatin1String(id));
                const QString below =
                    QStringLiteral("coalesce((SELECT max(listid) FROM listgd WHERE listid < %1), 0)")
                        .arg(QLatin1String(id));
                return QStringLiteral(
                           "INSERT INTO listgd_gaps(lo, hi) SELECT %1 + 1, hi FROM listgd_gaps"
                           " WHERE %2 AND hi > %1;"
                           " UPDATE listgd_gaps SET hi = %1 - 1 WHERE %2 AND hi >= %1;"
                           " DELETE FROM listgd_gaps WHERE lo = %1 AND hi < lo;"
                           " DELETE FROM listgd_gaps WHERE lo > %3 AND lo < %1;"
                           " INSERT INTO listgd_gaps(lo, hi) SELECT %3 + 1, %1 - 1 WHERE %3 + 1 <= %1 - 1;")
                    .arg(QLatin1String(id), containing, below);
            };
            db.exec(QStringLiteral("CREATE TRIGGER listgd_freed AFTER DELETE ON listgd BEGIN %1"
                                   " UPDATE listgd_count SET n = n - 1; END")
                        .arg(freed("old.listid")));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_taken AFTER INSERT ON listgd BEGIN %1"
                                   " UPDATE listgd_count SET n = n + 1; END")
                        .arg(taken("new.listid")));
            db.exec(QStringLiteral("CREATE TRIGGER listgd_moved AFTER UPDATE OF listid ON listgd"
                                   " WHEN new.listid IS NOT old.listid BEGIN %1 %2 END")
                        .arg(freed("old.listid"), taken("new.listid")));
            if (!db.entryIdGapsAreComplete()) db.rebuildEntryIdGaps();
        },
        // Covers the charts' sums per item of one type over a range, so that they read the index
        // alone instead of every matching row of the table (ten years of a million entries: 0.7 s
        // before, 0.07 s with it). Made only where missing: a ledger may have had it made by hand.
        [](LedgerDatabase &db) {
            db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS listgd_user_type_date"
                                   " ON listgd(userid, listtype, thedate, theitem, themoney)"));
        },
    };
    return steps;
}

struct ExtensionStep {
    const char *name;
    SchemaStep run;
};

// Tables of the program's own added beyond schema version 3: an older program still opens the
// file and leaves them alone. Each runs once, recorded by name in qinghe_steps; never reorder or
// rename one, only append.
const std::vector<ExtensionStep> &extensionSteps()
{
    static const std::vector<ExtensionStep> steps = {
        // A mark of the ledger's content that every restore changes, so that another copy of the
        // program with the file open learns that its user and lists belong to a ledger that is gone.
        {"ledger_generation",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral("CREATE TABLE qinghe_generation(generation INTEGER NOT NULL)"));
             db.execute(QStringLiteral("INSERT INTO qinghe_generation(generation) VALUES(?)"),
                        {LedgerDatabase::newLedgerGeneration()});
         }},
        // Imported bills. Where an entry came from is a side table keyed by the entry's id, not
        // columns of listgd: an older program, a tool or a hand-written statement may insert into
        // listgd by position or read it with *, and seven columns must stay seven. Triggers keep
        // it right for every writer: an entry's row goes with the entry (so a reused id never
        // inherits it) and a change of what was imported marks it edited. Batches, the order
        // numbers a user imported (kept after their entries are deleted, so that they still count
        // as imported) and the item rules go with their user. Made only where missing: the step
        // may run again on a ledger whose record of steps was lost.
        {"imports",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_batches("
                 " batchid INTEGER PRIMARY KEY,"
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " importedat TEXT NOT NULL, filename TEXT NOT NULL, kind INTEGER NOT NULL,"
                 " entrycount INTEGER NOT NULL, skippedcount INTEGER NOT NULL)"));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_entries("
                 " listid INTEGER PRIMARY KEY,"
                 " batchid INTEGER NOT NULL REFERENCES qinghe_import_batches(batchid) ON DELETE CASCADE,"
                 " kind INTEGER NOT NULL, ordernumber TEXT CHECK(ordernumber <> ''),"
                 " edited INTEGER NOT NULL DEFAULT 0)"));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_orders("
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " kind INTEGER NOT NULL, ordernumber TEXT NOT NULL CHECK(ordernumber <> ''),"
                 " batchid INTEGER NOT NULL REFERENCES qinghe_import_batches(batchid) ON DELETE CASCADE,"
                 " UNIQUE(userid, kind, ordernumber))"));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_item_rules("
                 " ruleid INTEGER PRIMARY KEY,"
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " listtype INTEGER NOT NULL, pattern TEXT NOT NULL CHECK(length(pattern) BETWEEN 1 AND 50),"
                 " theitem TEXT NOT NULL CHECK(length(theitem) BETWEEN 1 AND 50),"
                 " UNIQUE(userid, listtype, pattern))"));
             db.exec(QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS qinghe_import_entries_order"
                 " ON qinghe_import_entries(kind, ordernumber) WHERE ordernumber IS NOT NULL"));
             db.exec(QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS qinghe_import_entries_batch ON qinghe_import_entries(batchid)"));
             db.exec(QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS qinghe_import_orders_batch ON qinghe_import_orders(batchid)"));
             db.exec(
                 QStringLiteral("CREATE TRIGGER IF NOT EXISTS qinghe_import_entry_gone AFTER DELETE ON listgd"
                                " BEGIN DELETE FROM qinghe_import_entries WHERE listid = old.listid; END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_import_entry_moved AFTER UPDATE OF listid ON listgd"
                 " WHEN new.listid IS NOT old.listid"
                 " BEGIN UPDATE qinghe_import_entries SET listid = new.listid WHERE listid = old.listid; "
                 "END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_import_entry_edited"
                 " AFTER UPDATE OF listtype, thedate, theitem, themoney, theexp ON listgd"
                 " WHEN new.listtype IS NOT old.listtype OR new.thedate IS NOT old.thedate"
                 " OR new.theitem IS NOT old.theitem OR new.themoney IS NOT old.themoney"
                 " OR new.theexp IS NOT old.theexp"
                 " BEGIN UPDATE qinghe_import_entries SET edited = 1 WHERE listid = new.listid; END"));
         }},
        // What bill imports remember beyond the entries: the column mapping of another table per user
        // and header (so that next month's statement of the same bank needs no mapping), and the
        // merchant's order number of an imported entry, by which a WeChat Pay refund finds a purchase
        // imported in an earlier month. The latter goes with its entry as the import's own rows do.
        {"import_mappings",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_mappings("
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " signature TEXT NOT NULL, mapping TEXT NOT NULL, PRIMARY KEY(userid, signature))"));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_merchant_orders("
                 " listid INTEGER PRIMARY KEY, merchantorder TEXT NOT NULL CHECK(merchantorder <> ''))"));
             db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS qinghe_import_merchant_orders_order"
                                    " ON qinghe_import_merchant_orders(merchantorder)"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_import_merchant_order_gone AFTER DELETE ON listgd"
                 " BEGIN DELETE FROM qinghe_import_merchant_orders WHERE listid = old.listid; END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_import_merchant_order_moved AFTER UPDATE OF listid"
                 " ON listgd WHEN new.listid IS NOT old.listid BEGIN UPDATE qinghe_import_merchant_orders"
                 " SET listid = new.listid WHERE listid = old.listid; END"));
         }},
        // The recycle bin: what a delete, an import's undo or an edit took from an entry, kept as
        // plain copies (nothing here refers to an entry, so a reused id inherits nothing). A group
        // is what one action took at once: its id is its first row's, and its rows have the ids that
        // follow, so that it is found by id without an index of its own. The import columns keep where
        // an entry came from, so that a restored entry counts as imported again. A bin row goes with
        // its user, by the relation and, for a writer without foreign keys, by the trigger.
        {"bin",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_bin("
                 " binid INTEGER PRIMARY KEY,"
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " keptat TEXT NOT NULL, operation INTEGER NOT NULL, groupid INTEGER NOT NULL,"
                 " listtype INTEGER NOT NULL, thedate TEXT NOT NULL, theitem TEXT NOT NULL,"
                 " themoney REAL NOT NULL, theexp TEXT NOT NULL,"
                 " importkind INTEGER, ordernumber TEXT, importedited INTEGER,"
                 " importbatch INTEGER, importedat TEXT, importfile TEXT)"));
             db.exec(QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS qinghe_bin_user_time ON qinghe_bin(userid, keptat)"));
             // When the bin was last emptied of old rows, and how many days rows are kept.
             db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qinghe_bin_state("
                                    " keepdays INTEGER NOT NULL, purgedon TEXT)"));
             db.exec(QStringLiteral("INSERT INTO qinghe_bin_state(keepdays, purgedon)"
                                    " SELECT 90, NULL WHERE NOT EXISTS (SELECT 1 FROM qinghe_bin_state)"));
             db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS qinghe_bin_user_gone AFTER DELETE ON usergd"
                                    " BEGIN DELETE FROM qinghe_bin WHERE userid = old.userid; END"));
         }},
        // The refunds an import booked against entries of earlier imports, by their order numbers:
        // an undo of that import leaves them booked, and must know them from the orders of entries
        // it may forget. They go with their import's record.
        {"import_refunds",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_import_refunds("
                 " batchid INTEGER NOT NULL REFERENCES qinghe_import_batches(batchid) ON DELETE CASCADE,"
                 " ordernumber TEXT NOT NULL CHECK(ordernumber <> ''), PRIMARY KEY(batchid, ordernumber))"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_import_refunds_batch_gone AFTER DELETE ON"
                 " qinghe_import_batches BEGIN DELETE FROM qinghe_import_refunds WHERE batchid = old.batchid;"
                 " END"));
         }},
        // Budgets per user and expense item: the amount of every month (month '') and amounts of
        // single months ('yyyy-MM') that replace it there; the warnings already given, so that a
        // restart does not give them again; whether refunds count against spending. Nothing refers
        // to an entry. Rows go with their user, by the relation and, for a writer without foreign
        // keys, by the trigger.
        {"budgets",
         [](LedgerDatabase &db) {
             const QString month = QStringLiteral(
                 "month GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]' AND substr(month, 6) BETWEEN '01'"
                 " AND '12'");
             db.exec(
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS qinghe_budgets("
                     " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                     " theitem TEXT NOT NULL CONSTRAINT item_length CHECK(length(theitem) BETWEEN 1 AND 50),"
                     " month TEXT NOT NULL CHECK(month = '' OR %1),"
                     " cents INTEGER NOT NULL CHECK(typeof(cents) = 'integer' AND cents > 0),"
                     " PRIMARY KEY(userid, theitem, month))")
                     .arg(month));
             db.exec(
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS qinghe_budget_warnings("
                     " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                     " theitem TEXT NOT NULL, month TEXT NOT NULL CHECK(%1),"
                     " threshold INTEGER NOT NULL CHECK(threshold IN (80, 100)),"
                     " PRIMARY KEY(userid, theitem, month, threshold))")
                     .arg(month));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_budget_options("
                 " userid INTEGER PRIMARY KEY REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " refundsnet INTEGER NOT NULL CHECK(refundsnet IN (0, 1)))"));
             db.exec(
                 QStringLiteral("CREATE TRIGGER IF NOT EXISTS qinghe_budgets_user_gone AFTER DELETE ON usergd"
                                " BEGIN DELETE FROM qinghe_budgets WHERE userid = old.userid;"
                                " DELETE FROM qinghe_budget_warnings WHERE userid = old.userid;"
                                " DELETE FROM qinghe_budget_options WHERE userid = old.userid; END"));
         }},
        // Recurring entries: a user's rules, and what became of each of their due dates, one row per
        // (rule, due date) whether posted or skipped, so that no date is offered or posted twice. A
        // posting row outlives its entry: its reference is nulled by a trigger when the entry goes,
        // whoever deletes it (a reused id must not pass for the posted entry), and the date stays
        // decided. Rules go with their user and postings with their rule, by the relations and, for
        // a writer without foreign keys, by the triggers. The entry's trigger asks before it updates:
        // a bare update per deleted entry cost a bulk delete of 20,000 entries about a third more.
        {"recurring",
         [](LedgerDatabase &db) {
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_recurring_rules("
                 " ruleid INTEGER PRIMARY KEY,"
                 " userid INTEGER NOT NULL REFERENCES usergd(userid) ON UPDATE CASCADE ON DELETE CASCADE,"
                 " listtype INTEGER NOT NULL CHECK(listtype IN (1, 2)),"
                 " theitem TEXT NOT NULL CHECK(length(theitem) BETWEEN 1 AND 50),"
                 " cents INTEGER NOT NULL CHECK(typeof(cents) = 'integer' AND cents >= 0),"
                 " theexp TEXT NOT NULL, startdate TEXT NOT NULL,"
                 " period INTEGER NOT NULL CHECK(period BETWEEN 1 AND 4),"
                 " dueday INTEGER NOT NULL CHECK(dueday BETWEEN 1 AND 31),"
                 " duemonth INTEGER NOT NULL CHECK(duemonth BETWEEN 1 AND 12),"
                 " enddate TEXT, autopost INTEGER NOT NULL DEFAULT 0 CHECK(autopost IN (0, 1)))"));
             db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS qinghe_recurring_rules_user"
                                    " ON qinghe_recurring_rules(userid)"));
             db.exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS qinghe_recurring_postings("
                 " ruleid INTEGER NOT NULL REFERENCES qinghe_recurring_rules(ruleid) ON DELETE CASCADE,"
                 " duedate TEXT NOT NULL, listid INTEGER, skipped INTEGER NOT NULL CHECK(skipped IN (0, 1)),"
                 " PRIMARY KEY(ruleid, duedate))"));
             db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS qinghe_recurring_postings_entry"
                                    " ON qinghe_recurring_postings(listid)"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_recurring_entry_gone AFTER DELETE ON listgd"
                 " WHEN EXISTS (SELECT 1 FROM qinghe_recurring_postings WHERE listid = old.listid) BEGIN"
                 " UPDATE qinghe_recurring_postings SET listid = NULL WHERE listid = old.listid; END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_recurring_entry_moved AFTER UPDATE OF listid ON listgd"
                 " WHEN new.listid IS NOT old.listid BEGIN UPDATE qinghe_recurring_postings"
                 " SET listid = new.listid WHERE listid = old.listid; END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_recurring_user_gone AFTER DELETE ON usergd"
                 " BEGIN DELETE FROM qinghe_recurring_rules WHERE userid = old.userid; END"));
             db.exec(QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS qinghe_recurring_rule_gone AFTER DELETE ON "
                 "qinghe_recurring_rules"
                 " BEGIN DELETE FROM qinghe_recurring_postings WHERE ruleid = old.ruleid; END"));
         }},
    };
    return steps;
}

const QString kCreateStepsTable = QStringLiteral("CREATE TABLE qinghe_steps(name TEXT NOT NULL PRIMARY KEY)");

// The largest cent count whose sums over any realistic range still fit 64 bits.
constexpr qint64 kMaxSummableCents = qint64(1) << 53;

// qinghe_cents(amount): the amount in whole cents as the lists show it, so that sums are exact.
void centsFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::optional<Cents> cents = Cents::fromAmount(sqlite3_value_double(values[0]));
    if (!cents || cents->value() > kMaxSummableCents || cents->value() < -kMaxSummableCents) {
        sqlite3_result_error(context, "amount beyond summable cents", -1);
        return;
    }
    sqlite3_result_int64(context, cents->value());
}

// qinghe_amount_text(amount): the amount as a list's cell shows it ("0.00"), so that one statement
// can find an entry exactly as a row showed it.
void amountTextFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray text = Cents::amountText(sqlite3_value_double(values[0])).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void registerFunctions(LedgerDatabase &db)
{
    const struct {
        const char *name;
        void (*function)(sqlite3_context *, int, sqlite3_value **);
    } functions[] = {{"qinghe_cents", centsFunction}, {"qinghe_amount_text", amountTextFunction}};
    for (const auto &f : functions) {
        if (sqlite3_create_function_v2(db.engine(), f.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       f.function, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw AppError(QStringLiteral("数据库引擎无法使用。"));
    }
}

void configureConnection(LedgerDatabase &db)
{
    registerFunctions(db);
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Rollback journal with full sync: "db.mdb" alone holds every committed entry.
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
}

QSqlDatabase makeConnection(const QString &name, const QString &path)
{
    // The same object may have been on a server before.
    if (QSqlDatabase::contains(name) &&
        QSqlDatabase::database(name, false).driverName() != QLatin1String("QSQLITE"))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase con = QSqlDatabase::contains(name)
                           ? QSqlDatabase::database(name, false)
                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    con.setDatabaseName(path);
    con.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!con.open())
        throw AppError(
            QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, describeSqlError(con.lastError())));
    return con;
}

bool writableFolder(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

// What creating and opening both require of the ledger's place, each failure with its own message.
void requireUsableLocation(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (info.isSymLink() && !info.exists())
        throw AppError(QStringLiteral("数据库文件“%1”是一个符号链接，它指向的“%2”不存在。"
                                      "程序不会在链接指向的地方新建帐本，请检查这个链接。")
                           .arg(path, info.symLinkTarget()));
    if (info.isDir())
        throw AppError(QStringLiteral("“%1”是一个文件夹，不是数据库文件。请把它移走或改名。").arg(path));
    const QString journalPath = path + QStringLiteral("-journal");
    const QFileInfo journal(journalPath);
    if (journal.isSymLink())
        throw AppError(QStringLiteral("数据库的日志文件“%1”是一个符号链接，程序不会使用它。请检查后删除它。")
                           .arg(journalPath));
    if (journal.exists() && info.exists() &&
        (!journal.isFile() || ::access(QFile::encodeName(journalPath).constData(), R_OK | W_OK) != 0))
        throw AppError(QStringLiteral("数据库的日志文件“%1”无法读写，程序无法用它恢复上次未完成的写入。"
                                      "请检查它的权限。")
                           .arg(journalPath));
    if (!info.exists()) {
        if (!QFileInfo(folder).isDir())
            throw AppError(QStringLiteral("无法创建数据库文件“%1”：文件夹“%2”不存在。").arg(path, folder));
        if (!writableFolder(folder))
            throw AppError(QStringLiteral("无法创建数据库文件“%1”：文件夹“%2”是只读的。").arg(path, folder));
        return;
    }
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
        throw AppError(QStringLiteral("数据库文件“%1”无法读写（%2）。").arg(path, fileErrorText(errno)));
    // SQLite writes its journal beside the ledger: a read-only folder makes every change fail.
    if (!writableFolder(folder))
        throw AppError(QStringLiteral("数据库文件“%1”所在的文件夹“%2”是只读的：程序要在其中写入日志文件，"
                                      "否则无法保存任何修改。")
                           .arg(path, folder));
}

int readInt(LedgerDatabase &db, const QString &sql)
{
    return db.selectOne(sql, {}, [](const QSqlQuery &q) { return q.value(0).toInt(); }).value_or(0);
}

} // namespace

LedgerDatabase::LedgerDatabase(const QString &connectionName) : m_connectionName(connectionName) {}

LedgerDatabase::~LedgerDatabase()
{
    close();
    if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

void LedgerDatabase::createFile(const QString &path)
{
    if (QFileInfo::exists(path)) throw AppError(QStringLiteral("数据库文件“%1”已经存在。").arg(path));
    requireUsableLocation(path);
    const QString temporary = path + QStringLiteral(".creating-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    // Owner-only from the first byte: the ledger is every family member's bookkeeping.
    const int fd =
        ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AppError(QStringLiteral("无法创建数据库文件“%1”：%2。").arg(path, fileErrorText(errno)));
    ::close(fd);
    {
        LedgerDatabase fresh(QStringLiteral("qinghe-create"));
        try {
            makeConnection(fresh.m_connectionName, temporary);
            fresh.m_path = temporary;
            configureConnection(fresh);
            WriteTransaction tx(fresh);
            for (const SchemaStep &step : schemaSteps())
                step(fresh);
            fresh.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            fresh.applyExtensionSteps();
            tx.commit();
            fresh.close();
        } catch (const AppError &e) {
            fresh.close();
            QFile::remove(temporary);
            QFile::remove(temporary + QStringLiteral("-journal"));
            // The temporary name is ours, not the user's: name the file they know.
            QString cause = e.message();
            cause.replace(temporary, path);
            throw AppError(
                cause.contains(path) ? cause : QStringLiteral("无法创建数据库文件“%1”：%2").arg(path, cause));
        }
    }
    // A journal left by a ledger that no longer exists would be rolled into the new file.
    if (!QFileInfo::exists(path)) QFile::remove(path + QStringLiteral("-journal"));
    // rename() never replaces an existing file: a ledger made meanwhile by another program wins.
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw AppError(QStringLiteral("无法创建数据库文件“%1”。").arg(path));
    }
}

void LedgerDatabase::openOrCreate(const QString &path, const std::function<void()> &afterCreate)
{
    close();
    removeLeftoverLedgerFiles(QFileInfo(path).absolutePath());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        createFile(path);
        if (afterCreate) afterCreate();
    }
    open(path);
}

void LedgerDatabase::open(const QString &path)
{
    open(path, false);
}

void LedgerDatabase::reopen()
{
    if (m_server)
        openServer(true);
    else
        open(m_path, true);
}

void LedgerDatabase::openServer(const QString &connectionString, const QString &password)
{
    m_serverConnection = connectionString;
    m_serverPassword = password;
    openServer(false);
}

void LedgerDatabase::openServer(bool keepGeneration)
{
    close();
    const bool wasChecking = std::exchange(m_checking, true);
    const auto checkAgain = qScopeGuard([&] { m_checking = wasChecking; });
    m_server = true;
    const QString where = serverledger::withoutPassword(m_serverConnection);
    m_path = where;
    try {
        serverledger::openConnection(m_connectionName, m_serverConnection, m_serverPassword);
        serverledger::prepare(*this, where);
        adoptGeneration(keepGeneration);
        m_lost = false;
    } catch (const serverledger::PasswordRequiredError &) {
        close();
        throw;
    } catch (const AppError &e) {
        close();
        if (e.message().contains(where)) throw;
        throw AppError(QStringLiteral("无法使用服务器上的帐本“%1”：%2").arg(where, e.message()));
    } catch (...) {
        close();
        throw;
    }
}

void LedgerDatabase::requireEmbedded(const QString &what) const
{
    if (m_server)
        throw AppError(QStringLiteral("连接服务器时暂时不能%1，只有本机的帐本文件可以。").arg(what));
}

void LedgerDatabase::adoptGeneration(bool keepGeneration)
{
    const qint64 now = readLedgerGeneration();
    if (keepGeneration && m_ledgerGeneration && m_generationPath == m_path) {
        // Opened again (after a backup's compaction, say): a restore meanwhile by another copy
        // must not pass for this copy's own content.
        if (now != *m_ledgerGeneration) m_replaced = true;
    } else {
        m_ledgerGeneration = now;
        m_generationPath = m_path;
        m_replaced = false;
        m_replacementTold = false;
    }
}

void LedgerDatabase::open(const QString &path, bool keepGeneration)
{
    close();
    // Opening reads and writes (upgrades, later tables) before the ledger's generation is compared.
    const bool wasChecking = std::exchange(m_checking, true);
    const auto checkAgain = qScopeGuard([&] { m_checking = wasChecking; });
    const QFileInfo info(path);
    // SQLite would quietly create a missing file (or one at a dangling link's target); a missing
    // ledger is an error here.
    if (!info.exists() && !info.isSymLink())
        throw AppError(QStringLiteral("找不到数据库文件“%1”。").arg(path));
    requireUsableLocation(path);
    if (!info.isFile())
        throw AppError(QStringLiteral("“%1”不是一个普通文件，不能用作数据库文件。").arg(path));
    makeConnection(m_connectionName, path);
    m_server = false;
    m_path = path;
    try {
        configureConnection(*this);
        const int version = readInt(*this, QStringLiteral("PRAGMA user_version"));
        {
            // Inside one read transaction nobody can commit: the file's length and its page count
            // belong to the same moment even while another copy writes.
            exec(QStringLiteral("BEGIN"));
            const auto endRead = qScopeGuard([this] {
                try {
                    exec(QStringLiteral("COMMIT"));
                } catch (const AppError &) {
                    close(); // ends the read transaction as well
                }
            });
            const int pageSize = readInt(*this, QStringLiteral("PRAGMA page_size"));
            const int pageCount = readInt(*this, QStringLiteral("PRAGMA page_count"));
            if (QFileInfo(path).size() < qint64(pageSize) * pageCount)
                throw AppError(QStringLiteral("数据库文件“%1”已损坏（文件不完整）。").arg(path));
        }
        const QStringList names =
            select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), {},
                   [](const QSqlQuery &q) { return q.value(0).toString(); });
        if (version < 1 || !names.contains(QStringLiteral("listgd")) ||
            !names.contains(QStringLiteral("usergd")))
            throw AppError(QStringLiteral("“%1”不是本程序的帐本数据库。").arg(path));
        if (version > kSchemaVersion)
            throw AppError(QStringLiteral("数据库文件“%1”由更新版本的程序创建，本版本无法使用。").arg(path));
        m_upgradeSaved = false;
        if (version < kSchemaVersion) {
            beforeUpgrade();
            WriteTransaction tx(*this);
            for (int step = version; step < kSchemaVersion; ++step)
                schemaSteps()[size_t(step)](*this);
            exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            tx.commit();
        }
        applyExtensionSteps();
        adoptGeneration(keepGeneration);
    } catch (const AppError &e) {
        close();
        // The user must learn which file is the problem.
        if (e.message().contains(path)) throw;
        throw AppError(QStringLiteral("无法使用数据库文件“%1”：%2").arg(path, e.message()));
    } catch (...) {
        close();
        throw;
    }
}

const QList<SchemaObject> &LedgerDatabase::currentSchema()
{
    static const QList<SchemaObject> objects = [] {
        QList<SchemaObject> found;
        LedgerDatabase fresh(QStringLiteral("qinghe-schema"));
        makeConnection(fresh.m_connectionName, QStringLiteral(":memory:"));
        fresh.m_path = QStringLiteral(":memory:");
        configureConnection(fresh);
        for (const SchemaStep &step : schemaSteps())
            step(fresh);
        fresh.applyExtensionSteps();
        // Automatic indexes (sql NULL) come with their tables.
        const auto read = [](const QSqlQuery &q) {
            return SchemaObject{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()};
        };
        found = fresh.select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"
                                            " WHERE sql IS NOT NULL ORDER BY type <> 'table', rowid"),
                             {}, read);
        fresh.close();
        return found;
    }();
    return objects;
}

QStringList LedgerDatabase::knownExtensionSteps()
{
    QStringList names;
    for (const ExtensionStep &step : extensionSteps())
        names << QLatin1String(step.name);
    return names;
}

QStringList LedgerDatabase::entryIdGapRebuildStatements()
{
    // One pass over the unique index of the ids: bounded by the number of entries, not by the
    // highest id. The same statements on both engines (the server wants the subquery named).
    return {
        QStringLiteral("DELETE FROM listgd_gaps"), QStringLiteral("DELETE FROM listgd_count"),
        QStringLiteral("INSERT INTO listgd_count(n) SELECT count(*) FROM listgd"),
        QStringLiteral("INSERT INTO listgd_gaps(lo, hi) SELECT previous + 1, listid - 1 FROM"
                       " (SELECT listid, lag(listid, 1, 0) OVER (ORDER BY listid) AS previous FROM listgd)"
                       " AS ids WHERE listid > previous + 1")};
}

qint64 LedgerDatabase::newLedgerGeneration()
{
    // Positive and never 0, which stands for a ledger that has no mark.
    return qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
}

void LedgerDatabase::applyExtensionSteps()
{
    const auto name = [](const QSqlQuery &q) { return q.value(0).toString(); };
    const auto missing = [&] {
        QStringList names = knownExtensionSteps();
        const bool hasTable =
            selectOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {QStringLiteral("qinghe_steps")}, name)
                .has_value();
        if (!hasTable) return std::make_pair(false, names);
        for (const QString &done : select(QStringLiteral("SELECT name FROM qinghe_steps"), {}, name))
            names.removeAll(done);
        return std::make_pair(true, names);
    };
    if (missing().second.isEmpty()) return;
    beforeUpgrade();
    WriteTransaction tx(*this);
    // Asked again under the write lock: another copy may have just done it.
    const auto [hasTable, steps] = missing();
    if (!hasTable) exec(kCreateStepsTable);
    for (const ExtensionStep &step : extensionSteps()) {
        if (!steps.contains(QLatin1String(step.name))) continue;
        step.run(*this);
        execute(QStringLiteral("INSERT INTO qinghe_steps(name) VALUES(?)"), {QLatin1String(step.name)});
    }
    tx.commit();
}

void LedgerDatabase::beforeUpgrade()
{
    if (!m_beforeUpgrade || std::exchange(m_upgradeSaved, true)) return;
    m_beforeUpgrade(m_path);
}

qint64 LedgerDatabase::readLedgerGeneration()
{
    const bool wasChecking = std::exchange(m_checking, true);
    const auto done = qScopeGuard([&] { m_checking = wasChecking; });
    try {
        return selectOne(QStringLiteral("SELECT generation FROM qinghe_generation"), {},
                         [](const QSqlQuery &q) { return q.value(0).toLongLong(); })
            .value_or(0);
    } catch (const AppError &) {
        // A ledger put back by a program that does not know the mark (an older version) has none.
        if (m_server) throw;
        const bool hasTable =
            selectOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {QStringLiteral("qinghe_generation")}, [](const QSqlQuery &) { return true; })
                .has_value();
        if (hasTable) throw;
        return 0;
    }
}

void LedgerDatabase::requireSameLedger()
{
    if (m_checking || !m_ledgerGeneration) return;
    if (!m_replaced && readLedgerGeneration() == *m_ledgerGeneration) return;
    m_replaced = true;
    const bool first = !std::exchange(m_replacementTold, true);
    throw LedgerReplacedError(first);
}

void LedgerDatabase::acceptReplacedLedger()
{
    // Read first: should the read fail, the ledger still counts as replaced and is asked again.
    const qint64 now = readLedgerGeneration();
    m_ledgerGeneration = now;
    m_generationPath = m_path;
    m_replaced = false;
    m_replacementTold = false;
}

bool LedgerDatabase::entryIdGapsAreComplete()
{
    if (m_server) return serverledger::entryIdGapsAreComplete(*this);
    const auto number = [](const QSqlQuery &q) { return q.value(0).toLongLong(); };
    // The kept count, not count(*): this runs at an add and must not grow with the ledger.
    const QList<qint64> used = select(QStringLiteral("SELECT n FROM listgd_count"), {}, number);
    const qint64 highest =
        *selectOne(QStringLiteral("SELECT coalesce(max(listid), 0) FROM listgd"), {}, number);
    // Every id from 1 to the highest is either an entry's or in exactly one range below it.
    const qint64 free =
        *selectOne(QStringLiteral("SELECT CAST(total(hi - lo + 1) AS INTEGER) FROM listgd_gaps"
                                  " WHERE lo <= ?"),
                   {highest}, number);
    const bool empty =
        selectOne(QStringLiteral("SELECT 1 FROM listgd_gaps WHERE hi < lo LIMIT 1"), {}, number).has_value();
    return !empty && used.size() == 1 && used[0] + free == highest;
}

void LedgerDatabase::rebuildEntryIdGaps()
{
    WriteTransaction tx(*this);
    for (const QString &sql : entryIdGapRebuildStatements())
        exec(sql);
    tx.commit();
}

qint64 LedgerDatabase::dataVersion()
{
    return *selectOne(QStringLiteral("PRAGMA data_version"), {},
                      [](const QSqlQuery &q) { return q.value(0).toLongLong(); });
}

sqlite3 *LedgerDatabase::engine()
{
    if (!isOpen()) throw AppError(QStringLiteral("数据库没有打开。"));
    requireEmbedded(QStringLiteral("使用这项功能"));
    const QVariant handle = connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(QStringLiteral("数据库连接不是SQLite连接。"));
    sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData());
    if (!raw) throw AppError(QStringLiteral("数据库没有打开。"));
    return raw;
}

void LedgerDatabase::close()
{
    m_prepared.clear();
    m_enginePrepared.clear();
    m_transactionDepth = 0;
    ++m_generation;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase con = QSqlDatabase::database(m_connectionName, false);
        con.close();
    }
}

bool LedgerDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase LedgerDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// A statement of the cache held for one run: finished and given back when the run ends, so that
// no caller can leave it running and a nested run of the same text gets a copy of its own.
class LedgerDatabase::Lease
{
public:
    Lease(LedgerDatabase &db, const QString &sql) : m_db(db)
    {
        db.reconnectIfLost();
        if (!db.isOpen()) throw AppError(QStringLiteral("数据库没有打开。"));
        auto it = db.m_prepared.find(sql);
        if (it != db.m_prepared.end() && !(*it)->running) {
            m_statement = *it;
        } else {
            m_statement = std::make_shared<Statement>(Statement{QSqlQuery(db.connection()), false});
            // The server's driver streams a forward-only result row by row, and a second statement
            // on the connection would drop its rest: there a result is fetched whole, so that
            // reads nest as they do on the embedded file.
            m_statement->query.setForwardOnly(!db.m_server);
            if (!m_statement->query.prepare(sql)) db.fail(m_statement->query.lastError());
            if (it == db.m_prepared.end()) db.m_prepared.insert(sql, m_statement);
        }
        m_statement->running = true;
    }
    ~Lease()
    {
        m_statement->query.finish();
        m_statement->running = false;
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    QSqlQuery &run(std::initializer_list<QVariant> values)
    {
        QSqlQuery &query = m_statement->query;
        int index = 0;
        for (const QVariant &value : values)
            query.bindValue(index++, value);
        if (!query.exec()) m_db.fail(query.lastError());
        return query;
    }

private:
    LedgerDatabase &m_db;
    std::shared_ptr<Statement> m_statement;
};

void LedgerDatabase::forEachRow(const QString &sql, std::initializer_list<QVariant> values,
                                const std::function<bool(const QSqlQuery &)> &onRow)
{
    if (m_replaced) requireSameLedger();
    {
        Lease lease(*this, sql);
        QSqlQuery &query = lease.run(values);
        while (query.next())
            if (!onRow(query)) break;
        if (query.lastError().isValid()) fail(query.lastError());
    }
    // Outside a transaction the mark is read after the rows: a restore committed before them is
    // then seen, and the rows are never shown. Inside one, its beginning checked it.
    if (m_transactionDepth == 0) requireSameLedger();
}

int LedgerDatabase::execute(const QString &sql, std::initializer_list<QVariant> values)
{
    if (m_transactionDepth == 0 && m_ledgerGeneration && !m_checking) {
        // Checked and written under one write lock: a restore cannot come between them.
        WriteTransaction tx(*this);
        const int changed = execute(sql, values);
        tx.commit();
        return changed;
    }
    Lease lease(*this, sql);
    return lease.run(values).numRowsAffected();
}

void LedgerDatabase::exec(const QString &sql)
{
    reconnectIfLost();
    if (!isOpen()) throw AppError(QStringLiteral("数据库没有打开。"));
    QSqlQuery query(connection());
    if (!query.exec(sql)) fail(query.lastError());
}

void LedgerDatabase::fail(const QSqlError &error)
{
    const QString message = describeSqlError(error);
    if (m_server && message.startsWith(kServerLostText)) m_lost = true;
    throw AppError(message);
}

void LedgerDatabase::reconnectIfLost()
{
    // Between transactions only: one that lost its connection has been rolled back by the server,
    // and its own end must fail, not run on a new connection.
    if (!m_lost || m_transactionDepth != 0) return;
    m_lost = false; // the open's own statements must not come back here
    try {
        openServer(true);
    } catch (...) {
        m_lost = true;
        throw;
    }
}

WriteTransaction::WriteTransaction(LedgerDatabase &db) : m_db(db), m_level(db.m_transactionDepth)
{
    if (m_level != 0)
        m_db.exec(QStringLiteral("SAVEPOINT level%1").arg(m_level));
    else if (!m_db.m_server)
        m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_db.exec(QStringLiteral("BEGIN"));
    ++m_db.m_transactionDepth;
    if (m_level != 0) return;
    try {
        // The server's writers queue up on one lock, as the embedded file's do on its write lock.
        if (m_db.m_server)
            m_db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(serverledger::kWriteLock));
        // Under the write lock: nothing this transaction writes can land in a restored ledger.
        m_db.requireSameLedger();
    } catch (...) {
        --m_db.m_transactionDepth;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const AppError &) {
        }
        throw;
    }
}

WriteTransaction::~WriteTransaction()
{
    if (m_done) return;
    --m_db.m_transactionDepth;
    try {
        if (m_level == 0) {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } else {
            m_db.exec(QStringLiteral("ROLLBACK TO level%1").arg(m_level));
            m_db.exec(QStringLiteral("RELEASE level%1").arg(m_level));
        }
    } catch (const AppError &) {
        // The engine already rolled back (e.g. after a full disk); nothing is left to undo.
    }
}

void WriteTransaction::commit()
{
    m_db.exec(m_level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE level%1").arg(m_level));
    --m_db.m_transactionDepth;
    m_done = true;
}

void removeLeftoverLedgerFiles(const QString &folder)
{
    static const QRegularExpression leftover(QStringLiteral("^db\\.mdb\\.creating-([0-9]+)(-journal)?$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        // Only a process that is gone for sure: a running first start is still making its file.
        if (!ok) continue;
        if (!processIsGone(pid)) continue;
        QFile::remove(dir.filePath(name));
    }
}

QString describeSqlError(const QSqlError &error)
{
    return describeEngineText(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QString describeEngineText(const QString &engine)
{
    if (engine.contains(QLatin1String("database is locked"))) return kLedgerBusyText;
    if (const QString lost = serverledger::describeConnectionText(engine); !lost.isEmpty()) return lost;
    // A table of the program's own that the server's ledger does not have yet.
    if (engine.contains(QLatin1String("relation \"qinghe_")) &&
        engine.contains(QLatin1String("does not exist")))
        return QStringLiteral("连接服务器时暂时不能使用这项功能，只有本机的帐本文件可以。");
    if (engine.contains(QLatin1String("amount beyond summable cents")) ||
        engine.contains(QLatin1String("integer overflow")))
        return kSumTooLargeText;
    struct Known {
        const char *needle;
        const char *message;
    };
    static const Known known[] = {
        {"item_length", "项目名称不能超过50个字符。"},
        {"username_length", "用户名不能超过50个字符。"},
        {"pass_length", "密码不能超过50个字符。"},
        {"money_number", "金额必须是不小于零的数字。"},
        {"thedate_format", "日期格式不正确。"},
        {"listtype_byte", "记录类型必须在0到255之间。"},
        {"listid_range", "帐目编号超出范围。"},
        {"UNIQUE constraint failed: listgd.listid", "帐目编号重复。"},
        {"UNIQUE constraint failed: usergd.userid", "用户编号重复。"},
        {"FOREIGN KEY constraint failed", "该用户不存在。"},
        // The same constraints as the server names them.
        {"unique constraint \"listgd_listid\"", "帐目编号重复。"},
        {"unique constraint \"usergd_pkey\"", "用户编号重复。"},
        {"violates foreign key constraint \"relation1\"", "该用户不存在。"},
        {"invalid input syntax for type double precision", "金额必须是不小于零的数字。"},
        {"file is not a database", "数据库文件不是本程序的帐本数据库。"},
        {"malformed", "数据库文件已损坏。"},
        {"unable to open database file", "无法打开数据库文件或它的日志文件。"},
        {"disk is full", "磁盘已满，无法写入数据库。"},
        {"disk I/O error", "读写磁盘时出错。"},
        {"out of memory", "内存不足。"},
        {"readonly", "数据库文件是只读的，无法写入。"},
    };
    for (const Known &k : known) {
        if (engine.contains(QLatin1String(k.needle))) return QString::fromUtf8(k.message);
    }
    // The server's message without the statement it quotes, whose values may be anyone's.
    if (engine.startsWith(QLatin1String("ERROR:")))
        return QStringLiteral("数据库错误：%1").arg(engine.section(QLatin1Char('\n'), 0, 0).mid(6).trimmed());
    return QStringLiteral("数据库错误：%1").arg(engine);
}
