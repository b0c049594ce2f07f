#include "app/backupactions.h"

#include "base/apperror.h"
#include "snapshots/snapshotactions.h"
#include "store/backup.h"
#include "store/ledgerstore.h"
#include "store/programfiles.h"
#include "ui/appcontext.h"
#include "ui/busyindicator.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QFileInfo>

namespace
{

const QString kBackupFilter = QStringLiteral("*.qhbak");

} // namespace

void runBackup(QWidget *parent, AppContext &context)
{
    runGuarded(context.prompts, parent, [&] {
        const QString chosen = context.prompts.saveFileName(parent, kBackupFilter);
        if (chosen.isEmpty()) return;
        const QString target = backupTargetName(chosen);
        // Before anything happens: a backup must never write over the ledger or its kept copies.
        if (isProgramFile(context.dir, target)) throw AppError(programFileRefusal(target));
        // The save dialog does not ask about overwriting; this question does.
        if (QFileInfo::exists(target) &&
            !context.prompts.question(parent, QStringLiteral("是否覆盖原有文件")))
            return;
        {
            BusyIndicator busy(parent, QStringLiteral("正在备份数据，请稍候…"));
            context.store.backupTo(target, context.tempDbPath());
        }
        context.prompts.message(parent, QStringLiteral("备份完成"));
    });
}

bool runRestore(QWidget *parent, AppContext &context)
{
    QString chosen;
    runGuarded(context.prompts, parent,
               [&] { chosen = context.prompts.openFileName(parent, kBackupFilter); });
    return !chosen.isEmpty() && restoreBackupFile(parent, context, chosen);
}

bool restoreBackupFile(QWidget *parent, AppContext &context, const QString &chosen)
{
    bool restored = false;
    runGuarded(context.prompts, parent, [&] {
        // The open dialog accepts a name that does not exist; there is nothing to ask about then.
        if (!QFileInfo::exists(chosen)) throw AppError(QStringLiteral("找不到文件“%1”。").arg(chosen));
        if (!context.prompts.question(parent, QStringLiteral("确实要恢复回以往数据吗"))) return;
        // The ledger as it is now, among the automatic backups, before anything replaces it; the
        // pruning after it must not take the very backup chosen.
        if (!snapshotBefore(parent, context, snapshots::Reason::Restore, chosen)) return;
        {
            BusyIndicator busy(parent, QStringLiteral("正在恢复数据，请稍候…"));
            try {
                context.store.restoreFrom(chosen, context.tempDbPath(), context.keptLedgerPath(),
                                          [&busy] { busy.tick(); });
            } catch (const RestoredLedgerUnopenedError &) {
                // The ledger changed all the same: nobody stays logged in to what was there.
                restored = true;
                throw;
            }
        }
        restored = true;
        context.prompts.message(parent, QStringLiteral("恢复完成"));
    });
    return restored;
}
