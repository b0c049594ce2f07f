#include "store/ledgerstore.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/enginestatement.h"
#include "store/recyclebin.h"
#include "store/serverledger.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <utility>

namespace
{

// An empty text must stay an empty text: a null QString would be stored as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

User readUser(const QSqlQuery &q)
{
    return User{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
}

qint64 readInt64(const QSqlQuery &q)
{
    return q.value(0).toLongLong();
}

// What the engine's sums report when an amount's cents or their sum leave 64 bits
// (describeSqlError's words for both): only a ledger written by other means gets there.
bool beyondSqlSums(const AppError &error)
{
    return error.message() == kSumTooLargeText;
}

// A sum of cents as the engine gives it: the server's sums are exact numbers of any size, and one
// beyond 64 bits takes the exact way below, as the embedded engine's overflow does.
qint64 summedCents(const QVariant &sum)
{
    bool ok = false;
    const qint64 cents = sum.toLongLong(&ok);
    if (!ok) throw AppError(kSumTooLargeText);
    return cents;
}

// The exact way for such a ledger: every amount of the statement's rows (column amountColumn) is
// counted here in 128 bits, where an amount without cents makes its sum inexact instead of failing.
// A NULL amount counts nothing, as in the engine's sum.
template <typename OnAmount>
void forEachAmount(LedgerDatabase &db, const QString &sql, std::initializer_list<QVariant> values,
                   int amountColumn, OnAmount onAmount)
{
    db.select(sql, values, [&](const QSqlQuery &q) {
        const QVariant amount = q.value(amountColumn);
        onAmount(q, amount.isNull() ? CentsTotal() : CentsTotal::ofAmount(amount.toDouble()));
        return 0;
    });
}

const QString kEntryColumns = QStringLiteral("listid, listtype, userid, thedate, theitem, themoney, theexp");

// Throws StaleEntryError unless this user has an entry exactly as the row shows it; returns its
// amount as stored. Called inside the write transaction of the change, so nobody can alter the
// entry between check and change.
double requireAsShown(LedgerDatabase &db, const ShownEntry &shown, int userId)
{
    const std::optional<double> amount = db.selectOne(
        QStringLiteral("SELECT themoney FROM listgd WHERE listid = ? AND userid = ?"
                       " AND thedate = ? AND listtype = ? AND theitem = ? AND theexp = ?"),
        {shown.id, userId, dates::toSql(shown.date), shown.type, text(shown.item), text(shown.remark)},
        [](const QSqlQuery &q) { return q.value(0).toDouble(); });
    if (!amount || Cents::amountText(*amount) != shown.amountText) throw StaleEntryError();
    return *amount;
}

// Runs an entry read (columns listid, listtype, thedate, theitem, themoney, theexp) through the engine's own
// statement, handing each row's fields to visit as they come: nothing is held but the one row. On a
// server the same statement runs through Qt SQL with serverValues() bound in order.
template <typename Bind, typename ServerValues>
void readEntries(LedgerDatabase &db, const char *sql, Bind bind, ServerValues serverValues,
                 const EntryVisitor &visit)
{
    if (db.onServer()) {
        const std::array<QVariant, 3> values = serverValues();
        serverledger::readEntries(db, QLatin1String(sql), {values[0], values[1], values[2]}, visit);
        return;
    }
    db.guardedRead([&] {
        EngineStatement q(db, sql);
        bind(q);
        EntryFields fields;
        TextCache items, remarks;
        while (q.next()) {
            fields.id = q.intAt(0);
            fields.type = q.intAt(1);
            fields.date = q.dateAt(2);
            fields.item = q.textAt(3, items);
            fields.money = q.doubleAt(4);
            fields.remark = q.textAt(5, remarks);
            visit(fields);
        }
    });
}

QList<Entry> collectEntries(int userId, const std::function<void(const EntryVisitor &)> &read)
{
    QList<Entry> entries;
    read([&](EntryFields &f) {
        entries.append(Entry{f.id, f.type, userId, f.date, std::move(f.item), f.money, std::move(f.remark)});
    });
    return entries;
}

bool sameShown(const ShownEntry &a, const ShownEntry &b)
{
    return a.id == b.id && a.type == b.type && a.date == b.date && a.item == b.item &&
           a.amountText == b.amountText && a.remark == b.remark;
}

} // namespace

QList<User> LedgerStore::users()
{
    return m_db.select(QStringLiteral("SELECT userid, username, pass FROM usergd ORDER BY userid"), {},
                       readUser);
}

std::optional<User> LedgerStore::user(int userId)
{
    return m_db.selectOne(QStringLiteral("SELECT userid, username, pass FROM usergd WHERE userid = ?"),
                          {userId}, readUser);
}

int LedgerStore::addUser(const QString &name, const QString &pass)
{
    WriteTransaction tx(m_db);
    int id = 1;
    for (const User &u : users()) {
        if (u.id != id) break;
        ++id;
    }
    m_db.execute(QStringLiteral("INSERT INTO usergd(userid, username, pass) VALUES(?, ?, ?)"),
                 {id, text(name), text(pass)});
    tx.commit();
    return id;
}

void LedgerStore::deleteUser(int userId)
{
    m_db.execute(QStringLiteral("DELETE FROM usergd WHERE userid = ?"), {userId});
}

void LedgerStore::setPass(int userId, const QString &pass)
{
    m_db.execute(QStringLiteral("UPDATE usergd SET pass = ? WHERE userid = ?"), {text(pass), userId});
}

void LedgerStore::openOrCreate(const QString &path, const std::function<void()> &afterCreate)
{
    m_db.openOrCreate(path, afterCreate);
}

void LedgerStore::openServer(const QString &connectionString, const QString &password)
{
    m_db.openServer(connectionString, password);
}

void LedgerStore::backupTo(const QString &target, const QString &leftoverTempPath)
{
    m_db.requireEmbedded(QStringLiteral("备份数据"));
    backupLedger(m_db, target, leftoverTempPath, BackupHooks{{}, m_backupStepHook});
}

void LedgerStore::restoreFrom(const QString &candidate, const QString &workCopyPath, const QString &keepPath,
                              const std::function<void()> &tick)
{
    m_db.requireEmbedded(QStringLiteral("恢复数据"));
    restoreLedger(m_db, candidate, workCopyPath, keepPath, BackupHooks{tick, m_backupStepHook});
}

int LedgerStore::nextEntryId()
{
    constexpr qint64 kHighestId = 2147483647;
    // The triggers keep the ranges for every writer; the check (one pass over the ranges) runs
    // once per connection and again only when another connection has written since, and repairs a
    // table that was edited by hand. The server has nothing like the data version: there they are
    // checked at every add, in one statement under the write lock.
    const qint64 version = m_db.onServer() ? 0 : m_db.dataVersion();
    bool checked = false;
    if (m_db.onServer() || m_idsCheckedGeneration != m_db.generation() || m_idsCheckedVersion != version) {
        if (!m_db.entryIdGapsAreComplete()) m_db.rebuildEntryIdGaps();
        m_idsCheckedGeneration = m_db.generation();
        m_idsCheckedVersion = version;
        checked = true;
    }
    for (;;) {
        const qint64 highest =
            m_db.selectOne(QStringLiteral("SELECT max(listid) FROM listgd"), {}, readInt64).value_or(0);
        const std::optional<qint64> gap = m_db.selectOne(
            QStringLiteral("SELECT lo FROM listgd_gaps WHERE lo >= 1 ORDER BY lo LIMIT 1"), {}, readInt64);
        const qint64 candidate = gap ? std::min(*gap, highest + 1) : highest + 1;
        const bool taken =
            candidate <= kHighestId &&
            m_db.selectOne(QStringLiteral("SELECT 1 FROM listgd WHERE listid = ?"), {candidate}, readInt64);
        if (candidate <= kHighestId && !taken) return int(candidate);
        // A range that holds a used id, or none left: only a rebuilt table can tell for sure.
        if (checked) throw AppError(QStringLiteral("帐目编号已用完。"));
        m_db.rebuildEntryIdGaps();
        checked = true;
    }
}

int LedgerStore::addEntry(const Entry &entry)
{
    if (m_db.onServer()) return serverledger::addEntry(m_db, entry, [this] { return nextEntryId(); });
    WriteTransaction tx(m_db);
    const int id = nextEntryId();
    m_db.execute(QStringLiteral("INSERT INTO listgd(%1) VALUES(?, ?, ?, ?, ?, ?, ?)").arg(kEntryColumns),
                 {id, entry.type, entry.userId, dates::toSql(entry.date), text(entry.item), entry.money,
                  text(entry.remark)});
    tx.commit();
    return id;
}

QList<Entry> LedgerStore::dayEntries(int userId, int type, QDate day)
{
    return collectEntries(userId,
                          [&](const EntryVisitor &visit) { readDayEntries(userId, type, day, visit); });
}

void LedgerStore::readDayEntries(int userId, int type, QDate day, const EntryVisitor &visit)
{
    readEntries(
        m_db,
        "SELECT listid, listtype, thedate, theitem, themoney, theexp FROM listgd"
        " WHERE userid = ? AND thedate = ? AND listtype = ? ORDER BY rowid",
        [&](EngineStatement &q) {
            q.bind(1, userId);
            q.bind(2, day);
            q.bind(3, type);
        },
        [&] {
            return std::array<QVariant, 3>{userId, dates::toSql(day), type};
        },
        visit);
}

bool LedgerStore::deleteEntries(const QList<ShownEntry> &rows, int userId, const DeleteProgress &progress)
{
    // A row shown twice is deleted once; two rows of one id that differ cannot both be as shown.
    QList<const ShownEntry *> unique;
    unique.reserve(rows.size());
    QHash<int, const ShownEntry *> byId;
    byId.reserve(rows.size());
    for (const ShownEntry &row : rows) {
        const auto at = byId.constFind(row.id);
        if (at == byId.constEnd()) {
            byId.insert(row.id, &row);
            unique.append(&row);
        } else if (!sameShown(**at, row)) {
            throw StaleEntryError();
        }
    }
    if (unique.isEmpty()) return true;
    const qsizetype total = unique.size();
    // How many rows go between two calls of progress: often enough for a dialog's 取消, rarely
    // enough to cost nothing.
    constexpr qsizetype kProgressStep = 256;
    if (m_db.onServer()) return serverledger::deleteEntries(m_db, unique, userId, progress);
    WriteTransaction tx(m_db);
    const BinAction kept = beginBinAction(m_db, BinOperation::Deleted);
    for (qsizetype first = 0; first < total; first += kProgressStep) {
        // Asked between chunks, with no statement in use: the dialog handles events meanwhile.
        if (progress && first > 0 && !progress(first, total)) return false;
        // The check that the entry is still as shown and its delete in one statement: an entry that
        // changed in any way, its amount compared as the list shows it, matches nothing.
        BinKeeper keeper(m_db, kept);
        EngineStatement erase(m_db, "DELETE FROM listgd WHERE listid = ? AND userid = ? AND thedate = ?"
                                    " AND listtype = ? AND theitem = ? AND theexp = ?"
                                    " AND qinghe_amount_text(themoney) = ?");
        for (qsizetype i = first; i < std::min(total, first + kProgressStep); ++i) {
            const ShownEntry &row = *unique[i];
            // Kept as it is now; should the delete find it changed, the transaction takes both back.
            if (!keeper.keep(row.id, userId)) throw StaleEntryError();
            erase.bind(1, row.id);
            erase.bind(2, userId);
            erase.bind(3, row.date);
            erase.bind(4, row.type);
            erase.bind(5, row.item);
            erase.bind(6, row.remark);
            erase.bind(7, row.amountText);
            erase.next();
            if (erase.changes() != 1) throw StaleEntryError();
            erase.reset();
        }
    }
    // The last chance to stop: once committed, the entries are gone.
    if (progress && !progress(total, total)) return false;
    tx.commit();
    return true;
}

void LedgerStore::updateEntry(const ShownEntry &shown, int userId, const QString &item, double money,
                              const QString &remark)
{
    WriteTransaction tx(m_db);
    const double before = requireAsShown(m_db, shown, userId);
    if (item == shown.item && money == before && remark == shown.remark) return;
    // The server's ledger has no recycle bin yet.
    if (!m_db.onServer())
        keepEntryInBin(m_db, beginBinAction(m_db, BinOperation::EditedBefore), shown.id, userId);
    m_db.execute(QStringLiteral("UPDATE listgd SET theitem = ?, themoney = ?, theexp = ?"
                                " WHERE listid = ? AND userid = ?"),
                 {text(item), money, text(remark), shown.id, userId});
    tx.commit();
}

QList<Entry> LedgerStore::entriesOnDays(int userId, const QList<QDate> &days)
{
    // One indexed look-up per selected day keeps this independent of the ledger's size.
    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return collectEntries(userId, [&](const EntryVisitor &visit) {
        for (QDate day : sorted)
            readRangeEntries(userId, day, day, visit);
    });
}

QList<Entry> LedgerStore::rangeEntries(int userId, QDate from, QDate to)
{
    return collectEntries(userId,
                          [&](const EntryVisitor &visit) { readRangeEntries(userId, from, to, visit); });
}

void LedgerStore::readRangeEntries(int userId, QDate from, QDate to, const EntryVisitor &visit)
{
    readEntries(
        m_db,
        "SELECT listid, listtype, thedate, theitem, themoney, theexp FROM listgd"
        " WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate, rowid",
        [&](EngineStatement &q) {
            q.bind(1, userId);
            q.bind(2, from);
            q.bind(3, to);
        },
        [&] {
            return std::array<QVariant, 3>{userId, dates::toSql(from), dates::toSql(to)};
        },
        visit);
}

QList<DayTotals> LedgerStore::rangeDaySums(int userId, QDate from, QDate to)
{
    try {
        return m_db.select(
            QStringLiteral("SELECT thedate, sum(CASE listtype WHEN ? THEN qinghe_cents(themoney) END),"
                           " sum(CASE listtype WHEN ? THEN qinghe_cents(themoney) END)"
                           " FROM listgd WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                           " GROUP BY thedate ORDER BY thedate"),
            {int(Expense), int(Income), userId, dates::toSql(from), dates::toSql(to)},
            [](const QSqlQuery &q) {
                // A sum is NULL only where the day has no entry of its type: amounts are never NULL.
                const auto sum = [&q](int column) -> std::optional<CentsTotal> {
                    const QVariant cents = q.value(column);
                    if (cents.isNull()) return std::nullopt;
                    return CentsTotal(summedCents(cents));
                };
                return DayTotals{dates::fromSql(q.value(0).toString()), sum(1), sum(2)};
            });
    } catch (const AppError &error) {
        if (!beyondSqlSums(error)) throw;
    }
    QList<DayTotals> days;
    forEachAmount(m_db,
                  QStringLiteral("SELECT thedate, listtype, themoney FROM listgd"
                                 " WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate"),
                  {userId, dates::toSql(from), dates::toSql(to)}, 2,
                  [&](const QSqlQuery &q, const CentsTotal &amount) {
                      const QDate date = dates::fromSql(q.value(0).toString());
                      if (days.isEmpty() || days.last().date != date) days.append(DayTotals{date, {}, {}});
                      const int type = q.value(1).toInt();
                      std::optional<CentsTotal> *sum = type == Expense  ? &days.last().expenseCents
                                                       : type == Income ? &days.last().incomeCents
                                                                        : nullptr;
                      if (sum) *sum = sum->value_or(CentsTotal()) + amount;
                  });
    return days;
}

QList<ItemSum> LedgerStore::itemSums(int userId, int type, QDate from, QDate to)
{
    try {
        return m_db.select(
            QStringLiteral("SELECT theitem, sum(qinghe_cents(themoney)) FROM listgd"
                           " WHERE userid = ? AND listtype = ? AND thedate >= ? AND thedate <= ?"
                           " GROUP BY theitem ORDER BY theitem"),
            {userId, type, dates::toSql(from), dates::toSql(to)}, [](const QSqlQuery &q) {
                return ItemSum{q.value(0).toString(), CentsTotal(summedCents(q.value(1)))};
            });
    } catch (const AppError &error) {
        if (!beyondSqlSums(error)) throw;
    }
    QList<ItemSum> sums;
    forEachAmount(m_db,
                  QStringLiteral("SELECT theitem, themoney FROM listgd"
                                 " WHERE userid = ? AND listtype = ? AND thedate >= ? AND thedate <= ?"
                                 " ORDER BY theitem"),
                  {userId, type, dates::toSql(from), dates::toSql(to)}, 1,
                  [&](const QSqlQuery &q, const CentsTotal &amount) {
                      const QString item = q.value(0).toString();
                      if (sums.isEmpty() || sums.last().item != item) sums.append(ItemSum{item, {}});
                      sums.last().cents += amount;
                  });
    return sums;
}
