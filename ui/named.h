#pragma once

#include <QLatin1String>

// Gives a control its name, by which the rest of the program, the tests and screen readers know it.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
