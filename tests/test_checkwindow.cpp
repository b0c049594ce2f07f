// 检查数据 through the real program: the menu item, the report and its question, the repair that
// keeps every entry, and 取消 in the progress dialog.
#include "app/mainwindow.h"
#include "check/checkwindow.h"
#include "store/database.h"
#include "tests/support/fixtures.h"
#include "tests/support/ledgerdamage.h"
#include "tests/support/programfixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <thread>

namespace
{

constexpr int kEntries = 2000;

// A check that waits, once started, until the dialog's 取消 reaches it, then goes on as checkLedger:
// the way to click 取消 while a check of a small ledger still runs.
LedgerCheckFindings checkAfterCancel(const QString &path, const LedgerCheckProgress &progress)
{
    for (int waited = 0; progress(0) && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return checkLedger(path, progress);
}

} // namespace

class TestCheckWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startProgram();
        if (QTest::currentTestFailed()) return;
        addLedgerEntries(m_program->db, m_userA, kEntries);
        showMainWindow();
    }
    void cleanup() { stopProgram(); }

    void menuItemInItsPlace()
    {
        TForm1 *form = m_program->Form1.get();
        const QList<QAction *> actions = form->pm5->actions();
        const qsizetype at = actions.indexOf(form->actCheckLedger);
        QVERIFY(at > actions.indexOf(form->sepSafety));
        QVERIFY(actions.indexOf(form->sepSafety) > actions.indexOf(form->actUndoImport));
        QCOMPARE(form->actCheckLedger->text(), QStringLiteral("检查数据"));
        QCOMPARE(form->actCheckLedger->objectName(), QStringLiteral("actCheckLedger"));
    }

    void intactLedger()
    {
        m_program->Form1->actCheckLedger->trigger();
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("数据完好。")});
        QVERIFY(m_prompts->questions.isEmpty());
    }

    // A damaged index page, hand-broken free-id ranges and entries of a user that does not exist, in
    // one ledger: each reported with its count; the repair after the question makes the index and
    // the ranges again and keeps every entry, those of the missing user too.
    void damagedLedgerRepaired_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::addColumn<QString>("advice"); // an automatic backup kept, or none
        QTest::newRow("repaired, an automatic backup kept")
            << true
            << QStringLiteral("用菜单↓“自动备份...”恢复最近的自动备份“qinghe-20261212-080000-daily.qhbak”");
        QTest::newRow("declined, no automatic backup")
            << false << QStringLiteral("用菜单↓“恢复数据”恢复您以前用“备份数据”保存的备份");
    }
    void damagedLedgerRepaired()
    {
        QFETCH(bool, repair);
        QFETCH(QString, advice);
        LedgerDatabase &db = m_program->db;
        if (advice.contains(QStringLiteral("自动备份"))) {
            const QString folder = QFileInfo(db.path()).absolutePath() + QStringLiteral("/backups");
            QVERIFY(QDir().mkpath(folder));
            for (const char *name :
                 {"qinghe-20261110-080000-daily.qhbak", "qinghe-20261212-080000-daily.qhbak"})
                writeBytes(folder + QLatin1Char('/') + QLatin1String(name), "x");
        }
        for (Damage kind : {Damage::FreeIds, Damage::MissingUser, Damage::IndexCells})
            damageLedger(db, kind);
        const QList<StoredRow> before = storedRows(db.path());
        m_prompts->answers = {repair};
        m_program->Form1->actCheckLedger->trigger();

        QCOMPARE(m_prompts->questions.size(), 1);
        const QString question = m_prompts->questions[0];
        for (const QString &words :
             {QStringLiteral("索引 listgd_user_date 损坏"), QStringLiteral("条记录的索引项有误"),
              QStringLiteral("2 条帐目所属的用户不存在"), advice,
              QStringLiteral(
                  "是否现在修复？将重建索引、帐目编号的空号记录和帐目总数，不会删除或修改任何帐目。")})
            QVERIFY2(question.contains(words), qPrintable(question));
        QVERIFY(!question.contains(QStringLiteral("数据完好")));

        if (!repair) {
            QVERIFY(m_prompts->messages.isEmpty());
            QVERIFY(!checkLedger(db.path(), [](int) { return true; }).damagedIndexes.isEmpty());
            QCOMPARE(storedRows(db.path()), before);
            return;
        }
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString after = m_prompts->messages[0];
        QVERIFY2(after.startsWith(QStringLiteral("修复完成。再次检查的结果：")), qPrintable(after));
        QVERIFY2(after.contains(QStringLiteral("2 条帐目所属的用户不存在")), qPrintable(after));
        QVERIFY2(!after.contains(QStringLiteral("索引")) && !after.contains(QStringLiteral("空号")),
                 qPrintable(after));
        QCOMPARE(storedRows(db.path()), before);
        QVERIFY(db.entryIdGapsAreComplete());
    }

    // 取消 while the check runs: one message that nothing was concluded, no question, no repair.
    void cancel()
    {
        TForm1 *form = m_program->Form1.get();
        damageLedger(m_program->db, Damage::FreeIds);
        bool clicked = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = form->findChild<QProgressDialog *>(QStringLiteral("dlgCheckProgress"));
            if (!dialog || !dialog->isVisible()) return;
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() != QStringLiteral("取消")) continue;
                QTest::mouseClick(button, Qt::LeftButton);
                clicked = true;
                poll.stop();
            }
        });
        poll.start();
        const LedgerCheckFindings found =
            runLedgerCheck(form, m_program->db, *m_prompts, QString(), checkAfterCancel);
        QVERIFY(clicked);
        QVERIFY(!found.finished);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("检查已取消，没有得出结论。")});
        QVERIFY(m_prompts->questions.isEmpty());
        QCOMPARE(checkLedger(m_program->db.path(), [](int) { return true; }).freeIdsWrong, qint64(8));
    }
};

QTEST_MAIN(TestCheckWindow)
#include "test_checkwindow.moc"
