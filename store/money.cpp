#include "store/money.h"

#include <QLocale>
#include <cmath>

namespace money
{

namespace
{

// The decimal digits of |value| rounded at the cent, the last two being the cents; no leading zeros
// beyond one whole digit.
QString centDigits(double value)
{
    // The shortest decimal that reads back as this double is the one that was typed (every cent up
    // to 2^46 survives); round that at the cents.
    const QString scientific = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    QString digits = scientific.left(e);
    digits.remove(QLatin1Char('.'));
    int point = scientific.mid(e + 1).toInt() + 1; // digits before the decimal point
    if (point < 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    const int keep = point + 2;
    if (digits.size() <= keep) digits.append(QString(keep + 1 - digits.size(), QLatin1Char('0')));
    const bool roundUp = digits[keep] >= QLatin1Char('5');
    digits.truncate(keep);
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits[i].unicode() + 1);
        else
            digits.prepend(QLatin1Char('1'));
    }
    while (digits.size() > 3 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() < 3) digits.prepend(QString(3 - digits.size(), QLatin1Char('0')));
    return digits;
}

bool isZero(const QString &digits)
{
    for (QChar c : digits)
        if (c != QLatin1Char('0')) return false;
    return true;
}

} // namespace

QString text(double value)
{
    if (!std::isfinite(value)) return QString::number(value);
    const QString digits = centDigits(value);
    QString result = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    if (value < 0 && !isZero(digits)) result.prepend(QLatin1Char('-'));
    return result;
}

std::optional<qint64> cents(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    // Sums read every amount of a range: away from a half cent the binary product rounds the same
    // as the decimal (the two differ by about one unit in the last place), without building its digits.
    const double x = std::fabs(value) * 100;
    if (x < 1e12) {
        const double fraction = x - std::floor(x);
        if (std::fabs(fraction - 0.5) > x * 1e-13 + 1e-9) {
            const qint64 magnitude = qint64(std::floor(x + 0.5));
            return value < 0 ? -magnitude : magnitude;
        }
    }
    const QString digits = centDigits(value);
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value < 0 ? -magnitude : magnitude;
}

QString centsText(qint64 cents)
{
    // The magnitude of the smallest 64-bit number does not fit in one: take it unsigned.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    QString result = QString::number(magnitude / 100) + QLatin1Char('.') +
                     QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    if (cents < 0) result.prepend(QLatin1Char('-'));
    return result;
}

} // namespace money
