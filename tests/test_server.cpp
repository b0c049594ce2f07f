#include "app/mainwindow.h"
#include "app/program.h"
#include "base/apperror.h"
#include "base/cents.h"
#include "budget/budgetlabel.h"
#include "journal/entrytab.h"
#include "overview/overviewtab.h"
#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"
#include "store/serverledger.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/scriptedprompts.h"
#include "users/logindialog.h"
#include "users/serverdialog.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

const QString kSchema = QStringLiteral("server_test");

QStringList texts(LedgerDatabase &db, const QString &sql, std::initializer_list<QVariant> values = {})
{
    return db.select(sql, values, [](const QSqlQuery &q) { return q.value(0).toString(); });
}

// Whatever a message says, it must not carry the password.
void requireNoPassword(const QStringList &messages, const QString &password)
{
    for (const QString &message : messages)
        QVERIFY2(!message.contains(password), qPrintable(message));
}

// The role "family" with the password Pw-1, allowed into the test schema; dropped with the guard.
auto roleFamily()
{
    onTestServer(QStringLiteral("DROP ROLE IF EXISTS family; CREATE ROLE family LOGIN PASSWORD 'Pw-1';"
                                " GRANT ALL ON SCHEMA %1 TO family")
                     .arg(kSchema));
    return qScopeGuard(
        [] { onTestServer(QStringLiteral("DROP OWNED BY family CASCADE; DROP ROLE family")); });
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

    QString m_where;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QINGHE_TEST_SERVER"),
                 "QINGHE_TEST_SERVER names no server: run through ./test.sh or tools/test-server.sh run");
    }

    void init() { m_where = freshServerLedger(kSchema); }

    // The first connection makes the ledger's tables with their limits, relation, ids and indexes;
    // texts compare byte-wise and days are ISO text under the same check as on the embedded file.
    void anEmptyDatabaseGetsTheSchema()
    {
        LedgerDatabase db;
        db.openServer(m_where);
        const QString columns = QStringLiteral("SELECT column_name || ' ' || data_type || ' ' || "
                                               "coalesce(collation_name, '-') || ' ' || is_nullable"
                                               " FROM information_schema.columns WHERE table_schema = ? AND "
                                               "table_name = ? ORDER BY ordinal_position");
        QCOMPARE(texts(db, columns, {kSchema, u"usergd"_s}),
                 QStringList({u"userid integer - NO"_s, u"username text C NO"_s, u"pass text C NO"_s}));
        QCOMPARE(
            texts(db, columns, {kSchema, u"listgd"_s}),
            QStringList({u"listid integer - NO"_s, u"listtype integer - NO"_s, u"userid integer - NO"_s,
                         u"thedate text C NO"_s, u"theitem text C NO"_s, u"themoney double precision - NO"_s,
                         u"theexp text C NO"_s, u"rowid bigint - NO"_s}));
        QCOMPARE(texts(db,
                       QStringLiteral("SELECT confdeltype::text || confupdtype::text FROM pg_constraint"
                                      " WHERE conname = 'relation1' AND connamespace = ?::regnamespace"),
                       {kSchema}),
                 QStringList{u"cc"_s});
        QCOMPARE(texts(db,
                       QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = ?"
                                      " AND tablename = 'listgd' ORDER BY indexname"),
                       {kSchema}),
                 QStringList({u"listgd_listid"_s, u"listgd_user_date"_s, u"listgd_user_type_date"_s}));
        QCOMPARE(texts(db, QStringLiteral("SELECT version FROM qinghe_schema")),
                 QStringList{QString::number(LedgerDatabase::kSchemaVersion)});
        QCOMPARE(texts(db, QStringLiteral("SELECT name FROM qinghe_steps")),
                 QStringList{u"ledger_generation"_s});
        // Byte order, not a language's: "B" before "a", "Z" before "É".
        QCOMPARE(
            texts(db, QStringLiteral("SELECT x COLLATE \"C\" FROM (VALUES ('a'), ('B'), ('É'), ('Z')) AS t(x)"
                                     " ORDER BY 1")),
            QStringList({u"B"_s, u"Z"_s, u"a"_s, u"É"_s}));
    }

    // A creation that fails half-way leaves nothing: the schema is one transaction.
    void aFailedCreationLeavesNoTable()
    {
        // A function of one of the schema's names makes its creation fail after the first tables.
        onTestServer(QStringLiteral("CREATE FUNCTION %1.qinghe_id_freed(id bigint) RETURNS void LANGUAGE sql"
                                    " AS 'SELECT 1'")
                         .arg(kSchema));
        LedgerDatabase db;
        QVERIFY_THROWS_EXCEPTION(AppError, db.openServer(m_where));
        QVERIFY(!db.isOpen());
        onTestServer(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM information_schema.tables"
                                    " WHERE table_schema = '%1') THEN RAISE EXCEPTION 'tables left'; END IF;"
                                    " END $$")
                         .arg(kSchema));
    }

    // A ledger of a newer program, or tables of our names that are not ours, are refused and left
    // exactly as they were.
    void foreignOrNewerDatabasesAreRefused_data()
    {
        QTest::addColumn<QString>("setup"); // run in the schema before the open
        QTest::addColumn<bool>("ledgerFirst");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer schema version")
            << u"UPDATE qinghe_schema SET version = 4"_s << true << u"由更新版本的程序创建，本版本无法使用"_s;
        QTest::newRow("a table of our name with other columns")
            << u"CREATE TABLE listgd(x integer); CREATE TABLE usergd(y text)"_s << false
            << u"不是本程序的帐本数据库"_s;
        QTest::newRow("our tables, one column less")
            << u"ALTER TABLE listgd DROP COLUMN theexp"_s << true << u"不是本程序的帐本数据库"_s;
        QTest::newRow("our tables, a column of another type")
            << u"ALTER TABLE listgd ALTER COLUMN themoney TYPE numeric"_s << true
            << u"不是本程序的帐本数据库"_s;
    }

    void foreignOrNewerDatabasesAreRefused()
    {
        QFETCH(QString, setup);
        QFETCH(bool, ledgerFirst);
        QFETCH(QString, message);
        if (ledgerFirst) LedgerDatabase().openServer(m_where);
        onTestServer(QStringLiteral("SET search_path = %1; %2").arg(kSchema, setup));
        const QString shape = QStringLiteral(
            "SELECT string_agg(table_name || '.' || column_name || ' ' || data_type, ',' ORDER BY table_name,"
            " ordinal_position) FROM information_schema.columns WHERE table_schema = ?");
        const auto readShape = [&] {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("shape"));
            con.setConnectOptions(qEnvironmentVariable("QINGHE_TEST_SERVER"));
            QString result;
            if (con.open()) {
                QSqlQuery q(con);
                q.prepare(shape);
                q.addBindValue(kSchema);
                if (q.exec() && q.next()) result = q.value(0).toString();
            }
            con.close();
            return result;
        };
        const QString before = readShape();
        QSqlDatabase::removeDatabase(QStringLiteral("shape"));
        QVERIFY(!before.isEmpty());
        LedgerDatabase db;
        try {
            db.openServer(m_where);
            QFAIL("the database was opened");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY(!db.isOpen());
        QCOMPARE(readShape(), before);
        QSqlDatabase::removeDatabase(QStringLiteral("shape"));
    }

    // The server's qinghe_cents and qinghe_amount_text count an amount as base/cents does (the
    // shortest decimal of the double, half up at the cent), so that its sums and its stale-row
    // checks give what the lists show: amounts at and around half cents, tiny and huge ones.
    void centsAreCountedAsTheListsShowThem()
    {
        QList<double> amounts = {0,
                                 0.005,
                                 0.015,
                                 0.125,
                                 1.005,
                                 1.115,
                                 2.675,
                                 0.1 + 0.2,
                                 1e-7,
                                 0.004999999999999999,
                                 9999999.995,
                                 123456789.125,
                                 70368744177663.99,
                                 1e15 + 0.5,
                                 4503599627370495.5,
                                 1e20,
                                 1.7976931348623157e299};
        for (int cents = 0; cents < 300000; cents += 37)
            amounts << cents / 1000.0 << cents / 100.0 + 0.005;
        QRandomGenerator random(20260313);
        for (int i = 0; i < 5000; ++i)
            amounts << std::ldexp(random.generateDouble(), int(random.bounded(-10, 48)));
        LedgerDatabase db;
        db.openServer(m_where);
        LedgerStore store(db);
        const int user = store.addUser(u"甲"_s, QString());
        // One statement: the amounts as their shortest decimals, which the server reads back exactly.
        QStringList decimals;
        for (double amount : amounts)
            decimals << QString::number(amount, 'g', QLocale::FloatingPointShortest);
        db.execute(
            QStringLiteral("INSERT INTO listgd SELECT n, 1, ?, '2026-01-01', 'x', a::double precision, ''"
                           " FROM unnest(string_to_array(?, ',')) WITH ORDINALITY AS t(a, n)"),
            {user, decimals.join(u',')});
        int mismatches = 0;
        db.forEachRow(
            QStringLiteral("SELECT themoney, qinghe_amount_text(themoney),"
                           " CASE WHEN abs(themoney) < 9e13 THEN qinghe_cents(themoney) END FROM listgd "
                           "ORDER BY listid"),
            {}, [&](const QSqlQuery &q) {
                const double amount = q.value(0).toDouble();
                const QString text = q.value(1).toString();
                const bool textSame = text == Cents::amountText(amount);
                const bool centsSame =
                    q.value(2).isNull() || q.value(2).toLongLong() == Cents::fromAmount(amount)->value();
                if (!textSame || !centsSame) {
                    if (++mismatches <= 5)
                        qWarning("%.17g: server %s / %lld, program %s / %lld", amount, qPrintable(text),
                                 q.value(2).toLongLong(), qPrintable(Cents::amountText(amount)),
                                 (long long)Cents::fromAmount(amount)->value());
                }
                return true;
            });
        QCOMPARE(mismatches, 0);
        // And the sums over them: the day's sum is the sum of what each row shows.
        WideCents expected = 0;
        for (double amount : amounts) {
            if (std::fabs(amount) >= 9e13) continue;
            expected += Cents::fromAmount(amount)->value();
        }
        db.execute(QStringLiteral("DELETE FROM listgd WHERE abs(themoney) >= 9e13"), {});
        const QList<DayTotals> days = store.rangeDaySums(user, QDate(2026, 1, 1), QDate(2026, 1, 1));
        QCOMPARE(days.size(), 1);
        QCOMPARE(days[0].expenseCents, CentsTotal(expected));
    }

    // Two computers add 500 entries each at the same moment: every id once, none lost, and the
    // ids freed before are taken first.
    void concurrentAddsGetDistinctSmallestIds()
    {
        int user = 0;
        {
            LedgerDatabase db;
            db.openServer(m_where);
            LedgerStore store(db);
            user = store.addUser(u"甲"_s, QString());
            for (int i = 0; i < 40; ++i)
                store.addEntry(makeEntry(user, Expense, QDate(2026, 1, 1), u"x"_s, 1));
            // Ten free ids below the highest.
            db.execute(QStringLiteral("DELETE FROM listgd WHERE listid % 4 = 0"), {});
        }
        QProcess first, second;
        for (QProcess *p : {&first, &second})
            p->start(QStringLiteral(QINGHE_SERVER_ADDS), {m_where, QString::number(user), u"500"_s});
        QSet<int> ids;
        int printed = 0;
        for (QProcess *p : {&first, &second}) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     p->readAllStandardError().constData());
            for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
                if (line.isEmpty()) continue;
                ++printed;
                ids.insert(line.toInt());
            }
        }
        QCOMPARE(printed, 1000);
        QCOMPARE(ids.size(), 1000);
        LedgerDatabase db;
        db.openServer(m_where);
        QCOMPARE(
            texts(db, QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT listid) || ' ' || max(listid)"
                                     " FROM listgd")),
            QStringList{u"1030 1030 1030"_s});
        for (int id = 4; id <= 40; id += 4)
            QVERIFY(ids.contains(id));
    }

    void passwordsAreNeverShown_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << u"host=/run/pg dbname=家 user=a"_s << u"host=/run/pg dbname=家 user=a"_s;
        QTest::newRow("plain") << u"host=nas password=s3cret user=a"_s << u"host=nas user=a"_s;
        QTest::newRow("quoted with spaces and quotes")
            << u"password = 'a b\\' c' host=nas"_s << u"host=nas"_s;
        QTest::newRow("upper case key") << u"host=nas PASSWORD=s3cret"_s << u"host=nas"_s;
        QTest::newRow("URI") << u"postgresql://family:s3cret@nas/qinghe"_s
                             << u"postgresql://family@nas/qinghe"_s;
        QTest::newRow("a key that only ends so") << u"host=nas mypassword=x"_s << u"host=nas mypassword=x"_s;
    }

    void passwordsAreNeverShown()
    {
        QFETCH(QString, connection);
        QFETCH(QString, shown);
        QCOMPARE(serverledger::withoutPassword(connection), shown);
    }

    // The program's start on a server: no db.mdb is made, info.ini is; a password the server asks
    // for is asked in the box (again when wrong), or taken from the password file, and never shown.
    void theProgramStartsOnTheServer_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("passwordFile");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("started");
        QTest::newRow("typed right") << QStringList{u"Pw-1"_s} << false << 1 << true;
        QTest::newRow("typed wrong, then right") << QStringList{u"nope"_s, u"Pw-1"_s} << false << 2 << true;
        QTest::newRow("cancelled") << QStringList{} << false << 1 << false;
        QTest::newRow("from the password file") << QStringList{} << true << 0 << true;
    }

    void theProgramStartsOnTheServer()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, passwordFile);
        QFETCH(int, asked);
        QFETCH(bool, started);
        const auto dropRole = roleFamily();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pgpass = dir.filePath(u"pgpass"_s);
        if (passwordFile) {
            writeBytes(pgpass, "*:*:*:family:Pw-1\n");
            QVERIFY(QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner));
        }
        qputenv("PGPASSFILE", pgpass.toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
        ScriptedPrompts prompts;
        prompts.passwords = typed;
        const QString server = m_where + u" user=family"_s;
        {
            Program program(dir.path(), prompts, server);
            QCOMPARE(program.started(), started);
            QCOMPARE(prompts.passwordQuestions.size(), asked);
            if (asked > 1) QVERIFY(prompts.passwordQuestions.last().startsWith(u"密码不对"_s));
            if (started) {
                QVERIFY(program.db.onServer());
                QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join(u'\n')));
                QVERIFY(QFile::exists(dir.filePath(u"info.ini"_s)));
                QCOMPARE(program.store.addUser(u"甲"_s, QString()), 1);
            } else {
                QCOMPARE(prompts.messages.size(), 1);
            }
            QVERIFY(!QFile::exists(dir.filePath(u"db.mdb"_s)));
        }
        requireNoPassword(prompts.messages + prompts.passwordQuestions, u"Pw-1"_s);
    }

    // A server that cannot be reached is told as such, quickly, and nothing is left open.
    void anUnreachableServerIsToldClearly()
    {
        QTemporaryDir nowhere;
        LedgerDatabase db;
        QElapsedTimer clock;
        clock.start();
        try {
            db.openServer(u"host=%1 dbname=qinghe user=qinghe password=Pw-2"_s.arg(nowhere.path()));
            QFAIL("a server that is not there was opened");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(u"无法连接服务器"_s), qPrintable(e.message()));
            requireNoPassword({e.message()}, u"Pw-2"_s);
        }
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!db.isOpen());
    }

    // 连接服务器...'s 测试连接 from an embedded ledger's login dialog: it connects, asking for a
    // password only when the server wants one and forgetting it, says whether it worked, and
    // writes nothing to the server (an empty database stays empty) nor to the setting.
    void theServerDialogTestsTheConnection_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("told");
        QTest::newRow("reachable") << QString() << QStringList{} << 0 << u"连接成功。"_s;
        QTest::newRow("password asked")
            << u" user=family"_s << QStringList{u"Pw-1"_s} << 1 << u"连接成功。"_s;
        QTest::newRow("wrong password")
            << u" user=family"_s << QStringList{u"nope"_s} << 1 << u"无法连接服务器"_s;
        QTest::newRow("password not given") << u" user=family"_s << QStringList{} << 1 << QString();
        QTest::newRow("nobody there")
            << u" host=/nonexistent/qinghe-socket"_s << QStringList{} << 0 << u"无法连接服务器"_s;
    }

    void theServerDialogTestsTheConnection()
    {
        QFETCH(QString, extra);
        QFETCH(QStringList, typed);
        QFETCH(int, asked);
        QFETCH(QString, told);
        const auto dropRole = roleFamily();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // No password file of the user's own answers for the server.
        qputenv("PGPASSFILE", dir.filePath(u"pgpass"_s).toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
        ScriptedPrompts prompts;
        prompts.passwords = typed;
        Program program(dir.path(), prompts);
        QVERIFY(program.started());
        const QByteArray ini = readBytes(dir.filePath(u"info.ini"_s));
        TfrmServer *dialog = program.FrmLgn->serverDialog();
        dialog->openSetting();
        dialog->edtConn->setText(m_where + extra);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(dialog->btnTest, Qt::LeftButton);
        QVERIFY(clock.elapsed() < 6000);
        QCOMPARE(prompts.passwordQuestions.size(), asked);
        if (told.isEmpty()) {
            QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join(u'\n')));
        } else {
            QCOMPARE(prompts.messages.size(), 1);
            QVERIFY2(prompts.messages.first().startsWith(told), qPrintable(prompts.messages.first()));
        }
        requireNoPassword(prompts.messages + prompts.passwordQuestions, u"Pw-1"_s);
        QVERIFY(dialog->isVisible());
        QVERIFY(!QSqlDatabase::contains(u"qinghe-server-test"_s));
        QCOMPARE(readBytes(dir.filePath(u"info.ini"_s)), ini);
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(u"QPSQL"_s, u"tables"_s);
            con.setConnectOptions(qEnvironmentVariable("QINGHE_TEST_SERVER"));
            QVERIFY(con.open());
            QSqlQuery q(con);
            q.prepare(u"SELECT count(*) FROM information_schema.tables WHERE table_schema = ?"_s);
            q.addBindValue(kSchema);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(u"tables"_s);
        dialog->reject();
    }

    // The server goes away under the program (restarted, the link down): the action fails with a
    // clear message and writes nothing half; the next one connects again.
    void aLostConnectionFailsOneActionAndTheNextReconnects()
    {
        // Named, so that only this test's connections are dropped while other tests use the server.
        LedgerDatabase db;
        db.openServer(m_where + u" application_name=qinghe_lost_test"_s);
        LedgerStore store(db);
        const int user = store.addUser(u"甲"_s, QString());
        const QDate day(2026, 3, 1);
        QCOMPARE(store.addEntry(makeEntry(user, Expense, day, u"早餐"_s, 5)), 1);
        const auto dropConnections = [] {
            onTestServer(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                         " WHERE application_name = 'qinghe_lost_test'"_s);
        };
        dropConnections();
        try {
            store.addEntry(makeEntry(user, Expense, day, u"午饭"_s, 12));
            QFAIL("an add went through a dropped connection");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(kServerLostText), qPrintable(e.message()));
        }
        QCOMPARE(store.dayEntries(user, Expense, day).size(), 1);
        QCOMPARE(store.addEntry(makeEntry(user, Expense, day, u"午饭"_s, 12)), 2);
        // A read that meets the loss fails too, and the next read has the rows.
        dropConnections();
        QVERIFY_THROWS_EXCEPTION(AppError, store.users());
        QCOMPARE(store.dayEntries(user, Expense, day).size(), 2);
    }

    // What is not yet on the server fails with a message, never with a crash or silently.
    void whatIsNotOnTheServerYetSaysSo()
    {
        LedgerDatabase db;
        db.openServer(m_where);
        LedgerStore store(db);
        QTemporaryDir dir;
        for (const auto &run : std::initializer_list<std::function<void()>>{
                 [&] { store.backupTo(dir.filePath(u"a.qhbak"_s), dir.filePath(u"t"_s)); },
                 [&] {
                     store.restoreFrom(dir.filePath(u"a.qhbak"_s), dir.filePath(u"t"_s),
                                       dir.filePath(u"k"_s));
                 },
                 [&] { db.engine(); },
                 [&] { ImportStore(db).batches(1); },
                 [&] { ImportStore(db).suggestItem(1, Expense, u"超市"_s, QString()); },
                 [&] { RecycleBin(store).rows(1); },
                 [&] {
                     db.select(QStringLiteral("SELECT 1 FROM qinghe_bin"), {},
                               [](const QSqlQuery &) { return 0; });
                 },
             }) {
            try {
                run();
                QFAIL("ran on the server");
            } catch (const AppError &e) {
                QVERIFY2(e.message().startsWith(u"连接服务器时暂时不能"_s), qPrintable(e.message()));
            }
        }
    }

    // The find, trends, budget and recurring windows keep nothing on the server yet: a login there
    // offers no recurring entries, the expense tab shows no budget and asks for none at each
    // keystroke, and each window says why it does not open.
    void theWindowsNotOnTheServerYetSaySo()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        Program program(dir.path(), prompts, m_where);
        QVERIFY(program.started());
        program.store.addUser(u"甲"_s, QString());
        TForm1 *form = program.Form1.get();
        program.FrmLgn->actLoadUserExecute();
        whenShown(program.FrmLgn, [&] {
            program.FrmLgn->cbb1->setCurrentIndex(0);
            QTest::mouseClick(program.FrmLgn->btn1, Qt::LeftButton);
        });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_VERIFY(program.session.loggedIn());
        form->pgc1->setCurrentWidget(form->ts1);
        form->ts1->cbb->setEditText(u"餐饮"_s);
        QVERIFY(!form->lblBudgetLeft->isVisible());
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join(u'\n')));

        form->actFind->trigger();
        form->actBudget->trigger();
        form->actRecurring->trigger();
        form->pgc1->setCurrentWidget(form->ts3);
        QTest::mouseClick(form->ts3->btnTrend, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 4);
        for (const QString &message : std::as_const(prompts.messages))
            QVERIFY2(message.startsWith(u"连接服务器时暂时不能"_s), qPrintable(message));
    }
};

QTEST_MAIN(TestServer)
#include "test_server.moc"
