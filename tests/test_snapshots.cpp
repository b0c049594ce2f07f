// The automatic backups in the program: the upgrade's, the day's after the login, the restore's,
// and the window 自动备份.
#include "app/backupactions.h"
#include "app/mainwindow.h"
#include "base/apperror.h"
#include "snapshots/snapshotactions.h"
#include "snapshots/snapshotter.h"
#include "snapshots/snapshotwindow.h"
#include "store/database.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "tests/support/snapshotfolder.h"
#include "users/logindialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using snapshots::Reason;
using snapshots::Snapshotter;

namespace
{

// Receives the URLs the program asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestSnapshots : public QObject, private ProgramFixture, private SnapshotFolder
{
    Q_OBJECT

private Q_SLOTS:
    void init() { makeFolder(); }
    void cleanup()
    {
        setSnapshotClock({});
        stopProgram();
        m_plain.reset();
    }

    // The upgrade of an older ledger waits for its snapshot; without one the ledger stays as it was
    // and the program does not start.
    void upgradeTakesASnapshotFirst()
    {
        createLedgerWithEntries(ledger(), 50);
        const auto makeOld = [&] {
            LedgerDatabase db;
            db.open(ledger());
            db.exec(QStringLiteral("DELETE FROM qinghe_steps WHERE name = 'imports'"));
        };
        makeOld();
        const QByteArray oldBytes = readBytes(ledger());
        // The folder is a file: no snapshot, no upgrade.
        writeBytes(dir() + QStringLiteral("blocked"), "x");
        snapshots::writeSettings(dir() + QStringLiteral("info.ini"),
                                 {true, dir() + QStringLiteral("blocked")});
        {
            ScriptedPrompts prompts;
            Program program(dir(), prompts);
            QVERIFY(!program.started());
            QCOMPARE(prompts.messages.size(), 1);
            QVERIFY2(prompts.messages[0].contains(QStringLiteral("自动备份失败：")),
                     qPrintable(prompts.messages[0]));
        }
        QCOMPARE(readBytes(ledger()), oldBytes);

        snapshots::writeSettings(dir() + QStringLiteral("info.ini"), {true, QString()});
        ScriptedPrompts prompts;
        {
            Program program(dir(), prompts);
            QVERIFY(program.started());
        }
        QCOMPARE(prompts.messages, QStringList());
        const QList<snapshots::SnapshotFile> files = snapshotter().list();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].reason, Reason::Upgrade);
        QCOMPARE(files[0].entries, 50);
        // The snapshot holds the ledger from before the upgrade.
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("steps"));
        con.setDatabaseName(files[0].path);
        QVERIFY(con.open());
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM qinghe_steps WHERE name = 'imports'"), con);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        q = QSqlQuery();
        con.close();
        con = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("steps"));
        // A ledger that needs nothing gets no snapshot.
        {
            Program again(dir(), prompts);
        }
        QCOMPARE(snapshotter().list().size(), 1);
    }

    // After the login the day's snapshot runs beside the window, which goes on answering; a
    // failure is told once a day.
    void dailySnapshotRunsAfterLogin()
    {
        startProgram();
        setSnapshotClock([this] { return m_now; });
        showMainWindow();
        TForm1 &main = *m_program->Form1;
        DailySnapshots *daily = main.dailySnapshots();
        QSignalSpy done(daily, &DailySnapshots::finished);
        daily->start();
        QVERIFY(daily->running());
        QVERIFY(done.wait(20000));
        QCOMPARE(daily->lastOutcome(), Snapshotter::Daily::Made);
        QCOMPARE(m_prompts->messages, QStringList());
        const QString folder = m_dir->path() + QStringLiteral("/backups");
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*-daily.qhbak")}).size(), 1);
        // Started once a run.
        daily->start();
        QVERIFY(!daily->running());

        // The next day the folder cannot be made: one message, and not again that day.
        stopProgram();
        for (int run = 0; run < 2; ++run) {
            m_now = kNoon.addDays(1);
            m_dir = std::make_unique<QTemporaryDir>();
            m_prompts = std::make_unique<ScriptedPrompts>();
            writeBytes(m_dir->path() + QStringLiteral("/backups"), "not a folder");
            m_program = std::make_unique<Program>(m_dir->path(), *m_prompts);
            m_program->session.logIn(m_program->store.addUser(QStringLiteral("甲"), QString()));
            DailySnapshots *again = m_program->Form1->dailySnapshots();
            QSignalSpy ended(again, &DailySnapshots::finished);
            again->start();
            QVERIFY(ended.wait(20000));
            QVERIFY(again->lastError().startsWith(QStringLiteral("自动备份失败：")));
            QCOMPARE(m_prompts->messages.size(), 1);
            // Twice in one program folder: the second start of the day stays quiet.
            again->start();
            const QString kept = m_dir->path();
            m_dir->setAutoRemove(false);
            m_program.reset();
            ScriptedPrompts quiet;
            {
                Program second(kept, quiet);
                second.session.logIn(1);
                QSignalSpy secondEnded(second.Form1->dailySnapshots(), &DailySnapshots::finished);
                second.Form1->dailySnapshots()->start();
                QVERIFY(secondEnded.wait(20000));
            }
            QCOMPARE(quiet.messages, QStringList());
            QDir(kept).removeRecursively();
        }
    }

    // 自动备份... lists the snapshots; 恢复此备份 runs the program's restore (question, snapshot of
    // the ledger as it was, db_before_restore.mdb, login again); 打开所在文件夹 asks the desktop;
    // the settings are saved.
    void windowListsRestoresAndOpens()
    {
        startProgram();
        setSnapshotClock([this] { return m_now; });
        LedgerStore &store = m_program->store;
        store.addEntry(makeEntry(m_userA, Expense, QDate(2026, 3, 1), QStringLiteral("早餐"), 8));
        const QString dir = m_program->context.dir;
        const snapshots::SnapshotFile first = Snapshotter(dir, [this] { return m_now; }).take(Reason::Import);
        const QList<StoredRow> atSnapshot = storedRows(dir + QStringLiteral("db.mdb"));
        store.addEntry(makeEntry(m_userA, Expense, QDate(2026, 3, 2), QStringLiteral("午餐"), 20));
        showMainWindow();
        TForm1 &main = *m_program->Form1;
        main.actSnapshots->trigger();
        auto *window = main.findChild<TFormSnapshots *>();
        QVERIFY(window);
        QCOMPARE(window->lvSnapshots->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = window->lvSnapshots->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("2026/3/18 12:00:00"));
        QCOMPARE(row->text(1), QStringLiteral("导入前"));
        QCOMPARE(row->text(3), QStringLiteral("1"));
        QVERIFY(!row->text(2).isEmpty());

        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QTest::mouseClick(window->btnOpenFolder, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir + QStringLiteral("backups"))});

        // Answered no: nothing happens.
        m_prompts->answers = {false};
        QTest::mouseClick(window->btnRestoreSnapshot, Qt::LeftButton);
        QCOMPARE(m_prompts->questions, QStringList{QStringLiteral("确实要恢复回以往数据吗")});
        QCOMPARE(storedRows(dir + QStringLiteral("db.mdb")).size(), 2);

        m_now = m_now.addSecs(60);
        const QList<StoredRow> beforeRestore = storedRows(dir + QStringLiteral("db.mdb"));
        m_prompts->answers = {true};
        TFrmLgn &login = *m_program->FrmLgn;
        whenShown(&login, [&] {
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });
        QTest::mouseClick(window->btnRestoreSnapshot, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("恢复完成"));
        QCOMPARE(storedRows(dir + QStringLiteral("db.mdb")), atSnapshot);
        QCOMPARE(storedRows(dir + QStringLiteral("db_before_restore.mdb")), beforeRestore);
        QCOMPARE(main.UrId(), m_userA);
        // The ledger as it was before the restore is a snapshot of its own.
        const QList<snapshots::SnapshotFile> files = Snapshotter(dir, [this] { return m_now; }).list();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].reason, Reason::Restore);
        QCOMPARE(files[0].entries, 2);
        QVERIFY(first.path == files[1].path);

        // Settings: the daily one off, another folder.
        main.actSnapshots->trigger();
        window = main.findChild<TFormSnapshots *>();
        QVERIFY(window);
        window->chkDaily->setChecked(false);
        m_prompts->fileNames = {m_plain->path()};
        QTest::mouseClick(window->btnChooseFolder, Qt::LeftButton);
        QCOMPARE(window->edtFolder->text(), m_plain->path());
        QTest::mouseClick(window->btnSaveSettings, Qt::LeftButton);
        const snapshots::Settings saved = snapshots::readSettings(dir + QStringLiteral("info.ini"));
        QCOMPARE(saved.daily, false);
        QCOMPARE(saved.folder, m_plain->path());
        QCOMPARE(window->lvSnapshots->topLevelItemCount(), 0);
        window->edtFolder->setText(QStringLiteral("relative/path"));
        QTest::mouseClick(window->btnSaveSettings, Qt::LeftButton);
        QVERIFY(m_prompts->messages.last().contains(QStringLiteral("完整的文件夹路径")));
        QCOMPARE(snapshots::readSettings(dir + QStringLiteral("info.ini")).folder, m_plain->path());
        window->close();
    }

    // Undoing a restore means restoring the oldest of the five kept restore snapshots: the
    // snapshot the restore takes first would make it the sixth, and its pruning must spare it.
    void restoringTheOldestKeptSnapshotKeepsIt()
    {
        startProgram();
        setSnapshotClock([this] { return m_now; });
        const QString dir = m_program->context.dir;
        LedgerStore &store = m_program->store;
        QString oldest;
        QList<StoredRow> atOldest;
        for (int i = 0; i < 5; ++i) {
            store.addEntry(makeEntry(m_userA, Expense, QDate(2026, 3, 1 + i), QStringLiteral("早餐"), 8));
            const snapshots::SnapshotFile made =
                Snapshotter(dir, [this] { return m_now; }).take(Reason::Restore);
            if (i == 0) {
                oldest = made.path;
                atOldest = storedRows(dir + QStringLiteral("db.mdb"));
            }
            m_now = m_now.addSecs(60);
        }
        m_prompts->answers = {true};
        QVERIFY(restoreBackupFile(m_program->Form1.get(), m_program->context, oldest));
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("恢复完成"));
        QCOMPARE(storedRows(dir + QStringLiteral("db.mdb")), atOldest);
        QVERIFY(QFileInfo::exists(oldest));
    }

    // A restore whose snapshot cannot be made asks before it goes on without one.
    void restoreAsksWhenItsSnapshotFails()
    {
        startProgram();
        const QString dir = m_program->context.dir;
        const QString backup = dir + QStringLiteral("mine.qhbak");
        m_program->store.addEntry(makeEntry(m_userA, Expense, QDate(2026, 3, 1), QStringLiteral("早餐"), 8));
        QVERIFY(QFile::copy(dir + QStringLiteral("db.mdb"), backup));
        writeBytes(dir + QStringLiteral("backups"), "not a folder");
        m_prompts->answers = {true, false};
        QVERIFY(!restoreBackupFile(m_program->Form1.get(), m_program->context, backup));
        QCOMPARE(m_prompts->questions.size(), 2);
        QVERIFY(m_prompts->questions[1].startsWith(QStringLiteral("自动备份失败：")));
        QVERIFY(m_prompts->questions[1].endsWith(QStringLiteral("仍要继续恢复吗？")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("db_before_restore.mdb")));
    }
};

QTEST_MAIN(TestSnapshots)
#include "test_snapshots.moc"
