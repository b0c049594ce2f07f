#include "base/apperror.h"
#include "base/cents.h"
#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"
#include "tests/support/fixtures.h"
#include "tests/support/storefixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

const QDate kDay(2024, 3, 15);

ImportRow billRow(qint64 cents, const QString &remark, const QString &order)
{
    return ImportRow{Expense, kDay, u"餐饮"_s, Cents(cents), remark, order, {}};
}

// The entries, the bin and the imports: everything a change and its bin row touch.
QStringList contentOf(const QString &path)
{
    return rowsAsText(
        path, u"SELECT 'entry', listid, listtype, userid, thedate, theitem, themoney, theexp"
              " FROM listgd UNION ALL"
              " SELECT 'bin', binid, userid, keptat, operation || '|' || groupid, listtype, thedate,"
              " theitem || '|' || themoney || '|' || theexp || '|' || quote(importkind) || '|'"
              " || quote(ordernumber) || '|' || quote(importedited) || '|' || quote(importbatch)"
              " || '|' || quote(importedat) || '|' || quote(importfile) FROM qinghe_bin UNION ALL"
              " SELECT 'import', listid, batchid, kind, quote(ordernumber), edited, NULL, NULL"
              " FROM qinghe_import_entries UNION ALL"
              " SELECT 'batch', batchid, userid, importedat, filename, kind, entrycount, skippedcount"
              " FROM qinghe_import_batches UNION ALL"
              " SELECT 'order', userid, kind, ordernumber, batchid, NULL, NULL, NULL"
              " FROM qinghe_import_orders UNION ALL"
              " SELECT 'state', keepdays, purgedon, NULL, NULL, NULL, NULL, NULL FROM qinghe_bin_state"
              " ORDER BY 1, 2"_s);
}

// What a ledger made before the bin was kept looks like: the step's objects and its record gone.
void removeBinStep(const QString &path)
{
    LedgerDatabase older(QStringLiteral("older"));
    older.open(path);
    for (const char *sql : {"DROP TRIGGER qinghe_bin_user_gone", "DROP TABLE qinghe_bin",
                            "DROP TABLE qinghe_bin_state", "DELETE FROM qinghe_steps WHERE name = 'bin'"})
        older.exec(QString::fromLatin1(sql));
}

// What may go wrong in the middle of a change that keeps its entry in the bin.
enum class Failure { StaleRow, BinRefuses };
enum class Change { Delete, Edit, UndoImport };

} // namespace

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Change)

class TestBin : public QObject, public StoreFixture
{
    Q_OBJECT

    std::unique_ptr<ImportStore> m_imports;
    std::unique_ptr<RecycleBin> m_bin;

    void openStores() override
    {
        m_imports = std::make_unique<ImportStore>(*m_db);
        m_bin = std::make_unique<RecycleBin>(*m_store);
    }

    void closeStores() override
    {
        m_bin.reset();
        m_imports.reset();
    }

    int importRows(const QList<ImportRow> &rows)
    {
        return m_imports
            ->storeBatch(ImportBatch{m_me,
                                     ImportKind::Alipay,
                                     u"账单.csv"_s,
                                     QDateTime(kDay, QTime(20, 30)),
                                     rows,
                                     0,
                                     {},
                                     {},
                                     {},
                                     {}})
            .batchId;
    }

    ShownEntry shownById(int user, int id)
    {
        for (const Entry &e : entriesOf(user))
            if (e.id == id)
                return ShownEntry{e.id, e.type, e.date, e.item, Cents::amountText(e.money), e.remark};
        return ShownEntry{id, Expense, kDay, u"不存在"_s, u"0.00"_s, QString()};
    }

    // "operation item amount remark" of the user's bin rows, newest first.
    QStringList binOf(int user)
    {
        QStringList rows;
        for (const BinEntry &row : m_bin->rows(user))
            rows << u"%1 %2 %3 %4"_s.arg(binOperationText(row.operation), row.item,
                                         QString::number(row.money, 'g', 17), row.remark);
        return rows;
    }

    QList<int> binIds(int user)
    {
        QList<int> ids;
        for (const BinEntry &row : m_bin->rows(user))
            ids << row.binId;
        return ids;
    }

    void setKeptAt(int binId, const QString &at)
    {
        m_db->execute(u"UPDATE qinghe_bin SET keptat = ? WHERE binid = ?"_s, {at, binId});
    }

private Q_SLOTS:
    void init() { createLedger(); }

    void cleanup() { closeLedger(); }

    // A delete keeps each entry as stored (an amount of more than two decimals too), frees its id,
    // and counts in no sum; the restore takes the smallest free id of its moment.
    void aDeleteIsKeptAndRestoredUnderTheSmallestFreeId()
    {
        for (int i = 1; i <= 4; ++i)
            m_store->addEntry(
                makeEntry(m_me, Expense, kDay, u"项目%1"_s.arg(i), i + 0.005, u"备注%1"_s.arg(i)));
        const QList<DayTotals> sumsBefore = m_store->rangeDaySums(m_me, kDay, kDay);
        QVERIFY(m_store->deleteEntries({shownById(m_me, 2), shownById(m_me, 3)}, m_me));

        QCOMPARE(binOf(m_me), (QStringList{u"删除 项目3 3.0049999999999999 备注3"_s,
                                           u"删除 项目2 2.0049999999999999 备注2"_s}));
        const QList<BinEntry> kept = m_bin->rows(m_me);
        QCOMPARE(kept[0].groupId, kept[1].groupId);
        QCOMPARE(kept[0].date, kDay);
        QCOMPARE(kept[0].type, int(Expense));
        QCOMPARE(m_store->nextEntryId(), 2);
        const QList<DayTotals> sums = m_store->rangeDaySums(m_me, kDay, kDay);
        QCOMPARE(sums.value(0).expenseCents->plainText(),
                 (*sumsBefore.value(0).expenseCents - Cents(502)).plainText());

        // The smallest free id of this moment, not the one the entry had.
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"新"_s, 1));
        QCOMPARE(m_bin->restore(m_me, {kept[0].binId}), QList<int>{3});
        QCOMPARE(shownById(m_me, 3).item, u"项目3"_s);
        QCOMPARE(entriesOf(m_me).last().money, 3.005);
        QCOMPARE(binOf(m_me), QStringList{u"删除 项目2 2.0049999999999999 备注2"_s});
    }

    // An edit keeps what was there; its restore is a new entry and leaves the edited one alone. An
    // edit that changes nothing keeps nothing.
    void anEditKeepsTheContentBefore()
    {
        m_store->addEntry(makeEntry(m_me, Income, kDay, u"工资"_s, 100, u"三月"_s));
        m_store->updateEntry(shownById(m_me, 1), m_me, u"工资"_s, 100, u"三月"_s);
        QVERIFY(binOf(m_me).isEmpty());
        m_store->updateEntry(shownById(m_me, 1), m_me, u"奖金"_s, 120, u"三月份"_s);
        QCOMPARE(binOf(m_me), QStringList{u"修改前 工资 100 三月"_s});

        QCOMPARE(m_bin->restore(m_me, binIds(m_me)), QList<int>{2});
        const QList<Entry> entries = entriesOf(m_me);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].item, u"奖金"_s);
        QCOMPARE(entries[1].item, u"工资"_s);
        QCOMPARE(entries[1].type, int(Income));
        QCOMPARE(entries[1].remark, u"三月"_s);
        QVERIFY(binOf(m_me).isEmpty());
    }

    // Nothing of a change stays when it fails half-way, whichever part fails.
    void aFailedChangeKeepsNothing_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("delete, a row changed meanwhile") << Change::Delete << Failure::StaleRow;
        QTest::newRow("delete, the bin refuses") << Change::Delete << Failure::BinRefuses;
        QTest::newRow("edit, the entry changed meanwhile") << Change::Edit << Failure::StaleRow;
        QTest::newRow("edit, the bin refuses") << Change::Edit << Failure::BinRefuses;
        QTest::newRow("undo of an import, the bin refuses") << Change::UndoImport << Failure::BinRefuses;
    }

    void aFailedChangeKeepsNothing()
    {
        QFETCH(Change, change);
        QFETCH(Failure, failure);
        const int batch = importRows({billRow(100, u"a"_s, u"o1"_s), billRow(200, u"b"_s, u"o2"_s)});
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"书"_s, 30));
        // What was already in the bin stays as it is.
        QVERIFY(m_store->deleteEntries({shownById(m_me, 3)}, m_me));
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"书"_s, 30));
        QList<ShownEntry> rows{shownById(m_me, 1), shownById(m_me, 2), shownById(m_me, 3)};
        if (failure == Failure::StaleRow)
            rows.last().remark = u"已被别处改过"_s;
        else
            m_db->exec(u"CREATE TEMP TRIGGER bin_refuses BEFORE INSERT ON qinghe_bin"
                       " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
        const QStringList before = contentOf(m_path);

        try {
            switch (change) {
            case Change::Delete:
                m_store->deleteEntries(rows, m_me);
                break;
            case Change::Edit:
                m_store->updateEntry(rows.last(), m_me, u"杂志"_s, 31, QString());
                break;
            case Change::UndoImport:
                m_imports->undoBatch(m_me, batch);
                break;
            }
            QFAIL("the change went through");
        } catch (const StaleEntryError &) {
            QCOMPARE(failure, Failure::StaleRow);
        } catch (const AppError &e) {
            QCOMPARE(failure, Failure::BinRefuses);
            QVERIFY2(e.message().contains(u"读写磁盘"_s), qPrintable(e.message()));
        }
        QCOMPARE(contentOf(m_path), before);
    }

    // An import's undo keeps the unedited entries as one group; its restore brings back where they
    // came from, so that they count as imported again and a second undo removes them again.
    void anUndoneImportComesBackAsImported_data()
    {
        QTest::addColumn<bool>("editOne");
        QTest::newRow("part of the import left") << true;
        QTest::newRow("the whole import undone") << false;
    }

    void anUndoneImportComesBackAsImported()
    {
        QFETCH(bool, editOne);
        const QList<ImportRow> rows{billRow(100, u"a"_s, u"o1"_s), billRow(200, u"b"_s, u"o2"_s),
                                    billRow(300, u"c"_s, u"o3"_s)};
        const int batch = importRows(rows);
        if (editOne) m_store->updateEntry(shownById(m_me, 3), m_me, u"书籍"_s, 3, u"c"_s);
        const int undone = editOne ? 2 : 3;
        QCOMPARE(m_imports->undoBatch(m_me, batch).removed, undone);
        const QList<BinEntry> kept = m_bin->rows(m_me);
        int undoneRows = 0;
        for (const BinEntry &row : kept) {
            if (row.operation != int(BinOperation::ImportUndone)) continue;
            ++undoneRows;
            QCOMPARE(row.groupId, kept.first().groupId);
        }
        QCOMPARE(undoneRows, undone);
        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, rows.mid(0, 1)).value(0).status,
                 Duplicate::New);

        m_bin->restore(m_me, m_bin->groupOf(m_me, kept.first().binId));

        QCOMPARE(m_imports->classify(m_me, ImportKind::Alipay, rows).size(), 3);
        for (const RowMatch &match : m_imports->classify(m_me, ImportKind::Alipay, rows)) {
            QCOMPARE(match.status, Duplicate::Repeated);
            QVERIFY(match.entryId != 0);
        }
        const QList<BatchSummary> batches = m_imports->batches(m_me);
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0].fileName, u"账单.csv"_s);
        QCOMPARE(batches[0].importedAt, QDateTime(kDay, QTime(20, 30)));
        QCOMPARE(batches[0].present, 3);
        QCOMPARE(m_imports->undoBatch(m_me, batches[0].batchId).removed, undone);
    }

    // The 修改前 row of an imported entry is the user's own content: the import stays with the
    // edited entry alone.
    void theContentBeforeAnEditOfAnImportedEntryIsTypedByHand()
    {
        const int batch = importRows({billRow(100, u"a"_s, u"o1"_s)});
        m_store->updateEntry(shownById(m_me, 1), m_me, u"书籍"_s, 1, u"a"_s);
        m_bin->restore(m_me, binIds(m_me));
        QCOMPARE(entriesOf(m_me).size(), 2);
        QCOMPARE(m_imports->batches(m_me).value(0).present, 1);
        QCOMPARE(m_imports->undoBatch(m_me, batch).removed, 0);
    }

    // A group is what one action kept; another user's rows are neither listed nor restored nor
    // erased, and they go with their user.
    void groupsAndUsersKeepApart()
    {
        for (int i = 0; i < 5; ++i)
            m_store->addEntry(makeEntry(i < 4 ? m_me : m_other, Expense, kDay, u"项%1"_s.arg(i), 1));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 1), shownById(m_me, 2), shownById(m_me, 3)}, m_me));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 4)}, m_me));
        QVERIFY(m_store->deleteEntries({shownById(m_other, 5)}, m_other));
        const QList<BinEntry> mine = m_bin->rows(m_me);
        QCOMPARE(mine.size(), 4);
        QCOMPARE(m_bin->count(m_me), 4);
        QCOMPARE(m_bin->groupOf(m_me, mine[0].binId), QList<int>{mine[0].binId});
        QCOMPARE(m_bin->groupOf(m_me, mine[1].binId),
                 (QList<int>{mine[3].binId, mine[2].binId, mine[1].binId}));
        const int theirs = m_bin->rows(m_other).value(0).binId;
        QCOMPARE(binOf(m_other), QStringList{u"删除 项4 1 "_s});

        const QStringList before = contentOf(m_path);
        QVERIFY_THROWS_EXCEPTION(AppError, m_bin->restore(m_me, {mine[0].binId, theirs}));
        QVERIFY(m_bin->groupOf(m_me, theirs).isEmpty());
        QCOMPARE(m_bin->erase(m_me, {theirs}), 0);
        QCOMPARE(contentOf(m_path), before);

        QCOMPARE(m_bin->restore(m_me, m_bin->groupOf(m_me, mine[2].binId)), (QList<int>{1, 2, 3}));
        QCOMPARE(entriesOf(m_me).size(), 3);
        QCOMPARE(m_bin->erase(m_me, {mine[0].binId}), 1);
        QCOMPARE(m_bin->count(m_me), 0);

        m_store->deleteUser(m_other);
        QCOMPARE(rowsAsText(m_path, u"SELECT count(*) FROM qinghe_bin"_s), QStringList{u"0"_s});
    }

    // A writer that does not turn foreign keys on (an older tool) still takes a user's bin with them.
    void aUsersBinGoesWithThemWithoutForeignKeys()
    {
        m_store->addEntry(makeEntry(m_other, Expense, kDay, u"项"_s, 1));
        QVERIFY(m_store->deleteEntries({shownById(m_other, 1)}, m_other));
        m_db->exec(u"PRAGMA foreign_keys = OFF"_s);
        m_db->execute(u"DELETE FROM usergd WHERE userid = ?"_s, {m_other});
        QCOMPARE(rowsAsText(m_path, u"SELECT count(*) FROM qinghe_bin"_s), QStringList{u"0"_s});
    }

    void emptyingTheBinTakesTheUsersRowsOnly()
    {
        for (int i = 0; i < 3; ++i)
            m_store->addEntry(makeEntry(i < 2 ? m_me : m_other, Expense, kDay, u"项"_s, 1));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 1)}, m_me));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 2)}, m_me));
        QVERIFY(m_store->deleteEntries({shownById(m_other, 3)}, m_other));
        // What the question counted goes; a row kept after it (another copy's delete) stays.
        const RecycleBin::Contents asked = m_bin->contents(m_me);
        QCOMPARE(asked.count, 2);
        m_store->addEntry(makeEntry(m_me, Expense, kDay, u"后来的"_s, 1));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 1)}, m_me));
        QCOMPARE(m_bin->empty(m_me, asked.lastBinId), 2);
        QCOMPARE(m_bin->count(m_me), 1);
        QCOMPARE(m_bin->count(m_other), 1);
        QCOMPARE(m_bin->empty(m_me), 1);
        QCOMPARE(m_bin->count(m_me), 0);
    }

    // Rows older than the days kept go at the first purge of a day, the day's later starts leave
    // the bin alone, and the cut is at a day's start.
    void oldRowsArePurgedOncePerDay()
    {
        for (int i = 0; i < 4; ++i)
            m_store->addEntry(makeEntry(i < 3 ? m_me : m_other, Expense, kDay, u"项%1"_s.arg(i), 1));
        for (int id = 1; id <= 4; ++id)
            QVERIFY(
                m_store->deleteEntries({shownById(id < 4 ? m_me : m_other, id)}, id < 4 ? m_me : m_other));
        const QDate today(2025, 6, 1);
        QCOMPARE(m_bin->keepDays(), 90);
        setKeptAt(1, u"2025-03-02T23:59:59"_s); // 91 days ago
        setKeptAt(2, u"2025-03-03T00:00:00"_s); // 90 days ago: kept
        setKeptAt(3, u"2025-05-31T12:00:00"_s);
        setKeptAt(4, u"2024-01-01T00:00:00"_s); // another user's

        QVERIFY(m_bin->purgeOncePerDay(today));
        QCOMPARE(rowsAsText(m_path, u"SELECT binid FROM qinghe_bin ORDER BY binid"_s),
                 (QStringList{u"2"_s, u"3"_s}));
        setKeptAt(2, u"2020-01-01T00:00:00"_s);
        QVERIFY(!m_bin->purgeOncePerDay(today));
        QCOMPARE(m_bin->count(m_me), 2);
        m_bin->setKeepDays(1);
        QVERIFY(m_bin->purgeOncePerDay(today.addDays(1)));
        QCOMPARE(rowsAsText(m_path, u"SELECT binid FROM qinghe_bin"_s), QStringList{});
        QVERIFY_THROWS_EXCEPTION(AppError, m_bin->setKeepDays(0));
    }

    // A process that deletes with bin rows and restores from the bin, killed at random moments:
    // the ledger stays whole, and every entry is in the ledger or in the bin, never in neither and
    // never in both. QINGHE_BIN_KILLS sets the number of kills (20 by default), QINGHE_SEED the seed.
    void killedAtRandomKeepsEveryEntryOnce()
    {
        QSet<QString> tags;
        {
            WriteTransaction tx(*m_db);
            for (int i = 0; i < 400; ++i) {
                const QString tag = u"e%1"_s.arg(i);
                m_store->addEntry(makeEntry(m_me, i % 3 ? Expense : Income,
                                            QDate(2024, 1, 1).addDays(i % 366), u"项"_s, i, tag));
                tags.insert(tag);
            }
            tx.commit();
        }
        cleanup();
        const int runs = qEnvironmentVariableIsSet("QINGHE_BIN_KILLS")
                             ? qEnvironmentVariableIntValue("QINGHE_BIN_KILLS")
                             : 20;
        const quint32 seed = qEnvironmentVariableIsSet("QINGHE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QINGHE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("bin kill loop seed %u (QINGHE_SEED=%u runs it again)", seed, seed);
        QRandomGenerator random(seed);
        int committed = 0, insideWrites = 0;
        for (int run = 0; run < runs; ++run) {
            QProcess loop;
            loop.start(QStringLiteral(QINGHE_BIN_LOOP), {m_dir.path(), QString::number(random.generate())});
            QVERIFY2(loop.waitForStarted(), qPrintable(loop.errorString()));
            QTest::qWait(int(random.bounded(150, 900)));
            QVERIFY2(loop.state() == QProcess::Running, loop.readAllStandardError().constData());
            loop.kill();
            QVERIFY(loop.waitForFinished());
            committed += int(loop.readAllStandardOutput().count('\n'));
            if (QFile::exists(m_path + u"-journal"_s)) ++insideWrites;
            // Opening rolls back what the kill left half-written, as the next start would.
            QCOMPARE(rowsAsText(m_path, u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
            const QStringList inLedger = rowsAsText(m_path, u"SELECT theexp FROM listgd"_s);
            const QStringList inBin =
                rowsAsText(m_path, u"SELECT theexp FROM qinghe_bin WHERE operation = 1"_s);
            const QSet<QString> ledgerSet(inLedger.begin(), inLedger.end()),
                binSet(inBin.begin(), inBin.end());
            QVERIFY2(ledgerSet.size() == inLedger.size() && binSet.size() == inBin.size(),
                     qPrintable(u"run %1: an entry twice"_s.arg(run)));
            QVERIFY2(!ledgerSet.intersects(binSet),
                     qPrintable(u"run %1: an entry in the ledger and the bin"_s.arg(run)));
            QVERIFY2((ledgerSet | binSet) == tags, qPrintable(u"run %1: an entry lost"_s.arg(run)));
        }
        QVERIFY(committed > runs);
        qInfo("%d kills, %d of them inside a write, %d deletes and restores committed", runs, insideWrites,
              committed);
    }

    void aLedgerWithoutTheBinIsUpgraded()
    {
        m_db.reset();
        removeBinStep(m_path);
        openLedger();
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        QCOMPARE(m_bin->keepDays(), 90);
        QCOMPARE(rowsAsText(m_path, u"PRAGMA user_version"_s), QStringList{u"3"_s});
    }

    // The restore's rebuild carries the bin and its state; a backup from before the bin restores
    // to an empty one that works.
    void aRestoreCarriesTheBin()
    {
        importRows({billRow(100, u"a"_s, u"o1"_s), billRow(200, u"b"_s, u"o2"_s)});
        m_store->addEntry(makeEntry(m_other, Income, kDay, u"利息"_s, 0.015, u"x"_s));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 1)}, m_me));
        m_store->updateEntry(shownById(m_other, 3), m_other, u"理财"_s, 1, u"y"_s);
        m_bin->setKeepDays(30);
        m_bin->purgeOncePerDay(QDate(2026, 1, 1));
        const QStringList backedUp = contentOf(m_path);
        const QString backup = m_dir.filePath(u"b.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));
        m_bin->empty(m_me);
        m_bin->empty(m_other);

        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));
        QCOMPARE(contentOf(m_path), backedUp);
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        // The triggers and the relation came back too.
        m_bin->restore(m_me, binIds(m_me));
        QCOMPARE(m_imports->batches(m_me).value(0).present, 2);
        m_store->deleteUser(m_other);
        QCOMPARE(rowsAsText(m_path, u"SELECT count(*) FROM qinghe_bin"_s), QStringList{u"0"_s});

        const QString older = m_dir.filePath(u"older.qhbak"_s);
        m_store->backupTo(older, m_dir.filePath(u"db_temp.mdb"_s));
        removeBinStep(older);
        m_store->restoreFrom(older, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));
        QCOMPARE(m_bin->count(m_me), 0);
        QCOMPARE(m_bin->keepDays(), 90);
        QVERIFY(m_bin->purgeOncePerDay(QDate(2026, 1, 2)));
        QVERIFY(m_store->deleteEntries({shownById(m_me, 1)}, m_me));
        QCOMPARE(m_bin->count(m_me), 1);
    }
};

QTEST_MAIN(TestBin)
#include "test_bin.moc"
