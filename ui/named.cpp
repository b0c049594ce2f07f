/*
 * Makes named buttons and labels without a parent, so the caller's layout takes them.
 */
#include "ui/named.h"

#include <QLabel>
#include <QPushButton>

QPushButton *namedButton(const QString &text, const char *name, const QString &accessible)
{
    auto *button = named(new QPushButton(text), name);
    // With no accessible name given, a screen reader reads the caption, such as "确定".
    button->setAccessibleName(accessible.isEmpty() ? text : accessible);
    return button;
}

QLabel *buddyLabel(const QString &text, const char *name, QWidget *buddy)
{
    auto *label = named(new QLabel(text), name);
    label->setBuddy(buddy);
    return label;
}
