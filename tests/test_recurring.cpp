#include "base/apperror.h"
#include "recurring/recurringrules.h"
#include "recurring/recurringstore.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/storefixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

RecurringRule makeRule(int user, RecurringPeriod period, QDate start, int day, int month = 1,
                       std::optional<QDate> end = std::nullopt)
{
    RecurringRule rule;
    rule.userId = user;
    rule.type = Expense;
    rule.item = u"房租"_s;
    rule.amount = Cents(250000);
    rule.remark = u"每月房租"_s;
    rule.start = start;
    rule.period = period;
    rule.day = day;
    rule.month = month;
    rule.end = end;
    return rule;
}

QStringList isoDates(const QList<QDate> &dates)
{
    QStringList texts;
    for (const QDate &date : dates)
        texts << date.toString(Qt::ISODate);
    return texts;
}

QStringList dueTexts(const QList<DueOccurrence> &due)
{
    QStringList texts;
    for (const DueOccurrence &o : due)
        texts << u"%1 %2"_s.arg(o.rule.item, o.due.toString(Qt::ISODate));
    return texts;
}

// Every posting row as "rule|due|entry|skipped", by rule and date.
QStringList postingsOf(const QString &path)
{
    return rowsAsText(path, u"SELECT ruleid, duedate, quote(listid), skipped FROM qinghe_recurring_postings"
                            " ORDER BY ruleid, duedate"_s);
}

} // namespace

Q_DECLARE_METATYPE(RecurringPeriod)
Q_DECLARE_METATYPE(RecurringRule)

class TestRecurring : public QObject, public StoreFixture
{
    Q_OBJECT

    std::unique_ptr<RecurringStore> m_recurring;

    void openStores() override { m_recurring = std::make_unique<RecurringStore>(*m_store); }

    void closeStores() override { m_recurring.reset(); }

private Q_SLOTS:
    void init() { createLedger(); }

    void cleanup() { closeLedger(); }

    void dueDatesFollowTheStart_data()
    {
        QTest::addColumn<RecurringPeriod>("period");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        const QDate none;
        QTest::newRow("31st in a leap year: Feb 29, Apr 30, back to the 31st")
            << RecurringPeriod::Monthly << QDate(2024, 1, 31) << 31 << 1 << none << QDate(2024, 1, 1)
            << QDate(2024, 5, 31)
            << QStringList{u"2024-01-31"_s, u"2024-02-29"_s, u"2024-03-31"_s, u"2024-04-30"_s,
                           u"2024-05-31"_s};
        QTest::newRow("31st in a common year: Feb 28")
            << RecurringPeriod::Monthly << QDate(2022, 12, 31) << 31 << 1 << none << QDate(2023, 2, 1)
            << QDate(2023, 3, 31) << QStringList{u"2023-02-28"_s, u"2023-03-31"_s};
        QTest::newRow("day before the start in its month: the next month first")
            << RecurringPeriod::Monthly << QDate(2024, 1, 20) << 10 << 1 << none << QDate(2024, 1, 1)
            << QDate(2024, 3, 31) << QStringList{u"2024-02-10"_s, u"2024-03-10"_s};
        QTest::newRow("years after the start, read from the middle")
            << RecurringPeriod::Monthly << QDate(2020, 1, 5) << 5 << 1 << none << QDate(2024, 3, 1)
            << QDate(2024, 4, 30) << QStringList{u"2024-03-05"_s, u"2024-04-05"_s};
        QTest::newRow("quarterly from Nov 30 on the 31st")
            << RecurringPeriod::Quarterly << QDate(2023, 11, 30) << 31 << 1 << none << QDate(2023, 1, 1)
            << QDate(2024, 12, 31)
            << QStringList{u"2023-11-30"_s, u"2024-02-29"_s, u"2024-05-31"_s, u"2024-08-31"_s,
                           u"2024-11-30"_s};
        QTest::newRow("quarterly keeps the start's months when read from the middle")
            << RecurringPeriod::Quarterly << QDate(2023, 1, 15) << 15 << 1 << none << QDate(2024, 2, 1)
            << QDate(2024, 8, 1) << QStringList{u"2024-04-15"_s, u"2024-07-15"_s};
        QTest::newRow("yearly on Feb 29") << RecurringPeriod::Yearly << QDate(2024, 2, 29) << 29 << 2 << none
                                          << QDate(2024, 1, 1) << QDate(2028, 12, 31)
                                          << QStringList{u"2024-02-29"_s, u"2025-02-28"_s, u"2026-02-28"_s,
                                                         u"2027-02-28"_s, u"2028-02-29"_s};
        QTest::newRow("yearly date before the start in its year: the next year first")
            << RecurringPeriod::Yearly << QDate(2024, 6, 1) << 10 << 3 << none << QDate(2024, 1, 1)
            << QDate(2025, 12, 31) << QStringList{u"2025-03-10"_s};
        QTest::newRow("weekly on Monday from a Wednesday")
            << RecurringPeriod::Weekly << QDate(2024, 1, 3) << 1 << 1 << none << QDate(2024, 1, 1)
            << QDate(2024, 1, 31)
            << QStringList{u"2024-01-08"_s, u"2024-01-15"_s, u"2024-01-22"_s, u"2024-01-29"_s};
        QTest::newRow("weekly on the start's own weekday, read from the middle")
            << RecurringPeriod::Weekly << QDate(2024, 1, 7) << 7 << 1 << none << QDate(2024, 2, 1)
            << QDate(2024, 2, 18) << QStringList{u"2024-02-04"_s, u"2024-02-11"_s, u"2024-02-18"_s};
        QTest::newRow("the end date is the last one")
            << RecurringPeriod::Monthly << QDate(2024, 1, 15) << 15 << 1 << QDate(2024, 3, 15)
            << QDate(2024, 1, 1) << QDate(2024, 12, 31)
            << QStringList{u"2024-01-15"_s, u"2024-02-15"_s, u"2024-03-15"_s};
        QTest::newRow("start in the future")
            << RecurringPeriod::Monthly << QDate(2025, 1, 1) << 1 << 1 << none << QDate(2024, 1, 1)
            << QDate(2024, 12, 31) << QStringList();
    }

    void dueDatesFollowTheStart()
    {
        QFETCH(RecurringPeriod, period);
        QFETCH(QDate, start);
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QDate, end);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        const RecurringRule rule =
            makeRule(m_me, period, start, day, month, end.isValid() ? std::optional(end) : std::nullopt);
        QCOMPARE(isoDates(dueDates(rule, from, to)), expected);
    }

    void invalidRulesAreRefused_data()
    {
        QTest::addColumn<RecurringRule>("rule");
        QTest::addColumn<QString>("message");
        const QDate start(2024, 1, 1);
        RecurringRule rule = makeRule(1, RecurringPeriod::Monthly, start, 31);
        rule.item = u"  "_s;
        QTest::newRow("no item") << rule << u"请填写项目。"_s;
        rule.item = QString(51, u'项');
        QTest::newRow("item too long") << rule << u"项目名称不能超过50个字符。"_s;
        QTest::newRow("day 32") << makeRule(1, RecurringPeriod::Monthly, start, 32)
                                << u"日期必须在1到31日之间。"_s;
        QTest::newRow("Feb 30") << makeRule(1, RecurringPeriod::Yearly, start, 30, 2)
                                << u"日期必须在1到29日之间。"_s;
        QTest::newRow("weekday 8") << makeRule(1, RecurringPeriod::Weekly, start, 8) << u"请选择星期几。"_s;
        QTest::newRow("end before start")
            << makeRule(1, RecurringPeriod::Monthly, start, 1, 1, start.addDays(-1))
            << u"结束日期不能早于开始日期。"_s;
    }

    void invalidRulesAreRefused()
    {
        QFETCH(RecurringRule, rule);
        QFETCH(QString, message);
        rule.userId = m_me;
        try {
            m_recurring->addRule(rule);
            QFAIL("the rule was stored");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(m_recurring->rules(m_me).isEmpty());
    }

    void amountsAreReadAsCents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("message");
        QTest::newRow("half up at the cent") << u"2.675"_s << qint64(268) << QString();
        QTest::newRow("largest accepted") << u"70368744177663.99"_s << qint64(7036874417766399) << QString();
        QTest::newRow("above the largest")
            << u"70368744177664"_s << qint64(0) << u"金额太大：能接受的最大金额是70368744177663.99。"_s;
        QTest::newRow("empty") << QString() << qint64(0) << u"请填写金额。"_s;
        QTest::newRow("sign") << u"-5"_s << qint64(0)
                              << u"金额“-5”无效：金额只能由数字0到9和一个小数点组成，如“20.5”。"_s;
    }

    void amountsAreReadAsCents()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, cents);
        QFETCH(QString, message);
        try {
            QCOMPARE(requireRuleAmount(typed).value(), cents);
            QVERIFY(message.isEmpty());
        } catch (const AppError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // A rule on the 31st found three months late: each month once, in order, each an ordinary entry
    // under the smallest free id; posted again, nothing changes, and the next login offers nothing.
    void missedMonthsArePostedOnceEach()
    {
        for (int i = 0; i < 3; ++i)
            m_store->addEntry(makeEntry(m_me, Expense, QDate(2024, 1, 2), u"早餐"_s, 5));
        QVERIFY(deleteEntryById(*m_db, 2, m_me));
        RecurringRule rule = makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 31), 31);
        rule.id = m_recurring->addRule(rule);
        m_recurring->addRule(makeRule(m_other, RecurringPeriod::Monthly, QDate(2024, 1, 1), 1));

        const QList<DueOccurrence> due = m_recurring->due(m_me, QDate(2024, 4, 30));
        QCOMPARE(dueTexts(due), (QStringList{u"房租 2024-01-31"_s, u"房租 2024-02-29"_s, u"房租 2024-03-31"_s,
                                             u"房租 2024-04-30"_s}));
        QList<int> ids;
        for (const DueOccurrence &o : due)
            ids << m_recurring->post(m_me, o.rule.id, o.due).value_or(-1);
        QCOMPARE(ids, (QList<int>{2, 4, 5, 6}));
        QCOMPARE(m_recurring->post(m_me, rule.id, QDate(2024, 2, 29)), std::nullopt);
        QVERIFY(m_recurring->due(m_me, QDate(2024, 4, 30)).isEmpty());
        QCOMPARE(dueTexts(m_recurring->due(m_me, QDate(2024, 5, 31))), QStringList{u"房租 2024-05-31"_s});

        const QList<Entry> entries = entriesOf(m_me);
        QCOMPARE(entries.size(), 6);
        const Entry &february = entries.at(3);
        QCOMPARE(february.id, 4);
        QCOMPARE(february.date, QDate(2024, 2, 29));
        QCOMPARE(february.item, u"房租"_s);
        QCOMPARE(february.money, 2500.0);
        QCOMPARE(february.remark, u"每月房租"_s);
        QCOMPARE(*m_store->rangeDaySums(m_me, QDate(2024, 2, 29), QDate(2024, 2, 29)).value(0).expenseCents,
                 CentsTotal(Cents(250000)));
    }

    // What the user changed before posting is booked; the record stays with the due date, so the
    // date the entry went to does not matter for what is offered next.
    void anEditedOccurrenceIsBookedAsChanged()
    {
        const int rule =
            m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 3, 10), 10));
        const PostedContent changed{QDate(2024, 3, 12), u"房租和水费"_s, Cents(260050), u"三月"_s};
        QCOMPARE(m_recurring->post(m_me, rule, QDate(2024, 3, 10), changed), std::optional<int>(1));
        const Entry entry = entriesOf(m_me).value(0);
        QCOMPARE(entry.date, QDate(2024, 3, 12));
        QCOMPARE(entry.item, u"房租和水费"_s);
        QCOMPARE(Cents::amountText(entry.money), u"2600.50"_s);
        QCOMPARE(entry.remark, u"三月"_s);
        QCOMPARE(postingsOf(m_path), QStringList{u"%1|2024-03-10|1|0"_s.arg(rule)});
        QVERIFY(m_recurring->due(m_me, QDate(2024, 4, 9)).isEmpty());
    }

    // A skipped date is recorded and not offered again; deciding it twice, or posting it after the
    // skip, writes nothing. Dates left undecided before it are still offered.
    void aSkippedDateIsNotOfferedAgain()
    {
        const int rule = m_recurring->addRule(makeRule(m_me, RecurringPeriod::Weekly, QDate(2024, 1, 1), 1));
        QVERIFY(m_recurring->skip(m_me, rule, QDate(2024, 1, 8)));
        QVERIFY(!m_recurring->skip(m_me, rule, QDate(2024, 1, 8)));
        QCOMPARE(m_recurring->post(m_me, rule, QDate(2024, 1, 8)), std::nullopt);
        QCOMPARE(dueTexts(m_recurring->due(m_me, QDate(2024, 1, 15))),
                 (QStringList{u"房租 2024-01-01"_s, u"房租 2024-01-15"_s}));
        QVERIFY(entriesOf(m_me).isEmpty());
        QCOMPARE(postingsOf(m_path), QStringList{u"%1|2024-01-08|NULL|1"_s.arg(rule)});
    }

    // Deleting a posted entry, by this program or by another one that knows nothing of postings,
    // keeps its date decided and forgets the entry, so that an entry taking the id later is not
    // taken for the posted one.
    void aDeletedPostingIsNotPostedAgain()
    {
        const int rule = m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 5), 5));
        QCOMPARE(m_recurring->post(m_me, rule, QDate(2024, 1, 5)), std::optional<int>(1));
        QCOMPARE(m_recurring->post(m_me, rule, QDate(2024, 2, 5)), std::optional<int>(2));
        QVERIFY(m_store->deleteEntries(
            {ShownEntry{1, Expense, QDate(2024, 1, 5), u"房租"_s, u"2500.00"_s, u"每月房租"_s}}, m_me));
        QVERIFY(deleteEntryById(*m_db, 2, m_me));
        m_store->addEntry(makeEntry(m_me, Expense, QDate(2024, 2, 6), u"别的"_s, 1));
        QCOMPARE(postingsOf(m_path),
                 (QStringList{u"%1|2024-01-05|NULL|0"_s.arg(rule), u"%1|2024-02-05|NULL|0"_s.arg(rule)}));
        QCOMPARE(dueTexts(m_recurring->due(m_me, QDate(2024, 3, 4))), QStringList());
    }

    // Only rules marked 自动记入 post at a login; a rule without it stays offered.
    void automaticRulesPostAlone()
    {
        RecurringRule salary = makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 25), 25);
        salary.item = u"工资"_s;
        salary.type = Income;
        salary.autoPost = true;
        m_recurring->addRule(salary);
        m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 1), 1));

        QCOMPARE(dueTexts(m_recurring->postAutomatic(m_me, QDate(2024, 2, 25))),
                 (QStringList{u"工资 2024-01-25"_s, u"工资 2024-02-25"_s}));
        QCOMPARE(dueTexts(m_recurring->due(m_me, QDate(2024, 2, 25))),
                 (QStringList{u"房租 2024-01-01"_s, u"房租 2024-02-01"_s}));
        const QList<Entry> entries = entriesOf(m_me);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).type, int(Income));
        QVERIFY(m_recurring->postAutomatic(m_me, QDate(2024, 2, 25)).isEmpty());
    }

    // A rule given a new rhythm after some of its dates were booked: the new rhythm's dates up to
    // the last booked one count as done, so nothing is booked twice; the later ones are offered.
    void aNewRhythmDoesNotBookBookedMonthsAgain_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("another day") << QDate(2024, 1, 1) << int(RecurringPeriod::Monthly) << 5
                                     << QStringList{u"房租 2024-04-05"_s, u"房租 2024-05-05"_s};
        QTest::newRow("an earlier start")
            << QDate(2023, 11, 1) << int(RecurringPeriod::Monthly) << 1 << QStringList{u"房租 2024-05-01"_s};
        QTest::newRow("weekly") << QDate(2024, 1, 1) << int(RecurringPeriod::Weekly) << 1
                                << QStringList{u"房租 2024-04-08"_s, u"房租 2024-04-15"_s,
                                               u"房租 2024-04-22"_s, u"房租 2024-04-29"_s};
    }

    void aNewRhythmDoesNotBookBookedMonthsAgain()
    {
        QFETCH(QDate, start);
        QFETCH(int, period);
        QFETCH(int, day);
        QFETCH(QStringList, offered);
        RecurringRule rule = makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 1), 1);
        rule.autoPost = true;
        rule.id = m_recurring->addRule(rule);
        QCOMPARE(m_recurring->postAutomatic(m_me, QDate(2024, 4, 1)).size(), 4);
        rule.start = start;
        rule.period = RecurringPeriod(period);
        rule.day = day;
        rule.autoPost = false;
        m_recurring->updateRule(rule);
        QCOMPARE(dueTexts(m_recurring->due(m_me, QDate(2024, 5, 5))), offered);
        QCOMPARE(entriesOf(m_me).size(), 4);
        // Changing anything but the rhythm leaves an earlier date left open offered.
        RecurringRule renamed = makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 9), 9);
        renamed.id = m_recurring->addRule(renamed);
        QVERIFY(m_recurring->skip(m_me, renamed.id, QDate(2024, 2, 9)));
        renamed.item = u"水费"_s;
        m_recurring->updateRule(renamed);
        QVERIFY(dueTexts(m_recurring->due(m_me, QDate(2024, 2, 9))).contains(u"水费 2024-01-09"_s));
    }

    // A rule changed or removed after its dates were listed: posting them is refused, nothing
    // is written. A rule of another user is not this user's to post.
    void aChangedOrRemovedRuleRefusesItsOldDates()
    {
        RecurringRule rule = makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 5), 5);
        rule.id = m_recurring->addRule(rule);
        rule.day = 6;
        m_recurring->updateRule(rule);
        QVERIFY_THROWS_EXCEPTION(AppError, m_recurring->post(m_me, rule.id, QDate(2024, 1, 5)));
        QVERIFY_THROWS_EXCEPTION(AppError, m_recurring->skip(m_me, rule.id, QDate(2024, 1, 5)));
        QVERIFY_THROWS_EXCEPTION(AppError, m_recurring->post(m_other, rule.id, QDate(2024, 1, 6)));
        m_recurring->removeRule(m_me, rule.id);
        QVERIFY_THROWS_EXCEPTION(AppError, m_recurring->post(m_me, rule.id, QDate(2024, 1, 6)));
        QVERIFY_THROWS_EXCEPTION(AppError, m_recurring->updateRule(rule));
        QVERIFY(entriesOf(m_me).isEmpty());
        QCOMPARE(postingsOf(m_path), QStringList());
    }

    // Rules go with their user and records with their rule, with or without foreign keys.
    void rulesGoWithTheirUser()
    {
        const int mine = m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 5), 5));
        const int theirs =
            m_recurring->addRule(makeRule(m_other, RecurringPeriod::Monthly, QDate(2024, 1, 5), 5));
        m_recurring->post(m_me, mine, QDate(2024, 1, 5));
        m_recurring->skip(m_other, theirs, QDate(2024, 1, 5));
        m_db->exec(u"PRAGMA foreign_keys = OFF"_s);
        m_store->deleteUser(m_other);
        m_db->exec(u"PRAGMA foreign_keys = ON"_s);
        QCOMPARE(rowsAsText(m_path, u"SELECT ruleid FROM qinghe_recurring_rules"_s),
                 QStringList{QString::number(mine)});
        QCOMPARE(postingsOf(m_path), QStringList{u"%1|2024-01-05|1|0"_s.arg(mine)});
        m_recurring->removeRule(m_me, mine);
        QCOMPARE(postingsOf(m_path), QStringList());
        QCOMPARE(entriesOf(m_me).size(), 1);
    }

    // The restore's rebuild carries rules and records; a posting whose entry did not come along
    // keeps its date decided without a reference. A backup from before recurring entries restores
    // to empty tables that work.
    void aRestoreCarriesRulesAndPostings()
    {
        RecurringRule rule =
            makeRule(m_me, RecurringPeriod::Yearly, QDate(2024, 2, 29), 29, 2, QDate(2030, 1, 1));
        rule.autoPost = true;
        rule.id = m_recurring->addRule(rule);
        const int weekly =
            m_recurring->addRule(makeRule(m_other, RecurringPeriod::Weekly, QDate(2024, 1, 1), 3));
        m_recurring->postAutomatic(m_me, QDate(2025, 3, 1));
        m_recurring->skip(m_other, weekly, QDate(2024, 1, 3));
        const auto content = [this] {
            return rowsAsText(
                m_path, u"SELECT 'rule', ruleid, userid, listtype, theitem, cents, theexp, startdate,"
                        " period, dueday, duemonth, quote(enddate), autopost FROM qinghe_recurring_rules"
                        " UNION ALL SELECT 'posting', ruleid, duedate, quote(listid), skipped, NULL,"
                        " NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM qinghe_recurring_postings"
                        " ORDER BY 1, 2, 3"_s);
        };
        const QStringList backedUp = content();
        QCOMPARE(backedUp.size(), 5);
        const QString backup = m_dir.filePath(u"b.qhbak"_s);
        m_store->backupTo(backup, m_dir.filePath(u"db_temp.mdb"_s));
        m_recurring->removeRule(m_me, rule.id);
        m_recurring->removeRule(m_other, weekly);

        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s), m_dir.filePath(u"db_before.mdb"_s));
        QCOMPARE(content(), backedUp);
        QCOMPARE(ledgerSchema(*m_db), newLedgerSchema());
        // The triggers came back too.
        QVERIFY(deleteEntryById(*m_db, 1, m_me));
        QCOMPARE(postingsOf(m_path).first(), u"%1|2024-02-29|NULL|0"_s.arg(rule.id));

        // A candidate whose posting points at an entry of someone else: the reference is dropped.
        {
            LedgerDatabase older(u"older"_s);
            older.open(backup);
            older.exec(u"PRAGMA foreign_keys = OFF"_s);
            older.exec(u"DROP TRIGGER qinghe_recurring_entry_gone"_s);
            older.exec(u"DELETE FROM listgd WHERE listid = 2"_s);
            older.exec(u"INSERT INTO listgd VALUES(2, 1, 2, '2024-01-01', 'x', 1, '')"_s);
        }
        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s), m_dir.filePath(u"db_before.mdb"_s));
        QCOMPARE(postingsOf(m_path).at(1), u"%1|2025-02-28|NULL|0"_s.arg(rule.id));

        {
            LedgerDatabase older(u"older"_s);
            older.open(backup);
            for (const char *sql :
                 {"DROP TRIGGER qinghe_recurring_entry_moved", "DROP TRIGGER qinghe_recurring_user_gone",
                  "DROP TRIGGER qinghe_recurring_rule_gone", "DROP TABLE qinghe_recurring_postings",
                  "DROP TABLE qinghe_recurring_rules", "DELETE FROM qinghe_steps WHERE name = 'recurring'"})
                older.exec(QString::fromLatin1(sql));
        }
        m_store->restoreFrom(backup, m_dir.filePath(u"db_temp.mdb"_s), m_dir.filePath(u"db_before.mdb"_s));
        QVERIFY(m_recurring->rules(m_me).isEmpty());
        QCOMPARE(postingsOf(m_path), QStringList());
        const int again =
            m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2024, 1, 5), 5));
        QVERIFY(m_recurring->post(m_me, again, QDate(2024, 1, 5)));
    }

    // A process posting many due dates, killed at random moments and run again as the next login
    // would: every (rule, due date) is posted exactly once, each entry has its record and each
    // record its entry. QINGHE_RECURRING_KILLS sets the number of kills (8 by default), QINGHE_SEED
    // the seed.
    void aKillWhilePostingPostsNothingTwiceAndNothingHalf()
    {
        const QDate today(2024, 12, 31);
        int expected = 0;
        for (int day = 28; day <= 31; ++day) {
            RecurringRule rule = makeRule(1, RecurringPeriod::Monthly, QDate(2010, 1, day), day);
            rule.userId = m_me;
            rule.item = u"月%1"_s.arg(day);
            rule.autoPost = true;
            m_recurring->addRule(rule);
            expected += int(dueDates(rule, rule.start, today).size());
        }
        RecurringRule weekly = makeRule(m_me, RecurringPeriod::Weekly, QDate(2020, 1, 1), 5);
        weekly.item = u"周五"_s;
        weekly.autoPost = true;
        m_recurring->addRule(weekly);
        expected += int(dueDates(weekly, weekly.start, today).size());
        // Asked at the login but never posted by itself.
        m_recurring->addRule(makeRule(m_me, RecurringPeriod::Monthly, QDate(2000, 1, 1), 1));
        cleanup();

        const int runs = qEnvironmentVariableIsSet("QINGHE_RECURRING_KILLS")
                             ? qEnvironmentVariableIntValue("QINGHE_RECURRING_KILLS")
                             : 8;
        const quint32 seed = qEnvironmentVariableIsSet("QINGHE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QINGHE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("recurring kill loop seed %u (QINGHE_SEED=%u runs it again)", seed, seed);
        QRandomGenerator random(seed);
        const auto check = [&](const QString &when) {
            QCOMPARE(integrityOf(m_path), u"ok"_s);
            const QStringList keys =
                rowsAsText(m_path, u"SELECT ruleid || ' ' || duedate FROM qinghe_recurring_postings"_s);
            QVERIFY2(QSet<QString>(keys.begin(), keys.end()).size() == keys.size(), qPrintable(when));
            // No entry without its record, no record without its entry, each to its rule's item and date.
            QCOMPARE(rowsAsText(m_path,
                                u"SELECT count(*) FROM listgd WHERE listid NOT IN"
                                " (SELECT listid FROM qinghe_recurring_postings WHERE listid IS NOT NULL)"_s),
                     QStringList{u"0"_s});
            QCOMPARE(rowsAsText(m_path,
                                u"SELECT count(*) FROM qinghe_recurring_postings p LEFT JOIN listgd l"
                                " USING(listid) JOIN qinghe_recurring_rules r USING(ruleid)"
                                " WHERE l.listid IS NULL OR l.thedate <> p.duedate OR l.theitem <> r.theitem"
                                " OR p.skipped <> 0"_s),
                     QStringList{u"0"_s});
        };
        int kills = 0, inside = 0, posted = 0;
        for (int run = 0; run < runs; ++run) {
            QProcess loop;
            loop.start(QStringLiteral(QINGHE_RECURRING_LOOP), {m_dir.path(), today.toString(Qt::ISODate)});
            QVERIFY2(loop.waitForStarted(), qPrintable(loop.errorString()));
            // Killed after a random number of commits and up to 30 ms more, a posting's time on a
            // busy machine: the kills land anywhere in the writing of the next ones, and never after
            // the last, whatever the machine's speed.
            const int commits = int(random.bounded(1, 60));
            int seen = 0;
            while (seen < commits && loop.waitForReadyRead(30000))
                seen += int(loop.readAll().count("posted"));
            QThread::usleep(random.bounded(30000));
            if (loop.state() != QProcess::Running) break;
            loop.kill();
            QVERIFY(loop.waitForFinished());
            ++kills;
            if (QFile::exists(m_path + u"-journal"_s)) ++inside;
            check(u"run %1"_s.arg(run));
            if (QTest::currentTestFailed()) return;
            const int now = rowsAsText(m_path, u"SELECT count(*) FROM listgd"_s).value(0).toInt();
            QVERIFY2(now >= posted + seen, "a kill took back what was committed");
            posted = now;
        }
        QProcess last;
        last.start(QStringLiteral(QINGHE_RECURRING_LOOP), {m_dir.path(), today.toString(Qt::ISODate)});
        QVERIFY(last.waitForFinished(600000));
        QVERIFY2(last.exitCode() == 0, last.readAllStandardError().constData());
        check(u"the last run"_s);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(rowsAsText(m_path, u"SELECT count(*) FROM qinghe_recurring_postings"_s),
                 QStringList{QString::number(expected)});
        qInfo("%d kills, %d inside a write, %d of %d posted before the last run", kills, inside, posted,
              expected);
        // The kills landed in the middle of the posting, not after it.
        QVERIFY(kills > 0 && posted < expected);
    }
};

QTEST_MAIN(TestRecurring)
#include "test_recurring.moc"
