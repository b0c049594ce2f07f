// Adds entries to the ledger on a server as one more computer would, for the test of concurrent
// adds: server_adds CONNECTION USER COUNT prints the id of each entry it added, one a line.
#include "base/apperror.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: server_adds CONNECTION USER COUNT\n", stderr);
        return 2;
    }
    try {
        LedgerDatabase db;
        db.openServer(args[1]);
        LedgerStore store(db);
        Entry entry;
        entry.userId = args[2].toInt();
        entry.date = QDate(2026, 3, 1);
        entry.item = QStringLiteral("并发");
        entry.money = 1.25;
        for (int i = 0, count = args[3].toInt(); i < count; ++i) {
            entry.remark = QString::number(i);
            std::printf("%d\n", store.addEntry(entry));
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
