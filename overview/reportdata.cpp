/*
 * Turns ledger entries into the period report's data. Each amount is rounded once to whole cents,
 * and the income and expense totals are summed from those same cents, so they agree with the rows
 * shown. Cell and total texts are made on demand from the stored rows. Both amount formats share
 * one helper for the sign and decimals, and item and remark texts are flattened to one line.
 */
#include "overview/reportdata.h"

#include "store/dates.h"

#include <cmath>

qint64 toCents(double money)
{
    // llround sends halves away from zero; this cent count is what every cell and total of the
    // report is built from.
    return std::llround(money * 100.0);
}

namespace
{

QString withSign(qint64 cents, const QString &whole)
{
    // The sign comes from cents, not from the whole part: -50 cents has whole part "0" and still
    // comes out "-0.50".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatPlainCents(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return withSign(cents, QString::number(magnitude / 100));
}

QString formatGroupedCents(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    const QString digits = QString::number(magnitude / 100);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that leaves a multiple of three digits after it:
        // "1234567" gets commas before 2 and 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    return withSign(cents, grouped);
}

QString oneLine(const QString &text)
{
    // Text without a line break is returned unchanged.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString result = text;
    // CRLF is replaced first so it becomes one blank, not two.
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

QString reportFooterText(int pageNumber)
{
    return QStringLiteral("第%1页").arg(pageNumber);
}

ReportData makeReportData(const QList<Entry> &entries, QDate from, QDate to)
{
    ReportData data;
    data.from = from;
    data.to = to;
    data.rows.reserve(entries.size());
    for (const Entry &entry : entries) {
        ReportRow row{entry.date, entry.type, toCents(entry.money), entry.item, entry.remark};
        // A row of any type other than Income or Expense is listed but counted in neither total.
        if (row.type == Income)
            data.incomeCents += row.cents;
        else if (row.type == Expense)
            data.expenseCents += row.cents;
        data.rows.append(std::move(row));
    }
    return data;
}

QString ReportData::totalsText() const
{
    return QStringLiteral("收入合计：") + formatPlainCents(incomeCents) + QStringLiteral("\n支出合计：") +
           formatPlainCents(expenseCents) + QStringLiteral("\n结余合计：") +
           formatPlainCents(incomeCents - expenseCents);
}

QString ReportData::rangeText() const
{
    return QStringLiteral("(") + dates::shortText(from) + QStringLiteral(" — ") + dates::shortText(to) +
           QStringLiteral(")");
}

QString ReportData::cellText(int row, int column) const
{
    // row must be in range for at(); a column outside ReportColumn gives an empty text.
    const ReportRow &r = rows.at(row);
    switch (column) {
    case ColDate:
        return dates::shortText(r.date);
    case ColItem:
        return oneLine(r.item);
    case ColIncome:
        // The income cell carries one blank after its amount, so it stands off the frame.
        return r.type == Income ? formatGroupedCents(r.cents) + QLatin1Char(' ') : QString();
    case ColExpense:
        return r.type == Expense ? formatGroupedCents(r.cents) : QString();
    case ColRemark:
        return oneLine(r.remark);
    }
    return {};
}
