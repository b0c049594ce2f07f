#pragma once

#include "snapshots/snapshotter.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A program folder of its own for the automatic backups' tests, and the clock its snapshots read:
// noon of a fixed day until a test moves it.
class SnapshotFolder
{
protected:
    static inline const QDateTime kNoon{QDate(2026, 3, 18), QTime(12, 0, 0)};

    void makeFolder()
    {
        m_plain = std::make_unique<QTemporaryDir>();
        QVERIFY(m_plain->isValid());
        m_now = kNoon;
    }
    QString dir() const { return m_plain->path() + QLatin1Char('/'); }
    QString ledger() const { return dir() + QStringLiteral("db.mdb"); }
    snapshots::Snapshotter snapshotter() const
    {
        return snapshots::Snapshotter(dir(), [this] { return m_now; });
    }

    std::unique_ptr<QTemporaryDir> m_plain;
    QDateTime m_now = kNoon;
};
