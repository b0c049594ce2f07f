/*
 * Tests the import store against a real ledger file. It checks how a bill's rows are classified
 * against the ledger, how a batch is stored or refused as a whole, and how batches are undone and
 * listed. It also checks that imports are kept through user deletion, schema upgrade, backup and
 * restore, that refunds find and reduce their purchases, and that item rules and header mappings
 * are kept per user. Each test function gets a fresh ledger from StoreFixture in init and loses it
 * in cleanup, and the ImportStore is built and dropped through the fixture's openStores and
 * closeStores hooks, so it lives only while m_db is open. Helpers in the anonymous namespace build
 * bill rows, describe what the ledger held before a comparison, dump every import table as text,
 * and strip the import objects to imitate an older ledger. Several tests write through a second
 * connection, as another program would, to show that the file's own triggers and keys keep the
 * import records right.
 */
#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/storefixture.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace
{

// The day nearly every row falls on. Batches from importRows are stamped 20:30 on it, and refunds
// in the data tables come a month later, on 2024-04-15.
const QDate kDay(2024, 3, 15);

// The record type is a plain int, so a test can pass a value no record type has, as the refused
// row with type 256 does. The item defaults to "餐饮", and both order numbers default to empty, so
// the row can only be matched by day, type, amount and remark.
ImportRow billRow(QDate date, int type, qint64 cents, const QString &remark, const QString &order = {},
                  const QString &item = u"餐饮"_s, const QString &merchantOrder = {})
{
    // The aggregate follows ImportRow's field order: type, date, item, amount, remark, order
    // number, merchant order number. Wrapping the amount in Cents keeps it exact, so 2501 renders
    // as "25.01".
    return ImportRow{type, date, item, Cents(cents), remark, order, merchantOrder};
}

// What a ledger already holds before a bill is compared with it.
struct Held {
    // Typed adds the row by hand through the ledger store. Imported stores it as a one-row batch
    // of the given kind. ImportedThenDeleted stores it the same way and then deletes the entry,
    // leaving an import record whose entry is gone.
    enum How { Typed, Imported, ImportedThenDeleted };
    How how = Typed;
    // 1 stands for the fixture's own user (m_me). Every other value is turned into m_other by the
    // tests, so only two users can hold entries.
    int user = 1;
    // Read only for imported entries: a typed entry is never tied to a bill kind.
    ImportKind kind = ImportKind::Table;
    ImportRow row;
    // Stored as this amount rather than the row's cents: a hand-typed amount with more decimals.
    double money = -1;
};

// A negative money (the default -1) means the entry is stored with the row's own amount. A value
// of 0 or more is stored instead, as 25.004 or 24.995 in the classification data.
Held typed(ImportRow row, int user = 1, double money = -1)
{
    return Held{Held::Typed, user, ImportKind::Table, std::move(row), money};
}

// Imported entries always carry the row's cents, so money stays at -1.
Held imported(ImportKind kind, ImportRow row, int user = 1)
{
    return Held{Held::Imported, user, kind, std::move(row), -1};
}

// The deleted entry is always the fixture user's, because the test deletes it under that user's
// id.
Held importedThenDeleted(ImportKind kind, ImportRow row)
{
    return Held{Held::ImportedThenDeleted, 1, kind, std::move(row), -1};
}

// The expected match of a row: "new", "repeated", "possible", with "@k" for the k-th held entry
// (from 0) and "@gone" for an entry deleted since.
using Expectation = QString;

// Every row of the import's tables and of the entries, as text, read through a connection of its own.
QStringList importContentOf(const QString &path)
{
    // Tables are dumped in a fixed order and rows in a fixed order within each table. Two dumps
    // therefore compare equal only if every import table and listgd is unchanged, which is how the
    // tests check that a refused batch or a restore left nothing behind.
    QStringList rows;
    // Each query's first column tags its table, and rowsAsText joins a row's columns with "|", as
    // the expected "merchant|5|m4" shows. Tests can then count one table's rows with a pattern
    // such as "^merchant\|". quote(ordernumber) keeps a NULL order number apart from an empty one.
    for (const char *sql :
         {"SELECT 'batch', batchid, userid, importedat, filename, kind, entrycount, skippedcount"
          " FROM qinghe_import_batches ORDER BY batchid",
          "SELECT 'entry', listid, batchid, kind, quote(ordernumber), edited FROM qinghe_import_entries"
          " ORDER BY listid",
          "SELECT 'order', userid, kind, ordernumber, batchid FROM qinghe_import_orders ORDER BY rowid",
          "SELECT 'refund', batchid, ordernumber FROM qinghe_import_refunds ORDER BY batchid, ordernumber",
          "SELECT 'rule', ruleid, userid, listtype, pattern, theitem FROM qinghe_item_rules ORDER BY ruleid",
          "SELECT 'mapping', userid, signature, mapping FROM qinghe_import_mappings ORDER BY userid, "
          "signature",
          "SELECT 'merchant', listid, merchantorder FROM qinghe_import_merchant_orders ORDER BY listid",
          "SELECT 'listgd', listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
          " ORDER BY listid"})
        rows << rowsAsText(path, QString::fromLatin1(sql));
    return rows;
}

// What a ledger made before imports were kept looks like: the step's objects and its record gone.
void removeImportStep(const QString &path)
{
    // The connection has its own name, so it can work on a backup file, or on the ledger while the
    // fixture's connection is closed.
    LedgerDatabase other(QStringLiteral("older"));
    other.open(path);
    // The import tables and triggers are dropped, and the rows recording the imports,
    // import_mappings and import_refunds steps are deleted from qinghe_steps. The next open thus
    // sees those steps as never run and builds their objects again, which
    // aLedgerWithoutImportsIsUpgraded and aBackupFromBeforeImportsRestores rely on.
    for (const char *sql :
         {"DROP TRIGGER qinghe_import_entry_gone", "DROP TRIGGER qinghe_import_entry_moved",
          "DROP TRIGGER qinghe_import_entry_edited", "DROP TABLE qinghe_import_orders",
          "DROP TABLE qinghe_import_entries", "DROP TABLE qinghe_import_batches",
          "DROP TABLE qinghe_item_rules", "DELETE FROM qinghe_steps WHERE name = 'imports'",
          "DROP TRIGGER qinghe_import_merchant_order_gone", "DROP TRIGGER qinghe_import_merchant_order_moved",
          "DROP TABLE qinghe_import_merchant_orders", "DROP TABLE qinghe_import_mappings",
          "DELETE FROM qinghe_steps WHERE name = 'import_mappings'", "DROP TABLE qinghe_import_refunds",
          "DELETE FROM qinghe_steps WHERE name = 'import_refunds'"})
        other.exec(QString::fromLatin1(sql));
}

// Qt's SQLite driver hands out its engine pointer wrapped in a QVariant. constData points at that
// sqlite3*, so one dereference gives the handle that sqlite3_progress_handler needs.
sqlite3 *engineOf(LedgerDatabase &db)
{
    return *static_cast<sqlite3 *const *>(db.connection().driver()->handle().constData());
}

// The progress callback sqlite3 calls every N virtual machine instructions. It counts each call in
// the qint64 passed at registration, and returning 0 lets the statement go on, where a nonzero
// value would interrupt it.
int countSteps(void *steps)
{
    ++*static_cast<qint64 *>(steps);
    return 0;
}

} // namespace

// These types are used as QTest data columns and read back with QFETCH, which carries them in
// QVariant, so each needs a metatype.
Q_DECLARE_METATYPE(ImportRow)
Q_DECLARE_METATYPE(QList<Held>)
Q_DECLARE_METATYPE(QList<ImportRow>)
Q_DECLARE_METATYPE(ImportKind)
Q_DECLARE_METATYPE(QList<ItemRule>)
Q_DECLARE_METATYPE(RefundQuery)

class TestImportStore : public QObject, public StoreFixture
{
    Q_OBJECT

    std::unique_ptr<ImportStore> m_imports;

    // The import store is made over the fixture's own database, so it reads and writes through the
    // same connection as m_store.
    void openStores() override { m_imports = std::make_unique<ImportStore>(*m_db); }

    // Dropping the store here keeps it from outliving the connection it was built on.
    void closeStores() override { m_imports.reset(); }

    // Stores a batch with a skipped count of 0, no rules, no refund reductions and no header
    // mapping. Every such batch shares the file name and the time, so tests that need a distinct
    // name or time call storeBatch directly.
    StoredBatch importRows(ImportKind kind, const QList<ImportRow> &rows, int user = 0)
    {
        // A user of 0 means the fixture's user, so a caller cannot ask for user id 0 through this
        // helper.
        return m_imports->storeBatch(ImportBatch{user ? user : m_me,
                                                 kind,
                                                 u"账单.csv"_s,
                                                 QDateTime(kDay, QTime(20, 30)),
                                                 rows,
                                                 0,
                                                 {},
                                                 {},
                                                 {},
                                                 {}});
    }

    // Like importRows, but also carries refund reductions, plus a table header signature and its
    // mapping, which storeBatch remembers per user.
    StoredBatch importBatch(ImportKind kind, const QList<ImportRow> &rows,
                            const QList<EntryReduction> &reductions, const QString &signature = {},
                            const QString &mapping = {}, int user = 0)
    {
        return m_imports->storeBatch(ImportBatch{user ? user : m_me,
                                                 kind,
                                                 u"账单.csv"_s,
                                                 QDateTime(kDay, QTime(20, 30)),
                                                 rows,
                                                 0,
                                                 {},
                                                 reductions,
                                                 signature,
                                                 mapping});
    }

    // A linear search of the user's entries. It returns nullopt once the entry is deleted, which
    // the refund tests report as "gone".
    std::optional<Entry> entryById(int user, int id)
    {
        for (const Entry &e : entriesOf(user))
            if (e.id == id) return e;
        return std::nullopt;
    }

    // Builds the ShownEntry that updateEntry takes, with the amount turned into text by
    // Cents::amountText. It returns a default ShownEntry when no entry has the id.
    ShownEntry shownById(int user, int id)
    {
        for (const Entry &e : entriesOf(user))
            if (e.id == id)
                return ShownEntry{e.id, e.type, e.date, e.item, Cents::amountText(e.money), e.remark};
        return {};
    }

    // The schema and the record of steps are a new ledger's, and a row is told and imported.
    void verifyImportsAsInANewLedger(const ImportRow &row, const RowMatch &expected)
    {
        // The whole schema is compared with a new ledger's, so an upgraded or restored ledger can
        // have no missing or leftover object.
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        // The imports step must be recorded as done, otherwise the next open would try to build
        // the import objects again.
        QVERIFY(m_db->select(QStringLiteral("SELECT name FROM qinghe_steps"), {},
                             [](const QSqlQuery &q) { return q.value(0).toString(); })
                    .contains(u"imports"_s));
        // The row is classified before it is imported, so the expectation tests matching against
        // the entries already in the ledger. The import that follows must then show one present
        // entry.
        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, {row}), QList<RowMatch>{expected});
        importRows(ImportKind::Alipay, {row});
        QCOMPARE(m_imports->batches(m_me).value(0).present, 1);
    }

private Q_SLOTS:
    // Each test function starts on a ledger of its own, so ids start at 1 and tests can name
    // entries by id.
    void init() { createLedger(); }

    void cleanup() { closeLedger(); }

    // Each row gives the held entries, the bill's kind, its rows, and one expectation per row. The
    // ids behind "@k" are only known once the held entries exist, so classification resolves them.
    void classification_data()
    {
        QTest::addColumn<QList<Held>>("held");
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QList<ImportRow>>("rows");
        QTest::addColumn<QStringList>("expected");
        const ImportKind alipay = ImportKind::Alipay;
        const ImportKind table = ImportKind::Table;
        // coffee has no order number and can only be matched on day, type, amount and remark.
        // order carries an Alipay order number, so the number alone decides against entries
        // imported with one.
        const ImportRow coffee = billRow(kDay, Expense, 2500, u"咖啡"_s);
        const ImportRow order = billRow(kDay, Expense, 2500, u"星巴克 · 咖啡"_s, u"2024031522001"_s);

        QTest::newRow("an order number in the ledger")
            << QList<Held>{imported(alipay, order)} << alipay << QList<ImportRow>{order}
            << QStringList{u"repeated@0"_s};
        // The import record outlives its entry: the row is still repeated, but with entry id 0
        // since the entry is gone.
        QTest::newRow("an order number whose entry was deleted since")
            << QList<Held>{importedThenDeleted(alipay, order)} << alipay << QList<ImportRow>{order}
            << QStringList{u"repeated@gone"_s};
        // Order numbers are looked up per user and, in the next case, per bill kind, so the same
        // number under another user or kind is new.
        QTest::newRow("an order number another user imported")
            << QList<Held>{imported(alipay, order, 2)} << alipay << QList<ImportRow>{order}
            << QStringList{u"new"_s};
        QTest::newRow("the same order number in another kind of bill")
            << QList<Held>{imported(ImportKind::WeChat, order)} << alipay << QList<ImportRow>{order}
            << QStringList{u"new"_s};
        // Within one file, the second copy of an order number is repeated against the first and
        // points at no entry.
        QTest::newRow("an order number twice in the file")
            << QList<Held>{} << alipay << QList<ImportRow>{order, order}
            << QStringList{u"new"_s, u"repeated"_s};
        // The held entry agrees in day, amount and remark, but its order number differs. When both
        // sides carry order numbers, the numbers decide, and nothing else can make a match.
        QTest::newRow("an order number is not matched on its amount")
            << QList<Held>{imported(alipay, billRow(kDay, Expense, 2500, u"星巴克 · 咖啡"_s, u"other"_s))}
            << alipay << QList<ImportRow>{order} << QStringList{u"new"_s};
        // Rows without order numbers are never checked against each other within the file, so two
        // equal coffees are both new.
        QTest::newRow("two coffees, none in the ledger")
            << QList<Held>{} << table << QList<ImportRow>{coffee, coffee} << QStringList{u"new"_s, u"new"_s};
        // Each held entry answers only one row: the first coffee takes entry 0, and the second
        // finds no entry left.
        QTest::newRow("two coffees, one in the ledger")
            << QList<Held>{imported(table, coffee)} << table << QList<ImportRow>{coffee, coffee}
            << QStringList{u"repeated@0"_s, u"new"_s};
        QTest::newRow("two coffees, both in the ledger")
            << QList<Held>{imported(table, coffee), imported(table, coffee)} << table
            << QList<ImportRow>{coffee, coffee} << QStringList{u"repeated@0"_s, u"repeated@1"_s};
        // For rows without order numbers, the remark and the amount are part of the match, so a
        // change in either makes the row new.
        QTest::newRow("a coffee with another remark")
            << QList<Held>{imported(table, billRow(kDay, Expense, 2500, u"茶"_s))} << table
            << QList<ImportRow>{coffee} << QStringList{u"new"_s};
        QTest::newRow("a coffee of another amount")
            << QList<Held>{imported(table, billRow(kDay, Expense, 2600, u"咖啡"_s))} << table
            << QList<ImportRow>{coffee} << QStringList{u"new"_s};
        // A typed entry with the same remark makes the first coffee repeated. The second coffee
        // still finds that entry, but only as possible, because the entry was already taken.
        QTest::newRow("a coffee typed by hand with the remark, and one more in the file")
            << QList<Held>{typed(coffee)} << table << QList<ImportRow>{coffee, coffee}
            << QStringList{u"repeated@0"_s, u"possible@0"_s};
        // A typed entry with another remark is only possible, matched on day, type and amount
        // alone.
        QTest::newRow("typed by hand: same day, type and amount")
            << QList<Held>{typed(billRow(kDay, Expense, 2500, u"下午茶"_s))} << alipay
            << QList<ImportRow>{order} << QStringList{u"possible@0"_s};
        // The stored 25.004 comes to 2500 cents, equal to the row, so the comparison is made in
        // whole cents rather than in the stored amount.
        QTest::newRow("typed by hand with more decimals, in cents the same")
            << QList<Held>{typed(billRow(kDay, Expense, 0, QString()), 1, 25.004)} << alipay
            << QList<ImportRow>{order} << QStringList{u"possible@0"_s};
        // 24.995 must round half a cent up to 2500 cents. Cutting the fraction off would give 2499
        // and miss the match.
        QTest::newRow("typed by hand half a cent more, rounding up")
            << QList<Held>{typed(billRow(kDay, Expense, 0, QString()), 1, 24.995)} << alipay
            << QList<ImportRow>{order} << QStringList{u"possible@0"_s};
        // A typed entry must also agree in record type, day and user to count, as this case and
        // the next three show.
        QTest::newRow("typed by hand: income, not expense")
            << QList<Held>{typed(billRow(kDay, Income, 2500, u"咖啡"_s))} << table << QList<ImportRow>{coffee}
            << QStringList{u"new"_s};
        QTest::newRow("typed by hand the day before")
            << QList<Held>{typed(billRow(kDay.addDays(-1), Expense, 2500, u"咖啡"_s))} << table
            << QList<ImportRow>{coffee} << QStringList{u"new"_s};
        QTest::newRow("typed by hand by another user")
            << QList<Held>{typed(coffee, 2)} << table << QList<ImportRow>{coffee} << QStringList{u"new"_s};
        QTest::newRow("another user's equal bank row") << QList<Held>{imported(table, coffee, 2)} << table
                                                       << QList<ImportRow>{coffee} << QStringList{u"new"_s};
        // The same purchase can appear both in a bank table and in the Alipay bill. A table row
        // therefore finds an Alipay entry of equal day, type and amount as possible, even with
        // another remark.
        QTest::newRow("a bank row paid through Alipay")
            << QList<Held>{imported(alipay, order)} << table
            << QList<ImportRow>{billRow(kDay, Expense, 2500, u"支付宝-星巴克"_s)}
            << QStringList{u"possible@0"_s};
        QTest::newRow("an Alipay row booked from the bank before")
            << QList<Held>{imported(table, billRow(kDay, Expense, 2500, u"支付宝-星巴克"_s))} << alipay
            << QList<ImportRow>{order} << QStringList{u"possible@0"_s};
        // Two Alipay rows with different order numbers are different purchases. Unlike rows of two
        // kinds, equal day, type and amount give no possible match here.
        QTest::newRow("another Alipay purchase of the same amount")
            << QList<Held>{imported(alipay, billRow(kDay, Expense, 2500, u"其他"_s, u"2024031522999"_s))}
            << alipay << QList<ImportRow>{order} << QStringList{u"new"_s};
    }

    // Builds the held entries in order while recording their ids, turns each expectation into a
    // RowMatch, then compares status and entry id row by row.
    void classification()
    {
        QFETCH(QList<Held>, held);
        QFETCH(ImportKind, kind);
        QFETCH(QList<ImportRow>, rows);
        QFETCH(QStringList, expected);
        QList<int> ids;
        for (const Held &h : held) {
            // Held.user is 1 for the fixture's user; any other value means the second user.
            const int user = h.user == 1 ? m_me : m_other;
            if (h.how == Held::Typed) {
                ids << m_store->addEntry(makeEntry(user, h.row.type, h.row.date, h.row.item,
                                                   h.money >= 0 ? h.money : h.row.amount.toAmount(),
                                                   h.row.remark));
                continue;
            }
            // importRows reports only the batch, so the id the imported entry will take is read
            // beforehand.
            ids << m_store->nextEntryId();
            importRows(h.kind, {h.row}, user);
            // Deleting after the import leaves the import record without its entry, as "@gone"
            // expects.
            if (h.how == Held::ImportedThenDeleted) QVERIFY(deleteEntryById(*m_db, ids.last(), user));
        }
        QList<RowMatch> want;
        for (const QString &e : expected) {
            const QStringList parts = e.split(QLatin1Char('@'));
            const Duplicate status = parts[0] == u"new"_s        ? Duplicate::New
                                     : parts[0] == u"repeated"_s ? Duplicate::Repeated
                                                                 : Duplicate::Possible;
            // "@gone" and a bare status both give entry id 0, and "@k" gives the k-th held entry's
            // id. For example, "possible@0" becomes Possible with ids[0].
            const int id = parts.size() < 2 || parts[1] == u"gone"_s ? 0 : ids.at(parts[1].toInt());
            want << RowMatch{status, id};
        }
        const QList<RowMatch> got = m_imports->classify(m_me, kind, rows);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // The status is compared as an int, so a failure prints the two numbers.
            QCOMPARE(int(got[i].status), int(want[i].status));
            QCOMPARE(got[i].entryId, want[i].entryId);
        }
        // A day with many rows of the bill is read whole rather than amount by amount: the same verdicts.
        QList<ImportRow> padded = rows;
        // Eight rows of 900.01 through 900.08 on the same day make kDay a day with many rows. The
        // verdicts for the original rows must not change when classify handles that day
        // differently.
        for (int cents = 1; cents <= 8; ++cents)
            padded << billRow(kDay, Expense, 90000 + cents, u"别的"_s);
        QCOMPARE(m_imports->classify(m_me, kind, padded).mid(0, got.size()), got);
    }

    // Each look-up reads an index: twenty times the entries cost no more steps of the engine.
    void classificationDoesNotGrowWithTheLedger()
    {
        QList<ImportRow> rows;
        // 300 rows on 300 consecutive days back from kDay, with amounts 10.00 through 12.99 and
        // remarks cycling r0 to r6. Only even rows carry an order number. Importing the first 40
        // makes row 0 repeated, which the check below relies on.
        for (int i = 0; i < 300; ++i)
            rows << billRow(kDay.addDays(-i), Expense, 1000 + i, u"r%1"_s.arg(i % 7),
                            i % 2 ? QString() : u"order%1"_s.arg(i));
        importRows(ImportKind::Alipay, rows.mid(0, 40));
        qint64 small = 0;
        // Each round grows the ledger to about the given total, half of it for each user.
        for (int entries : {2000, 40000}) {
            // The fixture user's entry count is where i starts, so the second round continues the
            // days of the first instead of repeating them. The first round starts at 40, just past
            // the imported rows' days.
            const int already = int(entriesOf(m_me).size());
            // One entry a day for each user, going back from the bill's days.
            for (int user : {m_me, m_other}) {
                // The highest id is read again for each user, because the first user's insert
                // raises it. The new ids are highest + i with i of at least 1, so they never
                // collide.
                const int highest = *m_db->selectOne(QStringLiteral("SELECT max(listid) FROM listgd"), {},
                                                     [](const QSqlQuery &q) { return q.value(0).toInt(); });
                // The recursive CTE yields each i from `already` up to entries / 2. Each i inserts
                // one expense for the user, dated i days before kDay, with amount i % 97.
                m_db->execute(
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n"
                                   " WHERE i < ?) INSERT INTO listgd(listid, listtype, userid, thedate,"
                                   " theitem, themoney, theexp) SELECT ? + i, 1, ?,"
                                   " date(?, '-' || i || ' days'), 'x', i % 97, 'y' FROM n"),
                    {already, entries / 2, highest, user, dates::toSql(kDay)});
            }
            qint64 steps = 0;
            // With N = 1, every instruction of every statement run during classify is counted. The
            // handler is removed right after, so the setup inserts and later checks add nothing.
            sqlite3_progress_handler(engineOf(*m_db), 1, countSteps, &steps);
            const QList<RowMatch> matches = m_imports->classify(m_me, ImportKind::Alipay, rows);
            sqlite3_progress_handler(engineOf(*m_db), 0, nullptr, nullptr);
            // Guards that the look-ups still find the imported rows, so the step count measures
            // real matching.
            QCOMPARE(matches.value(0).status, Duplicate::Repeated);
            if (entries == 2000) {
                small = steps;
                continue;
            }
            // The ledger grew about twentyfold, but the steps may not even double. A scan of the
            // entries per look-up would grow with the ledger and fail here.
            QVERIFY2(steps < small * 2,
                     qPrintable(u"%1 steps at 2,000 entries, %2 at 40,000"_s.arg(small).arg(steps)));
        }
    }

    // Five entries are typed, then ids 2 and 4 are freed. The batch's three rows must fill 2 and 4
    // in row order, then take 6.
    void aBatchTakesTheSmallestFreeIds()
    {
        for (int i = 0; i < 5; ++i)
            m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 1));
        QVERIFY(deleteEntryById(*m_db, 2, m_me));
        QVERIFY(deleteEntryById(*m_db, 4, m_me));
        const StoredBatch stored = m_imports->storeBatch(
            ImportBatch{m_me,
                        ImportKind::WeChat,
                        u"微信支付账单(20240301-20240331).csv"_s,
                        QDateTime(kDay, QTime(20, 30)),
                        {billRow(kDay, Expense, 2501, u"美团 · 外卖"_s, u"w1"_s, u"早午晚餐"_s),
                         billRow(kDay, Income, 100000, u"转账"_s, u"w2"_s, u"工资"_s),
                         billRow(kDay.addDays(1), Expense, 268, u"O'Brien \"x\""_s, QString(), u"交通"_s)},
                        7,
                        {},
                        {},
                        {},
                        {}});
        // count is the number of entries the batch stored. The skipped count of 7 is only
        // recorded, not acted on.
        QCOMPARE(stored.count, 3);
        QList<Entry> entries = entriesOf(m_me);
        // entriesOf gives no order the test relies on, so entries are sorted by id.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
        QList<QStringList> got;
        for (const Entry &e : entries)
            got << QStringList{QString::number(e.id),      QString::number(e.type),
                               dates::toSql(e.date),       e.item,
                               Cents::amountText(e.money), e.remark};
        // The income row becomes type 2 with 1000.00. The last remark, with its apostrophe and
        // double quotes, is stored verbatim.
        QCOMPARE(got, (QList<QStringList>{
                          {u"1"_s, u"1"_s, u"2024-03-15"_s, u"x"_s, u"1.00"_s, QString()},
                          {u"2"_s, u"1"_s, u"2024-03-15"_s, u"早午晚餐"_s, u"25.01"_s, u"美团 · 外卖"_s},
                          {u"3"_s, u"1"_s, u"2024-03-15"_s, u"x"_s, u"1.00"_s, QString()},
                          {u"4"_s, u"2"_s, u"2024-03-15"_s, u"工资"_s, u"1000.00"_s, u"转账"_s},
                          {u"5"_s, u"1"_s, u"2024-03-15"_s, u"x"_s, u"1.00"_s, QString()},
                          {u"6"_s, u"1"_s, u"2024-03-16"_s, u"交通"_s, u"2.68"_s, u"O'Brien \"x\""_s}}));
        const QList<BatchSummary> batches = m_imports->batches(m_me);
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0].batchId, stored.batchId);
        QCOMPARE(batches[0].importedAt, QDateTime(kDay, QTime(20, 30)));
        QCOMPARE(batches[0].fileName, u"微信支付账单(20240301-20240331).csv"_s);
        QCOMPARE(batches[0].kind, ImportKind::WeChat);
        QCOMPARE(batches[0].imported, 3);
        QCOMPARE(batches[0].skipped, 7);
        // present counts the batch's entries still in the ledger, and edited counts those changed
        // since the import. Both equal the stored count right after an import, save edited at 0.
        QCOMPARE(batches[0].present, 3);
        QCOMPARE(batches[0].edited, 0);
        QVERIFY(m_imports->batches(m_other).isEmpty());
        // A batch with no rows and no reductions stores nothing and reports batch id 0, so no
        // second batch is listed.
        QCOMPARE(importRows(ImportKind::Alipay, {}).batchId, 0);
        QCOMPARE(m_imports->batches(m_me).size(), 1);
        // Ids 1 through 6 are all taken, so the next typed entry gets 7.
        QCOMPARE(m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 1)), 7);
    }

    // One row the ledger refuses, the last, and nothing of the batch is stored.
    void aFailingRowStoresNothing_data()
    {
        // Each case's message is a fragment that must appear in the AppError's text. user 1 means
        // the fixture's user, and 9 is an id with no user.
        QTest::addColumn<ImportRow>("last");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("message");
        // 51 characters is one more than the 50 the message allows.
        QTest::newRow("item of 51 characters")
            << billRow(kDay, Expense, 100, u"r"_s, u"o9"_s, QString(51, QChar(u'项'))) << 1
            << u"项目名称不能超过50个字符"_s;
        QTest::newRow("no date") << billRow(QDate(), Expense, 100, u"r"_s, u"o9"_s) << 1 << u"日期"_s;
        // 256 does not fit in a byte, the range a record type is refused outside.
        QTest::newRow("record type beyond a byte") << billRow(kDay, 256, 100, u"r"_s) << 1 << u"记录类型"_s;
        QTest::newRow("negative amount") << billRow(kDay, Expense, -100, u"r"_s) << 1 << u"金额"_s;
        QTest::newRow("no such user") << billRow(kDay, Expense, 100, u"r"_s) << 9 << u"用户"_s;
    }

    // Id 1 is freed before the import. After the refusal a new entry must still get id 1, which
    // shows that the ids the batch took were given back too.
    void aFailingRowStoresNothing()
    {
        QFETCH(ImportRow, last);
        QFETCH(int, user);
        QFETCH(QString, message);
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 0.5));
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 0.5));
        QVERIFY(deleteEntryById(*m_db, 1, m_me));
        // The dump is taken after the setup, so only what the failed batch did or left behind can
        // make it differ.
        const QStringList before = importContentOf(m_path);
        // The first two rows are valid and the refused one is last, so had rows been written one
        // by one, the first two would already be in the file.
        const QList<ImportRow> rows{billRow(kDay, Expense, 100, u"a"_s, u"o1"_s),
                                    billRow(kDay, Expense, 200, u"b"_s), last};
        try {
            importRows(ImportKind::Alipay, rows, user == 1 ? m_me : user);
            QFAIL("the batch was stored");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(importContentOf(m_path), before);
        // The first row's order number was not recorded either: it is still new.
        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, rows.mid(0, 1)).value(0).status,
                 Duplicate::New);
        QCOMPARE(m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 1)), 1);
    }

    // The rules made while choosing rows go in with the entries, all or nothing: a rule the ledger
    // refuses after the entries were stored would leave the import done but the window still
    // offering every row, and a second 导入 would store them twice.
    void rulesAreStoredWithTheBatch()
    {
        // The rule's 51-character pattern is refused, and with it the whole batch, even though the
        // row itself is valid.
        const QStringList before = importContentOf(m_path);
        ImportBatch refused{m_me,
                            ImportKind::Alipay,
                            u"账单.csv"_s,
                            QDateTime(kDay, QTime(20, 30)),
                            {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)},
                            0,
                            {ItemRule{0, Expense, QString(51, QChar(u'商')), u"早午晚餐"_s}},
                            {},
                            {},
                            {}};
        QVERIFY_THROWS_EXCEPTION(AppError, m_imports->storeBatch(refused));
        QCOMPARE(importContentOf(m_path), before);

        // The same batch with an acceptable rule stores both the entry and the rule in one go.
        ImportBatch stored = refused;
        stored.rules = {ItemRule{0, Expense, u"美团"_s, u"早午晚餐"_s}};
        QCOMPARE(m_imports->storeBatch(stored).count, 1);
        const QList<ItemRule> rules = m_imports->itemRules(m_me);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].pattern, u"美团"_s);
        QCOMPARE(rules[0].item, u"早午晚餐"_s);
    }

    void undoKeepsEditedEntriesAndFreesIds()
    {
        // Entry 1 is typed, so the batch's five rows become entries 2 through 6.
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 0.5));
        const QList<ImportRow> rows{
            billRow(kDay, Expense, 100, u"a"_s, u"o1"_s), billRow(kDay, Expense, 200, u"b"_s, u"o2"_s),
            billRow(kDay, Expense, 300, u"c"_s, u"o3"_s), billRow(kDay, Expense, 400, u"d"_s, u"o4"_s),
            billRow(kDay, Expense, 500, u"e"_s, u"o5"_s)};
        const int batch = importRows(ImportKind::Alipay, rows).batchId;
        // Entries 2 … 6: one edited here, one by another program, one saved unchanged, one deleted.
        m_store->updateEntry(shownById(m_me, 3), m_me, u"书籍"_s, 2, u"b"_s);
        {
            LedgerDatabase other(QStringLiteral("other"));
            other.open(m_path);
            // The date change is made by another connection outside the store, and it must still
            // count as an edit. That is only possible if the file itself records the change.
            other.execute(QStringLiteral("UPDATE listgd SET thedate = '2024-03-16' WHERE listid = 4"), {});
        }
        // Entry 5 is saved with the very item, amount and remark it was imported with, and is not
        // counted as edited.
        m_store->updateEntry(shownById(m_me, 5), m_me, u"餐饮"_s, 4, u"d"_s);
        QVERIFY(deleteEntryById(*m_db, 6, m_me));
        const BatchSummary before = m_imports->batches(m_me).value(0);
        // Entries 2 through 5 are present. Entries 3 and 4 are edited, and the unchanged save of 5
        // does not count.
        QCOMPARE(before.present, 4);
        QCOMPARE(before.edited, 2);
        // Another user cannot undo this user's batch, and the failed attempt removes nothing.
        QVERIFY_THROWS_EXCEPTION(AppError, m_imports->undoBatch(m_other, batch));
        QCOMPARE(entriesOf(m_me).size(), 5);

        const UndoResult undone = m_imports->undoBatch(m_me, batch);
        // Undo removes the unedited entries 2 and 5 and keeps the edited entries 3 and 4. The
        // already deleted entry 6 is neither removed nor kept.
        QCOMPARE(undone.removed, 2);
        QCOMPARE(undone.kept, 2);
        QList<int> left;
        for (const Entry &e : entriesOf(m_me))
            left << e.id;
        std::sort(left.begin(), left.end());
        QCOMPARE(left, (QList<int>{1, 3, 4}));
        const BatchSummary after = m_imports->batches(m_me).value(0);
        QCOMPARE(after.present, 2);
        // The summary still lists the batch, now with two present entries, both edited.
        QCOMPARE(after.edited, 2);
        // The kept entries' order numbers stay imported; the others may come in again.
        QList<Duplicate> statuses;
        for (const RowMatch &m : m_imports->classify(m_me, ImportKind::Alipay, rows))
            statuses << m.status;
        // The order numbers of kept entries 3 and 4 stay repeated. Those of removed entry 2, of
        // removed entry 5 and of entry 6, deleted before the undo, are new again.
        QCOMPARE(statuses, (QList<Duplicate>{Duplicate::New, Duplicate::Repeated, Duplicate::Repeated,
                                             Duplicate::New, Duplicate::New}));
        // The freed ids 2, 5 and 6 are given out first, smallest first, and then 7.
        for (int expected : {2, 5, 6, 7})
            QCOMPARE(m_store->addEntry(makeEntry(m_me, Expense, kDay, u"y"_s, 1)), expected);
        // A second undo finds nothing more to remove and reports the same two kept entries.
        const UndoResult again = m_imports->undoBatch(m_me, batch);
        QCOMPARE(again.removed, 0);
        QCOMPARE(again.kept, 2);
    }

    void importsAreListedNewestFirstEachWithItsOwnCounts()
    {
        // Stored at 20:30 on kDay with two entries, 1 and 2.
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s),
                                        billRow(kDay, Expense, 200, u"b"_s, u"o2"_s)});
        // A table batch of one row and two skipped rows, stamped the next morning, so it is the
        // newer of the two.
        m_imports->storeBatch(ImportBatch{m_me,
                                          ImportKind::Table,
                                          u"招商银行.xlsx"_s,
                                          QDateTime(kDay.addDays(1), QTime(8, 0)),
                                          {billRow(kDay, Expense, 300, u"c"_s)},
                                          2,
                                          {},
                                          {},
                                          {},
                                          {}});
        // Entry 1 belongs to the older batch, so only that batch's edited count rises.
        m_store->updateEntry(shownById(m_me, 1), m_me, u"书籍"_s, 1, u"a"_s);
        const QList<BatchSummary> batches = m_imports->batches(m_me);
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0].fileName, u"招商银行.xlsx"_s);
        QCOMPARE(batches[0].kind, ImportKind::Table);
        QCOMPARE(batches[0].importedAt, QDateTime(kDay.addDays(1), QTime(8, 0)));
        // The newer batch comes first: 1 imported, 2 skipped, 1 present, 0 edited.
        QCOMPARE((QList<int>{batches[0].imported, batches[0].skipped, batches[0].present, batches[0].edited}),
                 (QList<int>{1, 2, 1, 0}));
        QCOMPARE((QList<int>{batches[1].imported, batches[1].skipped, batches[1].present, batches[1].edited}),
                 (QList<int>{2, 0, 2, 1}));
    }

    // Once nothing of an import is left, its record goes, and the bill is new again.
    void undoingAllOfABatchForgetsIt()
    {
        const QList<ImportRow> rows{billRow(kDay, Expense, 100, u"a"_s, u"o1"_s),
                                    billRow(kDay, Expense, 200, u"b"_s, u"o2"_s)};
        const int batch = importRows(ImportKind::Alipay, rows).batchId;
        // Entry 2 is deleted, yet its order number stays repeated while the batch's record exists.
        QVERIFY(deleteEntryById(*m_db, 2, m_me));
        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, rows).value(1).status, Duplicate::Repeated);
        // Only entry 1 is left to remove, and nothing is kept. The batch then has nothing left, so
        // its record and its order numbers go.
        const UndoResult undone = m_imports->undoBatch(m_me, batch);
        QCOMPARE(undone.removed, 1);
        QCOMPARE(undone.kept, 0);
        QVERIFY(m_imports->batches(m_me).isEmpty());
        for (const RowMatch &m : m_imports->classify(m_me, ImportKind::Alipay, rows))
            QCOMPARE(m.status, Duplicate::New);
        // Once the record is gone, undoing the batch again is refused.
        QVERIFY_THROWS_EXCEPTION(AppError, m_imports->undoBatch(m_me, batch));
    }

    // Another program knows nothing of imports: its deletes and inserts by position still leave
    // the imports right, and an id it reuses does not inherit an import.
    void anOlderProgramsWritesKeepImportsRight()
    {
        const ImportRow row = billRow(kDay, Expense, 2500, u"咖啡"_s, u"o1"_s);
        // The coffee becomes entry 1 and the bread entry 2.
        importRows(ImportKind::Alipay, {row, billRow(kDay, Expense, 900, u"面包"_s, u"o2"_s)});
        {
            // A plain QSqlDatabase rather than a LedgerDatabase, so the writes run as a program
            // that knows only listgd would run them.
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            con.setDatabaseName(m_path);
            QVERIFY(con.open());
            QSqlQuery q(con);
            // Foreign keys are turned on for this connection, yet deleting entry 1 and writing
            // another row under its id must still succeed. The error text is printed if either
            // statement fails.
            QVERIFY(q.exec(QStringLiteral("PRAGMA foreign_keys = ON")));
            QVERIFY(q.exec(QStringLiteral("DELETE FROM listgd WHERE listid = 1")));
            // The positional VALUES list only fits if listgd still has exactly its seven original
            // columns.
            QVERIFY2(
                q.exec(QStringLiteral("INSERT INTO listgd VALUES(1, 1, 1, '2024-03-15', '咖啡', 25, '')")),
                qPrintable(q.lastError().text()));
            con.close();
        }
        // The connection is removed only after the QSqlDatabase and QSqlQuery handles have gone
        // out of scope, as Qt requires before it lets a connection go.
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        const QList<RowMatch> matches = m_imports->classify(
            m_me, ImportKind::Alipay, {row, billRow(kDay, Expense, 2500, u"另一杯"_s, u"o3"_s)});
        // The coffee's order number is still repeated but points at no entry: the new row under id
        // 1 does not inherit the import. Instead it is found only as a possible match for the
        // other 25.00 row.
        QCOMPARE(matches, (QList<RowMatch>{{Duplicate::Repeated, 0}, {Duplicate::Possible, 1}}));
        const BatchSummary batch = m_imports->batches(m_me).value(0);
        QCOMPARE(batch.present, 1);
        // Only entry 2 is left of the batch, and undo removes it. The other program's entry 1
        // stays.
        QCOMPARE(m_imports->undoBatch(m_me, batch.batchId).removed, 1);
        QCOMPARE(entriesOf(m_me).size(), 1);
        QCOMPARE(entriesOf(m_me).value(0).id, 1);
    }

    void deletingAUserRemovesTheirImports()
    {
        // Both users import the same Alipay order and the same WeChat order with merchant number
        // m1, and each adds a rule and a mapping for one signature. Each table therefore holds one
        // set of rows per user.
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)});
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)}, m_other);
        m_imports->addItemRule(m_me, Expense, u"美团"_s, u"餐饮"_s);
        m_imports->addItemRule(m_other, Expense, u"美团"_s, u"外卖"_s);
        importBatch(ImportKind::WeChat, {billRow(kDay, Expense, 100, u"a"_s, u"w1"_s, u"x"_s, u"m1"_s)}, {},
                    u"sig"_s, u"{}"_s);
        importBatch(ImportKind::WeChat, {billRow(kDay, Expense, 100, u"a"_s, u"w1"_s, u"x"_s, u"m1"_s)}, {},
                    u"sig"_s, u"{}"_s, m_other);
        m_store->deleteUser(m_me);
        const QStringList content = importContentOf(m_path);
        // What is left is the other user's.
        for (const auto &[table, count] : {std::pair{"batch", 2},
                                           {"entry", 2},
                                           {"order", 2},
                                           {"rule", 1},
                                           {"listgd", 2},
                                           {"mapping", 1},
                                           {"merchant", 1}})
            QCOMPARE(content.filter(QRegularExpression(u"^%1\\|"_s.arg(QLatin1String(table)))).size(), count);
        QCOMPARE(m_imports->batches(m_other).size(), 2);
        // User ids are reused: whoever comes next under the id inherits nothing.
        QCOMPARE(m_store->addUser(u"新"_s, QString()), m_me);
        QVERIFY(m_imports->batches(m_me).isEmpty());
        QVERIFY(m_imports->itemRules(m_me).isEmpty());
        QVERIFY(m_imports->tableMappings(m_me).isEmpty());
        QCOMPARE(
            m_imports->classify(m_me, ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)}),
            (QList<RowMatch>{{Duplicate::New, 0}}));
    }

    // A version-3 ledger from before imports were kept gets them at its next open, its version
    // unchanged and its schema as a new ledger's.
    void aLedgerWithoutImportsIsUpgraded()
    {
        // The typed 25.00 coffee is entry 1, which the upgraded ledger must match as possible.
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"咖啡"_s, 25));
        // The fixture's connection is closed while the import objects are stripped, and the
        // reopening is what builds them again.
        m_db->close();
        removeImportStep(m_path);
        m_db->open(m_path);
        // The bill row has another remark and an order number, so it can only be a possible match
        // of the typed entry.
        verifyImportsAsInANewLedger(billRow(kDay, Expense, 2500, u"x"_s, u"o"_s), {Duplicate::Possible, 1});
    }

    // What an older program checks and writes is as it was: version 3, the two tables with their
    // columns and nothing more, so that it opens the file and its statements run.
    void anOlderProgramStillOpensTheLedger()
    {
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)});
        const auto text = [](const QSqlQuery &q) { return q.value(0).toString(); };
        // The import tables sit beside listgd and usergd, which keep their columns, and
        // user_version stays 3.
        QCOMPARE(m_db->select(QStringLiteral("PRAGMA user_version"), {}, text), QStringList{u"3"_s});
        QCOMPARE(m_db->select(QStringLiteral("SELECT name FROM pragma_table_info('listgd') ORDER BY cid"), {},
                              text),
                 (QStringList{u"listid"_s, u"listtype"_s, u"userid"_s, u"thedate"_s, u"theitem"_s,
                              u"themoney"_s, u"theexp"_s}));
        QCOMPARE(m_db->select(QStringLiteral("SELECT name FROM pragma_table_info('usergd') ORDER BY cid"), {},
                              text),
                 (QStringList{u"userid"_s, u"username"_s, u"pass"_s}));
        // An older program's list of its steps is a part of this one's: it finds none missing.
        QCOMPARE(m_db->select(QStringLiteral("SELECT name FROM qinghe_steps ORDER BY rowid"), {}, text),
                 LedgerDatabase::knownExtensionSteps());
        QCOMPARE(LedgerDatabase::knownExtensionSteps().value(0), u"ledger_generation"_s);
    }

    void aRestoreKeepsTheImports()
    {
        // The fixture user's Alipay batch: entries 1 to 3, with id `batch`.
        const int batch = importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s),
                                                          billRow(kDay, Expense, 200, u"b"_s, u"o2"_s),
                                                          billRow(kDay, Expense, 300, u"c"_s, u"o3"_s)})
                              .batchId;
        // The other user's table batch takes entry 4 and id batch + 1.
        importRows(ImportKind::Table, {billRow(kDay, Income, 5000, u"利息"_s)}, m_other);
        // The fixture user's WeChat batch takes entries 5 and 6 and id batch + 2. Its merchant
        // order numbers m4 and m5 go with those entries, and its header mapping is stored with it.
        importBatch(ImportKind::WeChat,
                    {billRow(kDay, Expense, 400, u"d"_s, u"w4"_s, u"x"_s, u"m4"_s),
                     billRow(kDay, Expense, 500, u"e"_s, u"w5"_s, u"x"_s, u"m5"_s)},
                    {}, u"银行表头"_s, u"{\"date\":0}"_s);
        // No rows and no reductions, so only the other user's mapping for the same header is
        // stored.
        m_imports->storeBatch(ImportBatch{
            m_other, ImportKind::Table, u"b.csv"_s, {}, {}, 0, {}, {}, u"银行表头"_s, u"{\"date\":1}"_s});
        // Entry 6 is deleted, entry 2 edited and entry 3 deleted, so the backup holds records of
        // deleted and edited entries alike.
        QVERIFY(deleteEntryById(*m_db, 6, m_me));
        m_store->updateEntry(shownById(m_me, 2), m_me, u"书籍"_s, 2, u"b"_s);
        QVERIFY(deleteEntryById(*m_db, 3, m_me));
        m_imports->addItemRule(m_me, Expense, u"美团"_s, u"餐饮"_s);
        m_imports->addItemRule(m_other, Income, u"利息"_s, u"理财"_s);
        const QStringList backedUp = importContentOf(m_path);
        const QString backup = m_dir.filePath(u"b.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));

        // One mapping per user for the shared header.
        QCOMPARE(backedUp.filter(QRegularExpression(u"^mapping\\|"_s)).size(), 2);
        // Deleting entry 6 took its merchant order number with it, leaving only entry 5's m4.
        QCOMPARE(backedUp.filter(QRegularExpression(u"^merchant\\|"_s)), QStringList{u"merchant|5|m4"_s});
        // After the backup, both of the fixture user's batches are undone, its rule is removed and
        // its mapping replaced, so the restore has something to put back.
        m_imports->undoBatch(m_me, batch);
        m_imports->undoBatch(m_me, batch + 2);
        m_imports->removeItemRule(m_me, m_imports->itemRules(m_me).value(0).id);
        importBatch(ImportKind::Table, {}, {}, u"银行表头"_s, u"{}"_s);
        QVERIFY(importContentOf(m_path) != backedUp);
        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));

        QCOMPARE(importContentOf(m_path), backedUp);
        // batches lists newest first, and value(1) here is the Alipay batch. Entries 1 and 2 are
        // present, and only entry 2 is edited.
        const BatchSummary summary = m_imports->batches(m_me).value(1);
        QCOMPARE(summary.present, 2);
        QCOMPARE(summary.edited, 1);
        // o3's entry 3 was deleted before the backup, yet its order number comes back repeated
        // with no entry.
        QCOMPARE(
            m_imports->classify(m_me, ImportKind::Alipay, {billRow(kDay, Expense, 300, u"c"_s, u"o3"_s)}),
            (QList<RowMatch>{{Duplicate::Repeated, 0}}));
        // The triggers came back too: an edit after the restore is seen.
        m_store->updateEntry(shownById(m_me, 1), m_me, u"书籍"_s, 1, u"changed"_s);
        QCOMPARE(m_imports->batches(m_me).value(1).edited, 2);
        // Both remaining entries are now edited, so undo removes neither.
        QCOMPARE(m_imports->undoBatch(m_me, batch).removed, 0);
        // And the merchant order numbers' trigger: the entry's row goes with the entry.
        QVERIFY(deleteEntryById(*m_db, 5, m_me));
        QVERIFY(importContentOf(m_path).filter(QRegularExpression(u"^merchant\\|"_s)).isEmpty());
    }

    // A backup made before imports were kept restores, and the ledger then keeps imports.
    void aBackupFromBeforeImportsRestores()
    {
        // The backup holds only this typed 25.00 coffee.
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"咖啡"_s, 25));
        const QString backup = m_dir.filePath(u"old.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));
        // Only the backup file is stripped; the ledger keeps its import objects.
        removeImportStep(backup);
        // An import and a rule are made after the backup, so they are what the restore must drop.
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)});
        m_imports->addItemRule(m_me, Expense, u"美团"_s, u"餐饮"_s);

        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));

        QCOMPARE(entriesOf(m_me).size(), 1);
        QVERIFY(m_imports->batches(m_me).isEmpty());
        QVERIFY(m_imports->itemRules(m_me).isEmpty());
        // With the batch gone, its order number o1 is new. The typed 25.00 coffee cannot be a
        // possible match for a 1.00 row.
        verifyImportsAsInANewLedger(billRow(kDay, Expense, 100, u"a"_s, u"o1"_s), {Duplicate::New, 0});
    }

    // Rows of a crafted backup that refer to what is not there stay out of the restored ledger.
    void aRestoreLeavesOutImportRowsOfNothing()
    {
        // The only genuine import: entry 1 in batch 1.
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 100, u"a"_s, u"o1"_s)});
        const QString backup = m_dir.filePath(u"crafted.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));
        {
            LedgerDatabase crafted(QStringLiteral("crafted"));
            crafted.open(backup);
            // With foreign keys off, the crafted rows can name entry 50, batch 7 and user 9, none
            // of which exist.
            for (const char *sql :
                 {"PRAGMA foreign_keys = OFF",
                  "INSERT INTO qinghe_import_entries(listid, batchid, kind, ordernumber) VALUES(50, 1, 1, "
                  "'o50')",
                  "INSERT INTO qinghe_import_batches VALUES(7, 9, '2024-03-15T00:00:00', 'x', 1, 1, 0)",
                  "INSERT INTO qinghe_import_orders VALUES(1, 1, 'o7', 7)",
                  "INSERT INTO qinghe_item_rules(userid, listtype, pattern, theitem) VALUES(9, 1, 'a', 'b')",
                  "INSERT INTO qinghe_import_mappings VALUES(9, 's', '{}')",
                  "INSERT INTO qinghe_import_merchant_orders VALUES(50, 'm50')",
                  "INSERT INTO qinghe_import_refunds VALUES(7, 'o7_1')"})
                crafted.exec(QString::fromLatin1(sql));
        }
        // The live ledger's dump, which the restore must reproduce exactly, with none of the
        // crafted rows.
        const QStringList kept = importContentOf(m_path);

        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));

        QCOMPARE(importContentOf(m_path), kept);
        // The id of the entry that was never there is free and comes without an import.
        QCOMPARE(m_store->addEntry(makeEntry(m_me, Expense, kDay, u"x"_s, 1)), 2);
    }

    // A refund in this month's bill finds the purchase an earlier import stored: Alipay by the order
    // number before its "_" suffix, WeChat Pay by the merchant's order number, else by counterparty
    // and amount within the year before. Only imported expenses of the user and of that kind count.
    void refundsFindTheirPurchase_data()
    {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QList<Held>>("held");
        QTest::addColumn<RefundQuery>("refund");
        // The entry column holds an index into held, since ids are only known at run time; -1
        // means no purchase is found.
        QTest::addColumn<int>("entry"); // index into held, -1 for none
        const QDate refundDay = kDay.addMonths(1);
        // An Alipay refund of 5.00 on 2024-04-15, found only through its order number.
        const auto alipay = [](const QString &order) {
            return RefundQuery{QDate(2024, 4, 15), Cents(500), order, {}, {}};
        };
        // A WeChat refund whose own order number never matches. It is found through the merchant
        // order number or through the counterparty and amount.
        const auto weChat = [&](const QString &merchant, const QString &counterparty, qint64 cents) {
            return RefundQuery{refundDay, Cents(cents), u"w-refund"_s, merchant, counterparty};
        };
        // A 49.74 Alipay purchase with order number 2024A.
        const Held purchase =
            imported(ImportKind::Alipay, billRow(kDay, Expense, 4974, u"示例餐馆 · 晚餐"_s, u"2024A"_s));
        // Dropping "_1" gives 2024A, the purchase's number.
        QTest::newRow("alipay suffix")
            << ImportKind::Alipay << QList<Held>{purchase} << alipay(u"2024A_1"_s) << 0;
        // Only the part after the last underscore is dropped. 2024A_B_77 thus finds the purchase
        // numbered 2024A_B, not 2024A.
        QTest::newRow("alipay order with its own underscore")
            << ImportKind::Alipay
            << QList<Held>{purchase,
                           imported(ImportKind::Alipay, billRow(kDay, Expense, 800, u"b"_s, u"2024A_B"_s))}
            << alipay(u"2024A_B_77"_s) << 1;
        // A refund number without a suffix is not taken as the purchase's, even though it is equal
        // to it.
        QTest::newRow("alipay without suffix")
            << ImportKind::Alipay << QList<Held>{purchase} << alipay(u"2024A"_s) << -1;
        QTest::newRow("alipay another user's purchase")
            << ImportKind::Alipay
            << QList<Held>{imported(ImportKind::Alipay, billRow(kDay, Expense, 4974, u"x"_s, u"2024A"_s), 2)}
            << alipay(u"2024A_1"_s) << -1;
        QTest::newRow("alipay an income is no purchase")
            << ImportKind::Alipay
            << QList<Held>{imported(ImportKind::Alipay, billRow(kDay, Income, 4974, u"x"_s, u"2024A"_s))}
            << alipay(u"2024A_1"_s) << -1;
        QTest::newRow("alipay order of a WeChat entry")
            << ImportKind::Alipay
            << QList<Held>{imported(ImportKind::WeChat, billRow(kDay, Expense, 4974, u"x"_s, u"2024A"_s))}
            << alipay(u"2024A_1"_s) << -1;
        // A 28.16 WeChat purchase whose remark is "示例咖啡 · 拿铁" and whose merchant order number is
        // M001.
        const Held coffee = imported(ImportKind::WeChat, billRow(kDay, Expense, 2816, u"示例咖啡 · 拿铁"_s,
                                                                 u"42001"_s, u"x"_s, u"M001"_s));
        // A merchant order number match ignores the counterparty and allows a refund of part of
        // the amount.
        QTest::newRow("wechat merchant order, part of the amount")
            << ImportKind::WeChat << QList<Held>{coffee} << weChat(u"M001"_s, u"别的名字"_s, 500) << 0;
        // With no merchant order number, the counterparty must equal the remark's part before " ·
        // ", and the refund must be the whole amount.
        QTest::newRow("wechat counterparty and amount")
            << ImportKind::WeChat << QList<Held>{coffee} << weChat(QString(), u"示例咖啡"_s, 2816) << 0;
        // An unknown merchant order number falls back to counterparty and amount.
        QTest::newRow("wechat unknown merchant order, then counterparty")
            << ImportKind::WeChat << QList<Held>{coffee} << weChat(u"M999"_s, u"示例咖啡"_s, 2816) << 0;
        QTest::newRow("wechat counterparty, other amount")
            << ImportKind::WeChat << QList<Held>{coffee} << weChat(QString(), u"示例咖啡"_s, 2815) << -1;
        // The counterparty must be the whole part before " · ", not a prefix of it.
        QTest::newRow("wechat counterparty only a prefix of the remark")
            << ImportKind::WeChat << QList<Held>{coffee} << weChat(QString(), u"示例"_s, 2816) << -1;
        // A remark without " · " is compared whole.
        QTest::newRow("wechat counterparty, remark without goods")
            << ImportKind::WeChat
            << QList<Held>{imported(ImportKind::WeChat,
                                    billRow(kDay, Expense, 2816, u"示例咖啡"_s, u"42001"_s))}
            << weChat(QString(), u"示例咖啡"_s, 2816) << 0;
        // One day more than a year before the refund is out of range.
        QTest::newRow("wechat purchase over a year before")
            << ImportKind::WeChat
            << QList<Held>{imported(ImportKind::WeChat, billRow(refundDay.addYears(-1).addDays(-1), Expense,
                                                                2816, u"示例咖啡 · 拿铁"_s, u"4"_s))}
            << weChat(QString(), u"示例咖啡"_s, 2816) << -1;
        // Entries typed by hand are never taken as purchases.
        QTest::newRow("wechat typed by hand")
            << ImportKind::WeChat << QList<Held>{typed(billRow(kDay, Expense, 2816, u"示例咖啡 · 拿铁"_s))}
            << weChat(QString(), u"示例咖啡"_s, 2816) << -1;
        // Of two equal purchases, the later one (three days after the first) is taken.
        QTest::newRow("wechat the latest of two")
            << ImportKind::WeChat
            << QList<Held>{coffee, imported(ImportKind::WeChat, billRow(kDay.addDays(3), Expense, 2816,
                                                                        u"示例咖啡 · 美式"_s, u"42002"_s))}
            << weChat(QString(), u"示例咖啡"_s, 2816) << 1;
    }

    // Purchases are told apart by remark, date and cents, since the data table cannot know entry
    // ids.
    void refundsFindTheirPurchase()
    {
        QFETCH(ImportKind, kind);
        QFETCH(QList<Held>, held);
        QFETCH(RefundQuery, refund);
        QFETCH(int, entry);
        for (const Held &h : held) {
            const int user = h.user == 1 ? m_me : m_other;
            if (h.how == Held::Typed)
                m_store->addEntry(makeEntry(user, h.row.type, h.row.date, h.row.item, h.row.amount.toAmount(),
                                            h.row.remark));
            else
                importRows(h.kind, {h.row}, user);
        }
        const QList<std::optional<Entry>> found = m_imports->refundedEntries(m_me, kind, {refund});
        QCOMPARE(found.size(), 1);
        if (entry < 0) {
            QVERIFY(!found[0]);
            return;
        }
        QVERIFY(found[0]);
        QCOMPARE(found[0]->remark, held[entry].row.remark);
        QCOMPARE(found[0]->date, held[entry].row.date);
        QCOMPARE(Cents::fromAmount(found[0]->money), std::optional<Cents>(held[entry].row.amount));
    }

    // Two full refunds of the same counterparty and amount take two purchases, not one twice.
    void fullRefundsTakeOnePurchaseEach()
    {
        // Entries 1 and 2, each 10.00 from the same counterparty, one day apart.
        importRows(ImportKind::WeChat, {billRow(kDay, Expense, 1000, u"车站 · 票"_s, u"w1"_s),
                                        billRow(kDay.addDays(1), Expense, 1000, u"车站 · 票"_s, u"w2"_s)});
        const RefundQuery refund{kDay.addDays(5), Cents(1000), u"r"_s, {}, u"车站"_s};
        const QList<std::optional<Entry>> found =
            m_imports->refundedEntries(m_me, ImportKind::WeChat, {refund, refund, refund});
        QCOMPARE(found.size(), 3);
        // The first refund takes the later purchase, entry 2, and the second takes entry 1. The
        // third finds both taken and gets none.
        QVERIFY(found[0] && found[1] && !found[2]);
        QCOMPARE(found[0]->id, 2);
        QCOMPARE(found[1]->id, 1);
    }

    // A refund takes its amount off the entry, or the entry when nothing is left; an entry changed
    // since the bill was read stays as it is, and so does everything else of the batch.
    void refundsReduceTheirPurchase_data()
    {
        // Every case refunds parts of the 49.74 purchase. reduced and removed count the purchases
        // the stored batch made smaller or deleted; they are not read when a change makes the
        // batch be refused.
        QTest::addColumn<QList<qint64>>("refunds");
        QTest::addColumn<QString>("change"); // SQL run on entry 1 after the bill was read
        QTest::addColumn<QString>("left");   // the entry's amount afterwards, "gone" when removed
        QTest::addColumn<int>("reduced");
        QTest::addColumn<int>("removed");
        QTest::newRow("part") << QList<qint64>{1000} << QString() << u"39.74"_s << 1 << 0;
        // 10.00 and 9.74 come off one purchase, so it counts once among the reduced.
        QTest::newRow("two parts in one bill")
            << QList<qint64>{1000, 974} << QString() << u"30.00"_s << 1 << 0;
        QTest::newRow("all") << QList<qint64>{4974} << QString() << u"gone"_s << 0 << 1;
        QTest::newRow("parts making all") << QList<qint64>{4000, 974} << QString() << u"gone"_s << 0 << 1;
        // A refund above the purchase removes it, like an exact one.
        QTest::newRow("more than all") << QList<qint64>{5000} << QString() << u"gone"_s << 0 << 1;
        // Any change to amount, remark or item, or a deletion, after the bill was read makes the
        // whole batch be refused. The entry is left as the change made it.
        QTest::newRow("amount changed since")
            << QList<qint64>{1000} << u"UPDATE listgd SET themoney = 49.75 WHERE listid = 1"_s << u"49.75"_s
            << 0 << 0;
        QTest::newRow("remark changed since")
            << QList<qint64>{1000} << u"UPDATE listgd SET theexp = 'x' WHERE listid = 1"_s << u"49.74"_s << 0
            << 0;
        QTest::newRow("item changed since")
            << QList<qint64>{1000} << u"UPDATE listgd SET theitem = 'x' WHERE listid = 1"_s << u"49.74"_s << 0
            << 0;
        QTest::newRow("deleted since")
            << QList<qint64>{1000} << u"DELETE FROM listgd WHERE listid = 1"_s << u"gone"_s << 0 << 0;
    }

    // The purchase is entry 1. The refunds are found, reductions are built from the entries as
    // read, and only then is the change made, so storeBatch must notice that an entry no longer
    // matches what was read.
    void refundsReduceTheirPurchase()
    {
        QFETCH(QList<qint64>, refunds);
        QFETCH(QString, change);
        QFETCH(QString, left);
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 4974, u"示例餐馆 · 晚餐"_s, u"2024A"_s)});
        QList<RefundQuery> queries;
        for (qsizetype i = 0; i < refunds.size(); ++i)
            queries << RefundQuery{kDay.addMonths(1), Cents(refunds[i]), u"2024A_%1"_s.arg(i), {}, {}};
        const QList<std::optional<Entry>> found =
            m_imports->refundedEntries(m_me, ImportKind::Alipay, queries);
        QList<EntryReduction> reductions;
        for (qsizetype i = 0; i < refunds.size(); ++i) {
            QVERIFY(found[i]);
            // A reduction carries the entry as it was read, the amount to take off, and the
            // refund's order number to record.
            reductions << EntryReduction{*found[i], Cents(refunds[i]), queries[i].orderNumber};
        }
        if (!change.isEmpty()) {
            LedgerDatabase other(QStringLiteral("other"));
            other.open(m_path);
            // The change is made through another connection, as another program would make it,
            // outside the store.
            other.exec(change);
        }
        const QStringList before = importContentOf(m_path);
        const QList<ImportRow> rows{billRow(kDay.addMonths(1), Expense, 100, u"新的"_s, u"2024B"_s)};
        try {
            const StoredBatch stored = importBatch(ImportKind::Alipay, rows, reductions);
            // Getting here with a change made means a changed entry was still reduced.
            QVERIFY2(change.isEmpty(), "a changed entry was reduced");
            QTEST(stored.reduced, "reduced");
            QTEST(stored.removed, "removed");
            QCOMPARE(stored.count, 1);
        } catch (const AppError &e) {
            QVERIFY2(!change.isEmpty(), qPrintable(e.message()));
            // The refusal names the purchase by its remark and says it was changed or deleted.
            QVERIFY2(e.message().contains(u"示例餐馆 · 晚餐"_s) && e.message().contains(u"已被修改或删除"_s),
                     qPrintable(e.message()));
            // The refused batch left everything as it was, its new row included.
            QCOMPARE(importContentOf(m_path), before);
        }
        const std::optional<Entry> entry = entryById(m_me, 1);
        QCOMPARE(entry ? Cents::amountText(entry->money) : u"gone"_s, left);
        if (!change.isEmpty()) return;
        // The refunds are imported: the same bill again offers them as duplicates.
        QList<ImportRow> again;
        for (const RefundQuery &q : queries)
            again << billRow(q.date, Income, q.amount.value(), u"退款"_s, q.orderNumber);
        for (const RowMatch &match : m_imports->classify(m_me, ImportKind::Alipay, again))
            QCOMPARE(match.status, Duplicate::Repeated);
        // imported counts only the batch's new row, not the reductions.
        QCOMPARE(m_imports->batches(m_me).value(0).imported, 1);
        // The purchase as it was is in the bin, kept with the change.
        const QStringList kept =
            m_db->select(u"SELECT operation || ' ' || themoney FROM qinghe_bin WHERE userid = ?"_s, {m_me},
                         [](const QSqlQuery &q) { return q.value(0).toString(); });
        QCOMPARE(kept, QStringList{(left == u"gone"_s ? u"1 49.74"_s : u"2 49.74"_s)});
        // Undoing the refunds' import takes its new row back but leaves the refunds booked: the
        // same bill once more must not reduce the purchase a second time.
        const UndoResult undone = m_imports->undoBatch(m_me, m_imports->batches(m_me).value(0).batchId);
        QCOMPARE(undone.removed, 1);
        // refundsBooked counts the refund order numbers that stay recorded after the undo.
        QCOMPARE(undone.refundsBooked, int(refunds.size()));
        const std::optional<Entry> after = entryById(m_me, 1);
        // The undo does not restore the purchase's amount.
        QCOMPARE(after ? Cents::amountText(after->money) : u"gone"_s, left);
        for (const RowMatch &match : m_imports->classify(m_me, ImportKind::Alipay, again))
            QCOMPARE(match.status, Duplicate::Repeated);
        // The new row's order number is freed by the undo, so that row is new again.
        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, rows).value(0).status, Duplicate::New);
    }

    // A bill of refunds only is a batch of its own; one without rows or refunds stores only its mapping.
    void aBatchOfRefundsOnlyIsRecorded()
    {
        // The purchase is entry 1, 49.74, with order number 2024A.
        importRows(ImportKind::Alipay, {billRow(kDay, Expense, 4974, u"餐"_s, u"2024A"_s)});
        const std::optional<Entry> original = entryById(m_me, 1);
        QVERIFY(original);
        // A batch with no rows but one reduction gets a batch id and is listed as its own batch.
        const StoredBatch stored =
            importBatch(ImportKind::Alipay, {}, {EntryReduction{*original, Cents(74), u"2024A_1"_s}});
        QVERIFY(stored.batchId > 0);
        QCOMPARE(stored.reduced, 1);
        QCOMPARE(m_imports->batches(m_me).size(), 2);
        // Neither rows nor reductions: batch id 0 and no batch listed, but the mapping for "s" is
        // still remembered.
        QCOMPARE(importBatch(ImportKind::Table, {}, {}, u"s"_s, u"{\"date\":0}"_s).batchId, 0);
        QCOMPARE(m_imports->batches(m_me).size(), 2);
        QCOMPARE(m_imports->tableMappings(m_me), (QHash<QString, QString>{{u"s"_s, u"{\"date\":0}"_s}}));
    }

    // The mapping of a header is the user's: remembered at an import, replaced by the next one.
    void mappingsAreKeptPerUserAndHeader()
    {
        // Mappings are remembered with and without rows. The other user's s1 stays apart, and the
        // last s1 of the fixture user replaces "one".
        importBatch(ImportKind::Table, {billRow(kDay, Expense, 100, u"a"_s)}, {}, u"s1"_s, u"one"_s);
        importBatch(ImportKind::Table, {}, {}, u"s2"_s, u"two"_s);
        importBatch(ImportKind::Table, {}, {}, u"s1"_s, u"other's"_s, m_other);
        importBatch(ImportKind::Table, {}, {}, u"s1"_s, u"three"_s);
        QCOMPARE(m_imports->tableMappings(m_me),
                 (QHash<QString, QString>{{u"s1"_s, u"three"_s}, {u"s2"_s, u"two"_s}}));
        QCOMPARE(m_imports->tableMappings(m_other), (QHash<QString, QString>{{u"s1"_s, u"other's"_s}}));
        // Refused with its batch: a mapping is remembered only by an import that was stored.
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            importBatch(ImportKind::Table, {billRow(QDate(), Expense, 1, u"b"_s)}, {}, u"s3"_s, u"four"_s));
        QVERIFY(!m_imports->tableMappings(m_me).contains(u"s3"_s));
    }

    void suggestions_data()
    {
        QTest::addColumn<QList<ItemRule>>("rules");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("counterparty");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("item");
        // Rules are given as values, with ids, so no ledger is involved. The ids set which rule is
        // newer where patterns are equally long.
        const ItemRule meituan{1, Expense, u"美团"_s, u"餐饮"_s};
        const ItemRule taxi{2, Expense, u"美团打车"_s, u"交通"_s};
        const ItemRule kfc{3, Expense, u"KFC"_s, u"快餐"_s};
        const ItemRule salary{4, Income, u"美团"_s, u"工资"_s};
        const ItemRule newer{5, Expense, u"外卖"_s, u"外卖"_s};
        const ItemRule older{1, Expense, u"美团"_s, u"餐饮"_s};
        // A pattern is found anywhere inside the counterparty or, in the next case, inside the
        // goods.
        QTest::newRow("counterparty")
            << QList<ItemRule>{meituan} << int(Expense) << u"美团外卖"_s << u"订单"_s << u"餐饮"_s;
        QTest::newRow("goods") << QList<ItemRule>{meituan} << int(Expense) << u"北京三快"_s << u"美团订单"_s
                               << u"餐饮"_s;
        QTest::newRow("none fits") << QList<ItemRule>{meituan} << int(Expense) << u"滴滴"_s << u"快车"_s
                                   << QString();
        // Where several patterns fit, the longest wins whatever its place in the list.
        QTest::newRow("the longer pattern")
            << QList<ItemRule>{meituan, taxi} << int(Expense) << u"美团打车"_s << QString() << u"交通"_s;
        QTest::newRow("the longer pattern, listed first")
            << QList<ItemRule>{taxi, meituan} << int(Expense) << u"美团打车"_s << QString() << u"交通"_s;
        // ASCII letters are compared without case.
        QTest::newRow("letters in another case")
            << QList<ItemRule>{kfc} << int(Expense) << u"kfc 肯德基"_s << QString() << u"快餐"_s;
        // Only rules of the row's record type are considered.
        QTest::newRow("the record type's rule")
            << QList<ItemRule>{meituan, salary} << int(Income) << u"美团"_s << QString() << u"工资"_s;
        QTest::newRow("no rule of the type")
            << QList<ItemRule>{salary} << int(Expense) << u"美团"_s << QString() << QString();
        // Two patterns of equal length fit, one in the goods and one in the counterparty. The rule
        // with id 5, which is also listed first, wins.
        QTest::newRow("as long: the newer")
            << QList<ItemRule>{newer, older} << int(Expense) << u"美团"_s << u"外卖"_s << u"外卖"_s;
    }

    void suggestions()
    {
        QFETCH(QList<ItemRule>, rules);
        QFETCH(int, type);
        QFETCH(QString, counterparty);
        QFETCH(QString, goods);
        QFETCH(QString, item);
        // suggestedItem is a free function over the given rules and touches no ledger.
        QCOMPARE(suggestedItem(rules, type, counterparty, goods), item);
    }

    void itemRulesAreKeptPerUser()
    {
        // The surrounding spaces are trimmed: adding "美团" later returns this same id.
        const int meituan = m_imports->addItemRule(m_me, Expense, u" 美团 "_s, u"餐饮"_s);
        const int taxi = m_imports->addItemRule(m_me, Expense, u"美团打车"_s, u"交通"_s);
        m_imports->addItemRule(m_other, Expense, u"美团"_s, u"外卖"_s);
        // The same pattern again takes the new item.
        QCOMPARE(m_imports->addItemRule(m_me, Expense, u"美团"_s, u"早午晚餐"_s), meituan);
        const QList<ItemRule> rules = m_imports->itemRules(m_me);
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules[0].pattern, u"美团"_s);
        QCOMPARE(rules[0].item, u"早午晚餐"_s);
        // Suggestions draw only on the asking user's rules: the same text gives each user their
        // own item.
        QCOMPARE(m_imports->suggestItem(m_me, Expense, u"美团"_s, QString()), u"早午晚餐"_s);
        QCOMPARE(m_imports->suggestItem(m_other, Expense, u"美团"_s, QString()), u"外卖"_s);
        // Removing another user's rule by its id leaves the rule in place.
        m_imports->removeItemRule(m_other, taxi);
        QCOMPARE(m_imports->itemRules(m_me).size(), 2);
        m_imports->removeItemRule(m_me, taxi);
        // With the longer pattern gone, "美团打车" falls back to the "美团" rule.
        QCOMPARE(m_imports->suggestItem(m_me, Expense, u"美团打车"_s, QString()), u"早午晚餐"_s);
    }

    void itemRulesRefuseWhatCannotBeStored_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        // A pattern of spaces only counts as empty, since patterns are trimmed.
        QTest::newRow("blank pattern") << u"  "_s << u"餐饮"_s << u"关键字不能为空。"_s;
        QTest::newRow("pattern of 51")
            << QString(51, QChar(u'字')) << u"餐饮"_s << u"关键字不能超过50个字符。"_s;
        QTest::newRow("no item") << u"美团"_s << QString() << u"项目名称不能为空。"_s;
        QTest::newRow("item of 51") << u"美团"_s << QString(51, QChar(u'项'))
                                    << u"项目名称不能超过50个字符。"_s;
    }

    // The message must equal the expected text exactly, and no rule may be left behind.
    void itemRulesRefuseWhatCannotBeStored()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, item);
        QFETCH(QString, message);
        try {
            m_imports->addItemRule(m_me, Expense, pattern, item);
            QFAIL("the rule was stored");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(m_imports->itemRules(m_me).isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestImportStore)
#include "test_importstore.moc"
