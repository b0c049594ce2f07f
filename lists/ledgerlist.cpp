#include "lists/ledgerlist.h"

#include "base/cents.h"
#include "base/dates.h"
#include "lists/rowicons.h"
#include "store/ledgerstore.h"
#include "ui/guard.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

namespace
{

// Paints each cell on its row's stripe, and grid lines, then the cell with the default drawing.
class StripedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, rowBackground(index.row(), selected));
        painter->save();
        painter->setPen(QColor(0xD4, 0xD4, 0xD4));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        plain.palette.setColor(QPalette::Text, option.palette.color(QPalette::Text));
        QStyledItemDelegate::paint(painter, plain, index);
    }

    // Rows are as high as the row images, unless the font needs more.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        return QSize(hint.width(), qMax(rowicons::kHeight, option.fontMetrics.height()));
    }

    // A cell too narrow for its text shows it cut with "…": the pointer resting on it shows it whole.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid()) return false;
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QString text = cell.text;
        if (!text.isEmpty() && isCut(cell, view)) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
        QToolTip::hideText();
        return false;
    }

private:
    static bool isCut(const QStyleOptionViewItem &cell, const QWidget *view)
    {
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        // The style keeps this margin on either side of an item's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, view) + 1;
        return cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin;
    }
};

// What a screen reader says for the icon column: the picture's meaning.
QString iconMeaning(int icon)
{
    switch (icon) {
    case rowicons::Cart:
        return QStringLiteral("支出");
    case rowicons::Smile:
        return QStringLiteral("收入");
    case rowicons::Clock:
        return QStringLiteral("日合计");
    default:
        return QString();
    }
}

QString amountCell(const money::Amount &amount)
{
    return amount.text();
}

// The amount a sort compares: whole cents as shown, an empty cell 0. Beyond 64-bit cents, which no
// amount this program accepts comes near, the value itself keeps the order.
double amountSortKey(const money::Amount &amount)
{
    if (!amount) return 0;
    if (amount.isSum()) {
        const CentsTotal sum = amount.total();
        return sum.exact() ? double(sum.cents()) : std::numeric_limits<double>::infinity();
    }
    if (const std::optional<Cents> cents = Cents::fromAmount(amount.value())) return double(cents->value());
    return amount.value() * 100;
}

} // namespace

// The rows behind a ledger list, one plain struct each; every cell text is made when asked for.
class LedgerListModel : public QAbstractTableModel
{
public:
    LedgerListModel(const QList<ListColumn> &columns, bool hasIdColumn, QObject *parent)
        : QAbstractTableModel(parent), m_columns(columns), m_hasIdColumn(hasIdColumn)
    {
        for (const ListColumn &column : m_columns)
            m_captions.append(column.caption);
        for (int i = 0; i < rowicons::kCount; ++i)
            m_icons[i] = rowicons::icon(i);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size()) + (m_hasIdColumn ? 1 : 0);
    }

    QString text(int row, int column) const
    {
        const LedgerRow &r = m_rows.at(row);
        if (column < 0 || column >= columnCount()) return QString();
        if (column >= m_columns.size()) return QString::number(r.entryId);
        switch (m_columns[column].field) {
        case CellField::None:
            return QString();
        case CellField::Date:
            return dates::shortText(r.date);
        case CellField::Item:
            return r.item;
        case CellField::Amount:
            return amountCell(r.income ? r.income : r.expense);
        case CellField::Income:
            return amountCell(r.income);
        case CellField::Expense:
            return amountCell(r.expense);
        case CellField::Remark:
            return r.remark;
        }
        return QString();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            return column == 0 ? QVariant() : QVariant(text(index.row(), column));
        case Qt::DecorationRole: {
            const int icon = m_rows.at(index.row()).icon;
            if (column == 0 && icon >= 0 && icon < rowicons::kCount) return m_icons[icon];
            return QVariant();
        }
        case Qt::AccessibleTextRole:
            if (column == 0) return iconMeaning(m_rows.at(index.row()).icon);
            return text(index.row(), column);
        case Qt::TextAlignmentRole:
            if (column < m_columns.size())
                return QVariant::fromValue(m_columns[column].alignment | Qt::AlignVCenter);
            return QVariant();
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return QVariant();
        if (role == Qt::DisplayRole) return section < m_captions.size() ? m_captions[section] : QString();
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant();
    }

    void setCaption(int column, const QString &caption)
    {
        if (m_captions[column] == caption) return;
        m_captions[column] = caption;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }

    void setRows(QList<LedgerRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    int appendRow(const LedgerRow &row)
    {
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at);
        m_rows.append(row);
        endInsertRows();
        return at;
    }

    void setRow(int at, const LedgerRow &row)
    {
        m_rows[at] = row;
        Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
    }

    // Removes [first, last] as one block.
    void removeBlock(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
    }

    // Keeps the rows whose flag is clear, in their order, as one reset.
    void keepUnflagged(const std::vector<char> &drop)
    {
        beginResetModel();
        QList<LedgerRow> kept;
        kept.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (!drop[size_t(i)]) kept.append(std::move(m_rows[i]));
        }
        m_rows = std::move(kept);
        endResetModel();
    }

    // order[new position] = old position. Indexes that others keep (the current row) move with
    // their rows.
    void reorder(const std::vector<int> &order)
    {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<LedgerRow> sorted;
        sorted.reserve(m_rows.size());
        for (int old : order)
            sorted.append(std::move(m_rows[old]));
        m_rows = std::move(sorted);
        std::vector<int> newPosition(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            newPosition[size_t(order[i])] = int(i);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(this->index(newPosition[size_t(index.row())], index.column()));
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    const QList<ListColumn> m_columns;
    const bool m_hasIdColumn;
    QStringList m_captions;
    QList<LedgerRow> m_rows;
    QIcon m_icons[rowicons::kCount];
};

QList<ListColumn> dayListColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, CellField::Date},
            {QStringLiteral("项目"), 150, Qt::AlignHCenter, CellField::Item},
            {QStringLiteral("金额"), 100, Qt::AlignRight, CellField::Amount, true},
            {QStringLiteral("备注"), 0, Qt::AlignLeft, CellField::Remark}};
}

QList<ListColumn> dayTotalsColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, CellField::Date},
            {QStringLiteral("收入"), 100, Qt::AlignRight, CellField::Income, true},
            {QStringLiteral("支出"), 100, Qt::AlignRight, CellField::Expense, true},
            {QString(), 0, Qt::AlignLeft}};
}

QList<ListColumn> detailColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, CellField::Date, true},
            {QStringLiteral("项目"), 120, Qt::AlignHCenter, CellField::Item},
            {QStringLiteral("收入"), 75, Qt::AlignRight, CellField::Income, true},
            {QStringLiteral("支出"), 75, Qt::AlignRight, CellField::Expense, true},
            {QStringLiteral("备注"), 0, Qt::AlignHCenter, CellField::Remark}};
}

SortKey sortKeyOf(CellField field)
{
    switch (field) {
    case CellField::Date:
        return SortKey::Date;
    case CellField::Item:
    case CellField::Remark:
        return SortKey::Text;
    case CellField::Amount:
    case CellField::Income:
    case CellField::Expense:
        return SortKey::Amount;
    case CellField::None:
        break;
    }
    return SortKey::None;
}

LedgerRow LedgerRow::fromEntry(const Entry &entry)
{
    LedgerRow row;
    row.entryId = entry.id;
    row.type = entry.type;
    row.date = entry.date;
    row.item = entry.item;
    row.remark = entry.remark;
    if (entry.type == Income) {
        row.icon = rowicons::Smile;
        row.income = entry.money;
    } else {
        row.icon = rowicons::Cart;
        row.expense = entry.money;
    }
    return row;
}

double LedgerRow::amount() const
{
    return income ? income.value() : expense.value();
}

void LedgerRow::setAmount(double money)
{
    if (income)
        income = money;
    else
        expense = money;
}

QString LedgerRow::amountText() const
{
    return income ? income.text() : expense ? expense.text() : Cents::amountText(0);
}

ShownEntry LedgerRow::shown() const
{
    return ShownEntry{entryId, type, date, item, amountText(), remark};
}

LedgerList::LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn,
                       QWidget *parent)
    : QTreeView(parent), m_columns(columns), m_hasIdColumn(hasIdColumn),
      m_model(new LedgerListModel(columns, hasIdColumn, this))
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
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].width <= 0) // the column without a width fills what the others leave
            header()->setSectionResizeMode(c, QHeaderView::Stretch);
    }
    applyColumnWidths();
    if (m_hasIdColumn) setColumnHidden(idColumn(), true);
    setItemDelegate(new StripedRowDelegate(this));
    // A row's colour is its stripe or the selection, never the pointer's.
    viewport()->setAttribute(Qt::WA_Hover, false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_prompts)
            runGuarded(*m_prompts, window(), [this, column] { headerClicked(column); });
        else
            headerClicked(column);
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
    for (int c = 0; c < m_columns.size(); ++c) {
        const ListColumn &column = m_columns[c];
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
    return m_model->m_captions.value(column);
}

void LedgerList::resetCaptions()
{
    for (int c = 0; c < m_columns.size(); ++c)
        m_model->setCaption(c, m_columns[c].caption);
}

void LedgerList::headerClicked(int column)
{
    if (column < 0 || column >= m_columns.size()) return;
    const ListColumn &clicked = m_columns[column];
    const SortKey key = sortKeyOf(clicked.field);
    // The icon column and uncaptioned ones carry no key: every row compares equal, nothing moves.
    if (clicked.caption.isEmpty() || key == SortKey::None) return;
    const HeaderClick result = headerClick(clicked.caption, clicked.descendingFirst, caption(column));
    resetCaptions();
    m_model->setCaption(column, result.caption);
    const int direction = result.direction;

    const QList<LedgerRow> &rows = m_model->m_rows;
    std::vector<int> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    // Keys are worked out once per row, not once per comparison; equal keys keep their order.
    switch (key) {
    case SortKey::Date: {
        std::vector<qint64> keys;
        keys.reserve(order.size());
        for (const LedgerRow &row : rows)
            keys.push_back(row.date.isValid() ? row.date.toJulianDay() : std::numeric_limits<qint64>::min());
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return direction > 0 ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
        });
        break;
    }
    case SortKey::Amount: {
        std::vector<double> keys;
        keys.reserve(order.size());
        for (const LedgerRow &row : rows) {
            switch (clicked.field) {
            case CellField::Income:
                keys.push_back(amountSortKey(row.income));
                break;
            case CellField::Expense:
                keys.push_back(amountSortKey(row.expense));
                break;
            default:
                keys.push_back(amountSortKey(row.income ? row.income : row.expense));
                break;
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return direction > 0 ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
        });
        break;
    }
    case SortKey::Text: {
        std::vector<QString> texts;
        std::vector<std::u16string_view> keys;
        texts.reserve(order.size());
        keys.reserve(order.size());
        for (const LedgerRow &row : rows) {
            texts.push_back(textSortKey(clicked.field == CellField::Item ? row.item : row.remark));
            keys.emplace_back(reinterpret_cast<const char16_t *>(texts.back().utf16()),
                              size_t(texts.back().size()));
        }
        // Code unit by code unit, inline: most comparisons end within a few units.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return direction > 0 ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
        });
        break;
    }
    case SortKey::None:
        return;
    }
    reorder(order);
}

std::vector<char> LedgerList::selectedFlags() const
{
    std::vector<char> flags(size_t(m_model->m_rows.size()), 0);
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
    return int(m_model->m_rows.size());
}

const LedgerRow &LedgerList::row(int index) const
{
    return m_model->m_rows.at(index);
}

const QList<LedgerRow> &LedgerList::rows() const
{
    return m_model->m_rows;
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
    std::vector<char> drop(size_t(m_model->m_rows.size()), 0);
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
    const int last = int(m_columns.size()) - 1;
    return visualRect(m_model->index(index, 0)).united(visualRect(m_model->index(index, last)));
}

void LedgerList::scrollToRow(int index)
{
    scrollTo(m_model->index(index, 0));
}
