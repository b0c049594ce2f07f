#include "store/importstore.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <optional>

namespace
{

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
    // A record of nothing would only stand in the list of imports to be undone.
    if (batch.rows.isEmpty()) return {};
    const QDateTime at = batch.importedAt.isValid() ? batch.importedAt : QDateTime::currentDateTime();
    const int kind = int(batch.kind);
    WriteTransaction tx(m_db);
    const int batchId = *m_db.selectOne(
        QStringLiteral("SELECT coalesce(max(batchid), 0) + 1 FROM qinghe_import_batches"), {}, readInt);
    m_db.execute(
        QStringLiteral("INSERT INTO qinghe_import_batches(batchid, userid, importedat, filename, kind,"
                       " entrycount, skippedcount) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {batchId, batch.userId, at.toString(Qt::ISODate), text(batch.fileName), kind, int(batch.rows.size()),
         batch.skipped});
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
        // The first import of an order number keeps it: a row the user imported again on purpose
        // does not take it over.
        if (!order.isNull())
            m_db.execute(
                QStringLiteral("INSERT OR IGNORE INTO qinghe_import_orders(userid, kind, ordernumber,"
                               " batchid) VALUES(?, ?, ?, ?)"),
                {batch.userId, kind, order, batchId});
    }
    for (const ItemRule &rule : batch.rules)
        addItemRule(batch.userId, rule.type, rule.pattern, rule.item);
    tx.commit();
    return StoredBatch{batchId, int(batch.rows.size())};
}

QList<RowMatch> ImportStore::classify(int userId, ImportKind kind, const QList<ImportRow> &rows)
{
    QList<RowMatch> matches(rows.size());
    // Rows that their order number did not settle, by day and record type: one look-up per day.
    QMap<std::pair<QString, int>, QList<qsizetype>> byDay;
    QSet<QString> ordersSeen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ImportRow &row = rows[i];
        if (!row.orderNumber.isEmpty()) {
            if (ordersSeen.contains(row.orderNumber)) {
                matches[i].status = Duplicate::Repeated;
                continue;
            }
            ordersSeen.insert(row.orderNumber);
            const std::optional<QVariant> found = m_db.selectOne(
                QStringLiteral("SELECT coalesce((SELECT e.listid FROM qinghe_import_entries e"
                               " JOIN listgd l ON l.listid = e.listid"
                               " WHERE e.kind = ? AND e.ordernumber = ? AND l.userid = ? LIMIT 1),"
                               " (SELECT 0 FROM qinghe_import_orders WHERE userid = ? AND kind = ?"
                               " AND ordernumber = ?))"),
                {int(kind), row.orderNumber, userId, userId, int(kind), row.orderNumber},
                [](const QSqlQuery &q) { return q.value(0); });
            if (found && !found->isNull()) {
                matches[i] = RowMatch{Duplicate::Repeated, found->toInt()};
                continue;
            }
        }
        byDay[{dates::toSql(row.date), row.type}].append(i);
    }
    // The same money may be in an entry typed by hand and in any bill, or in a bank statement and a
    // payment app's bill. Another entry of this kind of bill is another transaction (its order number
    // or its remark differ), and Alipay and WeChat Pay never book the same payment.
    const auto mayBeTheSame = [kind](std::optional<int> entryKind) {
        return !entryKind || (*entryKind != int(kind) &&
                              (*entryKind == int(ImportKind::Table) || kind == ImportKind::Table));
    };
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day) {
        const QList<DayEntry> entries = m_db.select(
            QStringLiteral("SELECT listid, themoney, theexp,"
                           " (SELECT kind FROM qinghe_import_entries e WHERE e.listid = listgd.listid)"
                           " FROM listgd WHERE userid = ? AND thedate = ? AND listtype = ? ORDER BY rowid"),
            {userId, day.key().first, day.key().second}, [](const QSqlQuery &q) {
                const QVariant kindOf = q.value(3);
                return DayEntry{q.value(0).toInt(), Cents::fromAmount(q.value(1).toDouble()),
                                q.value(2).toString(),
                                kindOf.isNull() ? std::nullopt : std::optional<int>(kindOf.toInt())};
            });
        // Rows without an order number are told apart by what they hold alone: each entry of the same
        // amount and remark accounts for one of them, so two equal rows need two entries.
        QSet<int> claimed;
        for (qsizetype i : day.value()) {
            const ImportRow &row = rows[i];
            if (!row.orderNumber.isEmpty()) continue;
            for (const DayEntry &entry : entries) {
                if (claimed.contains(entry.id) || entry.cents != row.amount || entry.remark != row.remark)
                    continue;
                claimed.insert(entry.id);
                matches[i] = RowMatch{Duplicate::Repeated, entry.id};
                break;
            }
        }
        for (qsizetype i : day.value()) {
            if (matches[i].status == Duplicate::Repeated) continue;
            for (const DayEntry &entry : entries) {
                if (entry.cents != rows[i].amount || !mayBeTheSame(entry.kind)) continue;
                matches[i] = RowMatch{Duplicate::Possible, entry.id};
                break;
            }
        }
    }
    return matches;
}

QList<BatchSummary> ImportStore::batches(int userId)
{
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
    WriteTransaction tx(m_db);
    if (!m_db.selectOne(
            QStringLiteral("SELECT 1 FROM qinghe_import_batches WHERE batchid = ? AND userid = ?"),
            {batchId, userId}, readInt))
        throw AppError(QStringLiteral("找不到这次导入，它可能已被撤销。"));
    UndoResult result;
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
    // What is left of the import is what the user made their own; the rest may come in again.
    if (result.kept == 0) {
        m_db.execute(QStringLiteral("DELETE FROM qinghe_import_batches WHERE batchid = ?"), {batchId});
    } else {
        m_db.execute(
            QStringLiteral("DELETE FROM qinghe_import_orders WHERE batchid = ? AND ordernumber NOT IN"
                           " (SELECT ordernumber FROM qinghe_import_entries"
                           " WHERE batchid = ? AND ordernumber IS NOT NULL)"),
            {batchId, batchId});
    }
    tx.commit();
    return result;
}

int ImportStore::addItemRule(int userId, int type, const QString &pattern, const QString &item)
{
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
    return m_db.select(
        QStringLiteral("SELECT %1 FROM qinghe_item_rules WHERE userid = ? ORDER BY ruleid").arg(kRuleColumns),
        {userId}, readRule);
}

void ImportStore::removeItemRule(int userId, int ruleId)
{
    m_db.execute(QStringLiteral("DELETE FROM qinghe_item_rules WHERE ruleid = ? AND userid = ?"),
                 {ruleId, userId});
}

QString ImportStore::suggestItem(int userId, int type, const QString &counterparty, const QString &goods)
{
    return suggestedItem(itemRules(userId), type, counterparty, goods);
}
