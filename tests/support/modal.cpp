#include "tests/support/modal.h"

#include <QTimer>
#include <QWidget>

void whenShown(QWidget *widget, std::function<void()> action, int attempts)
{
    QTimer::singleShot(10, widget, [widget, action, attempts] {
        if (!widget->isVisible()) {
            if (attempts > 0) whenShown(widget, action, attempts - 1);
            return;
        }
        action();
        // A check that failed inside the action leaves the dialog open: a modal one would hang the test.
        if (widget->isVisible()) widget->close();
    });
}
