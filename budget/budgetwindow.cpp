/*
 * Shows a window-modal dialog listing one month's budgets per expense item, with the amount,
 * spending, remaining amount, a percentage and a progress bar, plus a bold total row. load()
 * rebuilds the item picker and the list from BudgetStore and the category file, and runs on every
 * month change and after every edit. Choosing a row copies its item, amount and month-only flag
 * into the edit fields. Set, Remove and the refunds box then write through BudgetStore, emit
 * budgetsChanged and call load() again.
 */
#include "budget/budgetwindow.h"

#include "base/apperror.h"
#include "budget/budgetstore.h"
#include "categories/categoryfile.h"
#include "journal/amount.h"
#include "journal/entrykeys.h"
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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

namespace
{

// Rows keep the item's amounts for the fields below: the month's own one, else every month's.
constexpr int kOwnAmountRole = Qt::UserRole;

} // namespace

TFormBudget::TFormBudget(AppContext &context, QWidget *mainWindow) : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormBudget"));
    setWindowTitle(QStringLiteral("预算"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    dtpBudgetMonth = named(new QDateEdit(QDate::currentDate()), "dtpBudgetMonth");
    dtpBudgetMonth->setDisplayFormat(QStringLiteral("yyyy/M"));
    dtpBudgetMonth->setCalendarPopup(true);
    dtpBudgetMonth->setAccessibleName(QStringLiteral("月份"));
    // The picker still holds a full date. Only its year and month matter, because BudgetStore
    // reduces every month to its first day.
    acceptTypedYears(dtpBudgetMonth);
    auto *lblMonth = buddyLabel(QStringLiteral("月份(&M)："), "lblBudgetMonth", dtpBudgetMonth);

    lvBudget = named(new QTreeWidget, "lvBudget");
    lvBudget->setAccessibleName(QStringLiteral("各项目的预算"));
    lvBudget->setColumnCount(ColumnCount);
    lvBudget->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("预算"), QStringLiteral("已用"),
                               QStringLiteral("剩余"), QStringLiteral("%"), QStringLiteral("进度")});
    lvBudget->setRootIsDecorated(false);
    lvBudget->setItemsExpandable(false);
    lvBudget->setUniformRowHeights(true);
    lvBudget->setSelectionMode(QAbstractItemView::SingleSelection);
    lvBudget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvBudget->header()->setStretchLastSection(true);
    lvBudget->header()->setSectionsMovable(false);
    // The Bar column is left out: the loop stops one short of ColumnCount and the header stretches
    // it. Its 0 is never read.
    const int widths[ColumnCount] = {120, 90, 90, 90, 50, 0};
    for (int c = 0; c + 1 < ColumnCount; ++c)
        lvBudget->setColumnWidth(c, widths[c]);

    cbbBudgetItem = named(new QComboBox, "cbbBudgetItem");
    cbbBudgetItem->setEditable(true);
    cbbBudgetItem->setInsertPolicy(QComboBox::NoInsert);
    cbbBudgetItem->setMinimumWidth(140);
    // An item of the ledger holds at most 50 characters; a longer budget could never be reached.
    cbbBudgetItem->lineEdit()->setMaxLength(50);
    auto *lblItem = buddyLabel(QStringLiteral("项目(&I)："), "lblBudgetItem", cbbBudgetItem);
    edtBudgetAmount = named(new QLineEdit, "edtBudgetAmount");
    prepareAmountField(edtBudgetAmount);
    auto *lblAmount = buddyLabel(QStringLiteral("金额(&A)："), "lblBudgetAmount", edtBudgetAmount);
    chkBudgetMonthOnly = named(new QCheckBox(QStringLiteral("只用于所选月份(&O)")), "chkBudgetMonthOnly");
    chkBudgetMonthOnly->setAccessibleName(QStringLiteral("只用于所选月份"));
    btnBudgetSet = namedButton(QStringLiteral("设置"), "btnBudgetSet");
    btnBudgetRemove = namedButton(QStringLiteral("删除"), "btnBudgetRemove");
    chkBudgetRefunds = named(new QCheckBox(QStringLiteral("退款冲减支出(&R)")), "chkBudgetRefunds");
    chkBudgetRefunds->setAccessibleName(QStringLiteral("退款冲减支出"));
    chkBudgetRefunds->setToolTip(QStringLiteral("同名项目的收入（如退款）从该项目的支出中减去"));
    btnBudgetClose = namedButton(QStringLiteral("关闭"), "btnBudgetClose");

    auto *top = new QHBoxLayout;
    top->addWidget(lblMonth);
    top->addWidget(dtpBudgetMonth);
    top->addStretch();
    top->addWidget(chkBudgetRefunds);
    auto *edit = new QHBoxLayout;
    edit->addWidget(lblItem);
    edit->addWidget(cbbBudgetItem, 1);
    edit->addWidget(lblAmount);
    edit->addWidget(edtBudgetAmount);
    edit->addWidget(chkBudgetMonthOnly);
    edit->addWidget(btnBudgetSet);
    edit->addWidget(btnBudgetRemove);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnBudgetClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvBudget, 1);
    layout->addLayout(edit);
    layout->addLayout(bottom);

    connectGuarded(dtpBudgetMonth, &QDateEdit::dateChanged, this, prompts, [this] { load(); });
    connectGuarded(lvBudget, &QTreeWidget::currentItemChanged, this, prompts, [this] { rowChosen(); });
    connectGuarded(btnBudgetSet, &QPushButton::clicked, this, prompts, [this] { btnBudgetSetClick(); });
    connectGuarded(btnBudgetRemove, &QPushButton::clicked, this, prompts, [this] { btnBudgetRemoveClick(); });
    connectGuarded(btnBudgetClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    connectGuarded(chkBudgetRefunds, &QCheckBox::toggled, this, prompts, [this](bool on) {
        BudgetStore(m_context.store).setRefundsReduceSpending(m_context.session.userId(), on);
        // Toggling the option changes every item's spending, so listeners are told and the list is
        // read again.
        Q_EMIT budgetsChanged();
        load();
    });
    // The budgets are the user's: the window closes at the log-out, whatever starts it.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(640, 400);
}

void TFormBudget::load()
{
    const int userId = m_context.session.userId();
    BudgetStore store(m_context.store);
    QList<BudgetStatus> budgets = store.budgets(userId, dtpBudgetMonth->date());
    {
        const QSignalBlocker blocker(chkBudgetRefunds);
        // The blocker keeps this setChecked from firing toggled. Otherwise it would write the
        // option again, emit budgetsChanged and start load() over.
        chkBudgetRefunds->setChecked(store.refundsReduceSpending(userId));
    }

    // The expense items of the category list first, in its order, then any other item with a budget:
    // a budget stays with its item whatever the list holds.
    QStringList items = categories::readList(m_context.iniPath(), categories::kExpenseSection);
    // The list's blank lines part its groups in the item picker; they are no items.
    items.removeAll(QString());
    for (const BudgetStatus &status : budgets)
        if (!items.contains(status.item)) items.append(status.item);
    // The rows in the same order.
    std::stable_sort(budgets.begin(), budgets.end(), [&items](const BudgetStatus &a, const BudgetStatus &b) {
        return items.indexOf(a.item) < items.indexOf(b.item);
    });
    // clear() would wipe the text being typed, so it is saved and put back after the items are
    // replaced.
    const QString typed = cbbBudgetItem->currentText();
    cbbBudgetItem->clear();
    cbbBudgetItem->addItems(items);
    cbbBudgetItem->setEditText(typed);

    // The blocker keeps clear() and the new rows from firing currentItemChanged. Otherwise
    // rowChosen would overwrite the edit fields while the list is being rebuilt.
    const QSignalBlocker blocker(lvBudget);
    lvBudget->clear();
    const auto addRow = [this](const QString &item, Cents budget, const CentsTotal &spent) {
        auto *row = new QTreeWidgetItem(lvBudget);
        // When the spending is not exact, there is no percentage. The % cell is then empty and the
        // bar shows 0.
        const std::optional<int> percent = spentPercent(spent, budget);
        row->setText(Item, item);
        row->setText(Budget, budget.plainText());
        row->setText(Spent, spent.plainText());
        row->setText(Remaining, (CentsTotal(budget) - spent).plainText());
        row->setText(Percent, percent ? QStringLiteral("%1%").arg(*percent) : QString());
        for (int c = Budget; c <= Percent; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        auto *bar = new QProgressBar;
        bar->setRange(0, 100);
        // The bar stops at full. For example, 135 % shows a full bar, and the % cell still reads
        // 135%.
        bar->setValue(qMin(percent.value_or(0), 100));
        bar->setTextVisible(false);
        bar->setMaximumHeight(14);
        bar->setAccessibleName(QStringLiteral("%1已用%2").arg(item, row->text(Percent)));
        const BudgetLevel level = budgetLevel(spent, budget);
        if (level == BudgetLevel::UsedUp || level == BudgetLevel::Over)
            bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #c00000; }"));
        else if (level == BudgetLevel::Near)
            bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #e0a000; }"));
        lvBudget->setItemWidget(row, Bar, bar);
        return row;
    };
    CentsTotal totalBudget;
    CentsTotal totalSpent;
    for (const BudgetStatus &status : budgets) {
        QTreeWidgetItem *row = addRow(status.item, status.budget(), status.spent);
        // The bool is stored on the item column only. rowChosen reads it from there.
        row->setData(Item, kOwnAmountRole, status.ownAmount.has_value());
        if (status.ownAmount) {
            // A month's own amount is shown in the Budget column. The tooltip names that month
            // and, when one exists, the every-month amount it replaces.
            row->setToolTip(Budget, status.monthly
                                        ? QStringLiteral("%1单独设定；每月%2")
                                              .arg(monthText(status.month), status.monthly->plainText())
                                        : QStringLiteral("%1单独设定").arg(monthText(status.month)));
        }
        totalBudget += status.budget();
        totalSpent += status.spent;
    }
    if (!budgets.isEmpty()) {
        // The total row: its budget fits 64 bits as long as the budgets do, which they always do
        // at any realistic count of items.
        const Cents budget(totalBudget.cents() > std::numeric_limits<qint64>::max()
                               ? std::numeric_limits<qint64>::max()
                               : qint64(totalBudget.cents()));
        QTreeWidgetItem *total = addRow(QStringLiteral("合计"), budget, totalSpent);
        // Enabled but not selectable, so rowChosen's flag check ignores the total row and never
        // copies 合计 into the fields.
        total->setFlags(Qt::ItemIsEnabled);
        QFont bold = total->font(Item);
        bold.setBold(true);
        // The loop makes every text column bold but not Bar, which holds a widget rather than
        // text.
        for (int c = Item; c < Bar; ++c)
            total->setFont(c, bold);
    }
    // Once: a window the user moved stays where it was put when the month or a budget changes.
    if (!std::exchange(m_placed, true)) centreOnScreen(this);
}

void TFormBudget::rowChosen()
{
    const QTreeWidgetItem *row = lvBudget->currentItem();
    // No current row happens while the list is cleared. A row that cannot be selected is the total
    // row.
    if (!row || !(row->flags() & Qt::ItemIsSelectable)) return;
    cbbBudgetItem->setEditText(row->text(Item));
    // The Budget cell's text is copied back as the amount, so Set with no change passes the same
    // value. setBudget then writes nothing.
    edtBudgetAmount->setText(row->text(Budget));
    chkBudgetMonthOnly->setChecked(row->data(Item, kOwnAmountRole).toBool());
}

std::optional<QDate> TFormBudget::chosenMonth() const
{
    if (!chkBudgetMonthOnly->isChecked()) return std::nullopt;
    return dtpBudgetMonth->date();
}

void TFormBudget::btnBudgetSetClick()
{
    const QString item = cbbBudgetItem->currentText();
    // Kept as typed, like the entries' items it must match; blanks alone are no item.
    if (item.trimmed().isEmpty()) throw AppError(QStringLiteral("请填写项目。"));
    const QString text = edtBudgetAmount->text();
    requireAmount(text);
    const std::optional<Cents> amount = Cents::fromText(text);
    // An amount that does not parse is refused with the same message as zero or a negative amount.
    if (!amount || amount->value() <= 0) throw AppError(QStringLiteral("预算金额必须大于零。"));
    BudgetStore(m_context.store).setBudget(m_context.session.userId(), item, chosenMonth(), *amount);
    Q_EMIT budgetsChanged();
    load();
}

void TFormBudget::btnBudgetRemoveClick()
{
    const QString item = cbbBudgetItem->currentText();
    if (item.isEmpty()) throw AppError(QStringLiteral("请填写项目。"));
    // The month-only box decides which amount is removed: the month's own one, or the every-month
    // one.
    const std::optional<QDate> month = chosenMonth();
    const QString which =
        month ? QStringLiteral("%1单独设定的预算").arg(monthText(*month)) : QStringLiteral("每月的预算");
    if (!m_context.prompts.question(this, QStringLiteral("确实要删除“%1”%2吗？").arg(item, which))) return;
    // When there was no such budget, the user is told, and the list is still read again.
    if (!BudgetStore(m_context.store).removeBudget(m_context.session.userId(), item, month))
        m_context.prompts.message(this, QStringLiteral("“%1”没有%2。").arg(item, which));
    Q_EMIT budgetsChanged();
    load();
}
