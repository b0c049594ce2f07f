// Posts the due dates of the 自动记入 rules of user 1 in the ledger in the given folder up to the
// given day, as a login does, printing a line after each commit and "done" when nothing is left.
// The recurring entries' tests kill it in the middle and run it again.
#include "recurring/recurringstore.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QDate today = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
    try {
        LedgerDatabase db;
        db.open(dir + QStringLiteral("db.mdb"));
        LedgerStore store(db);
        RecurringStore recurring(store);
        const qsizetype posted = recurring
                                     .postAutomatic(1, today,
                                                    [](const DueOccurrence &) {
                                                        std::printf("posted\n");
                                                        std::fflush(stdout);
                                                    })
                                     .size();
        std::printf("done %d\n", int(posted));
        std::fflush(stdout);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
