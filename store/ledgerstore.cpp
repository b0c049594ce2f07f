#include "store/ledgerstore.h"

#include "store/apperror.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/money.h"

#include <QSqlQuery>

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

// Throws StaleEntryError unless this user has an entry exactly as the row shows it. Called inside
// the write transaction of the change, so nobody can alter the entry between check and change.
void requireAsShown(LedgerDatabase &db, const ShownEntry &shown, int userId)
{
    QSqlQuery &q = db.run(
        QStringLiteral("SELECT themoney FROM listgd WHERE listid = ? AND userid = ?"
                       " AND thedate = ? AND listtype = ? AND theitem = ? AND theexp = ?"),
        {shown.id, userId, dates::toSql(shown.date), shown.type, text(shown.item), text(shown.remark)});
    bool same = false;
    while (q.next())
        same = same || money::text(q.value(0).toDouble()) == shown.amountText;
    q.finish();
    if (!same) throw StaleEntryError();
}

const QString kEntryColumns = QStringLiteral("listid, listtype, userid, thedate, theitem, themoney, theexp");

} // namespace

QList<User> LedgerStore::users()
{
    QSqlQuery &q = m_db.run(QStringLiteral("SELECT userid, username, pass FROM usergd ORDER BY userid"), {});
    QList<User> result;
    while (q.next())
        result.append(User{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    q.finish();
    return result;
}

std::optional<User> LedgerStore::user(int userId)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("SELECT userid, username, pass FROM usergd WHERE userid = ?"), {userId});
    std::optional<User> result;
    if (q.next()) result = User{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
    q.finish();
    return result;
}

int LedgerStore::addUser(const QString &name, const QString &pass)
{
    WriteTransaction tx(m_db);
    int id = 1;
    for (const User &u : users()) {
        if (u.id != id) break;
        ++id;
    }
    m_db.run(QStringLiteral("INSERT INTO usergd(userid, username, pass) VALUES(?, ?, ?)"),
             {id, text(name), text(pass)});
    tx.commit();
    return id;
}

void LedgerStore::deleteUser(int userId)
{
    m_db.run(QStringLiteral("DELETE FROM usergd WHERE userid = ?"), {userId});
}

void LedgerStore::setPass(int userId, const QString &pass)
{
    m_db.run(QStringLiteral("UPDATE usergd SET pass = ? WHERE userid = ?"), {text(pass), userId});
}

int LedgerStore::nextEntryId()
{
    for (;;) {
        QSqlQuery &top = m_db.run(QStringLiteral("SELECT max(listid) FROM listgd"), {});
        const qint64 highest = top.next() ? top.value(0).toLongLong() : 0;
        top.finish();
        QSqlQuery &freed = m_db.run(QStringLiteral("SELECT min(listid) FROM listgd_free"), {});
        const QVariant lowestFreed = freed.next() ? freed.value(0) : QVariant();
        freed.finish();
        if (lowestFreed.isNull() || lowestFreed.toLongLong() > highest) {
            if (highest >= 2147483647) throw AppError(QStringLiteral("帐目编号已用完。"));
            return int(highest + 1);
        }
        const int candidate = lowestFreed.toInt();
        // Freed ids are kept by triggers; a row put in by other means may have taken one since.
        QSqlQuery &used = m_db.run(QStringLiteral("SELECT 1 FROM listgd WHERE listid = ?"), {candidate});
        const bool taken = used.next();
        used.finish();
        if (!taken) return candidate;
        m_db.run(QStringLiteral("DELETE FROM listgd_free WHERE listid = ?"), {candidate});
    }
}

int LedgerStore::addEntry(const Entry &entry)
{
    WriteTransaction tx(m_db);
    const int id = nextEntryId();
    m_db.run(QStringLiteral("INSERT INTO listgd(%1) VALUES(?, ?, ?, ?, ?, ?, ?)").arg(kEntryColumns),
             {id, entry.type, entry.userId, dates::toSql(entry.date), text(entry.item), entry.money,
              text(entry.remark)});
    tx.commit();
    return id;
}

QList<Entry> LedgerStore::dayEntries(int userId, int type, QDate day)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate = ? AND listtype = ?"
                                " ORDER BY rowid")
                     .arg(kEntryColumns),
                 {userId, dates::toSql(day), type});
    QList<Entry> result;
    while (q.next())
        result.append(readEntry(q));
    q.finish();
    return result;
}

bool LedgerStore::deleteEntry(int entryId, int userId)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"), {entryId, userId});
    return q.numRowsAffected() > 0;
}

bool LedgerStore::updateEntry(int entryId, int userId, const QString &item, double money,
                              const QString &remark)
{
    QSqlQuery &q = m_db.run(
        QStringLiteral(
            "UPDATE listgd SET theitem = ?, themoney = ?, theexp = ? WHERE listid = ? AND userid = ?"),
        {text(item), money, text(remark), entryId, userId});
    return q.numRowsAffected() > 0;
}

QList<QDate> LedgerStore::rangeDays(int userId, QDate from, QDate to)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("SELECT DISTINCT thedate FROM listgd"
                                " WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate"),
                 {userId, dates::toSql(from), dates::toSql(to)});
    QList<QDate> result;
    while (q.next())
        result.append(dates::fromSql(q.value(0).toString()));
    q.finish();
    return result;
}

QList<DaySum> LedgerStore::rangeSums(int userId, QDate from, QDate to)
{
    QSqlQuery &q = m_db.run(QStringLiteral("SELECT thedate, listtype, sum(qinghe_cents(themoney)) FROM listgd"
                                           " WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                                           " GROUP BY thedate, listtype ORDER BY thedate"),
                            {userId, dates::toSql(from), dates::toSql(to)});
    QList<DaySum> result;
    while (q.next()) {
        const qint64 cents = q.value(2).toLongLong();
        result.append(
            DaySum{dates::fromSql(q.value(0).toString()), q.value(1).toInt(), double(cents) / 100, cents});
    }
    q.finish();
    return result;
}

QList<Entry> LedgerStore::entriesOnDays(int userId, const QList<QDate> &days)
{
    QList<Entry> result;
    // One indexed look-up per selected day keeps this independent of the ledger's size.
    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (QDate day : sorted) {
        QSqlQuery &q =
            m_db.run(QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate = ? ORDER BY rowid")
                         .arg(kEntryColumns),
                     {userId, dates::toSql(day)});
        while (q.next())
            result.append(readEntry(q));
        q.finish();
    }
    return result;
}

void LedgerStore::deleteEntries(const QList<ShownEntry> &rows, int userId)
{
    if (rows.isEmpty()) return;
    WriteTransaction tx(m_db);
    // Every row is checked before any is deleted: a row shown twice is still as shown.
    for (const ShownEntry &row : rows)
        requireAsShown(m_db, row, userId);
    for (const ShownEntry &row : rows)
        m_db.run(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"), {row.id, userId});
    tx.commit();
}

void LedgerStore::updateEntry(const ShownEntry &shown, int userId, const QString &item, double money,
                              const QString &remark)
{
    WriteTransaction tx(m_db);
    requireAsShown(m_db, shown, userId);
    m_db.run(QStringLiteral(
                 "UPDATE listgd SET theitem = ?, themoney = ?, theexp = ? WHERE listid = ? AND userid = ?"),
             {text(item), money, text(remark), shown.id, userId});
    tx.commit();
}

QList<Entry> LedgerStore::rangeEntries(int userId, QDate from, QDate to)
{
    QSqlQuery &q = m_db.run(QStringLiteral("SELECT %1 FROM listgd WHERE userid = ? AND thedate >= ?"
                                           " AND thedate <= ? ORDER BY thedate, rowid")
                                .arg(kEntryColumns),
                            {userId, dates::toSql(from), dates::toSql(to)});
    QList<Entry> result;
    while (q.next())
        result.append(readEntry(q));
    q.finish();
    return result;
}

QList<DayTotals> LedgerStore::rangeDaySums(int userId, QDate from, QDate to)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("SELECT thedate, sum(CASE listtype WHEN ? THEN qinghe_cents(themoney) END),"
                                " sum(CASE listtype WHEN ? THEN qinghe_cents(themoney) END)"
                                " FROM listgd WHERE userid = ? AND thedate >= ? AND thedate <= ?"
                                " GROUP BY thedate ORDER BY thedate"),
                 {int(Expense), int(Income), userId, dates::toSql(from), dates::toSql(to)});
    QList<DayTotals> result;
    while (q.next())
        result.append(DayTotals{dates::fromSql(q.value(0).toString()), q.value(1).toLongLong(),
                                q.value(2).toLongLong()});
    q.finish();
    return result;
}

QList<ItemSum> LedgerStore::itemSums(int userId, int type, QDate from, QDate to)
{
    QSqlQuery &q =
        m_db.run(QStringLiteral("SELECT theitem, sum(qinghe_cents(themoney)) FROM listgd"
                                " WHERE userid = ? AND listtype = ? AND thedate >= ? AND thedate <= ?"
                                " GROUP BY theitem ORDER BY theitem"),
                 {userId, type, dates::toSql(from), dates::toSql(to)});
    QList<ItemSum> result;
    while (q.next())
        result.append(ItemSum{q.value(0).toString(), q.value(1).toLongLong()});
    q.finish();
    return result;
}
