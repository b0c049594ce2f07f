/*
 * Reads the amount and time cells of an imported bill into cents, dates and times. parseAmountCell
 * peels signs, currency marks, quotes, parentheses and the 元 suffix off the text in any order,
 * drops thousands separators, moves the point for an exponent within the digit text, and only then
 * converts to cents. parseTimeCell tries the exported form by its digits first, then a separated
 * and a compact expression, then a spreadsheet serial number. A time that is not valid clears the
 * date as well, so the whole cell reads as unread.
 */
#include "import/billfields.h"

#include "import/sheet.h"
#include "journal/amount.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace bills
{

namespace
{

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QChar(0x201C) || c == QChar(0x201D) ||
           c == QChar(0x2018) || c == QChar(0x2019);
}

bool isCurrency(QChar c)
{
    return c == QChar(0x00A5) || c == QChar(0xFFE5) || c == QLatin1Char('$');
}

// Only ASCII digits, whereas QChar::isDigit also takes the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Moves the point of "digits.digits" by exponent places, in the text itself.
QString shiftPoint(const QString &mantissa, int exponent)
{
    // "1.5" with exponent 3 loses its point to give "15" with the point at 4, is padded to "1500"
    // and comes back as "1500."; "12" with exponent -2 comes back as ".12".
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    QString digits = mantissa;
    qsizetype pointAt = point < 0 ? mantissa.size() : point;
    if (point >= 0) digits.remove(point, 1);
    pointAt += exponent;
    if (pointAt < 0) {
        digits.prepend(QString(-pointAt, QLatin1Char('0')));
        pointAt = 0;
    }
    if (pointAt > digits.size()) digits.append(QString(pointAt - digits.size(), QLatin1Char('0')));
    return digits.left(pointAt) + QLatin1Char('.') + digits.mid(pointAt);
}

// A time in the exported form read from its digits: nearly every cell of a bill has this form, and
// reading it needs none of the expressions that the other forms do. Nothing for another form, or
// for digits other than ASCII ones, which the expressions read as they always did.
std::optional<TimeCell> exportedTime(QStringView text)
{
    // isExportedTimeForm checks the shape with QChar::isDigit, so number still has to refuse a
    // non-ASCII digit with -1.
    if (!isExportedTimeForm(text)) return std::nullopt;
    const auto number = [text](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            if (text[i].unicode() > 0x7F) return -1;
            value = value * 10 + text[i].digitValue();
        }
        return value;
    };
    // The offsets are those of the digit groups in "dddd-dd-dd dd:dd:dd".
    const int parts[6] = {number(0, 4),  number(5, 2),  number(8, 2),
                          number(11, 2), number(14, 2), number(17, 2)};
    if (std::any_of(std::begin(parts), std::end(parts), [](int part) { return part < 0; }))
        return std::nullopt;
    TimeCell cell;
    cell.date = QDate(parts[0], parts[1], parts[2]);
    cell.time = QTime(parts[3], parts[4], parts[5]);
    // An hour such as 25 gives an invalid time, and the date is cleared with it.
    if (!cell.time.isValid()) cell.date = QDate();
    return cell;
}

} // namespace

bool isExportedTimeForm(QStringView text)
{
    // A 'd' needs a digit and any other character must stand as written; the length must be
    // exactly 19.
    static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != qsizetype(sizeof kForm - 1)) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (kForm[i] == 'd' ? !text[i].isDigit() : text[i] != QLatin1Char(kForm[i])) return false;
    return true;
}

AmountCell parseAmountCell(const QString &original)
{
    AmountCell result;
    QString text = trimmedCell(original);
    bool negative = false;
    // Signs, currency marks, quotes and parentheses may stand around the number in any order.
    for (bool changed = true; changed && !text.isEmpty();) {
        changed = false;
        const QChar first = text.front();
        const QChar last = text.back();
        if (isQuote(first) || isCurrency(first) || first == QLatin1Char('+')) {
            text.remove(0, 1);
            changed = true;
        } else if (first == QLatin1Char('-') || first == QChar(0x2212)) {
            // Each sign flips the sign of the result, so two of them cancel.
            negative = !negative;
            text.remove(0, 1);
            changed = true;
        } else if ((first == QLatin1Char('(') && last == QLatin1Char(')')) ||
                   (first == QChar(0xFF08) && last == QChar(0xFF09))) {
            negative = !negative;
            text = text.mid(1, text.size() - 2);
            changed = true;
        } else if (isQuote(last)) {
            text.chop(1);
            changed = true;
        } else if (last == QChar(0x5143)) { // 元
            text.chop(1);
            changed = true;
        } else if (text.startsWith(QLatin1String("RMB")) || text.startsWith(QLatin1String("CNY"))) {
            text.remove(0, 3);
            changed = true;
        }
        // Trimming counts as a change, so marks separated by spaces keep being peeled.
        const QString trimmed = trimmedCell(text);
        if (trimmed.size() != text.size()) {
            text = trimmed;
            changed = true;
        }
    }
    if (text.isEmpty()) {
        result.reason = QStringLiteral("没有金额");
        return result;
    }
    const auto invalid = [&] {
        result.reason = QStringLiteral("“%1”不是金额").arg(original.trimmed());
        return result;
    };
    int exponent = 0;
    const qsizetype e = text.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = text.mid(e + 1).toInt(&ok);
        // The exponent must be a whole integer with no space, at most 40 either way; "1.5E3"
        // leaves exponent 3 and text "1.5".
        if (!ok || text.mid(e + 1).contains(QLatin1Char(' ')) || std::abs(exponent) > 40) return invalid();
        text.truncate(e);
    }
    // Thousands separators only in the whole part, between digits.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString mantissa;
    mantissa.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // In "1,234.5" the comma is dropped; a comma at the start, after the point or beside
        // another comma is no digit or point and makes the cell invalid.
        if (c == QLatin1Char(',') && (point < 0 || i < point) && i > 0 && isDigit(text.at(i - 1)) &&
            i + 1 < text.size() && isDigit(text.at(i + 1)))
            continue;
        if (!isDigit(c) && c != QLatin1Char('.')) return invalid();
        mantissa.append(c);
    }
    // "." alone or "1.2.3" is refused here.
    if (mantissa.count(QLatin1Char('.')) > 1 || !std::any_of(mantissa.cbegin(), mantissa.cend(), isDigit))
        return invalid();
    if (exponent != 0) mantissa = shiftPoint(mantissa, exponent);
    // The size is judged on the digit text, before any conversion to cents.
    if (amountTooLarge(mantissa)) {
        result.reason =
            QStringLiteral("金额%1超过能接受的最大金额%2").arg(original.trimmed(), kLargestAmount);
        return result;
    }
    const std::optional<Cents> cents = Cents::fromText(mantissa);
    if (!cents) return invalid();
    result.cents = negative ? Cents(-cents->value()) : *cents;
    return result;
}

TimeCell parseTimeCell(const QString &original)
{
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
                       "(?:[\\sT]+(\\d{1,2})\\s*[:：时]\\s*(\\d{1,2})(?:\\s*[:：分]\\s*(\\d{1,2})(?:\\.\\d+)?"
                       "\\s*秒?)?\\s*分?)?$"));
    static const QRegularExpression compact(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[\\sT]*(\\d{2}):?(\\d{2}):?(\\d{2}))?$"));
    static const QRegularExpression serial(QStringLiteral("^\\d{5}(?:\\.\\d+)?$"));
    const QString text = trimmedCell(original);
    if (const std::optional<TimeCell> exported = exportedTime(text)) return *exported;
    TimeCell cell;
    QRegularExpressionMatch match = separated.match(text);
    if (!match.hasMatch()) match = compact.match(text);
    if (match.hasMatch()) {
        // Numbers out of range give an invalid date, which the caller sees as unread.
        cell.date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (match.hasCaptured(4))
            cell.time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                              match.hasCaptured(6) ? match.captured(6).toInt() : 0);
        // A time that is given but invalid clears the date too, as in exportedTime.
        if (match.hasCaptured(4) && !cell.time.isValid()) cell.date = QDate();
        return cell;
    }
    // A spreadsheet that lost a cell's date format shows its serial: days since 1899-12-30.
    if (serial.match(text).hasMatch()) {
        const double value = text.toDouble();
        // A number outside this range returns the empty cell.
        if (value < 20000 || value > 80000) return cell;
        const double days = std::floor(value);
        // The fraction of a day becomes rounded seconds: 45000.5 gives 43200 seconds, 12:00:00; a
        // fraction that rounds to a full 86400 moves to the next day at 00:00:00.
        const int seconds = int(std::lround((value - days) * 86400));
        cell.date = QDate(1899, 12, 30).addDays(qint64(days) + seconds / 86400);
        // A whole number leaves the time null.
        if (value != days) cell.time = QTime(0, 0).addSecs(seconds % 86400);
    }
    return cell;
}

} // namespace bills
