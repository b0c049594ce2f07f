// 收支趋势 through the real program: opened from the overview, its sums against the overview's,
// the chart and 同比, the exports, and the window's life across log-outs and restores.
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "import/sheet.h"
#include "overview/overviewrules.h"
#include "overview/overviewtab.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/ledgerstore.h"
#include "store/programfiles.h"
#include "tests/support/fixtures.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "trends/trendwindow.h"
#include "users/logindialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

// Fourteen months, cut short at both ends.
const QDate kFrom(2023, 3, 10);
const QDate kTo(2024, 4, 20);

QStringList rowTexts(const QTableWidget *view, int row)
{
    QStringList cells;
    for (int c = 0; c < view->columnCount(); ++c)
        cells.append(view->item(row, c) ? view->item(row, c)->text() : QString());
    return cells;
}

QList<qreal> setValues(const QBarSet *set)
{
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(set->at(i));
    return values;
}

} // namespace

class TestTrends : public QObject, private ProgramFixture
{
    Q_OBJECT

    TForm1 *form() { return m_program->Form1.get(); }
    OverviewTab *overview() { return form()->ts3; }

    void add(int type, QDate date, const QString &item, double money, int user = 0)
    {
        m_program->store.addEntry(makeEntry(user ? user : m_userA, type, date, item, money));
    }

    // Three items of each type on days spread over the fourteen months and just outside them,
    // with amounts whose cents only the rule gets right (1.005 counts 1.01, 2.675 counts 2.68).
    void addFourteenMonths()
    {
        const double amounts[] = {1.005, 2.675, 0.1, 0.2, 1234.565, 19.995, 7};
        const QString expense[] = {u"餐饮"_s, u"交通"_s, u"房租"_s};
        const QString income[] = {u"工资"_s, u"奖金"_s, u"利息"_s};
        int n = 0;
        for (QDate day = kFrom.addDays(-3); day <= kTo.addDays(3); day = day.addDays(5), ++n) {
            add(Expense, day, expense[n % 3], amounts[n % 7] * (1 + n % 4));
            if (n % 2 == 0) add(Income, day, income[n % 3], amounts[(n + 3) % 7] * 10);
        }
        // The other user's entries count nowhere here.
        add(Expense, kFrom.addDays(1), u"餐饮"_s, 500, m_userB);
        add(Income, kFrom.addDays(1), u"工资"_s, 500, m_userB);
    }

    TFormTrend *openTrend(QDate from = kFrom, QDate to = kTo)
    {
        form()->pgc1->setCurrentWidget(overview());
        overview()->dtp3->setDate(from);
        overview()->dtp4->setDate(to);
        QTest::mouseClick(overview()->btnTrend, Qt::LeftButton);
        return form()->findChild<TFormTrend *>(u"FormTrend"_s);
    }

private Q_SLOTS:
    void init()
    {
        startProgram();
        showMainWindow();
    }

    void cleanup() { stopProgram(); }

    // The overview gains one button beside 收支分析; the window names every control.
    void theButtonAndTheWindowsControls()
    {
        QHBoxLayout *top = qobject_cast<QHBoxLayout *>(overview()->btnTJ->parentWidget()->layout());
        QVERIFY(top);
        const int tj = top->indexOf(overview()->btnTJ);
        QCOMPARE(top->indexOf(overview()->btnTrend), tj + 1);
        QCOMPARE(top->indexOf(overview()->btn1), tj + 2);
        QCOMPARE(overview()->btnTrend->text(), u"收支趋势"_s);
        QCOMPARE(overview()->btnTJ->text(), u"收支分析"_s);

        TFormTrend *w = openTrend();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), u"收支趋势"_s);
        QCOMPARE(w->tabTrend->count(), 2);
        QCOMPARE(w->tabTrend->tabText(0), u"支出"_s);
        QCOMPARE(w->tabTrend->tabText(1), u"收入"_s);
        const QList<QWidget *> controls = {
            w->lblTrendRange, w->tabTrend,    w->tabTrendOut,  w->tabTrendIn,       w->tblTrendOut,
            w->tblTrendIn,    w->chartTrend,  w->chkTrendYoY,  w->cbbTrendEncoding, w->btnTrendCsv,
            w->btnTrendXlsx,  w->btnTrendPng, w->btnTrendClose};
        for (QWidget *control : controls) {
            QVERIFY(!control->objectName().isEmpty());
            QCOMPARE(w->findChild<QWidget *>(control->objectName()), control);
        }
        for (QWidget *control :
             {static_cast<QWidget *>(w->tabTrend), static_cast<QWidget *>(w->tblTrendOut),
              static_cast<QWidget *>(w->tblTrendIn), static_cast<QWidget *>(w->chartTrend),
              static_cast<QWidget *>(w->chkTrendYoY), static_cast<QWidget *>(w->btnTrendCsv),
              static_cast<QWidget *>(w->btnTrendXlsx), static_cast<QWidget *>(w->btnTrendPng),
              static_cast<QWidget *>(w->btnTrendClose)})
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QCOMPARE(w->lblTrendEncoding->buddy(), w->cbbTrendEncoding);
        QCOMPARE(w->cbbTrendEncoding->currentText(), u"UTF-8（带BOM）"_s);
        QTest::mouseClick(w->btnTrendClose, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormTrend *>(u"FormTrend"_s));
    }

    // Three items over fourteen months: each tab's totals are the overview's for the same range,
    // to the cent, and the table and the chart show them month by month.
    void theTotalsAreTheOverviewsToTheCent()
    {
        addFourteenMonths();
        TFormTrend *w = openTrend();
        QVERIFY(w);
        overview()->actLoadDayTJExecute();
        const TrendTable &expense = w->table(Expense);
        const TrendTable &income = w->table(Income);
        QCOMPARE(overview()->lblHeTJ->accessibleName(), rangeTotalsText(income.total, expense.total));
        QCOMPARE(expense.columns.size(), 3);
        QCOMPARE(income.columns.size(), 3);
        QCOMPARE(expense.months.size(), 14);

        // The table: fourteen months, the average and the total; the last row's total is the sum.
        QTableWidget *table = w->tblTrendOut;
        QCOMPARE(table->rowCount(), 16);
        QCOMPARE(rowTexts(table, 0).first(), u"2023年3月"_s);
        QCOMPARE(rowTexts(table, 13).first(), u"2024年4月"_s);
        QCOMPARE(rowTexts(table, 14).first(), u"月平均"_s);
        const QStringList total = rowTexts(table, 15);
        QCOMPARE(total.first(), u"合计"_s);
        QCOMPARE(total.last(), expense.total.plainText());
        CentsTotal byMonth;
        for (int r = 0; r < 14; ++r)
            byMonth += CentsTotal(*Cents::fromText(rowTexts(table, r).last()));
        QCOMPARE(byMonth, expense.total);
        QCOMPARE(rowTexts(w->tblTrendIn, 15).last(), income.total.plainText());

        // The chart: a stacked bar set per item and the months' totals as a line.
        const QList<QAbstractSeries *> series = w->chartTrend->chart()->series();
        QCOMPARE(series.size(), 2);
        auto *bars = qobject_cast<QStackedBarSeries *>(series[0]);
        auto *line = qobject_cast<QLineSeries *>(series[1]);
        QVERIFY(bars && line);
        QCOMPARE(bars->count(), 3);
        QCOMPARE(bars->barSets()[0]->label(), expense.columns[0]);
        QCOMPARE(line->count(), 14);
        for (int m = 0; m < 14; ++m) {
            QCOMPARE(line->at(m).y(), expense.months[m].total.toDouble());
            qreal stacked = 0;
            for (QBarSet *set : bars->barSets())
                stacked += set->at(m);
            QVERIFY(qAbs(stacked - expense.months[m].total.toDouble()) < 0.001);
        }
        // The income tab draws the income.
        w->tabTrend->setCurrentWidget(w->tabTrendIn);
        auto *incomeBars = qobject_cast<QStackedBarSeries *>(w->chartTrend->chart()->series().value(0));
        QVERIFY(incomeBars);
        QCOMPARE(incomeBars->barSets()[0]->label(), income.columns[0]);
    }

    // 同比: each month's total beside the same month's a year earlier, the change in its label. A
    // month the range cuts short is compared with the same days a year before.
    void yearOnYearShowsTwoBarsAMonth()
    {
        add(Expense, QDate(2023, 3, 15), u"餐饮"_s, 100);
        add(Expense, QDate(2023, 3, 1), u"餐饮"_s, 999); // before the range, but in March 2024's year earlier
        add(Expense, QDate(2024, 3, 12), u"餐饮"_s, 150);
        add(Expense, QDate(2023, 4, 5), u"交通"_s, 20);
        add(Expense, QDate(2023, 4, 25), u"交通"_s, 500); // after the 20th: not April 2024's year earlier
        add(Expense, QDate(2024, 4, 2), u"交通"_s, 30);
        TFormTrend *w = openTrend();
        QVERIFY(w);
        w->chkTrendYoY->setChecked(true);
        const QList<QAbstractSeries *> series = w->chartTrend->chart()->series();
        QCOMPARE(series.size(), 2);
        auto *bars = qobject_cast<QBarSeries *>(series[0]);
        auto *changes = qobject_cast<QScatterSeries *>(series[1]);
        QVERIFY(bars && changes);
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->barSets()[0]->label(), u"本期"_s);
        QCOMPARE(bars->barSets()[1]->label(), u"上年同期"_s);
        const QList<qreal> now = setValues(bars->barSets()[0]);
        const QList<qreal> before = setValues(bars->barSets()[1]);
        QCOMPARE(now.size(), 14);
        QCOMPARE(now[0], 100.0);
        QCOMPARE(before[0], 0.0);
        QCOMPARE(now[1], 520.0);
        QCOMPARE(now[12], 150.0);
        QCOMPARE(before[12], 1099.0);
        QCOMPARE(now[13], 30.0);
        QCOMPARE(before[13], 20.0);
        // The change stands above the months that have one: none for March 2023, whose year
        // earlier has no entry, nor for the months without entries either year.
        QCOMPARE(changes->points(), (QList<QPointF>{{12, -86.4}, {13, 50.0}}));
        QVERIFY(
            w->chartTrend->accessibleDescription().contains(u"2023年3月 本期 100.00 上年同期 无 变化 —"_s));
        QVERIFY(w->chartTrend->accessibleDescription().contains(
            u"2024年4月 本期 30.00 上年同期 20.00 变化 +50.0%"_s));
        // Back to the items.
        w->chkTrendYoY->setChecked(false);
        QVERIFY(qobject_cast<QStackedBarSeries *>(w->chartTrend->chart()->series().value(0)));
    }

    // The exports write the shown tab's table and the chart where the user chose, never over the
    // program's own files.
    void exportsAndTheProgramsOwnFiles()
    {
        addFourteenMonths();
        TFormTrend *w = openTrend();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->tabTrend->setCurrentWidget(w->tabTrendIn);
        w->cbbTrendEncoding->setCurrentIndex(1);
        const QDir dir(m_dir->path());
        m_prompts->fileNames = {dir.filePath(u"收入趋势"_s)};
        QTest::mouseClick(w->btnTrendCsv, Qt::LeftButton);
        const QString csv = dir.filePath(u"收入趋势.csv"_s);
        QCOMPARE(m_prompts->messages, QStringList{u"已导出到“%1”。"_s.arg(QDir::toNativeSeparators(csv))});
        const bills::Sheet sheet = bills::readSheet(csv);
        QCOMPARE(sheet.encoding, TextEncoding::Gb18030);
        QCOMPARE(sheet.rows.last(), rowTexts(w->tblTrendIn, w->tblTrendIn->rowCount() - 1));
        QCOMPARE(sheet.rows.first().at(1), w->table(Income).columns.first());

        m_prompts->fileNames = {dir.filePath(u"趋势图.png"_s)};
        QTest::mouseClick(w->btnTrendPng, Qt::LeftButton);
        const QImage image(dir.filePath(u"趋势图.png"_s));
        QCOMPARE(image.size(), w->chartTrend->size() * w->chartTrend->devicePixelRatio());

        m_prompts->fileNames = {dir.filePath(u"收入趋势.xlsx"_s)};
        QTest::mouseClick(w->btnTrendXlsx, Qt::LeftButton);
        QCOMPARE(bills::readWorkbook(dir.filePath(u"收入趋势.xlsx"_s)).cell(16, 0), u"合计"_s);

        const QByteArray ledger = readBytes(m_program->context.dbPath());
        m_prompts->messages.clear();
        for (QPushButton *button : {w->btnTrendCsv, w->btnTrendXlsx, w->btnTrendPng}) {
            m_prompts->fileNames = {m_program->context.dbPath()};
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(m_prompts->messages, QStringList(3, programFileRefusal(m_program->context.dbPath())));
        QCOMPARE(readBytes(m_program->context.dbPath()), ledger);
    }

    // The window shows the logged-in user's sums and goes at the log-out.
    void perUserAndClosedAtTheLogOut()
    {
        add(Expense, kFrom, u"餐饮"_s, 10);
        add(Expense, kFrom, u"药费"_s, 300, m_userB);
        QPointer<TFormTrend> w = openTrend();
        QVERIFY(w);
        QCOMPARE(w->table(Expense).columns, QStringList{u"餐饮"_s});
        m_program->session.logOut();
        QVERIFY(!w->isVisible());
        m_program->session.logIn(m_userB);
        QTRY_VERIFY(!w);
        QPointer<TFormTrend> again = openTrend();
        QVERIFY(again);
        QCOMPARE(again->table(Expense).columns, QStringList{u"药费"_s});
        QCOMPARE(again->table(Expense).total.plainText(), u"300.00"_s);
    }

    // Another copy's restore: the window's next read logs the user out and the window goes with
    // the rest of the user's screens.
    void anotherCopysRestoreClosesTheWindow()
    {
        add(Expense, kFrom, u"餐饮"_s, 10);
        const QString backup = QDir(m_dir->path()).filePath(u"b.qhbak"_s);
        backupLedger(m_program->db, backup, m_program->context.tempDbPath());
        QPointer<TFormTrend> w = openTrend();
        QVERIFY(w);
        {
            LedgerDatabase copy(u"copy-q"_s);
            copy.open(m_program->context.dbPath());
            restoreLedger(copy, backup, m_program->context.tempDbPath(), m_program->context.keptLedgerPath());
        }
        TFrmLgn &login = *m_program->FrmLgn;
        whenShown(&login, [&] {
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });
        QTest::mouseClick(w->chkTrendYoY, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{u"帐本已从备份恢复，请重新登录。"_s});
        QTRY_VERIFY(!w);
        QTRY_COMPARE(m_program->session.userId(), m_userA);
    }
};

QTEST_MAIN(TestTrends)
#include "test_trends.moc"
