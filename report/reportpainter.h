#pragma once

#include "report/reportdata.h"
#include "report/reportlayout.h"

#include <QFont>
#include <QPointF>
#include <QRectF>

class QPainter;

// The template's three faces, each mapped to an installed font with a fixed CJK fallback, so the
// report looks the same wherever it is shown or printed.
namespace reportfonts
{
QFont song(double points = 10);  // "宋体"
QFont hei(double points = 18);   // "黑体"
QFont arial(double points = 10); // "Arial"
} // namespace reportfonts

// A place on a page in millimetres from the paper's top left, e.g. a found text to highlight.
struct ReportMark {
    int page = -1; // index into the pages, -1 for none
    QRectF rectMm;
};

// Paints one page with its top left paper corner at origin (device pixels), pxPerMm device pixels
// to the millimetre. Works on any device: screen, printer, PDF writer, image.
void paintReportPage(QPainter &painter, const ReportData &data, const ReportPage &page,
                     const ReportGeometry &geometry, double pxPerMm, QPointF origin = {});

// Where a data row's cell, or a fixed text of the page, lies on the page, in millimetres from the
// paper's top left.
QRectF rowCellRectMm(const ReportPage &page, const ReportGeometry &geometry, int row, int column);

// The next place at or after (page, slot) where text occurs on the pages, case-insensitive; slots
// number the texts of a page in reading order. An invalid mark when none is found.
struct ReportFindPosition {
    int page = 0;
    int slot = 0;
};
ReportMark findInReport(const ReportData &data, const QList<ReportPage> &pages,
                        const ReportGeometry &geometry, const QString &text, ReportFindPosition &from);
