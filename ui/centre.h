#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where a window of this outer size stands when centred on a screen of that size: each offset is
// truncated toward zero, and a window larger than the screen gets negative coordinates.
QRect centredRect(QSize screen, QSize window);
// Moves the window so that its frame is centred on its screen, size unchanged.
void centreOnScreen(QWidget *window);
