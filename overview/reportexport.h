#pragma once

#include "overview/reportdata.h"
#include "overview/reportlayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

// Told after each page how many of how many are done; returning false cancels the export.
using ReportProgress = std::function<bool(int done, int total)>;

// Every export writes to a temporary file beside its target and renames it over the target when it
// is complete, so a failure or a cancel never leaves a half-written file where the old one was.
// Each returns false when cancelled and throws AppError, naming the file, when it cannot write.

// A4 pages as printed, vector text with the fonts embedded.
bool exportReportPdf(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                     const QString &path, const ReportProgress &progress = {});
// One image per page: the chosen name for page 1, then name_2.jpg, name_3.jpg …
bool exportReportJpeg(const ReportData &data, const QList<ReportPage> &pages, const ReportGeometry &geometry,
                      const QString &path, const ReportProgress &progress = {});
// One sheet: each page's headings, its rows and its footer, amounts and dates as values.
bool exportReportXlsx(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress = {});
// One UTF-8 page holding every report page's content in order.
bool exportReportHtml(const ReportData &data, const QList<ReportPage> &pages, const QString &path,
                      const ReportProgress &progress = {});
// Prints the pages the printer's settings ask for (all by default) onto the whole paper.
bool printReport(QPrinter &printer, const ReportData &data, const QList<ReportPage> &pages,
                 const ReportGeometry &geometry, const ReportProgress &progress = {});

// The names the JPEG export writes for pageCount pages.
QStringList jpegFileNames(const QString &path, int pageCount);
// The image resolution of the JPEG export, in dots per inch.
inline constexpr int kJpegDpi = 150;
