/*
 * A pair of arrow buttons that moves a bounded position one step at a time. It emits clicked only
 * when the position actually changed.
 */
#include "ui/updown.h"

#include <QHBoxLayout>
#include <QToolButton>

UpDown::UpDown(QWidget *parent, int minimum, int maximum)
    : QWidget(parent), m_left(new QToolButton(this)), m_right(new QToolButton(this)), m_minimum(minimum),
      m_maximum(maximum)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_left->setArrowType(Qt::LeftArrow);
    m_right->setArrowType(Qt::RightArrow);
    m_left->setAccessibleName(QStringLiteral("前一天"));
    m_right->setAccessibleName(QStringLiteral("后一天"));
    for (QToolButton *b : {m_left, m_right}) {
        // NoFocus keeps the focus on whatever widget the arrows step. Auto-repeat sends a click
        // every interval while a button is held, and each click goes through step.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(m_left, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { step(+1); });
}

void UpDown::setPosition(int position)
{
    // The position is clamped; setPosition(2000) with the default bounds gives 1000. This emits no
    // signal.
    m_position = qBound(m_minimum, position, m_maximum);
}

void UpDown::step(int direction)
{
    const int next = m_position + direction;
    // A step past either bound is dropped: at position 1000, step(+1) leaves the position as it is
    // and emits nothing.
    if (next < m_minimum || next > m_maximum) return;
    m_position = next;
    Q_EMIT clicked(direction);
}
