// Backs up and restores the ledger in the given folder in an endless loop, adding one entry before
// each round and printing its id once it is committed. The backup tests kill it at random moments.
// With "write" after the folder it only adds entries, as another copy of the program would while
// a restore runs, printing each one's remark once it is committed.
#include "base/apperror.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

int writeForever(const QString &dir)
{
    try {
        LedgerDatabase db;
        db.open(dir + QStringLiteral("db.mdb"));
        LedgerStore store(db);
        for (int n = 0;; ++n) {
            Entry entry;
            entry.userId = 1;
            entry.type = Expense;
            entry.date = QDate(2024, 1, 1);
            entry.item = QStringLiteral("写入");
            entry.money = 1;
            entry.remark = QStringLiteral("w%1").arg(n);
            try {
                store.addEntry(entry);
                std::printf("%s\n", entry.remark.toUtf8().constData());
                std::fflush(stdout);
                // A brisk typist's pace, not a lock held without a pause.
                QThread::msleep(2);
            } catch (const LedgerReplacedError &) {
                // What the program does at its log-out: from here on it writes into the restored ledger.
                db.acceptReplacedLedger();
            } catch (const AppError &) {
                // Waited longer than the busy timeout: the user would try again.
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // A pause at each step, the way a slow disk would stall there, so that many kills land in the
    // middle of a copy: with the ledger's write transaction open, or the backup half written.
    const BackupHooks pauses{{},
                             [](BackupStep) { QThread::msleep(QRandomGenerator::global()->bounded(60)); }};
    if (argc > 2 && qstrcmp(argv[2], "write") == 0) return writeForever(dir);
    try {
        LedgerDatabase db;
        db.open(dir + QStringLiteral("db.mdb"));
        LedgerStore store(db);
        const QString backup = dir + QStringLiteral("loop.qhbak");
        for (int round = 0;; ++round) {
            Entry entry;
            entry.userId = 1;
            entry.type = Expense;
            entry.date = QDate(2024, 1, 1).addDays(round % 300);
            entry.item = QStringLiteral("循环");
            entry.money = round;
            entry.remark = QStringLiteral("第%1轮").arg(round);
            std::printf("%d\n", store.addEntry(entry));
            std::fflush(stdout);
            // The backup holds the entry, so the restore that follows keeps it too.
            backupLedger(db, backup, dir + QStringLiteral("db_temp.mdb"), pauses);
            restoreLedger(db, backup, dir + QStringLiteral("db_temp.mdb"),
                          dir + QStringLiteral("db_before_restore.mdb"), pauses);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
