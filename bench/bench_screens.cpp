#include "bench/bench_screens.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "base/dates.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "overview/piechartwindow.h"
#include "report/reportdata.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"
#include "report/reportpreview.h"
#include "store/backup.h"
#include "store/database.h"
#include "ui/prompts.h"
#include "users/logindialog.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace benchscreens
{
namespace
{

using namespace benchsupport;

// The print dialogs are never opened here.
class NoPrintDialogs : public ReportPrintDialogs
{
public:
    bool choosePrinter(QWidget *, QPrinter &) override { return false; }
    bool pageSetup(QWidget *, QPageLayout &) override { return false; }
};

// The largest memory growth seen of each step over its repetitions, printed with the summary.
MemoryNotes &memoryNotes()
{
    static MemoryNotes notes;
    return notes;
}

void note(const std::string &label, double mib)
{
    memoryNotes().note(label, mib);
}

void copyFile(const QString &from, const QString &to, bool flush)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from.toStdString());
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0) throw std::runtime_error("cannot write " + to.toStdString());
            done += put;
        }
    }
    if (flush) ::fsync(out);
    ::close(in);
    ::close(out);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A bare C API connection to the same ledger file, with the program's journal and sync mode.
class Bare
{
public:
    explicit Bare(const QString &path) : m_path(path)
    {
        check(m_db,
              sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr),
              "open");
        for (const char *pragma : {"PRAGMA synchronous = FULL", "PRAGMA busy_timeout = 10000"})
            exec(pragma);
    }
    ~Bare() { sqlite3_close(m_db); }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    sqlite3 *get() const { return m_db; }
    const QString &path() const { return m_path; }
    void exec(const char *sql) { check(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), sql); }

    // The charts' grouped query: one row per item with its sum.
    int itemSums(int user, int type, QDate from, QDate to)
    {
        return rows("SELECT theitem, sum(themoney) FROM listgd WHERE userid = ? AND listtype = ?"
                    " AND thedate >= ? AND thedate <= ? GROUP BY theitem ORDER BY theitem",
                    user, type, from, to);
    }

    // The report's range query, reading every column of every row.
    int rangeRows(int user, QDate from, QDate to)
    {
        return rows("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
                    " WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate, rowid",
                    user, -1, from, to);
    }

private:
    int rows(const char *sql, int user, int type, QDate from, QDate to)
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr), sql);
        const std::string first = dates::toSql(from).toStdString(), last = dates::toSql(to).toStdString();
        int at = 1;
        sqlite3_bind_int(stmt, at++, user);
        if (type >= 0) sqlite3_bind_int(stmt, at++, type);
        sqlite3_bind_text(stmt, at++, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, at++, last.c_str(), -1, SQLITE_TRANSIENT);
        const int columns = sqlite3_column_count(stmt);
        int count = 0;
        int rc;
        // Every column is taken out as the program would take it, text as text.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                    const std::string text(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                           size_t(sqlite3_column_bytes(stmt, c)));
                    benchmark::DoNotOptimize(text.data());
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                }
            }
            ++count;
        }
        sqlite3_finalize(stmt);
        check(m_db, rc, sql);
        return count;
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
};

// One statement on a bare connection, with text values bound as ?1, ?2 …; the first column of
// its first row, or nothing.
std::string runSql(sqlite3 *db, const QString &sql, const QStringList &values = {})
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr), text.constData());
    for (int i = 0; i < values.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, values[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
    std::string first;
    int rc;
    bool any = false;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (std::exchange(any, true) || sqlite3_column_type(stmt, 0) == SQLITE_NULL) continue;
        first = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    check(db, rc, text.constData());
    return first;
}

// The floor of restoreLedger: the same work in bare statements, with the program's schema as
// LedgerDatabase states it. Into a fresh work copy without journal or sync: the candidate attached
// read-only and its quick_check, the tables, users and entries inserted through the tables'
// constraints keeping their rowids, the one pass over the entries for what the constraints leave
// (each entry's user exists, no text is a blob), the unique index of the ids, the free-id ranges,
// the count and the marks. Then in the ledger, in one write transaction: the ledger as it was
// kept beside it through the backup API (flushed, renamed), its objects dropped, the tables made
// anew and filled from the attached work copy, the indexes and triggers built after the rows.
// Left out, as not the rows' work: the checks of the file's header, of the candidate's tables,
// columns and version, the lock of the work copy, and the program's reopening of the ledger. The
// generation stays the ledger's own, so that the program's open connection goes on.
bool restoreFloor(Bare &ledger, const QString &candidate, const QString &workCopy, const QString &keep)
{
    const QList<SchemaObject> &schema = LedgerDatabase::currentSchema();
    const std::string generation =
        runSql(ledger.get(), QStringLiteral("SELECT generation FROM qinghe_generation"));
    QFile::remove(workCopy);
    sqlite3 *work = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(workCopy).constData(), &work,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    const auto closeWork = qScopeGuard([&work] { sqlite3_close(work); });
    check(work, opened, "open the work copy");
    runSql(work, QStringLiteral("PRAGMA journal_mode = OFF"));
    runSql(work, QStringLiteral("PRAGMA synchronous = OFF"));
    runSql(work, QStringLiteral("ATTACH DATABASE ?1 AS candidate"),
           {QStringLiteral("file:%1?mode=ro&immutable=1")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(candidate, "/")))});
    if (runSql(work, QStringLiteral("PRAGMA candidate.quick_check")) != "ok") return false;
    for (const SchemaObject &object : schema)
        if (object.type == QLatin1String("table")) runSql(work, object.sql);
    runSql(work, QStringLiteral("BEGIN"));
    runSql(work, QStringLiteral("INSERT INTO usergd(userid, username, pass)"
                                " SELECT userid, username, pass FROM candidate.usergd ORDER BY rowid"));
    runSql(work,
           QStringLiteral("INSERT INTO listgd(rowid, listid, listtype, userid, thedate, theitem, themoney,"
                          " theexp) SELECT rowid, listid, listtype, userid, thedate, theitem, themoney,"
                          " theexp FROM candidate.listgd ORDER BY rowid"));
    runSql(work, QStringLiteral("COMMIT"));
    if (!runSql(work, QStringLiteral("SELECT 1 FROM listgd WHERE userid NOT IN (SELECT userid FROM usergd)"
                                     " OR typeof(theitem) = 'blob' OR typeof(theexp) = 'blob' LIMIT 1"))
             .empty())
        return false;
    runSql(work, QStringLiteral("DETACH DATABASE candidate"));
    for (const SchemaObject &object : schema)
        if (object.name == QLatin1String("listgd_listid")) runSql(work, object.sql);
    runSql(work, QStringLiteral("BEGIN"));
    for (const QString &sql : LedgerDatabase::entryIdGapRebuildStatements())
        runSql(work, sql);
    for (const QString &step : LedgerDatabase::knownExtensionSteps())
        runSql(work, QStringLiteral("INSERT INTO qinghe_steps(name) VALUES(?1)"), {step});
    runSql(work, QStringLiteral("INSERT INTO qinghe_generation(generation) VALUES(?1)"),
           {QString::fromStdString(generation)});
    runSql(work, QStringLiteral("PRAGMA user_version = %1").arg(LedgerDatabase::kSchemaVersion));
    runSql(work, QStringLiteral("COMMIT"));
    sqlite3_close(work);
    work = nullptr;

    sqlite3 *db = ledger.get();
    runSql(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
    runSql(db, QStringLiteral("ATTACH DATABASE ?1 AS restored"), {workCopy});
    runSql(db, QStringLiteral("PRAGMA restored.journal_mode = OFF"));
    runSql(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const QString keepTemporary = keep + QStringLiteral(".tmp");
        QFile::remove(keepTemporary);
        // Read through a connection of its own, as the write lock held here lets others read.
        sqlite3 *source = nullptr, *kept = nullptr;
        sqlite3_open_v2(QFile::encodeName(ledger.path()).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(QFile::encodeName(keepTemporary).constData(), &kept,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup *copy = sqlite3_backup_init(kept, "main", source, "main");
        const int copied = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(copy);
        const std::string why = sqlite3_errmsg(kept);
        sqlite3_close(kept);
        sqlite3_close(source);
        if (copied != SQLITE_DONE) throw std::runtime_error("keep the ledger: " + why);
        QFile::remove(keep);
        QFile::rename(keepTemporary, keep);
        syncFolder(QFileInfo(keep).absolutePath());

        for (const char *what : {"trigger", "view", "table"}) {
            const std::string names =
                runSql(db,
                       QStringLiteral("SELECT group_concat(name, char(10)) FROM main.sqlite_master"
                                      " WHERE type = ?1 AND name <> 'sqlite_sequence'"),
                       {QLatin1String(what)});
            for (const QString &name :
                 QString::fromStdString(names).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                runSql(db, QStringLiteral("DROP %1 IF EXISTS main.\"%2\"").arg(QLatin1String(what), name));
        }
        for (const SchemaObject &object : schema) {
            if (object.type != QLatin1String("table")) continue;
            runSql(db, object.sql);
            // The rowid too where it is not a column of its own: the day lists' order.
            QString columns = QString::fromStdString(runSql(
                db, QStringLiteral("SELECT group_concat(name, ', ') FROM pragma_table_info(?1, 'main')"),
                {object.name}));
            const bool rowidIsColumn =
                runSql(db,
                       QStringLiteral("SELECT count(*) = 1 AND max(upper(type) = 'INTEGER')"
                                      " FROM pragma_table_info(?1, 'main') WHERE pk > 0"),
                       {object.name}) == "1";
            if (!rowidIsColumn) columns.prepend(QStringLiteral("rowid, "));
            runSql(db, QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM restored.%1 ORDER BY rowid")
                           .arg(object.name, columns));
        }
        for (const SchemaObject &object : schema)
            if (object.type != QLatin1String("table")) runSql(db, object.sql);
        runSql(db, QStringLiteral("PRAGMA main.user_version = %1").arg(LedgerDatabase::kSchemaVersion));
        runSql(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        runSql(db, QStringLiteral("DETACH DATABASE restored"));
        throw;
    }
    runSql(db, QStringLiteral("DETACH DATABASE restored"));
    return true;
}

struct Range {
    const char *name;
    QDate from, to;
};

const Range kRanges[] = {
    {"year", QDate(2020, 1, 1), QDate(2020, 12, 31)},
    {"decade", ledgergen::kFirstDay, ledgergen::kFirstDay.addDays(ledgergen::kDays - 1)},
};

// One start of the program on folder up to its login dialog filled and painted, in seconds;
// -1 when it failed or the dialog does not list the ledger's users.
double startOnce(const QString &folder)
{
    QuietPrompts prompts;
    const auto start = Clock::now();
    auto program = std::make_unique<Program>(folder, prompts);
    if (!program->started()) return -1;
    program->FrmLgn->show();
    QCoreApplication::processEvents();
    const double taken = seconds(start, Clock::now());
    const bool listed = program->FrmLgn->cbb1->count() == ledgergen::kUsers && prompts.messages.isEmpty();
    program->FrmLgn->hide();
    program.reset();
    QCoreApplication::processEvents();
    return listed ? taken : -1;
}

// What lives as long as the benchmarks of one ledger: the bare connection and the output folder.
struct Shared {
    std::unique_ptr<Bare> bare;
    QString folder;
    QString out;
};

} // namespace

double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

PeakWatch::PeakWatch()
{
    // Heap freed by earlier steps is handed back first, or a step reusing it would seem free.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    m_reset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    m_start = statusMiB("VmRSS");
}

double PeakWatch::growth() const
{
    return m_reset && m_start >= 0 ? statusMiB("VmHWM") - m_start : -1;
}

double PeakWatch::held() const
{
    return m_start >= 0 ? statusMiB("VmRSS") - m_start : -1;
}

void registerStartup(const QString &folder, int entries, int repetitions, const QString &emptyFolder)
{
    // The first start of the process also loads fonts, plugins and translations, the same for
    // every ledger: one start beforehand, so that each size is measured warm.
    auto warm = [folder, entries] {
        static std::set<std::string> told;
        if (!told.insert(key("startup", entries)).second) return;
        const double cold = startOnce(folder);
        if (cold >= 0)
            std::printf("start-up of %d entries before the measured ones (first fonts, plugins): %.1f ms\n",
                        entries, cold * 1000);
    };
    const char *failure = "the program did not start, or its login dialog does not list the users";
    if (emptyFolder.isEmpty()) {
        add(key("startup", entries), repetitions, [folder, warm, failure](benchmark::State &state) {
            warm();
            for (auto _ : state) {
                const double taken = startOnce(folder);
                if (taken < 0) {
                    state.SkipWithError(failure);
                    break;
                }
                state.SetIterationTime(taken);
            }
        });
        return;
    }
    // The empty ledger's start is the bare side: what a start costs before any entry.
    addPair(key("startup", entries), repetitions,
            {.program = [folder] { return startOnce(folder); },
             .bare = [emptyFolder] { return startOnce(emptyFolder); },
             .setUp = warm,
             .failure = failure});
}

void registerScreens(Program &program, const QString &folder, int entries, int repetitions,
                     int slowRepetitions)
{
    auto shared = std::make_shared<Shared>();
    shared->folder = folder;
    shared->bare = std::make_unique<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    shared->out = QDir(folder).filePath(QStringLiteral("out"));
    QDir().mkpath(shared->out);
    Program *p = &program;
    const int user = program.session.userId();

    for (const Range &range : kRanges) {
        const std::string r = range.name;
        const std::string tag = std::to_string(entries) + " entries, report " + r;
        const QDate from = range.from, to = range.to;
        // The ten years take up to seconds an operation: fewer repetitions for them.
        const int reps = r == "year" ? repetitions : slowRepetitions;
        add(key("pie/" + r + "/refresh", entries), reps, [p, from, to](benchmark::State &state) {
            p->FormGP->show();
            for (auto _ : state) {
                const auto start = Clock::now();
                p->FormGP->actLoadPicExecute(from, to);
                state.SetIterationTime(seconds(start, Clock::now()));
            }
        });
        add(key("pie/" + r + "/draw", entries), reps, [p, from, to](benchmark::State &state) {
            for (auto _ : state) {
                p->FormGP->actLoadPicExecute(from, to);
                // Both charts rendered, the hidden tab's as well.
                const auto start = Clock::now();
                const QPixmap income = p->FormGP->cht1->grab();
                const QPixmap expense = p->FormGP->cht2->grab();
                state.SetIterationTime(seconds(start, Clock::now()));
                benchmark::DoNotOptimize(income.cacheKey() + expense.cacheKey());
            }
        });
        // The two sums per item the charts rest on, beside the bare grouped queries.
        addPair(key("pie/" + r + "/sums", entries), reps,
                {.program =
                     [p, user, from, to] {
                         const auto start = Clock::now();
                         const int items = int(p->store.itemSums(user, Income, from, to).size() +
                                               p->store.itemSums(user, Expense, from, to).size());
                         benchmark::DoNotOptimize(items);
                         return seconds(start, Clock::now());
                     },
                 .bare =
                     [shared, user, from, to] {
                         const auto start = Clock::now();
                         const int items = shared->bare->itemSums(user, Income, from, to) +
                                           shared->bare->itemSums(user, Expense, from, to);
                         benchmark::DoNotOptimize(items);
                         return seconds(start, Clock::now());
                     }});

        // The report's rows from the store, beside the bare range query reading every column.
        addPair(key("report/" + r + "/data", entries), reps,
                {.program =
                     [p, user, from, to, tag] {
                         const PeakWatch watch;
                         const auto start = Clock::now();
                         const ReportData data = readReportData(p->store, user, from, to);
                         const double taken = seconds(start, Clock::now());
                         note(tag + ": reading the rows (" + std::to_string(data.rows.size()) + ")",
                              watch.growth());
                         return taken;
                     },
                 .bare =
                     [shared, user, from, to] {
                         const auto start = Clock::now();
                         benchmark::DoNotOptimize(shared->bare->rangeRows(user, from, to));
                         return seconds(start, Clock::now());
                     }});
        // The report's lower layers one by one, on data read once.
        auto data = std::make_shared<ReportData>();
        auto pages = std::make_shared<QList<ReportPage>>();
        const ReportGeometry geometry;
        add(key("report/" + r + "/paginate", entries), repetitions,
            [p, user, from, to, data, pages, geometry](benchmark::State &state) {
                *data = readReportData(p->store, user, from, to);
                for (auto _ : state) {
                    const auto start = Clock::now();
                    *pages = paginate(int(data->rows.size()), geometry);
                    state.SetIterationTime(seconds(start, Clock::now()));
                }
                state.counters["pages"] = double(pages->size());
                state.counters["rows"] = double(data->rows.size());
            });
        add(key("report/" + r + "/firstpage", entries), repetitions,
            [data, pages, geometry](benchmark::State &state) {
                const double pxPerMm = 96.0 / 25.4;
                QImage image(qCeil(geometry.paperMm.width() * pxPerMm),
                             qCeil(geometry.paperMm.height() * pxPerMm), QImage::Format_ARGB32_Premultiplied);
                for (auto _ : state) {
                    image.fill(Qt::white);
                    const auto start = Clock::now();
                    QPainter painter(&image);
                    paintReportPage(painter, *data, pages->first(), geometry, pxPerMm);
                    painter.end();
                    state.SetIterationTime(seconds(start, Clock::now()));
                }
            });
        // What the click does, up to the first page painted in the preview.
        add(key("report/" + r + "/click", entries), reps, [p, user, from, to, tag](benchmark::State &state) {
            QuietPrompts prompts;
            NoPrintDialogs dialogs;
            for (auto _ : state) {
                const PeakWatch watch;
                const auto start = Clock::now();
                ReportPreview preview(readReportData(p->store, user, from, to), prompts, dialogs,
                                      p->context.dir, p->Form1.get());
                preview.show();
                QCoreApplication::processEvents();
                state.SetIterationTime(seconds(start, Clock::now()));
                if (preview.pageView->pagesPaintedLastTime() < 1) {
                    state.SkipWithError("the preview painted no page");
                    break;
                }
                note(tag + ": the click, up to the first page shown", watch.growth());
                preview.hide();
            }
        });
        // The data read once for the layers is not kept past them.
        add(key("report/" + r + "/release", entries), 1, [data, pages](benchmark::State &state) {
            for (auto _ : state) {
                *data = ReportData();
                pages->clear();
                state.SetIterationTime(0);
            }
        });
    }

    const QString ledgerPath = QDir(folder).filePath(QStringLiteral("db.mdb"));
    const QString storeBackup = QDir(shared->out).filePath(QStringLiteral("store.qhbak"));
    const QString bareBackup = QDir(shared->out).filePath(QStringLiteral("bare.qhbak"));
    const QString leftover = QDir(folder).filePath(QStringLiteral("db_temp.mdb"));
    const QString keep = QDir(folder).filePath(QStringLiteral("db_before_restore.mdb"));
    // Backup (compaction, the copy flushed and renamed) beside the bare VACUUM and the same copy.
    addPair(key("backup", entries), slowRepetitions,
            {.program =
                 [p, storeBackup, leftover] {
                     const auto start = Clock::now();
                     backupLedger(p->db, storeBackup, leftover);
                     return seconds(start, Clock::now());
                 },
             .bare =
                 [shared, ledgerPath, bareBackup] {
                     const QString temporary = bareBackup + QStringLiteral(".tmp");
                     const auto start = Clock::now();
                     shared->bare->exec("VACUUM");
                     // Copied inside a read transaction, as nobody may commit while the bytes are read.
                     shared->bare->exec("BEGIN");
                     shared->bare->exec("SELECT count(*) FROM sqlite_master");
                     copyFile(ledgerPath, temporary, true);
                     shared->bare->exec("COMMIT");
                     QFile::remove(bareBackup);
                     QFile::rename(temporary, bareBackup);
                     syncFolder(shared->out);
                     return seconds(start, Clock::now());
                 }});
    // Restore of the program's own backup, both sides from the same file, beside the floor of the
    // same work in bare statements (restoreFloor).
    const QString floorWorkCopy = QDir(folder).filePath(QStringLiteral("db_temp_floor.mdb"));
    addPair(key("restore", entries), slowRepetitions,
            {.program =
                 [p, storeBackup, leftover, keep] {
                     const auto start = Clock::now();
                     restoreLedger(p->db, storeBackup, leftover, keep);
                     return seconds(start, Clock::now());
                 },
             .bare =
                 [shared, storeBackup, floorWorkCopy, keep] {
                     const auto start = Clock::now();
                     const bool restored = restoreFloor(*shared->bare, storeBackup, floorWorkCopy, keep);
                     const double taken = seconds(start, Clock::now());
                     QFile::remove(floorWorkCopy);
                     return restored ? taken : -1;
                 },
             // Filtered to the restore alone, the run still needs a backup to restore.
             .setUp =
                 [p, storeBackup, leftover] {
                     if (!QFileInfo::exists(storeBackup)) backupLedger(p->db, storeBackup, leftover);
                 },
             .failure = "the restore failed"});
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    auto median = [&medians](const std::string &name) {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    };
    const auto line = printLine;
    printHeader("Start-up and the overview's screens");
    const double empty = median(key("startup", 0));
    // The empty ledger is the bare side of each size; its own figure is only shown.
    line(0, "start-up to the login dialog (empty ledger)", empty, -1, "", true);
    for (int entries : sizes) {
        const double startup = median(key("startup", entries));
        const double emptyHere = bareMedian(key("startup", entries));
        line(entries, "start-up to the login dialog (bare: empty)", startup, emptyHere,
             "<= 1.2x empty, < 300 ms", emptyHere > 0 && startup <= 1.2 * emptyHere && startup < 300);
        for (const Range &range : kRanges) {
            const std::string r = range.name;
            const double sums = median(key("pie/" + r + "/sums", entries));
            const double refresh = median(key("pie/" + r + "/refresh", entries));
            const double draw = median(key("pie/" + r + "/draw", entries));
            const double bare = bareMedian(key("pie/" + r + "/sums", entries));
            line(entries, "pie " + r + ": item sums from the store", sums, bare, "<= 2x bare",
                 bare > 0 && sums <= 2 * bare);
            line(entries, "pie " + r + ": refresh both charts (sums, slices)", refresh, bare, "", true);
            line(entries, "pie " + r + ": draw both charts", draw, -1, "< 30 ms", draw < 30);
            if (refresh >= 0 && draw >= 0)
                line(entries, "pie " + r + ": refresh and draw", refresh + draw, bare, "<= 2x bare + 30 ms",
                     bare > 0 && refresh + draw <= 2 * bare + 30);

            const double data = median(key("report/" + r + "/data", entries));
            const double rangeBare = bareMedian(key("report/" + r + "/data", entries));
            line(entries, "report " + r + ": data from the store", data, rangeBare, "<= 1.2x bare",
                 rangeBare > 0 && data <= 1.2 * rangeBare);
            line(entries, "report " + r + ": pagination", median(key("report/" + r + "/paginate", entries)),
                 -1, "", true);
            line(entries, "report " + r + ": paint the first page",
                 median(key("report/" + r + "/firstpage", entries)), -1, "", true);
            const double click = median(key("report/" + r + "/click", entries));
            const double firstLimit = r == "year" ? 1000 : 5000;
            line(entries, "report " + r + ": click -> first page shown", click, -1,
                 r == "year" ? "< 1 s" : "< 5 s", click >= 0 && click < firstLimit);
        }
        for (const char *what : {"backup", "restore"}) {
            const double program = median(key(what, entries));
            const double floor = bareMedian(key(what, entries));
            line(entries, std::string(what) + " (bare: its floor)", program, floor, "<= 1.5x floor",
                 floor > 0 && program <= 1.5 * floor);
        }
    }
    if (!memoryNotes().empty()) {
        std::printf("\nMemory: the most each step raised the resident size above where it began (VmHWM)\n");
        for (const auto &[label, mib] : memoryNotes().all())
            std::printf("  %-64s %8.1f MiB\n", label.c_str(), mib);
    }
}

} // namespace benchscreens
