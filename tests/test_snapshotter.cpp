// The automatic backups without windows: which are kept, the checked copy, the lock between copies
// of the program, a full disk, an unusable folder, the settings and kills.
#include "base/apperror.h"
#include "categories/categoryfile.h"
#include "snapshots/snapshotrules.h"
#include "snapshots/snapshotter.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/snapshotfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using snapshots::Reason;
using snapshots::Snapshotter;

namespace
{

QStringList names(const QList<snapshots::SnapshotName> &list)
{
    QStringList result;
    for (const auto &snapshot : list)
        result << snapshot.fileName;
    result.sort();
    return result;
}

} // namespace

class TestSnapshotter : public QObject, private SnapshotFolder
{
    Q_OBJECT

    QStringList folderFiles(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private Q_SLOTS:
    void init() { makeFolder(); }
    void cleanup() { m_plain.reset(); }

    void namesRoundTrip()
    {
        const QString name =
            snapshots::fileNameFor(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), Reason::Import);
        QCOMPARE(name, QStringLiteral("qinghe-20260102-030405-import.qhbak"));
        const auto parsed = snapshots::parseFileName(name);
        QVERIFY(parsed);
        QCOMPARE(parsed->time, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(parsed->reason, Reason::Import);
        // The user's own backups in the folder are never taken for snapshots, so never pruned.
        for (const char *other : {"qinghe-20260102-030405-weekly.qhbak", "qinghe-20261302-030405-daily.qhbak",
                                  "mine.qhbak", "qinghe-20260102-030405-daily.qhbak.qinghe-tmp-12"})
            QVERIFY2(!snapshots::parseFileName(QString::fromLatin1(other)), other);
    }

    // 400 days of one daily snapshot each morning, with imports, restores and upgrades on some
    // days, pruned after each new one as the program does: what stands at the end is exactly the
    // generations.
    void pruningKeepsGenerationsOver400Days()
    {
        const QDate first(2025, 2, 10);
        const QDate last = first.addDays(399);
        QList<snapshots::SnapshotName> folder;
        const auto add = [&](const QDateTime &time, Reason reason) {
            folder.append({snapshots::fileNameFor(time, reason), time, reason});
            const QStringList gone = snapshots::prunable(folder, time);
            folder.removeIf([&](const snapshots::SnapshotName &s) { return gone.contains(s.fileName); });
        };
        QStringList imports, restores, upgrades;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            add(QDateTime(day, QTime(9, 0)), Reason::Daily);
            const int n = int(first.daysTo(day));
            if (n % 37 == 5) {
                add(QDateTime(day, QTime(10, 0)), Reason::Import);
                imports << snapshots::fileNameFor(QDateTime(day, QTime(10, 0)), Reason::Import);
            }
            if (n % 53 == 7) {
                add(QDateTime(day, QTime(11, 0)), Reason::Restore);
                restores << snapshots::fileNameFor(QDateTime(day, QTime(11, 0)), Reason::Restore);
            }
            if (n % 150 == 20) {
                add(QDateTime(day, QTime(8, 0)), Reason::Upgrade);
                upgrades << snapshots::fileNameFor(QDateTime(day, QTime(8, 0)), Reason::Upgrade);
            }
        }
        QVERIFY(imports.size() > 5 && restores.size() > 5);
        QSet<QDate> days;
        for (int i = 0; i < 7; ++i)
            days.insert(last.addDays(-i));
        // This week's newest is today; the 7 weeks before end on their Sundays.
        const QDate monday = last.addDays(1 - last.dayOfWeek());
        for (int w = 1; w < 8; ++w)
            days.insert(monday.addDays(-7 * w + 6));
        // This month's newest is today; the 11 before end on their last days.
        const QDate firstOfMonth(last.year(), last.month(), 1);
        for (int m = 1; m < 12; ++m)
            days.insert(firstOfMonth.addMonths(-m + 1).addDays(-1));
        QStringList expected;
        for (const QDate &day : std::as_const(days))
            expected << snapshots::fileNameFor(QDateTime(day, QTime(9, 0)), Reason::Daily);
        expected << imports.mid(imports.size() - 5) << restores.mid(restores.size() - 5) << upgrades;
        expected.sort();
        QCOMPARE(names(folder), expected);
    }

    // Days the program was not started, a long holiday, several starts a day and a clock set back:
    // the newest ones always stay, every period that had a snapshot keeps one, and nothing older.
    void pruningWithGapsKeepsEveryPeriod()
    {
        QRandomGenerator random(22);
        QList<snapshots::SnapshotName> folder;
        QList<snapshots::SnapshotName> history;
        QDateTime now(QDate(2025, 1, 6), QTime(8, 0));
        for (int start = 0; start < 500; ++start) {
            now = now.addSecs(qint64(random.bounded(1, 60)) * 3600);
            if (start == 200) now = now.addDays(45); // a holiday
            const snapshots::SnapshotName made{snapshots::fileNameFor(now, Reason::Daily), now,
                                               Reason::Daily};
            history.append(made);
            folder.append(made);
            const QStringList gone = snapshots::prunable(folder, now);
            folder.removeIf([&](const snapshots::SnapshotName &s) { return gone.contains(s.fileName); });
        }
        const QStringList kept = names(folder);
        for (int i = 0; i < 7; ++i)
            QVERIFY(kept.contains(history[history.size() - 1 - i].fileName));
        const QDate today = now.date();
        for (const auto &snapshot : history) {
            const QDate day = snapshot.time.date();
            const bool recentWeek =
                day.addDays(1 - day.dayOfWeek()) >= today.addDays(1 - today.dayOfWeek() - 49);
            const bool recentMonth =
                QDate(day.year(), day.month(), 1) >= QDate(today.year(), today.month(), 1).addMonths(-11);
            const auto samePeriod = [&](const snapshots::SnapshotName &other, bool byWeek) {
                const QDate d = other.time.date();
                return byWeek ? d.addDays(1 - d.dayOfWeek()) == day.addDays(1 - day.dayOfWeek())
                              : d.year() == day.year() && d.month() == day.month();
            };
            if (recentWeek)
                QVERIFY(std::any_of(folder.begin(), folder.end(),
                                    [&](const auto &s) { return samePeriod(s, true); }));
            if (recentMonth)
                QVERIFY(std::any_of(folder.begin(), folder.end(),
                                    [&](const auto &s) { return samePeriod(s, false); }));
            else
                QVERIFY2(!kept.contains(snapshot.fileName), qPrintable(snapshot.fileName));
        }
        QVERIFY(kept.size() <= 7 + 8 + 12);
    }

    // A snapshot is a backup like any other: checked, owner-only in an owner-only folder, counted,
    // and 恢复数据 takes it back.
    void snapshotIsACheckedBackup()
    {
        createLedgerWithEntries(ledger(), 300);
        Snapshotter s = snapshotter();
        const snapshots::SnapshotFile made = s.take(Reason::Import);
        QCOMPARE(made.fileName, QStringLiteral("qinghe-20260318-120000-import.qhbak"));
        QCOMPARE(made.path, dir() + QStringLiteral("backups/") + made.fileName);
        QCOMPARE(made.entries, 300);
        QCOMPARE(fileMode(dir() + QStringLiteral("backups")) & 0777, 0700);
        QCOMPARE(fileMode(made.path) & 0777, 0600);
        QCOMPARE(checkLedgerCopy(made.path).entries, 300);
        const QList<snapshots::SnapshotFile> listed = s.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].entries, 300);
        QCOMPARE(listed[0].bytes, QFileInfo(made.path).size());

        // Changed afterwards, then restored from the snapshot: the entries as they were.
        const QList<StoredRow> before = storedRows(ledger());
        LedgerDatabase db;
        db.open(ledger());
        LedgerStore store(db);
        QVERIFY(deleteEntryById(db, 5, 1));
        QCOMPARE(storedRows(ledger()).size(), 299);
        restoreLedger(db, made.path, dir() + QStringLiteral("db_temp.mdb"),
                      dir() + QStringLiteral("db_before_restore.mdb"));
        QCOMPARE(storedRows(ledger()), before);
    }

    // A copy that fails anywhere leaves no file under a snapshot's name and prunes nothing; the
    // ledger is untouched.
    void failedSnapshotKeepsTheGoodOnes_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("why");
        QTest::newRow("writing") << int(BackupStep::WriteBackup) << QStringLiteral("写到一半");
        QTest::newRow("before the check") << int(BackupStep::CheckCopy) << QStringLiteral("检查之前");
        QTest::newRow("before the rename") << int(BackupStep::ReplaceBackup) << QStringLiteral("改名之前");
    }
    void failedSnapshotKeepsTheGoodOnes()
    {
        QFETCH(int, failAt);
        QFETCH(QString, why);
        createLedgerWithEntries(ledger(), 2000);
        // A year of daily snapshots: a good new one would prune most of them.
        Snapshotter s = snapshotter();
        const QDateTime start = m_now.addDays(-365);
        QDir().mkpath(s.folder());
        const QString good = s.take(Reason::Upgrade).path;
        QStringList old;
        for (int d = 0; d < 365; d += 3) {
            const QString name = snapshots::fileNameFor(start.addDays(d), Reason::Daily);
            QVERIFY(QFile::copy(good, s.folder() + QLatin1Char('/') + name));
            old << name;
        }
        const QStringList filesBefore = folderFiles(s.folder());
        const QByteArray ledgerBytes = readBytes(ledger());
        const BackupHooks hooks{{}, [&](BackupStep at) {
                                    if (int(at) == failAt) throw AppError(why);
                                }};
        try {
            s.take(Reason::Import, hooks);
            QFAIL("the snapshot did not fail");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("自动备份失败：")), qPrintable(e.message()));
            QVERIFY(e.message().contains(why));
            QVERIFY(e.message().contains(s.folder()));
        }
        QCOMPARE(folderFiles(s.folder()), filesBefore);
        QCOMPARE(readBytes(ledger()), ledgerBytes);
        // The next good one prunes.
        s.take(Reason::Import);
        QVERIFY(folderFiles(s.folder()).size() < filesBefore.size());
    }

    // Another copy of the program commits between two parts of the copy: the commit is not held
    // up, and the snapshot starts again and holds it, one consistent moment of the ledger.
    void commitDuringTheCopyIsTakenAlong()
    {
        createLedgerWithEntries(ledger(), 2000);
        LedgerDatabase other(QStringLiteral("other-copy"));
        other.open(ledger());
        // Pages enough for several parts of the copy.
        other.exec(QStringLiteral("CREATE TABLE padding(bytes)"));
        other.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000)"
                           " INSERT INTO padding SELECT randomblob(1000) FROM n"));
        LedgerStore store(other);
        int commits = 0;
        const BackupHooks hooks{
            {}, [&](BackupStep at) {
                if (at != BackupStep::WriteBackup) return;
                store.addEntry(makeEntry(1, Expense, QDate(2026, 5, 1), QStringLiteral("另一份"), 3));
                ++commits;
            }};
        const snapshots::SnapshotFile made = snapshotter().take(Reason::Import, hooks);
        QCOMPARE(commits, 1);
        QCOMPARE(made.entries, 2001);
        QCOMPARE(checkLedgerCopy(made.path).entries, 2001);
    }

    // The check reads the copy itself: a page damaged between the copy and the check fails it.
    void damagedCopyFailsItsCheck()
    {
        createLedgerWithEntries(ledger(), 5000);
        Snapshotter s = snapshotter();
        const BackupHooks damage{
            {}, [&](BackupStep at) {
                if (at != BackupStep::CheckCopy) return;
                const QStringList scratch =
                    QDir(s.folder()).entryList({QStringLiteral("*.qinghe-tmp-*")}, QDir::Files);
                QCOMPARE(scratch.size(), 1);
                QFile file(s.folder() + QLatin1Char('/') + scratch[0]);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // The middle of the entries' pages, past the header.
                file.seek(file.size() / 2);
                file.write(QByteArray(4096, '\x5a'));
            }};
        try {
            s.take(Reason::Import, damage);
            QFAIL("a damaged copy passed its check");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("没有通过检查")), qPrintable(e.message()));
        }
        QVERIFY(s.list().isEmpty());
        QCOMPARE(folderFiles(s.folder()), QStringList());
    }

    // A full disk: no snapshot, the ledger byte for byte as it was, the older snapshots kept, and a
    // message that names the cause and the folder. A small tmpfs where it can be mounted, else a
    // file size limit that fails the writes part-way the same way.
    void fullDiskLeavesLedgerUntouched()
    {
        createLedgerWithEntries(ledger(), 20000);
        const QString folder = dir() + QStringLiteral("small");
        QVERIFY(QDir().mkpath(folder));
        SmallDisk disk(folder, 256);
        std::unique_ptr<FileSizeLimit> limit;
        if (!disk.available()) {
            qInfo("no tmpfs can be mounted here: the writes fail through a file size limit");
        }
        const QString backups = folder + QStringLiteral("/backups");
        snapshots::writeSettings(dir() + QStringLiteral("info.ini"), {true, backups});
        Snapshotter s = snapshotter();
        QCOMPARE(s.folder(), backups);
        const QByteArray ledgerBytes = readBytes(ledger());
        QVERIFY(ledgerBytes.size() > 512 * 1024);
        if (!disk.available()) limit = std::make_unique<FileSizeLimit>(100 * 1024);
        try {
            s.take(Reason::Import);
            QFAIL("the snapshot did not fail");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("自动备份失败：")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("磁盘已满")) ||
                         e.message().contains(QStringLiteral("太大")),
                     qPrintable(e.message()));
            QVERIFY(e.message().contains(backups));
        }
        limit.reset();
        QCOMPARE(readBytes(ledger()), ledgerBytes);
        QVERIFY(s.list().isEmpty());
        QCOMPARE(folderFiles(backups), QStringList());
        // Told once a day, whichever copy tells it.
        QVERIFY(s.claimFailureMessage());
        QVERIFY(!snapshotter().claimFailureMessage());
        m_now = m_now.addDays(1);
        QVERIFY(snapshotter().claimFailureMessage());
        QVERIFY(!snapshotter().claimFailureMessage());
    }

    // A folder that cannot be a folder is a message, not a crash.
    void unusableFolderIsAMessage_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("on a disk that is not there") << QStringLiteral("missing/disk/backups");
        QTest::newRow("a file by that name") << QStringLiteral("afile");
        QTest::newRow("inside a file") << QStringLiteral("afile/backups");
    }
    void unusableFolderIsAMessage()
    {
        QFETCH(QString, folder);
        createLedgerWithEntries(ledger(), 10);
        writeBytes(dir() + QStringLiteral("afile"), "x");
        snapshots::writeSettings(dir() + QStringLiteral("info.ini"), {true, dir() + folder});
        try {
            snapshotter().takeDaily();
            QFAIL("the snapshot did not fail");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("自动备份失败：")), qPrintable(e.message()));
            QVERIFY(e.message().contains(dir() + folder));
        }
    }

    // The settings live in info.ini beside the category lists, which read as before.
    void settingsKeepTheLists()
    {
        const QString ini = dir() + QStringLiteral("info.ini");
        categories::writeDefaultLists(ini);
        const QStringList expense = categories::readList(ini, categories::kExpenseSection);
        QCOMPARE(snapshots::readSettings(ini).daily, true);
        snapshots::writeSettings(ini, {false, QStringLiteral("/media/盘/备份")});
        QCOMPARE(categories::readList(ini, categories::kExpenseSection), expense);
        const snapshots::Settings read = snapshots::readSettings(ini);
        QCOMPARE(read.daily, false);
        QCOMPARE(read.folder, QStringLiteral("/media/盘/备份"));
        createLedgerWithEntries(ledger(), 1);
        QCOMPARE(snapshotter().takeDaily(), Snapshotter::Daily::Off);
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("backups")));
    }

    // One daily snapshot a day, however many copies start; a copy that finds one being made leaves it.
    void oneDailySnapshotWithTwoCopies()
    {
        createLedgerWithEntries(ledger(), 3000);
        Snapshotter first = snapshotter();
        Snapshotter second = snapshotter();
        // The first copy is half-way through its copy when the second one starts.
        QSemaphore inCopy, goOn;
        Snapshotter::Daily firstOutcome = Snapshotter::Daily::Off;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            firstOutcome = first.takeDaily({{}, [&](BackupStep at) {
                                                if (at != BackupStep::WriteBackup) return;
                                                inCopy.release();
                                                goOn.acquire();
                                            }});
        }));
        thread->start();
        QVERIFY(inCopy.tryAcquire(1, 10000));
        QCOMPARE(second.takeDaily(), Snapshotter::Daily::Elsewhere);
        goOn.release();
        QVERIFY(thread->wait(10000));
        QCOMPARE(firstOutcome, Snapshotter::Daily::Made);
        QCOMPARE(second.takeDaily(), Snapshotter::Daily::AlreadyMade);
        m_now = m_now.addSecs(3 * 3600);
        QCOMPARE(snapshotter().takeDaily(), Snapshotter::Daily::AlreadyMade);
        m_now = m_now.addDays(1);
        QCOMPARE(snapshotter().takeDaily(), Snapshotter::Daily::Made);
        QCOMPARE(snapshotter().list().size(), 2);

        // Two processes of the program started at once on the same folder.
        m_now = QDateTime::currentDateTime();
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->start(QStringLiteral(QINGHE_SNAPSHOT_LOOP), {m_plain->path(), QStringLiteral("daily")});
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(30000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QString outcomes = QString::fromLatin1(a.readAllStandardOutput() + b.readAllStandardOutput());
        QCOMPARE(outcomes.count(QStringLiteral("made")), 1);
        int today = 0;
        for (const auto &file : snapshotter().list())
            today += file.reason == Reason::Daily && file.time.date() == m_now.date();
        QCOMPARE(today, 1);
    }

    // Killed at random while snapshots are made and pruned: never a half-written file under a
    // snapshot's name, always a good snapshot left, the ledger whole.
    void killedAtRandomLeavesGoodSnapshots()
    {
        createLedgerWithEntries(ledger(), 20000);
        const quint32 seed = qEnvironmentVariableIsSet("QINGHE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QINGHE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("snapshot kill loop seed %u (QINGHE_SEED=%u runs it again)", seed, seed);
        QRandomGenerator random(seed);
        const int runs =
            qEnvironmentVariableIsSet("QINGHE_KILLS") ? qEnvironmentVariableIntValue("QINGHE_KILLS") : 20;
        int made = 0;
        for (int run = 0; run < runs; ++run) {
            QProcess loop;
            loop.start(QStringLiteral(QINGHE_SNAPSHOT_LOOP),
                       {m_plain->path(), QStringLiteral("loop"), QString::number(run * 1000)});
            QVERIFY2(loop.waitForStarted(), qPrintable(loop.errorString()));
            QTest::qWait(int(random.bounded(100, 1500)));
            QVERIFY2(loop.state() == QProcess::Running, loop.readAllStandardError().constData());
            loop.kill();
            QVERIFY(loop.waitForFinished());
            made += int(loop.readAllStandardOutput().count('\n'));
            QCOMPARE(integrityOf(ledger()), QStringLiteral("ok"));
            const QList<snapshots::SnapshotFile> files = snapshotter().list();
            if (made > 0) QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("run %1 left none").arg(run)));
            for (const snapshots::SnapshotFile &file : files) {
                try {
                    QCOMPARE(checkLedgerCopy(file.path).entries, 20000);
                } catch (const AppError &e) {
                    QFAIL(qPrintable(QStringLiteral("run %1: %2").arg(QString::number(run), e.message())));
                }
            }
        }
        QVERIFY(made > 0);
        // What the killed copies left under temporary names goes with the next snapshot.
        Snapshotter s = snapshotter();
        s.take(Reason::Import);
        for (const QString &name : folderFiles(s.folder()))
            QVERIFY2(snapshots::parseFileName(name) || name == QStringLiteral("qinghe-snapshots.txt"),
                     qPrintable(name));
        qInfo("%d kills, %d snapshots made between them", runs, made);
    }
};

QTEST_MAIN(TestSnapshotter)
#include "test_snapshotter.moc"
