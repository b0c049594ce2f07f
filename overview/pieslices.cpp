#include "overview/pieslices.h"

#include <QLineF>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
    // Unsigned, where twice a whole near the top of 128 bits still fits; beyond, the ratio of doubles
    // is as good as a tenth of a percent needs.
    __extension__ typedef unsigned __int128 Wide;
    const Wide wholeCents = Wide(whole.cents());
    Wide scaled = 0, rounded = 0;
    qint64 tenths = 0;
    if (part.cents() < 0 || __builtin_mul_overflow(Wide(part.cents()), Wide(2000), &scaled) ||
        __builtin_add_overflow(scaled, wholeCents, &rounded))
        tenths = qRound64(double(part.cents()) / double(whole.cents()) * 1000);
    else
        tenths = qint64(rounded / (2 * wholeCents));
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
