#pragma once

#include <functional>

class QTimer;
class QWidget;

// Runs the action from inside whatever event loop is running once the widget is on screen: the way
// to answer a dialog that is about to be run modally. Gives up after about five seconds.
void whenShown(QWidget *widget, std::function<void()> action, int attempts = 500);

// While this lives, a delete shows its progress dialog under window at once, and the dialog's 取消
// is clicked as soon as it is on screen.
class CancelDeleteProgress
{
public:
    explicit CancelDeleteProgress(QWidget *window);
    ~CancelDeleteProgress();
    CancelDeleteProgress(const CancelDeleteProgress &) = delete;
    CancelDeleteProgress &operator=(const CancelDeleteProgress &) = delete;
    // Whether a dialog showed and 取消 was clicked.
    bool clicked() const { return m_clicked; }

private:
    int m_showAfter;
    QTimer *m_poll;
    bool m_clicked = false;
};
