/*
 * Exercises the ledger's backup and restore through the menu actions, the runBackup and runRestore
 * entry points and the lower-level backupLedger and restoreLedger calls, checking file names,
 * permissions, content, schema and what is left on disk. Each test gets a fresh temporary folder
 * from init and builds a Program on it through startWithEntries, with ScriptedPrompts answering
 * file dialogs and questions and recording every message shown. The helpers in the anonymous
 * namespace read ledgers through their own named SQLite connections, so that no comparison goes
 * through the program's own connection. Failures are injected through the store's backup step
 * hook, and two tests start a separate helper process and kill it part-way through its work to
 * check that committed entries survive.
 */
#include "app/backupactions.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/apperror.h"
#include "base/cents.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/scriptedprompts.h"
#include "users/logindialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Lets BackupStep serve as a QTest data column, as injectedFailuresLoseNothing_data uses it;
// addColumn<BackupStep> needs this declaration.
Q_DECLARE_METATYPE(BackupStep)

namespace
{

// The day most entries are booked around: startWithEntries spreads its entries over the 30 days
// starting here, so kDay itself holds entries of both users.
const QDate kDay(2024, 3, 15);

// Everything a ledger holds, as text rows, read through a connection of its own.
QStringList contentOf(const QString &path)
{
    // Users come first, then entries as seven cells joined by '|', each set ordered by id, so two
    // ledgers holding the same rows compare equal whatever order they store them in; a failed
    // SELECT yields the single row "unreadable".
    QStringList rows;
    try {
        // A named connection of its own, scoped to the try block, so that the program's connection
        // is neither used nor disturbed by the read.
        LedgerDatabase db(QStringLiteral("content-reader"));
        db.open(path);
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral("SELECT userid, username, pass FROM usergd ORDER BY userid")))
            return {QStringLiteral("unreadable")};
        while (q.next())
            rows << QStringLiteral("user %1|%2|%3")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        if (!q.exec(QStringLiteral(
                "SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
                " ORDER BY listid")))
            return {QStringLiteral("unreadable")};
        while (q.next()) {
            QStringList cells;
            // The seven columns the SELECT names; a NULL cell turns into an empty string here, so
            // NULL and '' look the same in the result.
            for (int c = 0; c < 7; ++c)
                cells << q.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
    } catch (const AppError &e) {
        return {e.message()}; // a ledger that does not open fails the comparison with its reason
    }
    return rows;
}

// The first column of every row a statement returns, read through a connection of its own.
QStringList readColumn(const QString &path, const QString &sql)
{
    QStringList values;
    {
        // The connection and its query live in an inner scope so that both are destroyed before
        // removeDatabase; Qt warns when a connection that is still in use is removed.
        QSqlDatabase con =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("column-reader"));
        con.setDatabaseName(path);
        if (con.open()) {
            QSqlQuery q(con);
            // A statement that fails, or a file that does not open, gives an empty list rather
            // than a test failure, so such a file shows up as a mismatch in the caller's
            // comparison.
            q.exec(sql);
            while (q.next())
                values << q.value(0).toString();
        }
    }
    // Removing the name lets the next call add "column-reader" again without a
    // duplicate-connection warning.
    QSqlDatabase::removeDatabase(QStringLiteral("column-reader"));
    return values;
}

// Every object of the file's schema as SQLite keeps it.
QStringList schemaOf(const QString &path)
{
    // Type, name, table and SQL text of every object, sorted, so two files compare equal only when
    // they hold the same tables, indexes, triggers and views with the same definitions.
    return readColumn(path, QStringLiteral("SELECT type || '|' || name || '|' || tbl_name || '|' || sql"
                                           " FROM sqlite_master ORDER BY type, name"));
}

// The entries' ids in the order the file stores them: the order in which a day list shows them.
QStringList entriesInStoredOrder(const QString &path)
{
    // Ordered by rowid, not listid: once freed ids are taken again the two orders differ, and
    // restoreTakesRowsNeverSchema checks that a restore keeps the stored one.
    return readColumn(path, QStringLiteral("SELECT listid FROM listgd ORDER BY rowid"));
}

// The nine permission bits of the file's mode, for example 0600 for owner read and write; -1 when
// stat fails. stat follows links, so a symlink reports its target's mode.
int permissionsOf(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 0777);
}

// A hook that makes one step fail as a full disk or a vanished folder would.
void failAt(LedgerStore &store, BackupStep failing)
{
    // The hook is called with each step the store reaches; throwing AppError at the chosen one
    // fails just that step, and the message's text is what injectedFailuresLoseNothing looks for
    // in the message shown.
    store.setBackupStepHook([failing](BackupStep at) {
        if (at == failing) throw AppError(QStringLiteral("模拟的故障：磁盘已满"));
    });
}

// Writes a small SQLite database of some other program, or one of ours with a changed schema.
void makeDatabase(const QString &path, const QStringList &statements)
{
    {
        // A plain SQLite connection that creates the file when it is missing and runs each
        // statement in order. A failing QVERIFY here returns only from this helper, so the calling
        // test goes on after it.
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        con.setDatabaseName(path);
        QVERIFY(con.open());
        QSqlQuery q(con);
        for (const QString &sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        con.close();
    }
    // Removed after the scope closes, so the next call can add "maker" again.
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
}

} // namespace

// One object serves every test: init gives each a fresh folder, startWithEntries a fresh Program,
// and cleanup drops the program before the folder so the ledger is closed before its folder is
// deleted.
class TestBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Scripted answers handed to the Program: fileNames feed the file dialogs, answers the yes/no
    // questions, while questions and messages record what was asked and shown.
    ScriptedPrompts m_prompts;
    // Built by startWithEntries rather than by init, so a test can place files in the folder first
    // and then see what the program's start does with them.
    std::unique_ptr<Program> m_program;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The ledger file the tests expect the Program to use in its folder; file listings drop it,
    // together with info.ini, before comparing.
    QString dbPath() const { return path(QStringLiteral("db.mdb")); }
    LedgerStore &store() { return m_program->store; }
    QWidget *window() { return m_program->Form1.get(); }

    // Two users with entries, some deleted so that compacting has something to do; user 1 logged in.
    void startWithEntries()
    {
        // The Program works on the temporary folder and gets the scripted prompts for all its
        // dialogs.
        m_program = std::make_unique<Program>(m_dir->path(), m_prompts);
        store().addUser(QStringLiteral("张三"), QString());
        // The second user has a non-empty pass value and a quote in its name, so both survive or
        // fail every copy the tests compare.
        store().addUser(QStringLiteral("O'Brien"), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
        // One commit: every synchronous commit waits for the disk.
        WriteTransaction tx(m_program->db);
        // Entry i goes to user 1 + i%2 with record type 1 + i%3%2: i=0 gives user 1, type 1; i=1
        // user 2, type 2; i=4 user 1, type 2. Amounts are i + 0.25 and every remark carries a
        // quote.
        for (int i = 0; i < 400; ++i)
            store().addEntry(makeEntry(1 + i % 2, 1 + i % 3 % 2, kDay.addDays(i % 30),
                                       QStringLiteral("早午晚餐"), i + 0.25,
                                       QStringLiteral("备注 '%1'").arg(i)));
        // Every third id from 1 to 400 is deleted, 134 in all, each with the user 1 + (id-1)%2;
        // the freed space is what a backup's compaction has to reclaim.
        for (int id = 1; id <= 400; id += 3)
            deleteEntryById(m_program->db, id, 1 + (id - 1) % 2);
        tx.commit();
        // User 1 is logged in so that restore tests can check that a successful restore ends the
        // session and that a failed one keeps it.
        m_program->session.logIn(1);
    }

    // A backup made through the menu's action; its path.
    QString backupTo(const QString &name)
    {
        // The next file dialog returns this path; triggering the menu action then runs the whole
        // backup.
        m_prompts.fileNames = {path(name)};
        QAction *backup = m_program->Form1->N7;
        // qFail records the failure but does not leave this helper, so the trigger below still
        // runs.
        if (!backup->isEnabled()) QTest::qFail("备份数据 is greyed", __FILE__, __LINE__);
        backup->trigger();
        // The name actually written: backupNames shows that a chosen name without the extension
        // gets .qhbak appended, as 备份 becomes 备份.qhbak.
        return backupTargetName(path(name));
    }

    // The program still works: an entry can be added and is there.
    void verifyStillWorks()
    {
        QVERIFY(m_program->db.isOpen());
        // Adds through the store and then reads the day list back, so both writing and reading on
        // the program's connection are checked after whatever the test did.
        const int id = store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("交通"), 3.5));
        bool found = false;
        for (const Entry &e : store().dayEntries(1, Expense, kDay))
            found = found || e.id == id;
        QVERIFY(found);
    }

private Q_SLOTS:
    void init()
    {
        // A fresh folder per test keeps one test's backups and leftovers from reaching the next;
        // resetting the prompts drops their recorded questions and messages.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prompts = ScriptedPrompts();
    }

    void cleanup()
    {
        // The program goes first so its ledger is closed before the temporary folder is deleted.
        m_program.reset();
        m_dir.reset();
    }

    // written is the file name the backup must end up in, relative to the folder; asked says
    // whether the overwrite question must come. Case counts: x.QHBAK is not taken as having the
    // extension, so x.QHBAK.qhbak is written and the existing x.QHBAK is left alone without a
    // question.
    void backupNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("written"); // empty: nothing may be written
        QTest::addColumn<bool>("asked");

        QTest::addRow("extension appended")
            << "备份" << QStringList() << QList<bool>() << "备份.qhbak" << false;
        QTest::addRow("extension kept") << "a.qhbak" << QStringList() << QList<bool>() << "a.qhbak" << false;
        QTest::addRow("extension case counts, nothing asked")
            << "x.QHBAK" << QStringList{QStringLiteral("x.QHBAK")} << QList<bool>() << "x.QHBAK.qhbak"
            << false;
        QTest::addRow("existing file, Yes overwrites")
            << "old.qhbak" << QStringList{QStringLiteral("old.qhbak")} << QList<bool>{true} << "old.qhbak"
            << true;
        QTest::addRow("existing file, No changes nothing")
            << "old.qhbak" << QStringList{QStringLiteral("old.qhbak")} << QList<bool>{false} << QString()
            << true;
        QTest::addRow("existing without extension, asked for the named one")
            << "家用" << QStringList{QStringLiteral("家用.qhbak")} << QList<bool>{true} << "家用.qhbak"
            << true;
        // An empty chosen name makes the dialog return an empty path, which must end the backup
        // with no question, no message and no file.
        QTest::addRow("cancelled") << "" << QStringList() << QList<bool>() << QString() << false;
    }

    void backupNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, existing);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, written);
        QFETCH(bool, asked);

        startWithEntries();
        const QByteArray older("an older backup");
        // Existing files get mode 0640, so the test can tell an overwrite that keeps the old mode
        // from a newly made file at 0600.
        for (const QString &name : existing) {
            writeBytes(path(name), older);
            QVERIFY(
                QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        // Taken after the start, to prove that a backup which writes nothing leaves the ledger's
        // bytes untouched too, compaction included.
        const QByteArray ledgerBefore = readBytes(dbPath());
        m_prompts.fileNames = {chosen.isEmpty() ? QString() : path(chosen)};
        m_prompts.answers = answers;

        // Called directly rather than through the menu action, so the file dialog's answer alone
        // decides the outcome.
        runBackup(window(), m_program->context);

        QCOMPARE(m_prompts.questions,
                 asked ? QStringList{QStringLiteral("是否覆盖原有文件")} : QStringList());
        // Only files are listed; the ledger and info.ini belong to the program and are dropped
        // before the comparison.
        QStringList files = QDir(m_dir->path()).entryList(QDir::Files);
        files.removeAll(QStringLiteral("db.mdb"));
        files.removeAll(QStringLiteral("info.ini"));
        QStringList expected = existing;
        // An overwrite adds no name to the expected list, a new backup adds one.
        if (!written.isEmpty() && !expected.contains(written)) expected << written;
        files.sort();
        expected.sort();
        QCOMPARE(files, expected); // no temporary file stays behind
        // Nothing written: no message, and both the ledger and every older backup stay byte for
        // byte as before.
        if (written.isEmpty()) {
            QVERIFY(m_prompts.messages.isEmpty());
            QCOMPARE(readBytes(dbPath()), ledgerBefore);
            for (const QString &name : existing)
                QCOMPARE(readBytes(path(name)), older);
            return;
        }
        QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("备份完成")});
        // The backup must equal the ledger byte for byte as the ledger stands after the backup.
        QCOMPARE(readBytes(path(written)), readBytes(dbPath()));
        // A new backup is for its owner alone; one written over keeps the mode it had.
        QCOMPARE(permissionsOf(path(written)), existing.contains(written) ? 0640 : 0600);
    }

    void backupCompactsAndKeepsEverything()
    {
        startWithEntries();
        // A left-over of an interrupted run.
        writeBytes(path(QStringLiteral("db_temp.mdb")), "left over");
        // Content is read before the backup, so its compaction can be shown to drop space, never
        // rows.
        const QStringList content = contentOf(dbPath());
        const qint64 sizeBefore = QFileInfo(dbPath()).size();

        const QString backup = backupTo(QStringLiteral("全部"));

        QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("备份完成")});
        // The left-over work copy planted above must be gone once the backup is done.
        QVERIFY(!QFile::exists(path(QStringLiteral("db_temp.mdb"))));
        QCOMPARE(readBytes(backup), readBytes(dbPath()));
        // Smaller because the space of the 134 deleted entries was reclaimed, while the content
        // comparison below still matches.
        QVERIFY2(QFileInfo(dbPath()).size() < sizeBefore, "the ledger was compacted");
        QCOMPARE(contentOf(dbPath()), content);
        QCOMPARE(contentOf(backup), content);
        QCOMPARE(integrityOf(backup), QStringLiteral("ok"));
        verifyStillWorks();
    }

    void restoreBringsBackTheBackupAndLogsOut()
    {
        startWithEntries();
        // Content as it will be backed up: nothing writes between this read and the backup.
        const QStringList backedUp = contentOf(dbPath());
        const QString backup = backupTo(QStringLiteral("周末"));
        // Later changes, which the restore must undo: a third user, more entries, one deleted.
        store().addUser(QStringLiteral("李四"), QString());
        // User 3, the one just added, gets an income entry, which the restore must remove together
        // with the user.
        store().addEntry(makeEntry(3, Income, kDay, QStringLiteral("工资"), 5000));
        store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("交通"), 2));
        // Deletes id 2 of user 2, a row the backup holds, so the restore has to bring a deleted
        // row back.
        QVERIFY(deleteEntryById(m_program->db, 2, 2));
        const QStringList replaced = contentOf(dbPath());
        // The dialog shows the users as they were before the restore.
        m_program->FrmLgn->actLoadUserExecute();
        // Three users before the restore; the names recorded during the later login must be the
        // backup's two.
        QCOMPARE(m_program->FrmLgn->cbb1->count(), 3);
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {backup};
        // Yes to the restore's confirmation question.
        m_prompts.answers = {true};

        // Through the menu: the restore, the log-out step, the user list read again, the gate. The
        // same user must log in again.
        TForm1 &main = *m_program->Form1;
        TFrmLgn &login = *m_program->FrmLgn;
        QStringList names;
        int userDuringLogin = -1;
        // Runs when the login dialog appears during the restore: it records the logged-in user id
        // and the offered names, then picks the first name and clicks log in.
        whenShown(&login, [&] {
            userDuringLogin = main.UrId();
            for (int i = 0; i < login.cbb1->count(); ++i)
                names << login.cbb1->itemText(i);
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });
        // The window says that work goes on while the ledger is replaced.
        bool busyShown = false;
        // The hook is called at each step; only at KeepPrevious does it look for a visible
        // progress dialog named busyIndicator, so the check covers the moment the current ledger
        // is being kept.
        store().setBackupStepHook([&](BackupStep at) {
            if (at != BackupStep::KeepPrevious) return;
            const auto *busy = main.findChild<QProgressDialog *>(QStringLiteral("busyIndicator"));
            busyShown = busy && busy->isVisible();
        });
        // By the time the trigger returns, the restore, the log-out and the scripted login have
        // all happened, since the checks below read their results at once.
        main.N8->trigger();
        // Cleared so that the second restore below runs without the probe.
        store().setBackupStepHook({});
        QVERIFY(busyShown);
        // 0 while the login dialog showed: nobody is logged in between the restore and the new
        // login.
        QCOMPARE(userDuringLogin, 0);
        // Only the backup's two users are offered; 李四, added afterwards, is gone.
        QCOMPARE(names, QStringList({QStringLiteral("张三"), QStringLiteral("O'Brien")}));
        // Index 0 of the offered names is user 1, who is logged in again.
        QCOMPARE(main.UrId(), 1);

        QCOMPARE(m_prompts.questions, QStringList{QStringLiteral("确实要恢复回以往数据吗")});
        QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("恢复完成")});
        QCOMPARE(contentOf(dbPath()), backedUp);
        QCOMPARE(integrityOf(dbPath()), QStringLiteral("ok"));
        QVERIFY(!QFile::exists(path(QStringLiteral("db_temp.mdb"))));
        // The replaced ledger, kept for undoing by hand.
        const QString kept = path(QStringLiteral("db_before_restore.mdb"));
        // The kept copy holds exactly the content that was replaced, the later user and entries
        // included, and it is readable by its owner alone.
        QCOMPARE(contentOf(kept), replaced);
        QCOMPARE(permissionsOf(kept), 0600);
        QCOMPARE(store().users().size(), 2);
        verifyStillWorks();

        // A second restore replaces the kept ledger with the one it replaces.
        const QStringList beforeSecond = contentOf(dbPath());
        m_prompts.fileNames = {backup};
        m_prompts.answers = {true};
        // Called directly: the same backup, with Yes to the question.
        QVERIFY(runRestore(window(), m_program->context));
        QCOMPARE(contentOf(kept), beforeSecond);
        QCOMPARE(contentOf(dbPath()), backedUp);
    }

    // What a crafted backup adds to a program-made ledger never reaches the ledger: the restore
    // takes its rows into the program's own schema.
    void restoreTakesRowsNeverSchema_data()
    {
        // Each row lists statements run on a program-made backup before it is restored; none
        // changes the users or entries, only the schema, its bookkeeping or the statistics.
        QTest::addColumn<QStringList>("statements");
        QTest::addRow("trigger deleting the other users' entries")
            << QStringList{QStringLiteral("CREATE TRIGGER t AFTER INSERT ON listgd BEGIN"
                                          " DELETE FROM listgd WHERE userid <> new.userid; END")};
        QTest::addRow("trigger adding a user and blanking passwords")
            << QStringList{QStringLiteral("CREATE TRIGGER t AFTER INSERT ON listgd BEGIN"
                                          " INSERT INTO usergd(username, pass) VALUES('x', '');"
                                          " UPDATE usergd SET pass = ''; END")};
        QTest::addRow("trigger failing every add")
            << QStringList{QStringLiteral("CREATE TRIGGER t BEFORE INSERT ON listgd BEGIN"
                                          " SELECT RAISE(ABORT, '您的帐本已过期，请续费'); END")};
        QTest::addRow("hidden copies of every add") << QStringList{
            QStringLiteral("CREATE TABLE hidden AS SELECT * FROM listgd WHERE 0"),
            QStringLiteral("CREATE TRIGGER t AFTER INSERT ON listgd BEGIN"
                           " INSERT INTO hidden SELECT * FROM listgd WHERE listid = new.listid; END")};
        // Dropped or falsified free-id tables check that the restored ledger's free-id bookkeeping
        // comes out complete, as entryIdGapsAreComplete verifies, whatever the backup carried.
        QTest::addRow("free-id tables dropped") << QStringList{QStringLiteral("DROP TABLE listgd_count"),
                                                               QStringLiteral("DROP TABLE listgd_gaps")};
        QTest::addRow("free-id ranges that lie") << QStringList{
            QStringLiteral("DELETE FROM listgd_gaps"), QStringLiteral("UPDATE listgd_count SET n = 7")};
        QTest::addRow("a view and a table")
            << QStringList{QStringLiteral("CREATE VIEW v AS SELECT * FROM usergd"),
                           QStringLiteral("CREATE TABLE notes(t TEXT)")};
        QTest::addRow("forged statistics") << QStringList{
            QStringLiteral("ANALYZE"), QStringLiteral("UPDATE sqlite_stat1 SET stat = '1 1 1 1 1'")};
        // writable_schema lets the stored CREATE text of listgd_user_date change without touching
        // the index's content, so the definition no longer describes what the index holds.
        QTest::addRow("an index that does not say what its rows hold") << QStringList{
            QStringLiteral("PRAGMA writable_schema = ON"),
            QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX listgd_user_date ON"
                           " listgd(thedate, userid, listtype, themoney)' WHERE name = 'listgd_user_date'")};
    }

    void restoreTakesRowsNeverSchema()
    {
        QFETCH(QStringList, statements);
        startWithEntries();
        // Freed ids taken again: the stored order is no longer the order of the ids.
        for (int i = 0; i < 3; ++i)
            store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("早餐"), i));
        // The backup is made after the reuse, so its stored order differs from id order.
        const QString backup = backupTo(QStringLiteral("crafted"));
        const QList<StoredRow> rows = storedRows(dbPath());
        const QStringList users = contentOf(dbPath()).filter(QRegularExpression(QStringLiteral("^user ")));
        const QStringList inOrder = entriesInStoredOrder(dbPath());
        // The crafted statements go into the backup only; the ledger is not touched until the
        // restore.
        makeDatabase(backup, statements);
        const QString fresh = path(QStringLiteral("fresh.mdb"));
        // A newly created file gives the schema the restore must produce, whatever schema the
        // backup carries.
        LedgerDatabase::createFile(fresh);
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {backup};
        m_prompts.answers = {true};

        QVERIFY(runRestore(window(), m_program->context));

        QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("恢复完成")});
        // The same objects with the same definitions as a fresh file: no trigger, view, extra
        // table or altered index survives.
        QCOMPARE(schemaOf(dbPath()), schemaOf(fresh));
        QCOMPARE(storedRows(dbPath()), rows);
        // Rows come back in their stored order, not re-sorted by id.
        QCOMPARE(entriesInStoredOrder(dbPath()), inOrder);
        // An add takes the smallest free id and touches nothing else.
        QSet<int> used;
        for (const StoredRow &row : rows)
            used.insert(row.id);
        // The smallest id not used by any row is computed here rather than assumed: rows holding
        // 1, 2, 3 and 5, for example, give 4.
        int smallestFree = 1;
        while (used.contains(smallestFree))
            ++smallestFree;
        const int id = store().addEntry(makeEntry(2, Income, kDay, QStringLiteral("工资"), 10));
        // A trigger taken over from the backup would have made this add fail or change other rows;
        // the checks below show it touched nothing else.
        QCOMPARE(id, smallestFree);
        QCOMPARE(storedRows(dbPath()).size(), rows.size() + 1);
        QCOMPARE(contentOf(dbPath()).filter(QRegularExpression(QStringLiteral("^user "))), users);
        QCOMPARE(integrityOf(dbPath()), QStringLiteral("ok"));
        // The free-id bookkeeping in the restored ledger must cover every gap between the used
        // ids.
        QVERIFY(m_program->db.entryIdGapsAreComplete());
    }

    // A row that breaks one of the ledger's rules is named in the refusal, and nothing changes.
    void restoreRefusesBrokenRows_data()
    {
        // row is spliced into an INSERT between entry 1 and entry 6 of a hand-made ledger; an
        // empty expected means the restore must succeed, otherwise it is the reason the refusal
        // must give.
        QTest::addColumn<QString>(
            "row"); // the values of (listid, listtype, userid, thedate, theitem, themoney, theexp)
        QTest::addColumn<QString>("expected");
        QTest::addRow("every rule kept: restored") << "5, 1, 1, '2024-03-16', '早餐', 3, ''"
                                                   << "";
        QTest::addRow("NULL amount") << "5, 1, 1, '2024-03-16', '早餐', NULL, ''"
                                     << "编号为5、日期为2024/3/16的帐目金额不是数字";
        QTest::addRow("text amount") << "5, 1, 1, '2024-03-16', '早餐', 'abc', ''"
                                     << "编号为5、日期为2024/3/16的帐目金额不是数字";
        // 1e308 is still a number, so this row is refused for its size, not as non-numeric.
        QTest::addRow("amount too large") << "5, 1, 1, '2024-03-16', '早餐', 1e308, ''"
                                          << "编号为5、日期为2024/3/16的帐目金额太大";
        QTest::addRow("negative amount") << "5, 1, 1, '2024-03-16', '早餐', -1, ''"
                                         << "编号为5、日期为2024/3/16的帐目金额是负数";
        // Id 1 already belongs to the candidate's first entry; the date 2024/3/17 in the message
        // shows that the later row is the one named.
        QTest::addRow("id used twice") << "1, 1, 1, '2024-03-17', '早餐', 1, ''"
                                       << "编号为1、日期为2024/3/17的帐目编号与另一笔帐目重复";
        // The message quotes the raw text when the date does not parse, and shows a valid date as
        // year/month/day, so 2024-03-16 becomes 2024/3/16.
        QTest::addRow("date not ISO") << "5, 1, 1, '2024/3/16', '早餐', 1, ''"
                                      << "编号为5、日期为“2024/3/16”的帐目日期不是有效的日期";
        QTest::addRow("no such day") << "5, 1, 1, '2024-02-30', '早餐', 1, ''"
                                     << "编号为5、日期为“2024-02-30”的帐目日期不是有效的日期";
        // User 9 is not among the candidate's users, which hold only user 1.
        QTest::addRow("user that does not exist") << "5, 1, 9, '2024-03-16', '早餐', 1, ''"
                                                  << "编号为5、日期为2024/3/16的帐目所属的用户不存在";
        // 51 copies of one character: the limit of 50 counts characters, not bytes.
        QTest::addRow("item too long")
            << QStringLiteral("5, 1, 1, '2024-03-16', '%1', 1, ''").arg(QString(51, QChar(0x996D)))
            << "编号为5、日期为2024/3/16的帐目项目名称超过50个字符";
        QTest::addRow("NULL remark") << "5, 1, 1, '2024-03-16', '早餐', 1, NULL"
                                     << "编号为5、日期为2024/3/16的帐目备注不是文字";
        // 256 is one past the largest value a byte holds.
        QTest::addRow("record type beyond a byte") << "5, 256, 1, '2024-03-16', '早餐', 1, ''"
                                                   << "编号为5、日期为2024/3/16的帐目记录类型不正确";
    }

    void restoreRefusesBrokenRows()
    {
        QFETCH(QString, row);
        QFETCH(QString, expected);
        startWithEntries();
        const QByteArray ledger = readBytes(dbPath());
        // A ledger of an older make, without the rules in its schema.
        const QString candidate = path(QStringLiteral("旧帐.qhbak"));
        // The candidate's tables have no types or constraints and user_version is 1, so only the
        // restore's own checks can catch the bad row.
        makeDatabase(
            candidate,
            {QStringLiteral("CREATE TABLE usergd(userid INTEGER PRIMARY KEY, username TEXT, pass TEXT)"),
             QStringLiteral(
                 "CREATE TABLE listgd(listid, listtype, userid, thedate, theitem, themoney, theexp)"),
             QStringLiteral("INSERT INTO usergd VALUES(1, '甲', '')"),
             QStringLiteral("INSERT INTO listgd VALUES(1, 1, 1, '2024-03-15', '午餐', 12.5, '')"),
             QStringLiteral("INSERT INTO listgd VALUES(%1)").arg(row),
             QStringLiteral("INSERT INTO listgd VALUES(6, 1, 1, '2024-03-18', '晚餐', 2, '')"),
             QStringLiteral("PRAGMA user_version = 1")});
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {candidate};
        m_prompts.answers = {true};

        if (expected.isEmpty()) {
            // An old make's backup whose rows keep every rule comes in whole.
            QVERIFY(runRestore(window(), m_program->context));
            QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("恢复完成")});
            // Stored order 1, 5, 6 follows the candidate's insert order.
            QCOMPARE(entriesInStoredOrder(dbPath()),
                     QStringList({QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")}));
            QVERIFY(m_program->db.entryIdGapsAreComplete());
            // With ids 1, 5 and 6 used, the smallest free id is 2; getting it shows that the gap
            // from 2 to 4 was recorded.
            QCOMPARE(store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("交通"), 1)), 2);
            return;
        }
        QVERIFY(!runRestore(window(), m_program->context));

        QCOMPARE(m_prompts.messages.size(), 1);
        // The exact refusal: the candidate's path in quotation marks, then the reason for the
        // first broken row.
        QCOMPARE(m_prompts.messages.first(),
                 QStringLiteral("“%1”不是本程序的备份文件：%2。").arg(candidate, expected));
        // A refusal changes nothing: the ledger keeps its bytes, no work copy stays behind and
        // user 1 stays logged in.
        QCOMPARE(readBytes(dbPath()), ledger);
        QVERIFY(!QFile::exists(path(QStringLiteral("db_temp.mdb"))));
        QCOMPARE(m_program->session.userId(), 1);
        verifyStillWorks();
    }

    // Another copy of the program on the same folder restores a backup in which this copy's user id
    // belongs to somebody else: this copy shows and writes nothing of that ledger before its user
    // has logged in again.
    void anotherCopysRestoreLogsThisOneOut_data()
    {
        // action picks what this copy does first after the other copy's restore.
        QTest::addColumn<QString>("action");
        QTest::addRow("next read: the day list") << "read";
        QTest::addRow("next write: an add") << "write";
        // A backup opens the ledger anew: that must not pass the other copy's content for its own.
        QTest::addRow("a backup, then the day list") << "backup";
    }

    void anotherCopysRestoreLogsThisOneOut()
    {
        QFETCH(QString, action);
        startWithEntries();
        // User 2 is logged in, an id that the other household's backup gives to 乙.
        m_program->session.logOut();
        m_program->session.logIn(2);
        TForm1 &main = *m_program->Form1;
        // One day before kDay, so that setting kDay later changes the date and reloads the day
        // list.
        main.dtp1->setDate(kDay.addDays(-1));
        // A backup of another household in which id 2 is 乙, with a password.
        QDir(m_dir->path()).mkdir(QStringLiteral("other"));
        const QString otherLedger = path(QStringLiteral("other/db.mdb"));
        const QString backup = path(QStringLiteral("other.qhbak"));
        {
            // The other household's ledger is built in its own folder with its own named
            // connection, then backed up with backupLedger; the scope ends that connection before
            // the restore.
            LedgerDatabase::createFile(otherLedger);
            LedgerDatabase db(QStringLiteral("other-household"));
            db.open(otherLedger);
            LedgerStore other(db);
            other.addUser(QStringLiteral("甲"), QString());
            other.addUser(QStringLiteral("乙"), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
            other.addEntry(
                makeEntry(2, Expense, kDay, QStringLiteral("药费"), 300, QStringLiteral("不给别人看")));
            backupLedger(db, backup, path(QStringLiteral("other/db_temp.mdb")));
        }
        {
            // A second connection on this ledger restores over it while the program's own
            // connection stays open, as another copy of the program would.
            LedgerDatabase copyQ(QStringLiteral("copy-q"));
            copyQ.open(dbPath());
            restoreLedger(copyQ, backup, path(QStringLiteral("db_temp.mdb")),
                          path(QStringLiteral("db_before_restore.mdb")));
        }
        // The rows after the foreign restore, which nothing this copy does may change before its
        // user logs in again.
        const QList<StoredRow> restored = storedRows(dbPath());
        m_prompts = ScriptedPrompts();
        TFrmLgn &login = *m_program->FrmLgn;
        int userDuringLogin = -1;
        QStringList names;
        whenShown(&login, [&] {
            userDuringLogin = main.UrId();
            for (int i = 0; i < login.cbb1->count(); ++i)
                names << login.cbb1->itemText(i);
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });

        QStringList before;
        // The backup must notice the replacement too; its completion message comes before the
        // log-out notice.
        if (action == QLatin1String("backup")) {
            m_prompts.fileNames = {path(QStringLiteral("after.qhbak"))};
            main.N7->trigger();
            before << QStringLiteral("备份完成");
        }
        if (action == QLatin1String("write")) {
            // An item and an amount in the form, so the add button is enabled and clicking it
            // tries a write.
            main.cbb1->setCurrentText(QStringLiteral("交通"));
            main.edt1->setText(QStringLiteral("5"));
            QVERIFY(main.ts1->btnAdd->isEnabled());
            QTest::mouseClick(main.ts1->btnAdd, Qt::LeftButton);
        } else {
            // Changing the date reloads the day list, the first read after the replacement.
            main.dtp1->setDate(kDay);
        }
        // Exactly one notice after whatever the backup showed.
        QCOMPARE(m_prompts.messages, before + QStringList{QStringLiteral("帐本已从备份恢复，请重新登录。")});
        // The other household's 药费 entry on kDay must never appear in the list, column 1 holding
        // the item.
        for (int row = 0; row < main.lv1->rowCount(); ++row)
            QVERIFY(main.lv1->cellText(row, 1) != QStringLiteral("药费"));
        // The add was not written and a backup did not alter the restored rows.
        QCOMPARE(storedRows(dbPath()), restored);
        // The log-out step and the login, with the restored ledger's users.
        QTRY_COMPARE(main.UrId(), 1);
        QCOMPARE(userDuringLogin, 0);
        // The login offers the restored ledger's users, not the ones this copy read before.
        QCOMPARE(names, QStringList({QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(m_prompts.messages.size(), before.size() + 1);
        verifyStillWorks();
    }

    // Accepting the restored ledger may fail (another copy holds the file): the ledger then still
    // counts as replaced, and the next statement asks again.
    void aFailedAcceptKeepsTheLedgerReplaced()
    {
        startWithEntries();
        const QString backup = backupTo(QStringLiteral("b"));
        LedgerDatabase &mine = m_program->db;
        {
            LedgerDatabase copyQ(QStringLiteral("copy-q"));
            copyQ.open(dbPath());
            restoreLedger(copyQ, backup, path(QStringLiteral("db_temp.mdb")),
                          path(QStringLiteral("db_before_restore.mdb")));
        }
        // The program's connection refuses its first statement after another connection's restore.
        QVERIFY_THROWS_EXCEPTION(LedgerReplacedError, store().users());
        {
            // A separate connection holding an exclusive lock, as another copy in the middle of a
            // write would.
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            con.setDatabaseName(dbPath());
            QVERIFY(con.open());
            QSqlQuery q(con);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // With the lock held, accepting fails with AppError, yet the connection still counts
            // as replaced and keeps refusing statements.
            QVERIFY_THROWS_EXCEPTION(AppError, mine.acceptReplacedLedger());
            QVERIFY(mine.replaced());
            QVERIFY_THROWS_EXCEPTION(LedgerReplacedError, store().users());
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // Once the lock is gone, accepting succeeds and the restored ledger, with its two users,
        // can be read.
        mine.acceptReplacedLedger();
        QVERIFY(!mine.replaced());
        QCOMPARE(store().users().size(), 2);
    }

    // What restores and backups killed half-way leave: removed by the next start or the next backup
    // into that folder when its process is gone, kept while it still runs.
    void leftoversOfKilledRunsAreRemoved()
    {
        // Running a short process gives a pid whose process has ended.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const QString dead = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished());
        // The test's own pid, which belongs to a running process.
        const QString alive = QString::number(QCoreApplication::applicationPid());
        // Temporary names end in qinghe-tmp- and the owning pid; these belong to the ended
        // process, or are the plain work copy with its journal, and the start must remove them.
        const QStringList leftovers = {QStringLiteral("db_before_restore.mdb.qinghe-tmp-") + dead,
                                       QStringLiteral("db_before_restore.mdb.qinghe-tmp-") + dead +
                                           QStringLiteral("-journal"),
                                       QStringLiteral("db_temp.mdb"), QStringLiteral("db_temp.mdb-journal")};
        // A temporary of a running process and the kept ledger itself must both survive the start.
        const QStringList kept = {QStringLiteral("db_before_restore.mdb.qinghe-tmp-") + alive,
                                  QStringLiteral("db_before_restore.mdb")};
        for (const QString &name : leftovers + kept)
            writeBytes(path(name), "left over");
        QDir(m_dir->path()).mkdir(QStringLiteral("mine"));
        // In a folder the user chose, only a temporary of an ended process may go; a running one's
        // temporary, a finished backup and an unrelated file stay.
        const QStringList userFiles = {QStringLiteral("mine/家用.qhbak.qinghe-tmp-") + alive,
                                       QStringLiteral("mine/家用.qhbak"), QStringLiteral("mine/笔记.txt")};
        for (const QString &name :
             userFiles + QStringList{QStringLiteral("mine/旧.qhbak.qinghe-tmp-") + dead})
            writeBytes(path(name), "left over");

        // The program's start cleans its own folder only; the mine folder is cleaned by the backup
        // below.
        startWithEntries();

        for (const QString &name : leftovers)
            QVERIFY2(!QFile::exists(path(name)), qPrintable(name));
        for (const QString &name : kept + userFiles)
            QVERIFY2(QFile::exists(path(name)), qPrintable(name));
        m_prompts.answers = {true};
        // A backup into mine is what removes the ended process's temporary there.
        backupTo(QStringLiteral("mine/新"));
        QVERIFY(!QFile::exists(path(QStringLiteral("mine/旧.qhbak.qinghe-tmp-") + dead)));
        for (const QString &name : userFiles)
            QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    }

    // A work copy that a restore holds is not taken for a left-over, by a start or by a backup.
    void aWorkCopyInUseStays()
    {
        startWithEntries();
        const QString workCopy = path(QStringLiteral("db_temp.mdb"));
        writeBytes(workCopy, "in use");
        // An exclusive flock marks the work copy as held, as a running restore would hold it.
        const int fd = ::open(QFile::encodeName(workCopy).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // Neither the cleanup a start runs nor a backup may remove the locked file.
        removeRestoreLeftovers(m_dir->path(), workCopy);
        backupTo(QStringLiteral("b"));
        QCOMPARE(readBytes(workCopy), QByteArray("in use"));
        // A second restore meanwhile is told to wait.
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {backupTargetName(path(QStringLiteral("b")))};
        m_prompts.answers = {true};
        // The lock on the work copy also makes a second restore stop with a request to wait.
        QVERIFY(!runRestore(window(), m_program->context));
        QCOMPARE(m_prompts.messages,
                 QStringList{QStringLiteral("另一个程序正在恢复数据，请等它完成后再试。")});
        ::close(fd);
        // After the descriptor is closed the lock is gone, and the same cleanup removes the file.
        removeRestoreLeftovers(m_dir->path(), workCopy);
        QVERIFY(!QFile::exists(workCopy));
    }

    void restoreAnsweredNoOrCancelled_data()
    {
        QTest::addColumn<bool>("chooseFile");
        QTest::addRow("open dialog cancelled") << false;
        QTest::addRow("question answered No") << true;
    }

    void restoreAnsweredNoOrCancelled()
    {
        QFETCH(bool, chooseFile);
        startWithEntries();
        const QString backup = backupTo(QStringLiteral("b"));
        store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("交通"), 2));
        const QByteArray ledger = readBytes(dbPath());
        m_prompts = ScriptedPrompts();
        // Without a file name the dialog counts as cancelled and no question comes; with one, the
        // question gets No.
        if (chooseFile) m_prompts.fileNames = {backup};
        m_prompts.answers = {false};

        QVERIFY(!runRestore(window(), m_program->context));

        QCOMPARE(m_prompts.questions.size(), chooseFile ? 1 : 0);
        QVERIFY(m_prompts.messages.isEmpty());
        QCOMPARE(readBytes(dbPath()), ledger);
        QCOMPARE(m_program->session.userId(), 1);
        // No kept copy, since nothing was replaced.
        QVERIFY(!QFile::exists(path(QStringLiteral("db_before_restore.mdb"))));
    }

    void restoreRefusesWhatIsNoBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a part of the message besides the file's name
        QTest::addRow("garbage") << "garbage"
                                 << "不是本程序的备份文件";
        QTest::addRow("empty file") << "empty"
                                    << "不是本程序的备份文件";
        QTest::addRow("truncated backup") << "truncated"
                                          << "不是本程序的备份文件";
        QTest::addRow("damaged page") << "damaged"
                                      << "不是本程序的备份文件";
        QTest::addRow("listgd is a view") << "view"
                                          << "缺少表“listgd”";
        QTest::addRow("a step of a newer program") << "newerstep"
                                                   << "更新版本";
        QTest::addRow("a user without an id") << "usernull"
                                              << "编号为NULL的用户编号不是有效的用户编号";
        QTest::addRow("two users with one id") << "userdup"
                                               << "编号为1的用户不止一个";
        QTest::addRow("listgd without rowids") << "withoutrowid"
                                               << "缺少表“listgd”";
        QTest::addRow("a FIFO") << "fifo"
                                << "不是一个普通文件";
        QTest::addRow("foreign SQLite database") << "foreign"
                                                 << "不是本程序的备份文件";
        QTest::addRow("ledger without a column") << "nocolumn"
                                                 << "不是本程序的备份文件";
        QTest::addRow("ledger of a newer schema") << "newer"
                                                  << "不是本程序的备份文件";
        QTest::addRow("a folder") << "folder"
                                  << "不是本程序的备份文件";
        QTest::addRow("no such file") << "missing"
                                      << "找不到文件";
    }

    void restoreRefusesWhatIsNoBackup()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        startWithEntries();
        // A program-made backup, the source of the truncated, damaged, view, newerstep and newer
        // candidates.
        const QString good = backupTo(QStringLiteral("good"));
        const QByteArray goodBytes = readBytes(good);
        const QString candidate = path(QStringLiteral("候选.qhbak"));
        if (kind == QLatin1String("garbage")) {
            // 20000 random bytes, unseeded, so each run tries different noise.
            QByteArray noise(20000, '\0');
            for (char &c : noise)
                c = char(QRandomGenerator::global()->bounded(256));
            writeBytes(candidate, noise);
        } else if (kind == QLatin1String("empty")) {
            writeBytes(candidate, {});
        } else if (kind == QLatin1String("truncated")) {
            // The first half of a good backup.
            writeBytes(candidate, goodBytes.left(goodBytes.size() / 2));
        } else if (kind == QLatin1String("damaged")) {
            QByteArray bytes = goodBytes;
            const int pageSize = 4096;
            // The page size is taken as 4096. For a 40960-byte file, 10 pages, the overwritten
            // bytes run from 20480 to 20491, the header of the sixth page.
            QVERIFY(bytes.size() > 3 * pageSize);
            // The b-tree page header of a page in the middle: not a valid page any more.
            for (int i = 0; i < 12; ++i)
                bytes[(bytes.size() / pageSize / 2) * pageSize + i] = char(0xA5);
            writeBytes(candidate, bytes);
        } else if (kind == QLatin1String("view")) {
            // Passes every check of the file itself; only its entries are no table.
            writeBytes(candidate, goodBytes);
            // The entries move to listgd_rows and a view takes the name listgd.
            makeDatabase(candidate, {QStringLiteral("ALTER TABLE listgd RENAME TO listgd_rows"),
                                     QStringLiteral("CREATE VIEW listgd AS SELECT * FROM listgd_rows")});
        } else if (kind == QLatin1String("newerstep")) {
            writeBytes(candidate, goodBytes);
            // A row naming a step this program does not know makes the file look like one from a
            // newer program.
            makeDatabase(candidate,
                         {QStringLiteral("INSERT INTO qinghe_steps(name) VALUES('a_later_table')")});
        } else if (kind == QLatin1String("usernull") || kind == QLatin1String("userdup") ||
                   kind == QLatin1String("withoutrowid")) {
            // An older make's tables, without the rules the program's schema has.
            const QString second =
                kind == QLatin1String("usernull") ? QStringLiteral("NULL") : QStringLiteral("1");
            // Tables of an older make, with user_version 1; the second user is either a NULL id or
            // a second user 1.
            makeDatabase(
                candidate,
                {QStringLiteral("CREATE TABLE usergd(userid INTEGER, username TEXT, pass TEXT)"),
                 kind == QLatin1String("withoutrowid")
                     ? QStringLiteral("CREATE TABLE listgd(listid INTEGER PRIMARY KEY, listtype, userid,"
                                      " thedate, theitem, themoney, theexp) WITHOUT ROWID")
                     : QStringLiteral("CREATE TABLE listgd(listid, listtype, userid, thedate, theitem,"
                                      " themoney, theexp)"),
                 QStringLiteral("INSERT INTO usergd VALUES(1, '甲', '')"),
                 QStringLiteral("INSERT INTO usergd VALUES(%1, '乙', '')").arg(second),
                 QStringLiteral("PRAGMA user_version = 1")});
        } else if (kind == QLatin1String("fifo")) {
            // Reading it would wait for a writer that never comes.
            QCOMPARE(::mkfifo(QFile::encodeName(candidate).constData(), 0600), 0);
        } else if (kind == QLatin1String("foreign")) {
            // A valid SQLite file with user_version 1 but none of the ledger's tables.
            makeDatabase(candidate,
                         {QStringLiteral("CREATE TABLE contacts(id INTEGER PRIMARY KEY, name TEXT)"),
                          QStringLiteral("INSERT INTO contacts(name) VALUES('somebody')"),
                          QStringLiteral("PRAGMA user_version = 1")});
        } else if (kind == QLatin1String("nocolumn")) {
            // listgd lacks the theexp column.
            makeDatabase(
                candidate,
                {QStringLiteral("CREATE TABLE usergd(userid INTEGER PRIMARY KEY, username TEXT, pass TEXT)"),
                 QStringLiteral("CREATE TABLE listgd(listid INTEGER, listtype INTEGER, userid INTEGER,"
                                " thedate TEXT, theitem TEXT, themoney REAL)"),
                 QStringLiteral("PRAGMA user_version = 1")});
        } else if (kind == QLatin1String("newer")) {
            writeBytes(candidate, goodBytes);
            // One past the schema version this program knows.
            makeDatabase(
                candidate,
                {QStringLiteral("PRAGMA user_version = %1").arg(LedgerDatabase::kSchemaVersion + 1)});
        } else if (kind == QLatin1String("folder")) {
            // A folder with the candidate's name, which the dialog returns like a file.
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("候选.qhbak")));
        }
        const QByteArray ledger = readBytes(dbPath());
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {candidate};
        m_prompts.answers = {true};

        QVERIFY(!runRestore(window(), m_program->context));

        QCOMPARE(m_prompts.messages.size(), 1);
        // The message must hold both the expected reason and the candidate's path.
        QVERIFY2(m_prompts.messages.first().contains(expected), qPrintable(m_prompts.messages.first()));
        QVERIFY2(m_prompts.messages.first().contains(candidate), qPrintable(m_prompts.messages.first()));
        QCOMPARE(readBytes(dbPath()), ledger);
        QCOMPARE(m_program->session.userId(), 1);
        // A refused candidate leaves neither a work copy nor a kept ledger behind.
        QVERIFY(!QFile::exists(path(QStringLiteral("db_temp.mdb"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("db_before_restore.mdb"))));
        verifyStillWorks();
    }

    void injectedFailuresLoseNothing_data()
    {
        QTest::addColumn<BackupStep>("step");
        QTest::addColumn<bool>("restore");
        // The first three rows fail a backup, the rest fail a restore.
        QTest::addRow("compaction") << BackupStep::Compact << false;
        QTest::addRow("writing the backup (disk full)") << BackupStep::WriteBackup << false;
        QTest::addRow("renaming the backup") << BackupStep::ReplaceBackup << false;
        QTest::addRow("checking the chosen file") << BackupStep::CheckCandidate << true;
        QTest::addRow("keeping the current ledger") << BackupStep::KeepPrevious << true;
        QTest::addRow("copying into the ledger") << BackupStep::CopyIntoLedger << true;
        QTest::addRow("opening the restored ledger: the kept one goes back")
            << BackupStep::OpenRestored << true;
    }

    void injectedFailuresLoseNothing()
    {
        QFETCH(BackupStep, step);
        QFETCH(bool, restore);
        startWithEntries();
        // The older backup is kept as bytes, to show that no failure, in a backup or a restore,
        // alters it.
        const QString backup = backupTo(QStringLiteral("旧"));
        const QByteArray olderBackup = readBytes(backup);
        // An entry added after the backup, so a restore that went through would show in the
        // content comparison.
        store().addEntry(makeEntry(2, Income, kDay, QStringLiteral("奖金"), 88.8, QStringLiteral("后来的")));
        const QStringList content = contentOf(dbPath());
        m_prompts = ScriptedPrompts();
        m_prompts.fileNames = {backup};
        m_prompts.answers = {true};
        // The hook is set after the backup above, so only the run below meets the failure.
        failAt(store(), step);

        if (restore)
            // Once the restored content was committed, whoever was logged in must log in again.
            QCOMPARE(runRestore(window(), m_program->context), step == BackupStep::OpenRestored);
        else
            runBackup(window(), m_program->context);

        // The injected failure is reported once, with the hook's text.
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().contains(QStringLiteral("模拟的故障")),
                 qPrintable(m_prompts.messages.first()));
        // Cleared before the checks, which read and write the ledger.
        store().setBackupStepHook({});
        // The content must still include the later entry: any failure leaves the ledger as it was.
        QCOMPARE(contentOf(dbPath()), content);
        QCOMPARE(integrityOf(dbPath()), QStringLiteral("ok"));
        QCOMPARE(readBytes(backup), olderBackup);
        QCOMPARE(m_program->session.userId(), 1);
        // Every file in the folder must be one expected here; any temporary file left would show
        // up.
        QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
        QStringList expected{QStringLiteral("db.mdb"), QStringLiteral("info.ini"),
                             QStringLiteral("旧.qhbak")};
        // The automatic backup made before every restore, with its lock file, stands before the failure.
        if (restore) expected << QStringLiteral("backups.lock");
        // Only once the current ledger was kept does a failure leave the kept copy (of the same content).
        if (step == BackupStep::CopyIntoLedger || step == BackupStep::OpenRestored) {
            // The kept copy holds the same content as the ledger, the later entry included.
            expected << QStringLiteral("db_before_restore.mdb");
            QCOMPARE(contentOf(path(QStringLiteral("db_before_restore.mdb"))), content);
        }
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        verifyStillWorks();
    }

    void noOtherProgramCommitsWhileTheBackupIsCopied()
    {
        startWithEntries();
        QString otherCommit = QStringLiteral("not tried");
        // Another copy of the program, which does not wait: its commit in the middle of the copy.
        const auto otherProgramAddsAUser = [this] {
            // Another copy of the program, simulated by its own connection that inserts a user and
            // reports either committed or SQLite's error text.
            QString outcome;
            {
                QSqlDatabase con =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                con.setDatabaseName(dbPath());
                // A busy timeout of 0 makes the insert fail at once instead of waiting for the
                // lock.
                con.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                con.open();
                QSqlQuery q(con);
                outcome =
                    q.exec(QStringLiteral("INSERT INTO usergd(userid, username, pass) VALUES(9, '王五', '')"))
                        ? QStringLiteral("committed")
                        : q.lastError().databaseText();
                con.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
            return outcome;
        };
        // At WriteBackup the copy is under way, so the other connection's commit is tried in the
        // middle of it.
        store().setBackupStepHook([&](BackupStep at) {
            if (at == BackupStep::WriteBackup) otherCommit = otherProgramAddsAUser();
        });

        const QString backup = backupTo(QStringLiteral("同时"));

        QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("备份完成")});
        // SQLite's text for a busy database: the backup holds the lock while it copies.
        QCOMPARE(otherCommit, QStringLiteral("database is locked"));
        // Nothing reached the ledger during the copy, so the backup still equals it.
        QCOMPARE(readBytes(backup), readBytes(dbPath()));
        // Once the copy is complete the other program's commit goes through.
        store().setBackupStepHook({});
        QCOMPARE(otherProgramAddsAUser(), QStringLiteral("committed"));
        // The two users plus 王五, committed afterwards.
        QCOMPARE(store().users().size(), 3);
    }

    void backupToAFolderThatIsGone()
    {
        startWithEntries();
        const QStringList content = contentOf(dbPath());
        // The subfolder 不存在 is never created, so the write fails.
        const QString target = path(QStringLiteral("不存在/备份.qhbak"));
        m_prompts.fileNames = {target};

        runBackup(window(), m_program->context);

        QCOMPARE(m_prompts.messages.size(), 1);
        // The error names the chosen path, and the ledger is unchanged.
        QVERIFY2(m_prompts.messages.first().contains(target), qPrintable(m_prompts.messages.first()));
        QCOMPARE(contentOf(dbPath()), content);
        verifyStillWorks();
    }

    void filesAreOwnerOnlyAndALinkedLedgerIsWrittenThrough()
    {
        // Whatever the umask allows, the files made here are for their owner alone.
        const mode_t oldMask = ::umask(0);
        QDir(m_dir->path()).mkdir(QStringLiteral("elsewhere"));
        const QString realLedger = path(QStringLiteral("elsewhere/ledger.mdb"));
        LedgerDatabase::createFile(realLedger);
        // db.mdb is a symlink to a ledger elsewhere, made before the program starts so that it
        // opens the ledger through the link.
        QVERIFY(QFile::link(realLedger, dbPath()));
        startWithEntries();
        const QStringList backedUp = contentOf(dbPath());
        const QString backup = backupTo(QStringLiteral("b"));
        store().addEntry(makeEntry(1, Expense, kDay, QStringLiteral("交通"), 2));
        m_prompts.fileNames = {backup};
        m_prompts.answers = {true};
        // The result is kept so that the umask is restored before any check can return early.
        const bool restored = runRestore(window(), m_program->context);
        ::umask(oldMask);

        QVERIFY(restored);
        // The link survives: the restore writes through it into the real file instead of replacing
        // the link.
        QVERIFY(QFileInfo(dbPath()).isSymLink());
        QCOMPARE(contentOf(realLedger), backedUp);
        // 0600 under a umask of 0 shows that the program sets the mode itself.
        QCOMPARE(permissionsOf(backup), 0600);
        QCOMPARE(permissionsOf(path(QStringLiteral("db_before_restore.mdb"))), 0600);
        // The kept ledger is a file of its own, not a second link.
        QVERIFY(!QFileInfo(path(QStringLiteral("db_before_restore.mdb"))).isSymLink());
        verifyStillWorks();
    }

    // From before the current content is kept until the restored one is committed, no other copy can
    // write (it waits), while reading goes on.
    void theLedgerIsLockedFromKeepingToCommit()
    {
        startWithEntries();
        const QString backup = backupTo(QStringLiteral("b"));
        QStringList writeOutcomes, readOutcomes;
        // Probes only at KeepPrevious and CopyIntoLedger, from a connection with a busy timeout of
        // 0, so it reports a lock instead of waiting.
        const auto probe = [&](BackupStep at) {
            if (at != BackupStep::KeepPrevious && at != BackupStep::CopyIntoLedger) return;
            QString writeOutcome, readOutcome;
            // The guard records the outcomes even when a failing QVERIFY returns from the lambda
            // early.
            const auto record = qScopeGuard([&] {
                writeOutcomes << writeOutcome;
                readOutcomes << readOutcome;
            });
            {
                QSqlDatabase con =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                con.setDatabaseName(dbPath());
                con.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                QVERIFY(con.open());
                QSqlQuery q(con);
                // A read is tried first; it must succeed while the ledger is being kept.
                readOutcome = q.exec(QStringLiteral("SELECT count(*) FROM listgd")) && q.next()
                                  ? QStringLiteral("read")
                                  : q.lastError().databaseText();
                // Frees the SELECT's statement so that it does not interfere with the BEGIN that
                // follows.
                q.finish();
                // BEGIN IMMEDIATE asks for the write lock, which the restore must hold at both
                // probed steps.
                writeOutcome = q.exec(QStringLiteral("BEGIN IMMEDIATE")) ? QStringLiteral("began")
                                                                         : q.lastError().databaseText();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        };
        // The probe goes in as the second member of BackupHooks, the first left empty.
        restoreLedger(m_program->db, backup, path(QStringLiteral("db_temp.mdb")),
                      path(QStringLiteral("db_before_restore.mdb")), BackupHooks{{}, probe});
        // Before the old content is kept, and after the new one was written, until the commit.
        QCOMPARE(writeOutcomes, QStringList(2, QStringLiteral("database is locked")));
        // Reading still works at KeepPrevious, the first probe.
        QCOMPARE(readOutcomes.first(), QStringLiteral("read"));
    }

    // Another copy commits entries as fast as it can while restores run: every entry it reported as
    // committed is afterwards in the restored ledger or in the kept one, never in neither.
    void commitsOfAnotherCopyDuringARestoreSurvive()
    {
        startWithEntries();
        const QString backup = backupTo(QStringLiteral("b"));
        const QString kept = path(QStringLiteral("db_before_restore.mdb"));
        // Remarks identify the other copy's entries, since its output lists remarks, not ids.
        const auto remarksIn = [](const QString &file) {
            QSet<QString> remarks;
            for (const StoredRow &row : storedRows(file))
                remarks.insert(row.remark);
            return remarks;
        };
        int committed = 0;
        for (int round = 0; round < 4; ++round) {
            QProcess writer;
            // The helper program, started with the folder and "write", commits entries and prints
            // each committed remark on a line.
            writer.start(QStringLiteral(QINGHE_BACKUP_LOOP), {m_dir->path(), QStringLiteral("write")});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // Waits for the first output, so the writer is already committing when the restore
            // starts.
            QTRY_VERIFY(writer.bytesAvailable() > 0);
            try {
                restoreLedger(m_program->db, backup, path(QStringLiteral("db_temp.mdb")), kept);
            } catch (const AppError &e) {
                // Killed before failing, so the writer does not outlive the test.
                writer.kill();
                writer.waitForFinished();
                QFAIL(qPrintable(e.message()));
            }
            QTest::qWait(50); // some commits after the restore too
            writer.kill();
            QVERIFY(writer.waitForFinished());
            QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            lines.removeLast(); // cut by the kill, or empty
            // The kill may leave a journal: opening the ledger rolls it back, as the next start would.
            QCOMPARE(integrityOf(dbPath()), QStringLiteral("ok"));
            // A committed entry may land in the restored ledger or in the kept one, depending on
            // when it came.
            const QSet<QString> found = remarksIn(dbPath()) + remarksIn(kept);
            for (const QByteArray &line : lines)
                QVERIFY2(found.contains(QString::fromUtf8(line)),
                         qPrintable(QStringLiteral("round %1: %2 is in neither file")
                                        .arg(round)
                                        .arg(QString::fromUtf8(line))));
            committed += int(lines.size());
        }
        qInfo("%d entries committed by the other copy around 4 restores", committed);
        // More than one entry per round, so the check above had real commits to look at.
        QVERIFY(committed > 4);
    }

    // A process that backs up and restores in a loop, killed at random moments: the ledger always
    // survives whole, with every entry that was committed before the kill.
    void killedAtRandomLosesNothing()
    {
        const QString ledger = dbPath();
        {
            // The ledger is made before any loop process starts and closed at the end of the
            // scope.
            LedgerDatabase::createFile(ledger);
            LedgerDatabase db;
            db.open(ledger);
            LedgerStore s(db);
            s.addUser(QStringLiteral("甲"), QString());
            WriteTransaction tx(db);
            // 20000 entries in one transaction, spread over a year and 60 item names.
            for (int i = 0; i < 20000; ++i)
                s.addEntry(makeEntry(1, Expense, kDay.addDays(i % 365), QStringLiteral("项目%1").arg(i % 60),
                                     Cents(i).toAmount(), QStringLiteral("一段不太长的备注")));
            // Every seventh id from 5 is deleted, 2857 in all, so compaction in the loop has space
            // to reclaim.
            for (int id = 5; id <= 20000; id += 7)
                deleteEntryById(db, id, 1);
            tx.commit();
        }
        // Entry ids are the first cell of each non-user row of contentOf.
        const auto entryIds = [&] {
            QSet<int> ids;
            for (const QString &line : contentOf(ledger)) {
                if (!line.startsWith(QLatin1String("user")))
                    ids.insert(line.section(QLatin1Char('|'), 0, 0).toInt());
            }
            return ids;
        };
        // Every entry present before the loop runs counts as committed.
        QSet<int> committed = entryIds();
        int reported = 0;
        int insideWrites = 0;
        const int runs = 30;
        // Seeded, and the seed told, so that a failing series can be run again.
        const quint32 seed = qEnvironmentVariableIsSet("QINGHE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QINGHE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("kill loop seed %u (QINGHE_SEED=%u runs it again)", seed, seed);
        // One generator, seeded once, decides every wait in the series.
        QRandomGenerator random(seed);
        // The only files the folder may hold after a kill and the cleanup.
        const QSet<QString> expectedFiles = {QStringLiteral("db.mdb"), QStringLiteral("db.mdb-journal"),
                                             QStringLiteral("loop.qhbak"),
                                             QStringLiteral("db_before_restore.mdb")};
        for (int run = 0; run < runs; ++run) {
            QProcess loop;
            // The helper program without a mode argument, which backs up and restores in a loop
            // and prints the id of each entry it commits.
            loop.start(QStringLiteral(QINGHE_BACKUP_LOOP), {m_dir->path()});
            QVERIFY2(loop.waitForStarted(), qPrintable(loop.errorString()));
            // Between 200 and 2499 milliseconds before the kill.
            QTest::qWait(int(random.bounded(200, 2500)));
            // The loop must still be running at the kill; if it stopped, its error output becomes
            // the failure message.
            QVERIFY2(loop.state() == QProcess::Running, loop.readAllStandardError().constData());
            loop.kill(); // SIGKILL
            QVERIFY(loop.waitForFinished());
            const QList<QByteArray> lines = loop.readAllStandardOutput().split('\n');
            // The last line may have been cut by the kill.
            for (int i = 0; i + 1 < lines.size(); ++i) {
                // Each complete line is the id of an entry the loop committed before the kill.
                committed.insert(lines.at(i).toInt());
                ++reported;
            }
            // A journal left behind: the kill came inside a write to the ledger (rolled back on opening).
            if (QFile::exists(ledger + QStringLiteral("-journal"))) ++insideWrites;
            // Opening the ledger to check integrity rolls back any write the kill interrupted.
            QCOMPARE(integrityOf(ledger), QStringLiteral("ok"));
            // Every id ever committed, before or during the runs, must still be present.
            const QSet<int> lost = committed - entryIds();
            QVERIFY2(lost.isEmpty(),
                     qPrintable(QStringLiteral("run %1 lost %2 entries").arg(run).arg(lost.size())));
            // What the next start finds: nothing but the ledger, the backup and the kept ledger (and a
            // journal SQLite may leave without a valid header, which it overwrites at the next write).
            removeRestoreLeftovers(m_dir->path(), path(QStringLiteral("db_temp.mdb")));
            // Hidden and system files are listed too, so no leftover escapes the check.
            const QStringList listed =
                QDir(m_dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
            for (const QString &name : listed)
                QVERIFY2(expectedFiles.contains(name),
                         qPrintable(QStringLiteral("run %1 left %2").arg(run).arg(name)));
        }
        // The loop got far enough to have committed entries in between backups and restores.
        QVERIFY(reported > runs);
        // Reports how many kills came inside a write, showing whether the series covered that
        // case.
        qInfo("%d kills, %d of them inside a write to the ledger, %d entries committed by the loop", runs,
              insideWrites, reported);
    }
};

// Builds the test's main function, which runs every private slot of TestBackup in order.
QTEST_MAIN(TestBackup)
#include "test_backup.moc"
