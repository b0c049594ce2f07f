/*
 * Keeps copies of entries in the recycle bin table before they are deleted, edited or removed by
 * undoing an import, and lets a user list, count, restore, erase and purge those copies. A
 * BinAction made by beginBinAction fixes the time, operation and group id that every row of one
 * action shares; BinKeeper, keepEntryInBin and keepUneditedImportInBin then copy entries, together
 * with their import details, into the bin with those values. RecycleBin works on one user's rows:
 * restore puts entries back through LedgerStore::addEntry and rebuilds the import records they
 * had, and purgeOncePerDay drops old rows at most once a day.
 */
#include "store/recyclebin.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/enginestatement.h"
#include "store/ledgerstore.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace
{

// What the bin keeps of an entry, read from the entry and its import where it has one; the
// statements add their WHERE on listgd l.
#define KEEP_ENTRY_SQL                                                                                       \
    "INSERT INTO qinghe_bin(userid, keptat, operation, groupid, listtype, thedate, theitem, themoney,"       \
    " theexp, importkind, ordernumber, importedited, importbatch, importedat, importfile)"                   \
    " SELECT l.userid, ?1, ?2, ?3, l.listtype, l.thedate, l.theitem, l.themoney, l.theexp, e.kind,"          \
    " e.ordernumber, e.edited, e.batchid, b.importedat, b.filename FROM listgd l"                            \
    " LEFT JOIN qinghe_import_entries e ON e.listid = l.listid"                                              \
    " LEFT JOIN qinghe_import_batches b ON b.batchid = e.batchid"

void bindAction(EngineStatement &q, const BinAction &action)
{
    // Only the action's shared values (?1 to ?3) are bound here; each caller binds the per-entry
    // parameters ?4 and ?5 itself.
    q.bind(1, action.keptAt);
    q.bind(2, int(action.operation));
    q.bind(3, action.groupId);
}

int readInt(const QSqlQuery &q)
{
    return q.value(0).toInt();
}

// A bin row with everything its restore needs.
struct KeptRow {
    Entry entry;
    int operation = 0;
    // The import columns stay QVariant so that NULL, meaning the entry had no import, stays apart
    // from 0 or an empty text.
    QVariant importKind, orderNumber, importEdited, importBatch, importedAt, importFile;
};

} // namespace

QString binOperationText(int operation)
{
    switch (BinOperation(operation)) {
    case BinOperation::Deleted:
        return QStringLiteral("删除");
    case BinOperation::EditedBefore:
        return QStringLiteral("修改前");
    case BinOperation::ImportUndone:
        return QStringLiteral("撤销导入");
    }
    // Any number outside the three operations, such as a value written by other code, is shown as
    // 其他.
    return QStringLiteral("其他");
}

BinAction beginBinAction(LedgerDatabase &db, BinOperation operation)
{
    // The id the action's first row will have: the rows of one transaction take the ids that follow.
    const int group =
        *db.selectOne(QStringLiteral("SELECT coalesce(max(binid), 0) + 1 FROM qinghe_bin"), {}, readInt);
    // keptAt is local time to the second as text; purgeOncePerDay compares it as text against a
    // cutoff day.
    return BinAction{operation, group,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))};
}

bool keepEntryInBin(LedgerDatabase &db, const BinAction &action, int entryId, int userId)
{
    // Prepares a statement for this one entry; a loop over many entries should keep one BinKeeper
    // instead.
    return BinKeeper(db, action).keep(entryId, userId);
}

BinKeeper::BinKeeper(LedgerDatabase &db, const BinAction &action)
    : m_keep(std::make_unique<EngineStatement>(db, KEEP_ENTRY_SQL " WHERE l.listid = ?4 AND l.userid = ?5"))
{
    // Bound once: keep rebinds only ?4 and ?5 on each call, so the statement runs again with the
    // same action.
    bindAction(*m_keep, action);
}

BinKeeper::~BinKeeper() = default;

bool BinKeeper::keep(int entryId, int userId)
{
    m_keep->bind(4, entryId);
    m_keep->bind(5, userId);
    m_keep->next();
    // The INSERT…SELECT copies at most one row, so 1 means the entry exists and belongs to userId;
    // 0 means it is gone or belongs to another user, and nothing was kept.
    const bool kept = m_keep->changes() == 1;
    // Reset so the next keep can run the same prepared statement with new entry values.
    m_keep->reset();
    return kept;
}

int keepUneditedImportInBin(LedgerDatabase &db, const BinAction &action, int userId, int batchId)
{
    // Only the batch's entries still unedited are kept, in entry id order, so their bin ids follow
    // that order; the return value is how many rows were kept.
    EngineStatement keep(db, KEEP_ENTRY_SQL " WHERE l.userid = ?4 AND l.listid IN"
                                            " (SELECT listid FROM qinghe_import_entries"
                                            " WHERE batchid = ?5 AND edited = 0) ORDER BY l.listid");
    bindAction(keep, action);
    keep.bind(4, userId);
    keep.bind(5, batchId);
    keep.next();
    return keep.changes();
}

#undef KEEP_ENTRY_SQL

RecycleBin::RecycleBin(LedgerStore &store) : m_db(store.database()), m_store(store) {}

void RecycleBin::read(int userId, const BinVisitor &visit)
{
    m_db.guardedRead([&] {
        EngineStatement q(m_db, "SELECT binid, groupid, keptat, operation, listtype, thedate, theitem,"
                                " themoney, theexp FROM qinghe_bin WHERE userid = ?"
                                " ORDER BY keptat DESC, binid DESC");
        q.bind(1, userId);
        // One row is reused; every field is set again before each visit, so the visitor may move
        // texts out of it, as rows does.
        BinEntry row;
        TextCache times, items, remarks;
        while (q.next()) {
            row.binId = q.intAt(0);
            row.groupId = q.intAt(1);
            row.keptAt = q.textAt(2, times);
            row.operation = q.intAt(3);
            row.type = q.intAt(4);
            row.date = q.dateAt(5);
            row.item = q.textAt(6, items);
            row.money = q.doubleAt(7);
            row.remark = q.textAt(8, remarks);
            visit(row);
        }
    });
}

QList<BinEntry> RecycleBin::rows(int userId)
{
    QList<BinEntry> rows;
    read(userId, [&](BinEntry &row) { rows.append(std::move(row)); });
    return rows;
}

int RecycleBin::count(int userId)
{
    return *m_db.selectOne(QStringLiteral("SELECT count(*) FROM qinghe_bin WHERE userid = ?"), {userId},
                           readInt);
}

QList<int> RecycleBin::restore(int userId, const QList<int> &binIds)
{
    QList<int> ids = binIds;
    std::sort(ids.begin(), ids.end());
    // Sorted and without duplicates: a bin id given twice would find its row already deleted on
    // the second pass and throw.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QList<int> added;
    // The commit is reached only when every bin id was found; the AppError thrown for a missing
    // row skips it, so no entry of the call is restored.
    WriteTransaction tx(m_db);
    // Imports recreated for rows whose import was undone whole, by the import they came from.
    QHash<QString, int> recreated;
    for (int binId : ids) {
        const std::optional<KeptRow> kept = m_db.selectOne(
            QStringLiteral("SELECT listtype, thedate, theitem, themoney, theexp, operation, importkind,"
                           " ordernumber, importedited, importbatch, importedat, importfile"
                           " FROM qinghe_bin WHERE binid = ? AND userid = ?"),
            {binId, userId}, [userId](const QSqlQuery &q) {
                KeptRow row;
                row.entry = Entry{0,
                                  q.value(0).toInt(),
                                  userId,
                                  dates::fromSql(q.value(1).toString()),
                                  q.value(2).toString(),
                                  q.value(3).toDouble(),
                                  q.value(4).toString()};
                row.operation = q.value(5).toInt();
                row.importKind = q.value(6);
                row.orderNumber = q.value(7);
                row.importEdited = q.value(8);
                row.importBatch = q.value(9);
                row.importedAt = q.value(10);
                row.importFile = q.value(11);
                return row;
            });
        if (!kept) throw AppError(QStringLiteral("所选的记录已不在回收站中，请重新打开回收站。"));
        // The one way an entry is added: the smallest free id of this moment.
        const int id = m_store.addEntry(kept->entry);
        added.append(id);
        m_db.execute(QStringLiteral("DELETE FROM qinghe_bin WHERE binid = ?"), {binId});
        // The entry a 修改前 row came from still carries the import; the old content is the user's own.
        if (kept->importKind.isNull() || kept->operation == int(BinOperation::EditedBefore)) continue;
        const QString origin =
            QStringLiteral("%1|%2|%3")
                .arg(kept->importBatch.toString(), kept->importedAt.toString(), kept->importFile.toString());
        // A batch recreated earlier in this call is used first; otherwise the original batch
        // counts only if it still exists for this user with the same time and file (IS also
        // matches NULL to NULL).
        int batchId = recreated.value(origin);
        if (batchId == 0) {
            batchId =
                m_db.selectOne(QStringLiteral("SELECT batchid FROM qinghe_import_batches WHERE batchid = ?"
                                              " AND userid = ? AND importedat IS ? AND filename IS ?"),
                               {kept->importBatch, userId, kept->importedAt, kept->importFile}, readInt)
                    .value_or(0);
        }
        // Its id is one past the highest batch id; a missing time falls back to the entry's date
        // and a missing file name to an empty text.
        if (batchId == 0) {
            // Its import was undone whole and forgotten: it stands in the list of imports again.
            batchId = *m_db.selectOne(
                QStringLiteral("SELECT coalesce(max(batchid), 0) + 1 FROM qinghe_import_batches"), {},
                readInt);
            m_db.execute(
                QStringLiteral("INSERT INTO qinghe_import_batches(batchid, userid, importedat, filename,"
                               " kind, entrycount, skippedcount) VALUES(?, ?, ?, ?, ?, 0, 0)"),
                {batchId, userId,
                 kept->importedAt.isNull() ? QVariant(kept->entry.date.toString(Qt::ISODate))
                                           : kept->importedAt,
                 kept->importFile.isNull() ? QVariant(QStringLiteral("")) : kept->importFile,
                 kept->importKind});
            recreated.insert(origin, batchId);
        }
        // Only batches recreated in this call have their entry count raised: three rows from one
        // undone import give a new batch whose count goes 0, 1, 2, 3, while a batch that still
        // existed keeps its count.
        if (recreated.value(origin) == batchId)
            m_db.execute(
                QStringLiteral(
                    "UPDATE qinghe_import_batches SET entrycount = entrycount + 1 WHERE batchid = ?"),
                {batchId});
        // A NULL edited flag is stored as 0, unedited.
        m_db.execute(
            QStringLiteral("INSERT INTO qinghe_import_entries(listid, batchid, kind, ordernumber, edited)"
                           " VALUES(?, ?, ?, ?, ?)"),
            {id, batchId, kept->importKind, kept->orderNumber,
             kept->importEdited.isNull() ? QVariant(0) : kept->importEdited});
        // OR IGNORE leaves an order number the user already has registered under its batch.
        if (!kept->orderNumber.isNull())
            m_db.execute(
                QStringLiteral("INSERT OR IGNORE INTO qinghe_import_orders(userid, kind, ordernumber,"
                               " batchid) VALUES(?, ?, ?, ?)"),
                {userId, kept->importKind, kept->orderNumber, batchId});
    }
    tx.commit();
    return added;
}

QList<int> RecycleBin::groupOf(int userId, int binId)
{
    const std::optional<int> group =
        m_db.selectOne(QStringLiteral("SELECT groupid FROM qinghe_bin WHERE binid = ? AND userid = ?"),
                       {binId, userId}, readInt);
    // A bin id that is gone or belongs to another user gives no group. Example: rows 5, 6, 7 have
    // group 5 and row 8 starts group 8, so the range from 5 up to 8 yields 5, 6, 7.
    if (!group) return {};
    // The group's rows lie from its id to the first row of a later group (ids only grow); +userid
    // keeps the search on that range of ids rather than on all of the user's rows.
    return m_db.select(QStringLiteral("SELECT binid FROM qinghe_bin WHERE binid >= ? AND binid < coalesce("
                                      "(SELECT min(binid) FROM qinghe_bin WHERE binid > ? AND groupid <> ?),"
                                      " 9223372036854775807) AND groupid = ? AND +userid = ? ORDER BY binid"),
                       {*group, *group, *group, *group, userId}, readInt);
}

int RecycleBin::erase(int userId, const QList<int> &binIds)
{
    int erased = 0;
    WriteTransaction tx(m_db);
    // Ids that are gone or belong to another user add nothing to the count; all deletes commit
    // together.
    for (int binId : binIds)
        erased += m_db.execute(QStringLiteral("DELETE FROM qinghe_bin WHERE binid = ? AND userid = ?"),
                               {binId, userId});
    tx.commit();
    return erased;
}

RecycleBin::Contents RecycleBin::contents(int userId)
{
    return *m_db.selectOne(
        QStringLiteral("SELECT count(*), coalesce(max(binid), 0) FROM qinghe_bin WHERE userid = ?"), {userId},
        [](const QSqlQuery &q) {
            // The highest bin id is what empty takes as upToBinId, so rows kept after the count
            // was shown are not emptied with the rest.
            return Contents{q.value(0).toInt(), q.value(1).toInt()};
        });
}

int RecycleBin::empty(int userId, int upToBinId)
{
    return m_db.execute(QStringLiteral("DELETE FROM qinghe_bin WHERE userid = ? AND binid <= ?"),
                        {userId, upToBinId});
}

int RecycleBin::keepDays()
{
    const int days =
        m_db.selectOne(QStringLiteral("SELECT keepdays FROM qinghe_bin_state ORDER BY rowid LIMIT 1"), {},
                       readInt)
            .value_or(kDefaultKeepDays);
    // The first state row rules; a missing row or a value below 1 gives kDefaultKeepDays.
    return days >= 1 ? days : kDefaultKeepDays;
}

void RecycleBin::setKeepDays(int days)
{
    if (days < 1) throw AppError(QStringLiteral("回收站保留的天数至少为1天。"));
    WriteTransaction tx(m_db);
    // Sets every state row; when there is none yet, one is added with no purge day recorded.
    if (m_db.execute(QStringLiteral("UPDATE qinghe_bin_state SET keepdays = ?"), {days}) == 0)
        m_db.execute(QStringLiteral("INSERT INTO qinghe_bin_state(keepdays, purgedon) VALUES(?, NULL)"),
                     {days});
    tx.commit();
}

bool RecycleBin::purgeOncePerDay(QDate today)
{
    // The ledger on a server has no recycle bin yet: nothing is kept there to purge.
    if (m_db.onServer()) return false;
    const QString day = dates::toSql(today);
    WriteTransaction tx(m_db);
    // Asked under the write lock: two copies started together purge once.
    const std::optional<QString> purged = m_db.selectOne(
        QStringLiteral("SELECT coalesce(purgedon, '') FROM qinghe_bin_state ORDER BY rowid LIMIT 1"), {},
        [](const QSqlQuery &q) { return q.value(0).toString(); });
    // coalesce turns a NULL purge day into an empty text, which never equals today; with no state
    // row at all the result is empty and the purge goes on.
    if (purged == day) return false;
    // Before the cutoff's first second: rows of that day and later stay.
    const QString cutoff = dates::toSql(today.addDays(-keepDays()));
    for (int userId : m_db.select(QStringLiteral("SELECT userid FROM usergd"), {}, readInt))
        m_db.execute(QStringLiteral("DELETE FROM qinghe_bin WHERE userid = ? AND keptat < ?"),
                     {userId, cutoff});
    // With no state row, one is written with the default keep days so the day of this purge is
    // recorded.
    if (!purged)
        m_db.execute(QStringLiteral("INSERT INTO qinghe_bin_state(keepdays, purgedon) VALUES(?, ?)"),
                     {kDefaultKeepDays, day});
    else
        m_db.execute(QStringLiteral("UPDATE qinghe_bin_state SET purgedon = ?"), {day});
    tx.commit();
    // True only when a purge ran in this call.
    return true;
}
