/*
 * Builds the report's data from entries, either from a ready list or row by row as the store reads
 * them, and turns one stored row into the texts and numbers the page and the spreadsheet show.
 * addRow is the one path for both builders: it appends the row, adds its amount to the income or
 * expense total, and keeps any amount that has no exact cents by its row index. Cell texts are
 * made only when asked, from the row's values.
 */
#include "report/reportdata.h"

#include "base/dates.h"

QString oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString result = text;
    // "\r\n" goes first so that one Windows break becomes one blank: "a\r\nb\nc" gives "a b c",
    // not "a  b c".
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

QString reportFooterText(int pageNumber)
{
    return QStringLiteral("第%1页").arg(pageNumber);
}

namespace
{

// Adds an entry's row and counts its amount; the texts are taken from fields.
void addRow(ReportData &data, EntryFields &fields)
{
    const CentsTotal amount = CentsTotal::ofAmount(fields.money);
    // The key is rows.size() before the append below, which is the index this row will get, so
    // this line must come first.
    if (!amount.exact()) data.amountsWithoutCents.insert(int(data.rows.size()), fields.money);
    // A type other than Income or Expense still gets its row but adds to neither total.
    if (fields.type == Income)
        data.incomeCents += amount;
    else if (fields.type == Expense)
        data.expenseCents += amount;
    // Item and remark are moved out of fields, which is why fields is taken by non-const
    // reference.
    data.rows.append(ReportRow{fields.date, fields.type, amount.cents(), std::move(fields.item),
                               std::move(fields.remark)});
}

} // namespace

ReportData makeReportData(const QList<Entry> &entries, QDate from, QDate to)
{
    ReportData data;
    data.from = from;
    data.to = to;
    data.rows.reserve(entries.size());
    for (const Entry &entry : entries) {
        EntryFields fields{entry.id, entry.type, entry.date, entry.item, entry.money, entry.remark};
        addRow(data, fields);
    }
    return data;
}

ReportData readReportData(LedgerStore &store, int userId, QDate from, QDate to)
{
    ReportData data;
    data.from = from;
    data.to = to;
    // The store calls the lambda once per entry, so no list of entries is built.
    store.readRangeEntries(userId, from, to, [&data](EntryFields &fields) { addRow(data, fields); });
    return data;
}

QString ReportData::totalsText() const
{
    return QStringLiteral("收入合计：") + incomeCents.plainText() + QStringLiteral("\n支出合计：") +
           expenseCents.plainText() + QStringLiteral("\n结余合计：") +
           (incomeCents - expenseCents).plainText();
}

QString ReportData::rangeText() const
{
    return QStringLiteral("(") + dates::shortText(from) + QStringLiteral(" — ") + dates::shortText(to) +
           QStringLiteral(")");
}

QString ReportData::amountText(int row) const
{
    // The hash is usually empty, so most rows skip the lookup.
    if (!amountsWithoutCents.isEmpty()) {
        const auto stored = amountsWithoutCents.constFind(row);
        if (stored != amountsWithoutCents.constEnd()) return Cents::groupedAmountText(*stored);
    }
    return CentsTotal(rows.at(row).cents).groupedText();
}

double ReportData::sheetValue(int row) const
{
    if (!amountsWithoutCents.isEmpty()) {
        const auto stored = amountsWithoutCents.constFind(row);
        if (stored != amountsWithoutCents.constEnd()) return *stored;
    }
    return CentsTotal(rows.at(row).cents).toDouble();
}

QString ReportData::cellText(int row, int column) const
{
    const ReportRow &r = rows.at(row);
    switch (column) {
    case ColDate:
        return dates::shortText(r.date);
    case ColItem:
        return oneLine(r.item);
    case ColIncome:
        // The income cell carries one blank after its amount, so it stands off the frame.
        return r.type == Income ? amountText(row) + QLatin1Char(' ') : QString();
    case ColExpense:
        return r.type == Expense ? amountText(row) : QString();
    case ColRemark:
        return oneLine(r.remark);
    }
    // A column outside ReportColumn gives an empty text.
    return {};
}
