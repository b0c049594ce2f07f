/*
 * Provides the dialog that edits one recurring rule and the window that lists the user's rules
 * with add, change and remove. TFormRecurring::load() reads the rules into m_rules and fills the
 * list in the same order, so a row's index selects its rule. The editor opens as a window-modal
 * child, and its saved() signal makes the list load again. TFormRecurringRule builds a
 * RecurringRule from its fields and hands it to RecurringStore, whose checks throw. Both windows
 * are deleted after closing and are rejected when the session logs out.
 */
#include "recurring/recurringwindow.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "recurring/recurringcontrols.h"
#include "recurring/recurringstore.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "ui/typedyears.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

using namespace recurringcontrols;

// These are listed in the order of RecurringPeriod's numbers 1 to 4, so a combo index is the
// period minus one, as the constructor, updateControls() and rule() assume.
const QString kPeriodNames[] = {QStringLiteral("每月"), QStringLiteral("每季"), QStringLiteral("每年"),
                                QStringLiteral("每周")};

} // namespace

TFormRecurringRule::TFormRecurringRule(AppContext &context, const RecurringRule &rule, QWidget *parent)
    : QDialog(parent), m_context(context), m_id(rule.id)
{
    setObjectName(QStringLiteral("FormRecurringRule"));
    setWindowTitle(rule.id == 0 ? QStringLiteral("添加定期收支") : QStringLiteral("修改定期收支"));
    setAccessibleName(windowTitle());
    // Closing deletes the dialog; editor() checks for that before handing it out.
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    cbbRecurringType = named(new QComboBox, "cbbRecurringType");
    cbbRecurringType->addItem(QStringLiteral("支出"), int(Expense));
    cbbRecurringType->addItem(QStringLiteral("收入"), int(Income));
    cbbRecurringItem = itemField("cbbRecurringItem");
    edtRecurringAmount = amountField("edtRecurringAmount");
    edtRecurringRemark = named(new QLineEdit, "edtRecurringRemark");
    dtpRecurringStart = shortDatePicker("dtpRecurringStart", QStringLiteral("开始日期"));
    cbbRecurringPeriod = named(new QComboBox, "cbbRecurringPeriod");
    for (const QString &name : kPeriodNames)
        cbbRecurringPeriod->addItem(name);
    spnRecurringMonth = named(new QSpinBox, "spnRecurringMonth");
    spnRecurringMonth->setRange(1, 12);
    spnRecurringMonth->setSuffix(QStringLiteral("月"));
    spnRecurringDay = named(new QSpinBox, "spnRecurringDay");
    // 31 allows every monthly and quarterly day; updateControls() lowers it to fit a yearly rule's
    // month.
    spnRecurringDay->setRange(1, 31);
    spnRecurringDay->setSuffix(QStringLiteral("日"));
    cbbRecurringWeekday = named(new QComboBox, "cbbRecurringWeekday");
    for (int day = 1; day <= 7; ++day)
        cbbRecurringWeekday->addItem(weekdayText(day), day);
    chkRecurringEnd = named(new QCheckBox(QStringLiteral("结束日期(&E)")), "chkRecurringEnd");
    dtpRecurringEnd = shortDatePicker("dtpRecurringEnd", QStringLiteral("结束日期"));
    chkRecurringAuto = named(new QCheckBox(QStringLiteral("自动记入(&A)")), "chkRecurringAuto");
    chkRecurringAuto->setAccessibleName(QStringLiteral("自动记入，不再询问"));
    btnRecurringOk = namedButton(QStringLiteral("确定"), "btnRecurringOk");
    btnRecurringOk->setDefault(true);
    btnRecurringCancel = namedButton(QStringLiteral("取消"), "btnRecurringCancel");

    auto *when = new QHBoxLayout;
    when->addWidget(cbbRecurringPeriod);
    m_lblMonth = buddyLabel(QStringLiteral("月份"), "lblRecurringMonth", spnRecurringMonth);
    m_lblDay = buddyLabel(QStringLiteral("日"), "lblRecurringDay", spnRecurringDay);
    m_lblWeekday = buddyLabel(QStringLiteral("星期"), "lblRecurringWeekday", cbbRecurringWeekday);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lblMonth, spnRecurringMonth, m_lblDay,
                                                       spnRecurringDay, m_lblWeekday, cbbRecurringWeekday})
        when->addWidget(w);
    when->addStretch();
    auto *end = new QHBoxLayout;
    end->addWidget(chkRecurringEnd);
    end->addWidget(dtpRecurringEnd);
    end->addStretch();
    auto *form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("类型(&T)："), "lblRecurringType", cbbRecurringType),
                 cbbRecurringType);
    form->addRow(buddyLabel(QStringLiteral("项目(&I)："), "lblRecurringItem", cbbRecurringItem),
                 cbbRecurringItem);
    form->addRow(buddyLabel(QStringLiteral("金额(&M)："), "lblRecurringAmount", edtRecurringAmount),
                 edtRecurringAmount);
    form->addRow(buddyLabel(QStringLiteral("备注(&R)："), "lblRecurringRemark", edtRecurringRemark),
                 edtRecurringRemark);
    form->addRow(buddyLabel(QStringLiteral("开始日期(&S)："), "lblRecurringStart", dtpRecurringStart),
                 dtpRecurringStart);
    form->addRow(buddyLabel(QStringLiteral("周期(&P)："), "lblRecurringPeriod", cbbRecurringPeriod), when);
    form->addRow(QString(), end);
    form->addRow(QString(), chkRecurringAuto);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRecurringOk);
    buttons->addWidget(btnRecurringCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The fields from the rule; a new rule's day follows its start until the user sets it.
    cbbRecurringType->setCurrentIndex(rule.type == Income ? 1 : 0);
    fillItems();
    cbbRecurringItem->setCurrentText(rule.item);
    // A new rule opens with the amount field empty rather than showing its default amount.
    if (rule.id != 0) edtRecurringAmount->setText(rule.amount.plainText());
    edtRecurringRemark->setText(rule.remark);
    // A rule without a valid start opens on today's date.
    dtpRecurringStart->setDate(rule.start.isValid() ? rule.start : QDate::currentDate());
    cbbRecurringPeriod->setCurrentIndex(int(rule.period) - 1);
    // A new rule takes its month, day and weekday from its start. An existing rule restores its
    // stored values, with the day going to the weekday box or the day box by period.
    if (rule.id == 0) {
        takeDayFromStart();
    } else {
        spnRecurringMonth->setValue(rule.month);
        if (rule.period == RecurringPeriod::Weekly)
            cbbRecurringWeekday->setCurrentIndex(rule.day - 1);
        else
            spnRecurringDay->setValue(rule.day);
    }
    chkRecurringEnd->setChecked(rule.end.has_value());
    if (rule.end) dtpRecurringEnd->setDate(*rule.end);
    chkRecurringAuto->setChecked(rule.autoPost);
    // Runs once after the fields are filled, so only the period's own controls show and the yearly
    // day limit matches the month.
    updateControls();

    // The handlers are connected only after the fields are filled, so setting the fields above
    // fires none of them.
    connectGuarded(cbbRecurringType, &QComboBox::currentIndexChanged, this, prompts, [this] { fillItems(); });
    connectGuarded(cbbRecurringPeriod, &QComboBox::currentIndexChanged, this, prompts,
                   [this] { updateControls(); });
    connectGuarded(chkRecurringEnd, &QCheckBox::toggled, this, prompts, [this] { updateControls(); });
    // A month change recomputes the day's maximum, and QSpinBox lowers a day above it: 31 becomes
    // 30 for April.
    connectGuarded(spnRecurringMonth, &QSpinBox::valueChanged, this, prompts, [this] { updateControls(); });
    // Only a new rule keeps following its start; an existing rule keeps its stored day when the
    // start moves.
    if (rule.id == 0)
        connectGuarded(dtpRecurringStart, &QDateEdit::dateChanged, this, prompts,
                       [this] { takeDayFromStart(); });
    connectGuarded(btnRecurringOk, &QPushButton::clicked, this, prompts, [this] { btnRecurringOkClick(); });
    connectGuarded(btnRecurringCancel, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // The rule belongs to the logged-in user, so the dialog is rejected at log-out.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    setWindowModality(Qt::WindowModal);
}

void TFormRecurringRule::fillItems()
{
    offerItems(cbbRecurringItem, m_context.iniPath(), cbbRecurringType->currentData().toInt());
}

void TFormRecurringRule::takeDayFromStart()
{
    const QDate start = dtpRecurringStart->date();
    // All three are set so the day shown matches the start, whatever period is picked. Example: 31
    // May 2024, a Friday, gives month 5, day 31 and weekday index 4.
    spnRecurringMonth->setValue(start.month());
    spnRecurringDay->setValue(start.day());
    cbbRecurringWeekday->setCurrentIndex(start.dayOfWeek() - 1);
}

void TFormRecurringRule::updateControls()
{
    const auto period = RecurringPeriod(cbbRecurringPeriod->currentIndex() + 1);
    const bool weekly = period == RecurringPeriod::Weekly;
    const bool yearly = period == RecurringPeriod::Yearly;
    m_lblMonth->setVisible(yearly);
    spnRecurringMonth->setVisible(yearly);
    m_lblDay->setVisible(!weekly);
    spnRecurringDay->setVisible(!weekly);
    m_lblWeekday->setVisible(weekly);
    cbbRecurringWeekday->setVisible(weekly);
    // A yearly date stays within its month (29 February included).
    spnRecurringDay->setMaximum(yearly ? QDate(2000, spnRecurringMonth->value(), 1).daysInMonth() : 31);
    dtpRecurringEnd->setEnabled(chkRecurringEnd->isChecked());
}

RecurringRule TFormRecurringRule::rule() const
{
    RecurringRule rule;
    rule.id = m_id;
    rule.userId = m_context.session.userId();
    rule.type = cbbRecurringType->currentData().toInt();
    rule.item = cbbRecurringItem->currentText().trimmed();
    // requireRuleAmount() throws for text that is not an amount, so rule() can throw before
    // anything is written.
    rule.amount = requireRuleAmount(edtRecurringAmount->text());
    rule.remark = edtRecurringRemark->text();
    rule.start = dtpRecurringStart->date();
    rule.period = RecurringPeriod(cbbRecurringPeriod->currentIndex() + 1);
    // The month is taken for every period; the store keeps it only for a yearly rule.
    rule.month = spnRecurringMonth->value();
    rule.day = rule.period == RecurringPeriod::Weekly ? cbbRecurringWeekday->currentIndex() + 1
                                                      : spnRecurringDay->value();
    // An unchecked end box gives a rule without end, whatever date the picker shows.
    if (chkRecurringEnd->isChecked()) rule.end = dtpRecurringEnd->date();
    rule.autoPost = chkRecurringAuto->isChecked();
    return rule;
}

void TFormRecurringRule::btnRecurringOkClick()
{
    // A throw from rule() or from the store ends this handler before saved() and accept().
    const RecurringRule edited = rule();
    RecurringStore store(m_context.store);
    // Id 0 marks a rule that is not stored yet, as the Add button creates it.
    if (edited.id == 0)
        store.addRule(edited);
    else
        store.updateRule(edited);
    Q_EMIT saved();
    accept();
}

TFormRecurring::TFormRecurring(AppContext &context, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormRecurring"));
    setWindowTitle(QStringLiteral("定期收支"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    lvRecurring = ruleList("lvRecurring", QStringLiteral("定期收支列表"),
                           {QStringLiteral("类型"), QStringLiteral("项目"), QStringLiteral("金额"),
                            QStringLiteral("周期"), QStringLiteral("开始"), QStringLiteral("结束"),
                            QStringLiteral("自动记入"), QStringLiteral("备注")});
    // Only one row can be selected, so edit and remove act on the single current rule.
    lvRecurring->setSelectionMode(QAbstractItemView::SingleSelection);
    btnRecurringAdd = namedButton(QStringLiteral("添加"), "btnRecurringAdd");
    btnRecurringEdit = namedButton(QStringLiteral("修改"), "btnRecurringEdit");
    btnRecurringRemove = namedButton(QStringLiteral("删除"), "btnRecurringRemove");
    btnRecurringClose = namedButton(QStringLiteral("关闭"), "btnRecurringClose");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnRecurringAdd, btnRecurringEdit, btnRecurringRemove, btnRecurringClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvRecurring, 1);
    layout->addLayout(buttons);

    connectGuarded(btnRecurringAdd, &QPushButton::clicked, this, prompts, [this] { btnRecurringAddClick(); });
    connectGuarded(btnRecurringEdit, &QPushButton::clicked, this, prompts,
                   [this] { btnRecurringEditClick(); });
    connectGuarded(btnRecurringRemove, &QPushButton::clicked, this, prompts,
                   [this] { btnRecurringRemoveClick(); });
    connectGuarded(btnRecurringClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    connectGuarded(lvRecurring, &QTreeWidget::itemDoubleClicked, this, prompts,
                   [this] { btnRecurringEditClick(); });
    connectGuarded(lvRecurring, &QTreeWidget::itemSelectionChanged, this, prompts,
                   [this] { updateControls(); });
    // The rules are the user's: the window closes at the log-out.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(720, 360);
    updateControls();
}

void TFormRecurring::load()
{
    // m_rules and the list rows are filled in the same order, so a row's index is its rule's index
    // in m_rules, which edit and remove rely on.
    m_rules = RecurringStore(m_context.store).rules(m_context.session.userId());
    lvRecurring->clear();
    for (const RecurringRule &rule : m_rules) {
        auto *row = new QTreeWidgetItem(
            QStringList{typeText(rule.type), rule.item, rule.amount.plainText(), periodText(rule),
                        dates::shortText(rule.start), rule.end ? dates::shortText(*rule.end) : QString(),
                        rule.autoPost ? QStringLiteral("是") : QString(), rule.remark});
        // Column 2 is the amount, right-aligned.
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        lvRecurring->addTopLevelItem(row);
    }
    // Every column except the last, the remark, is fitted to its contents.
    for (int c = 0; c + 1 < lvRecurring->columnCount(); ++c)
        lvRecurring->resizeColumnToContents(c);
    // clear() also drops the selection, so edit and remove are disabled again.
    updateControls();
    centreOnScreen(this);
}

void TFormRecurring::updateControls()
{
    const bool selected = !lvRecurring->selectedItems().isEmpty();
    btnRecurringEdit->setEnabled(selected);
    btnRecurringRemove->setEnabled(selected);
}

TFormRecurringRule *TFormRecurring::editor() const
{
    // Handed out only while it exists and is shown.
    return m_editor && m_editor->isVisible() ? m_editor.data() : nullptr;
}

void TFormRecurring::openEditor(const RecurringRule &rule)
{
    // Each call makes a new editor; its saved() reloads the list so the change shows.
    m_editor = new TFormRecurringRule(m_context, rule, this);
    connectGuarded(m_editor.data(), &TFormRecurringRule::saved, this, m_context.prompts, [this] { load(); });
    m_editor->show();
}

void TFormRecurring::btnRecurringAddClick()
{
    RecurringRule rule;
    // A new rule starts today with id 0, which the editor treats as an addition.
    rule.start = QDate::currentDate();
    openEditor(rule);
}

void TFormRecurring::btnRecurringEditClick()
{
    const int row = lvRecurring->indexOfTopLevelItem(lvRecurring->currentItem());
    // With no current item, indexOfTopLevelItem gives -1 and the click does nothing; an index past
    // m_rules is ignored too.
    if (row < 0 || row >= m_rules.size()) return;
    openEditor(m_rules.at(row));
}

void TFormRecurring::btnRecurringRemoveClick()
{
    const int row = lvRecurring->indexOfTopLevelItem(lvRecurring->currentItem());
    if (row < 0 || row >= m_rules.size()) return;
    const RecurringRule &rule = m_rules.at(row);
    // The question names the rule by its item and period; declining leaves it untouched.
    if (!m_context.prompts.question(this,
                                    QStringLiteral("确实要删除定期收支“%1（%2）”吗？已记入的帐目保持不变。")
                                        .arg(rule.item, periodText(rule))))
        return;
    // The rule's id is read before load() replaces m_rules, which the reference points into.
    RecurringStore(m_context.store).removeRule(m_context.session.userId(), rule.id);
    load();
}
