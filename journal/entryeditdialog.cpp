/*
 * The entry edit dialog: it builds the item, amount and remark form, opens it window-modal over
 * the main window for one EditRequest, and writes the change through the ledger store. btn1Click
 * checks the amount, rounds it to the typed cents and calls updateEntry. On success it hands the
 * new values to the request's saved callback; on a StaleEntryError it closes, shows the message
 * and runs the stale callback instead. eventFilter moves between the fields with Enter and the
 * arrow keys and filters amount keys. editSelectedRow fills a request from a list's first selected
 * row and keeps that row in step after a save.
 */
#include "journal/entryeditdialog.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "journal/amount.h"
#include "journal/entrykeys.h"
#include "lists/ledgerlist.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormEdList::TFormEdList(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormEdList"));
    setWindowTitle(QStringLiteral("修改"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lbl1 = new QLabel(QStringLiteral("日期："), this);
    lbl2 = new QLabel(QStringLiteral("项目："), this);
    lbl3 = new QLabel(QStringLiteral("金额："), this);
    lbl4 = new QLabel(QStringLiteral("备注："), this);
    edt1 = new QLineEdit(this);
    edt1->setEnabled(false);
    edt2 = new QLineEdit(this);
    edt3 = new QLineEdit(this);
    mmo1 = new QPlainTextEdit(this);
    mmo1->setTabChangesFocus(true);
    btn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    btn2 = new QPushButton(QStringLiteral("取消(C)"), this);
    const QList<std::pair<QWidget *, const char *>> names = {
        {lbl1, "lbl1"}, {lbl2, "lbl2"}, {lbl3, "lbl3"}, {lbl4, "lbl4"}, {edt1, "edt1"},
        {edt2, "edt2"}, {edt3, "edt3"}, {mmo1, "mmo1"}, {btn1, "btn1"}, {btn2, "btn2"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    lbl1->setBuddy(edt1);
    lbl2->setBuddy(edt2);
    lbl3->setBuddy(edt3);
    lbl4->setBuddy(mmo1);
    for (QPushButton *b : {btn1, btn2}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }

    auto *grid = new QGridLayout;
    grid->addWidget(lbl1, 0, 0);
    grid->addWidget(edt1, 0, 1);
    grid->addWidget(lbl2, 1, 0);
    grid->addWidget(edt2, 1, 1);
    grid->addWidget(lbl3, 2, 0);
    grid->addWidget(edt3, 2, 1);
    grid->addWidget(lbl4, 3, 0, Qt::AlignTop);
    grid->addWidget(mmo1, 3, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    setTabOrder(edt2, edt3);
    setTabOrder(edt3, mmo1);
    resize(420, 220);
    setFixedSize(sizeHint().expandedTo(QSize(420, 220)));

    // The filters on the item and amount fields send their key presses through eventFilter below.
    prepareAmountField(edt3);
    edt2->installEventFilter(this);
    edt3->installEventFilter(this);
    // btn1Click lets an AppError out after focusing the amount field, so the button is connected
    // through connectGuarded with the context's prompts.
    connectGuarded(btn1, &QPushButton::clicked, this, m_context.prompts, [this] { btn1Click(); });
    connectGuarded(btn2, &QPushButton::clicked, this, m_context.prompts, [this] { btn2Click(); });
    // At the log-out what the user left open here goes, unsaved.
    connectGuarded(&m_context.session, &Session::loggingOut, this, m_context.prompts, [this] { reject(); });
    centreOnScreen(this);
}

void TFormEdList::openEntry(QWidget *mainWindow, const EditRequest &request)
{
    m_request = request;
    // Blocking the main window rather than disabling it: a disabled window disables its child
    // windows too, and this dialog is one of them.
    if (mainWindow && parentWidget() != mainWindow) setParent(mainWindow, windowFlags());
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
    // The fields are filled on every open, so text left from an earlier entry is replaced.
    edt1->setText(request.dateText);
    edt2->setText(request.shown.item);
    edt3->setText(request.shown.amountText);
    mmo1->setPlainText(request.shown.remark);
    if (request.focusItem) edt2->setFocus();
}

void TFormEdList::btn1Click()
{
    try {
        // requireAmount throws for an empty, malformed or too large amount. The focus moves to the
        // amount field before the error goes on, and nothing is written.
        requireAmount(edt3->text());
    } catch (const AppError &) {
        edt3->setFocus();
        throw;
    }
    // The typed decimal in cents, as the lists show it, so that the stored amount is the one the
    // user sees; every amount requireAmount lets through has them.
    const double money = Cents::fromText(edt3->text()).value().toAmount();
    const QString item = edt2->text();
    const QString remark = mmo1->toPlainText();
    try {
        // The entry as it was shown goes with the new values. A StaleEntryError from here is
        // handled below, and the saved callback is then not called.
        m_context.store.updateEntry(m_request.shown, m_context.session.userId(), item, money, remark);
    } catch (const StaleEntryError &stale) {
        // Nothing was written: the dialog goes, the message says why, and the caller's list is read anew.
        const std::function<void()> reload = m_request.stale;
        QWidget *mainWindow = parentWidget();
        close();
        m_context.prompts.message(mainWindow, stale.message());
        if (reload) reload();
        return;
    }
    // saved receives the amount rounded to the typed cents, the same value that was stored.
    if (m_request.saved) m_request.saved(item, money, remark);
    close();
}

void TFormEdList::btn2Click()
{
    // Cancel closes without writing anything or calling either callback.
    close();
}

bool TFormEdList::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the item and amount fields are handled here; all other events go to the
    // base filter.
    if (event->type() != QEvent::KeyPress || (watched != edt2 && watched != edt3))
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    bool consumed = true;
    runGuarded(m_context.prompts, this, [&] {
        switch (flowKey(key)) {
        case FlowKey::Enter:
        case FlowKey::Down:
            (watched == edt2 ? static_cast<QWidget *>(edt3) : mmo1)->setFocus();
            return;
        case FlowKey::Up:
            // Up from the amount field goes back to the item field; Up in the item field is passed
            // on to it.
            if (watched == edt3)
                edt2->setFocus();
            else
                consumed = false;
            return;
        case FlowKey::Escape:
            // Escape works through the cancel button, so it closes the dialog just as a click
            // would.
            btn2->click();
            return;
        case FlowKey::None:
            break;
        }
        // Other keys are checked only in the amount field, where a refused key is swallowed; the
        // item field takes every other key.
        consumed = watched == edt3 && amountKeyRefused(edt3, key);
    });
    return consumed;
}

void editSelectedRow(TFormEdList &dialog, QWidget *window, LedgerList *list, std::function<void()> afterSave,
                     std::function<void()> stale)
{
    const QList<int> selected = list->selectedRowIndexes();
    // Does nothing without a selection; with several rows selected, only the first is edited.
    if (selected.isEmpty()) return;
    const int at = selected.first();
    const LedgerRow &row = list->row(at);
    EditRequest request;
    // The amount is the one filled cell of the two: the income or the expense.
    request.shown = row.shown();
    request.dateText = dates::shortText(row.date);
    request.focusItem = true;
    request.saved = [list, at, id = row.entryId, afterSave = std::move(afterSave)](
                        const QString &item, double money, const QString &remark) {
        // The list may have changed while the dialog was open. The remembered index is used only
        // if it still holds the entry's id; otherwise the entry is looked up again. For example,
        // if the list was reloaded and the entry moved to row 5, rowOfEntry returns 5.
        const int found = at < list->rowCount() && list->row(at).entryId == id ? at : list->rowOfEntry(id);
        if (found >= 0) {
            LedgerRow edited = list->row(found);
            edited.item = item;
            // Into the cell that holds the amount now: an entry's record type never changes here.
            edited.setAmount(money);
            edited.remark = remark;
            list->setRow(found, edited);
        }
        // afterSave runs even when the entry is no longer in the list.
        if (afterSave) afterSave();
    };
    request.stale = std::move(stale);
    dialog.openEntry(window, request);
}
