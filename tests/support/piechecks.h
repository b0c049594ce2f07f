#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRgb>

// What the pie charts' tests, with and without the window, check slices and labels against.

// The charts' twelve colours, in the order slices take them.
inline const QList<QRgb> kPalette = {0x4466A3, 0xF39C35, 0xF14C14, 0x4E97A8, 0x2B406B, 0x1D7B63,
                                     0xB3080E, 0xF2C05D, 0x5DB79E, 0x707070, 0xF3EA8D, 0xB4B4B4};

// A callout line starts on the pie's edge and never crosses the pie on its way to the text.
inline bool calloutAvoidsThePie(const QPolygonF &callout, QPointF centre, qreal radius)
{
    if (callout.size() < 3 || qAbs(QLineF(centre, callout.first()).length() - radius) > 0.01) return false;
    for (qsizetype i = 1; i + 1 < callout.size(); ++i) {
        // Sampled finely enough to catch any crossing of a pie a few hundred pixels wide.
        for (int step = 0; step <= 100; ++step) {
            const QPointF at = callout[i] + (callout[i + 1] - callout[i]) * (step / 100.0);
            if (QLineF(centre, at).length() < radius - 0.5) return false;
        }
    }
    return true;
}
