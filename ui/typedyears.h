#pragma once

class QDateEdit;
class QString;
class QDateTimeEdit;
class QWidget;

// Lets a year be typed into a date picker. Qt's picker inserts a digit typed into a whole year as a
// fifth digit and refuses it, so a year could only be stepped with the arrow keys: here a digit
// typed while the caret stands in a whole year, nothing selected, replaces the year instead. A year
// partly deleted takes digits where the caret is, as before; months and days are not touched.
void acceptTypedYears(QDateTimeEdit *picker);

// A date picker as the program's windows have it: today, in the short form yyyy/M/d, with the
// calendar drop-down and a year that can be typed.
QDateEdit *shortDatePicker(const char *name, QWidget *parent = nullptr);
// The same, read to a screen reader as `accessible`.
QDateEdit *shortDatePicker(const char *name, const QString &accessible);
