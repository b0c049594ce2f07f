/*
 * Centres a window's frame on its own screen, or on the primary screen when it has none. Nothing
 * moves when there is no screen at all.
 */
#include "ui/centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect centredRect(QSize screen, QSize window)
{
    // C++ integer division truncates toward zero, as the rule asks.
    return QRect(QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2),
                 window);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect rect = centredRect(screen->geometry().size(), window->frameGeometry().size());
    // The offsets are relative to the screen, so the screen's top-left is added to place the
    // window on that screen. For example, a 1001-pixel window on a 1920-pixel screen is offset by
    // 459.
    window->move(screen->geometry().topLeft() + rect.topLeft());
}
