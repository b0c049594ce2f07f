#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Amounts as the lists show them and as the sums count them: both round the decimal the user
// typed at the cent, half up (2.675 shows 2.68 and counts 268 cents), never its binary neighbour.
// Every amount that becomes cents or text, anywhere in the program, goes through this one rule.
namespace money
{

// Whole cents, wide enough for any sum of amounts a ledger can hold and for single amounts that
// another program wrote far beyond what this one accepts (1e20 is 10^22 cents).
__extension__ typedef __int128 WideCents;

// The amount with two decimals, "." as the point, no grouping and no exponent, at any size.
QString text(double value);
// The amount in whole cents, or nothing when it does not fit 64 bits.
std::optional<qint64> cents(double value);
// The amount in whole cents, or nothing when it is not finite or its cents do not fit 128 bits.
std::optional<WideCents> wideCents(double value);

// A sum of amounts in whole cents, each amount counted by the rule above. A sum that met an
// amount without cents (infinite, not a number, beyond 128 bits) or left 128 bits is no longer
// exact: it is then never shown as a number, but says so.
class Total
{
public:
    constexpr Total() = default;
    constexpr explicit Total(WideCents cents) : m_cents(cents) {}
    // One stored amount as a total.
    static Total ofAmount(double value);
    // A total that cannot be told exactly.
    static Total inexact();

    bool exact() const { return m_exact; }
    // The cents; 0 for an inexact total.
    WideCents cents() const { return m_cents; }
    // The cents as a number of currency units, the nearest double: for charts and spreadsheet cells.
    double toDouble() const;

    Total &operator+=(const Total &other);
    Total &operator-=(const Total &other);
    friend Total operator+(Total a, const Total &b) { return a += b; }
    friend Total operator-(Total a, const Total &b) { return a -= b; }
    friend bool operator==(const Total &a, const Total &b)
    {
        return a.m_exact == b.m_exact && a.m_cents == b.m_cents;
    }

private:
    WideCents m_cents = 0;
    bool m_exact = true;
};

// What a total says in place of its number when it cannot be told exactly.
inline const QString kInexactText = QStringLiteral("（金额太大，无法精确显示）");

// "0.00" as the lists show amounts: "-1234.05".
QString plainText(const Total &total);
// Two decimals and thousands separators, whatever the locale: "-1,234.05".
QString groupedText(const Total &total);
// One stored amount in the grouped form; an amount without cents shows its stored digits grouped.
QString groupedText(double value);
// The shortest form of a total: no trailing zeros in the decimals (12000, 20.5, -20.75, 0).
QString shortestText(const Total &total);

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
    Amount(const Total &sum) : m_cents(sum.cents()), m_kind(Kind::Sum), m_exact(sum.exact()) {}

    explicit operator bool() const { return m_kind != Kind::Empty; }
    bool isSum() const { return m_kind == Kind::Sum; }
    // An entry's stored amount; for a sum its nearest double; 0 for an empty cell.
    double value() const;
    // The cents the cell counts for: an empty cell 0.
    Total total() const;
    // The cell's text: empty, the stored amount by the rule, or the sum's cents.
    QString text() const;

    friend bool operator==(const Amount &a, const Amount &b);

private:
    enum class Kind : quint8 { Empty, Stored, Sum };
    // A sum's fields laid out flat rather than as a Total: a list row holds two cells, and a row
    // of the details exists a quarter of a million times over ten years.
    WideCents m_cents = 0;
    double m_stored = 0;
    Kind m_kind = Kind::Empty;
    bool m_exact = true;
};

} // namespace money
