// The pie-chart window TFormGP; the rules of its slices are in pieslices.h.
#pragma once

#include "overview/pieslices.h"

#include <QDate>
#include <QHash>
#include <QList>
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
