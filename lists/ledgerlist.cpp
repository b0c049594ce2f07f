#include "lists/ledgerlist.h"

#include "ui/guard.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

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

    // Rows are as high as the row images.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 20));
    }
};

} // namespace

QList<ListColumn> dayListColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, SortKey::Date},
            {QStringLiteral("项目"), 150, Qt::AlignHCenter, SortKey::Text},
            {QStringLiteral("金额"), 100, Qt::AlignRight, SortKey::Amount, true},
            {QStringLiteral("备注"), 0, Qt::AlignLeft, SortKey::Text}};
}

QList<ListColumn> dayTotalsColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, SortKey::Date},
            {QStringLiteral("收入"), 100, Qt::AlignRight, SortKey::Amount, true},
            {QStringLiteral("支出"), 100, Qt::AlignRight, SortKey::Amount, true},
            {QString(), 0, Qt::AlignLeft}};
}

QList<ListColumn> detailColumns()
{
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 75, Qt::AlignHCenter, SortKey::Date, true},
            {QStringLiteral("项目"), 120, Qt::AlignHCenter, SortKey::Text},
            {QStringLiteral("收入"), 75, Qt::AlignRight, SortKey::Amount, true},
            {QStringLiteral("支出"), 75, Qt::AlignRight, SortKey::Amount, true},
            {QStringLiteral("备注"), 0, Qt::AlignHCenter, SortKey::Text}};
}

LedgerList::LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn,
                       QWidget *parent)
    : QTreeWidget(parent), m_columns(columns), m_hasIdColumn(hasIdColumn)
{
    setObjectName(name);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 20));
    setFocusPolicy(Qt::ClickFocus);
    setSortingEnabled(false);
    setColumnCount(int(m_columns.size()) + (m_hasIdColumn ? 1 : 0));
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].width > 0)
            setColumnWidth(c, m_columns[c].width);
        else // the column without a width fills what the others leave
            header()->setSectionResizeMode(c, QHeaderView::Stretch);
        headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    if (m_hasIdColumn) setColumnHidden(idColumn(), true);
    setItemDelegate(new StripedRowDelegate(this));
    // A row's colour is its stripe or the selection, never the pointer's.
    viewport()->setAttribute(Qt::WA_Hover, false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_prompts)
            runGuarded(*m_prompts, this, [this, column] { headerClicked(column); });
        else
            headerClicked(column);
    });
    resetCaptions();
}

void LedgerList::headerClicked(int column)
{
    if (column < 0 || column >= m_columns.size()) return;
    const ListColumn &clicked = m_columns[column];
    // The icon column and uncaptioned ones carry no key: every row compares equal, nothing moves.
    if (clicked.caption.isEmpty() || clicked.key == SortKey::None) return;
    const HeaderClick result =
        headerClick(clicked.caption, clicked.descendingFirst, headerItem()->text(column));
    resetCaptions();
    headerItem()->setText(column, result.caption);
    m_sortDirection = result.direction;

    QTreeWidgetItem *current = currentItem();
    const QList<QTreeWidgetItem *> selected = selectedRows();
    QList<QTreeWidgetItem *> items;
    while (topLevelItemCount() > 0)
        items.append(takeTopLevelItem(topLevelItemCount() - 1));
    std::reverse(items.begin(), items.end());
    const SortKey key = clicked.key;
    const int direction = m_sortDirection;
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return compareCells(key, a->text(column), b->text(column)) * direction < 0;
    });
    addTopLevelItems(items);
    if (current) selectionModel()->setCurrentIndex(indexFromItem(current), QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
}

void LedgerList::resetCaptions()
{
    for (int c = 0; c < m_columns.size(); ++c)
        headerItem()->setText(c, m_columns[c].caption);
}

QList<QTreeWidgetItem *> LedgerList::rows() const
{
    QList<QTreeWidgetItem *> result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result.append(topLevelItem(i));
    return result;
}

QList<QTreeWidgetItem *> LedgerList::selectedRows() const
{
    QList<QTreeWidgetItem *> result;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) result.append(topLevelItem(i));
    }
    return result;
}

QTreeWidgetItem *LedgerList::appendRow(const QIcon &icon, const QStringList &cells)
{
    auto *item = new QTreeWidgetItem;
    item->setIcon(0, icon);
    for (int i = 0; i < cells.size(); ++i) {
        item->setText(i + 1, cells[i]);
        if (i + 1 < m_columns.size())
            item->setTextAlignment(i + 1, m_columns[i + 1].alignment | Qt::AlignVCenter);
    }
    addTopLevelItem(item);
    return item;
}
