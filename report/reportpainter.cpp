#include "report/reportpainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace reportfonts
{

namespace
{

QFont face(const QString &family, const QString &fallback, double points)
{
    QFont font(family);
    font.setFamilies({family, fallback});
    font.setPointSizeF(points);
    // Glyph advances at printer resolution, not snapped to screen pixels, so every device lays a
    // line out alike.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

} // namespace

QFont song(double points)
{
    return face(QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei"), points);
}

QFont hei(double points)
{
    return face(QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN"), points);
}

QFont arial(double points)
{
    return face(QStringLiteral("Liberation Sans"), QStringLiteral("AR PL UMing CN"), points);
}

} // namespace reportfonts

namespace
{

const QColor kHeadingFill(0xFF, 0xDA, 0x46);
const QColor kShadedFill(0xF4, 0xF4, 0xF4);
// The inner gap of a cell between its frame and its text.
constexpr double kGapMm = 0.5;
constexpr double kFrameMm = 0.2;

enum Slot {
    SlotTotals,
    SlotHeading,
    SlotRange,
    SlotColumnTitles,
    SlotRows = SlotColumnTitles + ReportColumnCount,
};

class PagePainter
{
public:
    PagePainter(QPainter &painter, double pxPerMm, QPointF origin)
        : m_painter(painter), m_k(pxPerMm), m_origin(origin),
          m_dpi(painter.device() ? painter.device()->logicalDpiY() : 96), m_framePen(Qt::black)
    {
        m_framePen.setWidthF(std::max(1.0, kFrameMm * m_k));
        m_framePen.setJoinStyle(Qt::MiterJoin);
    }

    QRectF toDevice(const QRectF &mm) const
    {
        return QRectF(m_origin.x() + mm.x() * m_k, m_origin.y() + mm.y() * m_k, mm.width() * m_k,
                      mm.height() * m_k);
    }

    void setFont(QFont font)
    {
        // Point sizes scale with the zoom: the device's own dpi maps points to its pixels.
        font.setPointSizeF(font.pointSizeF() * m_k * 25.4 / m_dpi);
        m_painter.setFont(font);
    }

    void fill(const QRectF &mm, const QColor &colour) { m_painter.fillRect(toDevice(mm), colour); }

    // Frames and texts each take one pen for the whole page rather than switching cell by cell.
    void framePen()
    {
        m_painter.setPen(m_framePen);
        m_painter.setBrush(Qt::NoBrush);
    }
    void frame(const QRectF &mm) { m_painter.drawRect(toDevice(mm)); }
    void textPen() { m_painter.setPen(Qt::black); }

    // A text in its cell, inside the gap. No text is measured first: QPainter clips a text that
    // does not fit to the rectangle it is drawn in, so measuring each cell to clip it to the cell
    // as well cost as much as the drawing and never changed a pixel.
    void text(const QRectF &mm, int flags, const QString &text)
    {
        if (text.isEmpty()) return;
        m_painter.drawText(toDevice(mm.adjusted(kGapMm, 0, -kGapMm, 0)),
                           flags | Qt::TextIncludeTrailingSpaces, text);
    }

private:
    QPainter &m_painter;
    double m_k;
    QPointF m_origin;
    int m_dpi;
    QPen m_framePen;
};

QRectF shifted(const QRectF &rect, double left, double top)
{
    return rect.translated(left, top);
}

QRectF columnRect(double left, double top, int column)
{
    return QRectF(left + reportbands::kColumnLeft[column], top, reportbands::kColumnWidth[column],
                  reportbands::kRowHeight);
}

const int kCellAlign[ReportColumnCount] = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight,
                                           Qt::AlignHCenter};

} // namespace

void paintReportPage(QPainter &painter, const ReportData &data, const ReportPage &page,
                     const ReportGeometry &geometry, double pxPerMm, QPointF origin)
{
    using namespace reportbands;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The bands are painted in their own millimetres from the top left inside the margins, scaled
    // to the room the margins leave.
    const double scale = geometry.bandScale();
    // Whatever a text or a frame may overhang, nothing reaches beyond the margins.
    painter.setClipRect(QRectF(origin.x() + geometry.marginsMm.left() * pxPerMm,
                               origin.y() + geometry.marginsMm.top() * pxPerMm,
                               geometry.contentWidthMm() * pxPerMm, geometry.contentHeightMm() * pxPerMm),
                        Qt::IntersectClip);
    PagePainter p(painter, pxPerMm * scale,
                  origin + QPointF(geometry.marginsMm.left(), geometry.marginsMm.top()) * pxPerMm);

    // The page is painted in layers, each with one pen or font: the fills, then every frame, then
    // the texts face by face. Fills never cover a frame or a text painted after them, and a text
    // stays inside its cell, so the page looks as it did painted cell by cell.
    const double header = pageHeaderTop(page);
    const double titlesTop = header + kColumnTop;
    const double rowsTop = firstRowTop(page);
    for (int c = 0; c < ReportColumnCount; ++c)
        p.fill(columnRect(0, titlesTop, c), kHeadingFill);
    for (int i = 0; i < page.rowCount; ++i) {
        // Rows are counted from 1 over the whole report; the even ones are shaded.
        if ((page.firstRow + i) % 2 == 1)
            p.fill(QRectF(0, rowsTop + i * kRowHeight, kBandWidth, kRowHeight), kShadedFill);
    }

    p.framePen();
    for (int c = 0; c < ReportColumnCount; ++c)
        p.frame(columnRect(0, titlesTop, c));
    for (int i = 0; i < page.rowCount; ++i) {
        for (int c = 0; c < ReportColumnCount; ++c)
            p.frame(columnRect(0, rowsTop + i * kRowHeight, c));
    }

    p.textPen();
    p.setFont(reportfonts::song());
    if (page.hasTitle) p.text(kTotalsRect, Qt::AlignLeft | Qt::AlignVCenter, data.totalsText());
    p.text(shifted(kRangeRect, 0, header), Qt::AlignCenter, data.rangeText());
    p.text(shifted(kFooterRect, 0, footerTop(geometry)), Qt::AlignCenter, reportFooterText(page.number));
    p.setFont(reportfonts::hei());
    p.text(shifted(kHeadingRect, 0, header), Qt::AlignHCenter | Qt::AlignTop, kReportHeading);
    p.setFont(reportfonts::arial());
    for (int c = 0; c < ReportColumnCount; ++c)
        p.text(columnRect(0, titlesTop, c), Qt::AlignCenter, kReportColumnTitles[c]);
    for (int i = 0; i < page.rowCount; ++i) {
        for (int c = 0; c < ReportColumnCount; ++c)
            p.text(columnRect(0, rowsTop + i * kRowHeight, c), kCellAlign[c] | Qt::AlignVCenter,
                   data.cellText(page.firstRow + i, c));
    }
    painter.restore();
}

QRectF rowCellRectMm(const ReportPage &page, const ReportGeometry &geometry, int row, int column)
{
    return geometry.toPaper(
        columnRect(0, firstRowTop(page) + (row - page.firstRow) * reportbands::kRowHeight, column));
}

namespace
{

// The text in a slot of a page and where it lies; an empty text for a slot the page lacks.
QString slotText(const ReportData &data, const ReportPage &page, const ReportGeometry &geometry, int slot,
                 QRectF &rect)
{
    using namespace reportbands;
    const double header = pageHeaderTop(page);
    if (slot == SlotTotals) {
        rect = geometry.toPaper(kTotalsRect);
        return page.hasTitle ? data.totalsText() : QString();
    }
    if (slot == SlotHeading) {
        rect = geometry.toPaper(shifted(kHeadingRect, 0, header));
        return kReportHeading;
    }
    if (slot == SlotRange) {
        rect = geometry.toPaper(shifted(kRangeRect, 0, header));
        return data.rangeText();
    }
    if (slot < SlotRows) {
        rect = geometry.toPaper(columnRect(0, header + kColumnTop, slot - SlotColumnTitles));
        return kReportColumnTitles[slot - SlotColumnTitles];
    }
    const int cell = slot - SlotRows;
    if (cell < page.rowCount * ReportColumnCount) {
        const int row = page.firstRow + cell / ReportColumnCount;
        rect = rowCellRectMm(page, geometry, row, cell % ReportColumnCount);
        return data.cellText(row, cell % ReportColumnCount);
    }
    rect = geometry.toPaper(shifted(kFooterRect, 0, footerTop(geometry)));
    return reportFooterText(page.number);
}

} // namespace

ReportMark findInReport(const ReportData &data, const QList<ReportPage> &pages,
                        const ReportGeometry &geometry, const QString &text, ReportFindPosition &from)
{
    if (text.isEmpty()) return {};
    for (int p = std::max(0, from.page); p < pages.size(); ++p) {
        const ReportPage &page = pages.at(p);
        const int slotCount = SlotRows + page.rowCount * ReportColumnCount + 1;
        for (int s = p == from.page ? from.slot : 0; s < slotCount; ++s) {
            QRectF rect;
            if (slotText(data, page, geometry, s, rect).contains(text, Qt::CaseInsensitive)) {
                from = ReportFindPosition{p, s + 1};
                return ReportMark{p, rect};
            }
        }
    }
    from = ReportFindPosition{static_cast<int>(pages.size()), 0};
    return {};
}
