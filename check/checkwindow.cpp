#include "check/checkwindow.h"

#include "base/apperror.h"
#include "store/database.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace
{

// A check of a small ledger ends before the dialog would be seen; a large one shows it at once.
constexpr int kShowAfterMs = 300;

LedgerCheckFindings checkWithProgress(QWidget *window, const QString &path, const LedgerChecker &check)
{
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    LedgerCheckFindings findings;
    std::exception_ptr failure;
    // The check reads through a connection of its own: the program's connection stays on this
    // thread, and this thread keeps the dialog alive while the engine works.
    std::thread worker([&] {
        try {
            findings = check(path, [&](int p) {
                permille.store(p, std::memory_order_relaxed);
                return !cancel.load(std::memory_order_relaxed);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    const auto join = qScopeGuard([&] {
        cancel.store(true);
        worker.join();
    });
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (!done.load()) {
        if (!dialog && clock.elapsed() >= kShowAfterMs) {
            dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在检查数据…"),
                                                       QStringLiteral("取消"), 0, 1000, window);
            dialog->setWindowTitle(QStringLiteral("检查数据"));
            // Nothing else of the program may act while the check runs and its repair may follow.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setObjectName(QStringLiteral("dlgCheckProgress"));
            dialog->setAccessibleName(QStringLiteral("正在检查数据"));
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            dialog->show();
        }
        if (dialog) {
            // A modal progress dialog handles the events waiting, a click on 取消 among them.
            dialog->setValue(permille.load(std::memory_order_relaxed));
            if (dialog->wasCanceled()) cancel.store(true);
        }
        // Before the dialog shows, a click must not reach the windows behind it: it waits.
        QApplication::processEvents(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (failure) std::rethrow_exception(failure);
    // A 取消 that came as the check ended still counts: nothing is reported as good.
    if (cancel.load()) return LedgerCheckFindings{};
    return findings;
}

} // namespace

LedgerCheckFindings runLedgerCheck(QWidget *window, LedgerDatabase &db, Prompts &prompts,
                                   const QString &newestBackup, const LedgerChecker &check)
{
    db.requireEmbedded(QStringLiteral("检查数据"));
    LedgerCheckFindings findings = checkWithProgress(window, db.path(), check);
    const QString report = describeFindings(findings, newestBackup);
    if (!findings.repairable()) {
        prompts.message(window, report);
        return findings;
    }
    if (!prompts.question(window, report + QStringLiteral("\n\n") + repairQuestion(findings)))
        return findings;
    try {
        // One write transaction of a few seconds at a million entries, with nothing to cancel.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        repairLedger(db, findings);
    } catch (const LedgerReplacedError &) {
        throw;
    } catch (const AppError &e) {
        prompts.message(window, describeRepairFailure(e.message(), newestBackup));
        return findings;
    }
    findings = checkWithProgress(window, db.path(), check);
    prompts.message(window, QStringLiteral("修复完成。再次检查的结果：\n") +
                                describeFindings(findings, newestBackup));
    return findings;
}
