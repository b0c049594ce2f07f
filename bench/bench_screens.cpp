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

struct Range {
    const char *name;
    QDate from, to;
};

const Range kRanges[] = {
    {"year", QDate(2020, 1, 1), QDate(2020, 12, 31)},
    {"decade", ledgergen::kFirstDay, ledgergen::kFirstDay.addDays(ledgergen::kDays - 1)},
};

// Start-up on the empty ledger measured beside each size's, median in ms.
std::map<int, double> &emptyBeside()
{
    static std::map<int, double> medians;
    return medians;
}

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
    add(key("startup", entries), repetitions, [folder, emptyFolder, entries](benchmark::State &state) {
        // The first start of the process also loads fonts, plugins and translations, the same for
        // every ledger: one start beforehand, so that each size is measured warm.
        const double cold = startOnce(folder);
        static std::set<int> told;
        if (cold >= 0 && told.insert(entries).second)
            std::printf("start-up of %d entries before the measured ones (first fonts, plugins): %.1f ms\n",
                        entries, cold * 1000);
        std::vector<double> empty;
        bool emptyFirst = true;
        for (auto _ : state) {
            // The empty ledger started beside each start, in turn before and after it, so that a
            // change of the machine's load reaches both figures alike.
            if (!emptyFolder.isEmpty() && emptyFirst) empty.push_back(startOnce(emptyFolder));
            const double taken = startOnce(folder);
            if (!emptyFolder.isEmpty() && !emptyFirst) empty.push_back(startOnce(emptyFolder));
            emptyFirst = !emptyFirst;
            if (taken < 0 || (!empty.empty() && empty.back() < 0)) {
                state.SkipWithError("the program did not start, or its login dialog does not list the users");
                break;
            }
            state.SetIterationTime(taken);
        }
        if (!empty.empty()) {
            std::sort(empty.begin(), empty.end());
            emptyBeside()[entries] = empty[empty.size() / 2] * 1000;
        }
    });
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
        add(key("pie/" + r + "/sums", entries), reps, [p, user, from, to](benchmark::State &state) {
            for (auto _ : state) {
                const auto start = Clock::now();
                const int items = int(p->store.itemSums(user, Income, from, to).size() +
                                      p->store.itemSums(user, Expense, from, to).size());
                state.SetIterationTime(seconds(start, Clock::now()));
                benchmark::DoNotOptimize(items);
            }
        });
        add(key("pie/" + r + "/bare", entries), reps, [shared, user, from, to](benchmark::State &state) {
            for (auto _ : state) {
                const auto start = Clock::now();
                const int items = shared->bare->itemSums(user, Income, from, to) +
                                  shared->bare->itemSums(user, Expense, from, to);
                state.SetIterationTime(seconds(start, Clock::now()));
                benchmark::DoNotOptimize(items);
            }
        });

        add(key("report/" + r + "/bare", entries), reps, [shared, user, from, to](benchmark::State &state) {
            for (auto _ : state) {
                const auto start = Clock::now();
                const int rows = shared->bare->rangeRows(user, from, to);
                state.SetIterationTime(seconds(start, Clock::now()));
                benchmark::DoNotOptimize(rows);
            }
        });
        add(key("report/" + r + "/data", entries), reps, [p, user, from, to, tag](benchmark::State &state) {
            for (auto _ : state) {
                const PeakWatch watch;
                const auto start = Clock::now();
                const ReportData data = makeReportData(p->store.rangeEntries(user, from, to), from, to);
                state.SetIterationTime(seconds(start, Clock::now()));
                benchmark::DoNotOptimize(data.rows.size());
                note(tag + ": reading the rows (" + std::to_string(data.rows.size()) + ")", watch.growth());
            }
        });
        // The report's lower layers one by one, on data read once.
        auto data = std::make_shared<ReportData>();
        auto pages = std::make_shared<QList<ReportPage>>();
        const ReportGeometry geometry;
        add(key("report/" + r + "/paginate", entries), repetitions,
            [p, user, from, to, data, pages, geometry](benchmark::State &state) {
                *data = makeReportData(p->store.rangeEntries(user, from, to), from, to);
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
                ReportPreview preview(makeReportData(p->store.rangeEntries(user, from, to), from, to),
                                      prompts, dialogs, p->context.dir, p->Form1.get());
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
    add(key("backup/store", entries), slowRepetitions, [p, storeBackup, leftover](benchmark::State &state) {
        for (auto _ : state) {
            const auto start = Clock::now();
            backupLedger(p->db, storeBackup, leftover);
            state.SetIterationTime(seconds(start, Clock::now()));
        }
    });
    add(key("backup/bare", entries), slowRepetitions,
        [shared, ledgerPath, bareBackup](benchmark::State &state) {
            const QString temporary = bareBackup + QStringLiteral(".tmp");
            for (auto _ : state) {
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
                state.SetIterationTime(seconds(start, Clock::now()));
            }
        });
    add(key("restore/store", entries), slowRepetitions,
        [p, storeBackup, leftover, keep](benchmark::State &state) {
            for (auto _ : state) {
                const auto start = Clock::now();
                restoreLedger(p->db, storeBackup, leftover, keep);
                state.SetIterationTime(seconds(start, Clock::now()));
            }
        });
    add(key("restore/bare", entries), slowRepetitions,
        [shared, ledgerPath, bareBackup, keep](benchmark::State &state) {
            const QString copy = QDir(shared->out).filePath(QStringLiteral("bare-check.mdb"));
            const QString keepTemporary = keep + QStringLiteral(".tmp");
            for (auto _ : state) {
                const auto start = Clock::now();
                copyFile(bareBackup, copy, false);
                sqlite3 *checked = nullptr;
                check(checked,
                      sqlite3_open_v2(QFile::encodeName(copy).constData(), &checked, SQLITE_OPEN_READWRITE,
                                      nullptr),
                      "open copy");
                sqlite3_stmt *integrity = nullptr;
                check(checked, sqlite3_prepare_v2(checked, "PRAGMA integrity_check", -1, &integrity, nullptr),
                      "integrity_check");
                const bool ok =
                    sqlite3_step(integrity) == SQLITE_ROW &&
                    qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(integrity, 0)), "ok") == 0;
                sqlite3_finalize(integrity);
                // The ledger as it was, kept beside it.
                {
                    sqlite3 *kept = nullptr;
                    QFile::remove(keepTemporary);
                    sqlite3_open_v2(QFile::encodeName(keepTemporary).constData(), &kept,
                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                    sqlite3_backup *b = sqlite3_backup_init(kept, "main", shared->bare->get(), "main");
                    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
                    sqlite3_backup_finish(b);
                    sqlite3_close(kept);
                    check(shared->bare->get(), rc, "keep the ledger");
                    QFile::remove(keep);
                    QFile::rename(keepTemporary, keep);
                    syncFolder(shared->folder);
                }
                sqlite3_backup *b = sqlite3_backup_init(shared->bare->get(), "main", checked, "main");
                const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
                sqlite3_backup_finish(b);
                sqlite3_close(checked);
                QFile::remove(copy);
                state.SetIterationTime(seconds(start, Clock::now()));
                if (!ok || rc != SQLITE_DONE) {
                    state.SkipWithError("the bare restore failed");
                    break;
                }
            }
        });
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    auto median = [&medians](const std::string &name) {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    };
    auto line = [](int entries, const std::string &label, double program, double bare,
                   const std::string &target, bool met) {
        if (program < 0) return; // not run: filtered out, or failed
        if (bare > 0)
            std::printf("%-9d %-40s %12.3f %12.3f %7.2fx  %s %s\n", entries, label.c_str(), program, bare,
                        program / bare, target.c_str(), met ? "met" : "MISSED");
        else
            std::printf("%-9d %-40s %12.3f %12s %8s  %s %s\n", entries, label.c_str(), program, "", "",
                        target.c_str(), met ? "met" : "MISSED");
    };
    std::printf("\nStart-up and the overview's screens (medians; targets reported, not enforced)\n");
    std::printf("%-9s %-40s %12s %12s %8s  %s\n", "entries", "operation", "program ms", "bare ms", "ratio",
                "target");
    const double empty = median(key("startup", 0));
    if (empty >= 0) line(0, "start-up to the login dialog", empty, -1, "< 300 ms", empty < 300);
    for (int entries : sizes) {
        const double startup = median(key("startup", entries));
        const double emptyHere = emptyBeside().count(entries) ? emptyBeside().at(entries) : -1;
        if (startup >= 0)
            line(entries, "start-up to the login dialog (vs empty)", startup, emptyHere,
                 "<= 1.2x empty, < 300 ms", emptyHere > 0 && startup <= 1.2 * emptyHere && startup < 300);
        for (const Range &range : kRanges) {
            const std::string r = range.name;
            const double sums = median(key("pie/" + r + "/sums", entries));
            const double refresh = median(key("pie/" + r + "/refresh", entries));
            const double draw = median(key("pie/" + r + "/draw", entries));
            const double bare = median(key("pie/" + r + "/bare", entries));
            if (refresh < 0) continue;
            line(entries, "pie " + r + ": item sums from the store", sums, bare, "<= 2x bare",
                 sums <= 2 * bare);
            line(entries, "pie " + r + ": refresh both charts (sums, slices)", refresh, bare, "(reported)",
                 true);
            line(entries, "pie " + r + ": draw both charts", draw, -1, "< 30 ms", draw < 30);
            line(entries, "pie " + r + ": refresh and draw", refresh + draw, bare, "<= 2x bare + 30 ms",
                 refresh + draw <= 2 * bare + 30);

            const double rangeBare = median(key("report/" + r + "/bare", entries));
            line(entries, "report " + r + ": data from the store",
                 median(key("report/" + r + "/data", entries)), rangeBare, "(reported)", true);
            line(entries, "report " + r + ": pagination", median(key("report/" + r + "/paginate", entries)),
                 -1, "(reported)", true);
            line(entries, "report " + r + ": paint the first page",
                 median(key("report/" + r + "/firstpage", entries)), -1, "(reported)", true);
            const double click = median(key("report/" + r + "/click", entries));
            const double firstLimit = r == "year" ? 1000 : 5000;
            line(entries, "report " + r + ": click -> first page shown", click, -1,
                 r == "year" ? "< 1 s" : "< 5 s", click >= 0 && click < firstLimit);
        }
        for (const char *what : {"backup", "restore"}) {
            const double program = median(key(std::string(what) + "/store", entries));
            const double bare = median(key(std::string(what) + "/bare", entries));
            if (program >= 0)
                line(entries, what, program, bare, "<= 1.5x bare", bare > 0 && program <= 1.5 * bare);
        }
    }
    if (!memoryNotes().empty()) {
        std::printf("\nMemory: the most each step raised the resident size above where it began (VmHWM)\n");
        for (const auto &[label, mib] : memoryNotes().all())
            std::printf("  %-64s %8.1f MiB\n", label.c_str(), mib);
    }
}

} // namespace benchscreens
