#include "check/ledgercheck.h"

#include "base/apperror.h"
#include "store/database.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace
{

// How many virtual machine steps pass between two calls of the progress handler: at a million
// entries the engine's integrity_check takes some 70 million, and the window hears of it every
// fraction of a millisecond while a statement runs.
constexpr int kStepsPerCall = 1000;
// The engine's steps per page of the file for integrity_check, and per entry for the other reads,
// measured on generated ledgers; only the progress bar's pace rests on them.
constexpr qint64 kIntegrityStepsPerPage = 2000;
constexpr qint64 kForeignKeyStepsPerEntry = 5;
constexpr qint64 kCheckScanStepsPerEntry = 74;
// integrity_check's limit of messages: enough to count what a damaged index misses, bounded so that
// a file damaged throughout cannot fill the memory.
constexpr int kMaxMessages = 10000;

// The check was cancelled from its progress.
struct Cancelled {
};

// A statement failed in the engine; its own words and code.
struct EngineFailure {
    int code;
    QString text;
};

class Progress
{
public:
    explicit Progress(const LedgerCheckProgress &report) : m_report(report) {}

    // The next stretch of the bar, from..to thousandths, expected to take about steps engine steps.
    void stretch(int from, int to, qint64 steps)
    {
        m_from = from;
        m_to = to;
        m_expected = std::max<qint64>(steps, 1);
        m_steps = 0;
        if (!m_report(from)) throw Cancelled{};
    }

    static int handler(void *self) { return static_cast<Progress *>(self)->tick() ? 0 : 1; }

    bool cancelled() const { return m_cancelled; }

private:
    bool tick()
    {
        m_steps += kStepsPerCall;
        // The bar never reaches the stretch's end before the stretch does.
        const qint64 done = std::min(m_steps, m_expected * 99 / 100);
        const int permille = m_from + int((m_to - m_from) * done / m_expected);
        if (!m_report(permille)) m_cancelled = true;
        return !m_cancelled;
    }

    const LedgerCheckProgress &m_report;
    int m_from = 0, m_to = 0;
    qint64 m_expected = 1, m_steps = 0;
    bool m_cancelled = false;
};

// A connection of the check's own, refusing writes: it may run on a worker thread while the
// program's connection stays with the windows, and it can write nothing by mistake.
class ReadConnection
{
public:
    ReadConnection(const QString &path, Progress &progress) : m_progress(progress)
    {
        // Opened for writing but refusing every write: integrity_check evaluates the CHECKs only
        // on a connection that could write.
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const QString why =
                describeEngineText(QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
            sqlite3_close(m_db);
            throw AppError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, why));
        }
        sqlite3_busy_timeout(m_db, 3000);
        if (sqlite3_exec(m_db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString why = describeEngineText(QString::fromUtf8(sqlite3_errmsg(m_db)));
            sqlite3_close(m_db);
            throw AppError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, why));
        }
        sqlite3_progress_handler(m_db, kStepsPerCall, &Progress::handler, &m_progress);
    }
    ~ReadConnection() { sqlite3_close_v2(m_db); }
    ReadConnection(const ReadConnection &) = delete;
    ReadConnection &operator=(const ReadConnection &) = delete;

    // Runs sql with the numbers bound in order and hands each row to onRow.
    template <typename OnRow> void rows(const char *sql, std::initializer_list<qint64> values, OnRow onRow)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail();
        struct Finalize {
            sqlite3_stmt *stmt;
            ~Finalize() { sqlite3_finalize(stmt); }
        } finalize{stmt};
        int index = 1;
        for (qint64 value : values)
            sqlite3_bind_int64(stmt, index++, value);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(stmt);
        if (rc != SQLITE_DONE) fail();
    }

    qint64 number(const char *sql, std::initializer_list<qint64> values = {})
    {
        qint64 n = 0;
        rows(sql, values, [&](sqlite3_stmt *stmt) { n = sqlite3_column_int64(stmt, 0); });
        return n;
    }

private:
    [[noreturn]] void fail()
    {
        if (m_progress.cancelled()) throw Cancelled{};
        throw EngineFailure{sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))};
    }

    sqlite3 *m_db = nullptr;
    Progress &m_progress;
};

QString textAt(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The entries' table and its indexes are what the free ids and the CHECK scan read.
bool isEntriesObject(const QString &table)
{
    return table == QLatin1String("listgd");
}

// The engine's integrity_check, its messages sorted into what they say about the file.
struct IntegrityReport {
    bool entriesOutsideRules = false;
    QHash<QString, qint64> indexRows; // damaged indexes, with the rows their messages name
    QSet<qint64> pages;               // pages named by messages about the file's structure
};

IntegrityReport readIntegrity(ReadConnection &db, LedgerCheckFindings &findings)
{
    static const QRegularExpression indexRow(
        QStringLiteral("^(?:row \\d+ missing from|non-unique entry in) index (.+)$"));
    static const QRegularExpression indexCount(QStringLiteral("^wrong # of entries in index (.+)$"));
    static const QRegularExpression rule(
        QStringLiteral("^(?:CHECK constraint failed in (\\S+)|NULL value in ([^.]+)\\.)"));
    static const QRegularExpression page(QStringLiteral("\\bpage (\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    IntegrityReport report;
    int messages = 0;
    const auto read = [&](sqlite3_stmt *stmt) {
        for (const QString &line : textAt(stmt, 0).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line == QLatin1String("ok") || line.startsWith(QLatin1String("*** in database"))) continue;
            ++messages;
            if (const auto m = indexRow.match(line); m.hasMatch()) {
                ++report.indexRows[m.captured(1)];
            } else if (const auto m = indexCount.match(line); m.hasMatch()) {
                report.indexRows[m.captured(1)] += 0;
            } else if (const auto m = rule.match(line); m.hasMatch()) {
                const QString table = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                // The entries' own scan counts them by what is wrong.
                if (isEntriesObject(table))
                    report.entriesOutsideRules = true;
                else
                    ++findings.otherRowsOutsideRules;
            } else if (const auto m = page.match(line); m.hasMatch()) {
                report.pages.insert(m.captured(1).toLongLong());
            } else {
                ++findings.otherDamage;
            }
        }
    };
    try {
        db.rows("PRAGMA integrity_check(10000)", {}, read);
        findings.damageCapped = messages >= kMaxMessages;
    } catch (const EngineFailure &) {
        // A damaged page can stop the check part-way, after it told of that page: what it told
        // stands, as a lower bound. Stopped before any word, the file is past checking.
        if (messages == 0) throw;
        findings.damageCapped = true;
    }
    if (findings.damageCapped) report.entriesOutsideRules = true;
    return report;
}

// Names the table or index each damaged page belongs to, through the engine's page statistics;
// pages it cannot place (unused ones, a tree too damaged to walk) count as damage of the file. An
// index of a damaged table is no finding of its own: it misses what the table lost, and cannot be
// made again from it.
void placeDamage(ReadConnection &db, IntegrityReport &report, LedgerCheckFindings &findings)
{
    QHash<QString, QString> tableOf; // an index's table; empty for a table
    db.rows("SELECT name, CASE type WHEN 'index' THEN tbl_name ELSE '' END FROM sqlite_master"
            " WHERE type IN ('table', 'index')",
            {}, [&](sqlite3_stmt *stmt) { tableOf.insert(textAt(stmt, 0), textAt(stmt, 1)); });
    QSet<qint64> placed;
    QSet<QString> tables;
    if (!report.pages.isEmpty()) {
        try {
            db.rows("SELECT name, pageno FROM dbstat", {}, [&](sqlite3_stmt *stmt) {
                const qint64 number = sqlite3_column_int64(stmt, 1);
                if (!report.pages.contains(number)) return;
                const QString name = textAt(stmt, 0);
                placed.insert(number);
                if (!tableOf.value(name).isEmpty()) {
                    report.indexRows[name] += 0;
                } else {
                    tables.insert(name);
                    ++findings.damagedTablePages;
                }
            });
        } catch (const EngineFailure &) {
            // A tree the statistics cannot walk: its pages stay unplaced.
        }
    }
    findings.otherDamage += report.pages.size() - placed.size();
    for (auto it = report.indexRows.cbegin(); it != report.indexRows.cend(); ++it) {
        if (tables.contains(tableOf.value(it.key()))) continue;
        findings.damagedIndexes << it.key();
        findings.indexRowsWrong += it.value();
    }
    findings.damagedIndexes.sort();
    findings.damagedTables = QStringList(tables.cbegin(), tables.cend());
    findings.damagedTables.sort();
}

// Entries outside the CHECKs of listgd, counted by what is wrong: each condition is its CHECK's, so
// that exactly the rows the engine would refuse are counted. A NULL passes a CHECK, NOT NULL is
// asked apart.
void countEntriesOutsideRules(ReadConnection &db, LedgerCheckFindings &findings)
{
    db.rows("SELECT"
            " total(thedate IS NULL OR NOT coalesce(thedate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"
            "  AND date(thedate, '+0 days') IS thedate, 1)),"
            " total(themoney IS NULL OR NOT coalesce(typeof(themoney) IN ('real', 'integer')"
            "  AND themoney >= 0 AND themoney < 1e300, 1)),"
            " total(listid IS NULL OR listtype IS NULL OR userid IS NULL OR theitem IS NULL OR theexp IS NULL"
            "  OR NOT coalesce(typeof(listid) = 'integer' AND listid BETWEEN 1 AND 2147483647, 1)"
            "  OR NOT coalesce(typeof(listtype) = 'integer' AND listtype BETWEEN 0 AND 255, 1)"
            "  OR NOT coalesce(length(theitem) <= 50, 1))"
            " FROM listgd NOT INDEXED",
            {}, [&](sqlite3_stmt *stmt) {
                findings.badDates = sqlite3_column_int64(stmt, 0);
                findings.badAmounts = sqlite3_column_int64(stmt, 1);
                findings.badOtherFields = sqlite3_column_int64(stmt, 2);
            });
}

void countRowsWithoutParent(ReadConnection &db, LedgerCheckFindings &findings)
{
    db.rows("PRAGMA foreign_key_check", {}, [&](sqlite3_stmt *stmt) {
        if (isEntriesObject(textAt(stmt, 0)))
            ++findings.entriesWithoutUser;
        else
            ++findings.otherRowsWithoutParent;
    });
}

// The free-id ranges and the kept count against the entries, through the id index: every id from 1
// to the highest entry's is either an entry's or in exactly one range (ranges above it are what
// deleting the last entries leaves, and harmless).
void compareFreeIds(ReadConnection &db, LedgerCheckFindings &findings)
{
    // One read transaction: another copy's commit between these statements would read as ranges
    // that do not fit the entries.
    db.rows("BEGIN", {}, [](sqlite3_stmt *) {});
    const qint64 entries = db.number("SELECT count(*) FROM listgd");
    qint64 keptRows = 0, kept = 0;
    db.rows("SELECT count(*), max(n) FROM listgd_count", {}, [&](sqlite3_stmt *stmt) {
        keptRows = sqlite3_column_int64(stmt, 0);
        kept = sqlite3_column_int64(stmt, 1);
    });
    findings.entryCountWrong = keptRows != 1 || kept != entries;
    const qint64 highest = db.number("SELECT coalesce(max(listid), 0) FROM listgd");
    // reach: the highest id any earlier range covers.
    findings.badFreeRanges = db.number(
        "SELECT count(*) FROM (SELECT lo, hi, max(hi) OVER (ORDER BY lo ROWS BETWEEN UNBOUNDED"
        " PRECEDING AND 1 PRECEDING) AS reach FROM listgd_gaps) WHERE hi < lo OR lo < 1 OR lo <= reach");
    // The ids from 1 to the highest that the ranges cover, each counted once.
    const qint64 covered =
        db.number("SELECT coalesce(sum(max(0, min(hi, ?1) - max(lo, coalesce(reach, 0) + 1) + 1)), 0) FROM"
                  " (SELECT lo, hi, max(hi) OVER (ORDER BY lo ROWS BETWEEN UNBOUNDED PRECEDING AND 1 "
                  "PRECEDING) AS reach"
                  "  FROM listgd_gaps WHERE hi >= lo)",
                  {highest});
    // The ranges outside, each entry inside found through the id index: left to itself the engine
    // runs over every entry and searches the ranges for each, minutes at a million entries.
    const qint64 taken =
        db.number("SELECT count(DISTINCT l.listid) FROM listgd_gaps AS g"
                  " CROSS JOIN listgd AS l ON l.listid BETWEEN g.lo AND g.hi WHERE g.hi >= g.lo");
    const qint64 missing = std::max<qint64>(0, (highest - entries) - (covered - taken));
    findings.freeIdsWrong = taken + missing;
    findings.freeIdsChecked = true;
    db.rows("COMMIT", {}, [](sqlite3_stmt *) {});
}

bool entriesIndexDamaged(ReadConnection &db, const LedgerCheckFindings &findings)
{
    bool damaged = false;
    db.rows(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'listgd'", {},
        [&](sqlite3_stmt *stmt) { damaged = damaged || findings.damagedIndexes.contains(textAt(stmt, 0)); });
    return damaged;
}

} // namespace

bool LedgerCheckFindings::intact() const
{
    return finished && unreadable.isEmpty() && stepFailed.isEmpty() && damagedIndexes.isEmpty() &&
           damagedTables.isEmpty() && otherDamage == 0 && otherRowsOutsideRules == 0 && badDates == 0 &&
           badAmounts == 0 && badOtherFields == 0 && entriesWithoutUser == 0 && otherRowsWithoutParent == 0 &&
           freeIdsWrong == 0 && badFreeRanges == 0 && !entryCountWrong;
}

bool LedgerCheckFindings::repairable() const
{
    return finished && unreadable.isEmpty() &&
           (!damagedIndexes.isEmpty() || freeIdsWrong > 0 || badFreeRanges > 0 || entryCountWrong);
}

LedgerCheckFindings checkLedger(const QString &path, const LedgerCheckProgress &progress)
{
    LedgerCheckFindings findings;
    Progress bar(progress);
    ReadConnection db(path, bar);
    try {
        qint64 pages = 0, entries = 0;
        try {
            pages = db.number("PRAGMA page_count");
            entries = db.number("SELECT n FROM listgd_count LIMIT 1");
        } catch (const EngineFailure &) {
            // Only the bar's pace: integrity_check tells what is wrong.
        }
        bar.stretch(0, 850, pages * kIntegrityStepsPerPage);
        IntegrityReport integrity;
        try {
            integrity = readIntegrity(db, findings);
        } catch (const EngineFailure &e) {
            findings.unreadable = describeEngineText(e.text);
            findings.finished = true;
            return findings;
        }
        try {
            placeDamage(db, integrity, findings);
            bar.stretch(850, 900, entries * kForeignKeyStepsPerEntry);
            countRowsWithoutParent(db, findings);
            bar.stretch(900, 990, entries * kCheckScanStepsPerEntry);
            // integrity_check evaluated every CHECK already; the scan only sorts what it refused.
            if (integrity.entriesOutsideRules) countEntriesOutsideRules(db, findings);
            bar.stretch(990, 1000, entries);
            const bool entriesReadable = !findings.damagedTables.contains(QStringLiteral("listgd"));
            if (entriesReadable && !entriesIndexDamaged(db, findings)) compareFreeIds(db, findings);
        } catch (const EngineFailure &e) {
            findings.stepFailed = describeEngineText(e.text);
        }
        if (!progress(1000)) return LedgerCheckFindings{};
        findings.finished = true;
        return findings;
    } catch (const Cancelled &) {
        return LedgerCheckFindings{};
    }
}

namespace
{

// A table as the user knows it.
QString tableWords(const QString &table)
{
    if (table == QLatin1String("listgd")) return QStringLiteral("帐目");
    if (table == QLatin1String("usergd")) return QStringLiteral("用户");
    if (table.startsWith(QLatin1String("listgd_"))) return QStringLiteral("帐目编号记录");
    if (table.startsWith(QLatin1String("qinghe_import"))) return QStringLiteral("导入记录");
    return QStringLiteral("程序记录（%1）").arg(table);
}

QString count(qint64 n, bool atLeast = false)
{
    return atLeast ? QStringLiteral("至少 %1").arg(n) : QString::number(n);
}

// Whether anything is wrong beyond what the repair makes again.
bool beyondRepair(const LedgerCheckFindings &f)
{
    return !f.unreadable.isEmpty() || !f.stepFailed.isEmpty() || !f.damagedTables.isEmpty() ||
           f.otherDamage > 0 || f.otherRowsOutsideRules > 0 || f.badDates > 0 || f.badAmounts > 0 ||
           f.badOtherFields > 0 || f.entriesWithoutUser > 0 || f.otherRowsWithoutParent > 0;
}

// Whether the repair makes the free-id ranges and the entry count again: when they are wrong, and
// after any index is made again, since they were not compared while one was damaged.
bool rebuildsFreeIds(const LedgerCheckFindings &f)
{
    return f.freeIdsWrong > 0 || f.badFreeRanges > 0 || f.entryCountWrong || !f.damagedIndexes.isEmpty();
}

// What the repair makes again, in words.
QString repairWords(const LedgerCheckFindings &f)
{
    QStringList parts;
    if (!f.damagedIndexes.isEmpty()) parts << QStringLiteral("索引");
    if (rebuildsFreeIds(f)) parts << QStringLiteral("帐目编号的空号记录和帐目总数");
    return parts.join(QStringLiteral("、"));
}

QString restoreAdvice(const QString &newestBackup)
{
    const QString kept =
        QStringLiteral("恢复前，现在的帐本会保存为 db_before_restore.mdb；备份之后记的帐需要重新录入。");
    if (!newestBackup.isEmpty())
        return QStringLiteral("用菜单↓“自动备份...”恢复最近的自动备份“%1”。").arg(newestBackup) + kept;
    return QStringLiteral("用菜单↓“恢复数据”恢复您以前用“备份数据”保存的备份。") + kept;
}

} // namespace

QString describeFindings(const LedgerCheckFindings &f, const QString &newestBackup)
{
    if (!f.finished) return QStringLiteral("检查已取消，没有得出结论。");
    if (!f.unreadable.isEmpty())
        return QStringLiteral("数据库文件严重损坏，无法检查（%1）。\n\n您可以：\n• %2")
            .arg(f.unreadable, restoreAdvice(newestBackup));
    if (f.intact()) return QStringLiteral("数据完好。");
    QStringList found;
    if (!f.damagedIndexes.isEmpty()) {
        const QString names = f.damagedIndexes.join(QStringLiteral("、"));
        found << (f.indexRowsWrong > 0 ? QStringLiteral("索引 %1 损坏：%2 条记录的索引项有误。")
                                             .arg(names, count(f.indexRowsWrong, f.damageCapped))
                                       : QStringLiteral("索引 %1 的文件页损坏。").arg(names)) +
                     QStringLiteral("索引由程序从数据生成，可以重建，数据本身不受影响。");
    }
    if (!f.damagedTables.isEmpty()) {
        QStringList names;
        for (const QString &table : f.damagedTables)
            names << tableWords(table);
        found << QStringLiteral("%1数据所在的文件页损坏（%2 页）：其中的数据可能已经丢失，程序无法修复。")
                     .arg(names.join(QStringLiteral("、")), count(f.damagedTablePages, f.damageCapped));
    }
    if (f.otherDamage > 0)
        found << QStringLiteral("数据库文件另有 %1 处结构错误。").arg(count(f.otherDamage, f.damageCapped));
    if (f.badDates > 0) found << QStringLiteral("%1 条帐目的日期不是有效的日期。").arg(f.badDates);
    if (f.badAmounts > 0)
        found << QStringLiteral("%1 条帐目的金额无效（不是数字、小于零或过大）。").arg(f.badAmounts);
    if (f.badOtherFields > 0)
        found << QStringLiteral("%1 条帐目的编号、类型、项目或备注不符合要求。").arg(f.badOtherFields);
    if (f.otherRowsOutsideRules > 0)
        found << QStringLiteral("其他数据中有 %1 行不符合要求。")
                     .arg(count(f.otherRowsOutsideRules, f.damageCapped));
    if (f.entriesWithoutUser > 0)
        found << QStringLiteral("%1 条帐目所属的用户不存在，任何用户登录都看不到它们。")
                     .arg(f.entriesWithoutUser);
    if (f.otherRowsWithoutParent > 0)
        found << QStringLiteral("%1 行导入记录或项目规则所属的用户或导入批次不存在。")
                     .arg(f.otherRowsWithoutParent);
    if (f.freeIdsWrong > 0 || f.badFreeRanges > 0) {
        QString what = QStringLiteral("帐目编号的空号记录与帐目不一致");
        if (f.freeIdsWrong > 0) what += QStringLiteral("：%1 个编号记错").arg(f.freeIdsWrong);
        if (f.badFreeRanges > 0)
            what += (f.freeIdsWrong > 0 ? QStringLiteral("，") : QStringLiteral("：")) +
                    QStringLiteral("%1 条空号范围无效").arg(f.badFreeRanges);
        found << what + QStringLiteral("。这是程序自己推算的记录，可以修复，不影响任何帐目。");
    }
    if (f.entryCountWrong)
        found << QStringLiteral("记下的帐目总数与实际不符（程序自己推算的记录，可以修复）。");
    if (!f.stepFailed.isEmpty())
        found << QStringLiteral("部分检查因文件损坏未能完成（%1）。").arg(f.stepFailed);

    QString text = QStringLiteral("检查发现以下问题：");
    for (const QString &line : found)
        text += QStringLiteral("\n• ") + line;
    text += QStringLiteral("\n\n您可以：");
    if (f.repairable())
        text += QStringLiteral("\n• 修复可以修复的部分：重建%1。程序不会删除或修改任何帐目。")
                    .arg(repairWords(f));
    if (beyondRepair(f)) {
        text += QStringLiteral("\n• ") + restoreAdvice(newestBackup);
        if (f.badDates > 0 || f.badAmounts > 0 || f.badOtherFields > 0 || f.entriesWithoutUser > 0)
            text += QStringLiteral("\n有问题的帐目不会被程序删除。");
    }
    return text;
}

QString describeRepairFailure(const QString &error, const QString &newestBackup)
{
    return QStringLiteral("修复没有完成，帐本保持原样：%1\n\n您可以：\n• %2")
        .arg(error, restoreAdvice(newestBackup));
}

QString repairQuestion(const LedgerCheckFindings &findings)
{
    return QStringLiteral("是否现在修复？将重建%1，不会删除或修改任何帐目。").arg(repairWords(findings));
}

void repairLedger(LedgerDatabase &db, const LedgerCheckFindings &findings)
{
    if (!findings.repairable()) return;
    WriteTransaction tx(db);
    for (const QString &name : findings.damagedIndexes) {
        // The name comes from the file: it is used only once found among the ledger's indexes, and
        // quoted as a name, since a statement cannot take it as a value.
        const bool known =
            db.selectOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                         {name}, [](const QSqlQuery &) { return true; })
                .has_value();
        if (!known) continue;
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        db.exec(QStringLiteral("REINDEX \"%1\"").arg(quoted));
    }
    if (rebuildsFreeIds(findings)) db.rebuildEntryIdGaps();
    tx.commit();
}
