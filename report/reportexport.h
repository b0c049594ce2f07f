#pragma once

#include "base/apperror.h"
#include "report/reportdata.h"
#include "report/reportlayout.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Told after each page how many of how many are done; returning false cancels the export.
using ReportProgress = std::function<bool(int done, int total)>;
// Whether to go on after done of total pages: always without a progress.
bool progressGoesOn(const ReportProgress &progress, int done, int total);

// What an export did, for its finishing message.
struct ExportSummary {
    QStringList written;    // the files written, in order
    bool pageFiles = false; // one file per page (JPEG)
    int cutCells = 0;       // Excel: cells cut to the spreadsheet's limit
    QStringList removed;    // JPEG: pages of an earlier export under the name, beyond the new count
    QStringList left;       // JPEG: such pages left alone, as this program did not make them
};

// The writers below put a report into a device the caller opened for writing and keeps: a file, a
// buffer, a socket. They return false when cancelled and throw ReportWriteError when the device
// refuses a write or does not take the bytes it held back, or when the format cannot be made; the
// device has what was written up to there.
class ReportWriteError : public AppError
{
public:
    ReportWriteError(const QString &reason, bool deviceRefused);
    // The device refused a write (its own error text is the message), rather than the format failing.
    bool deviceRefused() const { return m_deviceRefused; }

private:
    bool m_deviceRefused;
};

bool writeReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                    QIODevice &device, const ReportProgress &progress = {});
bool writeReportHtml(const ReportData &data, const QList<ReportPage> &pages, QIODevice &device,
                     const ReportProgress &progress = {});

// One page at a time as a JPEG image of kJpegDpi, all pages drawn on the one image it holds.
class ReportJpegWriter
{
public:
    ReportJpegWriter(const ReportData &data, const ReportGeometry &geometry);
    void write(const ReportPage &page, QIODevice &device);

private:
    const ReportData &m_data;
    const ReportGeometry &m_geometry;
    QImage m_image;
};

// The Excel workbook has no such writer: its library writes by a file's name.

// The sheet's page footer in the header and footer codes of spreadsheets: centred, the template's
// face at 10 points, the printed page's number.
inline constexpr char kXlsxFooter[] = "&C&\"宋体,Regular\"&10第&P页";
// The most manual page breaks a sheet holds.
inline constexpr int kXlsxMostBreaks = 1023;

// Every export writes to a temporary file beside its target and renames it over the target when it
// is complete, so a failure or a cancel never leaves a half-written file where the old one was. All
// formats alike write through a symbolic link into its target and give a new file the umask's mode,
// a replaced one its old mode. Each returns false when cancelled and throws AppError, naming the
// user's file and the cause in Chinese, when it cannot write.

// A4 pages as printed, vector text with the fonts embedded.
bool exportReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                     const QString &path, const ReportProgress &progress = {},
                     ExportSummary *summary = nullptr);
// One image per page: the chosen name for page 1, then name_2.jpg, name_3.jpg … All pages take
// their names only once every one is written. Pages beyond the new count left by an earlier export
// under the name are removed when this program made them (a hidden list beside the first page,
// jpegManifestName, says which it made) and left alone otherwise.
bool exportReportJpeg(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress = {},
                      ExportSummary *summary = nullptr);
// One sheet: the totals, then the heading, the range line and the column titles once, as the
// sheet's print titles that head every printed page, then every row, amounts and dates as values,
// with a page break where each report page ends; the page number "第N页" is the printed page's
// footer. A text beyond a cell's limit is cut to it, ending in "…". It prints at a fixed scale that
// fits the five columns between the report's margins.
bool exportReportXlsx(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress = {},
                      ExportSummary *summary = nullptr);
// One UTF-8 page holding every report page's content in order.
bool exportReportHtml(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress = {}, ExportSummary *summary = nullptr);

// The message that closes an export: the files written by their names ("已导出3页：name.jpg …
// name_3.jpg。"), the cells cut, the earlier pages removed or left.
QString exportFinishedMessage(const ExportSummary &summary);

// The names the JPEG export writes for pageCount pages, and the one of a single page (from 1).
QStringList jpegFileNames(const QString &path, int pageCount);
QString jpegFileName(const QString &path, int page);
// The hidden list of the pages the JPEG export wrote under this name.
QString jpegManifestName(const QString &path);
// The image resolution of the JPEG export, in dots per inch.
inline constexpr int kJpegDpi = 150;
