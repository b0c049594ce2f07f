#pragma once

#include "snapshots/snapshotter.h"

#include <QObject>
#include <QPointer>

class QThread;
class QWidget;
struct AppContext;

// The clock of every automatic backup the windows start; a test sets another before it starts any.
void setSnapshotClock(snapshots::Clock clock);
snapshots::Clock snapshotClock();

// The snapshot before an import or a restore, with a progress dialog over parent. On failure the
// user is told why and asked whether to go on without it; returns whether to go on.
bool snapshotBefore(QWidget *parent, AppContext &context, snapshots::Reason reason, const QString &keep = {});

// The snapshot of the day, on a worker thread of its own after the first login of a run, so that
// neither the login nor the window waits for it. A failure is told once a day at most.
class DailySnapshots : public QObject
{
    Q_OBJECT
public:
    DailySnapshots(AppContext &context, QWidget *window);
    // Waits for a snapshot still running: the thread must not outlive the program.
    ~DailySnapshots() override;

    // The first call of the run starts it; later calls do nothing.
    void start();
    bool running() const { return m_thread != nullptr; }
    // What the last run came to, for tests: empty while none ended.
    const QString &lastError() const { return m_lastError; }
    snapshots::Snapshotter::Daily lastOutcome() const { return m_outcome; }

Q_SIGNALS:
    void finished();

private:
    void ended();

    AppContext &m_context;
    QPointer<QWidget> m_window;
    QThread *m_thread = nullptr;
    bool m_started = false;
    QString m_lastError;
    bool m_tell = false;
    snapshots::Snapshotter::Daily m_outcome = snapshots::Snapshotter::Daily::Off;
};
