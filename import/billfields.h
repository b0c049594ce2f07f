#pragma once

#include "base/cents.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

// The amounts and times of bill and bank-statement cells, as the exporting programs write them and
// as a spreadsheet program leaves them after re-saving.
namespace bills
{

struct AmountCell {
    // Signed whole cents; nothing when the cell holds no amount, the reason then says why.
    std::optional<Cents> cents;
    QString reason;
};

// "49.74", "¥28.16", "￥1,234.56", "-12.30", "(12.30)", "1.23E+04", each padded with blanks or quotes.
// Read from the text, never through a float; an amount beyond the program's largest is refused.
AmountCell parseAmountCell(const QString &text);

struct TimeCell {
    QDate date;
    // Invalid when the cell gives only a day.
    QTime time;
    bool valid() const { return date.isValid(); }
};

// "2023-02-12 21:32:14" to the letter: the form the payment apps export their times in.
bool isExportedTimeForm(QStringView text);

// "2023-02-12 21:32:14", "2023/2/12 21:32", "20230212", "2023年2月12日", a date serial of a
// spreadsheet ("44969.89"); an invalid date for anything else.
TimeCell parseTimeCell(const QString &text);

} // namespace bills
