/*
 * Translates key events for the entry fields. flowKey maps a bare Enter, arrow or Escape to a
 * FlowKey. The amount helpers run the text-level amount filter against a line edit's text, caret
 * and selection. amountKeyRefused adds a shortcut check so an event filter can swallow a press
 * before the field sees it.
 */
#include "journal/entrykeys.h"

#include "journal/amount.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

FlowKey flowKey(const QKeyEvent *event)
{
    // The keypad flag is masked out so keypad Enter counts as Enter; Shift, Ctrl, Alt or Meta held
    // gives None.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return FlowKey::None;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FlowKey::Enter;
    case Qt::Key_Up:
        return FlowKey::Up;
    case Qt::Key_Down:
        return FlowKey::Down;
    case Qt::Key_Escape:
        return FlowKey::Escape;
    default:
        return FlowKey::None;
    }
}

void prepareAmountField(QLineEdit *edit)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void FilterAmountKey(const QLineEdit *edit, QChar &key)
{
    // A typed character replaces the selection, so the filter gets its start and length; for
    // "12.5" with "2.5" selected that is start 1, length 3, otherwise the caret and 0.
    const bool selected = edit->hasSelectedText();
    key = FilterAmountKey(edit->text(), selected ? edit->selectionStart() : edit->cursorPosition(),
                          selected ? int(edit->selectedText().size()) : 0, key);
}

bool amountKeyRefused(const QLineEdit *edit, const QKeyEvent *event)
{
    // In Qt these are shortcuts, not characters, so the filter alone would not see them.
    for (QKeySequence::StandardKey shortcut :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll}) {
        if (event->matches(shortcut)) return true;
    }
    const QString text = event->text();
    if (text.isEmpty()) return false;
    // Control characters (Backspace, Delete, Tab, Enter) are editing and navigation keys here.
    if (text.size() == 1 && (text[0].unicode() < 0x20 || text[0].unicode() == 0x7f)) return false;
    // The filter judges one character, so a press producing several is refused whole.
    if (text.size() != 1) return true;
    QChar key = text[0];
    FilterAmountKey(edit, key);
    return key.isNull();
}
