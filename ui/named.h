#pragma once

#include <QLatin1String>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Gives a control its name, by which the rest of the program, the tests and screen readers know it.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A named button that a screen reader reads as `accessible`, or as its text when none is given.
QPushButton *namedButton(const QString &text, const char *name, const QString &accessible = {});

// A named label that moves the focus to `buddy` on its mnemonic and names it to a screen reader.
QLabel *buddyLabel(const QString &text, const char *name, QWidget *buddy);
