/*
 * Reads the logged-in user's sums for a range, builds an expense table and an income table from
 * them, fills one table view per tab, and draws a chart for the tab in view. load sets the range,
 * rebuilds both tables and drops the cached year-earlier tables before filling and drawing.
 * drawChart runs again on each tab change and each toggle of 同比; with 同比 it first gets the
 * year-earlier pairs through yearPairs, which reads that range once per load. Each draw swaps in a
 * fresh chart and then fills it with either stacked bars by item or this year's bars beside last
 * year's. The exports write the shown tab's table, or an image of the chart as it stands, to a
 * path the user picks.
 */
#include "trends/trendwindow.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "overview/pieslices.h"
#include "store/ledgerstore.h"
#include "store/programfiles.h"
#include "trends/trendexport.h"
#include "trends/trendsums.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace
{

// Builds the read-only table used by both tabs: whole rows are selected and there are no row
// numbers.
QTableWidget *tableView(const char *name, const QString &accessible)
{
    auto *view = named(new QTableWidget, name);
    view->setAccessibleName(accessible);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->setAlternatingRowColors(true);
    return view;
}

// Any type other than Income is worded as 支出.
QString typeWord(int type)
{
    return type == Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

// The colour of a column: the pie's colours in turn, and grey for 其他.
QColor columnColour(const TrendTable &table, int column)
{
    // Matched by text, so 其他 is grey wherever it stands; every other column takes the palette
    // colour of its index.
    if (table.columns.at(column) == kTrendOther) return QColor(0x909090);
    return piePaletteColour(column);
}

// A value axis from the lowest to the highest value, 0 always in sight.
QValueAxis *valueAxis(double low, double high)
{
    auto *axis = new QValueAxis;
    // The bottom is low, capped at 0 or below. The top is high plus 5%, or 1 when high is not
    // above 0, so the range never has zero width. For example, low -30 and high 200 give -30 to
    // 210, and all zeros give 0 to 1, before applyNiceNumbers widens the ends to round steps.
    axis->setRange(std::min(low, 0.0), std::max(high, 0.0) > 0 ? std::max(high, 0.0) * 1.05 : 1.0);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

QChart *newChart()
{
    auto *chart = new QChart;
    // Animation is off, and the legend font is 80% of its default size.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    // Twelve items, 其他 and the total in a column beside a chart of a few hundred pixels.
    QFont font = chart->legend()->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    chart->legend()->setFont(font);
    return chart;
}

// Up to two years of months each have a name under their bars and their change above them.
constexpr int kNamedMonths = 24;

// The months under the bars: each named up to two years of them (turned upright beyond a year, as
// they would overlap side by side), beyond that only the years, each under its months.
QAbstractAxis *monthAxis(const QList<QDate> &months)
{
    // With up to 24 months, every month gets a category label. The bars sit at the indices 0 to
    // n-1 in the same order.
    if (months.size() <= kNamedMonths) {
        auto *axis = new QBarCategoryAxis;
        for (const QDate &month : months)
            axis->append(trendMonthText(month));
        // More than 12 names are turned upright, so 13 to 24 months still fit.
        if (months.size() > 12) axis->setLabelsAngle(-90);
        return axis;
    }
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    // Bars centre on the integers 0 to n-1, so the range -0.5 to n-0.5 covers every bar, and each
    // year's band runs from the previous boundary to its own.
    axis->setStartValue(-0.5);
    axis->setRange(-0.5, double(months.size()) - 0.5);
    for (int i = 0; i < months.size(); ++i) {
        // A year's label ends at i+0.5, the right edge of its last month. For 26 months running
        // from a November to the December two years on, the boundaries fall at 1.5, 13.5 and 25.5,
        // and each year's number is centred in its band.
        if (i + 1 == months.size() || months.at(i + 1).year() != months.at(i).year())
            axis->append(QString::number(months.at(i).year()), i + 0.5);
    }
    return axis;
}

} // namespace

// Only builds the widgets, layouts and connections; nothing is read until load is called. The
// dialog deletes itself when closed.
TFormTrend::TFormTrend(AppContext &context, QWidget *mainWindow) : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormTrend"));
    setWindowTitle(QStringLiteral("收支趋势"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    lblTrendRange = named(new QLabel, "lblTrendRange");
    chkTrendYoY = named(new QCheckBox(QStringLiteral("同比(&Y)")), "chkTrendYoY");
    chkTrendYoY->setAccessibleName(QStringLiteral("同比：每月与上年同月对比"));
    cbbTrendEncoding = named(new QComboBox, "cbbTrendEncoding");
    // Each item's data is a TrendCsvEncoding held as an int; the CSV export reads it back from the
    // current item.
    cbbTrendEncoding->addItem(QStringLiteral("UTF-8（带BOM）"), int(TrendCsvEncoding::Utf8WithBom));
    cbbTrendEncoding->addItem(QStringLiteral("GB18030"), int(TrendCsvEncoding::Gb18030));
    lblTrendEncoding = named(new QLabel(QStringLiteral("CSV编码(&E)：")), "lblTrendEncoding");
    // The buddy lets the &E shortcut in the label's text move focus to the combo box.
    lblTrendEncoding->setBuddy(cbbTrendEncoding);
    btnTrendCsv =
        namedButton(QStringLiteral("导出CSV..."), "btnTrendCsv", QStringLiteral("把表格导出为CSV文件"));
    btnTrendXlsx = namedButton(QStringLiteral("导出Excel..."), "btnTrendXlsx",
                               QStringLiteral("把表格导出为Excel工作簿"));
    btnTrendPng =
        namedButton(QStringLiteral("导出图片..."), "btnTrendPng", QStringLiteral("把图表导出为PNG图片"));
    btnTrendClose = namedButton(QStringLiteral("关闭"), "btnTrendClose", QStringLiteral("关闭"));

    tabTrend = named(new QTabWidget, "tabTrend");
    tabTrend->setAccessibleName(QStringLiteral("支出和收入"));
    tabTrendOut = named(new QWidget, "tabTrendOut");
    tabTrendIn = named(new QWidget, "tabTrendIn");
    tblTrendOut = tableView("tblTrendOut", QStringLiteral("每月支出"));
    tblTrendIn = tableView("tblTrendIn", QStringLiteral("每月收入"));
    // Each tab page holds only its table, flush with the page edges.
    for (auto [page, view] : {std::pair{tabTrendOut, tblTrendOut}, std::pair{tabTrendIn, tblTrendIn}}) {
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(view);
    }
    tabTrend->addTab(tabTrendOut, QStringLiteral("支出"));
    tabTrend->addTab(tabTrendIn, QStringLiteral("收入"));

    chartTrend = named(new QChartView(newChart()), "chartTrend");
    chartTrend->setRenderHint(QPainter::Antialiasing);
    chartTrend->setAccessibleName(QStringLiteral("收支趋势图"));
    chartTrend->setMinimumHeight(220);

    // The table sits above the chart. Neither pane can be collapsed, and they start 240 and 420
    // pixels high.
    auto *splitter = named(new QSplitter(Qt::Vertical), "splTrend");
    splitter->addWidget(tabTrend);
    splitter->addWidget(chartTrend);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({240, 420});

    auto *top = new QHBoxLayout;
    top->addWidget(lblTrendRange, 1);
    top->addWidget(chkTrendYoY);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblTrendEncoding);
    buttons->addWidget(cbbTrendEncoding);
    buttons->addWidget(btnTrendCsv);
    buttons->addWidget(btnTrendXlsx);
    buttons->addWidget(btnTrendPng);
    buttons->addStretch();
    buttons->addWidget(btnTrendClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connectGuarded(btnTrendCsv, &QPushButton::clicked, this, prompts, [this] { btnTrendCsvClick(); });
    connectGuarded(btnTrendXlsx, &QPushButton::clicked, this, prompts, [this] { btnTrendXlsxClick(); });
    connectGuarded(btnTrendPng, &QPushButton::clicked, this, prompts, [this] { btnTrendPngClick(); });
    connectGuarded(btnTrendClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // Only the chart depends on the tab, because load fills both tables; a tab change just
    // redraws.
    connectGuarded(tabTrend, &QTabWidget::currentChanged, this, prompts, [this] { drawChart(); });
    connectGuarded(chkTrendYoY, &QCheckBox::toggled, this, prompts, [this] {
        try {
            drawChart();
        } catch (...) {
            // The year earlier could not be read: the chart stays as it was, and so does the box.
            const QSignalBlocker blocker(chkTrendYoY);
            chkTrendYoY->toggle();
            throw;
        }
    });
    // The sums are the user's: the window closes at the log-out, whatever starts it (a restore by
    // another copy included).
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    // Window-modal, so the main window takes no input while this is open.
    setWindowModality(Qt::WindowModal);
    resize(900, 720);
}

void TFormTrend::load(QDate from, QDate to)
{
    // One read serves both record types. It comes before any member changes, so a throw leaves the
    // old range and tables in place.
    const QList<MonthItemSum> sums =
        readMonthItemSums(m_context.store.database(), m_context.session.userId(), from, to);
    m_from = from;
    m_to = to;
    m_expense = buildTrendTable(sums, Expense, from, to);
    m_income = buildTrendTable(sums, Income, from, to);
    // Clearing the cache makes the next 同比 draw read the year before the new range.
    m_earlier.reset();
    // Both tables are built over the same from and to, so the expense table's month count holds
    // for income too.
    lblTrendRange->setText(QStringLiteral("%1 至 %2，共%3个月")
                               .arg(dates::shortText(from), dates::shortText(to))
                               .arg(m_expense.months.size()));
    // Both tabs are filled now, so switching tabs needs only a chart redraw.
    fillTable(tblTrendOut, m_expense);
    fillTable(tblTrendIn, m_income);
    drawChart();
}

const TrendTable &TFormTrend::table(int type) const
{
    // Any type but Income gives the expense table.
    return type == Income ? m_income : m_expense;
}

int TFormTrend::shownType() const
{
    return tabTrend->currentWidget() == tabTrendIn ? Income : Expense;
}

QList<TrendYearPair> TFormTrend::yearPairs()
{
    if (!m_earlier) {
        // Both ends move back a year, so a range that starts or ends partway through a month is
        // compared with the same days a year earlier. QDate::addYears moves 29 February to the
        // 28th.
        const QDate from = m_from.addYears(-1), to = m_to.addYears(-1);
        const QList<MonthItemSum> sums =
            readMonthItemSums(m_context.store.database(), m_context.session.userId(), from, to);
        // The cache is set only after the read and both builds succeed, so a failed read leaves it
        // empty, and the next 同比 draw tries again. first holds expense and second holds income.
        m_earlier.emplace(buildTrendTable(sums, Expense, from, to), buildTrendTable(sums, Income, from, to));
    }
    const int type = shownType();
    return pairWithYearEarlier(table(type), type == Income ? m_earlier->second : m_earlier->first);
}

void TFormTrend::fillTable(QTableWidget *view, const TrendTable &table)
{
    // The first row of texts is the heading; every later row becomes a table row, so the row count
    // is one less than the number of texts.
    const QList<QStringList> texts = trendTableTexts(table);
    const QStringList &heading = texts.first();
    view->clear();
    view->setColumnCount(int(heading.size()));
    view->setRowCount(int(texts.size()) - 1);
    view->setHorizontalHeaderLabels(heading);
    QFont bold = view->font();
    bold.setBold(true);
    const int summaryRows = 2;
    for (int r = 1; r < texts.size(); ++r) {
        const QStringList &row = texts.at(r);
        // The last two rows are 月平均 and 合计, as trendTableTexts places them. They are bold, and
        // every column after the month name is right-aligned.
        const bool summary = r >= texts.size() - summaryRows;
        for (int c = 0; c < row.size(); ++c) {
            auto *cell = new QTableWidgetItem(row.at(c));
            if (c > 0) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (summary) cell->setFont(bold);
            view->setItem(r - 1, c, cell);
        }
    }
    // Column widths follow the new texts each time a table is filled.
    view->resizeColumnsToContents();
}

void TFormTrend::drawChart()
{
    // Read before anything is taken off the chart, so that a failed read leaves it whole.
    const bool yearOnYear = chkTrendYoY->isChecked();
    const QList<TrendYearPair> pairs = yearOnYear ? yearPairs() : QList<TrendYearPair>();
    // A chart of its own each time: axes taken off a chart that was drawn leave their labels behind.
    QChart *previous = chartTrend->chart();
    chartTrend->setChart(newChart());
    // setChart releases the old chart rather than deleting it, so it is deleted here once control
    // returns to the event loop.
    previous->deleteLater();
    const TrendTable &shown = table(shownType());
    if (yearOnYear)
        drawYearOnYear(shown, pairs);
    else
        drawStacked(shown);
}

void TFormTrend::drawStacked(const TrendTable &table)
{
    QChart *chart = chartTrend->chart();
    chart->setTitle(QStringLiteral("每月%1（按项目）").arg(typeWord(table.type)));
    auto *bars = new QStackedBarSeries;
    QList<QBarSet *> sets;
    // There is one bar set per column, with a value for every month; a month with no entry of that
    // column stacks 0.
    for (int c = 0; c < table.columns.size(); ++c) {
        auto *set = new QBarSet(table.columns.at(c));
        QList<qreal> values;
        values.reserve(table.months.size());
        for (const TrendMonth &month : table.months)
            values.append(month.cells.at(c) ? month.cells.at(c)->toDouble() : 0.0);
        set->append(values);
        set->setColor(columnColour(table, c));
        set->setBorderColor(Qt::transparent);
        sets.append(set);
    }
    bars->append(sets);
    auto *line = new QLineSeries;
    line->setName(QStringLiteral("合计"));
    QList<QDate> months;
    QStringList description;
    double low = 0, high = 0;
    for (int i = 0; i < table.months.size(); ++i) {
        const TrendMonth &month = table.months.at(i);
        months.append(month.month);
        description.append(trendMonthText(month.month) + QLatin1Char(' ') + month.total.plainText());
        // Each point's x is the month's index, which is the same position as that month's bars.
        line->append(i, month.total.toDouble());
        double up = 0, down = 0;
        for (const std::optional<CentsTotal> &cell : month.cells) {
            const double value = cell ? cell->toDouble() : 0.0;
            (value > 0 ? up : down) += value;
        }
        low = std::min({low, down, month.total.toDouble()});
        high = std::max({high, up, month.total.toDouble()});
    }
    chart->addSeries(bars);
    chart->addSeries(line);
    // After addSeries, which gives a line the theme's colour.
    line->setPen(QPen(Qt::black, 2));
    QAbstractAxis *x = monthAxis(months);
    QValueAxis *y = valueAxis(low, high);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries *series :
         {static_cast<QAbstractSeries *>(bars), static_cast<QAbstractSeries *>(line)}) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // Screen readers get one line per month: its name and its total.
    chartTrend->setAccessibleDescription(description.join(QLatin1Char('\n')));
}

void TFormTrend::drawYearOnYear(const TrendTable &table, const QList<TrendYearPair> &pairs)
{
    QChart *chart = chartTrend->chart();
    chart->setTitle(QStringLiteral("每月%1同比").arg(typeWord(table.type)));
    auto *now = new QBarSet(QStringLiteral("本期"));
    auto *before = new QBarSet(QStringLiteral("上年同期"));
    now->setColor(piePaletteColour(0));
    before->setColor(piePaletteColour(1));
    // The change as a point of its own above each month that has one, on an axis in percent.
    auto *changes = new QScatterSeries;
    changes->setName(QStringLiteral("同比变化（%）"));
    changes->setMarkerSize(8);
    changes->setPointLabelsFormat(QStringLiteral("@yPoint%"));
    // Beyond two years of months the labels would cover each other and the bars: the axis tells.
    changes->setPointLabelsVisible(pairs.size() <= kNamedMonths);
    changes->setPointLabelsClipping(false);
    QList<QDate> months;
    QStringList description;
    double low = 0, high = 0, lowChange = 0, highChange = 0;
    for (int i = 0; i < pairs.size(); ++i) {
        const TrendYearPair &pair = pairs.at(i);
        const double current = pair.current.toDouble();
        // A month with no entry a year earlier is drawn as a bar of 0; the description and the
        // change text still show it as missing.
        const double earlier = pair.earlier ? pair.earlier->toDouble() : 0.0;
        now->append(current);
        before->append(earlier);
        low = std::min({low, current, earlier});
        high = std::max({high, current, earlier});
        if (pair.changeTenths) {
            // The change is held in tenths of a percent, so 125 is plotted as 12.5. A month
            // without a change gets no point.
            const double percent = double(*pair.changeTenths) / 10;
            changes->append(i, percent);
            lowChange = std::min(lowChange, percent);
            highChange = std::max(highChange, percent);
        }
        months.append(pair.month);
        description.append(QStringLiteral("%1 本期 %2 上年同期 %3 变化 %4")
                               .arg(trendMonthText(pair.month), pair.current.plainText(),
                                    pair.earlier ? pair.earlier->plainText() : QStringLiteral("无"),
                                    trendChangeText(pair)));
    }
    auto *bars = new QBarSeries;
    bars->append(QList<QBarSet *>{now, before});
    chart->addSeries(bars);
    chart->addSeries(changes);
    // The colour is set after addSeries, because adding a series applies the theme's colour to it.
    changes->setColor(Qt::black);
    QAbstractAxis *x = monthAxis(months);
    QValueAxis *y = valueAxis(low, high);
    // The percent axis is on the right and always includes 0, as the value axis does. Only the
    // change points are attached to it.
    QValueAxis *percent = valueAxis(lowChange, highChange);
    percent->setTitleText(QStringLiteral("%"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(percent, Qt::AlignRight);
    bars->attachAxis(x);
    bars->attachAxis(y);
    changes->attachAxis(x);
    changes->attachAxis(percent);
    chartTrend->setAccessibleDescription(description.join(QLatin1Char('\n')));
}

QString TFormTrend::exportPath(const QString &filter, const QString &suffix)
{
    QString path = m_context.prompts.saveFileName(this, filter);
    // An empty path means the dialog was cancelled, and it is passed back unchanged.
    if (path.isEmpty()) return path;
    // The suffix is added only when the name has none. For example, "趋势" becomes "趋势.csv", while
    // "a.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    // The check runs on the final path, suffix included, and refusal throws instead of returning.
    if (isProgramFile(m_context.dir, path)) throw AppError(programFileRefusal(path));
    return path;
}

void TFormTrend::exported(const QString &path)
{
    m_context.prompts.message(this, QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)));
}

void TFormTrend::btnTrendCsvClick()
{
    const QString path = exportPath(QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty()) return;
    // Only the shown tab's table is written, in the encoding chosen in the combo box.
    exportTrendCsv(table(shownType()), TrendCsvEncoding(cbbTrendEncoding->currentData().toInt()), path);
    exported(path);
}

void TFormTrend::btnTrendXlsxClick()
{
    const QString path = exportPath(QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    exportTrendXlsx(table(shownType()), path);
    exported(path);
}

void TFormTrend::btnTrendPngClick()
{
    const QString path = exportPath(QStringLiteral("PNG 图像 (*.png)"), QStringLiteral("png"));
    if (path.isEmpty()) return;
    // The image is the chart view grabbed at its current on-screen size, 同比 or not.
    exportTrendPng(chartTrend->grab().toImage(), path);
    exported(path);
}
