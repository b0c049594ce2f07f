#include "journal/amount.h"

#include "store/apperror.h"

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

std::optional<double> parseAmount(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString formatAmount(double value)
{
    if (!std::isfinite(value)) return QString::number(value);
    // Fifteen significant digits give back the decimal that was typed; round that at the cents.
    const QString scientific = QString::number(std::fabs(value), 'e', 14);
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
    QString whole = digits.left(digits.size() - 2);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString result = whole + QLatin1Char('.') + digits.right(2);
    if (value < 0 && result != QStringLiteral("0.00")) result.prepend(QLatin1Char('-'));
    return result;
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
    if (const std::optional<double> money = parseAmount(text))
        return *money;
    // Pasted, dropped or otherwise untyped text: refused as the statement would have been.
    throw AppError(text.isEmpty() ? QStringLiteral("请填写金额。")
                                  : QStringLiteral("金额“%1”无效：金额只能由数字0到9和一个小数点组成，如“20.5”。")
                                        .arg(text));
}
