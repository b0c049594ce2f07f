#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

// Amounts in whole cents. One rule turns a stored amount into cents: the decimal value of the
// stored number, half up at the cent (2.675 counts 268 cents and shows 2.68, 1.005 shows 1.01),
// never its binary neighbour. Every amount that becomes cents or text, anywhere in the program,
// goes through this type; nothing else multiplies by 100.

// Whole cents, wide enough for any sum of amounts a ledger can hold and for single amounts that
// another program wrote far beyond what this one accepts (1e20 is 10^22 cents).
__extension__ typedef __int128 WideCents;

class CentsTotal;

// An amount in whole cents, 64 bits.
class Cents
{
public:
    constexpr Cents() = default;
    constexpr explicit Cents(qint64 value) : m_value(value) {}

    // A stored amount by the rule; nothing when it is not finite or its cents do not fit 64 bits.
    static std::optional<Cents> fromAmount(double stored);
    // The same in 128 bits; nothing when it is not finite or its cents do not fit 128 bits.
    static std::optional<WideCents> wideFromAmount(double stored);
    // Typed text in the amount field's form: digits with at most one point and at least one digit
    // ("12.", ".5", "0012.30"). Decimals beyond the cent round half up by their digits. Nothing for
    // any other text (signs, exponents, blanks) or beyond 64 bits. No float on the way.
    static std::optional<Cents> fromText(const QString &typed);

    // A stored amount by the rule as the lists show it, at any size: two decimals, "." as the point,
    // no grouping, no exponent. One without cents (infinite, not a number) as Qt writes the number.
    static QString amountText(double stored);
    // The same with thousands separators, as the report shows it.
    static QString groupedAmountText(double stored);

    constexpr qint64 value() const { return m_value; }
    // The nearest double: what is stored for these cents, and what a chart or a spreadsheet cell takes.
    double toAmount() const;

    // "0.00" as the lists show amounts: "-1234.05".
    QString plainText() const;
    // Two decimals and thousands separators, whatever the locale: "-1,234.05".
    QString groupedText() const;
    // No trailing zeros in the decimals, as the overview's totals label shows them: 12000, 20.5, -20.75.
    QString shortestText() const;

    friend constexpr auto operator<=>(Cents, Cents) = default;
    // Two amounts add into a total, which cannot overflow.
    friend CentsTotal operator+(Cents a, Cents b);
    friend CentsTotal operator-(Cents a, Cents b);

private:
    qint64 m_value = 0;
};

// A sum of amounts in whole cents, 128 bits, each amount counted by the rule. A sum that met an
// amount without cents (infinite, not a number, beyond 128 bits) or left 128 bits is no longer
// exact: it is then never shown as a number, but says so.
class CentsTotal
{
public:
    constexpr CentsTotal() = default;
    constexpr explicit CentsTotal(WideCents cents) : m_cents(cents) {}
    constexpr CentsTotal(Cents cents) : m_cents(cents.value()) {}
    // One stored amount as a total.
    static CentsTotal ofAmount(double stored);
    // A total that cannot be told exactly.
    static CentsTotal inexact();

    bool exact() const { return m_exact; }
    // The cents; 0 for an inexact total.
    WideCents cents() const { return m_cents; }
    // The cents as a number of currency units, the nearest double: for charts and spreadsheet cells.
    double toDouble() const;

    // The texts of Cents; an inexact total says kInexactText instead.
    QString plainText() const;
    QString groupedText() const;
    QString shortestText() const;

    // What a total says in place of its number when it cannot be told exactly.
    static inline const QString kInexactText = QStringLiteral("（金额太大，无法精确显示）");

    CentsTotal &operator+=(const CentsTotal &other);
    CentsTotal &operator-=(const CentsTotal &other);
    friend CentsTotal operator+(CentsTotal a, const CentsTotal &b) { return a += b; }
    friend CentsTotal operator-(CentsTotal a, const CentsTotal &b) { return a -= b; }
    friend bool operator==(const CentsTotal &a, const CentsTotal &b)
    {
        return a.m_exact == b.m_exact && a.m_cents == b.m_cents;
    }

private:
    WideCents m_cents = 0;
    bool m_exact = true;
};

inline CentsTotal operator+(Cents a, Cents b)
{
    return CentsTotal(a) + CentsTotal(b);
}
inline CentsTotal operator-(Cents a, Cents b)
{
    return CentsTotal(a) - CentsTotal(b);
}

namespace money
{

// What an amount cell of a list holds: nothing, one entry's amount as stored, or a sum in whole
// cents. An entry keeps its stored number, so that its row shows it as stored and can be compared
// with the ledger; a sum keeps its cents, so that it is exact at any size.
class Amount
{
public:
    Amount() = default;
    Amount(std::nullopt_t) {}
    Amount(double stored) : m_stored(stored), m_kind(Kind::Stored) {}
    Amount(const std::optional<double> &stored)
    {
        if (stored) *this = Amount(*stored);
    }
    Amount(const CentsTotal &sum) : m_cents(sum.cents()), m_kind(Kind::Sum), m_exact(sum.exact()) {}

    explicit operator bool() const { return m_kind != Kind::Empty; }
    bool isSum() const { return m_kind == Kind::Sum; }
    // An entry's stored amount; for a sum its nearest double; 0 for an empty cell.
    double value() const;
    // The cents the cell counts for: an empty cell 0.
    CentsTotal total() const;
    // The cell's text: empty, the stored amount by the rule, or the sum's cents.
    QString text() const;

    friend bool operator==(const Amount &a, const Amount &b);

private:
    enum class Kind : quint8 { Empty, Stored, Sum };
    // A sum's fields laid out flat rather than as a CentsTotal: a list row holds two cells, and a
    // row of the details exists a quarter of a million times over ten years.
    WideCents m_cents = 0;
    double m_stored = 0;
    Kind m_kind = Kind::Empty;
    bool m_exact = true;
};

} // namespace money
