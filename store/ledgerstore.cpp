#include "store/ledgerstore.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "store/backup.h"
#include "store/database.h"

#include <QSqlQuery>
#include <algorithm>

namespace
{

// An empty text must stay an empty text: a null QString would be stored as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

Entry readEntry(const QSqlQuery &q)
{
    Entry e;
    e.id = q.value(0).toInt();
    e.type = q.value(1).toInt();
    e.userId = q.value(2).toInt();
    e.date = dates::fromSql(q.value(3).toString());
    e.item = q.value(4).toString();
    e.money = q.value(5).toDouble();
    e.remark = q.value(6).toString();
    return e;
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

// Throws StaleEntryError unless this user has an entry exactly as the row shows it. Called inside
// the write transaction of the change, so nobody can alter the entry between check and change.
void requireAsShown(LedgerDatabase &db, const ShownEntry &shown, int userId)
{
    const std::optional<QString> amount = db.selectOne(
        QStringLiteral("SELECT themoney FROM listgd WHERE listid = ? AND userid = ?"
                       " AND thedate = ? AND listtype = ? AND theitem = ? AND theexp = ?"),
        {shown.id, userId, dates::toSql(shown.date), shown.type, text(shown.item), text(shown.remark)},
        [](const QSqlQuery &q) { return Cents::amountText(q.value(0).toDouble()); });
    if (amount != shown.amountText) throw StaleEntryError();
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

void LedgerStore::backupTo(const QString &target, const QString &leftoverTempPath)
{
    backupLedger(m_db, target, leftoverTempPath, BackupHooks{{}, m_backupStepHook});
}

void LedgerStore::restoreFrom(const QString &candidate, const QString &workCopyPath, const QString &keepPath,
                              const std::function<void()> &tick)
{
    restoreLedger(m_db, candidate, workCopyPath, keepPath, BackupHooks{tick, m_backupStepHook});
}

int LedgerStore::nextEntryId()
{
    constexpr qint64 kHighestId = 2147483647;
    // The triggers keep the ranges for every writer; the check (one pass over the ranges) runs
    // once per connection and again only when another connection has written since, and repairs a
    // table that was edited by hand.
    const qint64 version = m_db.dataVersion();
    bool checked = false;
    if (m_idsCheckedGeneration != m_db.generation() || m_idsCheckedVersion != version) {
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
    return m_db.select(
        QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate = ? AND listtype = ?"
                       " ORDER BY rowid")
            .arg(kEntryColumns),
        {userId, dates::toSql(day), type}, readEntry);
}

void LedgerStore::deleteEntries(const QList<ShownEntry> &rows, int userId)
{
    if (rows.isEmpty()) return;
    WriteTransaction tx(m_db);
    // Every row is checked before any is deleted: a row shown twice is still as shown.
    for (const ShownEntry &row : rows)
        requireAsShown(m_db, row, userId);
    for (const ShownEntry &row : rows)
        m_db.execute(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"), {row.id, userId});
    tx.commit();
}

void LedgerStore::updateEntry(const ShownEntry &shown, int userId, const QString &item, double money,
                              const QString &remark)
{
    WriteTransaction tx(m_db);
    requireAsShown(m_db, shown, userId);
    m_db.execute(QStringLiteral("UPDATE listgd SET theitem = ?, themoney = ?, theexp = ?"
                                " WHERE listid = ? AND userid = ?"),
                 {text(item), money, text(remark), shown.id, userId});
    tx.commit();
}

QList<Entry> LedgerStore::entriesOnDays(int userId, const QList<QDate> &days)
{
    QList<Entry> result;
    // One indexed look-up per selected day keeps this independent of the ledger's size.
    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (QDate day : sorted)
        result.append(m_db.select(
            QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate = ? ORDER BY rowid")
                .arg(kEntryColumns),
            {userId, dates::toSql(day)}, readEntry));
    return result;
}

QList<Entry> LedgerStore::rangeEntries(int userId, QDate from, QDate to)
{
    return m_db.select(QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate >= ?"
                                      " AND thedate <= ? ORDER BY thedate, rowid")
                           .arg(kEntryColumns),
                       {userId, dates::toSql(from), dates::toSql(to)}, readEntry);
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
                    return CentsTotal(cents.toLongLong());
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
                return ItemSum{q.value(0).toString(), CentsTotal(q.value(1).toLongLong())};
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
