/*
 * Damages a test ledger on purpose, either by writing bytes over a b-tree page of the file or by
 * SQL that steps round the schema's rules. For page damage, damagePage reads the page size, finds
 * the first leaf page of a table or index through dbstat, and closes db so no cached copy
 * survives. It then writes 0x7f bytes there through overwritePage and reopens db. SQL damage runs
 * on the open connection, with foreign keys or CHECKs switched off only around its statements.
 */
#include "tests/support/ledgerdamage.h"

#include "store/database.h"

#include <QDate>
#include <QFile>
#include <QtTest>

namespace
{

// Lowest-numbered leaf page of the named table or index, taken from SQLite's dbstat table; 0 when
// the tree has no leaf page.
int pageOf(LedgerDatabase &db, const QString &tree)
{
    return db
        .selectOne(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno"),
            {tree}, [](const QSqlQuery &q) { return q.value(0).toInt(); })
        .value_or(0);
}

// Writes over the first leaf page of tree with the program's connection closed meanwhile, so that
// nothing of the page stays in its cache.
void damagePage(LedgerDatabase &db, const QString &tree, bool header)
{
    const int pageSize = *db.selectOne(QStringLiteral("PRAGMA page_size"), {},
                                       [](const QSqlQuery &q) { return q.value(0).toInt(); });
    const int page = pageOf(db, tree);
    // Page 1 carries the database file header, so a result of 0 or 1 fails the test before
    // anything is written.
    QVERIFY(page > 1);
    db.close();
    // The header case covers the 12 bytes at the start of the page; the other case writes 40 bytes
    // starting 600 bytes before the page's end, inside the cell content that SQLite keeps at the
    // end of a page.
    if (header)
        overwritePage(db.path(), page, pageSize, 0, 12);
    else
        overwritePage(db.path(), page, pageSize, pageSize - 600, 40);
    db.reopen();
}

} // namespace

void addLedgerEntries(LedgerDatabase &db, int user, int count)
{
    WriteTransaction tx(db);
    // Ids run from 1 to count; the date wraps every 300 ids (id 301 falls on 2020-01-02), and
    // there are seven item names and two kinds.
    for (int i = 1; i <= count; ++i)
        db.execute(QStringLiteral("INSERT INTO listgd VALUES(?, ?, ?, ?, ?, ?, ?)"),
                   {i, i % 2, user, QDate(2020, 1, 1).addDays(i % 300).toString(Qt::ISODate),
                    QStringLiteral("项目%1").arg(i % 7), i * 1.5, QStringLiteral("备注")});
    tx.commit();
}

void overwritePage(const QString &path, qint64 page, int pageSize, int offset, int count)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Pages are numbered from 1: page 3 with 4096-byte pages and offset 0 starts at byte 8192.
    QVERIFY(file.seek((page - 1) * pageSize + offset));
    QCOMPARE(file.write(QByteArray(count, '\x7f')), qint64(count));
}

void damageLedger(LedgerDatabase &db, Damage kind)
{
    switch (kind) {
    case Damage::None:
        break;
    case Damage::IndexCells:
    case Damage::IndexHeader:
        damagePage(db, QStringLiteral("listgd_user_date"), kind == Damage::IndexHeader);
        break;
    case Damage::EntriesPage:
        damagePage(db, QStringLiteral("listgd"), true);
        break;
    case Damage::FreeIds:
        db.exec(QStringLiteral("DELETE FROM listgd WHERE listid BETWEEN 10 AND 14"));
        db.exec(QStringLiteral("DELETE FROM listgd_gaps WHERE lo BETWEEN 10 AND 14"));
        // This gap covers ids 100–102, which are live entries whenever count reached 102.
        db.exec(QStringLiteral("INSERT INTO listgd_gaps(lo, hi) VALUES(100, 102)"));
        db.exec(QStringLiteral("UPDATE listgd_count SET n = n + 7"));
        break;
    case Damage::MissingUser:
        // With foreign keys off, the inserts for the nonexistent user 99 are not rejected; they
        // are switched back on before the next statement.
        db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        for (int id : {100001, 100002})
            db.execute(QStringLiteral("INSERT INTO listgd VALUES(?, 0, 99, '2021-01-01', '其他', 1, '')"),
                       {id});
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        break;
    case Damage::OutsideChecks:
        // Lets the updates below store a date, negative amounts and text that the table's CHECKs
        // would otherwise refuse.
        db.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        db.exec(QStringLiteral("UPDATE listgd SET thedate = '2021-02-30' WHERE listid = 5"));
        db.exec(QStringLiteral("UPDATE listgd SET themoney = -1 WHERE listid IN (6, 7)"));
        db.exec(QStringLiteral("UPDATE listgd SET themoney = 'abc' WHERE listid = 8"));
        db.exec(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        break;
    }
}
