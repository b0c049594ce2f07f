/*
 * Builds the 查找帐目 window and runs its searches: readFields turns the fields into a FindQuery, run
 * hands it to ledgerfind::findEntries, which fills the list row by row and returns the count and
 * sums shown under it. The last query is kept in m_lastQuery, so that runAgain can repeat it after
 * a row proves changed or deleted elsewhere, and so that the totals line stays empty until a
 * search has run. m_settingDays tells the pickers' dateChanged handler that the window, not the
 * user, set the days, so the range keeps its preset. At log-out, dropUserData clears every field,
 * the list and the query, then hides the window.
 */
#include "find/findwindow.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "journal/amount.h"
#include "journal/entryeditdialog.h"
#include "journal/entrykeys.h"
#include "lists/ledgerlist.h"
#include "ui/appcontext.h"
#include "ui/busyindicator.h"
#include "ui/deleteprogress.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "ui/typedyears.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using ledgerfind::FindQuery;
using ledgerfind::FindTotals;
using ledgerfind::FindType;
using ledgerfind::RangePreset;

namespace
{

// Both bounds get the same kind of field; an empty one, shown as 不限, leaves that end of the query
// open, and eventFilter hands each key typed into it to amountKeyRefused.
QLineEdit *amountField(const char *name, const QString &accessible)
{
    auto *edit = named(new QLineEdit, name);
    edit->setAccessibleName(accessible);
    edit->setPlaceholderText(QStringLiteral("不限"));
    edit->setMaximumWidth(110);
    prepareAmountField(edit);
    return edit;
}

} // namespace

// Widgets are made first, then laid out, then wired; no search has run yet, so m_lastQuery is
// unset and the totals line starts empty.
TFormFind::TFormFind(AppContext &context, TFormEdList &editDialog, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context), m_editDialog(editDialog)
{
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("查找帐目"));
    setAccessibleName(windowTitle());
    Prompts &prompts = m_context.prompts;

    edtFindText = named(new QLineEdit, "edtFindText");
    edtFindText->setAccessibleName(QStringLiteral("查找内容"));
    edtFindText->setClearButtonEnabled(true);
    edtFindText->setPlaceholderText(QStringLiteral("项目或备注中的文字"));
    cbbFindRange = named(new QComboBox, "cbbFindRange");
    cbbFindRange->setAccessibleName(QStringLiteral("日期范围"));
    // In the order of RangePreset.
    cbbFindRange->addItems({QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("本年"),
                            QStringLiteral("去年"), QStringLiteral("全部"), QStringLiteral("自定义")});
    dtpFindFrom = shortDatePicker("dtpFindFrom", QStringLiteral("起始日期"));
    dtpFindTo = shortDatePicker("dtpFindTo", QStringLiteral("截止日期"));
    cbbFindType = named(new QComboBox, "cbbFindType");
    cbbFindType->setAccessibleName(QStringLiteral("类型"));
    cbbFindType->addItems({QStringLiteral("全部"), QStringLiteral("收入"), QStringLiteral("支出")});
    edtFindMin = amountField("edtFindMin", QStringLiteral("最小金额"));
    edtFindMax = amountField("edtFindMax", QStringLiteral("最大金额"));
    btnFind = namedButton(QStringLiteral("查找(&S)"), "btnFind", QStringLiteral("查找"));

    lvFind = new LedgerList(QStringLiteral("lvFind"), detailColumns(), true, prompts);
    lvFind->setAccessibleName(QStringLiteral("查找结果"));
    lblFindCount = named(new QLabel, "lblFindCount");
    // Its text, the count and sums, is what a screen reader reads as its value.
    lblFindCount->setAccessibleName(QStringLiteral("找到的笔数和合计"));
    btnFindGoto = namedButton(QStringLiteral("转到(&G)"), "btnFindGoto", QStringLiteral("转到"));
    btnFindEdit = namedButton(QStringLiteral("修改(&E)"), "btnFindEdit", QStringLiteral("修改"));
    btnFindDel = namedButton(QStringLiteral("删除(&D)"), "btnFindDel", QStringLiteral("删除"));
    btnFindClose = namedButton(QStringLiteral("关闭"), "btnFindClose", QStringLiteral("关闭"));
    // Enter runs the search from wherever the focus is; no focused button takes it over.
    for (QPushButton *b : {btnFind, btnFindGoto, btnFindEdit, btnFindDel, btnFindClose})
        b->setAutoDefault(false);
    btnFind->setDefault(true);

    auto *fields = new QGridLayout;
    fields->addWidget(buddyLabel(QStringLiteral("查找(&F)："), "lblFindText", edtFindText), 0, 0);
    fields->addWidget(edtFindText, 0, 1, 1, 4);
    fields->addWidget(btnFind, 0, 5);
    fields->addWidget(buddyLabel(QStringLiteral("日期(&R)："), "lblFindRange", cbbFindRange), 1, 0);
    fields->addWidget(cbbFindRange, 1, 1);
    fields->addWidget(dtpFindFrom, 1, 2);
    fields->addWidget(buddyLabel(QStringLiteral("至"), "lblFindTo", dtpFindTo), 1, 3);
    fields->addWidget(dtpFindTo, 1, 4);
    fields->addWidget(buddyLabel(QStringLiteral("类型(&T)："), "lblFindType", cbbFindType), 2, 0);
    fields->addWidget(cbbFindType, 2, 1);
    auto *amounts = new QHBoxLayout;
    amounts->addWidget(buddyLabel(QStringLiteral("金额(&M)："), "lblFindMin", edtFindMin));
    amounts->addWidget(edtFindMin);
    amounts->addWidget(buddyLabel(QStringLiteral("至"), "lblFindMax", edtFindMax));
    amounts->addWidget(edtFindMax);
    amounts->addStretch();
    fields->addLayout(amounts, 2, 2, 1, 3);
    fields->setColumnStretch(4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblFindCount, 1);
    for (QPushButton *b : {btnFindGoto, btnFindEdit, btnFindDel, btnFindClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(lvFind, 1);
    layout->addLayout(buttons);

    for (QLineEdit *amount : {edtFindMin, edtFindMax})
        amount->installEventFilter(this);
    // Mouse events of a list arrive at its viewport, so the double click is watched there, and
    // keys on the list itself.
    lvFind->installEventFilter(this);
    lvFind->viewport()->installEventFilter(this);

    connectGuarded(btnFind, &QPushButton::clicked, this, prompts, [this] { btnFindClick(); });
    connectGuarded(btnFindGoto, &QPushButton::clicked, this, prompts, [this] { btnFindGotoClick(); });
    connectGuarded(btnFindEdit, &QPushButton::clicked, this, prompts, [this] { btnFindEditClick(); });
    connectGuarded(btnFindDel, &QPushButton::clicked, this, prompts, [this] { btnFindDelClick(); });
    connectGuarded(btnFindClose, &QPushButton::clicked, this, prompts, [this] { close(); });
    // activated fires only on the user's own choice, so the setCurrentIndex calls in this class
    // never run cbbFindRangeChange.
    connectGuarded(cbbFindRange, &QComboBox::activated, this, prompts, [this] { cbbFindRangeChange(); });
    for (QDateEdit *picker : {dtpFindFrom, dtpFindTo})
        connectGuarded(picker, &QDateEdit::dateChanged, this, prompts, [this] {
            // A day the user picks turns the range into 自定义; days set by cbbFindRangeChange or
            // showEntryDays leave it alone because m_settingDays is up while they set them.
            if (!m_settingDays) cbbFindRange->setCurrentIndex(int(RangePreset::Custom));
        });
    // The buttons follow the selection, also after setRows resets the model or removeRows takes
    // rows away, both of which can drop the selection.
    connectGuarded(lvFind, &LedgerList::rowSelectionChanged, this, prompts, [this] { updateButtons(); });
    connectGuarded(lvFind->model(), &QAbstractItemModel::modelReset, this, prompts,
                   [this] { updateButtons(); });
    connectGuarded(lvFind->model(), &QAbstractItemModel::rowsRemoved, this, prompts,
                   [this] { updateButtons(); });
    // Ctrl+F here too: back to the text, ready to be typed over.
    auto *actFocusText = named(new QAction(this), "actFindFocusText");
    actFocusText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actFocusText->setShortcutContext(Qt::WindowShortcut);
    addAction(actFocusText);
    connectGuarded(actFocusText, &QAction::triggered, this, prompts, [this] {
        edtFindText->setFocus();
        edtFindText->selectAll();
    });
    // What was found is the user's: the log-out empties the window and puts it away, whatever starts it.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { dropUserData(); });

    // Starts on 全部; the pickers get the user's entry days when showForSearch first shows the
    // window, since no one need be logged in yet.
    cbbFindRange->setCurrentIndex(int(RangePreset::All));
    resize(720, 460);
    // With m_lastQuery unset this writes an empty label.
    showTotals(listedTotals());
    updateButtons();
}

TFormFind::~TFormFind()
{
    // The list outlives this object's own part; its events and signals must not reach it any more.
    lvFind->removeEventFilter(this);
    lvFind->viewport()->removeEventFilter(this);
    lvFind->model()->disconnect(this);
    // Every child drops its connections to this window too, so no child's signal reaches its slots
    // during teardown.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

void TFormFind::showForSearch()
{
    // Only a hidden window refreshes its days, so one already open keeps what the user sees; on 全部
    // the pickers show the current first and last entry days.
    if (!isVisible() && cbbFindRange->currentIndex() == int(RangePreset::All)) showEntryDays();
    show();
    raise();
    activateWindow();
    edtFindText->setFocus();
    edtFindText->selectAll();
}

void TFormFind::cbbFindRangeChange()
{
    // The index maps straight onto RangePreset because the items were added in its order.
    const auto preset = RangePreset(cbbFindRange->currentIndex());
    if (preset == RangePreset::Custom) return;
    if (preset == RangePreset::All) {
        showEntryDays();
        return;
    }
    const auto [from, to] = ledgerfind::presetRange(preset, QDate::currentDate());
    // dateChanged is handled at once inside setDate, so the flag must be up around both calls or
    // the range would jump to 自定义.
    m_settingDays = true;
    dtpFindFrom->setDate(from);
    dtpFindTo->setDate(to);
    m_settingDays = false;
}

void TFormFind::showEntryDays()
{
    // With no user there is no ledger to read and the pickers keep their days.
    if (!m_context.session.loggedIn()) return;
    const auto days = ledgerfind::entryDays(m_context.store, m_context.session.userId());
    const QDate today = QDate::currentDate();
    m_settingDays = true;
    // A user with no entries sees today in both pickers.
    dtpFindFrom->setDate(days ? days->first : today);
    dtpFindTo->setDate(days ? days->second : today);
    m_settingDays = false;
}

FindQuery TFormFind::readFields()
{
    FindQuery query;
    query.text = edtFindText->text();
    // 全部 stays every day of the ledger, also those of entries added after the pickers were set.
    if (cbbFindRange->currentIndex() != int(RangePreset::All)) {
        query.from = dtpFindFrom->date();
        query.to = dtpFindTo->date();
    }
    // The items 全部, 收入 and 支出 are in FindType's order.
    query.type = FindType(cbbFindType->currentIndex());
    for (auto [field, bound] :
         {std::pair{edtFindMin, &query.minCents}, std::pair{edtFindMax, &query.maxCents}}) {
        // An empty field leaves its bound unset, an open end of the range.
        if (field->text().isEmpty()) continue;
        try {
            // A field that is no amount throws AppError; the focus goes to it with its text
            // selected, and the rethrow stops the search before run is called.
            requireAmount(field->text());
        } catch (const AppError &) {
            field->setFocus();
            field->selectAll();
            throw;
        }
        *bound = Cents::fromText(field->text()).value();
    }
    return query;
}

void TFormFind::btnFindClick()
{
    // When readFields throws, neither the search nor the refresh of the days happens.
    run(readFields());
    // 全部 shows the days of the user's entries as they are now.
    if (cbbFindRange->currentIndex() == int(RangePreset::All)) showEntryDays();
}

void TFormFind::run(const FindQuery &query)
{
    // Kept before reading, so a failed search is still the one runAgain repeats, and its zero
    // totals still show.
    m_lastQuery = query;
    QList<LedgerRow> rows;
    FindTotals found;
    // Logged out, the list is emptied and the totals are zero.
    if (m_context.session.loggedIn()) {
        try {
            const BusyCursor busy;
            // Rows are appended as findEntries reads them, so the list keeps its order: by day,
            // then as entered.
            found = ledgerfind::findEntries(
                m_context.store, m_context.session.userId(), query,
                [&rows](EntryFields &entry) { rows.append(LedgerRow::fromEntry(entry)); });
        } catch (const AppError &error) {
            // Rather no rows than rows the ledger may no longer hold, whoever's ledger it is now.
            lvFind->clear();
            lvFind->resetCaptions();
            showTotals(FindTotals());
            passOnLedgerReplaced(error);
            // The caller gets the ledger's message behind a line saying the list was cleared.
            throw AppError(QStringLiteral("没有查找完，列表已清空：%1").arg(error.message()));
        }
    }
    rows.squeeze();
    // setRows resets the model, which runs updateButtons through the modelReset connection.
    lvFind->setRows(std::move(rows));
    lvFind->resetCaptions();
    showTotals(found);
}

void TFormFind::runAgain()
{
    // Before any search, or after log-out, there is nothing to repeat.
    if (m_lastQuery) run(*m_lastQuery);
}

FindTotals TFormFind::listedTotals() const
{
    // The cells' own cents: the sums are those of what the list shows.
    FindTotals totals;
    for (const LedgerRow &row : lvFind->rows()) {
        ++totals.count;
        totals.income += row.income.total();
        totals.expense += row.expense.total();
    }
    return totals;
}

void TFormFind::showTotals(const FindTotals &totals)
{
    // Empty until a search has run, and again after log-out.
    lblFindCount->setText(m_lastQuery ? ledgerfind::totalsText(totals) : QString());
}

void TFormFind::updateButtons()
{
    // Any selection, one row or many, enables all three buttons.
    const bool selected = lvFind->selectionModel()->hasSelection();
    btnFindGoto->setEnabled(selected);
    btnFindEdit->setEnabled(selected);
    btnFindDel->setEnabled(selected);
}

void TFormFind::btnFindGotoClick()
{
    const QList<int> selected = lvFind->selectedRowIndexes();
    if (selected.isEmpty()) return;
    // The row the user last clicked, when it is among the chosen ones.
    const int current = lvFind->currentIndex().row();
    // With rows 2 and 5 chosen and row 5 current, row 5 is shown; with row 7 current instead, the
    // first of the chosen rows is shown.
    const LedgerRow &row = lvFind->row(selected.contains(current) ? current : selected.first());
    Q_EMIT goToEntry(row.date, row.entryId);
}

// After a save, the first callback sums the list's cells again and signals entriesChanged; the
// second runs the last search again.
void TFormFind::btnFindEditClick()
{
    // The dialog holds this window while it is open, the main window with it.
    editSelectedRow(
        m_editDialog, this, lvFind,
        [this] {
            showTotals(listedTotals());
            Q_EMIT entriesChanged();
        },
        [this] { runAgain(); });
}

void TFormFind::btnFindDelClick()
{
    const QList<int> selected = lvFind->selectedRowIndexes();
    if (selected.isEmpty()) return;
    // A single row is deleted without asking; two or more need a yes.
    if (selected.size() >= 2 && !m_context.prompts.question(this, QStringLiteral("确实要删除？"))) return;
    // Each row is passed on as the list shows it, which is what the delete compares with the
    // ledger.
    QList<ShownEntry> shown;
    shown.reserve(selected.size());
    for (int index : selected)
        shown.append(lvFind->row(index).shown());
    try {
        // All or nothing, as in the overview: one row no longer as shown keeps every entry.
        if (!deleteWithProgress(this, m_context.store, shown, m_context.session.userId())) return;
    } catch (const StaleEntryError &stale) {
        m_context.prompts.message(this, stale.message());
        // The search runs again so the list matches the ledger.
        runAgain();
        return;
    }
    // The same indexes that were read above, so the rows removed are the ones deleted.
    lvFind->removeRows(selected);
    showTotals(listedTotals());
    updateButtons();
    Q_EMIT entriesChanged();
}

void TFormFind::dropUserData()
{
    // Reset first: showTotals then writes an empty line and runAgain does nothing.
    m_lastQuery.reset();
    lvFind->clear();
    lvFind->resetCaptions();
    edtFindText->clear();
    edtFindMin->clear();
    edtFindMax->clear();
    cbbFindType->setCurrentIndex(0);
    // setCurrentIndex emits no activated, so the pickers keep their days until showForSearch
    // refreshes them on 全部.
    cbbFindRange->setCurrentIndex(int(RangePreset::All));
    showTotals(listedTotals());
    updateButtons();
    hide();
}

bool TFormFind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edtFindMin || watched == edtFindMax) {
            // A refused key is eaten here and never reaches the field.
            if (amountKeyRefused(static_cast<QLineEdit *>(watched), key)) return true;
        } else if (watched == lvFind && flowKey(key) == FlowKey::Enter) {
            // Enter on a found row goes to it rather than searching again.
            runGuarded(m_context.prompts, this, [this] { btnFindGotoClick(); });
            return true;
        }
    }
    // The press before it has selected the row.
    if (watched == lvFind->viewport() && event->type() == QEvent::MouseButtonDblClick)
        runGuarded(m_context.prompts, this, [this] { btnFindGotoClick(); });
    // Everything else goes on, so the double click still reaches the list after the goto.
    return QDialog::eventFilter(watched, event);
}
