// The pie-chart window TFormGP, and the rules by which its slices are ordered and coloured.
#pragma once

#include "base/cents.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QAction;
class QGraphicsItem;
class QMenu;
class QPushButton;
class QTabWidget;
struct AppContext;

QT_BEGIN_NAMESPACE
class QChartView;
class QPieSeries;
QT_END_NAMESPACE

// One item of a pie: its text as stored, its sum in whole cents and, once arranged, its colour.
struct PieSlice {
    QString label;
    CentsTotal cents;
    QColor colour;

    // An item whose sum is not above zero, or cannot be told exactly, has a legend row but nothing
    // to draw.
    bool drawn() const { return cents.exact() && cents.cents() > 0; }
};

// The charts' twelve colours, used in turn from the first slice.
QColor piePaletteColour(int position);

// The slices in the order they are drawn: largest sum first, equal sums in the order of their item
// texts (code point by code point, as the ledger compares text), each coloured by its position.
QList<PieSlice> arrangePieSlices(QList<PieSlice> slices);

// What the pie's slices add up to: the drawn ones' sums.
CentsTotal pieWhole(const QList<PieSlice> &slices);
// A part's share of the whole in percent with one decimal, half up ("90.9%"); empty when there is
// no whole to share or a sum that cannot be told exactly.
QString pieShareText(const CentsTotal &part, const CentsTotal &whole);
// A legend row: the value, the label, then the share of the whole: "5000.00 工资 (90.9%)".
QString pieLegendText(const PieSlice &slice, const CentsTotal &whole);
// What a screen reader is given for a chart: one "label value" line per slice, in slice order.
QString pieDescription(const QList<PieSlice> &slices);

// An outside label of a pie slice: where the slice's middle points, in degrees clockwise from 12
// o'clock, and the size of its text.
struct PieLabel {
    qreal angle = 0;
    QSizeF size;
};

// Where a label is drawn: the rectangle of its text (narrower than the text where the room beside
// the pie is, the text then cut short) and its callout line, from the pie's edge out to the text.
struct PieLabelPlace {
    bool shown = false;
    QRectF text;
    QPolygonF callout;
};

// Places a pie's labels inside bounds, each beside the pie on the side its slice points to, in the
// order of their slices around that side, spread up and down along their callout lines where they
// would overlap. The labels come largest slice first: when one side cannot hold all of its labels,
// the labels of the smallest slices are left out until it can.
QList<PieLabelPlace> placePieLabels(const QList<PieLabel> &labels, QPointF centre, qreal radius,
                                    const QRectF &bounds);

// The analysis window: income and expense of the overview's range per category item.
class TFormGP : public QWidget
{
    Q_OBJECT
public:
    explicit TFormGP(AppContext &context, QWidget *parent = nullptr);

    // What "收支分析" does: shows the window without waiting (or brings it forward), then fills both
    // charts for the logged-in user over [from, to]. A database error propagates to the caller's
    // error report; the window then stays open with whatever it showed before.
    void showAndLoad(QDate from, QDate to);
    // Refills both series from the logged-in user's entries in [from, to].
    void actLoadPicExecute(QDate from, QDate to);
    // Hides the window; it keeps its charts and its selected tab.
    void act1Execute();
    void N1Click();

    QTabWidget *pgc1;
    QWidget *ts1, *ts2;
    QChartView *cht1, *cht2;
    QPieSeries *psrsSeries1; // income
    QPieSeries *psrs1;       // expense
    QPushButton *btn1;
    QAction *act1;
    QMenu *pm1;
    QAction *N1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill(QChartView *view, QPieSeries *series, const QList<PieSlice> &slices);
    void clearCharts();
    void placeCloseButton();
    // Gives both tabs' pages the shown page's size and arranges both charts for it.
    void layOutPages();
    // Draws the slices' labels and callout lines where placePieLabels puts them.
    void placeLabels(QChartView *view, QPieSeries *series);

    AppContext &m_context;
    // The labels and callout lines drawn on each chart, made anew with every placement.
    QHash<const QChartView *, QList<QGraphicsItem *>> m_labels;
};
