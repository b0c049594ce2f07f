#include "app/startup.h"

#include "app/version.h"
#include "base/apperror.h"
#include "categories/categoryfile.h"
#include "store/backup.h"
#include "store/ledgerstore.h"
#include "store/serverledger.h"
#include "ui/appcontext.h"
#include "ui/prompts.h"

#include <QFileInfo>

namespace startup
{

QString programVersion()
{
    return QStringLiteral(QINGHE_VERSION);
}

namespace
{

void openServerLedger(const AppContext &context, const QString &server)
{
    try {
        // ~/.pgpass or the service file first: libpq reads them itself.
        context.store.openServer(server);
        return;
    } catch (const serverledger::PasswordRequiredError &) {
    }
    const QString where = serverledger::withoutPassword(server);
    QString question = QStringLiteral("请输入服务器“%1”的密码：").arg(where);
    for (;;) {
        const std::optional<QString> password = context.prompts.password(nullptr, question);
        if (!password) throw AppError(QStringLiteral("没有输入服务器的密码，无法打开服务器上的帐本。"));
        try {
            context.store.openServer(server, *password);
            return;
        } catch (const AppError &e) {
            // Only a refused password is asked again; any other failure is the start's failure.
            if (!e.message().contains(QLatin1String("password authentication failed"))) throw;
            question = QStringLiteral("密码不对，请重新输入服务器“%1”的密码：").arg(where);
        }
    }
}

} // namespace

void openProgramFiles(const AppContext &context, const QString &server)
{
    // A save killed half-way leaves its temporary file; the ledger's own leftovers go with its open.
    categories::removeLeftoverListFiles(context.dir);
    removeRestoreLeftovers(context.dir, context.tempDbPath());
    const auto writeMissingLists = [&context] {
        if (!QFileInfo::exists(context.iniPath())) categories::writeDefaultLists(context.iniPath());
    };
    if (server.isEmpty())
        context.store.openOrCreate(context.dbPath(), writeMissingLists);
    else
        openServerLedger(context, server);
    writeMissingLists();
}

} // namespace startup
