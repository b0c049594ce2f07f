// Makes automatic backups of the ledger in the given folder. With "daily" it makes the day's one,
// as a copy of the program does after its login, and prints what came of it. With "loop N" it makes
// one a day for ever, the clock starting N days after 2026-01-01 and one day further each time, so
// that every snapshot also prunes, and prints a line once each stands; the tests kill it at random.
#include "base/apperror.h"
#include "snapshots/snapshotter.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    try {
        if (qstrcmp(argv[2], "daily") == 0) {
            const char *words[] = {"made", "already", "elsewhere", "off"};
            std::printf("%s\n", words[int(snapshots::Snapshotter(dir).takeDaily())]);
            return 0;
        }
        const int offset = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 0;
        // A pause at the steps, as a slow disk would stall there, so that kills land inside copies.
        const BackupHooks pauses{
            {}, [](BackupStep) { QThread::msleep(QRandomGenerator::global()->bounded(40)); }};
        for (int day = 0;; ++day) {
            const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addDays(offset + day);
            snapshots::Snapshotter snapshotter(dir, [now] { return now; });
            if (day % 4 == 3)
                snapshotter.take(snapshots::Reason::Import, pauses);
            else
                snapshotter.takeDaily(pauses);
            std::printf("%d\n", day);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
