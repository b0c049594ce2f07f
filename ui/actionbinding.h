#pragma once

class QAbstractButton;
class QAction;

// A button or a menu item that stands for an action: enabled exactly while the action is, and
// triggering it when clicked.
void bindToAction(QAbstractButton *button, QAction *action);
void bindToAction(QAction *item, QAction *action);
