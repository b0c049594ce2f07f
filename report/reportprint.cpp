/*
 * Prints laid-out report pages to a QPrinter: it switches the printer to the whole paper with the
 * report's own layout, narrows the pages to any range the user chose, then paints each page
 * through the shared page painter and reports progress after each, aborting the job when progress
 * says stop.
 */
#include "report/reportprint.h"

#include "base/apperror.h"
#include "report/reportpainter.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

bool printReport(QPrinter &printer, const ReportData &data, const QList<ReportPage> &pages,
                 const ReportGeometry &geometry, const ReportProgress &progress)
{
    printer.setFullPage(true);
    printer.setPageLayout(fullPaperLayout(geometry));
    int first = 1, last = int(pages.size());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        // A toPage of 0 means up to the last page; the range is also clipped to the pages there
        // are.
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw AppError(QStringLiteral("无法开始打印。"));
    // Printer dots per millimetre, so a 600 dpi printer gives about 23.6.
    const double k = printer.resolution() / 25.4;
    for (int n = first; n <= last; ++n) {
        if (n > first) printer.newPage();
        paintReportPage(painter, data, pages.at(n - 1), geometry, k);
        if (!progressGoesOn(progress, n - first + 1, last - first + 1)) {
            printer.abort();
            return false;
        }
    }
    return painter.end();
}
