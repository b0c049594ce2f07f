#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Amounts as the lists show them and as the sums count them: both round the decimal the user
// typed at the cent, half up (2.675 shows 2.68 and counts 268 cents), never its binary neighbour.
namespace money
{

// The amount with two decimals, "." as the point, no grouping and no exponent, at any size.
QString text(double value);
// The amount in whole cents, or nothing when it does not fit 64 bits.
std::optional<qint64> cents(double value);
// Whole cents as the lists show them: "-1234.05".
QString centsText(qint64 cents);

} // namespace money
