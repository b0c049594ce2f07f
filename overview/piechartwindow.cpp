#include "overview/piechartwindow.h"

#include "store/ledgerstore.h"
#include "store/money.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/named.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QHash>
#include <QLegend>
#include <QMenu>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace
{

constexpr std::array<QRgb, 12> kPalette = {0x4466A3, 0xF39C35, 0xF14C14, 0x4E97A8, 0x2B406B, 0x1D7B63,
                                           0xB3080E, 0xF2C05D, 0x5DB79E, 0x707070, 0xF3EA8D, 0xB4B4B4};

// The ledger compares text byte by byte in UTF-8, which is code point order; QString's own order
// (UTF-16 code units) differs from it for characters beyond the Basic Multilingual Plane.
bool codePointLess(const QString &a, const QString &b)
{
    return a.toUcs4() < b.toUcs4();
}

QList<PieSlice> itemSlices(const QList<ItemSum> &sums)
{
    QList<PieSlice> slices;
    slices.reserve(sums.size());
    for (const ItemSum &sum : sums)
        slices.append(PieSlice{sum.item, sum.cents, {}});
    return slices;
}

} // namespace

QColor piePaletteColour(int position)
{
    return QColor(kPalette[static_cast<std::size_t>(position) % kPalette.size()]);
}

QList<PieSlice> arrangePieSlices(QList<PieSlice> slices)
{
    std::sort(slices.begin(), slices.end(), [](const PieSlice &a, const PieSlice &b) {
        // A sum too large to tell exactly is larger than any other.
        if (a.cents.exact() != b.cents.exact()) return !a.cents.exact();
        if (a.cents.cents() != b.cents.cents()) return a.cents.cents() > b.cents.cents();
        return codePointLess(a.label, b.label);
    });
    for (int i = 0; i < slices.size(); ++i)
        slices[i].colour = piePaletteColour(i);
    return slices;
}

money::Total pieWhole(const QList<PieSlice> &slices)
{
    money::Total whole;
    for (const PieSlice &slice : slices) {
        if (slice.drawn()) whole += slice.cents;
    }
    return whole;
}

QString pieShareText(const money::Total &part, const money::Total &whole)
{
    if (!part.exact() || !whole.exact() || whole.cents() <= 0) return QString();
    // Tenths of a percent, half up, from the cents themselves.
    money::WideCents scaled = 0;
    qint64 tenths = 0;
    if (__builtin_mul_overflow(part.cents(), money::WideCents(2000), &scaled))
        tenths = qRound64(double(part.cents()) / double(whole.cents()) * 1000);
    else
        tenths = qint64((scaled + whole.cents()) / (2 * whole.cents()));
    return QStringLiteral("%1.%2%").arg(tenths / 10).arg(tenths % 10);
}

QString pieLegendText(const PieSlice &slice, const money::Total &whole)
{
    const QString share = pieShareText(slice.cents, whole);
    return money::plainText(slice.cents) + QLatin1Char(' ') + slice.label +
           (share.isEmpty() ? QString() : QStringLiteral(" (") + share + QLatin1Char(')'));
}

QString pieDescription(const QList<PieSlice> &slices)
{
    QStringList lines;
    lines.reserve(slices.size());
    for (const PieSlice &slice : slices)
        lines.append(slice.label + QLatin1Char(' ') + money::plainText(slice.cents));
    return lines.join(QLatin1Char('\n'));
}

namespace
{

QChartView *pieChart(QWidget *page, const char *viewName, const char *scrollName, const QString &title,
                     QPieSeries *series)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleBrush(Qt::black);
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    // Room around the pie for the item names on their callout lines.
    series->setPieSize(0.6);
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setShowToolTips(true);
    auto *scroll = named(new QScrollArea(page), scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *view = named(new QChartView(chart), viewName);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(title);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    scroll->setWidget(view);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return view;
}

// A chart taller than its page would centre the pie out of sight: keep it in the middle of the
// part that shows before any scrolling. visible is the page's height.
void keepPieInView(QChartView *view, QPieSeries *series, int visible)
{
    const int total = view->minimumHeight();
    if (total <= visible) {
        series->setVerticalPosition(0.5);
        return;
    }
    // The plot area starts below the title and ends above the chart's bottom margin.
    const qreal plotTop = 60;
    const qreal plotHeight = total - plotTop - 20;
    series->setVerticalPosition(std::clamp((visible / 2.0 - plotTop / 2) / plotHeight, 0.0, 0.5));
}

} // namespace

TFormGP::TFormGP(AppContext &context, QWidget *parent) : QWidget(parent, Qt::Window), m_context(context)
{
    setObjectName(QStringLiteral("FormGP"));
    setWindowTitle(QStringLiteral("收支饼图分析"));

    pgc1 = named(new QTabWidget(this), "pgc1");
    ts1 = named(new QWidget, "ts1");
    ts2 = named(new QWidget, "ts2");
    pgc1->addTab(ts1, QStringLiteral("收入饼图"));
    pgc1->addTab(ts2, QStringLiteral("支出饼图"));
    psrsSeries1 = named(new QPieSeries, "psrsSeries1");
    psrs1 = named(new QPieSeries, "psrs1");
    cht1 = pieChart(ts1, "cht1", "sbx1", QStringLiteral("收入项目"), psrsSeries1);
    cht2 = pieChart(ts2, "cht2", "sbx2", QStringLiteral("支出项目"), psrs1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgc1);

    act1 = named(new QAction(QStringLiteral("关闭(Ctrl+W)"), this), "act1");
    act1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addAction(act1);
    // Laid over the chart area rather than into the layout, so the charts keep the whole page.
    btn1 = named(new QPushButton(act1->text(), this), "btn1");
    btn1->setFocusPolicy(Qt::NoFocus);
    bindToAction(btn1, act1);

    pm1 = named(new QMenu(this), "pm1");
    N1 = named(pm1->addAction(QStringLiteral("关闭")), "N1");
    // Shown in the menu; the window's own Ctrl+W is act1's, so the two never compete for the key.
    N1->setShortcut(act1->shortcut());
    N1->setShortcutContext(Qt::WidgetShortcut);

    Prompts &prompts = m_context.prompts;
    connectGuarded(act1, &QAction::triggered, this, prompts, [this] { act1Execute(); });
    connectGuarded(N1, &QAction::triggered, this, prompts, [this] { N1Click(); });
    for (QChartView *view : {cht1, cht2}) {
        connectGuarded(view, &QWidget::customContextMenuRequested, this, prompts,
                       [this, view](const QPoint &pos) { pm1->popup(view->viewport()->mapToGlobal(pos)); });
    }
    // Nothing of one user may stay on screen for the next.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] {
        hide();
        clearCharts();
    });

    resize(774, 492);
    placeCloseButton();
}

void TFormGP::showAndLoad(QDate from, QDate to)
{
    show();
    raise();
    activateWindow();
    actLoadPicExecute(from, to);
}

void TFormGP::actLoadPicExecute(QDate from, QDate to)
{
    const int user = m_context.session.userId();
    // Both read before either chart changes, so a failed read leaves the window as it was.
    const QList<PieSlice> income =
        arrangePieSlices(itemSlices(m_context.store.itemSums(user, Income, from, to)));
    const QList<PieSlice> expense =
        arrangePieSlices(itemSlices(m_context.store.itemSums(user, Expense, from, to)));
    fill(cht1, psrsSeries1, income);
    fill(cht2, psrs1, expense);
}

void TFormGP::act1Execute()
{
    hide();
}

void TFormGP::N1Click()
{
    hide();
}

void TFormGP::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    runGuarded(m_context.prompts, this, [this] {
        placeCloseButton();
        layOutPages();
    });
}

void TFormGP::fill(QChartView *view, QPieSeries *series, const QList<PieSlice> &slices)
{
    series->clear();
    const money::Total whole = pieWhole(slices);
    QList<QPieSlice *> pieces;
    QHash<const QPieSlice *, QString> legend;
    pieces.reserve(slices.size());
    for (const PieSlice &s : slices) {
        // An item without a positive sum keeps its legend row but takes no part of the pie.
        auto *piece = new QPieSlice(s.label, s.drawn() ? s.cents.toDouble() : 0.0);
        piece->setColor(s.colour);
        piece->setPen(Qt::NoPen);
        piece->setLabelColor(Qt::black);
        piece->setLabelPosition(QPieSlice::LabelOutside);
        piece->setLabelVisible(s.drawn());
        legend.insert(piece, pieLegendText(s, whole));
        pieces.append(piece);
    }
    // Appended together: the legend then builds its rows once, in slice order.
    series->append(pieces);
    for (QLegendMarker *marker : view->chart()->legend()->markers(series)) {
        if (auto *pieMarker = qobject_cast<QPieLegendMarker *>(marker))
            pieMarker->setLabel(legend.value(pieMarker->slice()));
    }
    view->setAccessibleDescription(pieDescription(slices));
    // The legend neither wraps nor scrolls: the chart grows tall enough for every row, and its page
    // scrolls instead. A row is a line of text between the marker's margins.
    const int rowHeight = QFontMetrics(view->chart()->legend()->font()).height() + 8;
    view->setMinimumHeight(static_cast<int>(slices.size()) * rowHeight + 80);
    layOutPages();
}

void TFormGP::layOutPages()
{
    // Only the shown tab's page follows the window; the other keeps the size it had when it was
    // made until it is first shown, and its chart would be arranged, and first drawn, for that
    // size. Every page is given the shown one's place, and both charts are arranged for it.
    QWidget *shown = pgc1->currentWidget();
    for (QWidget *page : {ts1, ts2}) {
        if (page != shown) page->setGeometry(shown->geometry());
        page->layout()->activate();
    }
    const int visible = shown->height();
    for (auto [view, series] : {std::pair{cht1, psrsSeries1}, std::pair{cht2, psrs1}}) {
        auto *scroll = qobject_cast<QScrollArea *>(view->parentWidget()->parentWidget());
        if (scroll && !scroll->isVisible()) {
            // A hidden scroll area places its widget only when shown: place it now.
            view->resize(shown->width(), qMax(visible, view->minimumHeight()));
            view->chart()->resize(view->size());
        }
        keepPieInView(view, series, visible);
    }
}

void TFormGP::clearCharts()
{
    fill(cht1, psrsSeries1, {});
    fill(cht2, psrs1, {});
}

void TFormGP::placeCloseButton()
{
    const QPoint pageTopLeft = pgc1->geometry().topLeft() + QPoint(0, pgc1->tabBar()->sizeHint().height());
    btn1->adjustSize();
    btn1->move(pageTopLeft + QPoint(8, 8));
    btn1->raise();
}
