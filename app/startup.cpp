#include "app/startup.h"

#include "app/version.h"
#include "categories/categoryfile.h"
#include "store/backup.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"

#include <QFileInfo>

namespace startup
{

QString programVersion()
{
    return QStringLiteral(QINGHE_VERSION);
}

void openProgramFiles(const AppContext &context)
{
    // A save killed half-way leaves its temporary file; the ledger's own leftovers go with its open.
    categories::removeLeftoverListFiles(context.dir);
    removeRestoreLeftovers(context.dir, context.tempDbPath());
    const auto writeMissingLists = [&context] {
        if (!QFileInfo::exists(context.iniPath())) categories::writeDefaultLists(context.iniPath());
    };
    context.store.openOrCreate(context.dbPath(), writeMissingLists);
    writeMissingLists();
}

} // namespace startup
