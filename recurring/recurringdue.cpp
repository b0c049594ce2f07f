/*
 * Two dialogs for recurring occurrences that have come due. TFormRecurringDue lists the
 * occurrences already posted automatically and those still waiting, and posts or skips the
 * selected waiting ones through RecurringStore. It emits posted() when at least one entry went in.
 * m_rows and the list's top-level items correspond index for index, and each row's state decides
 * whether it can still be selected and acted on. TFormRecurringPost is opened for one selected
 * row, lets the user change date, item, amount and remark, and hands the result back through
 * postRequested.
 */
#include "recurring/recurringdue.h"

#include "base/dates.h"
#include "recurring/recurringcontrols.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "ui/typedyears.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

using namespace recurringcontrols;

// The order matches the header labels given to the list.
enum Column { DateColumn, TypeColumn, ItemColumn, AmountColumn, RemarkColumn, StateColumn };

} // namespace

TFormRecurringPost::TFormRecurringPost(AppContext &context, const DueOccurrence &occurrence, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormRecurringPost"));
    setWindowTitle(QStringLiteral("修改后记入"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = context.prompts;
    const RecurringRule &rule = occurrence.rule;

    dtpDueDate = shortDatePicker("dtpDueDate", QStringLiteral("记入日期"));
    dtpDueDate->setDate(occurrence.due);
    cbbDueItem = itemField("cbbDueItem");
    // The category list is loaded first, because offerItems restores the text the box had before;
    // the rule's item is set only after it.
    offerItems(cbbDueItem, context.iniPath(), rule.type);
    cbbDueItem->setCurrentText(rule.item);
    edtDueAmount = amountField("edtDueAmount");
    edtDueAmount->setText(rule.amount.plainText());
    edtDueRemark = named(new QLineEdit(rule.remark), "edtDueRemark");
    btnDueOk = namedButton(QStringLiteral("记入"), "btnDueOk");
    btnDueOk->setDefault(true);
    btnDueCancel = namedButton(QStringLiteral("取消"), "btnDueCancel");

    auto *form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("日期(&D)："), "lblDueDate", dtpDueDate), dtpDueDate);
    form->addRow(buddyLabel(QStringLiteral("项目(&I)："), "lblDueItem", cbbDueItem), cbbDueItem);
    form->addRow(buddyLabel(QStringLiteral("金额(&M)："), "lblDueAmount", edtDueAmount), edtDueAmount);
    form->addRow(buddyLabel(QStringLiteral("备注(&R)："), "lblDueRemark", edtDueRemark), edtDueRemark);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDueOk);
    buttons->addWidget(btnDueCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connectGuarded(btnDueOk, &QPushButton::clicked, this, prompts,
                   [this] { Q_EMIT postRequested(content()); });
    connectGuarded(btnDueCancel, &QPushButton::clicked, this, prompts, [this] { reject(); });
    setWindowModality(Qt::WindowModal);
}

PostedContent TFormRecurringPost::content() const
{
    // The item is trimmed, and the amount text goes through requireRuleAmount. The remark is
    // passed as typed.
    return PostedContent{dtpDueDate->date(), cbbDueItem->currentText().trimmed(),
                         requireRuleAmount(edtDueAmount->text()), edtDueRemark->text()};
}

TFormRecurringDue::TFormRecurringDue(AppContext &context, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormRecurringDue"));
    setWindowTitle(QStringLiteral("定期收支"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    lblRecurringDue = named(new QLabel, "lblRecurringDue");
    lvRecurringDue = ruleList("lvRecurringDue", QStringLiteral("待记入的定期收支"),
                              {QStringLiteral("日期"), QStringLiteral("类型"), QStringLiteral("项目"),
                               QStringLiteral("金额"), QStringLiteral("备注"), QStringLiteral("状态")});
    lblRecurringDue->setBuddy(lvRecurringDue);
    lvRecurringDue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnDuePost = namedButton(QStringLiteral("记入"), "btnDuePost", QStringLiteral("记入所选"));
    btnDuePostEdited =
        namedButton(QStringLiteral("修改后记入..."), "btnDuePostEdited", QStringLiteral("修改后记入"));
    btnDueSkip = namedButton(QStringLiteral("跳过"), "btnDueSkip", QStringLiteral("跳过所选"));
    btnDueClose = namedButton(QStringLiteral("关闭"), "btnDueClose");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnDuePost, btnDuePostEdited, btnDueSkip, btnDueClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRecurringDue);
    layout->addWidget(lvRecurringDue, 1);
    layout->addLayout(buttons);

    connectGuarded(btnDuePost, &QPushButton::clicked, this, prompts, [this] { btnDuePostClick(); });
    connectGuarded(btnDuePostEdited, &QPushButton::clicked, this, prompts,
                   [this] { btnDuePostEditedClick(); });
    connectGuarded(btnDueSkip, &QPushButton::clicked, this, prompts, [this] { btnDueSkipClick(); });
    connectGuarded(btnDueClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    connectGuarded(lvRecurringDue, &QTreeWidget::itemSelectionChanged, this, prompts,
                   [this] { updateControls(); });
    // Logging out closes the list so it cannot act for a user who is no longer signed in.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(680, 360);
}

void TFormRecurringDue::setOccurrences(const QList<DueOccurrence> &due,
                                       const QList<DueOccurrence> &autoPosted)
{
    // Both the row list and the widget are rebuilt from scratch, so a row index always means the
    // same occurrence in both.
    m_rows.clear();
    lvRecurringDue->clear();
    // Automatically posted occurrences come first, then the ones still waiting.
    for (const DueOccurrence &o : autoPosted)
        m_rows.append(Row{o, State::AutoPosted});
    for (const DueOccurrence &o : due)
        m_rows.append(Row{o, State::Due});
    for (int i = 0; i < m_rows.size(); ++i) {
        const DueOccurrence &o = m_rows.at(i).occurrence;
        auto *item =
            new QTreeWidgetItem(QStringList{dates::shortText(o.due), typeText(o.rule.type), o.rule.item,
                                            o.rule.amount.plainText(), o.rule.remark, QString()});
        item->setTextAlignment(AmountColumn, Qt::AlignRight | Qt::AlignVCenter);
        lvRecurringDue->addTopLevelItem(item);
        // setState fills the state column, which is created empty.
        setState(i, m_rows.at(i).state);
    }
    // The state column is left out: as the last column it stretches to fill the list.
    for (int c = 0; c < StateColumn; ++c)
        lvRecurringDue->resizeColumnToContents(c);
    // Only the dates that wait for the user are selected, so that 记入 posts them all at once.
    for (int i = 0; i < m_rows.size(); ++i)
        lvRecurringDue->topLevelItem(i)->setSelected(m_rows.at(i).state == State::Due);
    updateControls();
    centreOnScreen(this);
}

void TFormRecurringDue::setState(int row, State state)
{
    m_rows[row].state = state;
    // The texts are indexed by int(state), so they must follow the order of the State enum.
    static const QString texts[] = {QStringLiteral("待记入"), QStringLiteral("已记入"),
                                    QStringLiteral("已自动记入"), QStringLiteral("已跳过"),
                                    QStringLiteral("已在别处处理")};
    QTreeWidgetItem *item = lvRecurringDue->topLevelItem(row);
    item->setText(StateColumn, texts[int(state)]);
    // Handled rows are deselected, so the next post or skip cannot include them.
    if (state != State::Due) item->setSelected(false);
}

void TFormRecurringDue::updateControls()
{
    qsizetype waiting = 0, done = 0;
    for (const Row &row : m_rows) {
        if (row.state == State::Due) ++waiting;
        if (row.state == State::AutoPosted) ++done;
    }
    QString text = waiting > 0 ? QStringLiteral("有 %1 笔定期收支待记入").arg(waiting)
                               : QStringLiteral("没有待记入的定期收支");
    if (done > 0) text += QStringLiteral("（已自动记入 %1 笔）").arg(done);
    lblRecurringDue->setText(text);
    const QList<int> selected = selectedDue();
    btnDuePost->setEnabled(!selected.isEmpty());
    btnDueSkip->setEnabled(!selected.isEmpty());
    // Posting with changes works on exactly one occurrence at a time.
    btnDuePostEdited->setEnabled(selected.size() == 1);
}

QList<int> TFormRecurringDue::selectedDue() const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).state == State::Due && lvRecurringDue->topLevelItem(i)->isSelected()) rows.append(i);
    return rows;
}

void TFormRecurringDue::btnDuePostClick()
{
    RecurringStore store(m_context.store);
    const int user = m_context.session.userId();
    bool any = false;
    // Each date in its own transaction: one refused leaves those before it posted and listed so.
    const auto reload = qScopeGuard([&] {
        updateControls();
        if (any) Q_EMIT posted();
    });
    for (int row : selectedDue()) {
        const DueOccurrence &o = m_rows.at(row).occurrence;
        // An empty result means the occurrence was not posted here, and the row is shown as
        // handled elsewhere.
        const bool done = store.post(user, o.rule.id, o.due).has_value();
        any = any || done;
        setState(row, done ? State::Posted : State::DecidedElsewhere);
    }
}

void TFormRecurringDue::btnDuePostEditedClick()
{
    const QList<int> selected = selectedDue();
    if (selected.size() != 1) return;
    const int row = selected.first();
    auto *dialog = new TFormRecurringPost(m_context, m_rows.at(row).occurrence, this);
    // The dialog is the connection's context, so the connection ends when the dialog is deleted on
    // close.
    connectGuarded(dialog, &TFormRecurringPost::postRequested, dialog, m_context.prompts,
                   [this, dialog, row](const PostedContent &content) {
                       // The row is looked up by index when the request arrives; setOccurrences
                       // clearing m_rows would change what that index means.
                       const DueOccurrence &o = m_rows.at(row).occurrence;
                       const bool done = RecurringStore(m_context.store)
                                             .post(m_context.session.userId(), o.rule.id, o.due, content)
                                             .has_value();
                       setState(row, done ? State::Posted : State::DecidedElsewhere);
                       updateControls();
                       // Accepting closes the edit dialog, and WA_DeleteOnClose then deletes it.
                       dialog->accept();
                       if (done) Q_EMIT posted();
                   });
    m_postDialog = dialog;
    dialog->show();
}

void TFormRecurringDue::btnDueSkipClick()
{
    RecurringStore store(m_context.store);
    const auto reload = qScopeGuard([&] { updateControls(); });
    for (int row : selectedDue()) {
        const DueOccurrence &o = m_rows.at(row).occurrence;
        // skip() reports whether this call skipped the occurrence. A false result is shown as
        // handled elsewhere rather than as a failure.
        setState(row, store.skip(m_context.session.userId(), o.rule.id, o.due) ? State::Skipped
                                                                               : State::DecidedElsewhere);
    }
}

TFormRecurringPost *TFormRecurringDue::postDialog() const
{
    // Gives the edit dialog only while one exists and is on screen, and null otherwise.
    return m_postDialog && m_postDialog->isVisible() ? m_postDialog.data() : nullptr;
}
