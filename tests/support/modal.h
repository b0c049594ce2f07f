#pragma once

#include <functional>

class QWidget;

// Runs the action from inside whatever event loop is running once the widget is on screen: the way
// to answer a dialog that is about to be run modally. Gives up after about five seconds.
void whenShown(QWidget *widget, std::function<void()> action, int attempts = 500);
