#include "snapshots/snapshotactions.h"

#include "base/apperror.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/busyindicator.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QThread>

namespace
{

snapshots::Clock &clockSlot()
{
    static snapshots::Clock clock;
    return clock;
}

QString goingOnQuestion(snapshots::Reason reason)
{
    return reason == snapshots::Reason::Import ? QStringLiteral("仍要继续导入吗？")
                                               : QStringLiteral("仍要继续恢复吗？");
}

} // namespace

void setSnapshotClock(snapshots::Clock clock)
{
    clockSlot() = std::move(clock);
}

snapshots::Clock snapshotClock()
{
    return clockSlot();
}

bool snapshotBefore(QWidget *parent, AppContext &context, snapshots::Reason reason, const QString &keep)
{
    QString failure;
    {
        // The copy is nine tenths of the bar, the check the rest.
        BusyIndicator busy(parent, QStringLiteral("正在自动备份数据，请稍候…"), "snapshotProgress", 1000);
        const CopyProgress progress = [&](qint64 done, qint64 total) {
            if (total > 0) busy.setValue(int(done * 900 / total));
        };
        try {
            snapshots::Snapshotter(context.dir, snapshotClock())
                .take(reason, {[&busy] { busy.tick(); }, {}}, progress, keep);
        } catch (const AppError &e) {
            failure = e.message();
        }
    }
    if (failure.isEmpty()) return true;
    return context.prompts.question(parent, failure + QLatin1Char('\n') + goingOnQuestion(reason));
}

DailySnapshots::DailySnapshots(AppContext &context, QWidget *window)
    : QObject(window), m_context(context), m_window(window)
{
}

DailySnapshots::~DailySnapshots()
{
    if (!m_thread) return;
    m_thread->wait();
    delete m_thread;
}

void DailySnapshots::start()
{
    if (std::exchange(m_started, true)) return;
    // A ledger on a server is not copied by snapshots yet: the db.mdb of the folder, if any, is
    // not the ledger in use.
    if (m_context.store.database().onServer()) return;
    const QString dir = m_context.dir;
    const snapshots::Clock clock = snapshotClock();
    // The worker touches nothing of the window's: its own connection, its own results, read here
    // only after it ended.
    m_thread = QThread::create([this, dir, clock] {
        snapshots::Snapshotter snapshotter(dir, clock);
        try {
            m_outcome = snapshotter.takeDaily();
        } catch (const AppError &e) {
            m_lastError = e.message();
            m_tell = snapshotter.claimFailureMessage();
        } catch (const std::exception &e) {
            m_lastError = QStringLiteral("自动备份失败：%1").arg(QString::fromLocal8Bit(e.what()));
            m_tell = snapshotter.claimFailureMessage();
        }
        QMetaObject::invokeMethod(
            this, [this] { runGuarded(m_context.prompts, m_window, [this] { ended(); }); },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("dailySnapshot"));
    m_thread->start(QThread::LowPriority);
}

void DailySnapshots::ended()
{
    // Its last step was to post this: it ends at once.
    m_thread->wait();
    delete std::exchange(m_thread, nullptr);
    if (!m_lastError.isEmpty() && m_tell) m_context.prompts.message(m_window, m_lastError);
    Q_EMIT finished();
}
