#include "base/cents.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace
{

__extension__ typedef unsigned __int128 WideMagnitude;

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

QString plainText(WideCents cents)
{
    const WideMagnitude magnitude = magnitudeOf(cents);
    QString result = wholeDigits(magnitude / 100) + QLatin1Char('.') +
                     QStringLiteral("%1").arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
    if (cents < 0) result.prepend(QLatin1Char('-'));
    return result;
}

QString shortestText(WideCents cents)
{
    const WideMagnitude magnitude = magnitudeOf(cents);
    const int fraction = int(magnitude % 100);
    QString result = wholeDigits(magnitude / 100);
    if (fraction % 10 != 0)
        result += QStringLiteral(".%1").arg(fraction, 2, 10, QLatin1Char('0'));
    else if (fraction != 0)
        result += QStringLiteral(".%1").arg(fraction / 10);
    if (cents < 0) result.prepend(QLatin1Char('-'));
    return result;
}

} // namespace

std::optional<WideCents> Cents::wideFromAmount(double stored)
{
    if (!std::isfinite(stored)) return std::nullopt;
    // Sums read every amount of a range: away from a half cent the binary product rounds the same
    // as the decimal (the two differ by about one unit in the last place), without building its digits.
    const double x = std::fabs(stored) * 100;
    if (x < 1e12) {
        const double fraction = x - std::floor(x);
        if (std::fabs(fraction - 0.5) > x * 1e-13 + 1e-9) {
            const qint64 magnitude = qint64(std::floor(x + 0.5));
            return stored < 0 ? -magnitude : magnitude;
        }
    }
    const QString digits = centDigits(stored);
    // 38 digits always fit 128 bits (their largest number is about 1.7 × 10^38).
    if (digits.size() > 38) return std::nullopt;
    WideCents magnitude = 0;
    for (QChar digit : digits)
        magnitude = magnitude * 10 + (digit.unicode() - u'0');
    return stored < 0 ? -magnitude : magnitude;
}

std::optional<Cents> Cents::fromAmount(double stored)
{
    const std::optional<WideCents> wide = wideFromAmount(stored);
    if (!wide || *wide > std::numeric_limits<qint64>::max() || *wide < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return Cents(qint64(*wide));
}

std::optional<Cents> Cents::fromText(const QString &typed)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qint64 whole = 0;
    qsizetype at = 0;
    bool anyDigit = false;
    for (; at < typed.size() && isDigit(typed[at]); ++at) {
        anyDigit = true;
        if (__builtin_mul_overflow(whole, qint64(10), &whole) ||
            __builtin_add_overflow(whole, qint64(typed[at].unicode() - u'0'), &whole))
            return std::nullopt;
    }
    int fraction[3] = {0, 0, 0}; // the cents' two digits and the one that rounds them
    if (at < typed.size() && typed[at] == QLatin1Char('.')) {
        ++at;
        for (int place = 0; at < typed.size() && isDigit(typed[at]); ++at, ++place) {
            anyDigit = true;
            if (place < 3) fraction[place] = typed[at].unicode() - u'0';
        }
    }
    if (!anyDigit || at != typed.size()) return std::nullopt;
    qint64 cents = 0;
    if (__builtin_mul_overflow(whole, qint64(100), &cents) ||
        __builtin_add_overflow(cents, qint64(fraction[0] * 10 + fraction[1] + (fraction[2] >= 5 ? 1 : 0)),
                               &cents))
        return std::nullopt;
    return Cents(cents);
}

QString Cents::amountText(double stored)
{
    if (!std::isfinite(stored)) return QString::number(stored);
    const QString digits = centDigits(stored);
    QString result = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    if (stored < 0 && !isZero(digits)) result.prepend(QLatin1Char('-'));
    return result;
}

QString Cents::groupedAmountText(double stored)
{
    return grouped(amountText(stored));
}

double Cents::toAmount() const
{
    // Both are exact doubles below 2^53 cents, and one division rounds once: the double nearest the
    // decimal, as reading "12.34" gives it.
    return double(m_value) / 100;
}

QString Cents::plainText() const
{
    return ::plainText(m_value);
}

QString Cents::groupedText() const
{
    return grouped(::plainText(m_value));
}

QString Cents::shortestText() const
{
    return ::shortestText(m_value);
}

CentsTotal CentsTotal::ofAmount(double stored)
{
    const std::optional<WideCents> c = Cents::wideFromAmount(stored);
    return c ? CentsTotal(*c) : inexact();
}

CentsTotal CentsTotal::inexact()
{
    CentsTotal total;
    total.m_exact = false;
    return total;
}

double CentsTotal::toDouble() const
{
    return double(m_cents) / 100;
}

QString CentsTotal::plainText() const
{
    return m_exact ? ::plainText(m_cents) : kInexactText;
}

QString CentsTotal::groupedText() const
{
    return m_exact ? grouped(::plainText(m_cents)) : kInexactText;
}

QString CentsTotal::shortestText() const
{
    return m_exact ? ::shortestText(m_cents) : kInexactText;
}

CentsTotal &CentsTotal::operator+=(const CentsTotal &other)
{
    if (!m_exact || !other.m_exact || __builtin_add_overflow(m_cents, other.m_cents, &m_cents))
        *this = inexact();
    return *this;
}

CentsTotal &CentsTotal::operator-=(const CentsTotal &other)
{
    if (!m_exact || !other.m_exact || __builtin_sub_overflow(m_cents, other.m_cents, &m_cents))
        *this = inexact();
    return *this;
}

namespace money
{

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

CentsTotal Amount::total() const
{
    switch (m_kind) {
    case Kind::Empty:
        return CentsTotal();
    case Kind::Stored:
        return CentsTotal::ofAmount(m_stored);
    case Kind::Sum:
        return m_exact ? CentsTotal(m_cents) : CentsTotal::inexact();
    }
    return CentsTotal();
}

QString Amount::text() const
{
    switch (m_kind) {
    case Kind::Empty:
        return QString();
    case Kind::Stored:
        return Cents::amountText(m_stored);
    case Kind::Sum:
        return total().plainText();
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
