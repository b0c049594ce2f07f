#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>

// The paper the report is laid out for, in millimetres: A4 portrait with 10 mm margins unless the
// user's page setup says otherwise.
struct ReportGeometry {
    QSizeF paperMm{210.0, 297.0};
    QMarginsF marginsMm{10.0, 10.0, 10.0, 10.0};

    double contentHeightMm() const { return paperMm.height() - marginsMm.top() - marginsMm.bottom(); }
    double contentWidthMm() const { return paperMm.width() - marginsMm.left() - marginsMm.right(); }
    // The template's bands are drawn at this fraction of their size, so that nothing lies outside
    // the margins: 1 when the paper between them is at least the template's 190 mm wide, less when
    // the page setup leaves less room (and when it is too low for a title and one row).
    double bandScale() const;
    // The height between the margins in the bands' own millimetres, which pagination fills.
    double bandHeightMm() const { return contentHeightMm() / bandScale(); }
    // A rectangle of the bands (millimetres from the bands' top left, at full size) on the paper
    // (millimetres from the paper's top left).
    QRectF toPaper(const QRectF &bandRect) const;
    QPageLayout pageLayout() const;
    static ReportGeometry fromPageLayout(const QPageLayout &layout);
};

// The template's bands and cells, in millimetres from the band's top left.
namespace reportbands
{
inline constexpr double kTitleHeight = 13.0;
inline constexpr double kHeaderHeight = 19.0;
inline constexpr double kRowHeight = 5.0;
inline constexpr double kFooterHeight = 5.0;
inline constexpr double kBandWidth = 190.0;

inline const QRectF kTotalsRect{148, 0, 39, 13};
inline const QRectF kHeadingRect{59, 0, 73, 8};
inline const QRectF kRangeRect{62, 8, 67, 5};
inline constexpr double kColumnTop = 14.0;
inline constexpr double kColumnLeft[] = {0, 25, 50, 83, 116};
inline constexpr double kColumnWidth[] = {25, 25, 33, 33, 74};
inline const QRectF kFooterRect{84, 0, 21, 5};
} // namespace reportbands

// The paper without margins: the report paints its own margins from the paper's corner.
QPageLayout fullPaperLayout(const ReportGeometry &geometry);

// One page of the report: which rows it holds; the first page alone carries the title band.
struct ReportPage {
    int number = 1; // counted from 1
    int firstRow = 0;
    int rowCount = 0;
    bool hasTitle = false;
};

// Rows that fit below the bands of a first page and of any later page.
int rowsOnFirstPage(const ReportGeometry &geometry);
int rowsOnLaterPage(const ReportGeometry &geometry);

// The pages of a report of rowCount rows; always at least one page.
QList<ReportPage> paginate(int rowCount, const ReportGeometry &geometry);

// Where the page's bands start, in the bands' millimetres from the top left inside the margins.
double pageHeaderTop(const ReportPage &page);
double firstRowTop(const ReportPage &page);
double footerTop(const ReportGeometry &geometry);
