#include "base/money.h"

#include <QLocale>
#include <cmath>
#include <limits>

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

std::optional<WideCents> wideCents(double value)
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
    // 38 digits always fit 128 bits (their largest number is about 1.7 × 10^38).
    if (digits.size() > 38) return std::nullopt;
    WideCents magnitude = 0;
    for (QChar digit : digits)
        magnitude = magnitude * 10 + (digit.unicode() - u'0');
    return value < 0 ? -magnitude : magnitude;
}

std::optional<qint64> cents(double value)
{
    const std::optional<WideCents> wide = wideCents(value);
    if (!wide || *wide > std::numeric_limits<qint64>::max() || *wide < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return qint64(*wide);
}

Total Total::ofAmount(double value)
{
    const std::optional<WideCents> c = wideCents(value);
    return c ? Total(*c) : inexact();
}

Total Total::inexact()
{
    Total total;
    total.m_exact = false;
    return total;
}

double Total::toDouble() const
{
    return double(m_cents) / 100;
}

Total &Total::operator+=(const Total &other)
{
    if (!m_exact || !other.m_exact || __builtin_add_overflow(m_cents, other.m_cents, &m_cents))
        *this = inexact();
    return *this;
}

Total &Total::operator-=(const Total &other)
{
    if (!m_exact || !other.m_exact || __builtin_sub_overflow(m_cents, other.m_cents, &m_cents))
        *this = inexact();
    return *this;
}

namespace
{

__extension__ typedef unsigned __int128 WideMagnitude;

// The digits of a whole number, most significant first.
QString wholeDigits(WideMagnitude magnitude)
{
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    return digits;
}

// The magnitude of the smallest 128-bit number does not fit in one: take it unsigned.
WideMagnitude magnitudeOf(WideCents cents)
{
    return cents < 0 ? (WideMagnitude)0 - (WideMagnitude)cents : (WideMagnitude)cents;
}

// Thousands separators into the whole part of a plain amount ("-1234.05" → "-1,234.05").
QString grouped(const QString &plain)
{
    const qsizetype sign = plain.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point < 0) point = plain.size();
    QString result = plain;
    for (qsizetype at = point - 3; at > sign; at -= 3)
        result.insert(at, QLatin1Char(','));
    return result;
}

} // namespace

QString plainText(const Total &total)
{
    if (!total.exact()) return kInexactText;
    const WideMagnitude magnitude = magnitudeOf(total.cents());
    QString result = wholeDigits(magnitude / 100) + QLatin1Char('.') +
                     QStringLiteral("%1").arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
    if (total.cents() < 0) result.prepend(QLatin1Char('-'));
    return result;
}

QString groupedText(const Total &total)
{
    return total.exact() ? grouped(plainText(total)) : kInexactText;
}

QString groupedText(double value)
{
    return grouped(text(value));
}

QString shortestText(const Total &total)
{
    if (!total.exact()) return kInexactText;
    const WideMagnitude magnitude = magnitudeOf(total.cents());
    const int fraction = int(magnitude % 100);
    QString result = wholeDigits(magnitude / 100);
    if (fraction % 10 != 0)
        result += QStringLiteral(".%1").arg(fraction, 2, 10, QLatin1Char('0'));
    else if (fraction != 0)
        result += QStringLiteral(".%1").arg(fraction / 10);
    if (total.cents() < 0) result.prepend(QLatin1Char('-'));
    return result;
}

double Amount::value() const
{
    switch (m_kind) {
    case Kind::Empty:
        return 0;
    case Kind::Stored:
        return m_stored;
    case Kind::Sum:
        return total().toDouble();
    }
    return 0;
}

Total Amount::total() const
{
    switch (m_kind) {
    case Kind::Empty:
        return Total();
    case Kind::Stored:
        return Total::ofAmount(m_stored);
    case Kind::Sum:
        return m_exact ? Total(m_cents) : Total::inexact();
    }
    return Total();
}

QString Amount::text() const
{
    switch (m_kind) {
    case Kind::Empty:
        return QString();
    case Kind::Stored:
        return money::text(m_stored);
    case Kind::Sum:
        return plainText(total());
    }
    return QString();
}

bool operator==(const Amount &a, const Amount &b)
{
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
    case Amount::Kind::Empty:
        return true;
    case Amount::Kind::Stored:
        return a.m_stored == b.m_stored || (std::isnan(a.m_stored) && std::isnan(b.m_stored));
    case Amount::Kind::Sum:
        return a.m_exact == b.m_exact && a.m_cents == b.m_cents;
    }
    return false;
}

} // namespace money
