/*
 * Shows a window-modal progress dialog at once, with no cancel button. It is kept painted during
 * long work by handling only events that are not user input, at most once every 50 ms.
 */
#include "ui/busyindicator.h"

#include <QCoreApplication>

BusyIndicator::BusyIndicator(QWidget *parent, const QString &text, const char *objectName, int maximum)
    : m_dialog(text, QString(), 0, maximum, parent)
{
    m_dialog.setObjectName(QLatin1String(objectName));
    m_dialog.setAccessibleName(text);
    m_dialog.setWindowTitle(QStringLiteral("青禾收支簿"));
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setCancelButton(nullptr);
    // A minimum duration of 0 shows the dialog at once rather than after Qt's default delay.
    m_dialog.setMinimumDuration(0);
    m_dialog.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceRepaint.start();
}

void BusyIndicator::tick()
{
    if (m_sinceRepaint.elapsed() < 50) return;
    // With a maximum of 0 the dialog is a busy bar, and setting a value makes it move.
    if (m_dialog.maximum() == 0) m_dialog.setValue(0); // moves the busy bar
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceRepaint.restart();
}

void BusyIndicator::setValue(int value)
{
    // Kept below the end: at its maximum the dialog would reset and hide.
    m_dialog.setValue(qMin(value, m_dialog.maximum() - 1));
    tick();
}
