/*
 * Draws five small white figures on a dark grey ground into 16 × 20 images and hands them out by
 * index, as images or as icons. render makes one image per index, choosing its figure with a
 * switch. image builds all five on its first call into a static array and hands out copies. icon
 * wraps the image that image returns in a pixmap-backed icon.
 */
#include "lists/rowicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rowicons
{
namespace
{

// Also paints over part of the pencil's body in drawPencil, so that spot takes the ground colour.
const QColor kBackground(0x4a, 0x4a, 0x4a);

void drawCart(QPainter &p)
{
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // handle, then the basket as a trapezoid, then the wheels
    p.drawPolyline(QPolygonF({QPointF(1.5, 5.5), QPointF(3.5, 5.5), QPointF(5.5, 13.5), QPointF(13, 13.5)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(4.5, 7.5), QPointF(14.5, 7.5), QPointF(13, 11.5), QPointF(5.5, 11.5)}));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(6.5, 15.8), 1.5, 1.5);
    p.drawEllipse(QPointF(12, 15.8), 1.5, 1.5);
}

void drawSmile(QPainter &p)
{
    p.setPen(QPen(Qt::white, 1.3));
    p.drawEllipse(QPointF(8, 10), 6.2, 6.2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(5.8, 8.3), 1.1, 1.3);
    p.drawEllipse(QPointF(10.2, 8.3), 1.1, 1.3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at −20° and sweeping −140° clockwise ends at −160°, so the arc runs along the lower
    // half of its rectangle.
    p.drawArc(QRectF(4.5, 7.5, 7, 6), -20 * 16, -140 * 16);
}

void drawCross(QPainter &p)
{
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 5.5), QPointF(12.5, 14.5));
    p.drawLine(QPointF(12.5, 5.5), QPointF(3.5, 14.5));
}

void drawPencil(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // the body along the diagonal, its sharpened tip at the lower left
    p.drawPolygon(QPolygonF({QPointF(11.5, 3.5), QPointF(14, 6), QPointF(6, 14), QPointF(3.5, 11.5)}));
    p.drawPolygon(QPolygonF({QPointF(3, 12.5), QPointF(5, 14.5), QPointF(1.8, 15.7)}));
    p.setBrush(kBackground);
    // The quad is filled with the background colour over the white body, so it shows as a gap in
    // the figure.
    p.drawPolygon(QPolygonF({QPointF(10.6, 5.2), QPointF(11.4, 6), QPointF(10.7, 6.7), QPointF(9.9, 5.9)}));
}

void drawClock(QPainter &p)
{
    p.setPen(QPen(Qt::white, 1.3));
    p.drawEllipse(QPointF(8, 10), 6.2, 6.2);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 10), QPointF(8, 5.8));
    p.drawLine(QPointF(8, 10), QPointF(11, 11.5));
}

QImage render(int index)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // The ground is filled before the painter opens, so every figure is drawn over it.
    image.fill(kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An index that matches no case leaves the image as plain background.
    switch (index) {
    case Cart:
        drawCart(p);
        break;
    case Smile:
        drawSmile(p);
        break;
    case Cross:
        drawCross(p);
        break;
    case Pencil:
        drawPencil(p);
        break;
    case Clock:
        drawClock(p);
        break;
    }
    return image;
}

} // namespace

QImage image(int index)
{
    // Images, not pixmaps, are kept: they need no display and outlive the application safely.
    static const QImage images[kCount] = {render(0), render(1), render(2), render(3), render(4)};
    if (index < 0 || index >= kCount) return QImage();
    return images[index];
}

QIcon icon(int index)
{
    // QPixmap needs a running GUI application; image alone does not.
    return QIcon(QPixmap::fromImage(image(index)));
}

} // namespace rowicons
