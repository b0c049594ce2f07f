// The window 收支趋势: the overview's range month by month, per item, as a table and a chart.
#pragma once

#include "trends/trendtable.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
struct AppContext;

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

class TFormTrend : public QDialog
{
    Q_OBJECT
public:
    TFormTrend(AppContext &context, QWidget *mainWindow);

    // Reads the logged-in user's sums of [from, to] (one grouped statement for both record types)
    // and shows both tables and the chart of the shown tab. A read that fails leaves the window as
    // it was and propagates.
    void load(QDate from, QDate to);

    // The table of a record type as read by the last load.
    const TrendTable &table(int type) const;
    // The shown tab's months beside a year earlier; read on the first use after a load.
    QList<TrendYearPair> yearPairs();

    QLabel *lblTrendRange;
    QTabWidget *tabTrend;
    QWidget *tabTrendOut, *tabTrendIn;
    QTableWidget *tblTrendOut, *tblTrendIn;
    QChartView *chartTrend;
    QCheckBox *chkTrendYoY;
    QLabel *lblTrendEncoding;
    QComboBox *cbbTrendEncoding;
    QPushButton *btnTrendCsv, *btnTrendXlsx, *btnTrendPng, *btnTrendClose;

    void btnTrendCsvClick();
    void btnTrendXlsxClick();
    void btnTrendPngClick();

private:
    // The record type of the shown tab.
    int shownType() const;
    void fillTable(QTableWidget *view, const TrendTable &table);
    // The chart of the shown tab: stacked bars by item with the month's total as a line, or with
    // 同比 each month's total beside the same month's a year earlier.
    void drawChart();
    void drawStacked(const TrendTable &table);
    void drawYearOnYear(const TrendTable &table, const QList<TrendYearPair> &pairs);
    // The file the user chose for an export with its suffix; empty when cancelled. Refuses the
    // program's own files.
    QString exportPath(const QString &filter, const QString &suffix);
    void exported(const QString &path);

    AppContext &m_context;
    QDate m_from, m_to;
    TrendTable m_expense, m_income;
    // The same tables a year earlier, read when 同比 is first shown after a load.
    std::optional<std::pair<TrendTable, TrendTable>> m_earlier;
};
