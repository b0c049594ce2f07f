#pragma once

#include "base/cents.h"
#include "store/ledgerstore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class LedgerDatabase;

// The kinds of bill an entry can come from, as the ledger stores them: never renumber one.
enum class ImportKind { Alipay = 1, WeChat = 2, Table = 3 };

// One row of a bill as the ledger sees it. A table's rows (bank statements) have no order number.
struct ImportRow {
    int type = 1; // RecordType
    QDate date;
    QString item; // what the entry is booked as; unused when rows are only classified
    Cents amount;
    QString remark;
    QString orderNumber;
    // The merchant's order number, kept so that a refund in a later bill finds its purchase.
    QString merchantOrderNumber;
};

// Counterparty or goods text that contains pattern → the entry is booked as item.
struct ItemRule {
    int id = 0;
    int type = 1; // RecordType
    QString pattern;
    QString item;
};

// A refund of a bill booked against its purchase that an earlier import put in the ledger.
struct EntryReduction {
    // The purchase's entry as the ledger held it when the bill was read: it must still be so.
    Entry original;
    Cents refund;
    // The refund's own order number, recorded as imported so that the refund is not booked twice.
    QString refundOrder;
};

struct ImportBatch {
    int userId = 0;
    ImportKind kind = ImportKind::Table;
    QString fileName;
    // When the import ran; now when invalid.
    QDateTime importedAt;
    QList<ImportRow> rows;
    // The file's rows that were not imported (duplicates, unchecked, unreadable), for the record.
    int skipped = 0;
    // Item rules the user made while choosing the rows (ids unused): stored with the entries, so
    // that a rule that cannot be stored leaves the whole import undone rather than half done.
    QList<ItemRule> rules;
    // Refunds booked against entries already in the ledger.
    QList<EntryReduction> reductions;
    // How another table's columns were mapped, remembered for the next file with the same header;
    // none when the signature is empty.
    QString mappingSignature;
    QString mappingText;
};

// A refund of a bill, to look for its purchase among the user's imported entries.
struct RefundQuery {
    QDate date;
    Cents amount;
    // Alipay: the purchase's order number with "_" and a suffix.
    QString orderNumber;
    // WeChat Pay: the purchase's merchant order number, else its counterparty and the same amount.
    QString merchantOrderNumber;
    QString counterparty;
};

// What reduceEntry did to the entry.
enum class Reduced { Amount, Removed };

struct StoredBatch {
    int batchId = 0;
    int count = 0;
    // Entries of the ledger the refunds reduced, and those they removed as fully refunded.
    int reduced = 0;
    int removed = 0;
};

// What a bill's row is to the ledger.
enum class Duplicate {
    New,
    Repeated, // 重复: its order number is in the ledger or was imported before, or the ledger already
              // holds as many entries of its date, type, amount and remark as the file has rows
    Possible, // 可能重复: an entry typed by hand (or from another kind of bill) has its date, type and amount
};

struct RowMatch {
    Duplicate status = Duplicate::New;
    // The entry it matches; 0 for an order number whose entry was deleted since.
    int entryId = 0;
    friend bool operator==(const RowMatch &, const RowMatch &) = default;
};

struct BatchSummary {
    int batchId = 0;
    QDateTime importedAt;
    QString fileName;
    ImportKind kind = ImportKind::Table;
    int imported = 0; // entries stored by the import
    int skipped = 0;
    int present = 0; // of them still in the ledger
    int edited = 0;  // of those, changed since
};

struct UndoResult {
    int removed = 0;
    int kept = 0;          // edited since, so left in the ledger
    int refundsBooked = 0; // refunds booked against earlier entries, which the undo leaves booked
};

// The item of the rule that fits a bill's row: the longest pattern the counterparty or the goods
// contain (letters in either case), the newest rule among patterns as long; empty when none fits.
QString suggestedItem(const QList<ItemRule> &rules, int type, const QString &counterparty,
                      const QString &goods);

// The ledger's side of importing bills, for one connection. Every write runs in one transaction:
// all of it or nothing.
class ImportStore
{
public:
    explicit ImportStore(LedgerDatabase &db);
    ~ImportStore();
    ImportStore(const ImportStore &) = delete;
    ImportStore &operator=(const ImportStore &) = delete;

    // Stores every row as an entry of the user under the smallest free ids, as any add, books the
    // refunds against their entries (reduceEntry), and records the batch, its order numbers, its
    // rules and its mapping, all in one transaction. A batch without rows or refunds records no
    // batch (only its mapping) and has the id 0.
    StoredBatch storeBatch(const ImportBatch &batch);
    // Each row against the user's ledger, in the rows' order; indexed look-ups only.
    QList<RowMatch> classify(int userId, ImportKind kind, const QList<ImportRow> &rows);

    // The entry of the purchase each refund took money back from, where an earlier import of the
    // same kind of bill stored it; none where the purchase is not in the ledger.
    QList<std::optional<Entry>> refundedEntries(int userId, ImportKind kind,
                                                const QList<RefundQuery> &refunds);
    // Takes the refund off the user's entry, or removes the entry when nothing of it is left. The
    // entry must still be as expected; else an AppError says so and nothing changes.
    Reduced reduceEntry(int userId, const Entry &expected, Cents refund);

    // The user's remembered column mappings of other tables, by header signature.
    QHash<QString, QString> tableMappings(int userId);

    // The user's imports, newest first.
    QList<BatchSummary> batches(int userId);
    // Removes the batch's entries that are still as imported; the edited ones stay. The order
    // numbers of the removed entries are forgotten, so that the bill can be imported again.
    UndoResult undoBatch(int userId, int batchId);

    // Adds a rule, or gives an existing pattern of the user and type the new item; returns its id.
    int addItemRule(int userId, int type, const QString &pattern, const QString &item);
    // The user's rules, oldest first.
    QList<ItemRule> itemRules(int userId);
    void removeItemRule(int userId, int ruleId);
    QString suggestItem(int userId, int type, const QString &counterparty, const QString &goods);

private:
    LedgerDatabase &m_db;
    // For the entry ids, chosen as every add chooses them.
    std::unique_ptr<LedgerStore> m_entries;
};
