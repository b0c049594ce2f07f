// Backs up and restores the ledger in the given folder in an endless loop, adding one entry before
// each round and printing its id once it is committed. The backup tests kill it at random moments.
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // A pause at each step, the way a slow disk would stall there, so that many kills land in the
    // middle of a copy: with the ledger's write transaction open, or the backup half written.
    setBackupFailureHook([](BackupStep) { QThread::msleep(QRandomGenerator::global()->bounded(60)); });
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
            backupLedger(db, backup, dir + QStringLiteral("db_temp.mdb"));
            restoreLedger(db, backup, dir + QStringLiteral("db_temp.mdb"),
                          dir + QStringLiteral("db_before_restore.mdb"));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
