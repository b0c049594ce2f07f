/*
 * Times the report exports (PDF, XLSX, HTML and one JPEG page) on generated reports of a year and
 * a decade. Each export with a floor is timed beside it: the same output written straight through
 * QPainter or libxlsxwriter's C API. makeReport builds each range's report once, report() caches
 * it, and every run reads it from there. addExport alternates which of program and floor runs
 * first, records wall and CPU seconds in figures(), and after the first run checks the program's
 * output once. The check compares extracted text or sheet XML with the floor's, compares pixels,
 * or, for HTML, counts pages and rows. printSummary turns those figures into medians, ratios and
 * targets.
 */
#include "bench/bench_exports.h"

#include "base/cents.h"
#include "bench/benchsupport.h"
#include "categories/categoryfile.h"
#include "report/reportdata.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace benchexports
{
namespace
{

using namespace benchsupport;

// A report as the preview holds it: rows in date order, paginated for A4.
struct Report {
    // The rows in date order.
    ReportData data;
    // Computed from the row count by paginate.
    QList<ReportPage> pages;
    // Left at its default, which the pagination and every writer share.
    ReportGeometry geometry;
};

struct Range {
    const char *name;
    QDate from;
    // The days covered, starting at from.
    int days;
    // The number of rows to generate, spread over those days.
    int rows;
};

// 2020 is a leap year, hence 366 days. 2014 through 2023 hold two leap days, so 3650 + 2 = 3652.
const Range kRanges[] = {
    {"year", QDate(2020, 1, 1), 366, 25000},
    {"decade", QDate(2014, 1, 1), 3652, 250000},
};

// Rows as a household writes them: the default items, three in ten incomes, amounts in cents up to
// 500.00 spent and 10,000.00 earned, remarks mostly short or none, spread evenly over the days.
Report makeReport(const Range &range)
{
    const QStringList expenseItems = categories::defaultExpenseList();
    const QStringList incomeItems = categories::defaultIncomeList();
    const QStringList remarks = {QString(),
                                 QString(),
                                 QString(),
                                 QStringLiteral("午饭"),
                                 QStringLiteral("地铁"),
                                 QStringLiteral("超市买菜"),
                                 QStringLiteral("网购的冬衣"),
                                 QStringLiteral("给孩子的学费"),
                                 QStringLiteral("和老朋友聚餐，AA制"),
                                 QStringLiteral("月初交的物业费"),
                                 QStringLiteral("丈母娘给的红包")};
    // The seed is fixed, so every run generates the same rows.
    std::mt19937 random(20110426);
    QList<Entry> entries;
    entries.reserve(range.rows);
    for (int i = 0; i < range.rows; ++i) {
        Entry entry;
        // Values 0 to 2 of ten give an income, so about three rows in ten.
        entry.type = random() % 10 < 3 ? Income : Expense;
        const QStringList &items = entry.type == Income ? incomeItems : expenseItems;
        entry.userId = 1;
        // Dates rise with i. For the year, row 100 falls on day 100·366/25000 = 1, that is 2
        // January.
        entry.date = range.from.addDays(qint64(i) * range.days / range.rows);
        entry.item = items.at(int(random() % items.size())).trimmed();
        // An item that is empty after trimming becomes 早午晚餐.
        if (entry.item.isEmpty()) entry.item = QStringLiteral("早午晚餐");
        // Income runs from 1 to 1,000,000 cents and spending from 1 to 50,000, never zero.
        entry.money = Cents(random() % (entry.type == Income ? 1000000 : 50000) + 1).toAmount();
        entry.remark = remarks.at(int(random() % remarks.size()));
        entries.append(entry);
    }
    Report report;
    // The report spans from through the range's last day, both included.
    report.data = makeReportData(entries, range.from, range.from.addDays(range.days - 1));
    report.pages = paginate(int(report.data.rows.size()), report.geometry);
    return report;
}

// Made once, when a benchmark first needs it.
const Report &report(const Range &range)
{
    // Keyed by the range's name. A slot stays null until that range is first asked for.
    static std::map<std::string, std::unique_ptr<Report>> made;
    auto &slot = made[range.name];
    // The first call for a range builds its report; every later call returns the same object.
    if (!slot) slot = std::make_unique<Report>(makeReport(range));
    return *slot;
}

// The bare programs' own making of a cell's text: "2020/1/31", "1,234.50".
QString bareDate(QDate date)
{
    // No zero padding: 31 January 2020 comes out as 2020/1/31.
    return QString::number(date.year()) + QLatin1Char('/') + QString::number(date.month()) +
           QLatin1Char('/') + QString::number(date.day());
}

QString bareAmount(qint64 cents)
{
    char digits[32];
    // The sign is handled separately. −150 cents gives −1 whole units here, and llabs makes that
    // 1.
    const int length = std::snprintf(digits, sizeof digits, "%lld", std::llabs(cents / 100));
    QString text = cents < 0 ? QStringLiteral("-") : QString();
    for (int i = 0; i < length; ++i) {
        // A comma goes before each digit that leaves a multiple of three digits after it: 1234
        // becomes 1,234.
        if (i > 0 && (length - i) % 3 == 0) text += QLatin1Char(',');
        text += QLatin1Char(digits[i]);
    }
    // −150 % 100 is −50, printed as .50, so the whole text reads -1.50.
    std::snprintf(digits, sizeof digits, ".%02lld", std::llabs(cents % 100));
    return text + QLatin1String(digits);
}

// The file's bytes on the disk, as the export makes sure of its own.
void syncFile(const QString &path)
{
    // The file is opened read-only, just to fsync its data to the disk.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.toStdString());
    ::fsync(fd);
    ::close(fd);
}

// The same pages as QPainter calls and nothing else: the fills first, every frame with one pen,
// then the texts font by font, each at its cell's inner rectangle.
void paintBarePage(QPainter &painter, const Report &report, const ReportPage &page, double k)
{
    using namespace reportbands;
    const QMarginsF margins = report.geometry.marginsMm;
    // Converts a rectangle given in millimetres from the margins' corner into device units.
    const auto at = [&](double left, double top, double width, double height) {
        return QRectF(margins.left() * k + left * k, margins.top() * k + top * k, width * k, height * k);
    };
    // Takes 0.5 mm off each side horizontally; the height is kept.
    const auto inner = [&](const QRectF &mm) {
        return at(mm.x() + 0.5, mm.y(), mm.width() - 1, mm.height());
    };
    // Scales the point size by (k·25.4) / logical DPI, the device's dots per inch over its logical
    // DPI. The factor is 1 when the two agree.
    const auto font = [&](QFont face) {
        face.setPointSizeF(face.pointSizeF() * k * 25.4 / painter.device()->logicalDpiY());
        painter.setFont(face);
    };
    const int flags = Qt::TextIncludeTrailingSpaces;
    // Only a page that has the title band shifts everything below it down by kTitleHeight.
    const double header = page.hasTitle ? kTitleHeight : 0;
    const double titlesTop = header + kColumnTop;
    const double rowsTop = header + kHeaderHeight;

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The report keeps the outer half of its outer frames within the margins.
    painter.setClipRect(at(0, 0, report.geometry.contentWidthMm(), report.geometry.contentHeightMm()));
    // The column-title cells get the yellow fill.
    for (int c = 0; c < ReportColumnCount; ++c)
        painter.fillRect(at(kColumnLeft[c], titlesTop, kColumnWidth[c], kRowHeight),
                         QColor(0xFF, 0xDA, 0x46));
    // Shading depends on the row's index in the whole report, so the alternation continues across
    // page breaks.
    for (int i = 0; i < page.rowCount; ++i)
        if ((page.firstRow + i) % 2 == 1)
            painter.fillRect(at(0, rowsTop + i * kRowHeight, kBandWidth, kRowHeight),
                             QColor(0xF4, 0xF4, 0xF4));
    QPen pen(Qt::black);
    // The frame width is 0.2 mm but at least one device unit: 1.18 units at 150 dpi, 9.45 at 1200.
    pen.setWidthF(std::max(1.0, 0.2 * k));
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // i = −1 is the column-title row; 0 onwards are the page's rows.
    for (int i = -1; i < page.rowCount; ++i)
        for (int c = 0; c < ReportColumnCount; ++c)
            painter.drawRect(at(kColumnLeft[c], i < 0 ? titlesTop : rowsTop + i * kRowHeight, kColumnWidth[c],
                                kRowHeight));

    painter.setPen(Qt::black);
    // Song is used for the totals, the range and the footer.
    font(reportfonts::song());
    if (page.hasTitle)
        painter.drawText(inner(kTotalsRect), flags | Qt::AlignLeft | Qt::AlignVCenter,
                         report.data.totalsText());
    painter.drawText(inner(kRangeRect.translated(0, header)), flags | Qt::AlignCenter,
                     report.data.rangeText());
    painter.drawText(inner(kFooterRect.translated(0, report.geometry.bandHeightMm() - kFooterHeight)),
                     flags | Qt::AlignCenter,
                     QStringLiteral("第") + QString::number(page.number) + QStringLiteral("页"));
    font(reportfonts::hei());
    painter.drawText(inner(kHeadingRect.translated(0, header)), flags | Qt::AlignHCenter | Qt::AlignTop,
                     kReportHeading);
    font(reportfonts::arial());
    for (int c = 0; c < ReportColumnCount; ++c)
        painter.drawText(inner(QRectF(kColumnLeft[c], titlesTop, kColumnWidth[c], kRowHeight)),
                         flags | Qt::AlignCenter, kReportColumnTitles[c]);
    for (int i = 0; i < page.rowCount; ++i) {
        const ReportRow &row = report.data.rows.at(page.firstRow + i);
        const double y = rowsTop + i * kRowHeight;
        // Empty texts are not drawn.
        const auto cell = [&](int c, int align, const QString &text) {
            if (!text.isEmpty())
                painter.drawText(inner(QRectF(kColumnLeft[c], y, kColumnWidth[c], kRowHeight)),
                                 flags | align | Qt::AlignVCenter, text);
        };
        const QString amount = bareAmount(qint64(row.cents));
        cell(ColDate, Qt::AlignHCenter, bareDate(row.date));
        cell(ColItem, Qt::AlignHCenter, row.item);
        // An income amount keeps a trailing space, which TextIncludeTrailingSpaces counts when
        // right-aligning.
        cell(ColIncome, Qt::AlignRight, row.type == Income ? amount + QLatin1Char(' ') : QString());
        cell(ColExpense, Qt::AlignRight, row.type == Expense ? amount : QString());
        cell(ColRemark, Qt::AlignHCenter, row.remark);
    }
}

void barePdf(const Report &report, const QString &path)
{
    {
        QPdfWriter writer(path);
        writer.setTitle(QStringLiteral("青禾收支簿"));
        writer.setCreator(QStringLiteral("青禾收支簿"));
        // At 1200 dpi, k is 1200 / 25.4 device units per millimetre.
        writer.setResolution(1200);
        // Zero page margins, because paintBarePage adds the report's margins itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                         QPageLayout::Millimeter));
        QPainter painter(&writer);
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) writer.newPage();
            paintBarePage(painter, report, report.pages.at(i), 1200 / 25.4);
        }
    }
    syncFile(path);
}

void bareJpeg(const Report &report, const ReportPage &page, QImage &image, QBuffer &out)
{
    // The one image is reused, so it is cleared to white each run.
    image.fill(Qt::white);
    {
        // The painter ends before the image is encoded.
        QPainter painter(&image);
        paintBarePage(painter, report, page, kJpegDpi / 25.4);
    }
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image)) throw std::runtime_error("the bare JPEG was not written");
}

// The same workbook through the library's C API: the same formats made in the same order, so that
// the sheets' XML can be compared as text.
void bareXlsx(const Report &report, const QString &path)
{
    using namespace reportbands;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    // In constant-memory mode rows go to a temporary file as they are written, so they must come
    // in row order. The temporary folder is the output's folder.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.constData());
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // Horizontal and vertical alignment are both set through format_set_align; 0 skips one.
    const auto face = [book](const char *name, double points, uint8_t align, uint8_t valign) {
        lxw_format *format = workbook_add_format(book);
        format_set_font_name(format, name);
        format_set_font_size(format, points);
        if (align) format_set_align(format, align);
        if (valign) format_set_align(format, valign);
        return format;
    };
    lxw_format *totals = face("宋体", 10, 0, 0);
    format_set_text_wrap(totals);
    format_set_align(totals, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *heading = face("黑体", 18, LXW_ALIGN_CENTER, 0);
    lxw_format *range = face("宋体", 10, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *title = face("Arial", 10, LXW_ALIGN_CENTER, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(title, LXW_BORDER_THIN);
    format_set_bg_color(title, 0xFFDA46);
    // Indexed [shaded][column]. The second set is the first plus the gray fill.
    lxw_format *cells[2][ReportColumnCount];
    // The date, income and expense columns get number formats; item and remark get none.
    const char *const numbers[ReportColumnCount] = {"yyyy/m/d", nullptr, "#,##0.00", "#,##0.00", nullptr};
    for (int shaded = 0; shaded < 2; ++shaded) {
        for (int c = 0; c < ReportColumnCount; ++c) {
            lxw_format *format = face("Arial", 10, 0, 0);
            format_set_border(format, LXW_BORDER_THIN);
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            // Amounts are right-aligned. The date has a number format but stays centred.
            format_set_align(format, numbers[c] && c != ColDate ? LXW_ALIGN_RIGHT : LXW_ALIGN_CENTER);
            if (numbers[c]) format_set_num_format(format, numbers[c]);
            if (shaded) format_set_bg_color(format, 0xF4F4F4);
            cells[shaded][c] = format;
        }
    }

    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    for (int c = 0; c < ReportColumnCount; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), (kColumnWidth[c] * 96 / 25.4 - 5) / 7,
                             nullptr);
    worksheet_set_paper(sheet, 9);
    worksheet_set_portrait(sheet);
    // 10 mm on each side, in inches.
    worksheet_set_margins(sheet, 10 / 25.4, 10 / 25.4, 10 / 25.4, 10 / 25.4);
    // floor(100 / 1.05) = 95 per cent.
    worksheet_set_print_scale(sheet, uint16_t(std::floor(100 / 1.05)));
    const auto points = [](double mm) { return mm * 72.0 / 25.4; };
    worksheet_set_default_row(sheet, points(kRowHeight), LXW_FALSE);
    // Row 0 holds the totals, in the remark column.
    worksheet_set_row(sheet, 0, points(kTitleHeight), nullptr);
    worksheet_write_string(sheet, 0, ColRemark, report.data.totalsText().toUtf8().constData(), totals);
    worksheet_set_row(sheet, 1, points(kHeadingRect.height()), nullptr);
    // Row 1 is the heading, merged across every column.
    worksheet_merge_range(sheet, 1, 0, 1, ReportColumnCount - 1, kReportHeading.toUtf8().constData(),
                          heading);
    // Row 2 holds the range text. Its height spans from the range's top to the column titles' top.
    worksheet_set_row(sheet, 2, points(kColumnTop - kRangeRect.top()), nullptr);
    worksheet_merge_range(sheet, 2, 0, 2, ReportColumnCount - 1, report.data.rangeText().toUtf8().constData(),
                          range);
    for (int c = 0; c < ReportColumnCount; ++c)
        worksheet_write_string(sheet, 3, lxw_col_t(c), kReportColumnTitles[c].toUtf8().constData(), title);
    // Rows 1 to 3 (heading, range, titles) repeat on every printed page. Row 0 does not.
    worksheet_repeat_rows(sheet, 1, 3);
    // The view freezes below the column titles.
    worksheet_freeze_panes(sheet, 4, 0);
    lxw_header_footer_options footer{};
    footer.margin = 5 / 25.4;
    worksheet_set_footer_opt(sheet, kXlsxFooter, &footer);

    std::vector<lxw_row_t> breaks;
    // Data starts in row 4, under the four header rows.
    lxw_row_t at = 4;
    for (const ReportPage &page : report.pages) {
        // r indexes the report and at indexes the sheet; they advance together.
        for (int r = page.firstRow; r < page.firstRow + page.rowCount; ++r, ++at) {
            const ReportRow &row = report.data.rows.at(r);
            // r % 2 picks the same shading as the painted pages.
            lxw_format *const *format = cells[r % 2];
            lxw_datetime when{row.date.year(), row.date.month(), row.date.day(), 0, 0, 0};
            worksheet_write_datetime(sheet, at, ColDate, &when, format[ColDate]);
            worksheet_write_string(sheet, at, ColItem, row.item.toUtf8().constData(), format[ColItem]);
            // The amount goes to its own column. The other amount column gets a formatted blank,
            // so its border and shading still show.
            const int shown = row.type == Income ? ColIncome : ColExpense;
            worksheet_write_number(sheet, at, lxw_col_t(shown), double(row.cents) / 100, format[shown]);
            worksheet_write_blank(sheet, at, lxw_col_t(ColIncome + ColExpense - shown),
                                  format[ColIncome + ColExpense - shown]);
            if (row.remark.isEmpty())
                worksheet_write_blank(sheet, at, ColRemark, format[ColRemark]);
            else
                worksheet_write_string(sheet, at, ColRemark, row.remark.toUtf8().constData(),
                                       format[ColRemark]);
        }
        // A break follows each page but the last, and no more than 1023 are kept.
        if (page.number < report.pages.size() && breaks.size() < 1023) breaks.push_back(at);
    }
    // The trailing 0 ends the list for worksheet_set_h_pagebreaks.
    breaks.push_back(0);
    if (breaks.size() > 1) worksheet_set_h_pagebreaks(sheet, breaks.data());
    // The file is written only on close, so a write error shows up here.
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("the bare workbook was not written");
    syncFile(path);
}

QByteArray toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits without a timeout. A start failure or a nonzero exit gives empty output, which the
    // checks report as nothing read.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

// What each check found: empty when the program's output is right.
using Check = std::function<std::string()>;

std::string pdfCheck(const Report &report, const QString &program, const QString &bare)
{
    const QByteArray ours = toolOutput(QStringLiteral("pdftotext"), {program, QStringLiteral("-")});
    const QByteArray theirs = toolOutput(QStringLiteral("pdftotext"), {bare, QStringLiteral("-")});
    if (ours.isEmpty()) return "pdftotext read nothing";
    if (ours != theirs) return "its text differs from the bare PDF's";
    // pdftotext ends each page with a form feed, so their count is the page count.
    if (ours.count('\f') != report.pages.size()) return "it has another number of pages";
    const QString text = QString::fromUtf8(ours);
    // The last page's footer and the last row's item must both be in the text.
    if (!text.contains(reportFooterText(report.pages.last().number)) ||
        !text.contains(report.data.rows.last().item))
        return "the last page is not there";
    return {};
}

std::string xlsxCheck(const Report &report, const QString &program, const QString &bare)
{
    // unzip -p writes the sheet's XML to standard output; slot 1 is filled with each file.
    const QStringList sheet{QStringLiteral("-p"), QString(), QStringLiteral("xl/worksheets/sheet1.xml")};
    QStringList ours = sheet, theirs = sheet;
    ours[1] = program;
    theirs[1] = bare;
    const QByteArray xml = toolOutput(QStringLiteral("unzip"), ours);
    if (xml.isEmpty()) return "unzip read no sheet";
    if (xml != toolOutput(QStringLiteral("unzip"), theirs))
        return "its sheet differs from the bare workbook's";
    // One row element per data row, plus the four header rows.
    if (xml.count("<row ") != report.data.rows.size() + 4) return "it has another number of rows";
    // One break between each pair of pages, capped at kXlsxMostBreaks.
    const auto breaks = std::min<qsizetype>(report.pages.size() - 1, kXlsxMostBreaks);
    if (!xml.contains(QByteArray("<rowBreaks count=\"") + QByteArray::number(breaks) + '"'))
        return "its page breaks are not the report's";
    return {};
}

std::string jpegCheck(const QByteArray &program, const QByteArray &bare, const QString &folder)
{
    const QImage ours = QImage::fromData(program, "jpeg").convertToFormat(QImage::Format_RGB32);
    const QImage theirs = QImage::fromData(bare, "jpeg").convertToFormat(QImage::Format_RGB32);
    // A4 at 150 dpi: 210 mm · 150 / 25.4 ≈ 1240 and 297 mm gives ≈ 1754.
    if (ours.size() != QSize(1240, 1754)) return "its page is not A4 at 150 dpi";
    // Equal only if every pixel matches after both images are converted to RGB32.
    if (ours == theirs) return {};
    // Kept for a look at where they differ.
    ours.save(QDir(folder).filePath(QStringLiteral("jpeg-program.png")));
    theirs.save(QDir(folder).filePath(QStringLiteral("jpeg-bare.png")));
    // Counts pixels that differ at the same position.
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            differing += ours.pixel(x, y) != theirs.pixel(x, y);
    return std::to_string(differing) + " of its pixels differ from the bare JPEG's";
}

std::string htmlCheck(const Report &report, const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) return "no page was written";
    const QByteArray page = file.readAll();
    // One table per page.
    if (page.count("<table class=\"page\"") != report.pages.size()) return "it has another number of pages";
    // One row per entry, plus one more per page.
    if (page.count("<tr class=\"row") != report.data.rows.size() + report.pages.size())
        return "it has another number of rows";
    // The last remark is compared HTML-escaped, as the page holds it.
    if (!page.contains(reportFooterText(report.pages.last().number).toUtf8()) ||
        !page.contains(
            report.data.cellText(int(report.data.rows.size()) - 1, ColRemark).toHtmlEscaped().toUtf8()))
        return "the last page is not there";
    return {};
}

double cpuSeconds()
{
    timespec now{};
    // CPU time of the whole process, all threads included.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// One export's figures: wall and CPU seconds of the program and of its floor, run by run.
struct Figures {
    std::vector<double> program, bare, programCpu, bareCpu;
    // Replaced after the first run by "right" or by "WRONG: " and what was found.
    std::string check = "not checked";
};

std::map<std::string, Figures> &figures()
{
    // Filled by addExport's runs and read by printSummary.
    static std::map<std::string, Figures> all;
    return all;
}

double median(std::vector<double> values)
{
    // −1 when there are no values, which printSummary's bare > 0 tests treat as no floor.
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    // Takes the upper middle for an even count: of four values, index 2. The result is in
    // milliseconds.
    return values[values.size() / 2] * 1000;
}

// Times the program and, when there is one, its floor, in turn, the one first in one repetition
// going second in the next, so that a change of the machine's load reaches both alike.
void addExport(const std::string &name, int repetitions, const Range &range, std::function<void()> program,
               std::function<void()> bare, Check check)
{
    // range is taken by reference, which holds because each caller passes an element of the static
    // kRanges.
    add(name, repetitions, [name, &range, program, bare, check](benchmark::State &state) {
        // The report is made before the first figure, not inside it.
        report(range);
        Figures &f = figures()[name];
        const auto timed = [](const std::function<void()> &run, std::vector<double> &wall,
                              std::vector<double> &cpu) {
            const double cpuStart = cpuSeconds();
            const auto start = Clock::now();
            run();
            wall.push_back(seconds(start, Clock::now()));
            cpu.push_back(cpuSeconds() - cpuStart);
        };
        for (auto _ : state) {
            // Alternates using the program's run count. The first iteration runs the program
            // first; the second runs the floor first.
            const bool bareFirst = bare && f.program.size() % 2 == 1;
            if (bareFirst) timed(bare, f.bare, f.bareCpu);
            timed(program, f.program, f.programCpu);
            if (bare && !bareFirst) timed(bare, f.bare, f.bareCpu);
            // The benchmark's own figure is the program's wall time alone.
            state.SetIterationTime(f.program.back());
            // The check runs only after the first run.
            if (f.check == "not checked") {
                const std::string found = check();
                // Told at once and in the summary, without skipping the run: Google Benchmark's
                // statistics fail on repetitions of which only some were skipped.
                f.check = found.empty() ? "right" : "WRONG: " + found;
                if (!found.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), f.check.c_str());
            }
        }
    });
}

// The exports that write one file, each with its floor and its check; HTML has no floor.
struct FileExport {
    const char *name;
    const char *suffix;
    // Returns false when the export was cancelled; the benchmark then throws.
    bool (*program)(const Report &, const QString &path);
    // Null when the export has no floor.
    void (*bare)(const Report &, const QString &path);
    // Returns empty when the output is right.
    std::string (*check)(const Report &, const QString &path, const QString &barePath);
};

const FileExport kFileExports[] = {
    {"pdf", ".pdf",
     [](const Report &r, const QString &path) { return exportReportPdf(r.data, r.pages, r.geometry, path); },
     barePdf, pdfCheck},
    {"xlsx", ".xlsx",
     [](const Report &r, const QString &path) { return exportReportXlsx(r.data, r.pages, r.geometry, path); },
     bareXlsx, xlsxCheck},
    {"html", ".html",
     [](const Report &r, const QString &path) { return exportReportHtml(r.data, r.pages, path); }, nullptr,
     [](const Report &r, const QString &path, const QString &) { return htmlCheck(r, path); }},
};

} // namespace

void registerExports(const QString &outFolder, int repetitions, int slowRepetitions)
{
    // The reports do not depend on the ledger size, so repeated calls register nothing more.
    static bool registered = false;
    if (registered) return;
    registered = true;
    const QString out = QDir(outFolder).filePath(QStringLiteral("exports"));
    QDir().mkpath(out);
    for (const Range &range : kRanges) {
        const std::string r = range.name;
        const auto file = [out, r](const QByteArray &suffix) {
            return QDir(out).filePath(QString::fromStdString(r) + QString::fromLatin1(suffix));
        };
        // Points into the static kRanges and is captured by value.
        const Range *at = &range;
        for (const FileExport &e : kFileExports) {
            // For example exports/year.pdf beside exports/year-bare.pdf.
            const QString path = file(e.suffix), barePath = file(QByteArray("-bare") + e.suffix);
            addExport(
                "exports/" + r + "/" + e.name, slowRepetitions, range,
                [e, at, path] {
                    if (!e.program(report(*at), path)) throw std::runtime_error("the export was cancelled");
                },
                e.bare ? std::function<void()>([e, at, barePath] { e.bare(report(*at), barePath); })
                       : std::function<void()>(),
                [e, at, path, barePath] { return e.check(report(*at), path, barePath); });
        }

        // One page of the middle of the report, the export's work for each page, into memory: the
        // export's own file takes the bytes in large blocks.
        auto jpegs = std::make_shared<std::pair<QBuffer, QBuffer>>();
        auto image = std::make_shared<QImage>();
        // The writer is built on the first run and reused after that.
        auto writer = std::make_shared<std::unique_ptr<ReportJpegWriter>>();
        addExport(
            "exports/" + r + "/jpeg", repetitions, range,
            [at, jpegs, writer] {
                const Report &rep = report(*at);
                if (!*writer) *writer = std::make_unique<ReportJpegWriter>(rep.data, rep.geometry);
                // Closed, emptied and reopened, so each run writes into a buffer of its own.
                jpegs->first.close();
                jpegs->first.setData(QByteArray());
                jpegs->first.open(QIODevice::WriteOnly);
                (*writer)->write(rep.pages.at(rep.pages.size() / 2), jpegs->first);
            },
            [at, jpegs, image] {
                const Report &rep = report(*at);
                // The image is made on the first run. Its size must come to 1240 × 1754 for
                // jpegCheck to pass.
                if (image->isNull()) {
                    const double k = kJpegDpi / 25.4;
                    *image = QImage(qRound(210 * k), qRound(297 * k), QImage::Format_RGB32);
                    // Dots per metre give the image the logical DPI that paintBarePage's font
                    // scaling divides by.
                    image->setDotsPerMeterX(qRound(kJpegDpi / 0.0254));
                    image->setDotsPerMeterY(qRound(kJpegDpi / 0.0254));
                }
                jpegs->second.close();
                jpegs->second.setData(QByteArray());
                jpegs->second.open(QIODevice::WriteOnly);
                bareJpeg(rep, rep.pages.at(rep.pages.size() / 2), *image, jpegs->second);
            },
            [jpegs, out] { return jpegCheck(jpegs->first.data(), jpegs->second.data(), out); });
    }
}

void printSummary()
{
    // Nothing was registered, so nothing is printed.
    if (figures().empty()) return;
    std::printf("\nExports of reports made in memory, each beside its floor timed in turn (medians; targets "
                "reported, not enforced)\n");
    std::printf("%-7s %-6s %8s %6s %11s %11s %7s %9s %9s %7s  %-16s %s\n", "range", "export", "rows", "pages",
                "program ms", "floor ms", "ratio", "cpu ms", "floor cpu", "ratio", "target", "output");
    for (const Range &range : kRanges) {
        for (const char *format : {"pdf", "xlsx", "jpeg", "html"}) {
            const auto it = figures().find(std::string("exports/") + range.name + "/" + format);
            if (it == figures().end()) continue;
            const Figures &f = it->second;
            const Report &rep = report(range);
            const double program = median(f.program), bare = median(f.bare);
            const double cpu = median(f.programCpu), bareCpu = median(f.bareCpu);
            std::string target;
            bool met = true;
            // The floor ratio is a target only when the floor has a median.
            if (bare > 0) {
                target = "<= 1.2x floor";
                met = program <= 1.2 * bare;
            }
            // XLSX and HTML must also finish in under 3 seconds, floor or not.
            if (std::string(format) == "xlsx" || std::string(format) == "html") {
                target += bare > 0 ? ", < 3 s" : "< 3 s";
                met = met && program < 3000;
            }
            // A wrong output meets no target, however fast.
            met = met && f.check == "right";
            // The JPEG export makes one page, so its page count is given as 1.
            const std::string pages = std::string(format) == "jpeg" ? "1" : std::to_string(rep.pages.size());
            // With a floor the row shows both ratios; without one those columns stay blank.
            if (bare > 0)
                std::printf("%-7s %-6s %8lld %6s %11.1f %11.1f %6.2fx %9.1f %9.1f %6.2fx  %-16s %s %s\n",
                            range.name, format, qint64(rep.data.rows.size()), pages.c_str(), program, bare,
                            program / bare, cpu, bareCpu, cpu / bareCpu, target.c_str(),
                            met ? "met" : "MISSED", f.check.c_str());
            else
                std::printf("%-7s %-6s %8lld %6s %11.1f %11s %7s %9.1f %9s %7s  %-16s %s %s\n", range.name,
                            format, qint64(rep.data.rows.size()), pages.c_str(), program, "", "", cpu, "", "",
                            target.c_str(), met ? "met" : "MISSED", f.check.c_str());
        }
    }
}

} // namespace benchexports
