/*
 * Tests the pie-chart window that sums a user's income and expense entries per item over a date
 * range, one pie per tab. Each test slot gets a fresh program from the fixture, adds entries
 * through the store, and opens the window with showAndLoad. The anonymous-namespace helpers turn
 * what the window shows back into plain values: slices with their colours and label visibility,
 * legend rows, and pixel boxes of each colour in a grab. Layout checks call
 * QCoreApplication::processEvents first, so the chart layout has settled before labels and
 * geometry are read.
 */
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/apperror.h"
#include "overview/piechartwindow.h"
#include "store/database.h"
#include "tests/support/fixtures.h"
#include "tests/support/piechecks.h"
#include "tests/support/programfixture.h"
#include "tests/support/scriptedprompts.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineF>
#include <QMap>
#include <QMenu>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace
{

// The range most tests load. Entries are put on both of its ends and one day outside them, so
// inclusion at the bounds can be checked.
const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);

// A slice as the picture shows it: label, value, colour and whether its label is drawn.
struct Shown {
    // The slice label is also the key that matches a slice to its drawn text item, through that
    // item's data(0).
    QString label;
    double value;
    // Stored with the alpha byte cleared, so comparisons look only at RGB.
    QRgb colour;
    bool labelVisible;

    // A defaulted equality lets QCOMPARE compare whole QList<Shown> values field by field.
    bool operator==(const Shown &) const = default;
};

// QTest finds this overload by argument-dependent lookup when a comparison of Shown fails, and
// prints it. The caller frees the qstrdup copy. The colour is printed as six zero-padded hex
// digits, so 0x00FF00 shows as #00ff00.
char *toString(const Shown &s)
{
    return qstrdup(QStringLiteral("(%1 %2 #%3 %4)")
                       .arg(s.label)
                       .arg(s.value, 0, 'f', 2)
                       .arg(s.colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(s.labelVisible ? QStringLiteral("label") : QStringLiteral("no label"))
                       .toUtf8()
                       .constData());
}

// Where each slice colour lies in a drawing of a chart: the bounding box of its pixels.
QMap<QRgb, QRect> colourBoxes(const QImage &image, const QList<QRgb> &colours)
{
    // A colour that never appears gets no entry at all, so callers can count how many colours were
    // drawn.
    QMap<QRgb, QRect> boxes;
    for (int y = 0; y < image.height(); ++y) {
        // Reads each row as QRgb words, so the image must be in a 32-bit format. Callers convert
        // grabs to Format_RGB32 first.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is dropped before the lookup. A listed colour only matches if it has
            // no alpha bits set.
            const QRgb colour = line[x] & 0xFFFFFF;
            // Each matching pixel is united into the colour's box as a 1×1 rect. Pixels at (3,4)
            // and (10,2), for example, give QRect(3,2,8,3).
            if (colours.contains(colour)) boxes[colour] |= QRect(x, y, 1, 1);
        }
    }
    return boxes;
}

// The texts of the labels the window drew on a chart (its cut ones whole), by slice label.
QList<QGraphicsSimpleTextItem *> labelItems(const QChart *chart)
{
    // Only direct children of the chart are scanned. The window's label texts are expected at that
    // level.
    QList<QGraphicsSimpleTextItem *> items;
    for (QGraphicsItem *item : chart->childItems()) {
        if (auto *text = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item)) items.append(text);
    }
    return items;
}

// Lists the series' slices in series order. A slice counts as labelled only when some drawn text
// item carries its full label in data(0).
QList<Shown> shown(const QPieSeries *series)
{
    // The labels follow the chart's layout, which settles on the events after a fill.
    QCoreApplication::processEvents();
    // Labels are unique per series, because the window groups entries by item text, so a set is
    // enough for the lookup.
    QSet<QString> labelled;
    for (const QGraphicsSimpleTextItem *text : labelItems(series->chart()))
        labelled.insert(text->data(0).toString());
    QList<Shown> result;
    for (QPieSlice *slice : series->slices())
        result.append(Shown{slice->label(), slice->value(), slice->color().rgb() & 0xFFFFFF,
                            labelled.contains(slice->label())});
    return result;
}

// Legend markers come back in slice order, so rows line up with shown().
QStringList legendRows(const QChartView *view)
{
    QStringList rows;
    for (QLegendMarker *marker : view->chart()->legend()->markers())
        rows.append(marker->label());
    return rows;
}

} // namespace

// The fixture is inherited privately, the default for a class. It supplies the program, both users
// and the scripted prompts.
class TestCharts : public QObject, ProgramFixture
{
    Q_OBJECT

    TFormGP &window() { return *m_program->FormGP; }

    // A user of 0 means the fixture's first user. Entries are written straight to the store and
    // only show up on the next load.
    void add(int type, QDate date, const QString &item, double money, int user = 0)
    {
        m_program->store.addEntry(makeEntry(user ? user : m_userA, type, date, item, money));
    }

private Q_SLOTS:
    // --- the window ---

    void init() { startProgram(); }

    // QtTest calls init before and cleanup after every slot, so no test sees another test's
    // entries or window state.
    void cleanup() { stopProgram(); }

    void theWindowAndItsControls()
    {
        TFormGP &w = window();
        // The window stays hidden until it is asked to load.
        QVERIFY(!w.isVisible());
        w.showAndLoad(kFrom, kTo);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("收支饼图分析"));
        QCOMPARE(w.size(), QSize(774, 492));
        // Unequal minimum and maximum sizes mean the window can be resized.
        QVERIFY(w.minimumSize() != w.maximumSize());
        QCOMPARE(w.pgc1->count(), 2);
        QCOMPARE(w.pgc1->tabText(0), QStringLiteral("收入饼图"));
        QCOMPARE(w.pgc1->tabText(1), QStringLiteral("支出饼图"));
        QCOMPARE(w.pgc1->widget(0), w.ts1);
        QCOMPARE(w.pgc1->widget(1), w.ts2);
        QCOMPARE(w.cht1->chart()->title(), QStringLiteral("收入项目"));
        QCOMPARE(w.cht2->chart()->title(), QStringLiteral("支出项目"));
        QCOMPARE(w.cht1->chart()->series(), QList<QAbstractSeries *>{w.psrsSeries1});
        QCOMPARE(w.cht2->chart()->series(), QList<QAbstractSeries *>{w.psrs1});
        QCOMPARE(w.btn1->text(), QStringLiteral("关闭(Ctrl+W)"));
        QCOMPARE(w.act1->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
        QCOMPARE(w.N1->text(), QStringLiteral("关闭"));
        QCOMPARE(w.N1->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
        // The button sits over the chart area, near its top-left corner, and can be seen.
        const QRect page(w.ts1->mapTo(&w, QPoint(0, 0)), w.ts1->size());
        // The button is placed over the first tab's page, within 40 pixels of its top-left corner.
        QVERIFY2(page.contains(w.btn1->geometry()), "the button lies inside the chart page");
        QVERIFY(w.btn1->x() - page.x() < 40 && w.btn1->y() - page.y() < 40);
        QVERIFY(w.btn1->isVisible());
        // childAt at the button's centre returning the button shows that no chart or page is drawn
        // above it.
        QCOMPARE(w.childAt(w.btn1->geometry().center()), w.btn1);
        // Each name must match an objectName on a descendant widget. The menu pm1 is looked up as
        // a QWidget.
        for (const char *name : {"pgc1", "ts1", "ts2", "sbx1", "sbx2", "cht1", "cht2", "btn1", "pm1"})
            QVERIFY2(w.findChild<QWidget *>(QLatin1String(name)), name);
        // The series belong to their charts, not to the window's widgets, so they are checked by name.
        QCOMPARE(w.psrsSeries1->objectName(), QStringLiteral("psrsSeries1"));
        QCOMPARE(w.psrs1->objectName(), QStringLiteral("psrs1"));
        // Actions are not widgets, so they get their own findChild pass.
        for (const char *name : {"act1", "N1"})
            QVERIFY2(w.findChild<QAction *>(QLatin1String(name)), name);
    }

    // The expense chart waits on a hidden tab while both are filled; the first time that tab is
    // shown its pie must be drawn as the income pie of the same sums is, not at the size it had
    // while hidden.
    void theHiddenTabIsDrawnRightTheFirstTime()
    {
        // Both record types get the same three sums, so both pies should be drawn alike.
        for (int type : {Income, Expense}) {
            add(type, kFrom, QStringLiteral("工资"), 5000);
            add(type, kFrom, QStringLiteral("奖金"), 1500);
            add(type, kFrom, QStringLiteral("利息"), 500);
        }
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The income tab is current after loading, so this grab is its normal on-screen drawing.
        const QImage income = w.cht1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Switches tabs with a real click on the tab bar, not setCurrentIndex, so the tab bar's
        // normal path is used.
        QTest::mouseClick(w.pgc1->tabBar(), Qt::LeftButton, {}, w.pgc1->tabBar()->tabRect(1).center());
        QCOMPARE(w.pgc1->currentIndex(), 1);
        // What the tab shows on its first paint, before any later event could mend it.
        const QImage expense = w.cht2->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expense.size(), income.size());
        // The first three palette colours are the ones the three slices take, in descending order
        // of sum.
        const QList<QRgb> colours = {kPalette[0], kPalette[1], kPalette[2]};
        const QMap<QRgb, QRect> expected = colourBoxes(income, colours);
        // All three colours must appear in the income grab, so the comparison that follows cannot
        // pass on two empty maps.
        QCOMPARE(expected.size(), 3);
        // Equal bounding boxes per colour mean the same pie position and size on both tabs.
        QCOMPARE(colourBoxes(expense, colours), expected);
    }

    void incomeSumsPerItem()
    {
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        add(Income, kFrom.addDays(3), QStringLiteral("奖金"), 500);
        add(Income, kTo, QStringLiteral("工资"), 2000);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        // The two 工资 entries add up to 3000+2000=5000. Slices are ordered by descending sum, and
        // colours follow that order.
        const QList<Shown> expected = {{QStringLiteral("工资"), 5000, kPalette[0], true},
                                       {QStringLiteral("奖金"), 500, kPalette[1], true}};
        QCOMPARE(shown(w.psrsSeries1), expected);
        // Legend rows read "amount label (share)". 5000/5500 rounds to 90.9% and 500/5500 to 9.1%.
        QCOMPARE(legendRows(w.cht1),
                 (QStringList{QStringLiteral("5000.00 工资 (90.9%)"), QStringLiteral("500.00 奖金 (9.1%)")}));
        // The accessible description has one "label amount" line per slice, joined by newlines
        // with no trailing one.
        QCOMPARE(w.cht1->accessibleDescription(), QStringLiteral("工资 5000.00\n奖金 500.00"));
        for (QPieSlice *slice : w.psrsSeries1->slices()) {
            QCOMPARE(slice->labelPosition(), QPieSlice::LabelOutside);
            QCOMPARE(slice->pen().style(), Qt::NoPen);
            QVERIFY(!slice->isExploded());
        }
        // With no expense entries the second pie stays empty but keeps its title.
        QVERIFY(w.psrs1->slices().isEmpty());
        QVERIFY(legendRows(w.cht2).isEmpty());
        QCOMPARE(w.cht2->chart()->title(), QStringLiteral("支出项目"));
        QCOMPARE(w.cht2->accessibleDescription(), QString());
        // No message was shown to the user.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void itemsAreGroupedByTheirExactTextPerRecordType()
    {
        // The two 礼金 expenses add up to 80.5+19.5=100.
        add(Expense, kFrom, QStringLiteral("礼金"), 80.5);
        // A trailing space makes a distinct item. Its legend row below shows two spaces, one from
        // the label and one from the format.
        add(Expense, kFrom, QStringLiteral("礼金 "), 1000);
        add(Expense, kFrom, QStringLiteral("礼金"), 19.5);
        // The same text as an income entry is summed only in the income pie.
        add(Income, kFrom, QStringLiteral("礼金"), 600);
        // Quotes and an apostrophe pass through into labels unchanged.
        add(Expense, kFrom, QStringLiteral("O'Brien \"书\""), 100);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QCOMPARE(shown(w.psrsSeries1), (QList<Shown>{{QStringLiteral("礼金"), 600, kPalette[0], true}}));
        const QList<Shown> expense = {{QStringLiteral("礼金 "), 1000, kPalette[0], true},
                                      {QStringLiteral("O'Brien \"书\""), 100, kPalette[1], true},
                                      {QStringLiteral("礼金"), 100, kPalette[2], true}};
        QCOMPARE(shown(w.psrs1), expense);
        // 1000/1200 gives 83.3%, and each 100/1200 gives 8.3%.
        QCOMPARE(legendRows(w.cht2), (QStringList{QStringLiteral("1000.00 礼金  (83.3%)"),
                                                  QStringLiteral("100.00 O'Brien \"书\" (8.3%)"),
                                                  QStringLiteral("100.00 礼金 (8.3%)")}));
    }

    void theThirteenthSliceTakesTheFirstColourAgain()
    {
        // Values 100 down to 88 keep the slice order equal to the index order.
        for (int i = 0; i < 13; ++i)
            add(Expense, kFrom, QStringLiteral("项目%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        const QList<Shown> slices = shown(w.psrs1);
        QCOMPARE(slices.size(), 13);
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(slices[i].label, QStringLiteral("项目%1").arg(i, 2, 10, QLatin1Char('0')));
            // The palette has twelve colours and repeats, so slice i takes colour i mod 12.
            QCOMPARE(slices[i].colour, kPalette[i % 12]);
        }
        QCOMPARE(slices[12].colour, kPalette[0]);
        QCOMPARE(legendRows(w.cht2).size(), 13);
        // The sum is 13×94=1222, and 88/1222 rounds to 7.2%.
        QCOMPARE(legendRows(w.cht2).last(), QStringLiteral("88.00 项目12 (7.2%)"));
    }

    void everyLegendRowHasRoomWithManyItems()
    {
        // Forty expense items against one income item let the two pages be compared: one must
        // scroll, the other must not.
        for (int i = 0; i < 40; ++i)
            add(Expense, kFrom, QStringLiteral("项目%1").arg(i, 2, 10, QLatin1Char('0')), 100 + i);
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pgc1->setCurrentWidget(w.ts2);
        QCoreApplication::processEvents();
        // Every item keeps its own legend row.
        QCOMPARE(legendRows(w.cht2).size(), 40);
        // The page scrolls rather than cutting the legend off: the chart is tall enough for 40 lines.
        const auto *expensePage = w.findChild<QScrollArea *>(QStringLiteral("sbx2"));
        QVERIFY(expensePage);
        QVERIFY(expensePage->verticalScrollBar()->maximum() > 0);
        // The chart view is at least 40 legend-font lines tall, so each row can be drawn.
        QVERIFY(w.cht2->height() >= 40 * QFontMetrics(w.cht2->chart()->legend()->font()).height());
        // The pie stays in the part of the page that shows before scrolling.
        const qreal pieCentre = w.psrs1->verticalPosition() * w.cht2->height();
        // The pie must lie within the first viewport height, so it is seen without scrolling.
        QVERIFY2(pieCentre < expensePage->viewport()->height(), qPrintable(QString::number(pieCentre)));
        const auto *incomePage = w.findChild<QScrollArea *>(QStringLiteral("sbx1"));
        QCOMPARE(incomePage->verticalScrollBar()->maximum(), 0);
        // With one income item the page does not scroll, and its pie stays centred vertically.
        QCOMPARE(w.psrsSeries1->verticalPosition(), 0.5);
    }

    // With many items every slice keeps its label at the window's size: none over another, over
    // the pie or over the legend, on both sides of the pie.
    void labelsNeverOverlapInTheWindow()
    {
        // One large slice against 34 small ones crowds the small labels together. Two of them have
        // similar leading text and sit next to each other.
        add(Expense, kFrom, QStringLiteral("房租"), 3000);
        add(Expense, kFrom, QStringLiteral("早餐"), 30);
        add(Expense, kFrom, QStringLiteral("早午晚餐"), 29);
        for (int i = 0; i < 32; ++i)
            add(Expense, kFrom, QStringLiteral("项目%1").arg(i, 2, 10, QLatin1Char('0')), 100 - i);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pgc1->setCurrentWidget(w.ts2);
        QCoreApplication::processEvents();
        const QList<Shown> slices = shown(w.psrs1);
        // 3 named items plus 32 numbered ones make 35 slices.
        QCOMPARE(slices.size(), 35);
        for (const Shown &slice : slices)
            QVERIFY2(slice.labelVisible, qPrintable(slice.label));
        QChart *chart = w.cht2->chart();
        const QRectF plot = chart->plotArea();
        // The pie centre and radius are found as the chart lays out a pie: positions are fractions
        // of the plot area, and pieSize is a fraction of its shorter side.
        const QPointF centre = plot.topLeft() + QPointF(plot.width() * w.psrs1->horizontalPosition(),
                                                        plot.height() * w.psrs1->verticalPosition());
        const qreal radius = w.psrs1->pieSize() * qMin(plot.width(), plot.height()) / 2;
        const QList<QGraphicsSimpleTextItem *> texts = labelItems(chart);
        QCOMPARE(texts.size(), 35);
        int left = 0, right = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const QRectF rect = texts[i]->mapRectToParent(texts[i]->boundingRect());
            // A drawn text equals its full label here, so at this size no label is cut.
            QCOMPARE(texts[i]->text(), texts[i]->data(0).toString());
            QVERIFY(plot.contains(rect));
            QVERIFY(!rect.intersects(chart->legend()->geometry()));
            // Each label rect lies wholly to the right or wholly to the left of the pie's
            // horizontal extent.
            QVERIFY(rect.left() > centre.x() + radius || rect.right() < centre.x() - radius);
            (rect.left() > centre.x() ? right : left) += 1;
            // Every pair of label rects is checked once, 35×34/2=595 checks in all.
            for (int j = 0; j < i; ++j)
                QVERIFY(!rect.intersects(texts[j]->mapRectToParent(texts[j]->boundingRect())));
        }
        QVERIFY(left > 0 && right > 0);
        // Path items on the chart are taken as the callout lines. There should be one per slice.
        int lines = 0;
        for (QGraphicsItem *item : chart->childItems()) {
            if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item)) {
                ++lines;
                // Only the first subpath of each callout is handed to the shared check against the
                // pie circle.
                QVERIFY(calloutAvoidsThePie(path->path().toSubpathPolygons().value(0), centre, radius));
            }
        }
        QCOMPARE(lines, 35);
    }

    // Amounts written by another program beyond what the program accepts: counted exactly where
    // 128 bits of cents hold them; a sum that cannot be told keeps its legend row, saying so, and
    // no slice. The window opens either way.
    void sumsBeyondSixtyFourBits()
    {
        // 1e20 in cents is 1e22, beyond a signed 64-bit value but within 128 bits. With the 0.015
        // entry the legend shows the sum ending in .02.
        add(Expense, kFrom, QStringLiteral("大"), 1e20);
        add(Expense, kFrom, QStringLiteral("大"), 0.015);
        add(Expense, kFrom, QStringLiteral("小"), 5);
        // 1e299 is too large for 128 bits of cents, so its sum cannot be told exactly.
        add(Income, kFrom, QStringLiteral("无数"), 1e299);
        add(Income, kFrom, QStringLiteral("工资"), 10);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        // The huge sum takes the whole share, so 5.00 rounds to 0.0%.
        QCOMPARE(legendRows(w.cht2), (QStringList{QStringLiteral("100000000000000000000.02 大 (100.0%)"),
                                                  QStringLiteral("5.00 小 (0.0%)")}));
        // The unknown sum's row carries the inexact text and no share. The known 10.00 is then
        // 100% of what can be told.
        QCOMPARE(legendRows(w.cht1), (QStringList{CentsTotal::kInexactText + QStringLiteral(" 无数"),
                                                  QStringLiteral("10.00 工资 (100.0%)")}));
        // The unknown sum keeps a slice position and colour, with value 0 and no label drawn, so
        // the palette order stays aligned with the legend.
        QCOMPARE(shown(w.psrsSeries1), (QList<Shown>{{QStringLiteral("无数"), 0, kPalette[0], false},
                                                     {QStringLiteral("工资"), 10, kPalette[1], true}}));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void aZeroSumHasALegendRowButNoSlice()
    {
        add(Expense, kFrom, QStringLiteral("书籍"), 25);
        add(Expense, kFrom, QStringLiteral("赠品"), 0);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        // A zero sum keeps its colour and legend row, but its slice has value 0 and no drawn
        // label.
        const QList<Shown> expected = {{QStringLiteral("书籍"), 25, kPalette[0], true},
                                       {QStringLiteral("赠品"), 0, kPalette[1], false}};
        QCOMPARE(shown(w.psrs1), expected);
        QCOMPARE(legendRows(w.cht2),
                 (QStringList{QStringLiteral("25.00 书籍 (100.0%)"), QStringLiteral("0.00 赠品 (0.0%)")}));
        QCOMPARE(w.cht2->accessibleDescription(), QStringLiteral("书籍 25.00\n赠品 0.00"));
    }

    void onlyTheUsersEntriesInTheRangeCount()
    {
        // Both ends of the range count, so only 10+20=30 is summed. The days outside the range and
        // the other user's entries add nothing.
        add(Expense, kFrom, QStringLiteral("餐饮"), 10);
        add(Expense, kTo, QStringLiteral("餐饮"), 20);
        add(Expense, kFrom.addDays(-1), QStringLiteral("餐饮"), 1000);
        add(Expense, kTo.addDays(1), QStringLiteral("餐饮"), 1000);
        add(Expense, kFrom, QStringLiteral("餐饮"), 5000, m_userB);
        add(Income, kFrom, QStringLiteral("别人的工资"), 5000, m_userB);
        // An own income one day past the end is excluded, which leaves the income pie empty.
        add(Income, kTo.addDays(1), QStringLiteral("下月工资"), 5000);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QCOMPARE(shown(w.psrs1), (QList<Shown>{{QStringLiteral("餐饮"), 30, kPalette[0], true}}));
        QVERIFY(w.psrsSeries1->slices().isEmpty());
        QVERIFY(legendRows(w.cht1).isEmpty());
    }

    void emptyRangesGiveEmptyCharts_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("a range without entries") << QDate(2023, 1, 1) << QDate(2023, 12, 31);
        // A reversed range, with the start after the end, matches no entries.
        QTest::newRow("first day after the last") << kTo << kFrom;
    }

    void emptyRangesGiveEmptyCharts()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        add(Expense, kTo, QStringLiteral("餐饮"), 30);
        TFormGP &w = window();
        // A first load with entries makes the second load prove that it clears slices, not merely
        // that it starts empty.
        w.showAndLoad(kFrom, kTo);
        QCOMPARE(w.psrsSeries1->count(), 1);
        w.showAndLoad(from, to);
        for (const QChartView *view : {w.cht1, w.cht2}) {
            // The first series of each chart is the window's pie series.
            const auto *series = static_cast<QPieSeries *>(view->chart()->series().constFirst());
            QVERIFY(series->slices().isEmpty());
            QVERIFY(legendRows(view).isEmpty());
            // Clearing keeps the chart titles.
            QVERIFY(!view->chart()->title().isEmpty());
            QCOMPARE(view->accessibleDescription(), QString());
        }
    }

    void closingHidesAndKeepsChartsAndTab_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+W") << "key";
        QTest::newRow("the button") << "btn1";
        QTest::newRow("the menu item") << "N1";
    }

    void closingHidesAndKeepsChartsAndTab()
    {
        QFETCH(QString, how);
        add(Expense, kFrom, QStringLiteral("餐饮"), 30);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        // Waits for activation, not just exposure, so the Ctrl+W key event reaches the window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.pgc1->setCurrentWidget(w.ts2);
        if (how == QLatin1String("key"))
            QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
        else if (how == QLatin1String("btn1"))
            QTest::mouseClick(w.btn1, Qt::LeftButton);
        else
            w.N1->trigger();
        // Closing hides the window. The selected tab and the loaded slices stay as they were.
        QVERIFY(!w.isVisible());
        QCOMPARE(w.pgc1->currentWidget(), w.ts2);
        QCOMPARE(shown(w.psrs1), (QList<Shown>{{QStringLiteral("餐饮"), 30, kPalette[0], true}}));

        // Opened again: fresh data, the tab that was selected.
        add(Expense, kTo, QStringLiteral("交通"), 45);
        w.showAndLoad(kFrom, kTo);
        QVERIFY(w.isVisible());
        QCOMPARE(w.pgc1->currentWidget(), w.ts2);
        const QList<Shown> expected = {{QStringLiteral("交通"), 45, kPalette[0], true},
                                       {QStringLiteral("餐饮"), 30, kPalette[1], true}};
        QCOMPARE(shown(w.psrs1), expected);
        // 45/75 gives 60.0% and 30/75 gives 40.0%.
        QCOMPARE(legendRows(w.cht2),
                 (QStringList{QStringLiteral("45.00 交通 (60.0%)"), QStringLiteral("30.00 餐饮 (40.0%)")}));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void anOpenWindowWaitsForTheNextClick()
    {
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        TForm1 &main = *m_program->Form1;
        main.dtp3->setDate(kFrom);
        main.dtp4->setDate(kTo);
        TFormGP &w = window();
        // The range is read from the main window's date edits, as a click on the main window would
        // do.
        w.showAndLoad(main.dtp3->date(), main.dtp4->date());
        add(Income, kFrom, QStringLiteral("奖金"), 100);
        main.dtp3->setDate(kFrom.addYears(-1));
        main.dtp4->setDate(kTo.addYears(1));
        // Changing the date edits and the store while the window is open does not reload it. The
        // pie still shows only the first load.
        QCoreApplication::processEvents();
        QCOMPARE(shown(w.psrsSeries1), (QList<Shown>{{QStringLiteral("工资"), 3000, kPalette[0], true}}));

        // The second click brings the same window forward with the new range.
        w.showAndLoad(main.dtp3->date(), main.dtp4->date());
        QVERIFY(w.isVisible());
        QCOMPARE(legendRows(w.cht1),
                 (QStringList{QStringLiteral("3000.00 工资 (96.8%)"), QStringLiteral("100.00 奖金 (3.2%)")}));
    }

    void theMenuOpensOnBothCharts()
    {
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QChartView *view : {w.cht1, w.cht2}) {
            w.pgc1->setCurrentIndex(view == w.cht1 ? 0 : 1);
            QVERIFY(!w.pm1->isVisible());
            // Emits the view's context-menu signal directly instead of sending a right-click.
            Q_EMIT view->customContextMenuRequested(QPoint(20, 20));
            // QTRY_VERIFY polls until the menu pops up or the timeout runs out.
            QTRY_VERIFY(w.pm1->isVisible());
            QVERIFY(w.pm1->actions().contains(w.N1));
            // Hiding the menu lets the next pass start from a closed menu.
            w.pm1->hide();
        }
    }

    void logOutHidesAndEmptiesBothCharts()
    {
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        add(Expense, kFrom, QStringLiteral("餐饮"), 30);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        QCOMPARE(w.psrsSeries1->count(), 1);
        QCOMPARE(w.psrs1->count(), 1);
        // Logging out hides the window and clears both pies, legends and descriptions.
        m_program->session.logOut();
        QVERIFY(!w.isVisible());
        for (const QChartView *view : {w.cht1, w.cht2}) {
            const auto *series = static_cast<QPieSeries *>(view->chart()->series().constFirst());
            QVERIFY(series->slices().isEmpty());
            QVERIFY(legendRows(view).isEmpty());
            QCOMPARE(view->accessibleDescription(), QString());
        }
    }

    void aFailedReadLeavesTheChartsAsTheyWere()
    {
        add(Income, kFrom, QStringLiteral("工资"), 3000);
        add(Expense, kFrom, QStringLiteral("餐饮"), 30);
        TFormGP &w = window();
        w.showAndLoad(kFrom, kTo);
        // Renaming the table that the load reads makes the next query fail.
        m_program->db.exec(QStringLiteral("ALTER TABLE listgd RENAME TO listgd_gone"));
        // The load action is called directly so its AppError reaches the test.
        QVERIFY_THROWS_EXCEPTION(AppError, w.actLoadPicExecute(kFrom, kTo));
        // After the failure both pies still show the earlier load.
        QCOMPARE(shown(w.psrsSeries1), (QList<Shown>{{QStringLiteral("工资"), 3000, kPalette[0], true}}));
        QCOMPARE(shown(w.psrs1), (QList<Shown>{{QStringLiteral("餐饮"), 30, kPalette[0], true}}));
    }
};

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCharts)
#include "test_charts.moc"
