// The ledger check's core: what it finds in ledgers damaged in each way, its words, the repair of
// what is derived (and nothing else), and a cancel that reports nothing as good.
#include "base/apperror.h"
#include "check/ledgercheck.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/ledgerdamage.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Every ledger made here gets this many entries for its one user, so the damaged and the intact
// ledgers differ only in the damage applied.
constexpr int kEntries = 2000;

// A ledger of one user with kEntries entries over a year, made as the program makes it, then damaged.
void makeLedger(const QString &path, Damage kind)
{
    // The file is created before a connection opens it, and the entries are written through the
    // program's own store, so the check meets the layout the program makes.
    LedgerDatabase::createFile(path);
    LedgerDatabase db(QStringLiteral("make"));
    db.open(path);
    LedgerStore store(db);
    // The id returned by addUser is the owner of every entry written, so entries only lack their
    // user when the damage takes the user away.
    addLedgerEntries(db, store.addUser(QStringLiteral("甲"), QStringLiteral("pw")), kEntries);
    // The damage is applied last, through the same open connection, after all entries exist;
    // Damage::None goes through this call as well.
    damageLedger(db, kind);
}

LedgerCheckFindings check(const QString &path)
{
    // The progress callback always answers true, so this check is never cancelled; the cancel test
    // passes its own callback instead.
    return checkLedger(path, [](int) { return true; });
}

} // namespace

// Lets Damage travel through QTest::addColumn and QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(Damage)

class TestLedgerCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and before each data row, so every case gets its own empty
    // directory; replacing the unique_ptr removes the previous directory with its ledger.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Only the path is chosen here; makeLedger or the test itself creates the file.
        m_path = m_dir->filePath(QStringLiteral("db.mdb"));
    }

    void findsAndRepairs_data()
    {
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<QStringList>("indexes");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<qint64>("freeIdsWrong");
        QTest::addColumn<bool>("countWrong");
        QTest::addColumn<qint64>("withoutUser");
        QTest::addColumn<qint64>("badDates");
        QTest::addColumn<qint64>("badAmounts");
        // What the report must say, beyond the counts checked above.
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("repairable");
        // Whether the repair succeeds: an index page whose header is gone cannot even be freed, and
        // the engine refuses to make that index again.
        QTest::addColumn<bool>("repairs");

        const QStringList userDate{QStringLiteral("listgd_user_date")};
        const QString restore = QStringLiteral("恢复数据");
        // The intact ledger: nothing found, nothing to repair, and the report says the data is
        // whole.
        QTest::newRow("intact") << Damage::None << QStringList() << QStringList() << qint64(0) << false
                                << qint64(0) << qint64(0) << qint64(0)
                                << QStringList{QStringLiteral("数据完好。")} << false << false;
        // Damaged cells of an index page: the index is listed, the count of wrong index rows is
        // named, and rebuilding it succeeds.
        QTest::newRow("index page's cells")
            << Damage::IndexCells << userDate << QStringList() << qint64(0) << false << qint64(0) << qint64(0)
            << qint64(0)
            << QStringList{QStringLiteral("索引 listgd_user_date 损坏"), QStringLiteral("条记录的索引项有误"),
                           QStringLiteral("重建索引")}
            << true << true;
        // Same index, but its page header is gone: the finding still offers a rebuild, yet
        // repairLedger throws.
        QTest::newRow("index page's header")
            << Damage::IndexHeader << userDate << QStringList() << qint64(0) << false << qint64(0)
            << qint64(0) << qint64(0)
            << QStringList{QStringLiteral("索引 listgd_user_date 的文件页损坏"), QStringLiteral("重建索引")}
            << true << false;
        // A damaged page of the entries' table: only restoring data is advised and nothing is
        // repairable.
        QTest::newRow("entries' page")
            << Damage::EntriesPage << QStringList() << QStringList{QStringLiteral("listgd")} << qint64(0)
            << false << qint64(0) << qint64(0) << qint64(0)
            << QStringList{QStringLiteral("帐目数据所在的文件页损坏"), restore} << false << false;
        // Free-id records edited by hand: 8 ids recorded wrongly and a wrong entry count, both
        // rebuilt by the repair.
        QTest::newRow("free ids by hand") << Damage::FreeIds << QStringList() << QStringList() << qint64(8)
                                          << true << qint64(0) << qint64(0) << qint64(0)
                                          << QStringList{QStringLiteral("空号记录与帐目不一致：8 个编号记错"),
                                                         QStringLiteral("帐目总数与实际不符"),
                                                         QStringLiteral("重建帐目编号的空号记录和帐目总数")}
                                          << true << true;
        // Two entries whose user is gone: not repairable, and the report tells that the program
        // will not delete them.
        QTest::newRow("missing user") << Damage::MissingUser << QStringList() << QStringList() << qint64(0)
                                      << false << qint64(2) << qint64(0) << qint64(0)
                                      << QStringList{QStringLiteral("2 条帐目所属的用户不存在"), restore,
                                                     QStringLiteral("不会被程序删除")}
                                      << false << false;
        // Damage the structural checks cannot see: one bad date and three bad amounts, found by
        // reading the entries themselves.
        QTest::newRow("outside the checks") << Damage::OutsideChecks << QStringList() << QStringList()
                                            << qint64(0) << false << qint64(0) << qint64(1) << qint64(3)
                                            << QStringList{QStringLiteral("1 条帐目的日期不是有效的日期"),
                                                           QStringLiteral("3 条帐目的金额无效"), restore}
                                            << false << false;
    }
    void findsAndRepairs()
    {
        QFETCH(Damage, kind);
        QFETCH(QStringList, indexes);
        QFETCH(QStringList, tables);
        QFETCH(qint64, freeIdsWrong);
        QFETCH(bool, countWrong);
        QFETCH(qint64, withoutUser);
        QFETCH(qint64, badDates);
        QFETCH(qint64, badAmounts);
        QFETCH(QStringList, words);
        QFETCH(bool, repairable);
        QFETCH(bool, repairs);

        makeLedger(m_path, kind);
        // makeLedger's helpers report failure through QTest, so the test stops here instead of
        // checking a ledger that was never made.
        if (QTest::currentTestFailed()) return;
        // The file's bytes before the check, to prove below that the check only reads.
        const QByteArray bytes = readBytes(m_path);
        const LedgerCheckFindings found = check(m_path);
        // The check writes nothing, whatever it finds.
        QVERIFY(readBytes(m_path) == bytes);
        QVERIFY(found.finished);
        QCOMPARE(found.damagedIndexes, indexes);
        QCOMPARE(found.damagedTables, tables);
        QCOMPARE(found.freeIdsWrong, freeIdsWrong);
        QCOMPARE(found.entryCountWrong, countWrong);
        QCOMPARE(found.entriesWithoutUser, withoutUser);
        QCOMPARE(found.badDates, badDates);
        QCOMPARE(found.badAmounts, badAmounts);
        QCOMPARE(found.repairable(), repairable);
        QCOMPARE(found.intact(), kind == Damage::None);
        // The exact number of wrong index rows depends on the damage, so only that some were
        // counted is required.
        if (kind == Damage::IndexCells) QVERIFY(found.indexRowsWrong > 0);

        const QString report = describeFindings(found);
        for (const QString &w : words)
            QVERIFY2(report.contains(w), qPrintable(report));
        if (found.indexRowsWrong > 0)
            QVERIFY(report.contains(QStringLiteral("%1 条记录").arg(found.indexRowsWrong)));
        QCOMPARE(report.contains(QStringLiteral("数据完好")), kind == Damage::None);
        // The repair offer appears in the report exactly when the findings are repairable.
        QCOMPARE(report.contains(QStringLiteral("修复可以修复的部分")), repairable);

        // The repair makes again what is derived and nothing else: no entry goes or changes.
        const bool entriesReadable = kind != Damage::EntriesPage;
        QList<StoredRow> before;
        if (entriesReadable) before = storedRows(m_path);
        LedgerDatabase db;
        db.open(m_path);
        bool failed = false;
        try {
            // repairLedger acts on the findings of the first check; a repair it cannot carry out
            // surfaces as AppError.
            repairLedger(db, found);
        } catch (const AppError &) {
            failed = true;
        }
        // A throw is expected only for a repairable finding whose repair fails; for unrepairable
        // findings repairLedger must return quietly.
        QCOMPARE(failed, repairable && !repairs);
        const LedgerCheckFindings after = check(m_path);
        if (repairs) {
            QVERIFY2(after.intact(), qPrintable(describeFindings(after)));
            QVERIFY(db.entryIdGapsAreComplete());
        } else {
            // When nothing was repaired the second check must describe the ledger word for word as
            // the first did, so the attempt changed nothing that the check sees.
            QCOMPARE(describeFindings(after), report);
        }
        // The repair's connection is closed before storedRows reads the file again.
        db.close();
        // Entries are compared in full, so a repair that rebuilt an index or free ids but touched
        // any entry fails here.
        if (entriesReadable) QCOMPARE(storedRows(m_path), before);
    }

    // After the repair of hand-broken ranges the smallest free id is the one deleting freed.
    void repairedRangesGiveTheSmallestFreeId()
    {
        makeLedger(m_path, Damage::FreeIds);
        LedgerDatabase db;
        db.open(m_path);
        repairLedger(db, check(m_path));
        LedgerStore store(db);
        // nextEntryId is read with a write transaction open on the repaired ledger.
        WriteTransaction tx(db);
        QCOMPARE(store.nextEntryId(), 10);
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("newestBackup");
        QTest::addColumn<QString>("advice");
        // With a known newest automatic backup, the advice names that file in quotes.
        QTest::newRow("an automatic backup")
            << QStringLiteral("qinghe-20261212-080000-daily.qhbak")
            << QStringLiteral("恢复最近的自动备份“qinghe-20261212-080000-daily.qhbak”");
        // With no backup known (an empty name), the advice falls back to restoring a backup the
        // user saved.
        QTest::newRow("none known") << QString() << QStringLiteral("恢复您以前用“备份数据”保存的备份");
    }
    void unreadableFile()
    {
        QFETCH(QString, newestBackup);
        QFETCH(QString, advice);
        makeLedger(m_path, Damage::None);
        // The file is damaged after it is made, as the check will meet it; the check must still
        // finish and record the file as unreadable.
        overwritePage(m_path, 1, 4096, 0, 100);
        const LedgerCheckFindings found = check(m_path);
        QVERIFY(found.finished);
        QVERIFY(!found.unreadable.isEmpty());
        QVERIFY(!found.repairable());
        // The newest backup's name is handed to describeFindings, which puts it into the advice.
        const QString report = describeFindings(found, newestBackup);
        QVERIFY2(report.startsWith(QStringLiteral("数据库文件严重损坏")), qPrintable(report));
        QVERIFY2(report.contains(advice), qPrintable(report));
        // A failed repair gives the same advice about backups.
        QVERIFY(describeRepairFailure(QStringLiteral("数据库文件已损坏。"), newestBackup).contains(advice));
    }

    void missingFileIsAnError()
    {
        // A path with no file is an error thrown by checkLedger, not a finding.
        QVERIFY_THROWS_EXCEPTION(AppError, check(m_dir->filePath(QStringLiteral("none.mdb"))));
    }

    // 取消 before any step or inside integrity_check: nothing is known, nothing reported as good.
    void cancel_data()
    {
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<int>("atCall");
        // The callback's first answer is false, so the check stops before its first step.
        QTest::newRow("before the first step") << Damage::None << 1;
        // The tenth answer is false, which falls inside integrity_check.
        QTest::newRow("inside integrity_check") << Damage::None << 10;
        // With -1 the callback answers false only when it is told 1000, so even a damaged ledger
        // cancelled at the very end reports nothing.
        QTest::newRow("damaged ledger, at the end") << Damage::FreeIds << -1;
    }
    void cancel()
    {
        QFETCH(Damage, kind);
        QFETCH(int, atCall);
        makeLedger(m_path, kind);
        int calls = 0;
        int last = 0;
        const LedgerCheckFindings found = checkLedger(m_path, [&](int permille) {
            ++calls;
            last = permille;
            // true lets the check go on; false cancels it.
            return atCall < 0 ? permille < 1000 : calls < atCall;
        });
        // The check asks nothing further once told to stop: the count of calls equals the call
        // that cancelled.
        QVERIFY(atCall < 0 || calls == atCall);
        if (atCall < 0) QCOMPARE(last, 1000);
        QVERIFY(!found.finished);
        QVERIFY(!found.intact());
        QVERIFY(!found.repairable());
        // A cancelled check is neither intact nor repairable, and its report only says no
        // conclusion was reached.
        QCOMPARE(describeFindings(found), QStringLiteral("检查已取消，没有得出结论。"));
    }

    void progressRisesToTheEnd()
    {
        makeLedger(m_path, Damage::None);
        QList<int> seen;
        QVERIFY(checkLedger(m_path, [&](int p) {
                    seen.append(p);
                    return true;
                }).intact());
        // More than ten reports, never falling, ending at 1000, which the cancel test's last row
        // relies on.
        QVERIFY(seen.size() > 10);
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QCOMPARE(seen.last(), 1000);
    }

private:
    // Held by unique_ptr so that init can make a fresh directory for each case.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Only files and the database are used, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestLedgerCheck)
#include "test_ledgercheck.moc"
