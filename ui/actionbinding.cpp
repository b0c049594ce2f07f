/*
 * Makes a button or menu item mirror an action. It copies the action's enabled state now and again
 * on each change of the action, and forwards a click or trigger to the action's trigger.
 */
#include "ui/actionbinding.h"

#include <QAbstractButton>
#include <QAction>

void bindToAction(QAbstractButton *button, QAction *action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
}

void bindToAction(QAction *item, QAction *action)
{
    item->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, item,
                     [item, action] { item->setEnabled(action->isEnabled()); });
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
}
