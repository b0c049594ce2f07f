/*
 * Checks the pie chart helpers without a window. arrangePieSlices orders slices and colours them
 * from kPalette; pieWhole, pieLegendText, pieDescription and pieShareText build the totals and
 * texts; placePieLabels lays the labels around a pie inside bounds. The slices are built from
 * label and cent pairs with a default colour, so any colour they end with comes from
 * arrangePieSlices. Label placement is checked by geometry: bounds, side, distance from the pie,
 * overlap, and the callout check from the support header.
 */
#include "overview/pieslices.h"
#include "tests/support/piechecks.h"

#include <QtTest>

namespace
{

// Each slice's colour starts as a default QColor, so the colour checks below see only what
// arrangePieSlices assigns.
QList<PieSlice> slicesOf(const QList<std::pair<QString, qint64>> &items)
{
    QList<PieSlice> slices;
    for (const auto &[label, cents] : items)
        slices.append(PieSlice{label, CentsTotal(cents), {}});
    return slices;
}

QStringList labelsOf(const QList<PieSlice> &slices)
{
    QStringList labels;
    for (const PieSlice &s : slices)
        labels.append(s.label);
    return labels;
}

} // namespace

using Items = QList<std::pair<QString, qint64>>;
// CentsTotal is a column type in shareTexts_data, so it needs a metatype for QFETCH.
Q_DECLARE_METATYPE(CentsTotal)

// The rules of the pie charts' slices, without the window.
class TestPieSlices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Larger sums come first, and equal sums are ordered by text code point.
    void arrangeOrdersByValueThenText_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("largest first")
            << Items{{QStringLiteral("奖金"), 50000},
                     {QStringLiteral("工资"), 500000},
                     {QStringLiteral("利息"), 1200}}
            << QStringList{QStringLiteral("工资"), QStringLiteral("奖金"), QStringLiteral("利息")};
        // 900 comes first. Then the three 700s follow code point order: "B" (0x42) before "a"
        // (0x61) before "b".
        QTest::newRow("equal sums in text order") << Items{{QStringLiteral("b"), 700},
                                                           {QStringLiteral("a"), 700},
                                                           {QStringLiteral("c"), 900},
                                                           {QStringLiteral("B"), 700}}
                                                  << QStringList{QStringLiteral("c"), QStringLiteral("B"),
                                                                 QStringLiteral("a"), QStringLiteral("b")};
        // U+FF01 comes before U+1F600 as a code point, after it as a UTF-16 code unit (0xD83D).
        QTest::newRow("equal sums, text beyond the basic plane")
            << Items{{QString::fromUcs4(U"\U0001F600"), 100}, {QString::fromUcs4(U"\uFF01"), 100}}
            << QStringList{QString::fromUcs4(U"\uFF01"), QString::fromUcs4(U"\U0001F600")};
        // The two zero sums follow the same value-then-text rule: "also zero" starts with 0x61,
        // which is below 零, so it comes first.
        QTest::newRow("zero sums last")
            << Items{{QStringLiteral("零"), 0}, {QStringLiteral("一"), 1}, {QStringLiteral("also zero"), 0}}
            << QStringList{QStringLiteral("一"), QStringLiteral("also zero"), QStringLiteral("零")};
        QTest::newRow("no items") << Items{} << QStringList{};
    }

    // Only the low 24 bits of rgb() are compared, which masks away alpha. Position i must carry
    // palette entry i mod 12.
    void arrangeOrdersByValueThenText()
    {
        QFETCH(Items, items);
        QFETCH(QStringList, order);
        const QList<PieSlice> arranged = arrangePieSlices(slicesOf(items));
        QCOMPARE(labelsOf(arranged), order);
        for (int i = 0; i < arranged.size(); ++i)
            QCOMPARE(arranged[i].colour.rgb() & 0xFFFFFF, kPalette[i % 12]);
    }

    // There are 26 items with sums from 10000 down to 9975 and zero-padded labels, so each item's
    // input index is also its arranged position. Position 12 repeats colour 0, and position 25
    // repeats colour 1, since 25 mod 12 = 1.
    void paletteWrapsAfterTwelve()
    {
        Items items;
        for (int i = 0; i < 26; ++i)
            items.append({QStringLiteral("项目%1").arg(i, 2, 10, QLatin1Char('0')), 10000 - i});
        const QList<PieSlice> arranged = arrangePieSlices(slicesOf(items));
        for (int i = 0; i < arranged.size(); ++i)
            QCOMPARE(arranged[i].colour.rgb() & 0xFFFFFF, kPalette[i % 12]);
        QCOMPARE(arranged[12].colour, arranged[0].colour);
        QCOMPARE(arranged[25].colour, arranged[1].colour);
    }

    // The shares are 500000 / 550000 = 90.909%, which reads 90.9%, and 50000 / 550000 = 9.09%,
    // which reads 9.1%. The description has one line per slice in arranged order, and no slices
    // give an empty string.
    void legendAndDescriptionTexts()
    {
        const QList<PieSlice> arranged =
            arrangePieSlices(slicesOf({{QStringLiteral("奖金"), 50000}, {QStringLiteral("工资"), 500000}}));
        const CentsTotal whole = pieWhole(arranged);
        QCOMPARE(whole, CentsTotal(550000));
        QCOMPARE(pieLegendText(arranged[0], whole), QStringLiteral("5000.00 工资 (90.9%)"));
        QCOMPARE(pieLegendText(arranged[1], whole), QStringLiteral("500.00 奖金 (9.1%)"));
        QCOMPARE(pieDescription(arranged), QStringLiteral("工资 5000.00\n奖金 500.00"));
        QCOMPARE(pieDescription({}), QString());
    }

    // Labels are given largest slice first; where a side of the pie cannot hold them all, the
    // smallest go. The rest lie beside the pie on their slice's side, inside the bounds, apart.
    void labelsArePlacedApart_data()
    {
        QTest::addColumn<QList<qreal>>("spans"); // the slices' angles, largest first
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<int>("shown");
        // Whether each label lies on its slice's side or, evening the sides out, on the other side
        // of 12 or 6 o'clock within 25 degrees of it; a full side passes any of its labels over.
        QTest::addColumn<bool>("ownSides");
        // Each slice's label angle is its mid-angle: 150, 315, 340 and 355. Only the first is
        // below 180, so it is the only one expected on the right.
        QTest::newRow("two small neighbours")
            << QList<qreal>{300, 30, 20, 10} << QRectF(0, 0, 600, 400) << 4 << true;
        // 180 + 60 + 40 + 32 × 2.5 = 360. The small slices cover 280 to 360 degrees, all on the
        // left.
        QList<qreal> thirtyFive = {180, 60, 40};
        for (int i = 0; i < 32; ++i)
            thirtyFive.append(80.0 / 32);
        QTest::newRow("thirty-five items") << thirtyFive << QRectF(0, 0, 700, 700) << 35 << true;
        // 15 labels a side fit: the small slices all point left, and the right side takes some.
        QTest::newRow("too little room") << thirtyFive << QRectF(0, 100, 700, 300) << 30 << false;
    }

    void labelsArePlacedApart()
    {
        QFETCH(QList<qreal>, spans);
        QFETCH(QRectF, bounds);
        QFETCH(int, shown);
        QFETCH(bool, ownSides);
        const QPointF centre = bounds.center();
        // The pie's radius is 0.3 of the shorter side of the bounds. Each label is 60 by 16 and
        // aimed at the middle of its slice, measured from the running start angle.
        const qreal radius = qMin(bounds.width(), bounds.height()) * 0.3;
        QList<PieLabel> labels;
        qreal start = 0;
        for (qreal span : spans) {
            labels.append(PieLabel{start + span / 2, QSizeF(60, 16)});
            start += span;
        }
        // One place is returned per label, shown or not, in the same order.
        const QList<PieLabelPlace> places = placePieLabels(labels, centre, radius, bounds);
        QCOMPARE(places.size(), labels.size());
        int count = 0;
        for (int i = 0; i < places.size(); ++i) {
            if (!places[i].shown) {
                // Only the smallest go: every label after a dropped one is dropped too.
                for (int j = i; j < places.size(); ++j)
                    QVERIFY(!places[j].shown);
                break;
            }
            ++count;
            const QRectF text = places[i].text;
            QVERIFY(bounds.contains(text));
            QCOMPARE(text.size(), QSizeF(60, 16));
            // On the side the slice points to, clear of the pie, joined to it by its line.
            const qreal angle = labels[i].angle;
            // A label on the side opposite to the one its angle picks (below 180 meaning right) is
            // allowed only within 25 degrees of 0/360 or of 180. qMin(angle, 360 − angle) is the
            // distance to 0, and qAbs(angle − 180) is the distance to 180.
            if (ownSides && (text.left() > centre.x()) != (angle < 180))
                QVERIFY2(qMin(qMin(angle, 360 - angle), qAbs(angle - 180)) <= 25,
                         qPrintable(QString::number(angle)));
            // The text must lie wholly beyond the pie's horizontal reach on one side.
            QVERIFY(text.left() > centre.x() + radius || text.right() < centre.x() - radius);
            QVERIFY(calloutAvoidsThePie(places[i].callout, centre, radius));
            // Each callout must end level with the middle of its text, within 0.01.
            QVERIFY(qAbs(places[i].callout.last().y() - text.center().y()) < 0.01);
            // Each shown label is checked against every earlier one, so no two shown labels
            // overlap.
            for (int j = 0; j < i; ++j)
                QVERIFY2(!places[j].text.intersects(text),
                         qPrintable(QStringLiteral("%1 and %2").arg(j).arg(i)));
        }
        QCOMPARE(count, shown);
    }

    // The 400-wide label cannot fit in 300-wide bounds. It is narrowed but still shown, while the
    // 20-wide label keeps its width.
    void aLabelBeyondTheRoomIsCut()
    {
        const QRectF bounds(0, 0, 300, 300);
        const QList<PieLabelPlace> places = placePieLabels(
            {PieLabel{90, QSizeF(400, 16)}, PieLabel{270, QSizeF(20, 16)}}, bounds.center(), 90, bounds);
        QVERIFY(places[0].shown && places[1].shown);
        QVERIFY(bounds.contains(places[0].text));
        QVERIFY(places[0].text.width() < 400 && places[0].text.width() > 0);
        QCOMPARE(places[1].text.width(), 20.0);
    }

    // Shares have one decimal place and round half up. 1 / 2000 is exactly 0.05%, which reads
    // 0.1%, while 1 / 2001 is about 0.04998%, which reads 0.0%. A zero whole or an inexact part
    // gives an empty text.
    void shareTexts_data()
    {
        QTest::addColumn<CentsTotal>("part");
        QTest::addColumn<CentsTotal>("whole");
        QTest::addColumn<QString>("share");
        QTest::newRow("half a tenth rounds up") << CentsTotal(1) << CentsTotal(2000) << "0.1%";
        QTest::newRow("just under half a tenth") << CentsTotal(1) << CentsTotal(2001) << "0.0%";
        QTest::newRow("two thirds") << CentsTotal(2) << CentsTotal(3) << "66.7%";
        QTest::newRow("the whole") << CentsTotal(550000) << CentsTotal(550000) << "100.0%";
        QTest::newRow("no whole to share") << CentsTotal(0) << CentsTotal(0) << "";
        // A whole of 2^126 cents still gives exact shares: 2^125 is half, which reads 50.0%.
        QTest::newRow("a small part of a whole beyond 2^126")
            << CentsTotal(1) << CentsTotal(WideCents(1) << 126) << "0.0%";
        QTest::newRow("half of a whole beyond 2^126")
            << CentsTotal(WideCents(1) << 125) << CentsTotal(WideCents(1) << 126) << "50.0%";
        QTest::newRow("a part too large to tell") << CentsTotal::inexact() << CentsTotal(5) << "";
    }

    void shareTexts()
    {
        QFETCH(CentsTotal, part);
        QFETCH(CentsTotal, whole);
        QFETCH(QString, share);
        QCOMPARE(pieShareText(part, whole), share);
    }
};

// QTEST_MAIN is used here instead of the GUI-less variant, so an application with GUI support
// exists while the colour and geometry checks run.
QTEST_MAIN(TestPieSlices)
#include "test_pieslices.moc"
