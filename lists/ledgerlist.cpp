#include "lists/ledgerlist.h"

#include "lists/stripedrowdelegate.h"
#include "ui/guard.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>

LedgerList::LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn,
                       Prompts &prompts, QWidget *parent)
    : QTreeView(parent), m_model(new LedgerListModel(columns, hasIdColumn, this)), m_prompts(prompts)
{
    setObjectName(name);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // One row height for all: the view then never measures rows one by one (select-all over a
    // quarter of a million rows takes milliseconds instead of seconds).
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 20));
    setFocusPolicy(Qt::ClickFocus);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // The fill column may shrink to nothing: the style's minimum would push a list whose fixed
    // columns just fit into a horizontal scroll bar.
    header()->setMinimumSectionSize(1);
    // The header shows no selection, yet with the view's selection it would check every row of
    // every column for each repaint after a select-all; a selection of its own stays empty.
    header()->setSelectionModel(new QItemSelectionModel(m_model, header()));
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].width <= 0) // the column without a width fills what the others leave
            header()->setSectionResizeMode(c, QHeaderView::Stretch);
    }
    applyColumnWidths();
    if (hasIdColumn) setColumnHidden(idColumn(), true);
    setItemDelegate(new StripedRowDelegate(this));
    // A row's colour is its stripe or the selection, never the pointer's.
    viewport()->setAttribute(Qt::WA_Hover, false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        runGuarded(m_prompts, window(), [this, column] { headerClicked(column); });
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &LedgerList::rowSelectionChanged);
}

LedgerList::~LedgerList() = default;

int LedgerList::amountColumnWidth() const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    // The text's margins on either side, and the grid line at the cell's right edge.
    return fontMetrics().horizontalAdvance(QStringLiteral("9999999.99")) + 2 * margin + 2;
}

void LedgerList::applyColumnWidths()
{
    for (int c = 0; c < columns().size(); ++c) {
        const ListColumn &column = columns()[c];
        if (column.width <= 0) continue;
        const bool amount = sortKeyOf(column.field) == SortKey::Amount;
        setColumnWidth(c, amount ? qMax(column.width, amountColumnWidth()) : column.width);
    }
}

void LedgerList::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) applyColumnWidths();
}

QString LedgerList::caption(int column) const
{
    return m_model->caption(column);
}

void LedgerList::resetCaptions()
{
    m_model->resetCaptions();
}

void LedgerList::headerClicked(int column)
{
    if (column < 0 || column >= columns().size()) return;
    const ListColumn &clicked = columns()[column];
    // The icon column and uncaptioned ones carry no key: every row compares equal, nothing moves.
    if (clicked.caption.isEmpty() || sortKeyOf(clicked.field) == SortKey::None) return;
    const HeaderClick result = headerClick(clicked.caption, clicked.descendingFirst, caption(column));
    resetCaptions();
    m_model->setCaption(column, result.caption);
    // The model's order, put in place here so that the selection moves with its rows.
    reorder(m_model->sortOrder(column, result.direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder));
}

std::vector<char> LedgerList::selectedFlags() const
{
    std::vector<char> flags(size_t(m_model->rowCount()), 0);
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            flags[size_t(r)] = 1;
    }
    return flags;
}

void LedgerList::selectFlagged(const std::vector<char> &flags)
{
    // Neighbouring rows become one range: a selection of every row stays one range.
    QItemSelection selection;
    const int last = m_model->columnCount() - 1;
    for (size_t r = 0; r < flags.size();) {
        if (!flags[r]) {
            ++r;
            continue;
        }
        const size_t first = r;
        while (r < flags.size() && flags[r])
            ++r;
        selection.append(
            QItemSelectionRange(m_model->index(int(first), 0), m_model->index(int(r - 1), last)));
    }
    if (!selection.isEmpty()) selectionModel()->select(selection, QItemSelectionModel::Select);
}

void LedgerList::reorder(const std::vector<int> &order)
{
    const std::vector<char> before = selectedFlags();
    std::vector<char> after(before.size());
    for (size_t i = 0; i < order.size(); ++i)
        after[i] = before[size_t(order[i])];
    // A sort changes where rows are, not which are selected: the selection is taken down and put
    // back as whole ranges without telling anyone, instead of being tracked row by row.
    const QSignalBlocker blocker(selectionModel());
    selectionModel()->clearSelection();
    m_model->reorder(order);
    selectFlagged(after);
    viewport()->update();
}

int LedgerList::rowCount() const
{
    return int(m_model->rowCount());
}

const LedgerRow &LedgerList::row(int index) const
{
    return m_model->row(index);
}

const QList<LedgerRow> &LedgerList::rows() const
{
    return m_model->rows();
}

void LedgerList::setRows(QList<LedgerRow> rows)
{
    m_model->setRows(std::move(rows));
}

int LedgerList::appendRow(const LedgerRow &row)
{
    return m_model->appendRow(row);
}

void LedgerList::setRow(int index, const LedgerRow &row)
{
    m_model->setRow(index, row);
}

void LedgerList::removeRows(QList<int> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (indexes.isEmpty()) return;
    // Count the blocks of neighbouring rows: a few are removed one by one from the bottom up, so
    // the selection and the current row of the others stay; many at once in one pass.
    int blocks = 0;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        if (i == 0 || indexes[i] != indexes[i - 1] + 1) ++blocks;
    }
    if (blocks <= 16) {
        qsizetype end = indexes.size();
        while (end > 0) {
            qsizetype start = end - 1;
            while (start > 0 && indexes[start - 1] == indexes[start] - 1)
                --start;
            m_model->removeBlock(indexes[start], indexes[end - 1]);
            end = start;
        }
        return;
    }
    std::vector<char> drop(size_t(m_model->rowCount()), 0);
    for (int index : indexes)
        drop[size_t(index)] = 1;
    const std::vector<char> selected = selectedFlags();
    std::vector<char> keptSelected;
    keptSelected.reserve(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) {
        if (!drop[i]) keptSelected.push_back(selected[i]);
    }
    m_model->keepUnflagged(drop);
    selectFlagged(keptSelected);
}

QString LedgerList::cellText(int index, int column) const
{
    return m_model->text(index, column);
}

int LedgerList::rowOfEntry(int entryId) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (row(i).entryId == entryId) return i;
    }
    return -1;
}

QList<int> LedgerList::selectedRowIndexes() const
{
    QList<int> result;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            result.append(r);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

void LedgerList::setRowSelected(int index, bool selected)
{
    selectionModel()->select(m_model->index(index, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

QRect LedgerList::rowRect(int index) const
{
    const int last = int(columns().size()) - 1;
    return visualRect(m_model->index(index, 0)).united(visualRect(m_model->index(index, last)));
}

void LedgerList::scrollToRow(int index)
{
    scrollTo(m_model->index(index, 0));
}
