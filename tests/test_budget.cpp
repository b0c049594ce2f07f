// Budgets without windows: the month's budget and spending in whole cents, the warnings at 80 % and
// 100 % once per item, month and threshold (across adds and program runs), refunds, users, the
// schema step and the restore's rebuild.
#include "base/apperror.h"
#include "base/cents.h"
#include "budget/budgetstore.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/storefixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

const QDate kMay(2024, 5, 1);
const QDate kJune(2024, 6, 1);
const QString kFood = u"餐饮"_s;

// Everything the step keeps, one row a line.
QStringList budgetRows(const QString &path)
{
    return rowsAsText(path,
                      u"SELECT 'budget', userid, theitem, month, cents FROM qinghe_budgets UNION ALL"
                      " SELECT 'warned', userid, theitem, month, threshold FROM qinghe_budget_warnings"
                      " UNION ALL SELECT 'option', userid, refundsnet, NULL, NULL FROM qinghe_budget_options"
                      " ORDER BY 1, 2, 3, 4, 5"_s);
}

// What a ledger made before budgets were kept looks like.
void removeBudgetStep(const QString &path)
{
    LedgerDatabase older(u"older"_s);
    older.open(path);
    for (const char *sql : {"DROP TRIGGER qinghe_budgets_user_gone", "DROP TABLE qinghe_budgets",
                            "DROP TABLE qinghe_budget_warnings", "DROP TABLE qinghe_budget_options",
                            "DELETE FROM qinghe_steps WHERE name = 'budgets'"})
        older.exec(QString::fromLatin1(sql));
}

} // namespace

class TestBudget : public QObject, public StoreFixture
{
    Q_OBJECT

    std::unique_ptr<BudgetStore> m_budgets;

    void openStores() override { m_budgets = std::make_unique<BudgetStore>(*m_store); }

    void closeStores() override { m_budgets.reset(); }

    void spend(int user, QDate day, const QString &item, qint64 cents, int type = Expense)
    {
        m_store->addEntry(makeEntry(user, type, day, item, Cents(cents).toAmount()));
    }

    // Adds the expense as the expense tab does and returns the warning's text, empty for none.
    QString add(QDate day, qint64 cents, const QString &item = kFood, int user = 0)
    {
        user = user ? user : m_me;
        spend(user, day, item, cents);
        const auto warning = m_budgets->warningAfterAdd(user, item, day);
        return warning ? budgetWarningText(warning->first, warning->second) : QString();
    }

    CentsTotal spentOn(const QString &item, QDate month, int user = 0)
    {
        const std::optional<BudgetStatus> status = m_budgets->status(user ? user : m_me, item, month);
        return status ? status->spent : CentsTotal::inexact();
    }

private Q_SLOTS:
    void init() { createLedger(); }

    void cleanup() { closeLedger(); }

    // Each add of the row's amounts (cents) against a budget of 100.00, and the message it gives.
    void warningsAcrossAdds_data()
    {
        QTest::addColumn<QList<qint64>>("adds");
        QTest::addColumn<QStringList>("messages");
        const QString at80 = u"“餐饮”2024年5月的预算已用去80%：预算100.00，已用80.00，剩余20.00。"_s;
        QTest::newRow("79.99 is quiet, the next cent reaches 80 %")
            << QList<qint64>{7999, 1} << QStringList{QString(), at80};
        QTest::newRow("exactly 100 % is used up, not over")
            << QList<qint64>{8000, 2000}
            << QStringList{at80, u"“餐饮”2024年5月的预算已用完：预算100.00，已用100.00。"_s};
        QTest::newRow("one cent beyond is over")
            << QList<qint64>{8000, 2001}
            << QStringList{at80, u"“餐饮”2024年5月的预算已超出0.01：预算100.00，已用100.01。"_s};
        QTest::newRow("from below 80 % straight over 100 % warns once, of the higher")
            << QList<qint64>{7000, 4000, 100, 1}
            << QStringList{QString(), u"“餐饮”2024年5月的预算已超出10.00：预算100.00，已用110.00。"_s,
                           QString(), QString()};
        QTest::newRow("80 % then 100 % warns twice in all")
            << QList<qint64>{5000, 3550, 1000, 450, 1000, 1}
            << QStringList{QString(), u"“餐饮”2024年5月的预算已用去85%：预算100.00，已用85.50，剩余14.50。"_s,
                           QString(), u"“餐饮”2024年5月的预算已用完：预算100.00，已用100.00。"_s,
                           QString(), QString()};
    }

    void warningsAcrossAdds()
    {
        QFETCH(QList<qint64>, adds);
        QFETCH(QStringList, messages);
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        QStringList shown;
        for (qint64 cents : adds)
            shown << add(kMay.addDays(int(shown.size())), cents);
        QCOMPARE(shown, messages);
    }

    // Amounts count as the lists show them, each at the cent (2.675 counts 2.68), summed in cents.
    void spendingCountsTheCentsTheListsShow()
    {
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(1000));
        for (double amount : {2.675, 1.005, 0.1, 0.2})
            m_store->addEntry(makeEntry(m_me, Expense, kMay, kFood, amount));
        QCOMPARE(spentOn(kFood, kMay), CentsTotal(Cents(268 + 101 + 10 + 20)));
    }

    // A family that closes the program and starts it again is not warned again.
    void aWarningIsGivenOnceAcrossProgramRuns()
    {
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        QVERIFY(!add(kMay, 8500).isEmpty());
        openLedger();
        QCOMPARE(add(kMay, 100), QString());
        openLedger();
        QVERIFY(add(kMay, 1400).contains(u"已用完"_s));
        openLedger();
        QCOMPARE(add(kMay, 100), QString());
        // Another month is another budget.
        QVERIFY(add(kJune, 9000).contains(u"已用去90%"_s));
    }

    // A month's own amount replaces the amount of every month there alone; a changed budget warns anew.
    void aMonthsOwnAmountReplacesTheMonthlyOne()
    {
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        m_budgets->setBudget(m_me, kFood, kMay.addDays(20), Cents(20000));
        QCOMPARE(add(kMay, 15000), QString());
        QCOMPARE(m_budgets->status(m_me, kFood, kMay)->budget(), Cents(20000));
        QVERIFY(add(kJune, 8500).contains(u"预算100.00"_s));

        const QList<BudgetStatus> may = m_budgets->budgets(m_me, kMay.addDays(9));
        QCOMPARE(may.size(), 1);
        QCOMPARE(may[0].month, kMay);
        QCOMPARE(may[0].monthly, std::optional<Cents>(Cents(10000)));
        QCOMPARE(may[0].ownAmount, std::optional<Cents>(Cents(20000)));
        QCOMPARE(may[0].spent, CentsTotal(Cents(15000)));

        // Without its own amount May counts against 100.00: over at the next add, in one message.
        QVERIFY(m_budgets->removeBudget(m_me, kFood, kMay));
        QVERIFY(!m_budgets->removeBudget(m_me, kFood, kMay));
        QVERIFY(add(kMay, 1).contains(u"已超出50.01"_s));

        // June was warned at 80 % of 100.00; of 200.00 it warns again when it gets there.
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(20000));
        QCOMPARE(add(kJune, 7000), QString());
        QVERIFY(add(kJune, 500).contains(u"已用去80%"_s));
        // Setting the same amount again changes nothing, so it does not warn again.
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(20000));
        QCOMPARE(add(kJune, 1), QString());

        // A month may have a budget of its own without a monthly one.
        QVERIFY(m_budgets->removeBudget(m_me, kFood, std::nullopt));
        QVERIFY(m_budgets->budgets(m_me, kJune).isEmpty());
        m_budgets->setBudget(m_me, u"礼物"_s, kJune, Cents(5000));
        QCOMPARE(m_budgets->budgets(m_me, kJune).size(), 1);
        QVERIFY(m_budgets->budgets(m_me, kMay).isEmpty());
    }

    void refundsReduceSpendingOnlyWhenTicked_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<qint64>("spent");
        QTest::addColumn<bool>("warned");
        QTest::newRow("unticked") << false << qint64(9000) << true;
        QTest::newRow("ticked") << true << qint64(7000) << false;
    }

    void refundsReduceSpendingOnlyWhenTicked()
    {
        QFETCH(bool, ticked);
        QFETCH(qint64, spent);
        QFETCH(bool, warned);
        QVERIFY(!m_budgets->refundsReduceSpending(m_me));
        m_budgets->setRefundsReduceSpending(m_me, ticked);
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        spend(m_me, kMay, kFood, 2000, Income);
        // Income of another item, another month or another user is no refund of this one.
        spend(m_me, kMay, u"工资"_s, 500000, Income);
        spend(m_me, kJune, kFood, 3000, Income);
        spend(m_other, kMay, kFood, 3000, Income);
        QCOMPARE(add(kMay.addDays(3), 9000).isEmpty(), !warned);
        QCOMPARE(spentOn(kFood, kMay), CentsTotal(Cents(spent)));
        QCOMPARE(m_budgets->budgets(m_me, kMay).value(0).spent, CentsTotal(Cents(spent)));
        QCOMPARE(m_budgets->refundsReduceSpending(m_me), ticked);
        QVERIFY(!m_budgets->refundsReduceSpending(m_other));
    }

    // Each user's budgets count that user's entries; a user's rows go with them, foreign keys or not.
    void usersKeepTheirOwnBudgets_data()
    {
        QTest::addColumn<bool>("foreignKeys");
        QTest::newRow("relation") << true;
        QTest::newRow("trigger, for a writer without foreign keys") << false;
    }

    void usersKeepTheirOwnBudgets()
    {
        QFETCH(bool, foreignKeys);
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        QCOMPARE(add(kMay, 9000, kFood, m_other), QString());
        QVERIFY(m_budgets->budgets(m_other, kMay).isEmpty());
        QCOMPARE(spentOn(kFood, kMay), CentsTotal());
        QVERIFY(add(kMay, 8000).contains(u"已用去80%"_s));

        m_budgets->setBudget(m_other, kFood, std::nullopt, Cents(5000));
        QCOMPARE(spentOn(kFood, kMay, m_other), CentsTotal(Cents(9000)));
        QVERIFY(add(kMay, 1, kFood, m_other).contains(u"已超出"_s));
        m_budgets->setRefundsReduceSpending(m_other, true);

        if (!foreignKeys) m_db->exec(u"PRAGMA foreign_keys = OFF"_s);
        m_db->execute(u"DELETE FROM usergd WHERE userid = ?"_s, {m_other});
        QCOMPARE(budgetRows(m_path), QStringList({u"budget|%1|餐饮||10000"_s.arg(m_me),
                                                  u"warned|%1|餐饮|2024-05|80"_s.arg(m_me)}));
    }

    void aLedgerWithoutBudgetsIsUpgraded()
    {
        m_db.reset();
        removeBudgetStep(m_path);
        openLedger();
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        QCOMPARE(rowsAsText(m_path, u"PRAGMA user_version"_s), QStringList{u"3"_s});
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(100));
        QVERIFY(add(kMay, 100).contains(u"已用完"_s));
    }

    // The restore's rebuild carries budgets, warnings given and the refunds' choice; a backup from
    // before budgets restores to none that work.
    void aRestoreCarriesTheBudgets()
    {
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(10000));
        m_budgets->setBudget(m_me, kFood, kJune, Cents(30000));
        m_budgets->setBudget(m_other, u"交通"_s, std::nullopt, Cents(5000));
        m_budgets->setRefundsReduceSpending(m_other, true);
        QVERIFY(!add(kMay, 9000).isEmpty());
        const QStringList backedUp = budgetRows(m_path);
        QCOMPARE(backedUp.size(), 5);
        const QString backup = m_dir.filePath(u"b.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));
        m_budgets->removeBudget(m_me, kFood, std::nullopt);
        m_budgets->setRefundsReduceSpending(m_other, false);
        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));
        QCOMPARE(budgetRows(m_path), backedUp);
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        // The warning given before the backup is not given again after the restore.
        QCOMPARE(add(kMay, 100), QString());
        m_store->deleteUser(m_other);
        QCOMPARE(rowsAsText(m_path, u"SELECT count(*) FROM qinghe_budgets WHERE userid <> %1"_s.arg(m_me)),
                 QStringList{u"0"_s});

        const QString older = m_dir.filePath(u"older.qhbak"_s);
        m_store->backupTo(older, m_dir.filePath(u"db_temp.mdb"_s));
        removeBudgetStep(older);
        m_store->restoreFrom(older, m_dir.filePath(u"db_temp.mdb"_s),
                             m_dir.filePath(u"db_before_restore.mdb"_s));
        QVERIFY(budgetRows(m_path).isEmpty());
        m_budgets->setBudget(m_me, kFood, std::nullopt, Cents(100));
        QVERIFY(add(kJune, 100).contains(u"已用完"_s));
    }

    // What the step refuses: an empty or long item, a month that is none, no amount.
    void theTablesRefuseWhatIsNoBudget_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("month");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("empty item") << QString(u""_s) << QString(u""_s) << qint64(100);
        QTest::newRow("51 characters") << QString(51, QChar(u'餐')) << QString(u""_s) << qint64(100);
        QTest::newRow("month 13") << kFood << u"2024-13"_s << qint64(100);
        QTest::newRow("a day, not a month") << kFood << u"2024-05-01"_s << qint64(100);
        QTest::newRow("zero") << kFood << QString(u""_s) << qint64(0);
    }

    void theTablesRefuseWhatIsNoBudget()
    {
        QFETCH(QString, item);
        QFETCH(QString, month);
        QFETCH(qint64, cents);
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            m_db->execute(u"INSERT INTO qinghe_budgets(userid, theitem, month, cents) VALUES(?, ?, ?, ?)"_s,
                          {m_me, item, month, cents}));
    }
};

QTEST_MAIN(TestBudget)
#include "test_budget.moc"
