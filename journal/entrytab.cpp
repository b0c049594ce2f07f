/*
 * Builds and runs one entry tab: a fixed-position panel for date, item, amount and remark, the
 * day's list below it, and a bottom band with the total and the delete, edit and exit buttons. The
 * constructor picks the income or expense name set, creates the widgets and routes every signal
 * through connectGuarded with the context's prompts. The tab filters key, mouse and focus events
 * of its fields to drive the Enter and arrow flow and the item picker. load reads the picked day
 * from the store; add, delete and edit change the store first and then the rows, and every path
 * that changes rows ends in actHeExecute.
 */
#include "journal/entrytab.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "journal/amount.h"
#include "journal/entryeditdialog.h"
#include "journal/entrykeys.h"
#include "lists/ledgerlist.h"
#include "lists/rowicons.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/busyindicator.h"
#include "ui/deleteprogress.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/typedyears.h"
#include "ui/updown.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace
{

// The names and texts in which the two tabs differ; firstLabel and firstHint number the field
// labels and hint labels, so the expense tab gets lbl6 to lbl9 for fields and lbl1 to lbl5 for
// hints.
struct TabNames {
    const char *dtp, *ud, *cbb, *btnItem, *lvItem, *btnEdIt, *edt, *edtExp, *btnAdd;
    const char *lv, *pm, *lblHe, *btnDel, *btnEd, *btnExit;
    const char *actAdd, *actDel, *actEd, *menuEdit, *menuDelete, *menuSeparator, *menuSelectAll;
    int firstHint, firstLabel;
    const char *totalCaption;
    // Five hints, one per panel row, shown beside the fields at the same 25 px steps.
    const char *hints[5];
};

// Aggregate initialisation is positional, so these values must stay in the order of the TabNames
// fields.
const TabNames kIncome = {
    "dtp2",
    "ud2",
    "cbb2",
    "btnItemIn",
    "lvItemIn",
    "btnEdInIt",
    "edt2",
    "edtExp2",
    "btnAddIn",
    "lv2",
    "pm2",
    "lblHe2",
    "btnDelO",
    "btnEdO",
    "btnEdI",
    "actAddIn",
    "actDelI",
    "actEdI",
    "MenuItem2",
    "MenuItem1",
    "N3",
    "A1",
    10,
    15,
    "收入合计：",
    {"第一步：选择日期，如“2000/1/1”。", "第二步：填写项目，如“亲属赠与金”。",
     "第三步：填写金额，如“288.8”。", "第四步：填写备注，如“丈母娘给的”。", "第五步：确认无误，点“添加”。"},
};

const TabNames kExpense = {
    "dtp1",
    "ud1",
    "cbb1",
    "btnItemOut",
    "lvItemOut",
    "btnEdOutIt",
    "edt1",
    "edtExp1",
    "btnAdd",
    "lv1",
    "pm1",
    "lblHe1",
    "btnDel1",
    "btnEd1",
    "btnEdI1",
    "actAddOut",
    "actDelO",
    "actEdO",
    "E1",
    "D1",
    "N2",
    "N1",
    1,
    6,
    "支出合计：",
    {"第一步：选择日期，如“2000/1/1”。", "第二步：填写项目，如“书籍及音像”。", "第三步：填写金额，如“20.5”。",
     "第四步：填写备注，如“读者合订本”。", "第五步：确认无误，点“添加”。"},
};

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

EntryTab::EntryTab(RecordType type, AppContext &context, TFormEdList &editDialog, QWidget *parent)
    : QWidget(parent), m_type(type), m_context(context), m_editDialog(editDialog)
{
    // From here on every object name comes from n, so the two tabs' widgets differ only in names
    // and texts.
    const TabNames &n = type == Income ? kIncome : kExpense;

    // The entry panel: fixed positions, as the item picker is laid over it at fixed coordinates.
    auto *panel = new QWidget(this);
    panel->setObjectName(type == Income ? QStringLiteral("pnlIn") : QStringLiteral("pnlOut"));
    // Five rows at y = 8 + 25 * i end with the last hint at 108 + 21 = 129 px, which fits the 140
    // px height.
    panel->setFixedHeight(140);

    const char *labelTexts[4] = {"日期：", "项目：", "金额：", "备注："};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(tr8(labelTexts[i]), panel);
        label->setObjectName(QStringLiteral("lbl%1").arg(n.firstLabel + i));
        // Labels sit 3 px below their fields (fields at y 5, 30, 55, 80) so the text lines up.
        label->setGeometry(4, 8 + 25 * i, 36, 21);
        fieldLabels.append(label);
    }

    dtp = shortDatePicker(n.dtp, panel);
    // Click focus only: Tab never lands on the date picker, and the keyboard flow starts at the
    // item box.
    dtp->setFocusPolicy(Qt::ClickFocus);
    dtp->setGeometry(39, 5, 150, 22);
    ud = named(new UpDown(panel), n.ud);
    ud->setGeometry(191, 5, 40, 22);

    cbb = named(new QComboBox(panel), n.cbb);
    cbb->setEditable(true);
    cbb->setInsertPolicy(QComboBox::NoInsert);
    cbb->setGeometry(39, 30, 235, 22);
    // The button is a child of the combo box, placed at x 213 with width 21, so it ends at 234
    // inside the 235 px box and covers its right end.
    btnItem = named(new QPushButton(QStringLiteral("..."), cbb), n.btnItem);
    // No focus, so clicking it does not take the focus away from the field being typed in.
    btnItem->setFocusPolicy(Qt::NoFocus);
    btnItem->setAccessibleName(QStringLiteral("选择项目"));
    btnItem->setGeometry(235 - 22, 1, 21, 20);
    btnEdIt = named(new QPushButton(QStringLiteral("可选项"), panel), n.btnEdIt);
    btnEdIt->setFocusPolicy(Qt::NoFocus);
    btnEdIt->setGeometry(278, 30, 60, 22);

    edt = named(new QLineEdit(panel), n.edt);
    edt->setGeometry(39, 55, 235, 22);
    edtExp = named(new QLineEdit(panel), n.edtExp);
    edtExp->setGeometry(39, 80, 235, 22);

    actAdd = named(new QAction(QStringLiteral("添加(&A)"), this), n.actAdd);
    // Stays disabled until updateAddCondition finds both an item and an amount.
    actAdd->setEnabled(false);
    btnAdd = named(new QPushButton(panel), n.btnAdd);
    btnAdd->setText(actAdd->text());
    btnAdd->setFocusPolicy(Qt::NoFocus);
    btnAdd->setGeometry(194, 107, 80, 26);
    bindToAction(btnAdd, actAdd);

    for (int i = 0; i < 5; ++i) {
        auto *hint = new QLabel(tr8(n.hints[i]), panel);
        hint->setObjectName(QStringLiteral("lbl%1").arg(n.firstHint + i));
        hint->setStyleSheet(QStringLiteral("color: black"));
        hint->setGeometry(350, 8 + 25 * i, 300, 21);
        hints.append(hint);
    }
    for (int i = 0; i < 4; ++i)
        fieldLabels[i]->setBuddy(QList<QWidget *>{dtp, cbb, edt, edtExp}[i]);
    // Tab goes item, amount, remark; the date picker is left out, matching its click-only focus.
    setTabOrder(cbb, edt);
    setTabOrder(edt, edtExp);

    lv = new LedgerList(QLatin1String(n.lv), dayListColumns(), true, m_context.prompts, this);

    actEd = named(new QAction(QStringLiteral("修改(&E)"), this), n.actEd);
    actDel = named(new QAction(QStringLiteral("删除(&D)"), this), n.actDel);
    // Edit and delete wait for lvChange to find a selected row.
    actEd->setEnabled(false);
    actDel->setEnabled(false);
    pm = named(new QMenu(lv), n.pm);
    // The menu entries copy the captions here and are tied to the actions further down, once their
    // icons are set.
    menuEdit = pm->addAction(actEd->text());
    menuEdit->setObjectName(QLatin1String(n.menuEdit));
    menuDelete = pm->addAction(actDel->text());
    menuDelete->setObjectName(QLatin1String(n.menuDelete));
    menuSeparator = pm->addSeparator();
    menuSeparator->setObjectName(QLatin1String(n.menuSeparator));
    menuSelectAll = pm->addAction(QStringLiteral("全选(&A)"));
    menuSelectAll->setObjectName(QLatin1String(n.menuSelectAll));

    // Bottom band: totals at the left, delete, edit and exit at the right.
    auto *band = new QWidget(this);
    band->setFixedHeight(34);
    // Kept so placeBesideTotal can insert widgets into the band later.
    auto *bandLayout = m_band = new QHBoxLayout(band);
    bandLayout->setContentsMargins(6, 2, 6, 2);
    lblHe = named(new QLabel(tr8(n.totalCaption), band), n.lblHe);
    QFont totalFont(QStringLiteral("黑体"));
    totalFont.setPixelSize(21);
    lblHe->setFont(totalFont);
    btnDel = named(new QPushButton(actDel->text(), band), n.btnDel);
    btnEd = named(new QPushButton(actEd->text(), band), n.btnEd);
    btnExit = named(new QPushButton(QStringLiteral("退出"), band), n.btnExit);
    // The exit button keeps its focus policy; only delete and edit take no focus.
    for (QPushButton *b : {btnDel, btnEd})
        b->setFocusPolicy(Qt::NoFocus);
    bindToAction(btnDel, actDel);
    bindToAction(btnEd, actEd);
    bandLayout->addWidget(lblHe);
    bandLayout->addStretch();
    bandLayout->addWidget(btnDel);
    bandLayout->addWidget(btnEd);
    bandLayout->addWidget(btnExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    // Stretch 1: the list takes all the height the panel and the band leave.
    layout->addWidget(lv, 1);
    layout->addWidget(band);

    // The item picker lies over the panel and the list, right under the item box.
    lvItem = named(new QListWidget(this), n.lvItem);
    lvItem->setGeometry(39, 52, 235, 3);
    lvItem->setFrameShape(QFrame::Box);
    lvItem->setMouseTracking(true);
    lvItem->setIconSize(QSize(1, 20));
    lvItem->hide();

    menuEdit->setIcon(rowicons::icon(rowicons::Pencil));
    menuDelete->setIcon(rowicons::icon(rowicons::Cross));
    bindToAction(menuEdit, actEd);
    bindToAction(menuDelete, actDel);
    Prompts &prompts = m_context.prompts;
    connectGuarded(menuSelectAll, &QAction::triggered, this, prompts, [this] { selectAllClick(); });
    connectGuarded(actAdd, &QAction::triggered, this, prompts, [this] { actAddExecute(); });
    connectGuarded(actDel, &QAction::triggered, this, prompts, [this] { actDelExecute(); });
    connectGuarded(actEd, &QAction::triggered, this, prompts, [this] { actEdExecute(); });

    // Any change of the day reloads the list; udClick blocks this signal to load once itself.
    connectGuarded(dtp, &QDateEdit::dateChanged, this, prompts, [this] { load(); });
    connectGuarded(ud, &UpDown::clicked, this, prompts, [this](int direction) { udClick(direction); });
    // Typing in the item box or the amount field rechecks whether adding is possible.
    connectGuarded(cbb, &QComboBox::editTextChanged, this, prompts, [this] { updateAddCondition(); });
    connectGuarded(edt, &QLineEdit::textChanged, this, prompts, [this] { updateAddCondition(); });
    connectGuarded(btnItem, &QPushButton::clicked, this, prompts, [this] { btnItemClick(); });
    // Hot tracking: the row under the mouse is the highlighted one.
    connectGuarded(lvItem, &QListWidget::itemEntered, this, prompts,
                   [this](QListWidgetItem *row) { lvItem->setCurrentItem(row); });

    // Removed rows or a model reset can change the selection without the list's own signal, so the
    // actions are rechecked then too.
    connectGuarded(lv, &LedgerList::rowSelectionChanged, this, prompts, [this] { lvChange(); });
    connectGuarded(lv->model(), &QAbstractItemModel::rowsRemoved, this, prompts, [this] { lvChange(); });
    connectGuarded(lv->model(), &QAbstractItemModel::modelReset, this, prompts, [this] { lvChange(); });
    lv->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(lv, &QWidget::customContextMenuRequested, this, prompts,
                   [this](const QPoint &position) { lvContextPopup(position); });

    // Input methods are turned off on the amount field before its key filter is installed below.
    prepareAmountField(edt);
    // Mouse presses and double-clicks arrive at the viewports, not at the views themselves, so the
    // picker's and the list's viewports are watched.
    for (QObject *watched :
         std::initializer_list<QObject *>{dtp, cbb, edt, edtExp, lvItem, lvItem->viewport(), lv->viewport()})
        watched->installEventFilter(this);
    // An editable combo's keys go to its line edit, so that is watched too; entryKeyPress treats
    // both as the item box.
    if (cbb->lineEdit()) cbb->lineEdit()->installEventFilter(this);
}

EntryTab::~EntryTab()
{
    // The children outlive this object's own part; their signals must not reach it any more.
    lv->model()->disconnect(this);
    // findChildren searches recursively, so the panel's fields, the band's buttons and the
    // viewports are all covered.
    for (QObject *child : findChildren<QObject *>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
}

void EntryTab::setItems(const QStringList &items)
{
    // Clearing first avoids addItems making the first item current in an empty box; the index is
    // then reset and the text cleared again so the box starts empty.
    cbb->clear();
    cbb->clearEditText();
    cbb->addItems(items);
    cbb->setCurrentIndex(-1);
    cbb->clearEditText();
    lvItem->clear();
    for (const QString &item : items) {
        auto *row = new QListWidgetItem(item, lvItem);
        // Each picker row is given a fixed 20 px height.
        row->setSizeHint(QSize(214, 20));
    }
}

// Order matters: rows first, then captions back to plain, then the total (which emits
// entriesChanged), then the actions for the new selection.
void EntryTab::showRows(QList<LedgerRow> rows)
{
    lv->setRows(std::move(rows));
    lv->resetCaptions();
    actHeExecute();
    lvChange();
}

void EntryTab::load()
{
    QList<LedgerRow> rows;
    // Nobody logged in: there is nobody's day to show.
    if (m_context.session.loggedIn()) {
        try {
            const BusyCursor busy;
            // Each entry read is turned into a list row as it arrives.
            m_context.store.readDayEntries(
                m_context.session.userId(), m_type, dtp->date(),
                [&rows](EntryFields &entry) { rows.append(LedgerRow::fromEntry(entry)); });
        } catch (const AppError &error) {
            // Rather no rows than another day's under this date, where the next add would join them.
            showRows({});
            passOnLedgerReplaced(error);
            // The error is passed on with the day's date; showRows({}) above has already emptied
            // the list and recomputed the total.
            throw AppError(QStringLiteral("%1的帐目没有读出来，列表已清空：%2")
                               .arg(dates::shortText(dtp->date()), error.message()));
        }
    }
    showRows(std::move(rows));
}

void EntryTab::actHeExecute()
{
    // The total of the amounts as shown, each at the cent, added in whole cents.
    QList<double> amounts;
    // One amount per shown row, in list order.
    amounts.reserve(lv->rowCount());
    for (const LedgerRow &row : lv->rows())
        amounts.append(row.amount());
    lblHe->setText(QStringLiteral("合计：") + formatTotal(amounts));
    // Every change of the day's rows ends here.
    Q_EMIT entriesChanged();
}

void EntryTab::placeBesideTotal(QWidget *widget)
{
    // Each inserted widget goes directly after the total, before the stretch, so the latest one
    // ends nearest the total.
    m_band->insertWidget(m_band->indexOf(lblHe) + 1, widget);
}

void EntryTab::actAddExecute()
{
    // The amount is converted first, before an entry is built or the store is touched.
    const double money = requireAmount(edt->text());
    Entry entry;
    entry.type = m_type;
    entry.userId = m_context.session.userId();
    entry.date = dtp->date();
    entry.item = cbb->currentText();
    entry.money = money;
    entry.remark = edtExp->text();
    // The store's id is kept on the entry so the new row carries it for later edits and deletes.
    entry.id = m_context.store.addEntry(entry);

    // The row is appended at the end of the list, whatever its current order, and scrolled into
    // view.
    lv->scrollToRow(lv->appendRow(LedgerRow::fromEntry(entry)));
    // Item, amount and remark are cleared for the next entry; the date stays, so several entries
    // of one day go in one after another.
    cbb->setCurrentIndex(-1);
    cbb->clearEditText();
    edt->clear();
    edtExp->clear();
    cbb->setFocus();
    actHeExecute();
    // Emitted last, after the rows and the total show the new entry.
    Q_EMIT entryAdded(entry);
}

void EntryTab::updateAddCondition()
{
    // Only emptiness is checked here; whether the amount text is valid is settled in
    // actAddExecute.
    actAdd->setEnabled(!cbb->currentText().isEmpty() && !edt->text().isEmpty());
}

void EntryTab::actDelExecute()
{
    // Sorted, duplicate-free row indexes; an empty selection does nothing.
    const QList<int> selected = lv->selectedRowIndexes();
    if (selected.isEmpty()) return;
    // A single row is deleted without asking; two or more need a yes.
    if (selected.size() >= 2 && !m_context.prompts.question(window(), QStringLiteral("确实要删除？"))) return;
    QList<ShownEntry> shown;
    // The rows as shown are handed over so the store can tell which entries changed meanwhile.
    for (int index : selected)
        shown.append(lv->row(index).shown());
    try {
        // All or nothing: one row that no longer shows its entry as it is keeps every entry, and
        // a cancelled delete keeps them all.
        if (!deleteWithProgress(window(), m_context.store, shown, m_context.session.userId())) return;
    } catch (const StaleEntryError &stale) {
        m_context.prompts.message(window(), stale.message());
        // After the message the day is reloaded, so the list shows what the store holds instead of
        // stale rows.
        load();
        return;
    }
    // Rows leave the list only after the store delete went through.
    lv->removeRows(selected);
    actHeExecute();
    lvChange();
}

void EntryTab::actEdExecute()
{
    // A save recomputes the total; an entry that changed elsewhere reloads the day.
    editSelectedRow(
        m_editDialog, window(), lv, [this] { actHeExecute(); }, [this] { load(); });
}

void EntryTab::udClick(int direction)
{
    {
        // One load for the step, not a second one from the picker's change.
        const QSignalBlocker blocker(dtp);
        // The direction is added as days, e.g. -1 steps back one day.
        dtp->setDate(dtp->date().addDays(direction));
    }
    load();
}

void EntryTab::btnItemClick()
{
    lvItem->show();
    lvItem->raise();
    // The focus goes to the picker so that its FocusOut can hide it again.
    lvItem->setFocus();
}

void EntryTab::lvItemMouseDown(const QPoint &position)
{
    // itemAt returns null on empty space below the rows; then nothing is picked and the picker
    // stays open.
    const QListWidgetItem *row = lvItem->itemAt(position);
    if (row && !row->text().isEmpty()) {
        cbb->setEditText(row->text());
        lvItem->hide();
        edt->setFocus();
    }
    updateAddCondition();
}

void EntryTab::lvItemExit()
{
    lvItem->hide();
}

void EntryTab::lvChange()
{
    // Edit and delete share one condition; with several rows selected, editing takes the first.
    const bool anySelected = lv->selectionModel()->hasSelection();
    actDel->setEnabled(anySelected);
    actEd->setEnabled(anySelected);
}

void EntryTab::lvContextPopup(const QPoint &position)
{
    // Select-all is offered only when there are rows.
    menuSelectAll->setEnabled(lv->rowCount() > 0);
    pm->popup(lv->viewport()->mapToGlobal(position));
}

void EntryTab::lvDblClick()
{
    // Double-click edits only when editing is enabled, that is, with a row selected.
    if (actEd->isEnabled()) actEdExecute();
}

void EntryTab::selectAllClick()
{
    lv->selectAll();
}

bool EntryTab::entryKeyPress(QObject *watched, QKeyEvent *event)
{
    const FlowKey key = flowKey(event);
    const bool inItemBox = watched == cbb || watched == cbb->lineEdit();
    // Escape in the four fields is consumed so it goes no further up.
    if (key == FlowKey::Escape && (watched == dtp || inItemBox || watched == edt || watched == edtExp))
        return true;
    if (watched == dtp) {
        // From the date picker only Enter moves on, to the item box.
        if (key != FlowKey::Enter) return false;
        cbb->setFocus();
        return true;
    }
    if (inItemBox) {
        // Enter or bare Down moves to the amount; Alt+Down is no flow key, so it still opens the
        // drop-down.
        if (key != FlowKey::Enter && key != FlowKey::Down) return false;
        edt->setFocus();
        return true;
    }
    if (watched == edt) {
        // From the amount, Enter or Down moves to the remark and Up back to the item; every other
        // key goes through the amount filter.
        if (key == FlowKey::Enter || key == FlowKey::Down) {
            edtExp->setFocus();
            return true;
        }
        if (key == FlowKey::Up) {
            cbb->setFocus();
            return true;
        }
        return amountKeyRefused(edt, event);
    }
    if (watched == edtExp) {
        if (key == FlowKey::Enter) {
            // Same condition as updateAddCondition: with both filled Enter adds, otherwise it
            // returns to the item box.
            if (!cbb->currentText().isEmpty() && !edt->text().isEmpty())
                actAddExecute();
            else
                cbb->setFocus();
            return true;
        }
        // Down from the remark wraps round to the item box.
        if (key == FlowKey::Down) {
            cbb->setFocus();
            return true;
        }
        if (key == FlowKey::Up) {
            edt->setFocus();
            return true;
        }
    }
    // Keys of the picker, the list and flow keys not handled above go on as usual.
    return false;
}

bool EntryTab::eventFilter(QObject *watched, QEvent *event)
{
    bool consumed = false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Consumed even when the add fails: the error is shown and the key is spent.
        if (!runGuarded(m_context.prompts, this,
                        [&] { consumed = entryKeyPress(watched, static_cast<QKeyEvent *>(event)); }))
            consumed = true;
        break;
    case QEvent::MouseButtonPress:
        if (watched == lvItem->viewport()) {
            // Presses on the picker are always consumed, so its own selection never acts;
            // lvItemMouseDown alone decides what a click picks.
            consumed = true;
            const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
            runGuarded(m_context.prompts, window(), [&] { lvItemMouseDown(position); });
        }
        break;
    case QEvent::MouseButtonDblClick:
        // The double-click is not consumed: the list still handles it as usual.
        if (watched == lv->viewport()) runGuarded(m_context.prompts, window(), [this] { lvDblClick(); });
        break;
    case QEvent::FocusOut:
        // Leaving for a menu or another program is no leaving: the focus comes back here.
        if (watched == lvItem) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Any other focus loss, such as a click elsewhere or Tab, hides the picker.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                runGuarded(m_context.prompts, window(), [this] { lvItemExit(); });
        }
        break;
    default:
        break;
    }
    // Events not consumed here go to the base class filter.
    return consumed || QWidget::eventFilter(watched, event);
}
