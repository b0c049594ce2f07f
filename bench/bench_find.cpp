#include "bench/bench_find.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "bench/benchsupport.h"
#include "bench/ledgergen.h"
#include "find/findquery.h"
#include "find/findwindow.h"
#include "lists/ledgerlist.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace benchfind
{
namespace
{

using namespace benchsupport;

// A row as the bare query hands it over: the columns the search reads.
struct BareRow {
    int id, type;
    std::string date, item;
    double money;
    std::string remark;
};

// The search's rows through a connection of its own: the LIKE on item and remark over the user's
// range, in the list's order, each row copied out.
class Bare
{
public:
    explicit Bare(const QString &path)
    {
        m_db = openBare(path);
        m_find = prepareBare(m_db, "SELECT listid, listtype, thedate, theitem, themoney, theexp FROM listgd"
                                   " WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                                   " AND (theitem LIKE ? ESCAPE '\\' OR theexp LIKE ? ESCAPE '\\')"
                                   " ORDER BY thedate, rowid");
        m_count =
            prepareBare(m_db, "SELECT count(*) FROM listgd WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                              " AND (instr(theitem, ?) OR instr(theexp, ?))");
    }
    ~Bare()
    {
        sqlite3_finalize(m_find);
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    std::vector<BareRow> find(int user, QDate from, QDate to, const std::string &pattern)
    {
        bindSearch(m_find, user, from, to, pattern);
        std::vector<BareRow> rows;
        int rc;
        while ((rc = sqlite3_step(m_find)) == SQLITE_ROW) {
            auto text = [this](int column) {
                return std::string(reinterpret_cast<const char *>(sqlite3_column_text(m_find, column)),
                                   size_t(sqlite3_column_bytes(m_find, column)));
            };
            rows.push_back(BareRow{sqlite3_column_int(m_find, 0), sqlite3_column_int(m_find, 1), text(2),
                                   text(3), sqlite3_column_double(m_find, 4), text(5)});
        }
        sqlite3_reset(m_find);
        check(m_db, rc, "find");
        return rows;
    }

    // The rows that hold the text, told without LIKE: what both sides must find, for a text
    // without Latin letters (instr tells their case apart).
    qsizetype count(int user, QDate from, QDate to, const std::string &text)
    {
        bindSearch(m_count, user, from, to, text);
        check(m_db, sqlite3_step(m_count), "count");
        const qsizetype n = sqlite3_column_int64(m_count, 0);
        sqlite3_reset(m_count);
        return n;
    }

private:
    static void bindSearch(sqlite3_stmt *stmt, int user, QDate from, QDate to, const std::string &text)
    {
        bindRange(stmt, user, from, to);
        sqlite3_bind_text(stmt, 4, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, text.c_str(), -1, SQLITE_TRANSIENT);
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_find = nullptr;
    sqlite3_stmt *m_count = nullptr;
};

// The searches measured: a one-character text of many rows, a text no generated entry holds (the
// scan alone), and no text, every entry of the ten years in the list.
const struct {
    const char *name;
    const char *text;
} kSearches[] = {{"common", "午"}, {"none", "100%"}, {"all", ""}};

} // namespace

void registerFind(Program &program, const QString &folder, int entries, int repetitions)
{
    auto bare = std::make_shared<Bare>(QDir(folder).filePath(QStringLiteral("db.mdb")));
    const int user = program.session.userId();
    TForm1 *form = program.Form1.get();
    const QDate from = ledgergen::kFirstDay, to = ledgergen::kFirstDay.addDays(ledgergen::kDays - 1);
    for (const auto &search : kSearches) {
        const std::string name = key(std::string("find/decade-") + search.name, entries);
        const QString text = QString::fromUtf8(search.text);
        const std::string pattern = ledgerfind::likePattern(text).toStdString();
        auto expected = std::make_shared<qsizetype>(-1);
        TimedPair pair;
        // The window as the user leaves it before 查找: the text typed, the ten years in the pickers.
        // The rows both sides must find are counted once, untimed.
        pair.setUp = [form, bare, expected, user, text, from, to, name] {
            if (*expected < 0) {
                *expected = bare->count(user, from, to, text.toStdString());
                rowCounts()[name] = int(*expected);
            }
            form->actFindExecute();
            TFormFind *find = form->findWindow();
            find->edtFindText->setText(text);
            find->cbbFindRange->setCurrentIndex(int(ledgerfind::RangePreset::Custom));
            find->dtpFindFrom->setDate(from);
            find->dtpFindTo->setDate(to);
        };
        pair.program = [form, expected] {
            TFormFind *find = form->findWindow();
            find->lvFind->clear();
            const auto start = Clock::now();
            find->btnFindClick();
            const double taken = seconds(start, Clock::now());
            return find->lvFind->rowCount() == *expected ? taken : -1.0;
        };
        pair.bare = [bare, expected, user, from, to, pattern] {
            const auto start = Clock::now();
            const std::vector<BareRow> rows = bare->find(user, from, to, pattern);
            const double taken = seconds(start, Clock::now());
            return qsizetype(rows.size()) == *expected ? taken : -1.0;
        };
        pair.failure = "the window's search listed another number of rows than the bare query found";
        addPair(name, repetitions, std::move(pair));
    }
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    printHeader("Finding entries (查找) over ten years of one user");
    for (int entries : sizes) {
        for (const auto &search : kSearches) {
            const std::string name = key(std::string("find/decade-") + search.name, entries);
            const auto program = medians.find(name);
            if (program == medians.end()) continue;
            const double bare = bareMedian(name);
            const std::string label =
                std::string("find \"") + search.text + "\" (" + std::to_string(rowCounts()[name]) + " rows)";
            printLine(entries, label, program->second, bare, "<= 1.2x bare",
                      bare > 0 && program->second <= 1.2 * bare);
        }
    }
}

} // namespace benchfind
