#pragma once

#include <QList>
#include <QTreeView>
#include <vector>

#include "lists/ledgerlistmodel.h"

class Prompts;

// A report-style ledger list: a view over plain rows, read-only, whole-row selection, several rows
// selectable, a narrow icon column first, striped by position, and when the list has one an id
// column that is never shown. Rows stay in the order they were given until a header is clicked:
// the click sorts them once, and the arrow in the caption shows how.
class LedgerList : public QTreeView
{
    Q_OBJECT
public:
    // Errors of the list's own handlers (header clicks) are reported through the prompts.
    LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn, Prompts &prompts,
               QWidget *parent = nullptr);
    ~LedgerList() override;

    const QList<ListColumn> &columns() const { return m_model->columns(); }
    // Index of the hidden id column, or -1.
    int idColumn() const { return m_model->idColumn(); }

    // The caption a column shows now, arrow included.
    QString caption(int column) const;
    // Sets every column back to its plain caption.
    void resetCaptions();
    // What a click on this column's header does: new captions, then the rows sorted once. The
    // selection stays on the same rows and no selection change is signalled.
    void headerClicked(int column);

    int rowCount() const;
    // The row at this position in the current order.
    const LedgerRow &row(int index) const;
    const QList<LedgerRow> &rows() const;
    // Replaces every row, in the given order; nothing is selected afterwards.
    void setRows(QList<LedgerRow> rows);
    void clear() { setRows({}); }
    // Adds a row at the end, whatever the order of the others; returns its position.
    int appendRow(const LedgerRow &row);
    // Rewrites the row at this position in place.
    void setRow(int index, const LedgerRow &row);
    // Removes the rows at these positions (any order, duplicates ignored); the others keep their order.
    void removeRows(QList<int> indexes);
    // A cell's text as shown: column 0 is empty, the id column holds the entry id.
    QString cellText(int index, int column) const;
    // The position of the row that shows this entry, or -1.
    int rowOfEntry(int entryId) const;

    // Positions of the selected rows, in the current order (top to bottom).
    QList<int> selectedRowIndexes() const;
    void setRowSelected(int index, bool selected);
    // Where the row lies in the viewport.
    QRect rowRect(int index) const;
    void scrollToRow(int index);

    // The width of an amount column: "9999999.99" whole in the list's font, with the cell's margins.
    int amountColumnWidth() const;

Q_SIGNALS:
    // The set of selected rows changed through the user or the program (not through a sort).
    void rowSelectionChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The columns' widths: as configured, amount columns at least amountColumnWidth().
    void applyColumnWidths();
    // Puts the rows in a new order, order[new position] = old position, keeping the selection
    // and the current row on the same rows.
    void reorder(const std::vector<int> &order);
    // Rows of the selection as one flag per row.
    std::vector<char> selectedFlags() const;
    void selectFlagged(const std::vector<char> &flags);

    LedgerListModel *m_model;
    Prompts &m_prompts;
};
