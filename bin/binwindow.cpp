/*
 * Shows the logged-in user's recycle bin in a window-modal dialog and lets the user restore, erase
 * or empty it. The dialog owns a BinModel and a QTreeView over it. load() reads the bin into the
 * model, and the find box, date check box and date pickers only reset the model's filter. Every
 * action writes through a short-lived RecycleBin on the shared store and then calls load() again,
 * so the list always shows the bin as it was last read. updateControls() derives every button
 * state and the count label from the selection and the model, and runs on every selection change
 * and model reset.
 */
#include "bin/binwindow.h"

#include "base/dates.h"
#include "bin/binmodel.h"
#include "store/recyclebin.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "ui/typedyears.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFormBin::TFormBin(AppContext &context, QWidget *mainWindow) : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormBin"));
    setWindowTitle(QStringLiteral("回收站"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    edtFind = named(new QLineEdit, "edtFind");
    edtFind->setClearButtonEnabled(true);
    auto *lblFind = buddyLabel(QStringLiteral("查找(&F)："), "lblFind", edtFind);
    chkDates = named(new QCheckBox(QStringLiteral("日期从(&D)")), "chkDates");
    chkDates->setAccessibleName(QStringLiteral("按日期筛选"));
    dtpFrom = shortDatePicker("dtpFrom", QStringLiteral("起始日期"));
    // The start of the date range defaults to one month before today.
    dtpFrom->setDate(QDate::currentDate().addMonths(-1));
    dtpTo = shortDatePicker("dtpTo", QStringLiteral("截止日期"));
    auto *lblTo = buddyLabel(QStringLiteral("到(&T)"), "lblTo", dtpTo);
    lblCount = named(new QLabel, "lblCount");

    model = new BinModel(this);
    lvBin = named(new QTreeView, "lvBin");
    lvBin->setAccessibleName(QStringLiteral("回收站中的记录"));
    lvBin->setModel(model);
    lvBin->setRootIsDecorated(false);
    lvBin->setItemsExpandable(false);
    // One height for every row: the view never measures the rows of a large bin.
    lvBin->setUniformRowHeights(true);
    lvBin->setAlternatingRowColors(true);
    lvBin->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvBin->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvBin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvBin->header()->setStretchLastSection(true);
    lvBin->header()->setSectionsMovable(false);
    // The last column gets no width: the loop stops one short of ColumnCount and the header
    // stretches that column. The 0 here is never read.
    const int widths[BinModel::ColumnCount] = {140, 64, 84, 100, 84, 84, 0};
    for (int c = 0; c + 1 < BinModel::ColumnCount; ++c)
        lvBin->setColumnWidth(c, widths[c]);

    btnRestore = namedButton(QStringLiteral("恢复"), "btnRestore");
    btnRestoreGroup = namedButton(QStringLiteral("整批恢复"), "btnRestoreGroup");
    btnErase = namedButton(QStringLiteral("彻底删除"), "btnErase");
    btnEmpty = namedButton(QStringLiteral("清空回收站"), "btnEmpty");
    btnClose = namedButton(QStringLiteral("关闭"), "btnClose");

    auto *filter = new QHBoxLayout;
    filter->addWidget(lblFind);
    filter->addWidget(edtFind, 1);
    filter->addWidget(chkDates);
    filter->addWidget(dtpFrom);
    filter->addWidget(lblTo);
    filter->addWidget(dtpTo);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    for (QPushButton *b : {btnRestore, btnRestoreGroup, btnErase, btnEmpty, btnClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(lvBin, 1);
    layout->addLayout(buttons);

    connectGuarded(btnRestore, &QPushButton::clicked, this, prompts, [this] { btnRestoreClick(); });
    connectGuarded(btnRestoreGroup, &QPushButton::clicked, this, prompts, [this] { btnRestoreGroupClick(); });
    connectGuarded(btnErase, &QPushButton::clicked, this, prompts, [this] { btnEraseClick(); });
    connectGuarded(btnEmpty, &QPushButton::clicked, this, prompts, [this] { btnEmptyClick(); });
    connectGuarded(btnClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    connectGuarded(edtFind, &QLineEdit::textChanged, this, prompts, [this] { applyFilter(); });
    connectGuarded(chkDates, &QCheckBox::toggled, this, prompts, [this] { applyFilter(); });
    connectGuarded(dtpFrom, &QDateEdit::dateChanged, this, prompts, [this] { applyFilter(); });
    connectGuarded(dtpTo, &QDateEdit::dateChanged, this, prompts, [this] { applyFilter(); });
    connectGuarded(lvBin->selectionModel(), &QItemSelectionModel::selectionChanged, this, prompts,
                   [this] { updateControls(); });
    connectGuarded(model, &QAbstractItemModel::modelReset, this, prompts, [this] { updateControls(); });
    // The bin is the user's: it closes at the log-out, whatever starts it.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    // The dialog also deletes itself on close (WA_DeleteOnClose), so it goes away however it
    // finishes: by reject(), at log-out or through the window's own close.
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(760, 420);
    // Sets the starting states before any row is read: with an empty model every action button
    // except Close is off, and the count reads 共0条.
    updateControls();
}

void TFormBin::load()
{
    // The RecycleBin lives only for this read. setRows resets the model, which triggers
    // updateControls through the modelReset connection.
    RecycleBin bin(m_context.store);
    model->setRows(bin.rows(m_context.session.userId()));
    centreOnScreen(this);
}

void TFormBin::applyFilter()
{
    std::optional<std::pair<QDate, QDate>> range;
    // With the box unchecked no range is passed, so the dates in the pickers are ignored. The
    // pickers still keep their values for when the box is checked again.
    if (chkDates->isChecked()) range = std::make_pair(dtpFrom->date(), dtpTo->date());
    model->setFilter(edtFind->text(), range);
}

void TFormBin::updateControls()
{
    const bool selected = lvBin->selectionModel()->hasSelection();
    btnRestore->setEnabled(selected);
    btnErase->setEnabled(selected);
    // A batch restore works from the current row, so it needs both a current index and a
    // selection. A focus left on a row that was deselected does not count.
    btnRestoreGroup->setEnabled(lvBin->currentIndex().isValid() && selected);
    // Emptying depends on what was read, not on the filter: a filter that hides every row still
    // leaves Empty enabled.
    btnEmpty->setEnabled(model->allRows() > 0);
    dtpFrom->setEnabled(chkDates->isChecked());
    dtpTo->setEnabled(chkDates->isChecked());
    // For example, 25 rows read with 10 shown gives 显示10条，共25条. With no filter, or a filter that
    // keeps all 25, it gives 共25条.
    lblCount->setText(model->rowCount() == model->allRows()
                          ? QStringLiteral("共%1条").arg(model->allRows())
                          : QStringLiteral("显示%1条，共%2条").arg(model->rowCount()).arg(model->allRows()));
}

QList<int> TFormBin::selectedBinIds() const
{
    QList<int> ids;
    for (const QModelIndex &index : lvBin->selectionModel()->selectedRows())
        ids.append(model->entry(index.row()).binId);
    return ids;
}

void TFormBin::restoreRows(const QList<int> &binIds)
{
    RecycleBin(m_context.store).restore(m_context.session.userId(), binIds);
    // restored is emitted before the bin is read again, so other lists of the ledger refresh even
    // if the reread fails.
    Q_EMIT restored();
    load();
}

void TFormBin::btnRestoreClick()
{
    const QList<int> ids = selectedBinIds();
    if (ids.isEmpty()) return;
    bool edits = false;
    // The extra note is added if any one selected row is an EditedBefore record. Restoring such a
    // row adds its old content as a new entry instead of undoing the edit.
    for (const QModelIndex &index : lvBin->selectionModel()->selectedRows())
        edits = edits || model->entry(index.row()).operation == int(BinOperation::EditedBefore);
    QString question = QStringLiteral("确实要恢复所选的%1条记录吗？").arg(ids.size());
    if (edits)
        question += QStringLiteral("\n“修改前”的记录将按修改前的内容作为一笔新的帐目加入，"
                                   "修改后的帐目保持不变。");
    if (!m_context.prompts.question(this, question)) return;
    restoreRows(ids);
}

void TFormBin::btnRestoreGroupClick()
{
    const QModelIndex current = lvBin->currentIndex();
    if (!current.isValid()) return;
    const BinEntry &row = model->entry(current.row());
    // The batch is looked up again in the store by the current row's binId, not taken from the
    // visible rows. A filter therefore does not shrink the batch.
    const QList<int> group = RecycleBin(m_context.store).groupOf(m_context.session.userId(), row.binId);
    // An empty batch means the store holds nothing under that binId any more. The list is read
    // again instead of asking about zero records.
    if (group.isEmpty()) {
        load();
        return;
    }
    QString question = QStringLiteral("确实要恢复这一批（%1，%2）的全部%3条记录吗？")
                           .arg(binOperationText(row.operation), model->text(current.row(), BinModel::Time))
                           .arg(group.size());
    if (row.operation == int(BinOperation::EditedBefore))
        question += QStringLiteral("\n修改前的内容将作为一笔新的帐目加入，修改后的帐目保持不变。");
    if (!m_context.prompts.question(this, question)) return;
    restoreRows(group);
}

void TFormBin::btnEraseClick()
{
    const QList<int> ids = selectedBinIds();
    if (ids.isEmpty()) return;
    if (!m_context.prompts.question(
            this, QStringLiteral("确实要彻底删除所选的%1条记录吗？彻底删除后无法恢复。").arg(ids.size())))
        return;
    // Erasing asks once for the whole selection and then reads the bin again. Nothing is emitted,
    // because the ledger's own entries are unchanged.
    RecycleBin(m_context.store).erase(m_context.session.userId(), ids);
    load();
}

void TFormBin::btnEmptyClick()
{
    RecycleBin bin(m_context.store);
    const int userId = m_context.session.userId();
    // The count the ledger holds now, which another copy may have changed since the list was read;
    // what it keeps after the question is not what the user agreed to remove.
    const RecycleBin::Contents asked = bin.contents(userId);
    // When the store already holds nothing, the list is simply read again and no question is
    // asked.
    if (asked.count == 0) {
        load();
        return;
    }
    if (!m_context.prompts.question(
            this,
            QStringLiteral("确实要清空回收站吗？其中的%1条记录将被彻底删除，无法恢复。").arg(asked.count)))
        return;
    // Along with the user, the call passes lastBinId, which was read together with the count the
    // user was shown.
    bin.empty(userId, asked.lastBinId);
    load();
}
