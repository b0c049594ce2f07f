/*
 * Lets the store's tests run on either the embedded SQLite file or a PostgreSQL test server,
 * chosen by environment variables. Ledgers are read back through separate named connections, so a
 * test checks what was committed. onTestServer and storedRows collect any failure as text, remove
 * their connection, and only then throw, so a failure never leaves a connection name registered.
 * freshServerLedger must run before openLedger on the server, because it creates the schema that
 * the returned connection string selects.
 */
#include "tests/support/fixtures.h"

#include "base/apperror.h"
#include "store/database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

bool testsOnServer()
{
    return qEnvironmentVariable("QINGHE_TEST_ENGINE") == QLatin1String("server");
}

void onTestServer(const QString &sql)
{
    const QString server = qEnvironmentVariable("QINGHE_TEST_SERVER");
    // An unset variable throws at once, so a server run cannot quietly fall back to the embedded
    // file.
    if (server.isEmpty())
        throw std::runtime_error("QINGHE_TEST_SERVER names no server: run the tests through ./test.sh or "
                                 "tools/test-server.sh run");
    QString failure;
    {
        // The inner scope destroys the connection and query handles before removeDatabase runs,
        // since Qt expects no live handles to a connection it removes.
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test-server"));
        con.setConnectOptions(server);
        QSqlQuery q(con);
        if (!con.open())
            failure = QStringLiteral("cannot reach the test server: %1").arg(con.lastError().text());
        else if (!q.exec(QStringLiteral("SET client_min_messages = warning; ") + sql))
            failure = QStringLiteral("%1: %2").arg(sql, q.lastError().text());
        con.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-server"));
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

QString freshServerLedger(const QString &schema)
{
    onTestServer(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(schema));
    // For schema t1 this appends options='-c search_path=t1', so each session opened from the
    // string looks up tables in t1 first.
    return qEnvironmentVariable("QINGHE_TEST_SERVER") +
           QStringLiteral(" options='-c search_path=%1'").arg(schema);
}

void openLedger(LedgerDatabase &db, const QString &where)
{
    if (testsOnServer())
        db.openServer(where);
    else
        db.open(where);
}

Entry makeEntry(int user, int type, QDate date, const QString &item, double money, const QString &remark)
{
    Entry e;
    e.userId = user;
    e.type = type;
    e.date = date;
    e.item = item;
    e.money = money;
    e.remark = remark;
    return e;
}

bool deleteEntryById(LedgerDatabase &db, int entryId, int userId)
{
    // True when at least one row with that id and user was deleted; a row belonging to another
    // user is left alone.
    return db.execute(QStringLiteral("DELETE FROM listgd WHERE listid = ? AND userid = ?"),
                      {entryId, userId}) > 0;
}

QList<StoredRow> storedRows(const QString &path)
{
    QList<StoredRow> rows;
    QString failure;
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verify"));
        con.setDatabaseName(path);
        // Read-only, so the check cannot change the file it inspects.
        con.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(con);
        if (!con.open())
            failure = QStringLiteral("cannot open %1: %2").arg(path, con.lastError().text());
        else if (!q.exec(QStringLiteral(
                     "SELECT listid, listtype, userid, thedate, theitem, typeof(themoney), themoney, "
                     "theexp FROM listgd ORDER BY listid")))
            failure = QStringLiteral("cannot read %1: %2").arg(path, q.lastError().text());
        while (failure.isEmpty() && q.next())
            rows.append(StoredRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                                  q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                  q.value(6).toDouble(), q.value(7).toString()});
        if (failure.isEmpty() && q.lastError().isValid())
            failure = QStringLiteral("reading %1 failed: %2").arg(path, q.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("verify"));
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    return rows;
}

QStringList sectionLines(const QString &text, const QString &section)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            // Any section header switches the state, so [other] ends the wanted section. With
            // "[a]\nx=1\n\n[b]\ny=2" and section a, the result is ["x=1"]. Lines are split on \n
            // alone, so a CR stays at each line's end.
            inside = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        if (inside && !line.isEmpty()) lines.append(line);
    }
    return lines;
}

QStringList rowsAsText(const QString &path, const QString &sql)
{
    QStringList rows;
    LedgerDatabase db(QStringLiteral("rows-reader"));
    db.open(path);
    QSqlQuery q(db.connection());
    // A failed statement gives its error text as the only row, so a comparison with expected rows
    // fails and shows the reason.
    if (!q.exec(sql)) return {q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << q.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList ledgerSchema(LedgerDatabase &db)
{
    // SQLite's automatic indexes have a null sql, so they are left out.
    return db.select(QStringLiteral("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master"
                                    " WHERE sql IS NOT NULL ORDER BY type, name"),
                     {}, [](const QSqlQuery &q) { return q.value(0).toString(); });
}

QStringList newLedgerSchema()
{
    QStringList expected;
    for (const SchemaObject &object : LedgerDatabase::currentSchema())
        expected << object.type + QLatin1Char(' ') + object.name + QLatin1Char(' ') + object.sql;
    expected.sort();
    return expected;
}

QString integrityOf(const QString &path)
{
    try {
        LedgerDatabase db(QStringLiteral("integrity-reader"));
        db.open(path);
        QSqlQuery q(db.connection());
        // integrity_check puts its verdict in the first row, which is "ok" for a sound file.
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) return q.lastError().text();
        return q.value(0).toString();
    } catch (const AppError &e) {
        return e.message();
    }
}

void createLedgerWithEntries(const QString &path, int entries)
{
    LedgerDatabase::createFile(path);
    LedgerDatabase db;
    db.open(path);
    LedgerStore store(db);
    const int user = store.addUser(QStringLiteral("甲"), QString());
    WriteTransaction tx(db);
    for (int i = 0; i < entries; ++i)
        store.addEntry(makeEntry(user, Expense, QDate(2026, 1, 1).addDays(i % 300), QStringLiteral("项目"),
                                 12.5, QStringLiteral("备注%1").arg(i)));
    tx.commit();
}
