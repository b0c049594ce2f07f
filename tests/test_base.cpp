#include "base/atomicfile.h"
#include "base/dates.h"
#include "base/money.h"
#include "tests/support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

// Writes bytes to path through the helper and commits; the helper's failure fails the test.
void writeAtomically(const QString &path, NewFileMode mode, const QByteArray &bytes)
{
    AtomicFile file(path, mode);
    QVERIFY2(file.open(), qPrintable(file.failureText()));
    QCOMPARE(file.device()->write(bytes), bytes.size());
    QVERIFY2(file.commit(), qPrintable(file.failureText()));
}

} // namespace

class TestBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datesShowWithoutLeadingZeros_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 April 2011") << QDate(2011, 4, 5) << QStringLiteral("2011/4/5");
        QTest::newRow("two-digit month and day") << QDate(2011, 10, 31) << QStringLiteral("2011/10/31");
        QTest::newRow("first of the year") << QDate(2012, 1, 1) << QStringLiteral("2012/1/1");
    }

    void datesShowWithoutLeadingZeros()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(dates::shortText(date), text);
        QCOMPARE(dates::fromShortText(text), date);
        QCOMPARE(dates::fromSql(dates::toSql(date)), date);
    }

    void amountsShowAndCountAtTheCent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("zero") << 0.0 << "0.00" << qint64(0);
        QTest::newRow("half a cent rounds up") << 0.005 << "0.01" << qint64(1);
        QTest::newRow("typed decimal, not its binary neighbour") << 2.675 << "2.68" << qint64(268);
        QTest::newRow("just below half a cent") << 1.00499 << "1.00" << qint64(100);
        QTest::newRow("carry into a new digit") << 999.995 << "1000.00" << qint64(100000);
        QTest::newRow("largest exact amount")
            << 70368744177663.99 << "70368744177663.99" << qint64(7036874417766399);
        QTest::newRow("tenth") << 0.1 << "0.10" << qint64(10);
        QTest::newRow("large with cents") << 12345678901.23 << "12345678901.23" << qint64(1234567890123);
        QTest::newRow("negative") << -2.5 << "-2.50" << qint64(-250);
    }

    void amountsShowAndCountAtTheCent()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(money::text(value), text);
        QCOMPARE(money::cents(value), std::optional<qint64>(cents));
        QCOMPARE(money::plainText(money::Total(cents)), text);
    }

    void hugeAmountsShowWithoutExponent()
    {
        QCOMPARE(money::text(1e20), QStringLiteral("100000000000000000000.00"));
        QVERIFY(!money::cents(1e20).has_value());
        QVERIFY(money::wideCents(1e20) == money::WideCents(10000000000) * 1000000000000);
        QVERIFY(!money::wideCents(1e299).has_value());
    }

    void modes_data();
    void modes();
    void aLinkIsWrittenThrough();
    void aLinkToNothingIsRefused();
    void anUncommittedWriteLeavesTheTargetAlone();
    void aFailedWriteNamesItsCause();
    void aNameWrittenByAnotherWriterIsFlushedAndPlaced();
    void deadTemporariesAreRemoved();
};

void TestBase::modes_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("newFileMode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    const int own = int(NewFileMode::OwnerOnly);
    const int exported = int(NewFileMode::Umask);
    QTest::newRow("new file of the program's own") << false << 0 << own << 022 << 0600;
    QTest::newRow("new file of the program's own, strict umask") << false << 0 << own << 0277 << 0600;
    QTest::newRow("new export, umask 022") << false << 0 << exported << 022 << 0644;
    QTest::newRow("new export, umask 027") << false << 0 << exported << 027 << 0640;
    QTest::newRow("new export, umask 002") << false << 0 << exported << 002 << 0664;
    QTest::newRow("replaced own file keeps its mode") << true << 0640 << own << 022 << 0640;
    QTest::newRow("replaced export keeps its mode") << true << 0604 << exported << 077 << 0604;
}

void TestBase::modes()
{
    QFETCH(bool, exists);
    QFETCH(int, oldMode);
    QFETCH(int, newFileMode);
    QFETCH(int, mask);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    if (exists) {
        writeBytes(path, "old");
        setFileMode(path, oldMode);
    }
    {
        const Umask umask{unsigned(mask)};
        writeAtomically(path, NewFileMode(newFileMode), "new");
    }
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(fileMode(path), expected);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("file")});
}

void TestBase::aLinkIsWrittenThrough()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shared")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mine")));
    const QString target = dir.filePath(QStringLiteral("shared/report.pdf"));
    const QString link = dir.filePath(QStringLiteral("mine/report.pdf"));
    writeBytes(target, "old");
    setFileMode(target, 0640);
    // A relative link, through a second one.
    QVERIFY(QFile::link(QStringLiteral("../shared/report.pdf"), dir.filePath(QStringLiteral("mine/inner"))));
    QVERIFY(QFile::link(QStringLiteral("inner"), link));

    AtomicFile file(link, NewFileMode::Umask);
    QVERIFY(file.open());
    QCOMPARE(file.targetPath(), target);
    // The temporary file lies beside the file it replaces and carries this process's id.
    QCOMPARE(file.temporaryPath(),
             target + QStringLiteral(".qinghe-tmp-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(QFileInfo::exists(file.temporaryPath()));
    file.device()->write("new");
    QVERIFY(file.commit());

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
    QCOMPARE(fileMode(target), 0640);
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("shared"))), QStringList{QStringLiteral("report.pdf")});
}

void TestBase::aLinkToNothingIsRefused()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("report.html"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone/report.html")), link));
    AtomicFile file(link, NewFileMode::Umask);
    QVERIFY(!file.open());
    QCOMPARE(file.failedStep(), AtomicFile::Step::DanglingLink);
    QVERIFY2(file.failureText().contains(QStringLiteral("链接")), qPrintable(file.failureText()));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.html")});

    // Links that go round in circles.
    const QString loop = dir.filePath(QStringLiteral("loop"));
    QVERIFY(QFile::link(loop, loop));
    AtomicFile circle(loop, NewFileMode::Umask);
    QVERIFY(!circle.open());
    QCOMPARE(circle.failedStep(), AtomicFile::Step::ResolveLink);
    QCOMPARE(circle.failureText(), QStringLiteral("链接层数太多或者循环"));
}

void TestBase::anUncommittedWriteLeavesTheTargetAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    writeBytes(path, "old");
    {
        AtomicFile file(path, NewFileMode::Umask);
        QVERIFY(file.open());
        file.device()->write(QByteArray(200000, 'x'));
        QVERIFY(file.finish());
    }
    AtomicFile cancelled(path, NewFileMode::Umask);
    QVERIFY(cancelled.open());
    cancelled.device()->write("new");
    cancelled.cancel();
    QVERIFY(!cancelled.commit());
    QCOMPARE(readBytes(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.xlsx")});

    // A folder in the target's place is refused before anything is written.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    AtomicFile onFolder(folder, NewFileMode::Umask);
    QVERIFY(!onFolder.open());
    QCOMPARE(onFolder.failedStep(), AtomicFile::Step::TargetIsFolder);
}

void TestBase::aFailedWriteNamesItsCause()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    writeBytes(path, "old");
    AtomicFile file(path, NewFileMode::Umask);
    QVERIFY(file.open());
    bool committed = true;
    {
        const FileSizeLimit limit(100000);
        for (int i = 0; i < 10; ++i)
            file.device()->write(QByteArray(50000, 'x'));
        committed = file.commit();
    }
    QVERIFY(!committed);
    QCOMPARE(file.failedStep(), AtomicFile::Step::Write);
    QCOMPARE(file.failureText(), QStringLiteral("文件太大，超出了磁盘允许的大小"));
    QVERIFY(!file.failureText().contains(QStringLiteral("qinghe-tmp")));
    QCOMPARE(readBytes(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.html")});

    // No folder to write into.
    AtomicFile nowhere(dir.filePath(QStringLiteral("missing/report.html")), NewFileMode::Umask);
    QVERIFY(!nowhere.open());
    QCOMPARE(nowhere.failedStep(), AtomicFile::Step::CreateTemporary);
    QCOMPARE(nowhere.failureText(), QStringLiteral("文件夹不存在"));
}

void TestBase::aNameWrittenByAnotherWriterIsFlushedAndPlaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    writeBytes(path, "old");
    setFileMode(path, 0640);
    AtomicFile file(path, NewFileMode::Umask);
    QVERIFY(file.open());
    file.releaseHandle();
    // Another writer makes the file anew by its name, with a mode of its own.
    QVERIFY(QFile::remove(file.temporaryPath()));
    writeBytes(file.temporaryPath(), "workbook");
    setFileMode(file.temporaryPath(), 0600);
    QVERIFY(file.commit());
    QCOMPARE(readBytes(path), QByteArray("workbook"));
    QCOMPARE(fileMode(path), 0640);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

void TestBase::deadTemporariesAreRemoved()
{
    QTemporaryDir dir;
    const QString ended = QString::number(endedProcessId());
    const QString running = QString::number(QCoreApplication::applicationPid());
    const QStringList removed{
        QStringLiteral("report.pdf.qinghe-tmp-%1").arg(ended),
        QStringLiteral("家用.qhbak.qinghe-tmp-%1").arg(ended),
        QStringLiteral("db_before_restore.mdb.qinghe-tmp-%1-journal").arg(ended),
    };
    const QStringList kept{
        QStringLiteral("report.pdf"),
        QStringLiteral("report.pdf.qinghe-tmp-%1").arg(running), // a write running right now
        QStringLiteral("report.pdf.qinghe-tmp-1"),               // the first process never ends
        QStringLiteral("report.pdf.qinghe-tmp-%1.bak").arg(ended),
        QStringLiteral("report.pdf.qinghe-tmp-%1x").arg(ended),
        QStringLiteral("report.pdf.qinghe-tmp-"),
        QStringLiteral(".qinghe-tmp-%1").arg(ended),
    };
    for (const QString &name : removed + kept)
        writeBytes(dir.filePath(name), "x");
    // A folder of that name was not made by a write.
    const QString folder = QStringLiteral("old.qinghe-tmp-%1").arg(ended);
    QVERIFY(QDir(dir.path()).mkdir(folder));

    QCOMPARE(removeDeadTemporaries(dir.path()), int(removed.size()));
    QStringList expected = kept;
    expected.append(folder);
    expected.sort();
    QCOMPARE(filesIn(dir.path()), expected);
}

QTEST_GUILESS_MAIN(TestBase)
#include "test_base.moc"
