#pragma once

#include <QWidget>

class QToolButton;

// A horizontal pair of arrow buttons with a position in [minimum, maximum]. A click reports its
// direction only when it moves the position, so at either end a further click does nothing.
class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr, int minimum = -1000, int maximum = 1000);
    int position() const { return m_position; }
    void setPosition(int position);
    QToolButton *leftButton() const { return m_left; }
    QToolButton *rightButton() const { return m_right; }
    // Clicks as if the user pressed an arrow: +1 the right one, -1 the left one.
    void step(int direction);

Q_SIGNALS:
    void clicked(int direction);

private:
    QToolButton *m_left;
    QToolButton *m_right;
    int m_minimum;
    int m_maximum;
    int m_position = 0;
};
