// Deletes entries of the ledger in the given folder a few at a time, each delete keeping its rows
// in the recycle bin, and restores a group of the bin now and then, in an endless loop, printing a
// line after each commit. The bin's tests kill it at random moments. The second argument seeds its
// choices.
#include "base/apperror.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "store/recyclebin.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));
    try {
        LedgerDatabase db;
        db.open(dir + QStringLiteral("db.mdb"));
        LedgerStore store(db);
        RecycleBin bin(store);
        const QDate first(2024, 1, 1), last(2024, 12, 31);
        for (;;) {
            const QList<Entry> entries = store.rangeEntries(1, first, last);
            if (!entries.isEmpty() && random.bounded(3) != 0) {
                QList<ShownEntry> rows;
                const int count = int(random.bounded(1, 6));
                for (int i = 0; i < count; ++i) {
                    const Entry &e = entries.at(random.bounded(int(entries.size())));
                    rows.append(
                        ShownEntry{e.id, e.type, e.date, e.item, Cents::amountText(e.money), e.remark});
                }
                // A pause before the commit, as a slow disk would make one, so that many kills land
                // with the transaction open.
                store.deleteEntries(rows, 1, [&](qsizetype done, qsizetype total) {
                    if (done == total) QThread::msleep(random.bounded(20));
                    return true;
                });
                std::printf("deleted %d\n", int(rows.size()));
            } else {
                const QList<BinEntry> kept = bin.rows(1);
                if (kept.isEmpty()) continue;
                const QList<int> group = bin.groupOf(1, kept.at(random.bounded(int(kept.size()))).binId);
                bin.restore(1, group);
                std::printf("restored %d\n", int(group.size()));
            }
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
