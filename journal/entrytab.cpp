#include "journal/entrytab.h"

#include "journal/amount.h"
#include "journal/entryeditdialog.h"
#include "journal/entrykeys.h"
#include "lists/ledgerlist.h"
#include "lists/rowicons.h"
#include "store/apperror.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/updown.h"
#include "ui/named.h"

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

struct TabNames {
    const char *dtp, *ud, *cbb, *btnItem, *lvItem, *btnEdIt, *edt, *edtExp, *btnAdd;
    const char *lv, *pm, *lblHe, *btnDel, *btnEd, *btnExit;
    const char *actAdd, *actDel, *actEd, *menuEdit, *menuDelete, *menuSeparator, *menuSelectAll;
    int firstHint, firstLabel;
    const char *totalCaption;
    const char *hints[5];
};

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

EntryTab::EntryTab(RecordType type, AppContext &context, QWidget *parent)
    : QWidget(parent), m_type(type), m_context(context)
{
    const TabNames &n = type == Income ? kIncome : kExpense;

    // The entry panel: fixed positions, as the item picker is laid over it at fixed coordinates.
    auto *panel = new QWidget(this);
    panel->setObjectName(type == Income ? QStringLiteral("pnlIn") : QStringLiteral("pnlOut"));
    panel->setFixedHeight(140);

    const char *labelTexts[4] = {"日期：", "项目：", "金额：", "备注："};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(tr8(labelTexts[i]), panel);
        label->setObjectName(QStringLiteral("lbl%1").arg(n.firstLabel + i));
        label->setGeometry(4, 8 + 25 * i, 36, 21);
        fieldLabels.append(label);
    }

    dtp = named(new QDateEdit(QDate::currentDate(), panel), n.dtp);
    dtp->setDisplayFormat(QLatin1String(dates::kShortPattern));
    dtp->setCalendarPopup(true);
    dtp->setFocusPolicy(Qt::ClickFocus);
    dtp->setGeometry(39, 5, 150, 22);
    ud = named(new UpDown(panel), n.ud);
    ud->setGeometry(191, 5, 40, 22);

    cbb = named(new QComboBox(panel), n.cbb);
    cbb->setEditable(true);
    cbb->setInsertPolicy(QComboBox::NoInsert);
    cbb->setGeometry(39, 30, 235, 22);
    btnItem = named(new QPushButton(QStringLiteral("..."), cbb), n.btnItem);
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
    setTabOrder(cbb, edt);
    setTabOrder(edt, edtExp);

    lv = new LedgerList(QLatin1String(n.lv), dayListColumns(), true, this);
    lv->setPrompts(&m_context.prompts);

    actEd = named(new QAction(QStringLiteral("修改(&E)"), this), n.actEd);
    actDel = named(new QAction(QStringLiteral("删除(&D)"), this), n.actDel);
    actEd->setEnabled(false);
    actDel->setEnabled(false);
    pm = named(new QMenu(lv), n.pm);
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
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(6, 2, 6, 2);
    lblHe = named(new QLabel(tr8(n.totalCaption), band), n.lblHe);
    QFont totalFont(QStringLiteral("黑体"));
    totalFont.setPixelSize(21);
    lblHe->setFont(totalFont);
    btnDel = named(new QPushButton(actDel->text(), band), n.btnDel);
    btnEd = named(new QPushButton(actEd->text(), band), n.btnEd);
    btnExit = named(new QPushButton(QStringLiteral("退出"), band), n.btnExit);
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
    layout->addWidget(lv, 1);
    layout->addWidget(band);

    // The item picker lies over the panel and the list, right under the item box.
    lvItem = named(new QListWidget(this), n.lvItem);
    lvItem->setGeometry(39, 52, 235, 3);
    lvItem->setFrameShape(QFrame::Box);
    lvItem->setMouseTracking(true);
    lvItem->setIconSize(QSize(1, 20));
    lvItem->hide();

    m_rowIcon = rowicons::icon(type == Income ? rowicons::Smile : rowicons::Cart);
    menuEdit->setIcon(rowicons::icon(rowicons::Pencil));
    menuDelete->setIcon(rowicons::icon(rowicons::Cross));
    bindToAction(menuEdit, actEd);
    bindToAction(menuDelete, actDel);
    Prompts &prompts = m_context.prompts;
    connectGuarded(menuSelectAll, &QAction::triggered, this, prompts, [this] { selectAllClick(); });
    connectGuarded(actAdd, &QAction::triggered, this, prompts, [this] { actAddExecute(); });
    connectGuarded(actDel, &QAction::triggered, this, prompts, [this] { actDelExecute(); });
    connectGuarded(actEd, &QAction::triggered, this, prompts, [this] { actEdExecute(); });

    connectGuarded(dtp, &QDateEdit::dateChanged, this, prompts, [this] { load(); });
    connectGuarded(ud, &UpDown::clicked, this, prompts, [this](int direction) { udClick(direction); });
    connect(cbb, &QComboBox::editTextChanged, this, [this] { guarded([this] { updateAddCondition(); }); });
    connect(edt, &QLineEdit::textChanged, this, [this] { guarded([this] { updateAddCondition(); }); });
    connect(btnItem, &QPushButton::clicked, this, [this] { guarded([this] { btnItemClick(); }); });
    // Hot tracking: the row under the mouse is the highlighted one.
    connect(lvItem, &QListWidget::itemEntered, lvItem,
            [this](QListWidgetItem *row) { lvItem->setCurrentItem(row); });

    connect(lv, &QTreeWidget::itemSelectionChanged, this, [this] { guarded([this] { lvChange(); }); });
    connect(lv->model(), &QAbstractItemModel::rowsRemoved, this, [this] { guarded([this] { lvChange(); }); });
    connect(lv->model(), &QAbstractItemModel::modelReset, this, [this] { guarded([this] { lvChange(); }); });
    lv->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { guarded([this, position] { lvContextPopup(position); }); });

    prepareAmountField(edt);
    for (QObject *watched :
         std::initializer_list<QObject *>{dtp, cbb, edt, edtExp, lvItem, lvItem->viewport(), lv->viewport()})
        watched->installEventFilter(this);
    if (cbb->lineEdit()) cbb->lineEdit()->installEventFilter(this);
}

EntryTab::~EntryTab()
{
    // The children outlive this object's own part; their signals must not reach it any more.
    lv->model()->disconnect(this);
    for (QObject *child : findChildren<QObject *>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
}

void EntryTab::setItems(const QStringList &items)
{
    cbb->clear();
    cbb->clearEditText();
    cbb->addItems(items);
    cbb->setCurrentIndex(-1);
    cbb->clearEditText();
    lvItem->clear();
    for (const QString &item : items) {
        auto *row = new QListWidgetItem(item, lvItem);
        row->setSizeHint(QSize(214, 20));
    }
}

void EntryTab::guarded(const std::function<void()> &handler)
{
    runGuarded(m_context.prompts, window(), handler);
}

QTreeWidgetItem *EntryTab::appendEntryRow(const Entry &entry)
{
    return lv->appendRow(m_rowIcon, {dates::shortText(entry.date), entry.item, formatAmount(entry.money),
                                     entry.remark, QString::number(entry.id)});
}

QTreeWidgetItem *EntryTab::rowOfEntry(int entryId) const
{
    const QString id = QString::number(entryId);
    for (QTreeWidgetItem *row : lv->rows()) {
        if (row->text(lv->idColumn()) == id) return row;
    }
    return nullptr;
}

void EntryTab::load()
{
    // Nobody logged in: there is nobody's day to show.
    const QList<Entry> entries =
        !m_context.session.loggedIn() ? QList<Entry>() : m_context.store.dayEntries(m_context.session.userId(), m_type, dtp->date());
    lv->clear();
    for (const Entry &entry : entries)
        appendEntryRow(entry);
    lv->resetCaptions();
    actHeExecute();
    lvChange();
}

void EntryTab::actHeExecute()
{
    // The total of the amounts as shown, each already at two decimals.
    double sum = 0;
    for (QTreeWidgetItem *row : lv->rows())
        sum += cellAmount(row->text(3));
    lblHe->setText(QStringLiteral("合计：") + formatAmount(sum));
}

void EntryTab::actAddExecute()
{
    const double money = requireAmount(edt->text());
    Entry entry;
    entry.type = m_type;
    entry.userId = m_context.session.userId();
    entry.date = dtp->date();
    entry.item = cbb->currentText();
    entry.money = money;
    entry.remark = edtExp->text();
    entry.id = m_context.store.addEntry(entry);

    lv->scrollToItem(appendEntryRow(entry));
    cbb->setCurrentIndex(-1);
    cbb->clearEditText();
    edt->clear();
    edtExp->clear();
    cbb->setFocus();
    actHeExecute();
}

void EntryTab::updateAddCondition()
{
    actAdd->setEnabled(!cbb->currentText().isEmpty() && !edt->text().isEmpty());
}

void EntryTab::actDelExecute()
{
    const QList<QTreeWidgetItem *> selected = lv->selectedRows();
    if (selected.isEmpty()) return;
    if (selected.size() >= 2 && !m_context.prompts.question(window(), QStringLiteral("确实要删除？"))) return;
    {
        // All or nothing, so that the list never shows an entry that is gone or hides one that is not.
        WriteTransaction tx(m_context.db);
        for (QTreeWidgetItem *row : selected)
            m_context.store.deleteEntry(row->text(lv->idColumn()).toInt(), m_context.session.userId());
        tx.commit();
    }
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        delete *it;
    actHeExecute();
    lvChange();
}

void EntryTab::actEdExecute()
{
    const QList<QTreeWidgetItem *> selected = lv->selectedRows();
    if (selected.isEmpty() || !m_editDialog) return;
    QTreeWidgetItem *row = selected.first();
    EditRequest request;
    request.entryId = row->text(lv->idColumn()).toInt();
    request.userId = m_context.session.userId();
    request.dateText = dates::shortText(dtp->date());
    request.item = row->text(2);
    request.amountText = row->text(3);
    request.remark = row->text(4);
    request.focusItem = true;
    // The row is found again by its id: it stays valid whatever the list did meanwhile.
    request.saved = [this, id = request.entryId](const QString &item, double money, const QString &remark) {
        if (QTreeWidgetItem *edited = rowOfEntry(id)) {
            edited->setText(2, item);
            edited->setText(3, formatAmount(money));
            edited->setText(4, remark);
        }
        actHeExecute();
    };
    m_editDialog->openEntry(window(), request);
}

void EntryTab::udClick(int direction)
{
    {
        // One load for the step, not a second one from the picker's change.
        const QSignalBlocker blocker(dtp);
        dtp->setDate(dtp->date().addDays(direction));
    }
    load();
}

void EntryTab::btnItemClick()
{
    lvItem->show();
    lvItem->raise();
    lvItem->setFocus();
}

void EntryTab::lvItemMouseDown(const QPoint &position)
{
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
    const bool anySelected = !lv->selectedRows().isEmpty();
    actDel->setEnabled(anySelected);
    actEd->setEnabled(anySelected);
}

void EntryTab::lvContextPopup(const QPoint &position)
{
    menuSelectAll->setEnabled(lv->topLevelItemCount() > 0);
    pm->popup(lv->viewport()->mapToGlobal(position));
}

void EntryTab::lvDblClick()
{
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
    if (key == FlowKey::Escape && (watched == dtp || inItemBox || watched == edt || watched == edtExp))
        return true;
    if (watched == dtp) {
        if (key != FlowKey::Enter) return false;
        cbb->setFocus();
        return true;
    }
    if (inItemBox) {
        if (key != FlowKey::Enter && key != FlowKey::Down) return false;
        edt->setFocus();
        return true;
    }
    if (watched == edt) {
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
            if (!cbb->currentText().isEmpty() && !edt->text().isEmpty())
                actAddExecute();
            else
                cbb->setFocus();
            return true;
        }
        if (key == FlowKey::Down) {
            cbb->setFocus();
            return true;
        }
        if (key == FlowKey::Up) {
            edt->setFocus();
            return true;
        }
    }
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
            consumed = true;
            const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
            guarded([&] { lvItemMouseDown(position); });
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == lv->viewport()) guarded([this] { lvDblClick(); });
        break;
    case QEvent::FocusOut:
        // Leaving for a menu or another program is no leaving: the focus comes back here.
        if (watched == lvItem) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                guarded([this] { lvItemExit(); });
        }
        break;
    default:
        break;
    }
    return consumed || QWidget::eventFilter(watched, event);
}
