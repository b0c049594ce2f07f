/*
 * Checks, row by row, whether isProgramFile counts a path as belonging to the program's folder.
 * The folder's files count, as do anything under backups and any name that reaches them through
 * "..", a symbolic link or a hard link. Each row builds a fresh temporary tree, so rows share no
 * state. Only db.mdb and info.ini are written, so most names are judged without the file existing.
 */
#include "store/programfiles.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestStoreFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programFiles_data();
    void programFiles();
};

void TestStoreFiles::programFiles_data()
{
    QTest::addColumn<QString>("path"); // relative to the test folder; "app" is the program's folder
    // The result isProgramFile must give for this row's path, whichever way the program's folder
    // is named.
    QTest::addColumn<bool>("own");
    QTest::newRow("the ledger") << "app/db.mdb" << true;
    QTest::newRow("its journal") << "app/db.mdb-journal" << true;
    QTest::newRow("the lists") << "app/info.ini" << true;
    QTest::newRow("the restore's check copy") << "app/db_temp.mdb" << true;
    QTest::newRow("its journal too") << "app/db_temp.mdb-journal" << true;
    QTest::newRow("the ledger kept by a restore") << "app/db_before_restore.mdb" << true;
    QTest::newRow("and its journal") << "app/db_before_restore.mdb-journal" << true;
    QTest::newRow("a file in the backups folder") << "app/backups/2011-04-01.qhbak" << true;
    // Any depth below backups counts, not only its direct children.
    QTest::newRow("deeper in the backups folder") << "app/backups/old/x.pdf" << true;
    QTest::newRow("through \"..\"") << "elsewhere/../app/db.mdb" << true;
    QTest::newRow("through a link to the folder") << "applink/db.mdb" << true;
    QTest::newRow("a link to the ledger") << "elsewhere/report.html" << true;
    QTest::newRow("another name of the ledger") << "elsewhere/hard.mdb" << true;
    // The link's target was never created, yet the link still counts as the program's file.
    QTest::newRow("a link to a missing journal") << "elsewhere/journal.html" << true;
    QTest::newRow("a report beside the ledger") << "app/report.pdf" << false;
    QTest::newRow("a name like the ledger's") << "app/db.mdb.pdf" << false;
    // The same file name in another folder gives false; only the folder makes it the ledger.
    QTest::newRow("db.mdb of another folder") << "elsewhere/db.mdb" << false;
    QTest::newRow("a file named backups") << "app/backups.pdf" << false;
    // Neither the file nor its folder exists.
    QTest::newRow("a new file in a new folder") << "elsewhere/new/report.pdf" << false;
}

void TestStoreFiles::programFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, own);
    // Removed with everything in it when the row ends.
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("app/backups/old")));
    QVERIFY(root.mkpath(QStringLiteral("elsewhere")));
    writeBytes(dir.filePath(QStringLiteral("app/db.mdb")), "ledger");
    writeBytes(dir.filePath(QStringLiteral("app/info.ini")), "[outitem]\n");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("applink"))));
    // A relative target, resolved from elsewhere/, so it reaches app/db.mdb.
    QVERIFY(
        QFile::link(QStringLiteral("../app/db.mdb"), dir.filePath(QStringLiteral("elsewhere/report.html"))));
    QVERIFY(QFile::link(QStringLiteral("../app/db.mdb-journal"),
                        dir.filePath(QStringLiteral("elsewhere/journal.html"))));
    // POSIX link gives the same file a second name and returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("app/db.mdb"))).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("elsewhere/hard.mdb"))).constData()),
             0);
    // The folder given without a final '/'.
    QCOMPARE(isProgramFile(dir.filePath(QStringLiteral("app")), dir.filePath(path)), own);
    // The program's folder as the program names it, with its final '/'.
    QCOMPARE(isProgramFile(dir.filePath(QStringLiteral("applink")) + QLatin1Char('/'), dir.filePath(path)),
             own);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStoreFiles)
#include "test_store_files.moc"
