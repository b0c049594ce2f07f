#include "ui/deleteprogress.h"

#include "store/ledgerstore.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <memory>
#include <utility>

namespace
{

int showAfterMs = 1000;

} // namespace

int setDeleteProgressShowAfter(int milliseconds)
{
    return std::exchange(showAfterMs, milliseconds);
}

bool deleteWithProgress(QWidget *window, LedgerStore &store, const QList<ShownEntry> &rows, int userId)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    const auto progress = [&](qsizetype done, qsizetype total) {
        if (!dialog) {
            // Shown only once the whole delete is expected to take longer than the limit.
            const qint64 elapsed = clock.elapsed();
            if (done <= 0 || elapsed * total / done < showAfterMs) return true;
            dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在删除帐目…"),
                                                       QStringLiteral("取消"), 0, int(total), window);
            dialog->setWindowTitle(QStringLiteral("删除"));
            // The write transaction is open while the dialog handles events: no other window of the
            // program may act on, or show, rows that a 取消 would take back.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setObjectName(QStringLiteral("dlgDeleteProgress"));
            dialog->setAccessibleName(QStringLiteral("正在删除帐目"));
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            dialog->show();
        }
        // A modal progress dialog handles the events waiting, a click on 取消 among them.
        dialog->setValue(int(done));
        return !dialog->wasCanceled();
    };
    return store.deleteEntries(rows, userId, progress);
}
