#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <optional>

// Amounts as the journal types, stores and shows them. No widgets here: the rules alone.

// The amount key filter. text is the field's text, selectionStart the caret (the start of the
// selection), selectionLength the length of the selection (0 without one), key the character
// typed. Returns key when it may be typed, otherwise the null character.
QChar FilterAmountKey(const QString &text, int selectionStart, int selectionLength, QChar key);

// The amount field's text as a number, or nothing when it is no amount. Every text the key
// filter lets through reads as one ("12.", "05", "0.", and ".5" left by deleting a digit);
// anything else (signs, exponents, spaces, full-width digits, a lone ".") does not.
std::optional<double> parseAmount(const QString &text);

// The largest amount accepted: beyond it a double no longer holds every cent.
inline const QString kLargestAmount = QStringLiteral("70368744177663.99");

// Whether the text of an amount (digits and at most one point) stands for more than the largest
// accepted amount; decided on the decimal itself, however many digits it has.
bool amountTooLarge(const QString &text);

// The amount field's text as a number. A text that is no amount is refused with a message that
// says what an amount looks like; one above the largest accepted amount with a message that says
// so and names it.
double requireAmount(const QString &text);

// An amount as every list shows it: two decimals, "." as the point, no grouping, no exponent. It
// rounds the decimal the user typed, half up, not its binary neighbour: 2.675 shows 2.68.
QString formatAmount(double value);

// A total of amounts as the lists show them: each rounded at the cent, added in whole cents (128
// bits) and shown exactly to the cent; a total that cannot be told exactly says so.
QString formatTotal(const QList<double> &amounts);

// An amount cell read back as a number: a "0" is put in front, so an empty cell counts 0.
// Throws AppError for a cell that holds no number.
double cellAmount(const QString &cell);
