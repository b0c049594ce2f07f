#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

// A busy indicator over the window while a backup, a restore or an automatic backup works, so that
// a window that takes no input for seconds says why. Ticks repaint it; they take no input, so
// nothing else can start meanwhile.
class BusyIndicator
{
public:
    // Without a range the bar only moves; with one (0 to maximum) it shows how far the work got.
    BusyIndicator(QWidget *parent, const QString &text, const char *objectName = "busyIndicator",
                  int maximum = 0);
    void tick();
    void setValue(int value);

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceRepaint;
};

// The busy cursor while a read may wait for another program's lock; put back however it ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
