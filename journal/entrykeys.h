#pragma once

class QKeyEvent;
class QChar;
class QLineEdit;

// The keys of the entry fields' keyboard flow. Only the bare key counts (the keypad's Enter too):
// with Alt or Ctrl held a key keeps its usual meaning, so Alt+Down still opens a drop-down.
enum class FlowKey { None, Enter, Up, Down, Escape };
FlowKey flowKey(const QKeyEvent *event);

// An amount field takes its characters as keys only, so that the key filter sees every one of
// them: input methods are off (text pasted or dropped is checked where the amount is used).
void prepareAmountField(QLineEdit *edit);

// The amount key filter on a field: key is replaced by the null character when it may not be typed.
void FilterAmountKey(const QLineEdit *edit, QChar &key);

// True when this key press must not reach the amount field: a character the filter drops, or
// one of the copy, cut, paste and select-all shortcuts. Backspace, Delete, the arrows, Home,
// End and Tab pass.
bool amountKeyRefused(const QLineEdit *edit, const QKeyEvent *event);
