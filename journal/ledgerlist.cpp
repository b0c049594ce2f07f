/*
 * A QTreeWidget set up as a flat, read-only report list, one top-level item per row. Column 0
 * holds the icon and the texts start at column 1, with an optional hidden id column after the
 * visible ones. Widths come from the ListColumn list, and the column without a width is refitted
 * to the viewport on every resize.
 */
#include "journal/ledgerlist.h"

#include <QHeaderView>

LedgerList::LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn, QWidget *parent)
    : QTreeWidget(parent), m_columns(columns), m_hasIdColumn(hasIdColumn)
{
    setObjectName(name);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 20));
    setFocusPolicy(Qt::ClickFocus);
    setSortingEnabled(false);
    // The id column comes after the visible ones: four columns with an id make five, and
    // idColumn() is 4.
    setColumnCount(int(m_columns.size()) + (m_hasIdColumn ? 1 : 0));
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].width > 0)
            setColumnWidth(c, m_columns[c].width);
        headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    if (m_hasIdColumn)
        setColumnHidden(idColumn(), true);
    // Captions are set last, once all columns exist.
    resetCaptions();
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
        if (topLevelItem(i)->isSelected())
            result.append(topLevelItem(i));
    }
    return result;
}

QTreeWidgetItem *LedgerList::appendRow(const QIcon &icon, const QStringList &cells)
{
    auto *item = new QTreeWidgetItem;
    item->setIcon(0, icon);
    for (int i = 0; i < cells.size(); ++i) {
        // Cell i goes to column i + 1 because column 0 carries the icon, e.g. cells {"a", "b"}
        // fill columns 1 and 2.
        item->setText(i + 1, cells[i]);
        // A cell past the described columns (the hidden id) gets no alignment.
        if (i + 1 < m_columns.size())
            item->setTextAlignment(i + 1, m_columns[i + 1].alignment | Qt::AlignVCenter);
    }
    addTopLevelItem(item);
    return item;
}

void LedgerList::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // The fill column is refitted after the base class has resized the viewport.
    fitLastColumn();
}

void LedgerList::fitLastColumn()
{
    // The column without a width fills what the others leave.
    int used = 0;
    int filler = -1;
    // Should several columns lack a width, only the last of them fills.
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].width > 0)
            used += m_columns[c].width;
        else
            filler = c;
    }
    if (filler >= 0)
        setColumnWidth(filler, qMax(40, viewport()->width() - used));
}
