#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <xlsxwriter.h>

// Bill files as the payment apps and a bank export them, with made-up names and amounts: what the
// tests of reading bills and of the import window both start from.
namespace billfixtures
{

// Rows as the lines of a text file, each ended by CR LF.
QString lines(const QStringList &rows);

// The current Alipay export: a preamble of notes, a dashed line naming the company and the
// receipt, then the table; the company's name changed over the years.
QStringList alipayPreamble(const QString &company);
extern const QString kAlipayHeader;
QString alipayRow(const QString &time, const QString &category, const QString &counterparty,
                  const QString &goods, const QString &flow, const QString &amount, const QString &status,
                  const QString &order);
// A purchase, an income, a fund move, a closed purchase and its refund.
QStringList alipayRows();
// The 2021–22 export: other column names in another order, notes after a dashed line below the
// table (with commas of their own).
QByteArray alipay2021();
// In GB18030, as Alipay writes it.
QByteArray alipayBill(const QString &company, const QString &header, const QStringList &rows);

// The WeChat Pay export; the notes grew by one line in 2026, moving the header one row down.
QStringList weChatPreamble(bool longerNotes);
extern const QString kWeChatHeader;
// A purchase, a transfer received, a withdrawal with its fee, a purchase; amounts with the given yen sign.
QStringList weChatRows(QChar yen);
QByteArray weChatCsvBill(bool mark, QChar yen, bool longerNotes = false, const QStringList &extraRows = {});

void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &members);

struct WorkbookCell {
    enum Kind { Text, Number, Time } kind;
    QString text;
    double number = 0;
    lxw_datetime time{};
};

// A WeChat Pay bill as its .xlsx export lays it out: the preamble in column A, the header on the
// given row (from 1), numbers for amounts and dates with a date format for times. Inline strings
// (libxlsxwriter's constant-memory mode) or the shared-string table.
void writeWeChatWorkbook(const QString &path, int headerRow, bool inlineStrings,
                         const QList<QList<WorkbookCell>> &rows);
WorkbookCell text(const QString &value);
WorkbookCell number(double value);
WorkbookCell time(int year, int month, int day, int hour, int minute, int second);
// A purchase, a transfer received at a time of day, and a row whose time is text and whose goods
// look like a formula.
QList<QList<WorkbookCell>> weChatWorkbookRows();

// A bank statement: a preamble, the table, and a total line at the end.
QByteArray bankStatement();

} // namespace billfixtures
