/*
 * Works out how far the template's bands shrink to fit between the margins, and splits a report's
 * rows into pages. bandScale gives the scale, and bandHeightMm divides the height between the
 * margins by it, so the row counts, paginate and the band tops all work in the bands' own
 * full-size millimetres. Page layouts convert to and from the geometry for printers and the page
 * setup dialog.
 */
#include "report/reportlayout.h"

#include <QPageSize>
#include <algorithm>
#include <cmath>

namespace
{

// A band fits when its bottom lies on the limit: millimetre sums of fractions must not lose it.
constexpr double kSlack = 1e-6;

// Example: a space of 237 mm gives floor(237.000001 / 5) = 47 rows, and a space of zero or less
// still gives 1.
int rowsBelow(double space)
{
    // A page that cannot take a single row still takes one, so a report always ends.
    return std::max(1, static_cast<int>(std::floor((space + kSlack) / reportbands::kRowHeight)));
}

} // namespace

double ReportGeometry::bandScale() const
{
    using namespace reportbands;
    // The lowest page the template can take: a title, the column header, one row and the footer,
    // 42 mm in all.
    const double smallest = kTitleHeight + kHeaderHeight + kRowHeight + kFooterHeight;
    // Example: A4 with 10 mm margins gives 190 / 190 = 1 across and 277 / 42 down, so the scale is
    // 1; 20 mm side margins leave 170 mm, giving 170 / 190 ≈ 0.895.
    const double scale = std::min({1.0, contentWidthMm() / kBandWidth, contentHeightMm() / smallest});
    // Margins that leave no paper at all still give a report, drawn tiny, rather than none.
    return std::max(scale, 0.01);
}

QRectF ReportGeometry::toPaper(const QRectF &bandRect) const
{
    const double scale = bandScale();
    return QRectF(marginsMm.left() + bandRect.x() * scale, marginsMm.top() + bandRect.y() * scale,
                  bandRect.width() * scale, bandRect.height() * scale);
}

QPageLayout ReportGeometry::pageLayout() const
{
    const bool landscape = paperMm.width() > paperMm.height();
    // QPageSize is given the upright size, and the orientation carries landscape, so a landscape
    // sheet keeps its true width and height.
    const QSizeF portrait = landscape ? paperMm.transposed() : paperMm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, marginsMm,
                       QPageLayout::Millimeter);
}

QPageLayout fullPaperLayout(const ReportGeometry &geometry)
{
    QPageLayout layout = geometry.pageLayout();
    // The minimum margins are cleared first: otherwise the printer's minimum can keep setMargins
    // from taking zero margins.
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF());
    return layout;
}

ReportGeometry ReportGeometry::fromPageLayout(const QPageLayout &layout)
{
    ReportGeometry geometry;
    geometry.paperMm = layout.fullRect(QPageLayout::Millimeter).size();
    geometry.marginsMm = layout.margins(QPageLayout::Millimeter);
    return geometry;
}

int rowsOnFirstPage(const ReportGeometry &geometry)
{
    using namespace reportbands;
    // A4 with 10 mm margins: 277 − 13 − 19 − 5 = 240 mm, which holds 48 rows; rowsOnLaterPage
    // gives 277 − 24 = 253 mm, which holds 50 rows.
    return rowsBelow(geometry.bandHeightMm() - kTitleHeight - kHeaderHeight - kFooterHeight);
}

int rowsOnLaterPage(const ReportGeometry &geometry)
{
    using namespace reportbands;
    return rowsBelow(geometry.bandHeightMm() - kHeaderHeight - kFooterHeight);
}

QList<ReportPage> paginate(int rowCount, const ReportGeometry &geometry)
{
    const int first = rowsOnFirstPage(geometry);
    const int later = rowsOnLaterPage(geometry);
    QList<ReportPage> pages;
    // An upper bound on the page count, so the list never grows while the pages are added.
    pages.reserve(1 + std::max(0, rowCount - first) / later + 1);
    // The first page is added even for zero rows, with a rowCount of 0, so a report always has a
    // page.
    pages.append(ReportPage{1, 0, std::min(rowCount, first), true});
    // Example with 48 and 50 rows a page and 100 rows: page 1 holds rows 0–47, page 2 rows 48–97,
    // and page 3 rows 98–99.
    for (int row = pages.first().rowCount; row < rowCount; row += later)
        pages.append(
            ReportPage{static_cast<int>(pages.size()) + 1, row, std::min(later, rowCount - row), false});
    return pages;
}

double pageHeaderTop(const ReportPage &page)
{
    return page.hasTitle ? reportbands::kTitleHeight : 0.0;
}

double firstRowTop(const ReportPage &page)
{
    return pageHeaderTop(page) + reportbands::kHeaderHeight;
}

double footerTop(const ReportGeometry &geometry)
{
    return geometry.bandHeightMm() - reportbands::kFooterHeight;
}
