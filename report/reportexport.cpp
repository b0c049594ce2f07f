#include "report/reportexport.h"

#include "base/apperror.h"
#include "base/atomicfile.h"
#include "base/fileerrors.h"
#include "report/reportpainter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace
{

// Names the user's own file, never the temporary one the export writes first.
[[noreturn]] void failWriting(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void failWriting(const AtomicFile &file)
{
    failWriting(file.path(), file.failureText());
}

// Every format is written the same way: through a link into its target, with the umask's mode
// for a new file and the old mode for a replaced one, to a temporary file renamed over the target
// when complete. What an export killed mid-way left in the folder is removed on the way, once per
// export (cleanFolder) rather than once per page.
void openExport(AtomicFile &file, bool cleanFolder = true)
{
    if (!file.open()) failWriting(file);
    if (cleanFolder) removeDeadTemporaries(QFileInfo(file.targetPath()).absolutePath());
}

void finishExport(AtomicFile &file)
{
    if (!file.finish()) failWriting(file);
}

void commitExport(AtomicFile &file)
{
    if (!file.commit()) failWriting(file);
}

} // namespace

bool progressGoesOn(const ReportProgress &progress, int done, int total)
{
    return !progress || progress(done, total);
}

ReportWriteError::ReportWriteError(const QString &reason, bool deviceRefused)
    : AppError(reason), m_deviceRefused(deviceRefused)
{
}

namespace
{

// Passes the writes on to the device the caller gave and keeps its first refusal: the PDF and image
// writers would go on past a failed write without a word.
class CheckedDevice : public QIODevice
{
public:
    explicit CheckedDevice(QIODevice &target) : m_target(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    // Waits until the device took every byte it holds back, then throws if it refused any.
    void finish()
    {
        while (!m_failed && m_target.bytesToWrite() > 0) {
            if (!m_target.waitForBytesWritten(-1)) m_failed = true;
        }
        if (m_failed) throw ReportWriteError(m_target.errorString(), true);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 done = 0; done < size && !m_failed;) {
            const qint64 written = m_target.write(data + done, size - done);
            if (written <= 0)
                m_failed = true;
            else
                done += written;
        }
        return m_failed ? -1 : size;
    }

private:
    QIODevice &m_target;
    bool m_failed = false;
};

// A writer's failure on the way to a file: the user is told the file's name, and the cause the
// system gave when the file's own device refused a write.
[[noreturn]] void failWriting(AtomicFile &file, const ReportWriteError &error)
{
    if (error.deviceRefused() && !file.finish()) failWriting(file);
    file.cancel();
    failWriting(file.path(), error.deviceRefused() ? QStringLiteral("写入时出错") : error.message());
}

// One file written whole by a writer into the atomic file's device: cancelled, failed or replaced
// as a unit.
template <class Write> bool exportOneFile(const QString &path, ExportSummary *summary, Write write)
{
    AtomicFile file(path, NewFileMode::Umask);
    openExport(file);
    try {
        if (!write(*file.device())) {
            file.cancel();
            return false;
        }
    } catch (const ReportWriteError &error) {
        failWriting(file, error);
    }
    commitExport(file);
    if (summary) summary->written = QStringList{path};
    return true;
}

} // namespace

bool writeReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                    QIODevice &device, const ReportProgress &progress)
{
    CheckedDevice out(device);
    {
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("青禾收支簿"));
        writer.setCreator(QStringLiteral("青禾收支簿"));
        writer.setResolution(1200);
        writer.setPageLayout(fullPaperLayout(geometry));
        QPainter painter(&writer);
        if (!painter.isActive()) throw ReportWriteError(QStringLiteral("无法开始绘制"), false);
        const double k = writer.resolution() / 25.4;
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) writer.newPage();
            paintReportPage(painter, data, pages.at(i), geometry, k);
            if (!progressGoesOn(progress, i + 1, int(pages.size()))) return false;
        }
    }
    out.finish();
    return true;
}

bool exportReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                     const QString &path, const ReportProgress &progress, ExportSummary *summary)
{
    return exportOneFile(path, summary, [&](QIODevice &device) {
        return writeReportPdf(data, pages, geometry, device, progress);
    });
}

ReportJpegWriter::ReportJpegWriter(const ReportData &data, const ReportGeometry &geometry)
    : m_data(data), m_geometry(geometry)
{
    const double k = kJpegDpi / 25.4;
    m_image = QImage(qRound(geometry.paperMm.width() * k), qRound(geometry.paperMm.height() * k),
                     QImage::Format_RGB32);
    const int dotsPerMeter = qRound(kJpegDpi / 0.0254);
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
}

void ReportJpegWriter::write(const ReportPage &page, QIODevice &device)
{
    m_image.fill(Qt::white);
    {
        QPainter painter(&m_image);
        paintReportPage(painter, m_data, page, m_geometry, kJpegDpi / 25.4);
    }
    CheckedDevice out(device);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(90);
    const bool written = writer.write(m_image);
    out.finish();
    if (!written) throw ReportWriteError(QStringLiteral("无法生成图像"), false);
}

QString jpegFileName(const QString &path, int page)
{
    const QFileInfo info(path);
    QString suffix = info.suffix();
    const QString base = path.left(path.size() - (suffix.isEmpty() ? 0 : suffix.size() + 1));
    if (suffix.isEmpty()) suffix = QStringLiteral("jpg");
    if (page == 1) return base + QLatin1Char('.') + suffix;
    return QStringLiteral("%1_%2.%3").arg(base).arg(page).arg(suffix);
}

QStringList jpegFileNames(const QString &path, int pageCount)
{
    QStringList names;
    for (int page = 1; page <= std::max(1, pageCount); ++page)
        names << jpegFileName(path, page);
    return names;
}

QString jpegManifestName(const QString &path)
{
    const QFileInfo first(jpegFileName(path, 1));
    return first.absolutePath() + QStringLiteral("/.") + first.fileName() + QStringLiteral(".qinghe-pages");
}

namespace
{

// A page file as the export left it: a file of that name with another size or time was made or
// changed by someone else since.
struct MadePage {
    qint64 size = -1;
    qint64 modified = -1;
};

MadePage madePage(const QString &name)
{
    const QFileInfo info(name);
    if (!info.isFile()) return {};
    return MadePage{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// The pages an earlier export under this name wrote, by file name, as it left them.
QHash<QString, MadePage> readManifest(const QString &path)
{
    QHash<QString, MadePage> pages;
    QFile file(jpegManifestName(path));
    if (!file.open(QIODevice::ReadOnly)) return pages;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3) continue;
        pages.insert(fields.at(0), MadePage{fields.at(1).toLongLong(), fields.at(2).toLongLong()});
    }
    return pages;
}

void writeManifest(const QString &path, const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names) {
        const MadePage page = madePage(name);
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(QFileInfo(name).fileName())
                    .arg(page.size)
                    .arg(page.modified)
                    .toUtf8();
    }
    AtomicFile file(jpegManifestName(path), NewFileMode::Umask);
    // The pages are in place; without the list a later export only leaves surplus pages alone.
    if (file.open() && file.device()->write(text) == text.size()) file.commit();
}

} // namespace

bool exportReportJpeg(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress, ExportSummary *summary)
{
    const QStringList names = jpegFileNames(path, int(pages.size()));
    ReportJpegWriter writer(data, geometry);
    // Every page goes to a temporary file first; they take their names only once all are written,
    // so a failure half-way leaves the old set of pages whole and removes the new ones.
    std::vector<std::unique_ptr<AtomicFile>> files;
    for (int i = 0; i < pages.size(); ++i) {
        auto file = std::make_unique<AtomicFile>(names.at(i), NewFileMode::Umask);
        openExport(*file, i == 0);
        try {
            writer.write(pages.at(i), *file->device());
        } catch (const ReportWriteError &error) {
            failWriting(*file, error);
        }
        finishExport(*file);
        files.push_back(std::move(file));
        if (!progressGoesOn(progress, i + 1, int(pages.size()))) return false;
    }
    const QHash<QString, MadePage> earlier = readManifest(path);
    for (const auto &file : files)
        commitExport(*file);

    // Pages beyond the new count from an earlier export under this name go only if this program
    // made them and nobody changed them since.
    QStringList removed, left;
    for (int page = int(names.size()) + 1;; ++page) {
        const QString name = jpegFileName(path, page);
        const auto made = earlier.constFind(QFileInfo(name).fileName());
        const bool exists = QFileInfo::exists(name) || QFileInfo(name).isSymLink();
        if (!exists && made == earlier.constEnd()) break;
        if (!exists) continue;
        const MadePage now = madePage(name);
        if (made != earlier.constEnd() && made->size == now.size && made->modified == now.modified &&
            QFile::remove(name))
            removed << name;
        else
            left << name;
    }
    writeManifest(path, names);
    if (summary) {
        summary->written = names;
        summary->pageFiles = true;
        summary->removed = removed;
        summary->left = left;
    }
    return true;
}

namespace
{

// Spreadsheet column widths are in characters of the default font (7 pixels at 96 dpi, plus 5).
double columnChars(double mm)
{
    return (mm * 96.0 / 25.4 - 5.0) / 7.0;
}
double rowPoints(double mm)
{
    return mm * 72.0 / 25.4;
}

struct XlsxFormats {
    lxw_format *totals, *heading, *range, *columnTitle;
    lxw_format *cell[2][ReportColumnCount]; // [shaded][column]
};

lxw_format *addFont(lxw_workbook *book, const char *name, double points)
{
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

// The most characters a spreadsheet cell holds.
constexpr qsizetype kCellLimit = 32767;

// A text beyond the cell's limit is cut to it, ending in "…"; a character is never split in two.
QString fitToCell(const QString &text)
{
    if (text.size() <= kCellLimit) return text;
    qsizetype keep = kCellLimit - 1;
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + QChar(0x2026);
}

// The workbook library's failure in the user's words: the system's cause when it left one.
QString workbookErrorText(lxw_error error, int systemError)
{
    if (systemError != 0) return fileErrorText(systemError);
    return QStringLiteral("无法生成工作簿（%1）").arg(QString::fromUtf8(lxw_strerror(error)));
}

// The print scale that keeps the five columns within the paper's width between the report's
// margins, with room to spare for spreadsheet programs that draw a column a little wider than
// another does. A fixed scale keeps the report's own page breaks, which fit-to-page would drop.
int xlsxPrintScale(const ReportGeometry &geometry)
{
    return std::clamp(int(std::floor(100.0 * geometry.bandScale() / 1.05)), 10, 100);
}

class XlsxSheet
{
public:
    XlsxSheet(lxw_worksheet *sheet, const QString &path) : m_sheet(sheet), m_path(path) {}

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR) failWriting(m_path, QString::fromUtf8(lxw_strerror(error)));
    }
    void height(lxw_row_t row, double mm) { check(worksheet_set_row(m_sheet, row, rowPoints(mm), nullptr)); }
    void text(lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format)
    {
        if (text.isEmpty()) {
            check(worksheet_write_blank(m_sheet, row, col, format));
            return;
        }
        const QString fitted = fitToCell(text);
        if (fitted.size() != text.size()) ++m_cutCells;
        check(worksheet_write_string(m_sheet, row, col, fitted.toUtf8().constData(), format));
    }
    int cutCells() const { return m_cutCells; }
    void merged(lxw_row_t row, const QString &text, lxw_format *format)
    {
        check(worksheet_merge_range(m_sheet, row, 0, row, ReportColumnCount - 1, text.toUtf8().constData(),
                                    format));
    }
    lxw_worksheet *sheet() const { return m_sheet; }

private:
    lxw_worksheet *m_sheet;
    QString m_path;
    int m_cutCells = 0;
};

} // namespace

bool exportReportXlsx(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress, ExportSummary *summary)
{
    // The workbook library writes the file by its name: the temporary file's.
    AtomicFile file(path, NewFileMode::Umask);
    openExport(file);
    file.releaseHandle();
    const QString temporary = file.temporaryPath();

    lxw_workbook_options options{};
    // Rows go out in order and are not kept in memory: a long report costs no more than a short one.
    options.constant_memory = LXW_TRUE;
    // The library keeps those rows in files of its own (unlinked at once) and does not check their
    // writes. Beside the workbook, a full disk also fails the workbook's own write, which is
    // checked, instead of silently cutting rows off in a full system temporary folder.
    const QByteArray rowsFolder = QFile::encodeName(QFileInfo(file.targetPath()).absolutePath());
    options.tmpdir = const_cast<char *>(rowsFolder.constData());
    lxw_workbook *book = workbook_new_opt(temporary.toUtf8().constData(), &options);
    if (!book) failWriting(path, QStringLiteral("无法创建工作簿"));
    bool cancelled = false;
    int cutCells = 0;
    try {
        const XlsxFormats f = makeFormats(book);
        XlsxSheet sheet(workbook_add_worksheet(book, "Sheet1"), path);
        if (!sheet.sheet()) failWriting(path, QStringLiteral("无法创建工作表"));
        for (int c = 0; c < ReportColumnCount; ++c)
            sheet.check(worksheet_set_column(sheet.sheet(), lxw_col_t(c), lxw_col_t(c),
                                             columnChars(reportbands::kColumnWidth[c]), nullptr));
        worksheet_set_paper(sheet.sheet(), 9); // A4
        if (geometry.paperMm.width() > geometry.paperMm.height())
            worksheet_set_landscape(sheet.sheet());
        else
            worksheet_set_portrait(sheet.sheet());
        const QMarginsF &margins = geometry.marginsMm;
        worksheet_set_margins(sheet.sheet(), margins.left() / 25.4, margins.right() / 25.4,
                              margins.top() / 25.4, margins.bottom() / 25.4);
        worksheet_set_print_scale(sheet.sheet(), uint16_t(xlsxPrintScale(geometry)));
        // Every entry row has the report's row height by default, rather than a height of its own.
        worksheet_set_default_row(sheet.sheet(), rowPoints(reportbands::kRowHeight), LXW_FALSE);

        // The report's page bands stand once at the head of the sheet: the totals, then the
        // heading, the range and the column titles, which are the sheet's print titles, printed
        // atop every page after the first; the page number is the printed page's footer. So a page
        // costs the sheet only its rows and its break, and a reader scrolling the sheet meets the
        // entries without a heading or a page number between them.
        lxw_row_t row = 0;
        if (!pages.isEmpty() && pages.first().hasTitle) {
            sheet.height(row, reportbands::kTitleHeight);
            sheet.text(row, ColRemark, data.totalsText(), f.totals);
            ++row;
        }
        const lxw_row_t titles = row;
        sheet.height(row, reportbands::kHeadingRect.height());
        sheet.merged(row++, kReportHeading, f.heading);
        sheet.height(row, reportbands::kColumnTop - reportbands::kRangeRect.top());
        sheet.merged(row++, data.rangeText(), f.range);
        for (int c = 0; c < ReportColumnCount; ++c)
            sheet.text(row, lxw_col_t(c), kReportColumnTitles[c], f.columnTitle);
        ++row;
        sheet.check(worksheet_repeat_rows(sheet.sheet(), titles, row - 1));
        worksheet_freeze_panes(sheet.sheet(), row, 0);
        // The footer stands in the bottom margin, clear of the last row.
        lxw_header_footer_options footer{};
        footer.margin = geometry.marginsMm.bottom() / 2 / 25.4;
        sheet.check(worksheet_set_footer_opt(sheet.sheet(), kXlsxFooter, &footer));

        QList<lxw_row_t> breaks;
        for (int p = 0; p < pages.size(); ++p) {
            const ReportPage &page = pages.at(p);
            for (int r = page.firstRow; r < page.firstRow + page.rowCount; ++r, ++row) {
                const ReportRow &entry = data.rows.at(r);
                lxw_format *const *cell = f.cell[r % 2];
                if (entry.date.isValid()) {
                    lxw_datetime when{entry.date.year(), entry.date.month(), entry.date.day(), 0, 0, 0};
                    sheet.check(worksheet_write_datetime(sheet.sheet(), row, ColDate, &when, cell[ColDate]));
                } else {
                    sheet.text(row, ColDate, QString(), cell[ColDate]);
                }
                sheet.text(row, ColItem, data.cellText(r, ColItem), cell[ColItem]);
                for (int c : {int(ColIncome), int(ColExpense)}) {
                    const bool shown = entry.type == (c == ColIncome ? Income : Expense);
                    if (shown)
                        sheet.check(worksheet_write_number(sheet.sheet(), row, lxw_col_t(c),
                                                           data.sheetValue(r), cell[c]));
                    else
                        sheet.text(row, lxw_col_t(c), QString(), cell[c]);
                }
                sheet.text(row, ColRemark, data.cellText(r, ColRemark), cell[ColRemark]);
            }
            // The sheet breaks where the report does, up to the 1,023 breaks a sheet may hold; past
            // them the spreadsheet breaks by the paper's height, still under the print titles and
            // numbered on by the footer.
            if (p + 1 < pages.size() && breaks.size() < kXlsxMostBreaks) breaks.append(row);
            if (!progressGoesOn(progress, p + 1, int(pages.size()))) {
                cancelled = true;
                break;
            }
        }
        if (!cancelled && !breaks.isEmpty()) {
            breaks.append(0);
            sheet.check(worksheet_set_h_pagebreaks(sheet.sheet(), breaks.data()));
        }
        cutCells = sheet.cutCells();
    } catch (...) {
        workbook_close(book);
        throw;
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeError = closed == LXW_NO_ERROR ? 0 : errno;
    if (cancelled) return false;
    if (closed != LXW_NO_ERROR) failWriting(path, workbookErrorText(closed, closeError));
    commitExport(file);
    if (summary) {
        summary->written = QStringList{path};
        summary->cutCells = cutCells;
    }
    return true;
}

namespace
{

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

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

bool writeReportHtml(const ReportData &data, const QList<ReportPage> &pages, QIODevice &device,
                     const ReportProgress &progress)
{
    CheckedDevice out(device);
    const auto put = [&](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        if (out.write(bytes) != bytes.size()) out.finish();
    };
    put(QString::fromUtf8(kHtmlHead));
    QString colGroup = QStringLiteral("<colgroup>");
    for (int c = 0; c < ReportColumnCount; ++c)
        colGroup += QStringLiteral("<col style=\"width: %1mm\"/>").arg(reportbands::kColumnWidth[c]);
    colGroup += QStringLiteral("</colgroup>\n");
    static const char *const align[ReportColumnCount] = {"c", "c", "r", "r", "c"};

    for (int p = 0; p < pages.size(); ++p) {
        const ReportPage &page = pages.at(p);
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
            out += r % 2 ? QStringLiteral("<tr class=\"row shaded\">") : QStringLiteral("<tr class=\"row\">");
            for (int c = 0; c < ReportColumnCount; ++c)
                out += QStringLiteral("<td class=\"%1\">%2</td>")
                           .arg(QLatin1String(align[c]), html(data.cellText(r, c)));
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("<tr><td colspan=\"5\" class=\"footer\">%1</td></tr>\n</table>\n")
                   .arg(reportFooterText(page.number));
        put(out);
        if (!progressGoesOn(progress, p + 1, int(pages.size()))) return false;
    }
    put(QStringLiteral("</body>\n</html>\n"));
    out.finish();
    return true;
}

bool exportReportHtml(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress, ExportSummary *summary)
{
    return exportOneFile(path, summary,
                         [&](QIODevice &device) { return writeReportHtml(data, pages, device, progress); });
}

namespace
{

// File names only, the first and the last of a long run: "a.jpg", "a.jpg、a_2.jpg", "a.jpg … a_9.jpg".
QString fileNamesText(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    if (names.size() <= 2) return names.join(QStringLiteral("、"));
    return names.first() + QStringLiteral(" … ") + names.last();
}

} // namespace

QString exportFinishedMessage(const ExportSummary &summary)
{
    QString text = summary.pageFiles ? QStringLiteral("已导出%1页：%2。")
                                           .arg(summary.written.size())
                                           .arg(fileNamesText(summary.written))
                                     : QStringLiteral("已导出到“%1”。").arg(fileNamesText(summary.written));
    if (summary.cutCells > 0)
        text += QStringLiteral("\n有%1个单元格的内容超过了表格每格%2个字符的上限，已截短，以“…”结尾。")
                    .arg(summary.cutCells)
                    .arg(kCellLimit);
    if (!summary.removed.isEmpty())
        text += QStringLiteral("\n上次导出的%1已删除。").arg(fileNamesText(summary.removed));
    if (!summary.left.isEmpty())
        text +=
            QStringLiteral("\n文件夹里还有%1，不是本程序导出的，没有删除。").arg(fileNamesText(summary.left));
    return text;
}
