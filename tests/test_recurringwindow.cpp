// Recurring entries through the real program: the window 定期收支 from the menu, and what a login
// posts and offers.
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "journal/entrytab.h"
#include "lists/ledgerlist.h"
#include "recurring/recurringdue.h"
#include "recurring/recurringstore.h"
#include "recurring/recurringwindow.h"
#include "store/ledgerstore.h"
#include "tests/support/modal.h"
#include "tests/support/programfixture.h"
#include "users/logindialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestRecurringWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

    TForm1 *form() { return m_program->Form1.get(); }

    // The user's entries as "日期 项目 金额 备注", by date and id.
    QStringList entriesOf(int user)
    {
        QStringList rows;
        for (const Entry &e : m_program->store.rangeEntries(user, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            rows << u"%1 %2 %3 %4"_s.arg(e.date.toString(Qt::ISODate), e.item, Cents::amountText(e.money),
                                         e.remark);
        return rows;
    }

    // A rule falling due on today's day of the month, started two months back: three due dates,
    // the last of them today.
    RecurringRule threeMonthsLate(int user, RecordType type, const QString &item, bool autoPost)
    {
        const QDate today = QDate::currentDate();
        RecurringRule rule;
        rule.userId = user;
        rule.type = type;
        rule.item = item;
        rule.amount = Cents(123456);
        rule.remark = u"自动"_s;
        rule.start = today.addMonths(-2);
        rule.period = RecurringPeriod::Monthly;
        rule.day = today.day();
        rule.autoPost = autoPost;
        return rule;
    }

    QStringList threeDates()
    {
        const QDate today = QDate::currentDate();
        QStringList dates;
        for (const QDate &d : dueDates(threeMonthsLate(0, Expense, {}, false), today.addMonths(-2), today))
            dates << d.toString(Qt::ISODate);
        return dates;
    }

    // Logs out and logs the user in again through the login dialog, as 切换用户 does.
    void logInAgainAs(int comboIndex)
    {
        // The fixture added its users after the login dialog read the list.
        m_program->FrmLgn->actLoadUserExecute();
        whenShown(m_program->FrmLgn, [&] {
            m_program->FrmLgn->cbb1->setCurrentIndex(comboIndex);
            QTest::mouseClick(m_program->FrmLgn->btn1, Qt::LeftButton);
        });
        form()->N4->trigger();
    }

    TFormRecurringDue *dueWindow() { return form()->findChild<TFormRecurringDue *>(u"FormRecurringDue"_s); }

    static QStringList dueRows(const TFormRecurringDue *window)
    {
        QStringList rows;
        for (int i = 0; i < window->lvRecurringDue->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < window->lvRecurringDue->columnCount(); ++c)
                cells << window->lvRecurringDue->topLevelItem(i)->text(c);
            rows << cells.join(u' ');
        }
        return rows;
    }

    // The controls of the dialog that a screen reader could not name: each needs an object name, and
    // a button its text or an accessible name, any other field an accessible name or a label's buddy.
    static QStringList unnamedControls(const QWidget *dialog)
    {
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        QStringList unnamed;
        for (QWidget *w : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QLabel *>(w) || w->isWindow()) continue;
            const auto *b = qobject_cast<QAbstractButton *>(w);
            const bool buddied =
                std::any_of(labels.begin(), labels.end(), [w](const QLabel *l) { return l->buddy() == w; });
            const bool spoken = !w->accessibleName().isEmpty() || buddied || (b && !b->text().isEmpty());
            if (w->objectName().isEmpty() || !spoken)
                unnamed << u"%1 %2"_s.arg(QLatin1String(w->metaObject()->className()), w->objectName());
        }
        return unnamed;
    }

    static void selectOnly(QTreeWidget *list, int row)
    {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }

private Q_SLOTS:
    void init()
    {
        startProgram();
        showMainWindow();
    }

    void cleanup() { stopProgram(); }

    // Three missed months of a 自动记入 rule are posted at the login without a question and listed as
    // done; three of a rule without it are offered, each posted as it is, posted after a change or
    // skipped. The lists show what was posted, and the next login offers nothing.
    void aLoginPostsAndOffersMissedMonths()
    {
        RecurringStore recurring(m_program->store);
        recurring.addRule(threeMonthsLate(m_userB, Income, u"工资"_s, true));
        recurring.addRule(threeMonthsLate(m_userB, Expense, u"房租"_s, false));
        const QStringList dates = threeDates();
        QCOMPARE(dates.size(), 3);

        logInAgainAs(1);
        QCOMPARE(form()->UrId(), m_userB);
        TFormRecurringDue *window = dueWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->lblRecurringDue->text(), u"有 3 笔定期收支待记入（已自动记入 3 笔）"_s);
        QCOMPARE(entriesOf(m_userB), (QStringList{u"%1 工资 1234.56 自动"_s.arg(dates[0]),
                                                  u"%1 工资 1234.56 自动"_s.arg(dates[1]),
                                                  u"%1 工资 1234.56 自动"_s.arg(dates[2])}));
        // The income tab shows today's posted entry: the views read the ledger after the posting.
        QCOMPARE(form()->lv2->model()->rowCount(), 1);
        QCOMPARE(dueRows(window).first(),
                 u"%1 收入 工资 1234.56 自动 已自动记入"_s.arg(
                     QDate::fromString(dates[0], Qt::ISODate).toString(u"yyyy/M/d"_s)));

        selectOnly(window->lvRecurringDue, 3);
        QTest::mouseClick(window->btnDuePost, Qt::LeftButton);
        selectOnly(window->lvRecurringDue, 4);
        QTest::mouseClick(window->btnDuePostEdited, Qt::LeftButton);
        TFormRecurringPost *edit = window->postDialog();
        QVERIFY(edit);
        QCOMPARE(unnamedControls(window), QStringList());
        QCOMPARE(unnamedControls(edit), QStringList());
        edit->edtDueAmount->setText(u"1300.5"_s);
        edit->cbbDueItem->setCurrentText(u"房租和水费"_s);
        edit->edtDueRemark->setText(u"涨了"_s);
        QTest::mouseClick(edit->btnDueOk, Qt::LeftButton);
        QVERIFY(!window->postDialog());
        selectOnly(window->lvRecurringDue, 5);
        QTest::mouseClick(window->btnDueSkip, Qt::LeftButton);

        QCOMPARE(window->lblRecurringDue->text(), u"没有待记入的定期收支（已自动记入 3 笔）"_s);
        QStringList states;
        for (int i = 3; i < 6; ++i)
            states << window->lvRecurringDue->topLevelItem(i)->text(5);
        QCOMPARE(states, (QStringList{u"已记入"_s, u"已记入"_s, u"已跳过"_s}));
        const QStringList entries = entriesOf(m_userB);
        QVERIFY2(entries.contains(u"%1 房租 1234.56 自动"_s.arg(dates[0])), qPrintable(entries.join(u'\n')));
        QVERIFY2(entries.contains(u"%1 房租和水费 1300.50 涨了"_s.arg(dates[1])),
                 qPrintable(entries.join(u'\n')));
        QCOMPARE(entries.size(), 5);
        QVERIFY(m_prompts->messages.isEmpty());

        QTest::mouseClick(window->btnDueClose, Qt::LeftButton);
        logInAgainAs(1);
        QTRY_VERIFY(!dueWindow());
        QCOMPARE(entriesOf(m_userB).size(), 5);
    }

    // A date left undecided is offered again at the next login; an amount that is no amount is
    // refused with the journal's message and the dialog stays.
    void anUndecidedDateIsOfferedAgain()
    {
        RecurringStore(m_program->store).addRule(threeMonthsLate(m_userB, Expense, u"房租"_s, false));
        logInAgainAs(1);
        TFormRecurringDue *window = dueWindow();
        QVERIFY(window);
        selectOnly(window->lvRecurringDue, 0);
        QTest::mouseClick(window->btnDuePostEdited, Qt::LeftButton);
        TFormRecurringPost *edit = window->postDialog();
        QVERIFY(edit);
        edit->edtDueAmount->setText(u"12.3.4"_s);
        QTest::mouseClick(edit->btnDueOk, Qt::LeftButton);
        QCOMPARE(m_prompts->messages,
                 QStringList{u"金额“12.3.4”无效：金额只能由数字0到9和一个小数点组成，如“20.5”。"_s});
        QVERIFY(edit->isVisible());
        QVERIFY(entriesOf(m_userB).isEmpty());
        QTest::mouseClick(edit->btnDueCancel, Qt::LeftButton);
        QTest::mouseClick(window->btnDueClose, Qt::LeftButton);

        logInAgainAs(1);
        QTRY_VERIFY(dueWindow() && dueWindow() != window);
        QCOMPARE(dueWindow()->lblRecurringDue->text(), u"有 3 笔定期收支待记入"_s);
    }

    // 定期收支 from the menu: a rule is added, changed and removed through its window; a rule the
    // ledger must not hold is refused with a message and the editor stays.
    void theWindowAddsChangesAndRemovesRules()
    {
        form()->actRecurring->trigger();
        auto *window = form()->findChild<TFormRecurring *>(u"FormRecurring"_s);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->lvRecurring->topLevelItemCount(), 0);

        QTest::mouseClick(window->btnRecurringAdd, Qt::LeftButton);
        TFormRecurringRule *editor = window->editor();
        QVERIFY(editor);
        QCOMPARE(unnamedControls(window), QStringList());
        QCOMPARE(unnamedControls(editor), QStringList());
        editor->cbbRecurringItem->setCurrentText(u"房租"_s);
        editor->edtRecurringAmount->setText(u"2500"_s);
        editor->dtpRecurringStart->setDate(QDate(2024, 1, 31));
        QCOMPARE(editor->spnRecurringDay->value(), 31);
        editor->chkRecurringEnd->setChecked(true);
        editor->dtpRecurringEnd->setDate(QDate(2023, 12, 31));
        QTest::mouseClick(editor->btnRecurringOk, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{u"结束日期不能早于开始日期。"_s});
        QVERIFY(editor->isVisible());
        editor->chkRecurringEnd->setChecked(false);
        QTest::mouseClick(editor->btnRecurringOk, Qt::LeftButton);
        QVERIFY(!window->editor());
        QCOMPARE(window->lvRecurring->topLevelItemCount(), 1);
        const auto row = [&] {
            QStringList cells;
            for (int c = 0; c < window->lvRecurring->columnCount(); ++c)
                cells << window->lvRecurring->topLevelItem(0)->text(c);
            return cells.join(u' ');
        };
        QCOMPARE(row(), u"支出 房租 2500.00 每月31日 2024/1/31   "_s);

        window->lvRecurring->setCurrentItem(window->lvRecurring->topLevelItem(0));
        QTest::mouseClick(window->btnRecurringEdit, Qt::LeftButton);
        QTRY_VERIFY(window->editor());
        editor = window->editor();
        QCOMPARE(editor->edtRecurringAmount->text(), u"2500.00"_s);
        editor->cbbRecurringPeriod->setCurrentIndex(3);
        editor->cbbRecurringWeekday->setCurrentIndex(4);
        editor->chkRecurringAuto->setChecked(true);
        editor->edtRecurringRemark->setText(u"周五"_s);
        QTest::mouseClick(editor->btnRecurringOk, Qt::LeftButton);
        QCOMPARE(row(), u"支出 房租 2500.00 每周星期五 2024/1/31  是 周五"_s);
        const QList<RecurringRule> rules = RecurringStore(m_program->store).rules(m_userA);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].amount, Cents(250000));

        window->lvRecurring->setCurrentItem(window->lvRecurring->topLevelItem(0));
        m_prompts->answers = {false, true};
        QTest::mouseClick(window->btnRecurringRemove, Qt::LeftButton);
        QCOMPARE(window->lvRecurring->topLevelItemCount(), 1);
        QTest::mouseClick(window->btnRecurringRemove, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.size(), 2);
        QCOMPARE(m_prompts->questions[1],
                 u"确实要删除定期收支“房租（每周星期五）”吗？已记入的帐目保持不变。"_s);
        QCOMPARE(window->lvRecurring->topLevelItemCount(), 0);
        QVERIFY(RecurringStore(m_program->store).rules(m_userA).isEmpty());
    }
};

QTEST_MAIN(TestRecurringWindow)
#include "test_recurringwindow.moc"
