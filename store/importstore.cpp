#include "store/importstore.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/enginestatement.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace
{

// What the server cannot do yet, in the words of its message.
const QString kImportText = QStringLiteral("导入账单或撤销导入");

// An empty text must stay an empty text: a null QString would be stored as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

int readInt(const QSqlQuery &q)
{
    return q.value(0).toInt();
}

const QString kRuleColumns = QStringLiteral("ruleid, listtype, pattern, theitem");

ItemRule readRule(const QSqlQuery &q)
{
    return ItemRule{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString()};
}

QString checkedRuleText(const QString &typed, const QString &what)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) throw AppError(QStringLiteral("%1不能为空。").arg(what));
    if (trimmed.size() > 50) throw AppError(QStringLiteral("%1不能超过50个字符。").arg(what));
    return trimmed;
}

// An entry of the day a row is compared with.
struct DayEntry {
    int id = 0;
    std::optional<Cents> cents;
    QString remark;
    // The kind of bill it came from; none when typed by hand.
    std::optional<int> kind;
};

} // namespace

QString suggestedItem(const QList<ItemRule> &rules, int type, const QString &counterparty,
                      const QString &goods)
{
    const ItemRule *best = nullptr;
    for (const ItemRule &rule : rules) {
        if (rule.type != type || rule.pattern.isEmpty()) continue;
        if (!counterparty.contains(rule.pattern, Qt::CaseInsensitive) &&
            !goods.contains(rule.pattern, Qt::CaseInsensitive))
            continue;
        // The longer pattern says more about the row; among equals the user's latest word counts.
        if (!best || rule.pattern.size() > best->pattern.size() ||
            (rule.pattern.size() == best->pattern.size() && rule.id > best->id))
            best = &rule;
    }
    return best ? best->item : QString();
}

ImportStore::ImportStore(LedgerDatabase &db) : m_db(db), m_entries(std::make_unique<LedgerStore>(db)) {}

ImportStore::~ImportStore() = default;

StoredBatch ImportStore::storeBatch(const ImportBatch &batch)
{
    m_db.requireEmbedded(kImportText);
    WriteTransaction tx(m_db);
    if (!batch.mappingSignature.isEmpty())
        m_db.execute(
            QStringLiteral("INSERT INTO qinghe_import_mappings(userid, signature, mapping) VALUES(?, ?, ?)"
                           " ON CONFLICT(userid, signature) DO UPDATE SET mapping = excluded.mapping"),
            {batch.userId, batch.mappingSignature, text(batch.mappingText)});
    // A record of nothing would only stand in the list of imports to be undone.
    if (batch.rows.isEmpty() && batch.reductions.isEmpty()) {
        tx.commit();
        return {};
    }
    const QDateTime at = batch.importedAt.isValid() ? batch.importedAt : QDateTime::currentDateTime();
    const int kind = int(batch.kind);
    const int batchId = *m_db.selectOne(
        QStringLiteral("SELECT coalesce(max(batchid), 0) + 1 FROM qinghe_import_batches"), {}, readInt);
    m_db.execute(
        QStringLiteral("INSERT INTO qinghe_import_batches(batchid, userid, importedat, filename, kind,"
                       " entrycount, skippedcount) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {batchId, batch.userId, at.toString(Qt::ISODate), text(batch.fileName), kind, int(batch.rows.size()),
         batch.skipped});
    // The first import of an order number keeps it: a row the user imported again on purpose does
    // not take it over.
    const auto recordOrder = [&](const QString &orderNumber) {
        m_db.execute(QStringLiteral("INSERT OR IGNORE INTO qinghe_import_orders(userid, kind, ordernumber,"
                                    " batchid) VALUES(?, ?, ?, ?)"),
                     {batch.userId, kind, orderNumber, batchId});
    };
    for (const ImportRow &row : batch.rows) {
        const int id = m_entries->nextEntryId();
        m_db.execute(
            QStringLiteral("INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney, theexp)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?)"),
            {id, row.type, batch.userId, text(dates::toSql(row.date)), text(row.item), row.amount.toAmount(),
             text(row.remark)});
        const QVariant order = row.orderNumber.isEmpty() ? QVariant() : QVariant(row.orderNumber);
        m_db.execute(
            QStringLiteral(
                "INSERT INTO qinghe_import_entries(listid, batchid, kind, ordernumber) VALUES(?, ?, ?, ?)"),
            {id, batchId, kind, order});
        if (!row.merchantOrderNumber.isEmpty())
            m_db.execute(QStringLiteral(
                             "INSERT INTO qinghe_import_merchant_orders(listid, merchantorder) VALUES(?, ?)"),
                         {id, row.merchantOrderNumber});
        if (!order.isNull()) recordOrder(row.orderNumber);
    }
    // After the rows: an entry a refund removes frees its id, which the batch's own entries must
    // not take over.
    StoredBatch stored{batchId, int(batch.rows.size())};
    QMap<int, EntryReduction> byEntry;
    for (const EntryReduction &reduction : batch.reductions) {
        // Several refunds of one purchase are one reduction of the entry as it was.
        const auto it = byEntry.find(reduction.original.id);
        if (it == byEntry.end()) {
            byEntry.insert(reduction.original.id, reduction);
        } else {
            const CentsTotal sum = it->refund + reduction.refund;
            it->refund = Cents(qint64(std::min<WideCents>(sum.cents(), std::numeric_limits<qint64>::max())));
        }
        if (!reduction.refundOrder.isEmpty()) {
            recordOrder(reduction.refundOrder);
            m_db.execute(QStringLiteral("INSERT OR IGNORE INTO qinghe_import_refunds(batchid, ordernumber)"
                                        " VALUES(?, ?)"),
                         {batchId, reduction.refundOrder});
        }
    }
    for (const EntryReduction &reduction : std::as_const(byEntry)) {
        if (reduceEntry(batch.userId, reduction.original, reduction.refund) == Reduced::Removed)
            ++stored.removed;
        else
            ++stored.reduced;
    }
    for (const ItemRule &rule : batch.rules)
        addItemRule(batch.userId, rule.type, rule.pattern, rule.item);
    tx.commit();
    return stored;
}

QList<std::optional<Entry>> ImportStore::refundedEntries(int userId, ImportKind kind,
                                                         const QList<RefundQuery> &refunds)
{
    m_db.requireEmbedded(kImportText);
    const QString columns =
        QStringLiteral("l.listid, l.listtype, l.userid, l.thedate, l.theitem, l.themoney, l.theexp");
    const auto readEntry = [](const QSqlQuery &q) {
        return Entry{q.value(0).toInt(),    q.value(1).toInt(),
                     q.value(2).toInt(),    dates::fromSql(q.value(3).toString()),
                     q.value(4).toString(), q.value(5).toDouble(),
                     q.value(6).toString()};
    };
    QList<std::optional<Entry>> found;
    found.reserve(refunds.size());
    // A purchase refunded in full is found by its counterparty and amount only once.
    QSet<int> taken;
    for (const RefundQuery &refund : refunds) {
        std::optional<Entry> entry;
        if (kind == ImportKind::Alipay) {
            // The purchase's order number is the refund's up to one of its "_", the longest first.
            for (qsizetype cut = refund.orderNumber.lastIndexOf(QLatin1Char('_')); cut > 0 && !entry;
                 cut = refund.orderNumber.lastIndexOf(QLatin1Char('_'), cut - 1))
                entry = m_db.selectOne(
                    QStringLiteral("SELECT %1 FROM qinghe_import_entries e"
                                   " JOIN listgd l ON l.listid = e.listid"
                                   " WHERE e.kind = ? AND e.ordernumber = ? AND l.userid = ?"
                                   " AND l.listtype = ? LIMIT 1")
                        .arg(columns),
                    {int(kind), refund.orderNumber.left(cut), userId, int(Expense)}, readEntry);
        } else if (kind == ImportKind::WeChat) {
            if (!refund.merchantOrderNumber.isEmpty())
                entry =
                    m_db.selectOne(QStringLiteral("SELECT %1 FROM qinghe_import_merchant_orders m"
                                                  " JOIN qinghe_import_entries e ON e.listid = m.listid"
                                                  " JOIN listgd l ON l.listid = m.listid"
                                                  " WHERE m.merchantorder = ? AND e.kind = ? AND l.userid = ?"
                                                  " AND l.listtype = ? ORDER BY l.thedate DESC LIMIT 1")
                                       .arg(columns),
                                   {refund.merchantOrderNumber, int(kind), userId, int(Expense)}, readEntry);
            if (!entry && !refund.counterparty.isEmpty()) {
                // The latest purchase of the year before the refund with the counterparty and the
                // amount; its remark begins with the counterparty. A range of the day index, not a scan.
                const QString withGoods = refund.counterparty + QStringLiteral(" · ");
                const QList<Entry> candidates = m_db.select(
                    QStringLiteral(
                        "SELECT %1 FROM listgd l JOIN qinghe_import_entries e ON e.listid = l.listid"
                        " WHERE l.userid = ? AND l.listtype = ? AND l.thedate BETWEEN ? AND ?"
                        " AND qinghe_cents(l.themoney) = ? AND e.kind = ?"
                        " AND (l.theexp = ? OR substr(l.theexp, 1, ?) = ?)"
                        " ORDER BY l.thedate DESC, l.listid DESC")
                        .arg(columns),
                    {userId, int(Expense), dates::toSql(refund.date.addYears(-1)), dates::toSql(refund.date),
                     refund.amount.value(), int(kind), refund.counterparty, int(withGoods.size()), withGoods},
                    readEntry);
                for (const Entry &candidate : candidates) {
                    if (taken.contains(candidate.id)) continue;
                    taken.insert(candidate.id);
                    entry = candidate;
                    break;
                }
            }
        }
        found.append(entry);
    }
    return found;
}

Reduced ImportStore::reduceEntry(int userId, const Entry &expected, Cents refund)
{
    m_db.requireEmbedded(kImportText);
    WriteTransaction tx(m_db);
    const std::optional<Entry> now =
        m_db.selectOne(QStringLiteral("SELECT listtype, thedate, theitem, themoney, theexp FROM listgd WHERE "
                                      "listid = ? AND userid = ?"),
                       {expected.id, userId}, [&](const QSqlQuery &q) {
                           return Entry{expected.id,
                                        q.value(0).toInt(),
                                        userId,
                                        dates::fromSql(q.value(1).toString()),
                                        q.value(2).toString(),
                                        q.value(3).toDouble(),
                                        q.value(4).toString()};
                       });
    const std::optional<Cents> held = Cents::fromAmount(expected.money);
    if (!now || now->type != expected.type || now->date != expected.date || now->item != expected.item ||
        now->money != expected.money || now->remark != expected.remark || !held)
        throw AppError(
            QStringLiteral("%1的帐目“%2”在读取账单后已被修改或删除，无法冲减退款。请重新打开这个账单。")
                .arg(dates::shortText(expected.date), expected.remark));
    // The purchase as it was goes to the bin with the change, as every delete and edit keeps it.
    const bool removed = refund >= *held;
    keepEntryInBin(m_db, beginBinAction(m_db, removed ? BinOperation::Deleted : BinOperation::EditedBefore),
                   expected.id, userId);
    if (removed) {
        m_db.execute(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"),
                     {expected.id, userId});
        tx.commit();
        return Reduced::Removed;
    }
    m_db.execute(QStringLiteral("UPDATE listgd SET themoney = ? WHERE listid = ? AND userid = ?"),
                 {Cents(held->value() - refund.value()).toAmount(), expected.id, userId});
    tx.commit();
    return Reduced::Amount;
}

QHash<QString, QString> ImportStore::tableMappings(int userId)
{
    m_db.requireEmbedded(kImportText);
    QHash<QString, QString> mappings;
    for (const auto &[signature, mapping] :
         m_db.select(QStringLiteral("SELECT signature, mapping FROM qinghe_import_mappings WHERE userid = ?"),
                     {userId}, [](const QSqlQuery &q) {
                         return std::make_pair(q.value(0).toString(), q.value(1).toString());
                     }))
        mappings.insert(signature, mapping);
    return mappings;
}

QList<RowMatch> ImportStore::classify(int userId, ImportKind kind, const QList<ImportRow> &rows)
{
    m_db.requireEmbedded(kImportText);
    QList<RowMatch> matches(rows.size());
    // The same money may be in an entry typed by hand and in any bill, or in a bank statement and a
    // payment app's bill. Another entry of this kind of bill is another transaction (its order number
    // or its remark differ), and Alipay and WeChat Pay never book the same payment.
    const auto mayBeTheSame = [kind](std::optional<int> entryKind) {
        return !entryKind || (*entryKind != int(kind) &&
                              (*entryKind == int(ImportKind::Table) || kind == ImportKind::Table));
    };
    m_db.guardedRead([&] {
        // All look-ups in one read transaction: on its own, each would take and drop the file's lock
        // and look for a journal again, which costs many times the look-up (a bill of 100,000 rows:
        // seconds). Only reads, so ending it either way releases the lock.
        sqlite3 *engine = m_db.engine();
        struct ReadLock {
            sqlite3 *engine;
            bool own;
            ~ReadLock()
            {
                if (own && !sqlite3_get_autocommit(engine))
                    sqlite3_exec(engine, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        } lock{engine, sqlite3_get_autocommit(engine) != 0};
        if (lock.own) EngineStatement(m_db, "BEGIN").next();

        // Rows that their order number did not settle, by day and record type: one look-up per day.
        // A bill's rows sorted once, rather than sets and maps that would hold a node for each row: the
        // window holds the whole bill while this runs. Equal order numbers stand together, the first
        // row of each first; rows that their order number does not settle go by day and record type,
        // one look-up per day.
        std::vector<qsizetype> sorted;
        sorted.reserve(size_t(rows.size()));
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (!rows[i].orderNumber.isEmpty()) sorted.push_back(i);
        std::stable_sort(sorted.begin(), sorted.end(), [&rows](qsizetype a, qsizetype b) {
            return rows[a].orderNumber < rows[b].orderNumber;
        });
        std::vector<bool> again(size_t(rows.size()), false);
        for (size_t k = 1; k < sorted.size(); ++k)
            again[size_t(sorted[k])] = rows[sorted[k]].orderNumber == rows[sorted[k - 1]].orderNumber;
        sorted.clear();
        EngineStatement order(m_db, "SELECT coalesce((SELECT e.listid FROM qinghe_import_entries e"
                                    " JOIN listgd l ON l.listid = e.listid"
                                    " WHERE e.kind = ?1 AND e.ordernumber = ?2 AND l.userid = ?3 LIMIT 1),"
                                    " (SELECT 0 FROM qinghe_import_orders WHERE userid = ?3 AND kind = ?1"
                                    " AND ordernumber = ?2), -1)");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ImportRow &row = rows[i];
            if (!row.orderNumber.isEmpty()) {
                if (again[size_t(i)]) {
                    matches[i].status = Duplicate::Repeated;
                    continue;
                }
                order.bind(1, int(kind));
                order.bind(2, row.orderNumber);
                order.bind(3, userId);
                order.next();
                const int found = order.intAt(0);
                order.reset();
                if (found >= 0) {
                    matches[i] = RowMatch{Duplicate::Repeated, found};
                    continue;
                }
            }
            sorted.push_back(i);
        }
        const auto dayOf = [&rows](qsizetype i) { return std::pair(rows[i].date, rows[i].type); };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](qsizetype a, qsizetype b) { return dayOf(a) < dayOf(b); });
        // A row is only ever compared with entries of its own amount, as read once for each amount of
        // a day. A day with few rows of the bill has them found in the index (userid, thedate,
        // listtype, themoney), in a range a little wider than the cent (the cents decide); a day with
        // many reads its entries once instead.
        constexpr size_t kProbedRows = 8;
        const char *const columns = "SELECT listid, themoney, theexp,"
                                    " coalesce((SELECT kind FROM qinghe_import_entries e"
                                    " WHERE e.listid = listgd.listid), 0) FROM listgd";
        EngineStatement ofAmount(m_db, QByteArray(columns)
                                           .append(" WHERE userid = ?1 AND thedate = ?2 AND listtype = ?3"
                                                   " AND themoney BETWEEN CAST(?4 AS REAL) - 0.01"
                                                   " AND CAST(?4 AS REAL) + 0.01 ORDER BY rowid")
                                           .constData());
        EngineStatement ofDay(
            m_db, QByteArray(columns)
                      .append(" WHERE userid = ?1 AND thedate = ?2 AND listtype = ?3 ORDER BY rowid")
                      .constData());
        TextCache remarks;
        QHash<qint64, QList<DayEntry>> byAmount;
        const auto read = [&](EngineStatement &q, const ImportRow &row, std::optional<Cents> only) {
            q.bind(1, userId);
            q.bind(2, row.date);
            q.bind(3, row.type);
            if (only) q.bind(4, only->plainText());
            while (q.next()) {
                const std::optional<Cents> cents = Cents::fromAmount(q.doubleAt(1));
                if (!cents || (only && *cents != *only)) continue;
                // Kinds count from 1: 0 is an entry typed by hand.
                const int entryKind = q.intAt(3);
                byAmount[cents->value()].append(
                    DayEntry{q.intAt(0), cents, q.textAt(2, remarks),
                             entryKind == 0 ? std::nullopt : std::optional<int>(entryKind)});
            }
            q.reset();
        };
        bool wholeDay = false;
        const auto entriesOf = [&](const ImportRow &row) {
            if (!wholeDay && !byAmount.contains(row.amount.value())) {
                byAmount.insert(row.amount.value(), {});
                read(ofAmount, row, row.amount);
            }
            return byAmount.value(row.amount.value());
        };
        for (size_t first = 0, last = 0; first < sorted.size(); first = last) {
            while (last < sorted.size() && dayOf(sorted[last]) == dayOf(sorted[first]))
                ++last;
            const std::span<const qsizetype> dayRows(sorted.data() + first, last - first);
            byAmount.clear();
            wholeDay = dayRows.size() >= kProbedRows;
            if (wholeDay) read(ofDay, rows[dayRows.front()], std::nullopt);
            // Rows without an order number are told apart by what they hold alone: each entry of the
            // same amount and remark accounts for one of them, so two equal rows need two entries.
            QSet<int> claimed;
            for (qsizetype i : dayRows) {
                const ImportRow &row = rows[i];
                if (!row.orderNumber.isEmpty()) continue;
                for (const DayEntry &entry : entriesOf(row)) {
                    if (claimed.contains(entry.id) || entry.remark != row.remark) continue;
                    claimed.insert(entry.id);
                    matches[i] = RowMatch{Duplicate::Repeated, entry.id};
                    break;
                }
            }
            for (qsizetype i : dayRows) {
                if (matches[i].status == Duplicate::Repeated) continue;
                for (const DayEntry &entry : entriesOf(rows[i])) {
                    if (!mayBeTheSame(entry.kind)) continue;
                    matches[i] = RowMatch{Duplicate::Possible, entry.id};
                    break;
                }
            }
        }
    });
    return matches;
}

QList<BatchSummary> ImportStore::batches(int userId)
{
    m_db.requireEmbedded(kImportText);
    return m_db.select(
        QStringLiteral("SELECT b.batchid, b.importedat, b.filename, b.kind, b.entrycount, b.skippedcount,"
                       " count(l.listid), count(CASE WHEN l.listid IS NOT NULL AND e.edited <> 0 THEN 1 END)"
                       " FROM qinghe_import_batches b"
                       " LEFT JOIN qinghe_import_entries e ON e.batchid = b.batchid"
                       " LEFT JOIN listgd l ON l.listid = e.listid AND l.userid = b.userid"
                       " WHERE b.userid = ? GROUP BY b.batchid ORDER BY b.batchid DESC"),
        {userId}, [](const QSqlQuery &q) {
            return BatchSummary{
                q.value(0).toInt(),    QDateTime::fromString(q.value(1).toString(), Qt::ISODate),
                q.value(2).toString(), ImportKind(q.value(3).toInt()),
                q.value(4).toInt(),    q.value(5).toInt(),
                q.value(6).toInt(),    q.value(7).toInt()};
        });
}

UndoResult ImportStore::undoBatch(int userId, int batchId)
{
    m_db.requireEmbedded(kImportText);
    WriteTransaction tx(m_db);
    if (!m_db.selectOne(
            QStringLiteral("SELECT 1 FROM qinghe_import_batches WHERE batchid = ? AND userid = ?"),
            {batchId, userId}, readInt))
        throw AppError(QStringLiteral("找不到这次导入，它可能已被撤销。"));
    UndoResult result;
    // Refunds this import booked against earlier entries stay booked (the purchases' old content
    // is in the bin), and so stay imported: the same bill again must not reduce a purchase twice.
    result.refundsBooked = *m_db.selectOne(
        QStringLiteral("SELECT count(*) FROM qinghe_import_refunds WHERE batchid = ?"), {batchId}, readInt);
    // Kept in the bin first, as one group: the undo can itself be undone from there.
    keepUneditedImportInBin(m_db, beginBinAction(m_db, BinOperation::ImportUndone), userId, batchId);
    result.removed = m_db.execute(
        QStringLiteral("DELETE FROM listgd WHERE userid = ? AND listid IN"
                       " (SELECT listid FROM qinghe_import_entries WHERE batchid = ? AND edited = 0)"),
        {userId, batchId});
    result.kept = *m_db.selectOne(QStringLiteral("SELECT count(*) FROM qinghe_import_entries e"
                                                 " JOIN listgd l ON l.listid = e.listid"
                                                 " WHERE e.batchid = ? AND l.userid = ?"),
                                  {batchId, userId}, readInt);
    // What is left of the import is what the user made their own and the refunds it booked; the
    // rest may come in again.
    if (result.kept == 0 && result.refundsBooked == 0) {
        m_db.execute(QStringLiteral("DELETE FROM qinghe_import_batches WHERE batchid = ?"), {batchId});
    } else {
        m_db.execute(
            QStringLiteral("DELETE FROM qinghe_import_orders WHERE batchid = ? AND ordernumber NOT IN"
                           " (SELECT ordernumber FROM qinghe_import_entries"
                           " WHERE batchid = ? AND ordernumber IS NOT NULL)"
                           " AND ordernumber NOT IN (SELECT ordernumber FROM qinghe_import_refunds"
                           " WHERE batchid = ?)"),
            {batchId, batchId, batchId});
    }
    tx.commit();
    return result;
}

int ImportStore::addItemRule(int userId, int type, const QString &pattern, const QString &item)
{
    m_db.requireEmbedded(kImportText);
    const QString words = checkedRuleText(pattern, QStringLiteral("关键字"));
    const QString booked = checkedRuleText(item, QStringLiteral("项目名称"));
    WriteTransaction tx(m_db);
    m_db.execute(QStringLiteral("INSERT INTO qinghe_item_rules(userid, listtype, pattern, theitem)"
                                " VALUES(?, ?, ?, ?) ON CONFLICT(userid, listtype, pattern)"
                                " DO UPDATE SET theitem = excluded.theitem"),
                 {userId, type, words, booked});
    const int id = *m_db.selectOne(
        QStringLiteral(
            "SELECT ruleid FROM qinghe_item_rules WHERE userid = ? AND listtype = ? AND pattern = ?"),
        {userId, type, words}, readInt);
    tx.commit();
    return id;
}

QList<ItemRule> ImportStore::itemRules(int userId)
{
    m_db.requireEmbedded(kImportText);
    return m_db.select(
        QStringLiteral("SELECT %1 FROM qinghe_item_rules WHERE userid = ? ORDER BY ruleid").arg(kRuleColumns),
        {userId}, readRule);
}

void ImportStore::removeItemRule(int userId, int ruleId)
{
    m_db.requireEmbedded(kImportText);
    m_db.execute(QStringLiteral("DELETE FROM qinghe_item_rules WHERE ruleid = ? AND userid = ?"),
                 {ruleId, userId});
}

QString ImportStore::suggestItem(int userId, int type, const QString &counterparty, const QString &goods)
{
    m_db.requireEmbedded(kImportText);
    return suggestedItem(itemRules(userId), type, counterparty, goods);
}
