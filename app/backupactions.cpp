#include "app/backupactions.h"

#include "base/apperror.h"
#include "store/backup.h"
#include "store/ledgerstore.h"
#include "store/programfiles.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>

namespace
{

const QString kBackupFilter = QStringLiteral("*.qhbak");

// A busy indicator over the window while a backup or restore works, so that a window that takes no
// input for seconds says why. Ticks repaint it; they take no input, so nothing else can start.
class BusyIndicator
{
public:
    BusyIndicator(QWidget *parent, const QString &text) : m_dialog(text, QString(), 0, 0, parent)
    {
        m_dialog.setObjectName(QStringLiteral("busyIndicator"));
        m_dialog.setAccessibleName(text);
        m_dialog.setWindowTitle(QStringLiteral("青禾收支簿"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setCancelButton(nullptr);
        m_dialog.setMinimumDuration(0);
        m_dialog.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceRepaint.start();
    }
    void tick()
    {
        if (m_sinceRepaint.elapsed() < 50) return;
        m_dialog.setValue(0); // moves the busy bar
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceRepaint.restart();
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceRepaint;
};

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
    bool restored = false;
    runGuarded(context.prompts, parent, [&] {
        const QString chosen = context.prompts.openFileName(parent, kBackupFilter);
        if (chosen.isEmpty()) return;
        // The open dialog accepts a name that does not exist; there is nothing to ask about then.
        if (!QFileInfo::exists(chosen)) throw AppError(QStringLiteral("找不到文件“%1”。").arg(chosen));
        if (!context.prompts.question(parent, QStringLiteral("确实要恢复回以往数据吗"))) return;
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
