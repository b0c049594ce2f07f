#pragma once

#include <QTreeWidget>

#include "lists/listsort.h"

class Prompts;

// One column of a ledger list: caption (empty for the icon column), width (0 fills the rest),
// alignment of its cells, and how a click on its header sorts.
struct ListColumn {
    QString caption;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    SortKey key = SortKey::None;
    bool descendingFirst = false;
};

// The columns of the day lists, the overview's day totals list and its detail list.
QList<ListColumn> dayListColumns();
QList<ListColumn> dayTotalsColumns();
QList<ListColumn> detailColumns();

// A report-style ledger list: read-only rows, whole-row selection, several rows selectable, a
// narrow icon column first. The last cell of a row may carry an id that no column shows.
// Rows stay in the order they were added until a header is clicked: the click sorts them once,
// and the arrow in the caption shows how. Rows are striped by position.
class LedgerList : public QTreeWidget
{
    Q_OBJECT
public:
    LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn,
               QWidget *parent = nullptr);

    const QList<ListColumn> &columns() const { return m_columns; }
    // Sets every column back to its plain caption.
    void resetCaptions();
    // Index of the hidden id cell, or -1.
    int idColumn() const { return m_hasIdColumn ? int(m_columns.size()) : -1; }
    QList<QTreeWidgetItem *> rows() const;
    // Selected rows in list order (top to bottom).
    QList<QTreeWidgetItem *> selectedRows() const;
    // Where errors of the list's own handlers are reported.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    // What a click on this column's header does: new captions, then the rows sorted once.
    void headerClicked(int column);
    // Appends a row: cells are the texts of columns 1, 2, … and then the hidden id, if any.
    QTreeWidgetItem *appendRow(const QIcon &icon, const QStringList &cells);

private:
    QList<ListColumn> m_columns;
    bool m_hasIdColumn;
    int m_sortDirection = 1;
    Prompts *m_prompts = nullptr;
};
