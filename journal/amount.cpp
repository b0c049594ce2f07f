#include "journal/amount.h"

#include "base/apperror.h"
#include "base/cents.h"

#include <QRegularExpression>
#include <cmath>

QChar FilterAmountKey(const QString &text, int selectionStart, int selectionLength, QChar key)
{
    const int caret = qBound(0, selectionStart, int(text.size()));
    const QString rest = selectionLength > 0 ? text.left(caret) + text.mid(caret + selectionLength) : text;
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && key != QLatin1Char('.') && key != QLatin1Char('\b')) return QChar();
    if (key == QLatin1Char('.') && (caret == 0 || rest.contains(QLatin1Char('.')))) return QChar();
    if (key == QLatin1Char('0')) {
        if (caret == 0 && !rest.isEmpty()) return QChar();
        if (rest.startsWith(QLatin1Char('0')) && !rest.contains(QLatin1Char('.'))) return QChar();
    }
    return key;
}

namespace
{

// Digits with at most one point, and at least one digit: what the key filter lets through.
bool hasAmountForm(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return pattern.match(text).hasMatch();
}

} // namespace

std::optional<double> parseAmount(const QString &text)
{
    if (!hasAmountForm(text)) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString formatAmount(double value)
{
    return Cents::amountText(value);
}

QString formatTotal(const QList<double> &amounts)
{
    CentsTotal total;
    for (double amount : amounts)
        total += CentsTotal::ofAmount(amount);
    return total.plainText();
}

bool amountTooLarge(const QString &text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString largestWhole = kLargestAmount.left(kLargestAmount.indexOf(QLatin1Char('.')));
    const QString largestFraction = kLargestAmount.mid(kLargestAmount.indexOf(QLatin1Char('.')) + 1);
    if (whole.size() != largestWhole.size()) return whole.size() > largestWhole.size();
    if (whole != largestWhole) return whole > largestWhole;
    // Same whole part: compare the decimals digit by digit, the shorter padded with zeros.
    const qsizetype digits = qMax(fraction.size(), largestFraction.size());
    return fraction.leftJustified(digits, QLatin1Char('0')) >
           largestFraction.leftJustified(digits, QLatin1Char('0'));
}

double cellAmount(const QString &cell)
{
    bool ok = false;
    const double value = (QLatin1Char('0') + cell).toDouble(&ok);
    if (!ok) throw AppError(QStringLiteral("“%1”不是有效的金额。").arg(cell));
    return value;
}

double requireAmount(const QString &text)
{
    // Digits alone are an amount, however many: a long one is refused for its size, not its form.
    if (hasAmountForm(text) && amountTooLarge(text))
        throw AppError(QStringLiteral("金额太大：能接受的最大金额是%1。").arg(kLargestAmount));
    if (const std::optional<double> money = parseAmount(text)) return *money;
    // Pasted, dropped or otherwise untyped text: refused as the statement would have been.
    throw AppError(
        text.isEmpty()
            ? QStringLiteral("请填写金额。")
            : QStringLiteral("金额“%1”无效：金额只能由数字0到9和一个小数点组成，如“20.5”。").arg(text));
}
