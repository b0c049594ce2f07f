/*
 * Turns a trend table into CSV bytes, an xlsx workbook or a PNG image, each written into an
 * AtomicFile whose temporary file replaces the target only at commit. Every failure, whether
 * opening, writing, encoding, building the sheet or committing, goes through failWriting, which
 * throws AppError naming the user's path and the cause. CSV text is built whole in memory, then
 * encoded as UTF-8 with a byte-order mark or through iconv as GB18030. The workbook is filled
 * through TrendSheet, which keeps the worksheet, its three formats and the user's path for error
 * messages.
 */
#include "trends/trendexport.h"

#include "base/apperror.h"
#include "base/atomicfile.h"
#include "base/fileerrors.h"
#include "store/ledgerstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <xlsxwriter.h>

namespace
{

// The path is shown with the platform's separators, and the message is in the interface's
// language.
[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason));
}

// Opens the export's temporary file beside its target.
void openExport(AtomicFile &file)
{
    if (!file.open()) failWriting(file.path(), file.failureText());
}

void commitExport(AtomicFile &file)
{
    // Until commit succeeds the target itself is untouched; commit is what puts the temporary file
    // in its place.
    if (!file.commit()) failWriting(file.path(), file.failureText());
}

// Writes bytes whole into path, or nothing at all.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    AtomicFile file(path, NewFileMode::Umask);
    openExport(file);
    // A short write counts as failure; the file is cancelled before the throw, so this function
    // never reaches commit with partial bytes.
    if (file.device()->write(bytes) != bytes.size()) {
        file.cancel();
        failWriting(path, file.device()->errorString());
    }
    commitExport(file);
}

// Deleter for the unique_ptr<void> below, so iconv_close runs on every exit, including the throw
// inside the loop.
struct IconvCloser {
    void operator()(void *handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// GB18030 holds every character Unicode has, so only a converter missing from the system fails.
QByteArray toGb18030(const QString &text)
{
    const iconv_t opened = iconv_open("GB18030", "UTF-8");
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw AppError(QStringLiteral("系统缺少GB18030编码的转换程序，请改用UTF-8。"));
    const std::unique_ptr<void, IconvCloser> handle(opened);
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 16);
    char buffer[65536];
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    // Each pass fills at most the 64 KiB buffer; iconv advances in and inLeft as it converts.
    // E2BIG only means the buffer filled up, so the converted part is kept and the loop continues,
    // while any other error throws. For example, 100000 bytes of Chinese UTF-8 become about 66000
    // GB18030 bytes in two passes.
    while (inLeft > 0) {
        char *to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t result = iconv(opened, &in, &inLeft, &to, &toLeft);
        out.append(buffer, to - buffer);
        if (result == size_t(-1) && errno != E2BIG)
            throw AppError(QStringLiteral("表格中有无法用GB18030编码保存的字符，请改用UTF-8。"));
    }
    return out;
}

QString csvField(const QString &text)
{
    // Quoting example: the cell say "hi" becomes "say ""hi""", while abc stays bare. A leading or
    // trailing blank also forces quotes.
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted) return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Every row ends with CR LF, including the last. No rows gives only the byte-order mark for UTF-8
// and empty bytes for GB18030.
QByteArray trendCsvBytes(const QList<QStringList> &rows, TrendCsvEncoding encoding)
{
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString &cell : row)
            fields.append(csvField(cell));
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    if (encoding == TrendCsvEncoding::Gb18030) return toGb18030(text);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void exportTrendCsv(const TrendTable &table, TrendCsvEncoding encoding, const QString &path)
{
    // The bytes are complete before any file is opened, so an encoding failure leaves no temporary
    // file behind.
    writeWhole(path, trendCsvBytes(trendTableTexts(table), encoding));
}

void exportTrendPng(const QImage &image, const QString &path)
{
    AtomicFile file(path, NewFileMode::Umask);
    openExport(file);
    QImageWriter writer(file.device(), "png");
    if (!writer.write(image)) {
        file.cancel();
        failWriting(path, writer.errorString());
    }
    commitExport(file);
}

namespace
{

// Each write goes through check, so a library error becomes AppError naming the user's path rather
// than the temporary one.
class TrendSheet
{
public:
    TrendSheet(lxw_workbook *book, int type, const QString &path) : m_path(path)
    {
        // Any type other than Income gets the expense sheet name.
        const QByteArray name =
            (type == Income ? QStringLiteral("收入趋势") : QStringLiteral("支出趋势")).toUtf8();
        m_sheet = workbook_add_worksheet(book, name.constData());
        if (!m_sheet) failWriting(path, QStringLiteral("无法创建工作表"));
        m_amount = workbook_add_format(book);
        format_set_num_format(m_amount, "0.00");
        m_bold = workbook_add_format(book);
        format_set_bold(m_bold);
        m_boldAmount = workbook_add_format(book);
        format_set_bold(m_boldAmount);
        format_set_num_format(m_boldAmount, "0.00");
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR) failWriting(m_path, QString::fromUtf8(lxw_strerror(error)));
    }
    void text(lxw_row_t row, lxw_col_t col, const QString &text, bool bold = false)
    {
        // The temporary UTF-8 array lives until the end of the full expression, so the pointer
        // stays valid for the call.
        check(worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(), bold ? m_bold : nullptr));
    }
    // An amount as a number; an inexact one says so in words.
    void amount(lxw_row_t row, lxw_col_t col, const CentsTotal &cents, bool bold = false)
    {
        if (!cents.exact()) {
            text(row, col, CentsTotal::kInexactText, bold);
            return;
        }
        check(worksheet_write_number(m_sheet, row, col, cents.toDouble(), bold ? m_boldAmount : m_amount));
    }
    // Label in column 0, the cells in columns 1 to n, and the total in column n+1, matching the
    // month rows.
    void summary(lxw_row_t row, const QString &label, const QList<CentsTotal> &cells, const CentsTotal &total)
    {
        text(row, 0, label, true);
        for (int c = 0; c < cells.size(); ++c)
            amount(row, lxw_col_t(c + 1), cells.at(c), true);
        amount(row, lxw_col_t(cells.size() + 1), total, true);
    }
    lxw_worksheet *sheet() const { return m_sheet; }

private:
    QString m_path;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_amount = nullptr, *m_bold = nullptr, *m_boldAmount = nullptr;
};

void writeTrendSheet(lxw_workbook *book, const TrendTable &table, const QString &path)
{
    TrendSheet sheet(book, table.type, path);
    const QStringList heading = trendHeading(table);
    for (int c = 0; c < heading.size(); ++c)
        sheet.text(0, lxw_col_t(c), heading.at(c), true);
    sheet.check(worksheet_set_column(sheet.sheet(), 0, lxw_col_t(heading.size() - 1), 12, nullptr));
    lxw_row_t row = 1;
    for (const TrendMonth &month : table.months) {
        sheet.text(row, 0, trendMonthText(month.month));
        for (int c = 0; c < month.cells.size(); ++c) {
            // An absent cell is not written and stays blank, unlike a zero sum.
            if (month.cells.at(c)) sheet.amount(row, lxw_col_t(c + 1), *month.cells.at(c));
        }
        sheet.amount(row, lxw_col_t(month.cells.size() + 1), month.total);
        ++row;
    }
    // Row 0 is the heading and the months follow. With 12 months, the average goes in row 13 and
    // the total in row 14.
    sheet.summary(row++, QStringLiteral("月平均"), table.columnAverages, table.averageTotal);
    sheet.summary(row, QStringLiteral("合计"), table.columnTotals, table.total);
    worksheet_freeze_panes(sheet.sheet(), 1, 1);
}

} // namespace

void exportTrendXlsx(const TrendTable &table, const QString &path)
{
    // The workbook library writes the file by its name: the temporary file's.
    AtomicFile file(path, NewFileMode::Umask);
    openExport(file);
    file.releaseHandle();
    // The library opens the file by name, so the handle is released first and the temporary path
    // is passed.
    lxw_workbook *book = workbook_new(file.temporaryPath().toUtf8().constData());
    if (!book) failWriting(path, QStringLiteral("无法创建工作簿"));
    try {
        writeTrendSheet(book, table, path);
    } catch (...) {
        // The workbook is closed to free it before rethrowing; the rethrow skips commit.
        workbook_close(book);
        throw;
    }
    // Cleared so that a nonzero errno after close comes from the close's own file I/O; otherwise
    // the library's error text is used.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        const int error = errno;
        failWriting(
            path, error != 0
                      ? fileErrorText(error)
                      : QStringLiteral("无法生成工作簿（%1）").arg(QString::fromUtf8(lxw_strerror(closed))));
    }
    commitExport(file);
}
