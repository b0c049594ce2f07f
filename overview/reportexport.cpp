/*
 * Writes a laid-out report, already split into pages, as PDF, JPEG images, an XLSX workbook or an
 * HTML page, or sends it to a printer. PDF, JPEG and printing draw each page through
 * paintReportPage with a scale in device dots per millimetre. The workbook and HTML exports
 * rebuild each page's bands from ReportData and the page's row range instead. Every path reports
 * through the optional progress callback after each page and stops when it returns false. Write
 * failures become AppError through failWriting, which names the target file.
 */
#include "overview/reportexport.h"

#include "overview/reportpainter.h"
#include "store/apperror.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace
{

[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    // Every write failure in this file ends here, so each error message names the file the user
    // chose, never a temporary one.
    throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason));
}

bool goOn(const ReportProgress &progress, int done, int total)
{
    // An empty callback means no progress reporting and no way to cancel, so the export always
    // goes on.
    return !progress || progress(done, total);
}

void openSaveFile(QSaveFile &file, const QString &path)
{
    // A QSaveFile writes to a hidden file of its own and only replaces the target on commit.
    if (!file.open(QIODevice::WriteOnly)) failWriting(path, file.errorString());
}

void commitSaveFile(QSaveFile &file, const QString &path)
{
    // commit() fails when any earlier write failed, so one check here also covers writes whose
    // result was not checked.
    if (!file.commit()) failWriting(path, file.errorString());
}

// A page layout without margins: the report paints its own margins from the paper's corner.
QPageLayout fullPaper(const ReportGeometry &geometry)
{
    QPageLayout layout = geometry.pageLayout();
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF());
    return layout;
}

} // namespace

bool exportReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                     const QString &path, const ReportProgress &progress)
{
    // The writer and painter live in the inner block so that the painter ends and the PDF is
    // finished into the file before the commit below.
    QSaveFile file(path);
    openSaveFile(file, path);
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("青禾收支簿"));
        writer.setCreator(QStringLiteral("青禾收支簿"));
        // At 1200 dpi the scale k below is 1200 / 25.4 ≈ 47.24 dots per millimetre.
        writer.setResolution(1200);
        writer.setPageLayout(fullPaper(geometry));
        QPainter painter(&writer);
        if (!painter.isActive()) failWriting(path, QStringLiteral("无法开始绘制"));
        const double k = writer.resolution() / 25.4;
        for (int i = 0; i < pages.size(); ++i) {
            // Page 1 uses the page the writer opens by itself; each later page needs newPage()
            // first.
            if (i > 0) writer.newPage();
            paintReportPage(painter, data, pages.at(i), geometry, k);
            if (!goOn(progress, i + 1, int(pages.size()))) {
                // The painter is ended before cancelWriting so nothing more is written to the
                // discarded file, and the target stays as it was.
                painter.end();
                file.cancelWriting();
                return false;
            }
        }
    }
    commitSaveFile(file, path);
    return true;
}

QStringList jpegFileNames(const QString &path, int pageCount)
{
    const QFileInfo info(path);
    QString suffix = info.suffix();
    // The base is the path without its last ".suffix". For "out/report.jpeg" the base is
    // "out/report" and the suffix stays "jpeg". A path without a suffix keeps its whole text as
    // the base and gets "jpg".
    QString base = path.left(path.size() - (suffix.isEmpty() ? 0 : suffix.size() + 1));
    if (suffix.isEmpty()) suffix = QStringLiteral("jpg");
    // Page 1 keeps the plain name; later pages add "_n". For 3 pages: report.jpeg, report_2.jpeg,
    // report_3.jpeg. A page count of zero or less still yields the one first name.
    QStringList names{base + QLatin1Char('.') + suffix};
    for (int page = 2; page <= pageCount; ++page)
        names << QStringLiteral("%1_%2.%3").arg(base).arg(page).arg(suffix);
    return names;
}

bool exportReportJpeg(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress)
{
    const QStringList names = jpegFileNames(path, int(pages.size()));
    // At 150 dpi, k ≈ 5.906 pixels per millimetre, so a 210 × 297 mm sheet becomes a 1240 × 1754
    // pixel image.
    const double k = kJpegDpi / 25.4;
    QImage image(qRound(geometry.paperMm.width() * k), qRound(geometry.paperMm.height() * k),
                 QImage::Format_RGB32);
    // 150 / 0.0254 rounds to 5906 dots per metre, so viewers read the images back as 150 dpi.
    const int dotsPerMeter = qRound(kJpegDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    for (int i = 0; i < pages.size(); ++i) {
        // One image is reused for every page. The white fill clears the previous page, and RGB32
        // has no alpha, so anything left unpainted shows white.
        image.fill(Qt::white);
        {
            // The painter is scoped so it has finished with the image before the image is encoded.
            QPainter painter(&image);
            paintReportPage(painter, data, pages.at(i), geometry, k);
        }
        QSaveFile file(names.at(i));
        openSaveFile(file, names.at(i));
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image)) failWriting(names.at(i), writer.errorString());
        commitSaveFile(file, names.at(i));
        // Progress is reported only after the page's file has been committed.
        if (!goOn(progress, i + 1, int(pages.size()))) return false;
    }
    return true;
}

namespace
{

// Spreadsheet column widths are in characters of the default font (7 pixels at 96 dpi, plus 5).
double columnChars(double mm)
{
    // For example, a 30 mm column is 113.39 pixels at 96 dpi, less 5 is 108.39, and divided by 7
    // is about 15.48 characters.
    return (mm * 96.0 / 25.4 - 5.0) / 7.0;
}
double rowPoints(double mm)
{
    // Row heights are in points: 5 mm is 5 × 72 / 25.4 ≈ 14.17 pt.
    return mm * 72.0 / 25.4;
}

struct XlsxFormats {
    // The formats are created once per workbook and shared by every page, because each
    // workbook_add_format adds a new style to the file.
    lxw_format *totals, *heading, *range, *columnTitle, *footer;
    // The first index is the data row index modulo 2. Shading alternates by the row's place in the
    // whole report, not within its page.
    lxw_format *cell[2][ReportColumnCount]; // [shaded][column]
};

lxw_format *addFont(lxw_workbook *book, const char *name, double points)
{
    // The format belongs to the workbook and is released when the workbook is closed.
    lxw_format *format = workbook_add_format(book);
    format_set_font_name(format, name);
    format_set_font_size(format, points);
    return format;
}

XlsxFormats makeFormats(lxw_workbook *book)
{
    XlsxFormats f{};
    // The template's faces by their own names: a spreadsheet maps them on the reader's machine.
    const char *song = "宋体";
    f.totals = addFont(book, song, 10);
    format_set_text_wrap(f.totals);
    format_set_align(f.totals, LXW_ALIGN_VERTICAL_CENTER);
    f.heading = addFont(book, "黑体", 18);
    format_set_align(f.heading, LXW_ALIGN_CENTER);
    f.range = addFont(book, song, 10);
    format_set_align(f.range, LXW_ALIGN_CENTER);
    format_set_align(f.range, LXW_ALIGN_VERTICAL_CENTER);
    f.footer = addFont(book, song, 10);
    format_set_align(f.footer, LXW_ALIGN_CENTER);
    format_set_align(f.footer, LXW_ALIGN_VERTICAL_CENTER);
    f.columnTitle = addFont(book, "Arial", 10);
    format_set_align(f.columnTitle, LXW_ALIGN_CENTER);
    format_set_align(f.columnTitle, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(f.columnTitle, LXW_BORDER_THIN);
    format_set_bg_color(f.columnTitle, 0xFFDA46);
    for (int shaded = 0; shaded < 2; ++shaded) {
        for (int c = 0; c < ReportColumnCount; ++c) {
            lxw_format *cell = addFont(book, "Arial", 10);
            format_set_border(cell, LXW_BORDER_THIN);
            format_set_align(cell, LXW_ALIGN_VERTICAL_CENTER);
            // Amount columns are right-aligned with two decimals and thousands separators. Every
            // other column is centred, and the date column shows stored date values as
            // year/month/day.
            const bool amount = c == ColIncome || c == ColExpense;
            format_set_align(cell, amount ? LXW_ALIGN_RIGHT : LXW_ALIGN_CENTER);
            if (amount) format_set_num_format(cell, "#,##0.00");
            if (c == ColDate) format_set_num_format(cell, "yyyy/m/d");
            if (shaded) format_set_bg_color(cell, 0xF4F4F4);
            f.cell[shaded][c] = cell;
        }
    }
    return f;
}

class XlsxSheet
{
public:
    // Errors are reported under the user's target path even though the workbook is written to a
    // temporary file.
    XlsxSheet(lxw_worksheet *sheet, const QString &path) : m_sheet(sheet), m_path(path) {}

    void check(lxw_error error) const
    {
        // Turns any libxlsxwriter error into an AppError, so the caller's try block handles every
        // failed write the same way.
        if (error != LXW_NO_ERROR) failWriting(m_path, QString::fromUtf8(lxw_strerror(error)));
    }
    void height(lxw_row_t row, double mm) { check(worksheet_set_row(m_sheet, row, rowPoints(mm), nullptr)); }
    void text(lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format)
    {
        // An empty text is written as a blank cell carrying the format, so its borders and shading
        // still show.
        if (text.isEmpty()) {
            check(worksheet_write_blank(m_sheet, row, col, format));
            return;
        }
        check(worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(), format));
    }
    void merged(lxw_row_t row, const QString &text, lxw_format *format)
    {
        // The cell spans every report column of the row, from column 0 to ReportColumnCount - 1.
        check(worksheet_merge_range(m_sheet, row, 0, row, ReportColumnCount - 1, text.toUtf8().constData(),
                                    format));
    }
    lxw_worksheet *sheet() const { return m_sheet; }

private:
    lxw_worksheet *m_sheet;
    QString m_path;
};

void removeFile(const QString &path)
{
    // The result is ignored: the file may already be gone, and this only clears away the temporary
    // workbook.
    QFile::remove(path);
}

} // namespace

bool exportReportXlsx(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress)
{
    // The workbook is written to a temporary name beside the target; making it first also tells
    // at once whether the folder can be written.
    QString temporary;
    {
        // The temporary name is ".<target name>.XXXXXX" in the target's folder. Being on the same
        // file system allows the rename at the end.
        QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                             QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
        // Without this, the file would be deleted when probe leaves its block. workbook_new_opt
        // then writes over the kept file.
        probe.setAutoRemove(false);
        if (!probe.open()) failWriting(path, probe.errorString());
        temporary = probe.fileName();
    }
    struct Cleanup {
        QString path;
        bool keep = false;
        ~Cleanup()
        {
            // Runs on every way out (error, cancel or exception) until keep is set after the
            // rename, so a leftover temporary workbook is removed.
            if (!keep) removeFile(path);
        }
    } cleanup{temporary};

    lxw_workbook_options options{};
    // Rows go out in order and are not kept in memory: a long report costs no more than a short one.
    options.constant_memory = LXW_TRUE;
    // libxlsxwriter takes the file name as bytes, passed here as UTF-8.
    lxw_workbook *book = workbook_new_opt(temporary.toUtf8().constData(), &options);
    if (!book) failWriting(path, QStringLiteral("无法创建工作簿"));
    bool cancelled = false;
    try {
        const XlsxFormats f = makeFormats(book);
        // The XlsxSheet is built before the null check, but nothing uses the sheet until that
        // check has passed.
        XlsxSheet sheet(workbook_add_worksheet(book, "Sheet1"), path);
        if (!sheet.sheet()) failWriting(path, QStringLiteral("无法创建工作表"));
        // In constant-memory mode, column widths must be set before any row is written.
        for (int c = 0; c < ReportColumnCount; ++c)
            sheet.check(worksheet_set_column(sheet.sheet(), lxw_col_t(c), lxw_col_t(c),
                                             columnChars(reportbands::kColumnWidth[c]), nullptr));
        worksheet_set_paper(sheet.sheet(), 9); // A4
        // libxlsxwriter takes margins in inches; 10 mm is about 0.394 in.
        worksheet_set_margins(sheet.sheet(), 10 / 25.4, 10 / 25.4, 10 / 25.4, 10 / 25.4);

        QList<lxw_row_t> breaks;
        // row only ever increases, which constant-memory mode requires: rows must be written in
        // order and cannot be revisited.
        lxw_row_t row = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const ReportPage &page = pages.at(p);
            // The title row carries the totals text in the remark column only, with the other
            // columns left empty.
            if (page.hasTitle) {
                sheet.height(row, reportbands::kTitleHeight);
                sheet.text(row, ColRemark, data.totalsText(), f.totals);
                ++row;
            }
            sheet.height(row, reportbands::kHeadingRect.height());
            sheet.merged(row++, kReportHeading, f.heading);
            // The range row takes the height from the top of the range band down to the column
            // titles, so any gap below the range is included.
            sheet.height(row, reportbands::kColumnTop - reportbands::kRangeRect.top());
            sheet.merged(row++, data.rangeText(), f.range);
            sheet.height(row, reportbands::kRowHeight);
            for (int c = 0; c < ReportColumnCount; ++c)
                sheet.text(row, lxw_col_t(c), kReportColumnTitles[c], f.columnTitle);
            ++row;
            for (int r = page.firstRow; r < page.firstRow + page.rowCount; ++r, ++row) {
                const ReportRow &entry = data.rows.at(r);
                // Selects the plain or shaded set of formats for this data row.
                lxw_format *const *cell = f.cell[r % 2];
                sheet.height(row, reportbands::kRowHeight);
                if (entry.date.isValid()) {
                    // Only the date is kept, at midnight, so the cell holds a real date value
                    // shown through the yyyy/m/d format.
                    lxw_datetime when{entry.date.year(), entry.date.month(), entry.date.day(), 0, 0, 0};
                    sheet.check(worksheet_write_datetime(sheet.sheet(), row, ColDate, &when, cell[ColDate]));
                } else {
                    sheet.text(row, ColDate, QString(), cell[ColDate]);
                }
                sheet.text(row, ColItem, data.cellText(r, ColItem), cell[ColItem]);
                for (int c : {int(ColIncome), int(ColExpense)}) {
                    // Each entry puts its amount as a number only in the column matching its type;
                    // the other amount column is written blank so its borders still show.
                    const bool shown = entry.type == (c == ColIncome ? Income : Expense);
                    if (shown)
                        sheet.check(worksheet_write_number(sheet.sheet(), row, lxw_col_t(c),
                                                           data.sheetValue(r), cell[c]));
                    else
                        sheet.text(row, lxw_col_t(c), QString(), cell[c]);
                }
                sheet.text(row, ColRemark, data.cellText(r, ColRemark), cell[ColRemark]);
            }
            sheet.height(row, reportbands::kFooterHeight);
            sheet.merged(row++, reportFooterText(page.number), f.footer);
            // The sheet breaks where the report does; spreadsheets take at most 1,023 breaks.
            if (p + 1 < pages.size() && breaks.size() < 1023) breaks.append(row);
            // Cancelling stops after a whole page. The workbook is still closed below, and the
            // Cleanup guard then removes the temporary file.
            if (!goOn(progress, p + 1, int(pages.size()))) {
                cancelled = true;
                break;
            }
        }
        if (!cancelled && !breaks.isEmpty()) {
            // libxlsxwriter reads the break list up to a terminating 0.
            breaks.append(0);
            sheet.check(worksheet_set_h_pagebreaks(sheet.sheet(), breaks.data()));
        }
    } catch (...) {
        // The workbook is closed before rethrowing so its handle on the temporary file is
        // released; Cleanup then deletes that file.
        workbook_close(book);
        throw;
    }
    const lxw_error closed = workbook_close(book);
    // A cancel returns before the close result is checked, since the file is discarded anyway.
    if (cancelled) return false;
    if (closed != LXW_NO_ERROR) failWriting(path, QString::fromUtf8(lxw_strerror(closed)));
    // rename() replaces the target in one step, so the old file stays whole until the new one is.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        failWriting(path, QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name no longer exists after the rename, so it must not be removed.
    cleanup.keep = true;
    return true;
}

namespace
{

QString html(const QString &text)
{
    // Every data text placed into the page goes through this escaping first.
    return text.toHtmlEscaped();
}

// The CSS classes here are the ones the export writes: "page" tables, "row" and "shaded" rows,
// "c"/"r" alignment cells and the band cells. Widths and heights are in millimetres like the
// printed report.
const char kHtmlHead[] = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8"/>
<title>青禾收支簿</title>
<style>
body { margin: 10mm; }
table.page { table-layout: fixed; border-collapse: collapse; width: 190mm; margin: 0 0 10mm 0; }
td, th { padding: 0 0.5mm; overflow: hidden; white-space: nowrap; font: 10pt "Arial", "宋体", sans-serif; }
tr.row td, th { height: 5mm; border: 1px solid #000; vertical-align: middle; }
th { background-color: #FFDA46; font-weight: normal; text-align: center; }
tr.shaded td { background-color: #F4F4F4; }
td.c { text-align: center; }
td.r { text-align: right; }
td.totals { height: 13mm; white-space: pre; font-family: "宋体", serif; vertical-align: middle; }
td.heading { height: 8mm; text-align: center; vertical-align: top; font: 18pt "黑体", sans-serif; }
td.range { height: 6mm; text-align: center; vertical-align: middle; font-family: "宋体", serif; }
td.footer { height: 5mm; text-align: center; font-family: "宋体", serif; }
</style>
</head>
<body>
)";

} // namespace

bool exportReportHtml(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress)
{
    QSaveFile file(path);
    openSaveFile(file, path);
    // Any short write throws at once, so a partly written page is never committed.
    const auto put = [&](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) != bytes.size()) failWriting(path, file.errorString());
    };
    put(QString::fromUtf8(kHtmlHead));
    QString colGroup = QStringLiteral("<colgroup>");
    for (int c = 0; c < ReportColumnCount; ++c)
        colGroup += QStringLiteral("<col style=\"width: %1mm\"/>").arg(reportbands::kColumnWidth[c]);
    colGroup += QStringLiteral("</colgroup>\n");
    // One alignment class per column: "c" centres and "r" right-aligns, matching the td.c and td.r
    // rules in the stylesheet.
    static const char *const align[ReportColumnCount] = {"c", "c", "r", "r", "c"};

    for (int p = 0; p < pages.size(); ++p) {
        const ReportPage &page = pages.at(p);
        // Each page becomes its own table with the id "page<number>", for example "page3".
        QString out = QStringLiteral("<table class=\"page\" id=\"page%1\">\n").arg(page.number) + colGroup;
        if (page.hasTitle)
            out += QStringLiteral("<tr><td colspan=\"4\"></td><td class=\"totals\">%1</td></tr>\n")
                       .arg(html(data.totalsText()));
        out += QStringLiteral("<tr><td colspan=\"5\" class=\"heading\">%1</td></tr>\n")
                   .arg(html(kReportHeading));
        out += QStringLiteral("<tr><td colspan=\"5\" class=\"range\">%1</td></tr>\n")
                   .arg(html(data.rangeText()));
        out += QStringLiteral("<tr class=\"row\">");
        for (int c = 0; c < ReportColumnCount; ++c)
            out += QStringLiteral("<th>%1</th>").arg(kReportColumnTitles[c]);
        out += QStringLiteral("</tr>\n");
        for (int r = page.firstRow; r < page.firstRow + page.rowCount; ++r) {
            // Shading follows the row's index in the whole report, the same as in the workbook
            // export.
            out += r % 2 ? QStringLiteral("<tr class=\"row shaded\">") : QStringLiteral("<tr class=\"row\">");
            for (int c = 0; c < ReportColumnCount; ++c)
                out += QStringLiteral("<td class=\"%1\">%2</td>")
                           .arg(QLatin1String(align[c]), html(data.cellText(r, c)));
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("<tr><td colspan=\"5\" class=\"footer\">%1</td></tr>\n</table>\n")
                   .arg(reportFooterText(page.number));
        // Each page is written as soon as it is built, so memory stays at one page's text.
        put(out);
        if (!goOn(progress, p + 1, int(pages.size()))) {
            // Cancelling discards everything written so far; the target file is left untouched.
            file.cancelWriting();
            return false;
        }
    }
    put(QStringLiteral("</body>\n</html>\n"));
    commitSaveFile(file, path);
    return true;
}

bool printReport(QPrinter &printer, const ReportData &data, const QList<ReportPage> &pages,
                 const ReportGeometry &geometry, const ReportProgress &progress)
{
    // Full-page mode puts the painter's origin at the paper's corner, which the margin-free layout
    // from fullPaper expects.
    printer.setFullPage(true);
    printer.setPageLayout(fullPaper(geometry));
    int first = 1, last = int(pages.size());
    // A range applies only when one is chosen and its start is set. A missing end (0) means the
    // last page, and an end past the report is cut to its page count. For example, with 5 pages
    // and a range of 2 to 9, pages 2 to 5 print.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw AppError(QStringLiteral("无法开始打印。"));
    // k is the printer's dots per millimetre, so the same page drawing fits any printer
    // resolution.
    const double k = printer.resolution() / 25.4;
    for (int n = first; n <= last; ++n) {
        if (n > first) printer.newPage();
        paintReportPage(painter, data, pages.at(n - 1), geometry, k);
        // Progress counts only the pages in the chosen range, for example 1 to 4 for pages 2 to 5.
        if (!goOn(progress, n - first + 1, last - first + 1)) {
            // abort() cancels the job rather than sending out the pages drawn so far.
            printer.abort();
            return false;
        }
    }
    // The result of ending the painter is the result of the print: false when the job could not be
    // finished.
    return painter.end();
}
