#include "overview/piechartwindow.h"

#include "base/cents.h"
#include "store/ledgerstore.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/named.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QHash>
#include <QLegend>
#include <QLineF>
#include <QMenu>
#include <QPen>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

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

CentsTotal pieWhole(const QList<PieSlice> &slices)
{
    CentsTotal whole;
    for (const PieSlice &slice : slices) {
        if (slice.drawn()) whole += slice.cents;
    }
    return whole;
}

QString pieShareText(const CentsTotal &part, const CentsTotal &whole)
{
    if (!part.exact() || !whole.exact() || whole.cents() <= 0) return QString();
    // Tenths of a percent, half up, from the cents themselves.
    WideCents scaled = 0;
    qint64 tenths = 0;
    if (__builtin_mul_overflow(part.cents(), WideCents(2000), &scaled))
        tenths = qRound64(double(part.cents()) / double(whole.cents()) * 1000);
    else
        tenths = qint64((scaled + whole.cents()) / (2 * whole.cents()));
    return QStringLiteral("%1.%2%").arg(tenths / 10).arg(tenths % 10);
}

QString pieLegendText(const PieSlice &slice, const CentsTotal &whole)
{
    const QString share = pieShareText(slice.cents, whole);
    return slice.cents.plainText() + QLatin1Char(' ') + slice.label +
           (share.isEmpty() ? QString() : QStringLiteral(" (") + share + QLatin1Char(')'));
}

QString pieDescription(const QList<PieSlice> &slices)
{
    QStringList lines;
    lines.reserve(slices.size());
    for (const PieSlice &slice : slices)
        lines.append(slice.label + QLatin1Char(' ') + slice.cents.plainText());
    return lines.join(QLatin1Char('\n'));
}

namespace
{

// A point at this distance from the centre in the direction of angle (clockwise from 12 o'clock).
QPointF towards(QPointF centre, qreal angle, qreal distance)
{
    const qreal radians = qDegreesToRadians(angle);
    return centre + QPointF(distance * std::sin(radians), -distance * std::cos(radians));
}

// Where the callout lines bend, and where the label columns start, in radii from the centre.
constexpr qreal kElbow = 1.08;
constexpr qreal kColumn = 1.22;
// Room between a callout line's end and its text, and between two labels.
constexpr qreal kGap = 3;
// How far apart the lines that go round the pie run, and how near the pie they may come (in radii).
constexpr qreal kStagger = 4;
constexpr qreal kClear = 1.03;
// How near 12 or 6 o'clock a slice's middle must be for its label to go to the other side: its
// callout line then passes above or below the pie, not across it.
constexpr qreal kSwitchAngle = 25;

// How near a line segment comes to a point.
qreal distanceToSegment(QPointF point, QPointF from, QPointF to)
{
    const QPointF along = to - from;
    const qreal length = QPointF::dotProduct(along, along);
    const qreal t =
        length > 0 ? std::clamp(QPointF::dotProduct(point - from, along) / length, 0.0, 1.0) : 0.0;
    return QLineF(point, from + t * along).length();
}

} // namespace

QList<PieLabelPlace> placePieLabels(const QList<PieLabel> &labels, QPointF centre, qreal radius,
                                    const QRectF &bounds)
{
    const qsizetype n = labels.size();
    QList<PieLabelPlace> places(n);
    auto normalised = [&](qsizetype i) {
        const qreal angle = std::fmod(labels[i].angle, 360.0);
        return angle < 0 ? angle + 360 : angle;
    };
    // How far a slice's middle is from where the sides meet, at 12 and at 6 o'clock.
    auto toOtherSide = [&](qsizetype i) {
        const qreal angle = normalised(i);
        return qMin(qMin(angle, 360 - angle), qAbs(angle - 180));
    };
    auto elbowY = [&](qsizetype i) { return towards(centre, labels[i].angle, radius * kElbow).y(); };
    std::vector<char> onRight(static_cast<size_t>(n));
    // The labels of one side, top to bottom as their slices' middles run.
    auto sideOrder = [&](bool right, qsizetype count) {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < count; ++i) {
            if (bool(onRight[size_t(i)]) == right) order.append(i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return elbowY(a) < elbowY(b); });
        return order;
    };
    auto fits = [&](bool right, qsizetype count) {
        qreal total = 0;
        for (qsizetype i : sideOrder(right, count))
            total += labels[i].size.height() + kGap;
        return total <= bounds.height() + kGap;
    };
    // Each label on its slice's side; labels near the top or the bottom of a crowded side move to
    // the other while it has room; labels are given largest slice first, so where both sides are
    // full, leaving out the last ones leaves out the smallest.
    qsizetype kept = n;
    for (;;) {
        for (qsizetype i = 0; i < n; ++i)
            onRight[size_t(i)] = normalised(i) < 180;
        // The small slices gather just before 12 o'clock: labels of slices near the top or the
        // bottom even the two sides out, so that neither column runs far from its slices.
        for (;;) {
            const qsizetype right = sideOrder(true, kept).size();
            const qsizetype left = sideOrder(false, kept).size();
            if (qAbs(right - left) <= 1) break;
            const bool crowded = right > left;
            qsizetype nearest = -1;
            for (qsizetype i : sideOrder(crowded, kept)) {
                if (nearest < 0 || toOtherSide(i) < toOtherSide(nearest)) nearest = i;
            }
            if (toOtherSide(nearest) > kSwitchAngle) break;
            onRight[size_t(nearest)] = !crowded;
        }
        for (bool crowded : {true, false}) {
            while (!fits(crowded, kept)) {
                qsizetype nearest = -1;
                for (qsizetype i : sideOrder(crowded, kept)) {
                    if (nearest < 0 || toOtherSide(i) < toOtherSide(nearest)) nearest = i;
                }
                onRight[size_t(nearest)] = !crowded;
                if (!fits(!crowded, kept)) {
                    onRight[size_t(nearest)] = crowded;
                    break;
                }
            }
        }
        if (kept == 0 || (fits(true, kept) && fits(false, kept))) break;
        --kept;
    }

    for (bool right : {true, false}) {
        const QList<qsizetype> order = sideOrder(right, kept);
        // Each label as near its slice as the one above it allows, then pushed up from the bottom.
        QList<qreal> tops(order.size());
        qreal next = bounds.top();
        for (qsizetype k = 0; k < order.size(); ++k) {
            const QSizeF size = labels[order[k]].size;
            tops[k] = qMax(elbowY(order[k]) - size.height() / 2, next);
            next = tops[k] + size.height() + kGap;
        }
        qreal limit = bounds.bottom();
        for (qsizetype k = order.size() - 1; k >= 0; --k) {
            const QSizeF size = labels[order[k]].size;
            tops[k] = qMin(tops[k], limit - size.height());
            limit = tops[k] - kGap;
        }
        const qreal side = right ? 1 : -1;
        const qreal column = centre.x() + side * radius * kColumn;
        // A straight line from the elbow to the text that would cut the pie goes round it instead,
        // above or below; those lines are set apart, the outer text taking the outer way, so that
        // each can be followed to its text.
        QList<qsizetype> over, under;
        for (qsizetype k = 0; k < order.size(); ++k) {
            const qsizetype i = order[k];
            const QPointF elbow = towards(centre, labels[i].angle, radius * kElbow);
            const QPointF end(column, tops[k] + labels[i].size.height() / 2);
            if (distanceToSegment(centre, elbow, end) < radius)
                (elbow.y() < centre.y() ? over : under).append(k);
        }
        for (qsizetype k = 0; k < order.size(); ++k) {
            const qsizetype i = order[k];
            const QSizeF size = labels[i].size;
            const qreal room = right ? bounds.right() - column - kGap : column - kGap - bounds.left();
            const qreal width = qMin(size.width(), qMax<qreal>(0, room));
            PieLabelPlace &place = places[i];
            place.shown = width > 0;
            place.text = QRectF(right ? column + kGap : column - kGap - width, tops[k], width, size.height());
            const qreal middle = tops[k] + size.height() / 2;
            const QPointF elbow = towards(centre, labels[i].angle, radius * kElbow);
            const QPointF end(column, middle);
            place.callout = QPolygonF{towards(centre, labels[i].angle, radius), elbow};
            const qsizetype above = over.indexOf(k), below = under.indexOf(k);
            if (above < 0 && below < 0) {
                place.callout << end;
                continue;
            }
            // Counted from the outermost: the top one above the pie, the bottom one below it.
            const qsizetype outer = above >= 0 ? above : under.size() - 1 - below;
            const qsizetype inner = above >= 0 ? over.size() - 1 - above : below;
            const qreal level = above >= 0
                                    ? qMax(bounds.top(), centre.y() - radius * kElbow - inner * kStagger)
                                    : qMin(bounds.bottom(), centre.y() + radius * kElbow + inner * kStagger);
            const qreal x = centre.x() + side * qMax(radius * kClear, radius * kColumn - outer * kStagger);
            place.callout << QPointF(elbow.x(), level) << QPointF(x, level) << QPointF(x, middle);
            if (x != column) place.callout << end;
        }
    }
    return places;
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
        // The labels follow the pie wherever the chart's layout puts it.
        auto *series = view == cht1 ? psrsSeries1 : psrs1;
        connectGuarded(view->chart(), &QChart::plotAreaChanged, this, prompts,
                       [this, view, series] { placeLabels(view, series); });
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
    const CentsTotal whole = pieWhole(slices);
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
        // The chart's own labels sit at the end of fixed arms and pile up over small slices: the
        // window draws them itself (placeLabels).
        piece->setLabelVisible(false);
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
        placeLabels(view, series);
    }
}

void TFormGP::placeLabels(QChartView *view, QPieSeries *series)
{
    for (QGraphicsItem *item : m_labels.take(view))
        delete item;
    QChart *chart = view->chart();
    const QRectF plot = chart->plotArea();
    if (plot.isEmpty()) return;
    const QPointF centre = plot.topLeft() + QPointF(plot.width() * series->horizontalPosition(),
                                                    plot.height() * series->verticalPosition());
    const qreal radius = series->pieSize() * qMin(plot.width(), plot.height()) / 2;
    QList<QPieSlice *> drawn;
    QList<PieLabel> labels;
    for (QPieSlice *slice : series->slices()) {
        if (slice->value() <= 0) continue;
        const QFontMetricsF metrics(slice->labelFont());
        drawn.append(slice);
        labels.append(PieLabel{slice->startAngle() + slice->angleSpan() / 2,
                               QSizeF(metrics.horizontalAdvance(slice->label()) + 1, metrics.height())});
    }
    const QList<PieLabelPlace> places = placePieLabels(labels, centre, radius, plot);
    QList<QGraphicsItem *> &items = m_labels[view];
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        if (!places[i].shown) continue;
        QPieSlice *slice = drawn[i];
        const QFontMetricsF metrics(slice->labelFont());
        auto *text = new QGraphicsSimpleTextItem(
            metrics.elidedText(slice->label(), Qt::ElideRight, places[i].text.width()), chart);
        text->setFont(slice->labelFont());
        text->setBrush(slice->labelColor());
        text->setPos(places[i].text.topLeft());
        // The whole text, for a label cut short and for whoever asks which slice it names.
        text->setToolTip(slice->label());
        text->setData(0, slice->label());
        text->setZValue(10);
        QPainterPath path;
        path.addPolygon(places[i].callout);
        auto *line = new QGraphicsPathItem(path, chart);
        line->setPen(QPen(slice->labelColor(), 1));
        line->setZValue(10);
        items << text << line;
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
