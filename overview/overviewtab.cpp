/*
 * Builds the period overview tab. Along the top are two date pickers with steppers. In the middle,
 * a splitter holds the day list lvDay, with one row of sums per day, and the detail list lvMX,
 * with the entries of the selected days. At the bottom, a panel shows the totals label and the
 * entry buttons. Changing or stepping a picker rebuilds lvDay from the store, and that rebuild
 * refreshes the label. A change in lvDay's selection only starts a zero-interval timer, whose
 * timeout rebuilds lvMX. Edits and deletes update the day sums in place through actReDayTJExecute.
 * When a read fails, the list it was filling is cleared and an AppError is thrown to the caller.
 * m_fillingDays marks refills of lvDay made by the tab itself.
 */
#include "overview/overviewtab.h"

#include "base/apperror.h"
#include "base/cents.h"
#include "base/dates.h"
#include "journal/entryeditdialog.h"
#include "lists/ledgerlist.h"
#include "lists/rowicons.h"
#include "overview/overviewrules.h"
#include "overview/piechartwindow.h"
#include "report/reportentry.h"
#include "store/ledgerstore.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/busyindicator.h"
#include "ui/deleteprogress.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "ui/typedyears.h"
#include "ui/updown.h"

#include <QAction>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace
{

} // namespace

OverviewTab::OverviewTab(AppContext &context, TFormEdList &editDialog, TFormGP &charts, QWidget *parent)
    : QWidget(parent), m_context(context), m_editDialog(editDialog), m_charts(charts)
{
    auto *pnl7 = named(new QWidget(this), "pnl7");
    auto *top = new QHBoxLayout(pnl7);
    top->setContentsMargins(6, 4, 6, 4);
    lbl20 = named(new QLabel(QStringLiteral("从"), pnl7), "lbl20");
    dtp3 = shortDatePicker("dtp3", pnl7);
    ud3 = named(new UpDown(pnl7), "ud3");
    lbl19 = named(new QLabel(QStringLiteral("至"), pnl7), "lbl19");
    dtp4 = shortDatePicker("dtp4", pnl7);
    ud4 = named(new UpDown(pnl7), "ud4");
    lbl20->setBuddy(dtp3);
    lbl19->setBuddy(dtp4);
    btnTJ = named(new QPushButton(QStringLiteral("收支分析"), pnl7), "btnTJ");
    btnTrend = named(new QPushButton(QStringLiteral("收支趋势"), pnl7), "btnTrend");
    btnTrend->setAccessibleName(QStringLiteral("收支趋势：按月按项目的表格和图表"));
    btn1 = named(new QPushButton(QStringLiteral("打印导出..."), pnl7), "btn1");
    for (QWidget *w :
         std::initializer_list<QWidget *>{lbl20, dtp3, ud3, lbl19, dtp4, ud4, btnTJ, btnTrend, btn1})
        top->addWidget(w);
    top->addStretch();

    lvDay = new LedgerList(QStringLiteral("lvDay"), dayTotalsColumns(), false, m_context.prompts);
    lvMX = new LedgerList(QStringLiteral("lvMX"), detailColumns(), true, m_context.prompts);
    spl1 = named(new QSplitter(Qt::Horizontal, this), "spl1");
    spl1->addWidget(lvDay);
    spl1->addWidget(lvMX);
    spl1->setChildrenCollapsible(false);
    // The splitter's starting widths for the day list and the details.
    spl1->setSizes({330, 450});

    actEdMX = named(new QAction(QStringLiteral("修改(&E)"), this), "actEdMX");
    actDelMX = named(new QAction(QStringLiteral("删除(&D)"), this), "actDelMX");
    // The entry actions stay off until lvMXChange finds a selection in the details.
    actEdMX->setEnabled(false);
    actDelMX->setEnabled(false);
    pm4 = named(new QMenu(lvDay), "pm4");
    MenuItem10 = pm4->addAction(QStringLiteral("全选(&A)"));
    MenuItem10->setObjectName(QStringLiteral("MenuItem10"));
    pm3 = named(new QMenu(lvMX), "pm3");
    // The menu items copy the actions' text here and are tied to the actions further down.
    MenuItem3 = pm3->addAction(actEdMX->text());
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    MenuItem3->setIcon(rowicons::icon(rowicons::Pencil));
    MenuItem4 = pm3->addAction(actDelMX->text());
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    MenuItem4->setIcon(rowicons::icon(rowicons::Cross));
    pm3->addSeparator()->setObjectName(QStringLiteral("MenuItem5"));
    MenuItem6 = pm3->addAction(QStringLiteral("全选(&A)"));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));

    auto *pnl8 = named(new QWidget(this), "pnl8");
    // Kept so that fitTotals can change the panel's height to match the label's lines.
    m_totalsPanel = pnl8;
    // The height of a one-line label; fitTotals raises it for more lines and never goes below it.
    pnl8->setFixedHeight(34);
    auto *bottom = new QHBoxLayout(pnl8);
    bottom->setContentsMargins(6, 2, 6, 2);
    lblHeTJ = named(new QLabel(pnl8), "lblHeTJ");
    QFont totalFont(QStringLiteral("黑体"));
    totalFont.setPixelSize(16);
    lblHeTJ->setFont(totalFont);
    lblHeTJ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The filter's resize events rerun fitTotals.
    lblHeTJ->installEventFilter(this);
    btnDelO1 = named(new QPushButton(actDelMX->text(), pnl8), "btnDelO1");
    btnEdO1 = named(new QPushButton(actEdMX->text(), pnl8), "btnEdO1");
    btnEdMX = named(new QPushButton(QStringLiteral("退出"), pnl8), "btnEdMX");
    bindToAction(btnDelO1, actDelMX);
    bindToAction(btnEdO1, actEdMX);
    bindToAction(MenuItem3, actEdMX);
    bindToAction(MenuItem4, actDelMX);
    // The label takes whatever the buttons leave, so that its width alone decides its lines.
    bottom->addWidget(lblHeTJ, 1);
    bottom->addWidget(btnDelO1);
    bottom->addWidget(btnEdO1);
    bottom->addWidget(btnEdMX);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl7);
    layout->addWidget(spl1, 1);
    layout->addWidget(pnl8);

    // The details wait until the events of one user action are handled: a select-all, a shift
    // click or a sweep then rebuilds them once, from the selection as it ends up.
    m_detailsTimer = new QTimer(this);
    m_detailsTimer->setSingleShot(true);
    // A zero interval fires once the pending events have been handled. Because the timer is
    // single-shot, it fires only once however often it was started.
    m_detailsTimer->setInterval(0);

    Prompts &prompts = m_context.prompts;
    connectGuarded(m_detailsTimer, &QTimer::timeout, this, prompts, [this] { actLoadDayMXExecute(); });
    connectGuarded(actDelMX, &QAction::triggered, this, prompts, [this] { actDelMXExecute(); });
    connectGuarded(actEdMX, &QAction::triggered, this, prompts, [this] { actEdMXExecute(); });
    connectGuarded(MenuItem10, &QAction::triggered, this, prompts, [this] { MenuItem10Click(); });
    connectGuarded(MenuItem6, &QAction::triggered, this, prompts, [this] { MenuItem6Click(); });
    // Either picker's change rebuilds the day list, and with it the totals.
    connectGuarded(dtp3, &QDateEdit::dateChanged, this, prompts, [this] { actLoadDayTJExecute(); });
    connectGuarded(dtp4, &QDateEdit::dateChanged, this, prompts, [this] { actLoadDayTJExecute(); });
    connectGuarded(ud3, &UpDown::clicked, this, prompts, [this](int direction) { ud3Click(direction); });
    connectGuarded(ud4, &UpDown::clicked, this, prompts, [this](int direction) { ud4Click(direction); });
    connectGuarded(btnTJ, &QPushButton::clicked, this, prompts, [this] { btnTJClick(); });
    connectGuarded(btnTrend, &QPushButton::clicked, this, prompts, [this] { btnTrendClick(); });
    connectGuarded(btn1, &QPushButton::clicked, this, prompts, [this] { btn1Click(); });

    connectGuarded(lvDay, &LedgerList::rowSelectionChanged, this, prompts, [this] { lvDaySelectItem(); });
    connectGuarded(lvMX, &LedgerList::rowSelectionChanged, this, prompts, [this] { lvMXChange(); });
    // Rows can leave the model, or the model can reset, without a selection signal, so the actions
    // are updated for those changes too.
    connectGuarded(lvMX->model(), &QAbstractItemModel::rowsRemoved, this, prompts, [this] { lvMXChange(); });
    connectGuarded(lvMX->model(), &QAbstractItemModel::modelReset, this, prompts, [this] { lvMXChange(); });
    lvDay->setContextMenuPolicy(Qt::CustomContextMenu);
    lvMX->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(lvDay, &QWidget::customContextMenuRequested, this, prompts, [this](const QPoint &at) {
        // Select-all is offered only when the list has rows.
        MenuItem10->setEnabled(lvDay->rowCount() > 0);
        pm4->popup(lvDay->viewport()->mapToGlobal(at));
    });
    connectGuarded(lvMX, &QWidget::customContextMenuRequested, this, prompts, [this](const QPoint &at) {
        MenuItem6->setEnabled(lvMX->rowCount() > 0);
        pm3->popup(lvMX->viewport()->mapToGlobal(at));
    });
    // Double clicks on the details reach eventFilter through this filter.
    lvMX->viewport()->installEventFilter(this);

    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { dropUserData(); });
    // Fills the label from the list, which is still empty here.
    actHeDayExecute();
}

OverviewTab::~OverviewTab()
{
    // The children outlive this object's own part; their signals must not reach it any more.
    lvMX->viewport()->removeEventFilter(this);
    lvMX->model()->disconnect(this);
    // Covers every child, including the menus, actions, timer and pickers, whose guarded lambdas
    // capture this.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

bool OverviewTab::detailsPending() const
{
    return m_detailsTimer->isActive();
}

void OverviewTab::enter()
{
    // The details are rebuilt (to nothing: no day is selected) even when the days could not be
    // read, so that they never stay from before.
    std::exception_ptr failure;
    try {
        actLoadDayTJExecute();
    } catch (...) {
        // The error is kept so that the details are still rebuilt before it is thrown on.
        failure = std::current_exception();
    }
    actLoadDayMXExecute();
    if (failure) std::rethrow_exception(failure);
}

void OverviewTab::flushPendingDetails()
{
    // With no rebuild waiting, nothing is read.
    if (!m_detailsTimer->isActive()) return;
    m_detailsTimer->stop();
    actLoadDayMXExecute();
}

void OverviewTab::actLoadDayTJExecute()
{
    // A choice of days made just before belongs to the days shown then.
    flushPendingDetails();
    const QDate from = dtp3->date();
    const QDate to = dtp4->date();
    QList<LedgerRow> rows;
    bool failed = false;
    QString failure;
    // When logged out, rows stays empty: the list is emptied and no error is raised.
    if (m_context.session.loggedIn()) {
        try {
            const BusyCursor busy;
            const QList<DayTotals> days = m_context.store.rangeDaySums(m_context.session.userId(), from, to);
            rows.reserve(days.size());
            for (const DayTotals &day : days) {
                const DayCells cells = dayCells(day);
                LedgerRow row;
                // Each day row shows the clock figure; there is one row per DayTotals the store
                // returns.
                row.icon = rowicons::Clock;
                row.date = day.date;
                row.income = cells.income;
                row.expense = cells.expense;
                rows.append(row);
            }
        } catch (const AppError &error) {
            passOnLedgerReplaced(error);
            failed = true;
            failure = error.message();
            // Part-built rows from a failed read are not shown.
            rows.clear();
        }
    }
    // Refilling the list changes its selection. The flag makes lvDaySelectItem ignore those
    // signals, so the timer is not started by them.
    m_fillingDays = true;
    lvDay->setRows(std::move(rows));
    m_fillingDays = false;
    lvDay->resetCaptions();
    // The label follows the list, whether it was refilled or emptied.
    actHeDayExecute();
    // Rather no days than another range's under these dates.
    if (failed)
        throw AppError(QStringLiteral("%1至%2的帐目没有读出来，列表已清空：%3")
                           .arg(dates::shortText(from), dates::shortText(to), failure));
}

void OverviewTab::actLoadDayMXExecute()
{
    // A rebuild called directly cancels a waiting one, so the details are not read twice.
    m_detailsTimer->stop();
    QList<QList<QDate>> spans;
    {
        // One flag per row, indexed by row number; selectedRowIndexes is expected to give row
        // numbers inside the list.
        std::vector<char> selected(size_t(lvDay->rowCount()), 0);
        for (int index : lvDay->selectedRowIndexes())
            selected[size_t(index)] = 1;
        QList<ListedDay> listed;
        listed.reserve(lvDay->rowCount());
        for (int i = 0; i < lvDay->rowCount(); ++i)
            listed.append({lvDay->row(i).date, selected[size_t(i)] != 0});
        spans = selectedDaySpans(std::move(listed));
    }

    QList<LedgerRow> rows;
    bool failed = false;
    QString failure;
    // With no selected day or no user, the details are emptied without a read.
    if (m_context.session.loggedIn() && !spans.isEmpty()) {
        try {
            const BusyCursor busy;
            const int user = m_context.session.userId();
            for (const QList<QDate> &span : spans) {
                // A span holds only selected days of the list, so its range reads nothing else but
                // a day that got its first entries since the list was made; that day is left out.
                qsizetype day = 0;
                // Each span is read as one range from its first day to its last. The cursor only
                // moves forward, so it relies on entries arriving in ascending date order.
                // Example: for the span [1st, 2nd, 5th], an entry dated the 3rd moves the cursor
                // to the 5th, fails the equality test and is dropped.
                m_context.store.readRangeEntries(user, span.first(), span.last(), [&](EntryFields &entry) {
                    while (day < span.size() && span[day] < entry.date)
                        ++day;
                    if (day < span.size() && span[day] == entry.date)
                        rows.append(LedgerRow::fromEntry(entry));
                });
            }
        } catch (const AppError &error) {
            passOnLedgerReplaced(error);
            failed = true;
            failure = error.message();
            // Entries from spans read before the failure are dropped as well.
            rows.clear();
        }
    }
    // Gives back the capacity the list grew past its final size.
    rows.squeeze();
    lvMX->setRows(std::move(rows));
    lvMX->resetCaptions();
    // The rebuilt details have no selection, so the entry actions switch off.
    lvMXChange();
    if (failed) throw AppError(QStringLiteral("所选日期的帐目没有读出来，明细已清空：%1").arg(failure));
}

void OverviewTab::showDayEntry(QDate day, int entryId)
{
    {
        // One rebuild of the days, not one per picker.
        const QSignalBlocker from(dtp3), to(dtp4);
        dtp3->setDate(day);
        dtp4->setDate(day);
    }
    actLoadDayTJExecute();
    for (int i = 0; i < lvDay->rowCount(); ++i) {
        // Every row of the day is selected. Those selection changes start the details timer, and
        // the direct rebuild below stops it again.
        if (lvDay->row(i).date == day) lvDay->setRowSelected(i, true);
    }
    // The details at once, not after the events of the selection.
    actLoadDayMXExecute();
    // A negative row means the entry is not among the details.
    const int at = lvMX->rowOfEntry(entryId);
    if (at < 0) return;
    lvMX->setRowSelected(at, true);
    // Makes the row current without changing the selection, then brings it into view.
    lvMX->selectionModel()->setCurrentIndex(lvMX->model()->index(at, 0), QItemSelectionModel::NoUpdate);
    lvMX->scrollToRow(at);
}

void OverviewTab::actReDayTJExecute()
{
    QList<QDate> listed;
    listed.reserve(lvDay->rowCount());
    for (int i = 0; i < lvDay->rowCount(); ++i)
        listed.append(lvDay->row(i).date);
    // Defaults to empty cells, so without a user every row's sums become empty.
    QList<DayCells> cells(listed.size());
    if (m_context.session.loggedIn() && !listed.isEmpty()) {
        try {
            const BusyCursor busy;
            // The sums of the whole picker range are read and matched to the rows by date.
            cells = cellsOfListedDays(
                listed, m_context.store.rangeDaySums(m_context.session.userId(), dtp3->date(), dtp4->date()));
        } catch (const AppError &error) {
            passOnLedgerReplaced(error);
            // Sums that may be out of date are not shown as the range's.
            m_fillingDays = true;
            lvDay->clear();
            m_fillingDays = false;
            actHeDayExecute();
            throw AppError(
                QStringLiteral("%1至%2的帐目没有读出来，列表已清空：%3")
                    .arg(dates::shortText(dtp3->date()), dates::shortText(dtp4->date()), error.message()));
        }
    }
    for (int i = 0; i < lvDay->rowCount(); ++i) {
        const LedgerRow &current = lvDay->row(i);
        const DayCells &sums = cells[i];
        // Only rows whose sums changed are rewritten.
        if (current.income == sums.income && current.expense == sums.expense) continue;
        LedgerRow row = current;
        row.income = sums.income;
        row.expense = sums.expense;
        lvDay->setRow(i, row);
    }
    // The label is rebuilt from the updated cells.
    actHeDayExecute();
}

void OverviewTab::actHeDayExecute()
{
    // The day cells' own cents, added in 128 bits: the label is the sum of what the days show.
    CentsTotal income;
    CentsTotal expense;
    for (const LedgerRow &row : lvDay->rows()) {
        // Every row counts, selected or not, so the label always shows the whole range.
        income += row.income.total();
        expense += row.expense.total();
    }
    m_totalsText = rangeTotalsText(income, expense);
    lblHeTJ->setToolTip(m_totalsText);
    lblHeTJ->setAccessibleName(m_totalsText);
    // However narrow the window gets, the label keeps room for its widest line when wrapped.
    int widest = 0;
    // The widest line of the three-line form sets the label's minimum width.
    for (const QString &line : totalsLines(m_totalsText, 3))
        widest = qMax(widest, lblHeTJ->fontMetrics().horizontalAdvance(line));
    // Two pixels of slack beyond the measured width.
    lblHeTJ->setMinimumWidth(widest + 2);
    fitTotals();
}

void OverviewTab::fitTotals()
{
    // One line where it fits, otherwise broken after a "；", never inside a number.
    const QFontMetrics metrics = lblHeTJ->fontMetrics();
    QStringList lines;
    // Tries one, two, then three lines and stops at the first that fits. When none fits, the
    // three-line form stays.
    for (int count = 1; count <= 3; ++count) {
        lines = totalsLines(m_totalsText, count);
        int widest = 0;
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        if (widest <= lblHeTJ->contentsRect().width()) break;
    }
    const QString shown = lines.join(QLatin1Char('\n'));
    // The same text is not set again.
    if (lblHeTJ->text() != shown) lblHeTJ->setText(shown);
    // Lines × line spacing + 8, at least 34. Example: three lines at a spacing of 20 give 68.
    m_totalsPanel->setFixedHeight(qMax(34, int(lines.size()) * metrics.lineSpacing() + 8));
}

void OverviewTab::actDelMXExecute()
{
    const QList<int> selected = lvMX->selectedRowIndexes();
    // Without a selection the delete does nothing.
    if (selected.isEmpty()) return;
    // Only a delete of two or more entries asks first.
    if (selected.size() >= 2 && !m_context.prompts.question(window(), QStringLiteral("确实要删除？"))) return;
    QList<ShownEntry> shown;
    shown.reserve(selected.size());
    // Each row's shown form goes with the delete, so the store can find rows that no longer match
    // their entries.
    for (int index : selected)
        shown.append(lvMX->row(index).shown());
    try {
        // All or nothing: one row that no longer shows its entry as it is keeps every entry, and
        // a cancelled delete keeps them all.
        if (!deleteWithProgress(window(), m_context.store, shown, m_context.session.userId())) return;
    } catch (const StaleEntryError &stale) {
        m_context.prompts.message(window(), stale.message());
        // The chosen days stay chosen; what they hold now is read anew.
        actLoadDayMXExecute();
        actReDayTJExecute();
        return;
    }
    // After a delete, the rows are taken out locally instead of being read again. Only the day
    // sums are read anew.
    lvMX->removeRows(selected);
    lvMXChange();
    actReDayTJExecute();
}

void OverviewTab::actEdMXExecute()
{
    // The edit gets two follow-ups: one refreshes only the day sums, the other also reads the
    // details again. Which one runs is left to editSelectedRow.
    editSelectedRow(
        m_editDialog, window(), lvMX, [this] { actReDayTJExecute(); },
        [this] {
            actLoadDayMXExecute();
            actReDayTJExecute();
        });
}

void OverviewTab::lvMXChange()
{
    // Both entry actions follow whether any detail row is selected.
    const bool anySelected = lvMX->selectionModel()->hasSelection();
    actDelMX->setEnabled(anySelected);
    actEdMX->setEnabled(anySelected);
}

void OverviewTab::lvDaySelectItem()
{
    // Refills made by the tab itself are no choice of days by a user.
    if (m_fillingDays) return;
    // Starting an active timer restarts it, so a burst of selection changes ends in one rebuild.
    m_detailsTimer->start();
}

void OverviewTab::lvMXDblClick()
{
    // Editing is enabled only while a detail row is selected.
    if (actEdMX->isEnabled()) actEdMXExecute();
}

void OverviewTab::MenuItem10Click()
{
    lvDay->selectAll();
}

void OverviewTab::MenuItem6Click()
{
    lvMX->selectAll();
}

void OverviewTab::stepDate(QDateEdit *picker, int direction)
{
    {
        // One rebuild for the step, not a second one from the picker's change.
        const QSignalBlocker blocker(picker);
        // The picker's dateChanged is blocked, so only the call below rebuilds.
        picker->setDate(picker->date().addDays(direction));
    }
    actLoadDayTJExecute();
}

void OverviewTab::ud3Click(int direction)
{
    stepDate(dtp3, direction);
}

void OverviewTab::ud4Click(int direction)
{
    stepDate(dtp4, direction);
}

void OverviewTab::btnTJClick()
{
    m_charts.showAndLoad(dtp3->date(), dtp4->date());
}

void OverviewTab::btnTrendClick()
{
    // The tab does not open the trend window itself; it only sends the range.
    Q_EMIT trendRequested(dtp3->date(), dtp4->date());
}

void OverviewTab::btn1Click()
{
    showPeriodReport(window(), m_context, dtp3->date(), dtp4->date());
}

void OverviewTab::dropUserData()
{
    // Stopping the timer keeps a waiting rebuild from reading after logout.
    m_detailsTimer->stop();
    // Clearing lvDay changes its selection; the flag keeps that from starting the timer.
    m_fillingDays = true;
    lvDay->clear();
    m_fillingDays = false;
    lvMX->clear();
    // The label falls back to the totals of an empty list, and the entry actions switch off.
    actHeDayExecute();
    lvMXChange();
}

bool OverviewTab::eventFilter(QObject *watched, QEvent *event)
{
    // A new width may fit fewer or need more lines.
    if (watched == lblHeTJ && event->type() == QEvent::Resize) fitTotals();
    if (watched == lvMX->viewport() && event->type() == QEvent::MouseButtonDblClick)
        runGuarded(m_context.prompts, window(), [this] { lvMXDblClick(); });
    // The base filter does not consume the event, so the watched widgets still receive it.
    return QWidget::eventFilter(watched, event);
}
