/*
 * Exercises the ledger's storage layer (LedgerDatabase, LedgerStore and the backup and file
 * helpers) through Qt Test, each case on a fresh ledger that init() makes and cleanup() drops.
 * Most cases act through the store and then check the stored rows on a separate connection, so the
 * check sees what another program would see. Other writers are played by SecondConnection, raw SQL
 * or a second LedgerStore, to cover id reuse, stale rows, locks, restores and schema upgrades.
 * Cases about the embedded file's bytes, journal, permissions and upgrades skip when the run
 * targets a server. readsMatchWhatQtSqlReads and others compare the store's reads with rows read
 * value by value through Qt SQL.
 */
#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/enginestatement.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Cases about the embedded file itself (its bytes, journal, locks, PRAGMAs and upgrades of its
// schema) say so: the run against the server passes them by.
#define EMBEDDED_ONLY()                                                                                      \
    if (testsOnServer()) QSKIP("about the embedded file")

// A second connection, as another program on the same ledger would have.
struct SecondConnection {
    // Named "second" so it can be open beside the main connection; it opens whatever m_path holds,
    // a file path or a server connection string.
    explicit SecondConnection(const QString &where) : db(QStringLiteral("second")) { openLedger(db, where); }
    LedgerDatabase db;
};

// The row a list shows for an entry.
ShownEntry shownOf(const Entry &e)
{
    // The amount goes through Cents::amountText, so the row holds the amount as a list would show
    // it rather than the stored double; the stale checks below are given this shown form.
    return ShownEntry{e.id, e.type, e.date, e.item, Cents::amountText(e.money), e.remark};
}

// Each entry's id, item and amount, read on a connection of its own so that no cache can answer.
QStringList storedSummary(const QString &path)
{
    // Named "reader" so it can stand beside the main and "second" connections; its rows come
    // straight from the engine, not through the store.
    LedgerDatabase db(QStringLiteral("reader"));
    openLedger(db, path);
    QSqlQuery q(db.connection());
    // qFatal ends the whole run, since no case that relies on this read can decide anything
    // without it.
    if (!q.exec(QStringLiteral("SELECT listid, theitem, themoney, theexp FROM listgd ORDER BY listid")))
        qFatal("cannot read the ledger: %s", qPrintable(q.lastError().text()));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(q.value(0).toString(), q.value(1).toString(),
                         Cents::amountText(q.value(2).toDouble()), q.value(3).toString());
    return rows;
}

// An entry as text, its amount to the last bit and whether its texts are null: what two reads of
// the same rows must agree on.
QString entryText(const Entry &e)
{
    // The amount is written with 17 significant digits, enough for any double to read back to the
    // same bits, so two amounts differing in the last bit give different texts. An invalid date
    // becomes "invalid" instead of passing through toSql. The last field holds two flags, N for a
    // null text and - otherwise, first for the item and then for the remark, because null and
    // empty texts print alike in the fields before it.
    return QStringList{QString::number(e.id),
                       QString::number(e.type),
                       QString::number(e.userId),
                       e.date.isValid() ? dates::toSql(e.date) : QStringLiteral("invalid"),
                       e.item,
                       QString::number(e.money, 'g', 17),
                       e.remark,
                       (e.item.isNull() ? u"N"_s : u"-"_s) + (e.remark.isNull() ? u"N"_s : u"-"_s)}
        .join(QLatin1Char('|'));
}

// The entries of a statement read through Qt SQL, value by value, as the store read them before.
QStringList readThroughQtSql(LedgerDatabase &db, const QString &where, std::initializer_list<QVariant> values)
{
    // The statement is the fixed column list plus the caller's WHERE and ORDER BY; values are
    // bound in order, and each row becomes an Entry through the lambda.
    const QList<Entry> entries = db.select(
        QStringLiteral("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd ") +
            where,
        values, [](const QSqlQuery &q) {
            // Columns are read by position and must follow the SELECT list: id, type, user, date,
            // item, amount, remark.
            return Entry{q.value(0).toInt(),    q.value(1).toInt(),
                         q.value(2).toInt(),    dates::fromSql(q.value(3).toString()),
                         q.value(4).toString(), q.value(5).toDouble(),
                         q.value(6).toString()};
        });
    QStringList texts;
    for (const Entry &e : entries)
        texts << entryText(e);
    return texts;
}

// Gives the same text form as readThroughQtSql, so the two lists compare element by element.
QStringList entryTexts(const QList<Entry> &entries)
{
    QStringList texts;
    for (const Entry &e : entries)
        texts << entryText(e);
    return texts;
}

} // namespace

// Qt Test runs each private slot as a case, calling init() before and cleanup() after every one,
// so each case starts on a ledger of its own; a slot ending in _data feeds rows to the case of the
// same name.
class TestStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path; // the file, or on the server the connection string

    // Built in init() once m_path is ready and destroyed in cleanup(); some cases close it and
    // open it again on the same path.
    std::unique_ptr<LedgerDatabase> m_db;
    // Built on *m_db, and reset before it in cleanup().
    std::unique_ptr<LedgerStore> m_store;

private Q_SLOTS:
    void initTestCase()
    {
        // A run against the server needs QINGHE_TEST_SERVER set; failing here, in initTestCase,
        // stops the run once instead of letting every case fail on its own.
        if (testsOnServer())
            QVERIFY2(!qEnvironmentVariableIsEmpty("QINGHE_TEST_SERVER"),
                     "QINGHE_TEST_SERVER names no server: run through ./test.sh or tools/test-server.sh run");
    }

    void init()
    {
        // The temporary folder belongs to the test object, so every case's files live in it and go
        // when the object does.
        QVERIFY(m_dir.isValid());
        if (testsOnServer()) {
            // On the server each case gets a ledger from freshServerLedger, and m_path holds its
            // connection string.
            m_path = freshServerLedger(QStringLiteral("store_test"));
        } else {
            m_path = m_dir.filePath(QStringLiteral("db.mdb"));
            // The file is removed first because createFile refuses a path that already holds a
            // ledger, as creationLeavesNothingBehindWhenItFails checks.
            QFile::remove(m_path);
            LedgerDatabase::createFile(m_path);
        }
        m_db = std::make_unique<LedgerDatabase>();
        // openLedger from the fixtures opens the file and the server alike.
        openLedger(*m_db, m_path);
        m_store = std::make_unique<LedgerStore>(*m_db);
    }

    void cleanup()
    {
        // The store goes first, before the database it was built on.
        m_store.reset();
        m_db.reset();
    }

    void newLedgerHasTheSchema()
    {
        EMBEDDED_ONLY();
        // Read on a connection of its own, so the schema comes from the ledger as stored.
        SecondConnection other(m_path);
        QSqlQuery q(other.db.connection());
        QVERIFY(q.exec(QStringLiteral("SELECT name FROM pragma_table_info('listgd') ORDER BY cid")));
        QStringList columns;
        while (q.next())
            columns << q.value(0).toString();
        QCOMPARE(columns, QStringList({u"listid"_s, u"listtype"_s, u"userid"_s, u"thedate"_s, u"theitem"_s,
                                       u"themoney"_s, u"theexp"_s}));
        QVERIFY(q.exec(QStringLiteral("SELECT name FROM pragma_table_info('usergd') ORDER BY cid")));
        columns.clear();
        while (q.next())
            columns << q.value(0).toString();
        QCOMPARE(columns, QStringList({u"userid"_s, u"username"_s, u"pass"_s}));
        // The first foreign key of listgd must point at usergd's userid and cascade on both update
        // and delete; deletingAUserDeletesTheirEntries depends on the delete half.
        QVERIFY(q.exec(QStringLiteral("SELECT \"table\", \"from\", \"to\", on_update, on_delete"
                                      " FROM pragma_foreign_key_list('listgd')")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("usergd"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("userid"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("CASCADE"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("CASCADE"));
        // A new ledger holds no rows in either table.
        for (const char *table : {"listgd", "usergd"}) {
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        // user_version carries the schema version; the upgrade cases below set it lower and expect
        // it back at kSchemaVersion.
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), LedgerDatabase::kSchemaVersion);
    }

    void deletingAUserDeletesTheirEntries()
    {
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate day(2011, 4, 5);
        m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("房租"), 800));
        m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("工资"), 3000));
        const int kept = m_store->addEntry(makeEntry(bob, Expense, day, QStringLiteral("书籍及音像"), 20.5));
        // Alice's two entries must go with her through the cascade, leaving only bob's entry.
        m_store->deleteUser(alice);

        // Read on another connection, so the cascade is seen as stored and not as the store
        // reports it.
        SecondConnection other(m_path);
        QSqlQuery q(other.db.connection());
        QVERIFY(q.exec(QStringLiteral("SELECT listid FROM listgd")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), kept);
        QVERIFY(!q.next());
    }

    // The engine itself refuses what the columns cannot hold, whoever writes.
    void engineEnforcesColumnLimits_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("message");
        // The columns are listid, listtype, userid, thedate, theitem, themoney and theexp; userid
        // 1 is the user the case adds before running each statement.
        const QString insertEntry = QStringLiteral("INSERT INTO listgd VALUES(?, ?, 1, ?, ?, ?, '')");
        // Fifty-one characters, one beyond the limit the message names; each counts as one
        // character whatever its byte length.
        const QString item51(51, QChar(u'项'));
        QTest::newRow("item of 51 characters")
            << insertEntry << QVariantList{1, 1, u"2011-04-05"_s, item51, 1.0}
            << QStringLiteral("项目名称不能超过50个字符");
        QTest::newRow("amount as text")
            << insertEntry << QVariantList{1, 1, u"2011-04-05"_s, u"x"_s, u"abc"_s} << QStringLiteral("金额");
        QTest::newRow("negative amount")
            << insertEntry << QVariantList{1, 1, u"2011-04-05"_s, u"x"_s, -1.5} << QStringLiteral("金额");
        // 256 is the first value that does not fit in one byte.
        QTest::newRow("record type beyond a byte")
            << insertEntry << QVariantList{1, 256, u"2011-04-05"_s, u"x"_s, 1.0}
            << QStringLiteral("记录类型");
        // February 30 has the ISO shape but is no day, and 2011/4/5 is the display shape, so the
        // engine must refuse both.
        QTest::newRow("impossible date")
            << insertEntry << QVariantList{1, 1, u"2011-02-30"_s, u"x"_s, 1.0} << QStringLiteral("日期");
        QTest::newRow("date in display form")
            << insertEntry << QVariantList{1, 1, u"2011/4/5"_s, u"x"_s, 1.0} << QStringLiteral("日期");
        // User 9 does not exist, so the foreign key refuses the row.
        QTest::newRow("entry of no user")
            << QStringLiteral("INSERT INTO listgd VALUES(?, ?, 9, ?, ?, ?, '')")
            << QVariantList{1, 1, u"2011-04-05"_s, u"x"_s, 1.0} << QStringLiteral("用户");
        QTest::newRow("user name of 51 characters")
            << QStringLiteral("INSERT INTO usergd VALUES(5, ?, '')")
            << QVariantList{QString(51, QChar(u'名'))} << QStringLiteral("用户名不能超过50个字符");
        QTest::newRow("pass of 51 characters")
            << QStringLiteral("INSERT INTO usergd VALUES(5, 'x', ?)")
            << QVariantList{QString(51, QChar(u'a'))} << QStringLiteral("密码不能超过50个字符");
    }

    void engineEnforcesColumnLimits()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QString, message);
        // Gives user 1 for the rows that name it; on an empty ledger the first user id is 1, as
        // userIdsFillTheFirstGap checks.
        m_store->addUser(QStringLiteral("one"), QString());
        // A raw query on the main connection, past the store, so whatever refuses the row is the
        // engine itself.
        QSqlQuery q(m_db->connection());
        QVERIFY(q.prepare(sql));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        QVERIFY(!q.exec());
        // describeSqlError turns the Qt error into text; only the given piece must appear in it,
        // and the whole text is printed when it does not.
        QVERIFY2(describeSqlError(q.lastError()).contains(message),
                 qPrintable(describeSqlError(q.lastError())));
    }

    void limitsReachTheUserAsClearMessages()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        try {
            // Fifty-one characters, one beyond the limit, so addEntry must throw.
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QString(51, QChar(u'a')), 1));
            QFAIL("an item of 51 characters was stored");
        } catch (const AppError &e) {
            // The sentence alone, without the engine's words.
            QCOMPARE(e.message(), QStringLiteral("项目名称不能超过50个字符。"));
        }
        // The refused add stored nothing.
        QVERIFY(m_store->dayEntries(user, Expense, QDate(2011, 4, 5)).isEmpty());
        // Exactly 50 characters is accepted and stored.
        m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QString(50, QChar(u'a')), 1));
        QCOMPARE(m_store->dayEntries(user, Expense, QDate(2011, 4, 5)).size(), 1);
        // A failed add leaves no transaction open behind it.
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("b"), 2)), 2);
    }

    void quotesAreStoredUnchanged()
    {
        const QString name = QStringLiteral("O'Brien \"老王\"");
        const int user = m_store->addUser(name, QString());
        // An item shaped like SQL, with doubled quotes, a statement separator and a comment
        // marker, must come back as typed while listgd stays in place.
        const QString item = QStringLiteral("it's ''; DROP TABLE listgd; --");
        // Quotes of both kinds, a backslash and a percent sign must also survive unchanged in the
        // remark.
        const QString remark = QStringLiteral("丈母娘给的 'a' \"b\" \\ %");
        m_store->addEntry(makeEntry(user, Income, QDate(2011, 4, 26), item, 288.8, remark));
        const QList<Entry> day = m_store->dayEntries(user, Income, QDate(2011, 4, 26));
        QCOMPARE(day.size(), 1);
        QCOMPARE(day[0].item, item);
        QCOMPARE(day[0].remark, remark);
        // 288.8 is compared exactly as a double, so the stored amount must read back without
        // change.
        QCOMPARE(day[0].money, 288.8);
        QCOMPARE(m_store->user(user)->name, name);
    }

    void emptyTextsStayEmptyNotNull()
    {
        // A name of three spaces is kept as is, not trimmed.
        const int user = m_store->addUser(QStringLiteral("   "), QString());
        // Both the item and the remark are null QStrings here.
        m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QString(), 1, QString()));
        QSqlQuery q(m_db->connection());
        // IS NULL yields 0 or 1, so the check reads how each text is stored in the engine,
        // whatever Qt would make of an empty value.
        QVERIFY(q.exec(
            QStringLiteral("SELECT theitem IS NULL, theexp IS NULL, (SELECT pass FROM usergd) FROM listgd")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toInt(), 0);
        // The password, passed as a null QString, must be stored as an empty string.
        QCOMPARE(q.value(2).toString(), QString(u""_s));
        QCOMPARE(m_store->user(user)->name, QStringLiteral("   "));
    }

    void rangesCompareChronologically()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        // Added latest first, across a change from one-digit to two-digit months and into a new
        // year, so any ordering that is not by date would show.
        const QList<QDate> days = {QDate(2012, 1, 1), QDate(2011, 10, 1), QDate(2011, 5, 1),
                                   QDate(2011, 4, 30), QDate(2011, 4, 5)};
        for (QDate d : days)
            m_store->addEntry(makeEntry(user, Expense, d, QStringLiteral("x"), 1));
        // Collects only the date of each day's totals; rangeDaySums gives one row for each day
        // that has entries.
        const auto daysOf = [&](QDate from, QDate to) {
            QList<QDate> listed;
            for (const DayTotals &day : m_store->rangeDaySums(user, from, to))
                listed.append(day.date);
            return listed;
        };
        // Both ends are inclusive: 2011-04-30 and 2012-01-01 are listed, and 2011-04-05, before
        // the start, is not.
        QCOMPARE(
            daysOf(QDate(2011, 4, 30), QDate(2012, 1, 1)),
            QList<QDate>({QDate(2011, 4, 30), QDate(2011, 5, 1), QDate(2011, 10, 1), QDate(2012, 1, 1)}));
        QCOMPARE(daysOf(QDate(2011, 5, 1), QDate(2011, 10, 1)),
                 QList<QDate>({QDate(2011, 5, 1), QDate(2011, 10, 1)}));
        // A range that falls between entries lists nothing.
        QVERIFY(daysOf(QDate(2011, 10, 2), QDate(2011, 12, 31)).isEmpty());
    }

    void entryIdsReuseTheSmallestFreeId()
    {
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate day(2011, 4, 5);
        // nextEntryId reports the id the next add will take; on an empty table it is 1.
        QCOMPARE(m_store->nextEntryId(), 1);
        QCOMPARE(m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("a"), 1)), 1);
        QCOMPARE(m_store->addEntry(makeEntry(bob, Income, day, QStringLiteral("b"), 1)), 2);
        QCOMPARE(m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("c"), 1)), 3);
        QCOMPARE(m_store->nextEntryId(), 4);
        // Ids are unique over every user: bob's freed id is the next one for alice too.
        QVERIFY(deleteEntryById(*m_db, 2, bob));
        // With 1 and 3 in use, the smallest free id is 2, whoever held it before.
        QCOMPARE(m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("d"), 1)), 2);
        // The highest id freed is taken again before going higher.
        QVERIFY(deleteEntryById(*m_db, 3, alice));
        // Ids 1 and 2 are in use and 3 is free, so the next id is 3, not 4.
        QCOMPARE(m_store->nextEntryId(), 3);
        QVERIFY(deleteEntryById(*m_db, 1, alice));
        // Freeing 1 leaves 1 and 3 free; the adds take 1, then 3, then 4 once no gap is left.
        QCOMPARE(m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("e"), 1)), 1);
        QCOMPARE(m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("f"), 1)), 3);
        QCOMPARE(m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("g"), 1)), 4);
    }

    void anIdFreedByAnotherProgramIsUsed()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        for (int i = 0; i < 5; ++i)
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        {
            // Another program on the same ledger, with a store of its own, inside a block so it
            // closes before the main store adds again.
            SecondConnection other(m_path);
            LedgerStore otherStore(other.db);
            QVERIFY(deleteEntryById(other.db, 3, user));
            // The other store also finds the freed 3 at once.
            QCOMPARE(otherStore.addEntry(makeEntry(user, Expense, QDate(2011, 4, 6), QStringLiteral("y"), 1)),
                     3);
            QVERIFY(deleteEntryById(other.db, 2, user));
        }
        // Ids 1, 3, 4 and 5 are in use after the other program's changes; the main store must find
        // the 2 it freed and not rely on an id worked out earlier.
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("z"), 1)), 2);
    }

    void gapsLeftByOtherWritersAreFoundAtOnce()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        for (int i = 0; i < 3; ++i)
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        QSqlQuery q(m_db->connection());
        // A row written past the store at id 10, leaving 4 to 9 free.
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO listgd VALUES(10, 1, 1, '2011-04-05', 'imported', 1, '')")));
        // The hand-written row at 10 does not push the next id past the gap.
        QCOMPARE(m_store->nextEntryId(), 4);
        // The adds fill 4 to 9, skip the taken 10 and go on at 11.
        for (int expected : {4, 5, 6, 7, 8, 9, 11})
            QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)),
                     expected);
        // Moving an entry's id by hand frees the old one.
        QVERIFY(q.exec(QStringLiteral("UPDATE listgd SET listid = 20 WHERE listid = 5")));
        // After 5 moved to 20, 5 is free again and comes first; 12 and 13 follow, since 20 is not
        // reached yet.
        for (int expected : {5, 12, 13})
            QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("z"), 1)),
                     expected);
    }

    // Ledgers whose ids came from elsewhere (an import, another program, a hand edit): the next id
    // is the smallest free one, found without work that grows with the highest id.
    void theSmallestFreeIdWhateverTheIds_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QList<int>>("next"); // the ids of the next adds, in order
        // The largest signed 32-bit value, kept as qint64 so that top - 2 and the bound values
        // stay in 64 bits.
        const qint64 top = 2147483647;
        // Only the top id is used, so everything from 1 up is free.
        QTest::newRow("only the highest possible id") << QList<qint64>{top} << QList<int>{1, 2, 3};
        QTest::newRow("1..n with one gap") << QList<qint64>{1, 2, 3, 4, 6, 7, 8} << QList<int>{5, 9};
        QTest::newRow("no 1") << QList<qint64>{2, 3, 4} << QList<int>{1, 5};
        QTest::newRow("no gap") << QList<qint64>{1, 2, 3} << QList<int>{4, 5};
        QTest::newRow("gap below the highest possible id")
            << QList<qint64>{1, 2, 3, 5, top} << QList<int>{4, 6, 7};
        // A gap just below the top does not draw the search there: the smallest free id is still
        // 3.
        QTest::newRow("gap just below the highest possible id")
            << QList<qint64>{1, 2, top - 2, top} << QList<int>{3, 4};
    }

    void theSmallestFreeIdWhateverTheIds()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QList<int>, next);
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        // The main connection is closed while the other writes and opened again after, so the
        // store meets these ids as a ledger it did not write.
        m_db->close();
        {
            SecondConnection other(m_path);
            LedgerDatabase &db = other.db;
            // All the inserts go in one transaction on the other connection.
            WriteTransaction tx(db);
            // Inserted in a shuffled order, as an import might.
            QList<qint64> order = ids;
            // Reversed, so the highest id goes in first.
            std::reverse(order.begin(), order.end());
            for (qint64 id : order)
                db.execute(QStringLiteral("INSERT INTO listgd VALUES(?, 1, ?, '2011-04-05', 'x', 1, '')"),
                           {id, user});
            tx.commit();
        }
        // The size before the adds, to bound how much they make the file grow.
        const qint64 sizeBefore = QFileInfo(m_path).size();
        // No clock here (bench/ times the add): a search that walked up to the highest id would not
        // end within the test's time-out, and the file shows that no list of free ids was written.
        openLedger(*m_db, m_path);
        for (int expected : next)
            QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)),
                     expected);
        // Growth is held to 8 × 4096 = 32768 bytes, far less than a row for each of the roughly
        // two billion free ids below the top would need; a server ledger has no file to measure.
        if (!testsOnServer()) QVERIFY(QFileInfo(m_path).size() <= sizeBefore + 8 * 4096);
    }

    // Another program adds 1, 2 and 4 while this one is open: the next id here is 3.
    void anInsertOfAnotherProgramLeavesItsGapFree()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        // Read before the other program writes; the adds below must not rely on it.
        QCOMPARE(m_store->nextEntryId(), 1);
        {
            SecondConnection other(m_path);
            for (int id : {1, 2, 4})
                other.db.execute(
                    QStringLiteral("INSERT INTO listgd VALUES(?, 1, ?, '2011-04-05', 'x', 1, '')"),
                    {id, user});
        }
        // Ids 1, 2 and 4 are in use, so the free 3 comes first, then 5, past the highest.
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)), 3);
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)), 5);
    }

    // A free-id table edited by hand (emptied, or claiming a used id) is noticed and rebuilt.
    void aFreeIdTableEditedByHandIsRepaired_data()
    {
        QTest::addColumn<QString>("edit");
        // Each row breaks one of the store's own tables: no gaps left, a gap claiming the used id
        // 1, a range moved to overlap used ids, a count one too high, or no count at all.
        QTest::newRow("emptied") << QStringLiteral("DELETE FROM listgd_gaps");
        QTest::newRow("claims a used id") << QStringLiteral("INSERT INTO listgd_gaps VALUES(1, 1)");
        QTest::newRow("overlapping range") << QStringLiteral("UPDATE listgd_gaps SET lo = 2");
        QTest::newRow("entry count changed") << QStringLiteral("UPDATE listgd_count SET n = n + 1");
        QTest::newRow("entry count gone") << QStringLiteral("DELETE FROM listgd_count");
    }

    void aFreeIdTableEditedByHandIsRepaired()
    {
        QFETCH(QString, edit);
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        for (int i = 0; i < 5; ++i)
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        // Ids 1 to 5 are added and 3 is freed, so before the edit the free-id table records 3.
        QVERIFY(deleteEntryById(*m_db, 3, user));
        {
            SecondConnection other(m_path);
            // The edit comes from another connection, as a hand edit or another program would make
            // it.
            other.db.exec(edit);
        }
        // Whatever the edit, the next adds give 3 and then 6, as on an untouched ledger.
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)), 3);
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)), 6);
    }

    // A ledger of the first schema, whose freed-id table missed a gap, is brought up to date.
    void aFirstSchemaLedgerIsUpgraded()
    {
        EMBEDDED_ONLY();
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        for (int i = 0; i < 5; ++i)
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        // Closed while the other connection rewrites the ledger; the open below then meets it as a
        // version-1 ledger.
        m_db->close();
        {
            SecondConnection other(m_path);
            // Swaps the current free-id tables and triggers for the first schema's: one table of
            // freed ids, filled by a delete trigger and emptied by an insert trigger. Then id 4 is
            // deleted and recorded as free, 100 is recorded though never used, and 2 is moved to
            // 9, which no trigger records.
            for (const char *sql :
                 {"DROP TRIGGER listgd_freed", "DROP TRIGGER listgd_taken", "DROP TRIGGER listgd_moved",
                  "DROP TABLE listgd_gaps", "DROP TABLE listgd_count",
                  "CREATE TABLE listgd_free(listid INTEGER PRIMARY KEY)",
                  "CREATE TRIGGER listgd_freed AFTER DELETE ON listgd BEGIN"
                  " INSERT OR IGNORE INTO listgd_free(listid) VALUES(old.listid); END",
                  "CREATE TRIGGER listgd_taken AFTER INSERT ON listgd BEGIN"
                  " DELETE FROM listgd_free WHERE listid = new.listid; END",
                  "DELETE FROM listgd WHERE listid = 4", "INSERT INTO listgd_free VALUES(100)",
                  "UPDATE listgd SET listid = 9 WHERE listid = 2", "PRAGMA user_version = 1"})
                other.db.exec(QString::fromLatin1(sql));
        }
        // Ids in use are now 1, 3, 5 and 9; the free ones are 2, 4, 6, 7, 8, 10 and up. The adds
        // must find the 2 the old table missed and never take the 100 it wrongly held.
        openLedger(*m_db, m_path);
        for (int expected : {2, 4, 6, 7, 8, 10})
            QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("y"), 1)),
                     expected);
    }

    // A ledger made before the program's own tables beyond version 3 gets them at its next open,
    // its version unchanged so that an older program still opens it, and ends like a new one.
    void aLedgerWithoutTheLaterTablesGetsThem()
    {
        EMBEDDED_ONLY();
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        // Each row's first column as text.
        const auto text = [](const QSqlQuery &q) { return q.value(0).toString(); };
        // Every stored object with its SQL, in a fixed order, so two ledgers compare by content.
        const QString objects = QStringLiteral("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master"
                                               " WHERE sql IS NOT NULL ORDER BY type, name");
        QStringList fresh;
        {
            SecondConnection other(m_path);
            fresh = other.db.select(objects, {}, text);
        }
        QStringList expected;
        // currentSchema lists what a new ledger holds; written in the same shape and sorted, it
        // must equal what the fresh ledger holds.
        for (const SchemaObject &object : LedgerDatabase::currentSchema())
            expected << object.type + QLatin1Char(' ') + object.name + QLatin1Char(' ') + object.sql;
        expected.sort();
        QCOMPARE(fresh, expected);
        m_db->close();
        {
            SecondConnection other(m_path);
            // Dropping both tables makes the ledger look like one made before they existed.
            other.db.exec(QStringLiteral("DROP TABLE qinghe_steps"));
            other.db.exec(QStringLiteral("DROP TABLE qinghe_generation"));
        }
        // This open must put both tables back.
        openLedger(*m_db, m_path);
        SecondConnection other(m_path);
        // Afterwards the schema matches the fresh ledger's, the steps table lists every known
        // step, and user_version is still kSchemaVersion.
        QCOMPARE(other.db.select(objects, {}, text), fresh);
        QCOMPARE(other.db.select(QStringLiteral("SELECT name FROM qinghe_steps"), {}, text),
                 LedgerDatabase::knownExtensionSteps());
        QCOMPARE(other.db.select(QStringLiteral("PRAGMA user_version"), {}, text),
                 QStringList{QString::number(LedgerDatabase::kSchemaVersion)});
        // The entry written before the drop survives.
        QCOMPARE(m_store->dayEntries(user, Expense, QDate(2011, 4, 5)).size(), 1);
    }

    // A ledger of the second schema gets the index that covers the sums per item, and they use it.
    void aSecondSchemaLedgerGetsTheItemSumIndex()
    {
        EMBEDDED_ONLY();
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        // 1.25 counts 125 cents; the income of 7 on the next day stays out of the expense sums.
        m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1.25));
        m_store->addEntry(makeEntry(user, Income, QDate(2011, 4, 6), QStringLiteral("x"), 7));
        m_db->close();
        const auto text = [](const QSqlQuery &q) { return q.value(0).toString(); };
        const QString indexes = QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'listgd_user_type_date'");
        {
            SecondConnection other(m_path);
            // Without the index and at version 2, the ledger looks like one of the second schema.
            other.db.exec(QStringLiteral("DROP INDEX listgd_user_type_date"));
            other.db.exec(QStringLiteral("PRAGMA user_version = 2"));
        }
        // The open upgrades the ledger; the expense sum for April must then read 125 cents.
        openLedger(*m_db, m_path);
        QCOMPARE(m_store->itemSums(user, Expense, QDate(2011, 4, 1), QDate(2011, 4, 30)).value(0).cents,
                 CentsTotal(125));

        SecondConnection other(m_path);
        QCOMPARE(other.db.select(QStringLiteral("PRAGMA user_version"), {}, text),
                 QStringList{QString::number(LedgerDatabase::kSchemaVersion)});
        QCOMPARE(other.db.select(indexes, {}, text), QStringList{QStringLiteral("listgd_user_type_date")});
        // The sums' own statement: the plan must read the index alone, never the table.
        const QStringList plan = other.db.select(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT theitem, sum(qinghe_cents(themoney)) FROM listgd"
                           " WHERE userid = ? AND listtype = ? AND thedate >= ? AND thedate <= ?"
                           " GROUP BY theitem ORDER BY theitem"),
            {user, int(Expense), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30")},
            [](const QSqlQuery &q) { return q.value(3).toString(); });
        // The joined steps must name the covering index; on failure every step is printed.
        QVERIFY2(plan.join(QLatin1Char(' '))
                     .contains(QStringLiteral("USING COVERING INDEX listgd_user_type_date")),
                 qPrintable(plan.join(QStringLiteral("; "))));
    }

    void creationIgnoresAJournalLeftBehind()
    {
        EMBEDDED_ONLY();
        // The ledger is closed and removed, and a stale journal is written under its journal's
        // name.
        m_db->close();
        QFile::remove(m_path);
        writeBytes(m_path + QStringLiteral("-journal"), QByteArray("stale journal of a lost ledger"));
        // createFile must not take the old journal as its own: the journal is gone afterwards and
        // the new ledger has no users.
        LedgerDatabase::createFile(m_path);
        QVERIFY(!QFile::exists(m_path + QStringLiteral("-journal")));
        openLedger(*m_db, m_path);
        QVERIFY(m_store->users().isEmpty());
    }

    void deletingAndEditingAddressTheOwner()
    {
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        m_store->addEntry(makeEntry(alice, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
        // The row as a list would show it, taken while alice owns the entry.
        const ShownEntry shown = shownOf(m_store->dayEntries(alice, Expense, QDate(2011, 4, 5)).value(0));
        // Bob can neither delete nor edit alice's entry: each attempt is treated as a stale row,
        // and the entry keeps item x.
        QVERIFY_THROWS_EXCEPTION(StaleEntryError, m_store->deleteEntries({shown}, bob));
        QVERIFY_THROWS_EXCEPTION(StaleEntryError,
                                 m_store->updateEntry(shown, bob, QStringLiteral("y"), 2, QString()));
        QCOMPARE(m_store->dayEntries(alice, Expense, QDate(2011, 4, 5)).value(0).item, QStringLiteral("x"));
        // The owner's edit goes through, with a remark of two lines.
        m_store->updateEntry(shown, alice, QStringLiteral("y"), 2, QStringLiteral("l1\nl2"));
        const Entry e = m_store->dayEntries(alice, Expense, QDate(2011, 4, 5)).value(0);
        QCOMPARE(e.item, QStringLiteral("y"));
        QCOMPARE(e.money, 2.0);
        QCOMPARE(e.remark, QStringLiteral("l1\nl2"));
        m_store->deleteEntries({shownOf(e)}, alice);
        QVERIFY(m_store->dayEntries(alice, Expense, QDate(2011, 4, 5)).isEmpty());
    }

    void userIdsFillTheFirstGap_data()
    {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("next");
        QTest::newRow("first user") << QList<int>{} << 1;
        QTest::newRow("1, 2, 4") << QList<int>{1, 2, 4} << 3;
        // With 2 and 3 in use, the free 1 below them is taken.
        QTest::newRow("2 and 3") << QList<int>{2, 3} << 1;
        QTest::newRow("1, 2, 3") << QList<int>{1, 2, 3} << 4;
    }

    void userIdsFillTheFirstGap()
    {
        QFETCH(QList<int>, existing);
        QFETCH(int, next);
        // Users are written with raw SQL so the store meets ids it did not hand out.
        QSqlQuery q(m_db->connection());
        for (int id : existing)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO usergd VALUES(%1, 'u', '')").arg(id)));
        QCOMPARE(m_store->addUser(QStringLiteral("new"), QString()), next);
    }

    void dayListsAndSumsKeepToTheirUserAndType()
    {
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate day(2011, 4, 5);
        m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("a"), 35.5));
        m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("b"), 120));
        m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("c"), 64.5));
        m_store->addEntry(makeEntry(bob, Expense, day, QStringLiteral("d"), 7));
        // Only alice's expenses of the day, a and c, in the order they were added.
        const QList<Entry> expenses = m_store->dayEntries(alice, Expense, day);
        QCOMPARE(expenses.size(), 2);
        QCOMPARE(expenses[0].item, QStringLiteral("a"));
        QCOMPARE(expenses[1].item, QStringLiteral("c"));
        // 35.5 + 64.5 = 100.00, or 10000 cents; the income of 120 is 12000 cents; bob's 7 stays
        // out.
        const QList<DayTotals> sums = m_store->rangeDaySums(alice, day, day);
        QCOMPARE(sums.size(), 1);
        QCOMPARE(sums[0].expenseCents, CentsTotal(10000));
        QCOMPARE(sums[0].incomeCents, CentsTotal(12000));
        // entriesOnDays takes both record types: alice's three entries of the day.
        QCOMPARE(m_store->entriesOnDays(alice, {day}).size(), 3);
    }

    // The store's reads hand over exactly what Qt SQL read of the same rows: amounts to the bit
    // whether stored as integer or real, texts as stored (empty ones empty, never null), line
    // breaks kept, days in order, other users and record types left out.
    void readsMatchWhatQtSqlReads_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("rows");
        // Alice has 9 entries on 04-03, 04-05, 04-07 and 04-08: 3, 4, 1 and 1.
        QTest::newRow("range over every day") << u"range 2011-04-03 2011-04-08"_s << 9;
        QTest::newRow("one day") << u"range 2011-04-05 2011-04-05"_s << 4;
        // 04-02 and 04-06 hold nothing, so the range yields the 3 of 04-03 and the 4 of 04-05.
        QTest::newRow("range from and to days without entries") << u"range 2011-04-02 2011-04-06"_s << 7;
        // 04-03, given twice, counts once, and the days come back in date order: 3 + 1 + 1 = 5.
        QTest::newRow("selected days with gaps, unsorted, one twice")
            << u"days 2011-04-08 2011-04-03 2011-04-07 2011-04-03"_s << 5;
        // Type 1 on 04-05: the three expenses added through the store plus the row written with
        // listtype 1.
        QTest::newRow("day list of expenses") << u"day 1 2011-04-05"_s << 4;
        QTest::newRow("day list of incomes") << u"day 2 2011-04-03"_s << 1;
        // 04-07 holds only an income.
        QTest::newRow("expenses of a day with incomes only") << u"day 1 2011-04-07"_s << 0;
    }

    void readsMatchWhatQtSqlReads()
    {
        QFETCH(QString, read);
        QFETCH(int, rows);
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate d1(2011, 4, 3), d3(2011, 4, 5), d4(2011, 4, 7), d5(2011, 4, 8);
        m_store->addEntry(makeEntry(alice, Expense, d1, QStringLiteral("早餐"), 5.5, QStringLiteral("豆浆")));
        m_store->addEntry(makeEntry(alice, Income, d1, QStringLiteral("工资"), 3000));
        // A null item and remark, and 0.1, which has no exact binary form.
        m_store->addEntry(makeEntry(alice, Expense, d1, QString(), 0.1, QString()));
        // An amount written as an integer by another program, with a remark of three lines.
        m_db->execute(QStringLiteral("INSERT INTO listgd VALUES(100, 1, ?, '2011-04-05', '整数', 800, ?)"),
                      {alice, QStringLiteral("a\nb\r\nc")});
        // Extreme amounts: 1e299, one near the largest accepted amount, and 2.675, which binary
        // cannot hold exactly; the last one comes with an item of quotes, a backslash, a percent
        // sign and an underscore.
        m_store->addEntry(makeEntry(alice, Expense, d3, QStringLiteral("巨款"), 1e299));
        m_store->addEntry(makeEntry(alice, Expense, d3, QStringLiteral("大"), 70368744177663.99));
        m_store->addEntry(
            makeEntry(alice, Expense, d3, QStringLiteral("'\\\"%_"), 2.675, QStringLiteral(" ")));
        m_store->addEntry(makeEntry(alice, Income, d4, QStringLiteral("奖金"), 120));
        // Bob's entry on 04-05 must stay out of every read of alice's.
        m_store->addEntry(makeEntry(bob, Expense, d3, QStringLiteral("乙的"), 7));
        // 1e-7, far below a cent, must still read back to the bit.
        m_store->addEntry(makeEntry(alice, Expense, d5, QStringLiteral("x"), 1e-7, QStringLiteral("y")));

        // The row's words: a kind, then two days, a list of days, or a type and a day.
        const QStringList words = read.split(QLatin1Char(' '));
        QStringList lean, old;
        if (words[0] == QLatin1String("range")) {
            const QDate from = dates::fromSql(words[1]), to = dates::fromSql(words[2]);
            lean = entryTexts(m_store->rangeEntries(alice, from, to));
            // The Qt SQL side reads the same rows ordered by date and then by rowid.
            old = readThroughQtSql(
                *m_db, u"WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate, rowid"_s,
                {alice, words[1], words[2]});
        } else if (words[0] == QLatin1String("days")) {
            QList<QDate> days;
            for (const QString &word : words.mid(1))
                days << dates::fromSql(word);
            lean = entryTexts(m_store->entriesOnDays(alice, days));
            // The Qt SQL side reads each distinct day once and in date order, which is what
            // entriesOnDays must give for the unsorted list with a repeat.
            for (const char *day : {"2011-04-03", "2011-04-07", "2011-04-08"})
                old += readThroughQtSql(*m_db, u"WHERE userid = ? AND thedate = ? ORDER BY rowid"_s,
                                        {alice, QString::fromLatin1(day)});
        } else {
            const int type = words[1].toInt();
            lean = entryTexts(m_store->dayEntries(alice, type, dates::fromSql(words[2])));
            old =
                readThroughQtSql(*m_db, u"WHERE userid = ? AND thedate = ? AND listtype = ? ORDER BY rowid"_s,
                                 {alice, words[2], type});
        }
        // The count is checked on the Qt SQL side, so the setup is checked too.
        QCOMPARE(old.size(), rows);
        QCOMPARE(lean, old);
        // Every row ends in -- : no item or remark reads as null, including those added as null
        // QStrings.
        for (const QString &row : lean)
            QVERIFY2(row.endsWith(QLatin1String("--")), qPrintable(row));
    }

    // Texts that come again are made once and shared; more distinct texts than the reader keeps,
    // some differing in one byte, still come back each as stored.
    void repeatedAndDistinctTextsReadAsStored()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        const QDate day(2011, 4, 5);
        {
            WriteTransaction tx(*m_db);
            // 900 adds in one transaction: items cycle through 400 texts and days through five;
            // the remark is 午饭 on two adds in three and is made distinct by the index on the rest.
            for (int i = 0; i < 900; ++i)
                m_store->addEntry(
                    makeEntry(user, Expense, day.addDays(i % 5), QStringLiteral("项%1").arg(i % 400), 1,
                              i % 3 ? QStringLiteral("午饭") : QStringLiteral("午饭%1").arg(i)));
            tx.commit();
        }
        // The five days from 04-05 to 04-09 cover every entry.
        const QStringList lean = entryTexts(m_store->rangeEntries(user, day, day.addDays(4)));
        QCOMPARE(lean.size(), 900);
        // The store must give the same rows as Qt SQL, repeated texts included.
        QCOMPARE(lean,
                 readThroughQtSql(
                     *m_db, u"WHERE userid = ? AND thedate >= ? AND thedate <= ? ORDER BY thedate, rowid"_s,
                     {user, u"2011-04-05"_s, u"2011-04-09"_s}));
    }

    // A stored day is read from its bytes: for bytes of the stored shape it is the day the ISO
    // parser finds (none for a day the calendar lacks); bytes of any other shape, which the table
    // never holds, give no day rather than a guess.
    void datesAreReadFromTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stored");
        // Shapes the table holds, some naming days the calendar lacks (2011-02-29, 2011-04-31,
        // month 13, day 0); the result must equal what dates::fromSql gives for the same text.
        for (const char *text : {"2011-04-05", "2012-02-29", "2011-02-29", "2011-04-31", "9999-12-31",
                                 "0001-01-01", "0000-01-01", "2011-13-01", "2011-00-10", "2011-04-00"})
            QTest::newRow(text) << QByteArray(text) << true;
        // Wrong shapes: an unpadded month, other separators, no separators, a letter, a trailing
        // space or text, a sign, or nothing at all.
        for (const char *text : {"2011-4-05", "2011/04/05", "20110405", "2011-04-0a", "2011-04-05 ", "",
                                 "+011-04-05", "2011-04-05x"})
            QTest::newRow(text) << QByteArray(text) << false;
    }

    void datesAreReadFromTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stored);
        // The length is passed, so the bytes need no terminator and any trailing byte counts.
        const QDate read = dateFromIsoBytes(bytes.constData(), bytes.size());
        if (stored)
            QCOMPARE(read, dates::fromSql(QString::fromLatin1(bytes)));
        else
            QVERIFY(!read.isValid());
    }

    // Deleting many rows is all or nothing: one stale row anywhere, two different rows of one id,
    // or a progress that asks to stop (however late) leaves every entry where it was.
    void manyRowsAreDeletedAllOrNone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("deleted");
        // In change: none, one shown row changed elsewhere (the first or the last), an id appended
        // again with another amount text, or stop with the count of done rows at which progress
        // asks to stop.
        QTest::newRow("all as shown") << u"none"_s << true;
        QTest::newRow("first row stale") << u"first"_s << false;
        QTest::newRow("last row stale") << u"last"_s << false;
        QTest::newRow("one id shown twice, differently") << u"twice"_s << false;
        QTest::newRow("stopped midway") << u"stop 300"_s << false;
        // 602 is the number of alice's rows, so stop 602 asks to stop only after the last one.
        QTest::newRow("stopped after the last row") << u"stop 602"_s << false;
    }

    void manyRowsAreDeletedAllOrNone()
    {
        QFETCH(QString, change);
        QFETCH(bool, deleted);
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate day(2011, 4, 5);
        {
            WriteTransaction tx(*m_db);
            // 600 entries of alice over seven days from 04-05, both types, amounts 0.00 to 5.99 in
            // steps of a cent; with the two extreme ones below, alice has 602 rows, and bob has
            // one more.
            for (int i = 0; i < 600; ++i)
                m_store->addEntry(makeEntry(alice, i % 3 ? Expense : Income, day.addDays(i % 7),
                                            QStringLiteral("项%1").arg(i % 11), 0.01 * i, QString()));
            m_store->addEntry(makeEntry(bob, Expense, day, QStringLiteral("乙的"), 7));
            // Amounts whose shown text is long, or has no cents to round.
            m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("巨款"), 1e299));
            m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("大"), 70368744177663.99));
            tx.commit();
        }
        QList<ShownEntry> shown;
        for (const Entry &e : m_store->rangeEntries(alice, day, day.addDays(6)))
            shown << shownOf(e);
        // Every row of alice's in the seven days is shown.
        QCOMPARE(shown.size(), 602);
        if (change == QLatin1String("first") || change == QLatin1String("last")) {
            // Another connection rewrites that row's remark after the rows were shown.
            SecondConnection other(m_path);
            other.db.execute(QStringLiteral("UPDATE listgd SET theexp = 'changed' WHERE listid = ?"),
                             {change == QLatin1String("first") ? shown.first().id : shown.last().id});
        } else if (change == QLatin1String("twice")) {
            // Same id as row 200 but another amount text: the list now has 603 rows, two of them
            // for one id.
            ShownEntry again = shown[200];
            again.amountText = QStringLiteral("9.99");
            shown.append(again);
        }
        // The number after stop, or -1 when no stop is asked.
        const qsizetype stopAt = change.startsWith(QLatin1String("stop")) ? change.mid(5).toInt() : -1;
        qsizetype lastDone = -1;
        // Fails the case if the total is not 602 or done does not rise; returns false, asking the
        // delete to stop, once done reaches stopAt.
        const auto progress = [&](qsizetype done, qsizetype total) {
            if (total != 602 || done <= lastDone) QTest::qFail("progress went backwards", __FILE__, __LINE__);
            lastDone = done;
            return stopAt < 0 || done < stopAt;
        };
        // A snapshot on a fresh connection, to compare with after a delete that must undo itself.
        const QStringList before = storedSummary(m_path);
        bool finished = false;
        try {
            // A stale row makes deleteEntries throw; a stop makes it return false instead.
            finished = m_store->deleteEntries(shown, alice, progress);
        } catch (const StaleEntryError &) {
            // Only a case with no stop may end in a stale error.
            QVERIFY(stopAt < 0);
        }
        if (deleted) {
            QVERIFY(finished);
            // Progress reached 602, and only bob's row is left.
            QCOMPARE(lastDone, 602);
            QCOMPARE(storedSummary(m_path).size(), 1); // bob's
        } else {
            QVERIFY(!finished);
            // Nothing changed, and progress had reached at least stopAt when the stop was asked.
            QCOMPARE(storedSummary(m_path), before);
            if (stopAt >= 0) QVERIFY(lastDone >= stopAt);
        }
        // No transaction was left open.
        m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("工资"), 1));
    }

    // After another copy restored a backup, the store's reads and deletes refuse the ledger.
    void aRestoreByAnotherCopyStopsReadsAndDeletes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("range") << u"range"_s;
        QTest::newRow("day list") << u"day"_s;
        QTest::newRow("delete") << u"delete"_s;
    }

    void aRestoreByAnotherCopyStopsReadsAndDeletes()
    {
        EMBEDDED_ONLY();
        QFETCH(QString, operation);
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const QDate day(2011, 4, 5);
        m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("a"), 1));
        const QList<Entry> entries = m_store->dayEntries(alice, Expense, day);
        QCOMPARE(entries.size(), 1);
        const QString backup = m_dir.filePath(QStringLiteral("b.qhbak"));
        // Backs up the ledger through the main connection; db_temp.mdb is the working path given
        // to the helper.
        backupLedger(*m_db, backup, m_dir.filePath(QStringLiteral("db_temp.mdb")));
        {
            SecondConnection other(m_path);
            // Another connection restores the backup over the same file, as another copy of the
            // program would, and closes before the store is used.
            restoreLedger(other.db, backup, m_dir.filePath(QStringLiteral("db_temp.mdb")),
                          m_dir.filePath(QStringLiteral("db_before_restore.mdb")));
        }
        // The file as restored, to prove the refused operations change nothing.
        const QStringList before = storedSummary(m_path);
        // Each operation must throw LedgerReplacedError instead of acting on the replaced file.
        if (operation == QLatin1String("range"))
            QVERIFY_THROWS_EXCEPTION(LedgerReplacedError, m_store->rangeEntries(alice, day, day));
        else if (operation == QLatin1String("day"))
            QVERIFY_THROWS_EXCEPTION(LedgerReplacedError, m_store->dayEntries(alice, Expense, day));
        else
            QVERIFY_THROWS_EXCEPTION(LedgerReplacedError,
                                     m_store->deleteEntries({shownOf(entries[0])}, alice));
        // The refused delete changed nothing.
        QCOMPARE(storedSummary(m_path), before);
    }

    // Another program holding the ledger's exclusive lock makes the store's reads wait, then say why
    // in the same words as every other statement.
    void aHeldLockIsReportedByReadsOfManyRows_data()
    {
        QTest::addColumn<bool>("dayList");
        QTest::newRow("range") << false;
        QTest::newRow("day list") << true;
    }

    void aHeldLockIsReportedByReadsOfManyRows()
    {
        EMBEDDED_ONLY();
        QFETCH(bool, dayList);
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        const QDate day(2011, 4, 5);
        m_store->addEntry(makeEntry(user, Expense, day, QStringLiteral("x"), 1));
        SecondConnection other(m_path);
        // The other connection takes the exclusive lock, and its uncommitted delete means any read
        // that got through would show no rows.
        other.db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        other.db.exec(QStringLiteral("DELETE FROM listgd"));
        try {
            const QList<Entry> read =
                dayList ? m_store->dayEntries(user, Expense, day) : m_store->rangeEntries(user, day, day);
            // Reaching here means the read returned; the count shows what it saw.
            QFAIL(qPrintable(QStringLiteral("a read went through a held lock: %1 rows").arg(read.size())));
        } catch (const AppError &e) {
            // Compared whole, so no words of the engine's may be added to the message.
            QCOMPARE(e.message(), kLedgerBusyText);
        }
        // After the rollback the entry is still there and readable.
        other.db.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(m_store->rangeEntries(user, day, day).size(), 1);
    }

    // A file that is no ledger, or a damaged one, is reported and left exactly as it was.
    void unusableFilesAreLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Plain text repeated 200 times, with no database header.
        QTest::newRow("garbage")
            << QByteArray("this is not a database at all, just some text\n").repeated(200)
            << QStringLiteral("不是本程序的帐本数据库");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("不是本程序的帐本数据库");
        // truncated, other and newer are markers that the case turns into real bytes below.
        QTest::newRow("truncated ledger") << QByteArray("truncated") << QStringLiteral("损坏");
        QTest::newRow("other database") << QByteArray("other") << QStringLiteral("不是本程序的帐本数据库");
        QTest::newRow("newer version") << QByteArray("newer") << QStringLiteral("更新版本");
    }

    void unusableFilesAreLeftUntouched()
    {
        EMBEDDED_ONLY();
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("bad.mdb"));
        QFile::remove(path);
        // Fills the ledger with 3000 entries over 400 days, then keeps only the first half of its
        // bytes.
        if (bytes == "truncated") {
            const int user = m_store->addUser(QStringLiteral("one"), QString());
            WriteTransaction tx(*m_db);
            for (int i = 0; i < 3000; ++i)
                m_store->addEntry(
                    makeEntry(user, Expense, QDate(2011, 1, 1).addDays(i % 400), QStringLiteral("项目"), i));
            tx.commit();
            const QByteArray whole = readBytes(m_path);
            bytes = whole.left(whole.size() / 2);
        } else if (bytes == "other" || bytes == "newer") {
            {
                LedgerDatabase other(QStringLiteral("maker"));
                // Made with the plain QSQLITE driver under the name raw, so the ledger's own
                // opening code plays no part.
                QSqlDatabase con =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                con.setDatabaseName(path);
                QVERIFY(con.open());
                QSqlQuery q(con);
                // other gives a valid database without the ledger's tables; newer gives the
                // ledger's table names at user_version 99, which the open must report as a newer
                // version.
                if (bytes == "other") {
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE notes(x)")));
                } else {
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE listgd(x)")));
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE usergd(x)")));
                    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 99")));
                }
                con.close();
            }
            // The connection name is removed only after the inner block has destroyed every handle
            // that used it.
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
            bytes = readBytes(path);
        }
        writeBytes(path, bytes);

        LedgerDatabase db(QStringLiteral("check"));
        try {
            // open, not openOrCreate, so nothing may be created.
            db.open(path);
            QFAIL("an unusable file was opened");
        } catch (const AppError &e) {
            // The message must name both the cause and the file.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        QVERIFY(!db.isOpen());
        // The file is byte for byte unchanged, and no journal was made beside it.
        QCOMPARE(readBytes(path), bytes);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // A row shown before another copy of the program changed the ledger changes nothing: ids are
    // reused, so the row's id may now name a different entry.
    void staleRowsChangeNothing_data()
    {
        QTest::addColumn<QString>("change"); // what the other program did, or how the row differs
        QTest::newRow("deleted and id reused") << QStringLiteral("reuse");
        QTest::newRow("amount changed") << QStringLiteral("amount");
        // A change in the third decimal is enough to make the row stale.
        QTest::newRow("amount changed below the shown cents") << QStringLiteral("subcent");
        QTest::newRow("item changed") << QStringLiteral("item");
        QTest::newRow("remark changed") << QStringLiteral("remark");
        QTest::newRow("moved to another day") << QStringLiteral("date");
        QTest::newRow("row of another record type") << QStringLiteral("type");
        QTest::newRow("row of another user") << QStringLiteral("user");
    }

    void staleRowsChangeNothing()
    {
        QFETCH(QString, change);
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate day(2011, 4, 5);
        m_store->addEntry(makeEntry(alice, Expense, day, QStringLiteral("早餐"), 5, QStringLiteral("豆浆")));
        // Two entries; the second, 书 at 20.5, is the one shown and then made stale.
        const int id = m_store->addEntry(
            makeEntry(alice, Expense, day, QStringLiteral("书"), 20.5, QStringLiteral("r")));
        // The second of the day, in the order added.
        const Entry shownEntry = m_store->dayEntries(alice, Expense, day).at(1);
        ShownEntry shown = shownOf(shownEntry);
        // The user the update and the delete act for; only the user case changes it.
        int user = alice;
        {
            SecondConnection other(m_path);
            QSqlQuery q(other.db.connection());
            auto exec = [&](const QString &sql) { QVERIFY2(q.exec(sql), qPrintable(q.lastError().text())); };
            // reuse: the other program deletes the entry and at once adds a different one, which
            // takes the freed id.
            if (change == QLatin1String("reuse")) {
                LedgerStore otherStore(other.db);
                QVERIFY(deleteEntryById(other.db, id, alice));
                QCOMPARE(otherStore.addEntry(makeEntry(alice, Expense, day, QStringLiteral("房租"), 1000)),
                         id);
            } else if (change == QLatin1String("amount")) {
                exec(QStringLiteral("UPDATE listgd SET themoney = 20.6 WHERE listid = %1").arg(id));
            } else if (change == QLatin1String("subcent")) {
                exec(QStringLiteral("UPDATE listgd SET themoney = 20.506 WHERE listid = %1").arg(id));
            } else if (change == QLatin1String("item")) {
                // A trailing space is enough to differ.
                exec(QStringLiteral("UPDATE listgd SET theitem = '书 ' WHERE listid = %1").arg(id));
            } else if (change == QLatin1String("remark")) {
                exec(QStringLiteral("UPDATE listgd SET theexp = 'R' WHERE listid = %1").arg(id));
            } else if (change == QLatin1String("date")) {
                exec(QStringLiteral("UPDATE listgd SET thedate = '2011-04-06' WHERE listid = %1").arg(id));
            } else if (change == QLatin1String("type")) {
                // The type and user cases change nothing stored: the shown row or the acting user
                // no longer matches the entry.
                shown.type = Income;
            } else if (change == QLatin1String("user")) {
                user = bob;
            }
        }
        // A snapshot after the other program's change and before the store acts.
        const QStringList before = storedSummary(m_path);
        // The first entry, shown now and unchanged, so it is current.
        const ShownEntry first = shownOf(m_store->dayEntries(alice, Expense, day).at(0));
        // The update must refuse the stale row and leave every stored row as it was.
        QVERIFY_THROWS_EXCEPTION(StaleEntryError,
                                 m_store->updateEntry(shown, user, QStringLiteral("x"), 1, QString()));
        QCOMPARE(storedSummary(m_path), before);
        // One stale row among good ones: none of them is deleted.
        try {
            // A good row deleted together with the stale one must not be deleted either.
            m_store->deleteEntries({first, shown}, user);
            QFAIL("a stale row was deleted");
        } catch (const StaleEntryError &e) {
            // The store's own sentence, compared whole.
            QCOMPARE(e.message(), QStringLiteral("这笔帐目已在别处被修改或删除。"));
        }
        QCOMPARE(storedSummary(m_path), before);
        // The store is usable afterwards: no transaction was left open.
        m_store->addEntry(makeEntry(alice, Income, day, QStringLiteral("工资"), 1));
    }

    // A delete that fails on its second row, for any reason, leaves the first row too.
    void aMultiRowDeleteFailingOnItsSecondRowDeletesNothing()
    {
        EMBEDDED_ONLY();
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        const QDate day(2011, 4, 5);
        for (const char *item : {"a", "b", "c"})
            m_store->addEntry(makeEntry(user, Expense, day, QString::fromLatin1(item), 1));
        const QList<Entry> shown = m_store->dayEntries(user, Expense, day);
        {
            SecondConnection other(m_path);
            // A trigger made on another connection refuses the delete of the second row only, so
            // within one call the first row's delete succeeds and the second fails.
            other.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON listgd WHEN old.listid = %1"
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(shown[1].id));
        }
        const QStringList before = storedSummary(m_path);
        // The trigger's ABORT comes out as AppError, and the first row's delete is undone with it.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 m_store->deleteEntries({shownOf(shown[0]), shownOf(shown[1])}, user));
        QCOMPARE(storedSummary(m_path), before);
        QCOMPARE(m_store->dayEntries(user, Expense, day).size(), 3);
        {
            SecondConnection other(m_path);
            other.db.exec(QStringLiteral("DROP TRIGGER refuse"));
        }
        // Without the trigger the same two rows delete, leaving c.
        m_store->deleteEntries({shownOf(shown[0]), shownOf(shown[1])}, user);
        QCOMPARE(m_store->dayEntries(user, Expense, day).size(), 1);
    }

    void rowsAsShownAreChangedAndDeleted()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        const QDate day(2011, 4, 5);
        // 2.675 is shown 2.68 (the typed decimal rounded, not its binary neighbour 2.67499…).
        for (double amount : {2.675, 0.1, 12345678901.23})
            m_store->addEntry(
                makeEntry(user, Expense, day, QStringLiteral("项"), amount, QStringLiteral("'")));
        // In the order added: 2.675, 0.1 and 12345678901.23, each with a remark of one quote.
        const QList<Entry> day1 = m_store->dayEntries(user, Expense, day);
        QCOMPARE(shownOf(day1[0]).amountText, QStringLiteral("2.68"));
        // The update is given the row as shown, with amount text 2.68.
        m_store->updateEntry(shownOf(day1[0]), user, QStringLiteral("新"), 3.5, QStringLiteral("备注"));
        const Entry changed = m_store->dayEntries(user, Expense, day).at(0);
        QCOMPARE(changed.item, QStringLiteral("新"));
        QCOMPARE(changed.money, 3.5);
        QCOMPARE(changed.remark, QStringLiteral("备注"));
        // The same row twice still deletes, and the other entry stays.
        m_store->deleteEntries({shownOf(changed), shownOf(day1[2]), shownOf(changed)}, user);
        // changed and day1[2] are gone; the 0.1 entry stays.
        const QList<Entry> left = m_store->dayEntries(user, Expense, day);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].id, day1[1].id);
        // An empty list deletes nothing and does not fail.
        m_store->deleteEntries({}, user);
        QCOMPARE(m_store->dayEntries(user, Expense, day).size(), 1);
    }

    void rangesAndSumsCountWholeCents()
    {
        const int alice = m_store->addUser(QStringLiteral("alice"), QString());
        const int bob = m_store->addUser(QStringLiteral("bob"), QString());
        const QDate d1(2011, 4, 5), d2(2011, 4, 30), d3(2011, 5, 1);
        // 0.1 + 0.2 is not 0.3 in binary; ten of 0.1 are not 1.0; 2.675 counts 268 cents.
        m_store->addEntry(makeEntry(alice, Expense, d2, QStringLiteral("b"), 0.1));
        m_store->addEntry(makeEntry(alice, Expense, d1, QStringLiteral("a"), 0.2));
        m_store->addEntry(makeEntry(alice, Expense, d2, QStringLiteral("a"), 2.675));
        m_store->addEntry(makeEntry(alice, Income, d2, QStringLiteral("工资"), 70368744177663.99));
        m_store->addEntry(makeEntry(alice, Income, d3, QStringLiteral("工资"), 0.01));
        m_store->addEntry(makeEntry(alice, Expense, d1, QStringLiteral("A"), 0.1));
        // The 9 on 2011-05-02 lies past the range's end, and bob's 7 on d1 belongs to another
        // user.
        m_store->addEntry(makeEntry(alice, Expense, QDate(2011, 5, 2), QStringLiteral("a"), 9));
        m_store->addEntry(makeEntry(bob, Expense, d1, QStringLiteral("a"), 7));
        for (int i = 0; i < 10; ++i)
            m_store->addEntry(makeEntry(alice, Expense, d3, QStringLiteral("a"), 0.1));

        // d1: 0.2 + 0.1 (items a and A) = 30 cents, with no income. d2: 0.1 + 2.675 = 10 + 268 =
        // 278 cents, with income 7036874417766399. d3: ten of 0.1 = 100 cents, with income 1.
        const QList<DayTotals> days = m_store->rangeDaySums(alice, d1, d3);
        QCOMPARE(days.size(), 3);
        QCOMPARE(days[0].date, d1);
        QCOMPARE(days[0].expenseCents, CentsTotal(30));
        // A day without income gives nullopt, not a zero total.
        QCOMPARE(days[0].incomeCents, std::nullopt);
        QCOMPARE(days[1].date, d2);
        QCOMPARE(days[1].expenseCents, CentsTotal(278));
        QCOMPARE(days[1].incomeCents, CentsTotal(7036874417766399));
        QCOMPARE(days[2].expenseCents, CentsTotal(100));
        QCOMPARE(days[2].incomeCents, CentsTotal(1));

        const QList<DayTotals> one = m_store->rangeDaySums(alice, d2, d2);
        QCOMPARE(one.size(), 1);
        // The day's two totals add exactly, with nothing lost to rounding.
        QCOMPARE(*one[0].expenseCents + *one[0].incomeCents, CentsTotal(278 + 7036874417766399));

        // a: 0.2 on d1, 2.675 on d2 and ten of 0.1 on d3, that is 20 + 268 + 100 = 388 cents; A
        // and b hold 10 each. Items come back sorted, with A before a.
        const QList<ItemSum> items = m_store->itemSums(alice, Expense, d1, d3);
        QCOMPARE(items.size(), 3); // "A" and "a" are different items
        QCOMPARE(items[0].item, QStringLiteral("A"));
        QCOMPARE(items[0].cents, CentsTotal(10));
        QCOMPARE(items[1].item, QStringLiteral("a"));
        QCOMPARE(items[1].cents, CentsTotal(20 + 268 + 100));
        QCOMPARE(items[2].item, QStringLiteral("b"));
        // The large income on d2 is alone in the income sums up to d2; the 0.01 on d3 lies
        // outside.
        QCOMPARE(m_store->itemSums(alice, Income, d1, d2).value(0).cents, CentsTotal(7036874417766399));

        // Entries by date and then in the order added; dates::shortText gives the display form.
        const QList<Entry> entries = m_store->rangeEntries(alice, d1, d2);
        QStringList order;
        for (const Entry &e : entries)
            order << QStringLiteral("%1 %2").arg(dates::shortText(e.date), e.item);
        QCOMPARE(order, QStringList({u"2011/4/5 a"_s, u"2011/4/5 A"_s, u"2011/4/30 b"_s, u"2011/4/30 a"_s,
                                     u"2011/4/30 工资"_s}));
    }

    // Amounts written by other means, beyond what the engine's 64-bit sums hold, are counted in 128
    // bits; one without any cents makes its sums say that they cannot be told, and no read fails.
    void sumsBeyondSixtyFourBits()
    {
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        const QDate day(2011, 4, 5), other(2011, 4, 6);
        QSqlQuery q(m_db->connection());
        // Writes straight through Qt SQL, past the store, so the store's own checks play no part
        // in what is stored.
        auto write = [&](int id, int type, QDate date, const QString &item, double money) {
            q.prepare(
                QStringLiteral("INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney,"
                               " theexp) VALUES(?, ?, ?, ?, ?, ?, '')"));
            for (const QVariant &v : {QVariant(id), QVariant(type), QVariant(user),
                                      QVariant(dates::toSql(date)), QVariant(item), QVariant(money)})
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        };
        // 1e20 is 10^22 cents; with the 0.01 the day's expense is 10^22 + 1 cents, which no 64-bit
        // integer holds.
        write(1, Expense, day, QStringLiteral("a"), 1e20);
        write(2, Expense, day, QStringLiteral("a"), 0.01);
        write(3, Income, day, QStringLiteral("b"), 0.5);
        // 1,400 of the largest accepted amount overflow 64 bits of cents on one day.
        for (int id = 4; id < 1404; ++id)
            write(id, Income, other, QStringLiteral("b"), 70368744177663.99);
        // 10^10 × 10^12 = 10^22 cents, the 1e20 amount.
        const WideCents hundredE18 = WideCents(10000000000) * WideCents(1000000000000);
        // 1400 × 7036874417766399 = 9851624184872958600 cents, beyond the signed 64-bit maximum of
        // about 9.22 × 10^18.
        const CentsTotal manyLargest = CentsTotal(WideCents(7036874417766399) * 1400);

        const QList<DayTotals> days = m_store->rangeDaySums(user, day, other);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].expenseCents, CentsTotal(hundredE18 + 1));
        QCOMPARE(days[0].incomeCents, CentsTotal(50));
        QCOMPARE(days[1].incomeCents, manyLargest);
        // plainText gives the cents as units with two decimals: 98516241848729586.00.
        QCOMPARE(days[1].incomeCents->plainText(), QStringLiteral("98516241848729586.00"));
        // Nothing is spent on the second day.
        QCOMPARE(days[1].expenseCents, std::nullopt);
        const QList<ItemSum> items = m_store->itemSums(user, Expense, day, other);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].cents, CentsTotal(hundredE18 + 1));

        // 1e299 has no cents to count: the expense sums for that day cannot be told exactly, while
        // the income sum there still can.
        write(5000, Expense, day, QStringLiteral("a"), 1e299);
        QVERIFY(!m_store->rangeDaySums(user, day, day).value(0).expenseCents->exact());
        QVERIFY(m_store->rangeDaySums(user, day, day).value(0).incomeCents->exact());
        QVERIFY(!m_store->itemSums(user, Expense, day, day).value(0).cents.exact());
    }

    // A row reader may read again with the same statement; one that throws leaves the statement
    // finished, so the next read starts from the first row and a write is not blocked.
    void rowReadsNestAndAlwaysFinish()
    {
        for (const char *name : {"a", "b", "c"})
            m_store->addUser(QString::fromLatin1(name), QString());
        const QString sql = QStringLiteral("SELECT userid FROM usergd WHERE userid >= ? ORDER BY userid");
        const auto id = [](const QSqlQuery &q) { return q.value(0).toInt(); };
        // For each row the outer reader runs the same statement again; for ids 1, 2 and 3 the
        // inner read finds 3, 2 and 1 rows, giving 13, 22 and 31.
        const QList<int> outer = m_db->select(sql, {1}, [&](const QSqlQuery &q) {
            const int current = q.value(0).toInt();
            return current * 10 + int(m_db->select(sql, {current}, id).size());
        });
        QCOMPARE(outer, QList<int>({13, 22, 31}));
        // The reader throws at id 2, and select passes the AppError on.
        QVERIFY_THROWS_EXCEPTION(AppError, m_db->select(sql, {1}, [](const QSqlQuery &q) -> int {
            if (q.value(0).toInt() == 2) throw AppError(QStringLiteral("stop"));
            return 0;
        }));
        // The same statement then reads from the first row again.
        QCOMPARE(m_db->select(sql, {1}, id), QList<int>({1, 2, 3}));
        // selectOne gives the first row, or nullopt when there is none.
        QCOMPARE(m_db->selectOne(sql, {2}, id), std::optional<int>(2));
        QCOMPARE(m_db->selectOne(sql, {4}, id), std::nullopt);
        // The delete goes through after these reads, and the next read no longer sees user 3.
        m_store->deleteUser(3);
        QCOMPARE(m_db->select(sql, {1}, id), QList<int>({1, 2}));
    }

    // Each place a ledger cannot be used at gets one message naming the file and the cause; nothing
    // is created anywhere, in particular not at a dangling link's target.
    void unusablePlacesAreRefusedClearly_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("named"); // the file the message must name, relative to the folder
        // setup names the place: db.mdb as a folder or as a link to a missing file, a journal that
        // is a link or a folder, or a folder without write permission, with or without a ledger in
        // it.
        QTest::newRow("db.mdb a folder") << "folder"
                                         << "是一个文件夹"
                                         << "db.mdb";
        QTest::newRow("db.mdb a dangling link") << "dangling"
                                                << "符号链接"
                                                << "db.mdb";
        QTest::newRow("journal a link") << "journal link"
                                        << "日志文件"
                                        << "db.mdb-journal";
        QTest::newRow("journal a folder") << "journal folder"
                                          << "日志文件"
                                          << "db.mdb-journal";
        QTest::newRow("read-only folder with a ledger") << "read-only"
                                                        << "只读"
                                                        << "db.mdb";
        QTest::newRow("read-only folder at the first start") << "read-only first"
                                                             << "只读"
                                                             << "db.mdb";
    }

    void unusablePlacesAreRefusedClearly()
    {
        EMBEDDED_ONLY();
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, named);
        m_db->close();
        // A folder of its own, so the permissions and links made here touch no other case.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.mdb"));
        // The link's target lies in a folder that exists, so creating through the link would
        // succeed if anything tried.
        const QString target = dir.filePath(QStringLiteral("elsewhere/db.mdb"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
        // Root may write into any folder, so as root the case runs with the real user id (the one
        // access() checks) of an account without that right, and takes root's back when it ends.
        const bool root = ::geteuid() == 0;
        // Set once the real user id is changed, so the guard gives root's back only then, however
        // the case ends.
        bool asNobody = false;
        const auto backToRoot = qScopeGuard([&] {
            // Restores all three ids to 0; this works because the saved id stayed 0.
            if (asNobody) QCOMPARE(::setresuid(0, 0, 0), 0);
        });
        if (setup == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db.mdb")));
        } else if (setup == QLatin1String("dangling")) {
            // A link to elsewhere/db.mdb, which does not exist.
            QVERIFY(QFile::link(target, path));
        } else if (setup.startsWith(QLatin1String("journal"))) {
            // A real ledger at db.mdb, copied from the fixture's file, with the bad journal beside
            // it.
            QVERIFY(QFile::copy(m_path, path));
            if (setup.endsWith(QLatin1String("link")))
                QVERIFY(QFile::link(target, path + QStringLiteral("-journal")));
            else
                QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db.mdb-journal")));
        } else {
            if (setup == QLatin1String("read-only")) {
                QVERIFY(QFile::copy(m_path, path));
                // The ledger itself stays readable and writable to whoever the case runs as.
                if (root) setFileMode(path, 0666);
            }
            // The folder loses write permission; as root it stays readable and enterable to
            // everyone, so the account the case switches to can still reach the ledger.
            setFileMode(dir.path(), root ? 0555 : 0500);
            if (root) {
                // Changes only the real user id and keeps the effective and saved ids at 0, so
                // access() judges as that account while the process keeps root's rights.
                QCOMPARE(::setresuid(65534, 0, 0), 0);
                asNobody = true;
                // Confirms the switch: access() must now refuse writing to the folder.
                QVERIFY(::access(QFile::encodeName(dir.path()).constData(), W_OK) != 0);
            }
        }
        // Everything in the folder, hidden and system entries included, to compare with at the
        // end.
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Start-up's call, then the plain open (which has no ledger to open at a first start).
        const int attempts = setup == QLatin1String("read-only first") ? 1 : 2;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            LedgerDatabase db(QStringLiteral("check"));
            int created = 0;
            try {
                if (attempt == 0)
                    db.openOrCreate(path, [&] { ++created; });
                else
                    db.open(path);
                QFAIL("an unusable place was used");
            } catch (const AppError &e) {
                // The message must hold the cause and the file name between curly quotes.
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(dir.filePath(named))),
                         qPrintable(e.message()));
                // No temporary creating name may appear in the message.
                QVERIFY2(!e.message().contains(QStringLiteral("creating")), qPrintable(e.message()));
                // Chinese words only, apart from the file names between quotes.
                QString words = e.message();
                // Quoted names are dropped before looking for Latin letters.
                words.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
                QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                         qPrintable(e.message()));
            }
            // The creation callback never ran, and the database is not open.
            QCOMPARE(created, 0);
            QVERIFY(!db.isOpen());
        }
        // Write permission is given back before the checks, and so that QTemporaryDir can remove
        // the folder.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Nothing was made at the dangling link's target, and the folder holds exactly what it
        // held.
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    }

    void startUpCreatesThenCallsBackThenOpens()
    {
        EMBEDDED_ONLY();
        m_db->close();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.mdb"));
        LedgerDatabase db(QStringLiteral("start"));
        int calls = 0;
        // The callback runs once, after the file exists and before the database is open.
        db.openOrCreate(path, [&] {
            ++calls;
            QVERIFY(QFileInfo(path).isFile());
            QVERIFY(!db.isOpen());
        });
        QCOMPARE(calls, 1);
        QVERIFY(db.isOpen());
        LedgerStore store(db);
        // The new ledger is usable and empty: its first user gets id 1.
        QCOMPARE(store.addUser(QStringLiteral("one"), QString()), 1);
        // New ledgers are for their owner's eyes only.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A second openOrCreate on the existing ledger opens it without calling back, and the user
        // is still there.
        db.openOrCreate(path, [&] { ++calls; });
        QCOMPARE(calls, 1);
        QCOMPARE(store.users().size(), 1);
    }

    void leftoversOfDeadFirstStartsAreRemoved()
    {
        EMBEDDED_ONLY();
        QTemporaryDir dir;
        QProcess finished;
        // Runs true to its end, to get a process that has ended.
        finished.start(QStringLiteral("true"));
        QVERIFY(finished.waitForFinished());
        const qint64 dead = finished.processId() ? finished.processId() : 0;
        // processId() is 0 once the process ended; a pid beyond the kernel's range is never alive.
        const QString gone = dead ? QString::number(dead) : QStringLiteral("999999999");
        // The test's own pid stands for a first start that is still running.
        const QString alive = QString::number(QCoreApplication::applicationPid());
        // Only the creating file of the dead process and its journal are expected to go.
        const QStringList removed = {u"db.mdb.creating-"_s + gone,
                                     u"db.mdb.creating-"_s + gone + u"-journal"_s};
        // Kept: the living process's file, the ledger itself, a suffix that is no pid, an
        // unrelated file, and a dead pid followed by .bak.
        const QStringList kept = {u"db.mdb.creating-"_s + alive, u"db.mdb"_s, u"db.mdb.creating-x1"_s,
                                  u"info.ini"_s, u"db.mdb.creating-"_s + gone + u".bak"_s};
        for (const QString &name : removed + kept)
            writeBytes(dir.filePath(name), "x");
        // Cleans the folder as a start-up would.
        removeLeftoverLedgerFiles(dir.path());
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // Another program holding the write lock makes a change wait at most about 3 s, then say why.
    void aHeldLockIsReportedAfterThreeSeconds()
    {
        EMBEDDED_ONLY();
        const int user = m_store->addUser(QStringLiteral("one"), QString());
        SecondConnection other(m_path);
        // BEGIN IMMEDIATE takes the write lock on the other connection while still letting reads
        // through.
        other.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QElapsedTimer timer;
        timer.start();
        try {
            m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1));
            QFAIL("an add went through a held lock");
        } catch (const AppError &e) {
            // The exact message, with no words of the engine's added.
            QCOMPARE(e.message(), QStringLiteral("数据库正被另一个程序使用，请稍后再试。"));
        }
        // It did wait; how long beyond the 3 s is the machine's load, not the program's.
        QVERIFY2(timer.elapsed() >= 2500, qPrintable(QString::number(timer.elapsed())));
        // Once the lock is released the add goes through and takes id 1, so the refused add used
        // no id.
        other.db.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(m_store->addEntry(makeEntry(user, Expense, QDate(2011, 4, 5), QStringLiteral("x"), 1)), 1);
    }

    void creationLeavesNothingBehindWhenItFails()
    {
        EMBEDDED_ONLY();
        const QString missingFolder = m_dir.filePath(QStringLiteral("no/such/folder/db.mdb"));
        // The folder does not exist: createFile throws and leaves no file.
        QVERIFY_THROWS_EXCEPTION(AppError, LedgerDatabase::createFile(missingFolder));
        QVERIFY(!QFile::exists(missingFolder));
        // An existing ledger is never created again.
        const QByteArray before = readBytes(m_path);
        // createFile on the fixture's ledger throws and leaves its bytes as they were.
        QVERIFY_THROWS_EXCEPTION(AppError, LedgerDatabase::createFile(m_path));
        QCOMPARE(readBytes(m_path), before);
        // No journal or temporary file whose name starts with db.mdb is left beside the ledger.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("db.mdb*")}, QDir::Files),
                 QStringList{QStringLiteral("db.mdb")});
    }
};

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
