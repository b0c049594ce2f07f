// Budgets through the real program: the window 预算 opened from the menu, the expense tab's label
// beside its total, and the warnings of adds made on the tab.
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "budget/budgetlabel.h"
#include "budget/budgetstore.h"
#include "budget/budgetwindow.h"
#include "categories/categoryfile.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "store/ledgerstore.h"
#include "tests/support/fixtures.h"
#include "tests/support/programfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace
{

const QDate kDay(2024, 5, 20);
const QString kTravel = u"公共交通"_s;

} // namespace

class TestBudgetWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

    TForm1 *form() { return m_program->Form1.get(); }
    BudgetStore budgets() { return BudgetStore(m_program->store); }

    TFormBudget *openBudgets()
    {
        form()->actBudget->trigger();
        return form()->findChild<TFormBudget *>(u"FormBudget"_s);
    }

    // The window's rows as "项目|预算|已用|剩余|%|bar value".
    static QStringList shownRows(TFormBudget *window)
    {
        QStringList rows;
        for (int r = 0; r < window->lvBudget->topLevelItemCount(); ++r) {
            QTreeWidgetItem *row = window->lvBudget->topLevelItem(r);
            QStringList cells;
            for (int c = TFormBudget::Item; c < TFormBudget::Bar; ++c)
                cells << row->text(c);
            auto *bar = qobject_cast<QProgressBar *>(window->lvBudget->itemWidget(row, TFormBudget::Bar));
            cells << (bar ? QString::number(bar->value()) : u"no bar"_s);
            rows << cells.join(u'|');
        }
        return rows;
    }

    void addOnTab(const QString &item, const QString &amount)
    {
        form()->cbb1->setEditText(item);
        form()->edt1->setText(amount);
        form()->actAddOutExecute();
    }

    QString budgetLabel()
    {
        QLabel *label = form()->lblBudgetLeft;
        return label->isVisible() ? label->text() : QString();
    }

private Q_SLOTS:
    void init()
    {
        startProgram();
        if (QTest::currentTestFailed()) return;
        showMainWindow();
        form()->dtp1->setDate(kDay);
    }
    void cleanup() { stopProgram(); }

    void theWindowSetsChangesAndRemovesBudgets()
    {
        m_program->store.addEntry(makeEntry(m_userA, Expense, kDay, kTravel, 250));
        m_program->store.addEntry(makeEntry(m_userB, Expense, kDay, kTravel, 999));
        QPointer<TFormBudget> window = openBudgets();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->accessibleName(), u"预算"_s);
        // Each control is known by its name and, to a screen reader, by its own or its label's words.
        const QList<QWidget *> controls = {
            window->dtpBudgetMonth,  window->lvBudget,           window->cbbBudgetItem,
            window->edtBudgetAmount, window->chkBudgetMonthOnly, window->btnBudgetSet,
            window->btnBudgetRemove, window->chkBudgetRefunds,   window->btnBudgetClose};
        for (QWidget *control : controls) {
            bool labelled = !control->accessibleName().isEmpty();
            for (QLabel *label : window->findChildren<QLabel *>())
                labelled = labelled || label->buddy() == control;
            QVERIFY2(labelled && !control->objectName().isEmpty(), qPrintable(control->objectName()));
        }
        QVERIFY(window->cbbBudgetItem->findText(kTravel) >= 0);
        QCOMPARE(window->dtpBudgetMonth->date(), QDate::currentDate());
        QVERIFY(shownRows(window).isEmpty());
        window->dtpBudgetMonth->setDate(kDay);

        window->cbbBudgetItem->setEditText(kTravel);
        window->edtBudgetAmount->setText(u"1000"_s);
        QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        // An item the category list does not have, for May alone.
        window->cbbBudgetItem->setEditText(u"宠物"_s);
        window->edtBudgetAmount->setText(u"200.5"_s);
        window->chkBudgetMonthOnly->setChecked(true);
        QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        QCOMPARE(shownRows(window),
                 QStringList({u"公共交通|1000.00|250.00|750.00|25%|25"_s, u"宠物|200.50|0.00|200.50|0%|0"_s,
                              u"合计|1200.50|250.00|950.50|20%|20"_s}));
        QVERIFY(m_prompts->messages.isEmpty());

        // A month without its own amount has the monthly ones alone.
        window->dtpBudgetMonth->setDate(kDay.addMonths(1));
        QCOMPARE(shownRows(window),
                 QStringList({u"公共交通|1000.00|0.00|1000.00|0%|0"_s, u"合计|1000.00|0.00|1000.00|0%|0"_s}));
        window->dtpBudgetMonth->setDate(kDay);

        // Leaving the category list does not take an item's budget; rows follow the list's order.
        categories::writeList(m_program->context.iniPath(), categories::kExpenseSection,
                              {u"日用"_s, u"宠物"_s});
        window->load();
        QCOMPARE(shownRows(window),
                 QStringList({u"宠物|200.50|0.00|200.50|0%|0"_s, u"公共交通|1000.00|250.00|750.00|25%|25"_s,
                              u"合计|1200.50|250.00|950.50|20%|20"_s}));
        QCOMPARE(window->cbbBudgetItem->itemText(0), u"日用"_s);
        QCOMPARE(window->cbbBudgetItem->findText(kTravel), 2);

        // Choosing a row fills the fields; a change of it and a removal of it after a question.
        window->lvBudget->setCurrentItem(window->lvBudget->topLevelItem(0));
        QCOMPARE(window->cbbBudgetItem->currentText(), u"宠物"_s);
        QCOMPARE(window->edtBudgetAmount->text(), u"200.50"_s);
        QVERIFY(window->chkBudgetMonthOnly->isChecked());
        m_prompts->answers = {true};
        QTest::mouseClick(window->btnBudgetRemove, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.last(), u"确实要删除“宠物”2024年5月单独设定的预算吗？"_s);
        window->lvBudget->setCurrentItem(window->lvBudget->topLevelItem(0));
        QVERIFY(!window->chkBudgetMonthOnly->isChecked());
        window->edtBudgetAmount->setText(u"200"_s);
        QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        QCOMPARE(shownRows(window), QStringList({u"公共交通|200.00|250.00|-50.00|125%|100"_s,
                                                 u"合计|200.00|250.00|-50.00|125%|100"_s}));
        // The total row is not chosen as a budget.
        QVERIFY(!(window->lvBudget->topLevelItem(1)->flags() & Qt::ItemIsSelectable));

        // What is no budget is refused with a message and sets nothing.
        for (const QString &amount : {u"0"_s, QString(), u"1e3"_s}) {
            window->edtBudgetAmount->setText(amount);
            QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        }
        QCOMPARE(m_prompts->messages.size(), 3);
        QCOMPARE(m_prompts->messages.first(), u"预算金额必须大于零。"_s);
        // Nor is an item of blanks; a name is cut where the ledger's items end.
        window->edtBudgetAmount->setText(u"10"_s);
        window->cbbBudgetItem->setEditText(u"  "_s);
        QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.size(), 4);
        QCOMPARE(m_prompts->messages.last(), u"请填写项目。"_s);
        window->cbbBudgetItem->setEditText(QString(60, u'费'));
        QCOMPARE(window->cbbBudgetItem->currentText().size(), 50);
        QCOMPARE(budgets().status(m_userA, kTravel, kDay)->budget(), Cents(20000));
        QVERIFY(budgets().budgets(m_userB, kDay).isEmpty());

        // The budgets are the user's: the window goes at the log-out.
        m_program->session.logOut();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    // The label stands right of the total, which keeps its own text, and follows the item, the
    // tab's date (its month) and the day's entries.
    void theLabelFollowsItemDateAndEntries()
    {
        budgets().setBudget(m_userA, kTravel, std::nullopt, Cents(10000));
        budgets().setBudget(m_userA, kTravel, kDay.addMonths(1), Cents(5000));
        QLabel *label = form()->lblBudgetLeft;
        QCOMPARE(label->parentWidget(), form()->lblHe1->parentWidget());
        QCOMPARE(budgetLabel(), QString());

        form()->cbb1->setEditText(kTravel);
        QCOMPARE(budgetLabel(), u"本月预算剩余：100.00"_s);
        QTRY_VERIFY(label->geometry().left() > form()->lblHe1->geometry().right());
        addOnTab(kTravel, u"30.5"_s);
        QCOMPARE(form()->lblHe1->text(), u"合计：30.50"_s);
        QCOMPARE(budgetLabel(), u"本月预算剩余：69.50"_s);
        QVERIFY(form()->cbb1->currentText().isEmpty());

        form()->dtp1->setDate(kDay.addMonths(1));
        QCOMPARE(budgetLabel(), u"本月预算剩余：50.00"_s);
        form()->dtp1->setDate(kDay);
        QCOMPARE(budgetLabel(), u"本月预算剩余：69.50"_s);

        // Entries that came from elsewhere (an import, a restore) count once the lists read again.
        m_program->store.addEntry(makeEntry(m_userA, Expense, kDay.addDays(3), kTravel, 70));
        form()->reloadLedgerViews();
        QCOMPARE(budgetLabel(), u"本月预算剩余：-0.50"_s);

        form()->lv1->setRowSelected(0, true);
        form()->actDelO->trigger();
        QCOMPARE(budgetLabel(), u"本月预算剩余：30.00"_s);

        form()->cbb1->setEditText(u"日用"_s);
        QCOMPARE(budgetLabel(), QString());
        form()->cbb1->setEditText(kTravel);
        // The window's change reaches the label.
        TFormBudget *window = openBudgets();
        window->lvBudget->setCurrentItem(window->lvBudget->topLevelItem(0));
        window->edtBudgetAmount->setText(u"150"_s);
        QTest::mouseClick(window->btnBudgetSet, Qt::LeftButton);
        QCOMPARE(budgetLabel(), u"本月预算剩余：80.00"_s);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Crossing 80 % and then 100 % on the tab warns twice in all, once each.
    void addsOnTheTabWarnOncePerThreshold()
    {
        budgets().setBudget(m_userA, kTravel, std::nullopt, Cents(10000));
        for (const QString &amount : {u"50"_s, u"35"_s, u"10"_s, u"5"_s, u"1"_s})
            addOnTab(kTravel, amount);
        QCOMPARE(m_prompts->messages,
                 QStringList({u"“公共交通”2024年5月的预算已用去85%：预算100.00，已用85.00，剩余15.00。"_s,
                              u"“公共交通”2024年5月的预算已用完：预算100.00，已用100.00。"_s}));
        QCOMPARE(budgetLabel(), u"本月预算剩余：-1.00"_s);
        // Income is never a budget's spending, and the income tab warns of nothing.
        form()->ts2->cbb->setEditText(kTravel);
        form()->ts2->edt->setText(u"500"_s);
        form()->actAddInExecute();
        QCOMPARE(m_prompts->messages.size(), 2);

        // Another user has neither the budget nor the spending.
        m_program->session.logOut();
        m_program->session.logIn(m_userB);
        QCOMPARE(budgetLabel(), QString());
        form()->cbb1->setEditText(kTravel);
        QCOMPARE(budgetLabel(), QString());
        budgets().setBudget(m_userB, kTravel, std::nullopt, Cents(1000));
        addOnTab(kTravel, u"9"_s);
        QCOMPARE(budgetLabel(), u"本月预算剩余：1.00"_s);
        QCOMPARE(m_prompts->messages.size(), 3);
        QVERIFY(m_prompts->messages.last().contains(u"已用去90%"_s));
    }

    void refundsTickedInTheWindowCountAgainstSpending()
    {
        budgets().setBudget(m_userA, kTravel, std::nullopt, Cents(10000));
        m_program->store.addEntry(makeEntry(m_userA, Expense, kDay, kTravel, 60));
        m_program->store.addEntry(makeEntry(m_userA, Income, kDay, kTravel, 20));
        form()->cbb1->setEditText(kTravel);
        QCOMPARE(budgetLabel(), u"本月预算剩余：40.00"_s);

        TFormBudget *window = openBudgets();
        window->dtpBudgetMonth->setDate(kDay);
        QVERIFY(!window->chkBudgetRefunds->isChecked());
        QCOMPARE(window->chkBudgetRefunds->text(), u"退款冲减支出(&R)"_s);
        window->chkBudgetRefunds->click();
        QCOMPARE(shownRows(window).first(), u"公共交通|100.00|40.00|60.00|40%|40"_s);
        QCOMPARE(budgetLabel(), u"本月预算剩余：60.00"_s);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        window = openBudgets();
        QVERIFY(window->chkBudgetRefunds->isChecked());
        // The other user's choice is their own.
        QVERIFY(!budgets().refundsReduceSpending(m_userB));
    }
};

QTEST_MAIN(TestBudgetWindow)
#include "test_budgetwindow.moc"
