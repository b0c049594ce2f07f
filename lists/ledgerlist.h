#pragma once

#include <QDate>
#include <QList>
#include <QTreeView>
#include <optional>
#include <vector>

#include "base/cents.h"
#include "lists/listsort.h"

class LedgerListModel;
class Prompts;
struct Entry;
struct ShownEntry;

// What the cells of a column show of their row.
enum class CellField {
    None,    // the icon column, and columns without a caption
    Date,    // the row's day, yyyy/m/d
    Item,    // the category item
    Amount,  // the row's one amount: its income if filled, otherwise its expense
    Income,  // the income amount, or an empty cell
    Expense, // the expense amount, or an empty cell
    Remark,  // the remark
};

// One column of a ledger list: caption (empty for the icon column), width (0 fills the rest),
// alignment of its cells, what its cells show, and whether a first click sorts it descending.
struct ListColumn {
    QString caption;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    CellField field = CellField::None;
    bool descendingFirst = false;
};

// The columns of the day lists, the overview's day totals list and its detail list.
QList<ListColumn> dayListColumns();
QList<ListColumn> dayTotalsColumns();
QList<ListColumn> detailColumns();

// How a click on a column's header sorts: by date, amount, text, or not at all.
SortKey sortKeyOf(CellField field);

// One row of a ledger list as plain values; its cells are formatted only when they are shown.
struct LedgerRow {
    int icon = -1;   // the row image (rowicons::Image), -1 for none
    int entryId = 0; // the entry the row shows; 0 for a row of no entry
    int type = 0;    // that entry's record type; 0 for a row of no entry
    QDate date;
    QString item;
    money::Amount income; // empty: an empty cell; an entry's stored amount, or a day's sum in cents
    money::Amount expense;
    QString remark;

    // An entry's row: an income entry shows its amount as income with the smiling face, any
    // other as an expense with the cart.
    static LedgerRow fromEntry(const Entry &entry);
    // The amount of an entry's row: its income cell if filled, otherwise its expense cell (0 when
    // both are empty).
    double amount() const;
    // Writes an entry's new amount into the cell that holds it now (the expense cell when neither does).
    void setAmount(double money);
    // The amount as the row's cell shows it, "0.00".
    QString amountText() const;
    // The entry as this row shows it, for the store to check that it is still so.
    ShownEntry shown() const;
};

// A report-style ledger list: a view over plain rows, read-only, whole-row selection, several rows
// selectable, a narrow icon column first, striped by position, and when the list has one an id
// column that is never shown. Rows stay in the order they were given until a header is clicked:
// the click sorts them once, and the arrow in the caption shows how.
class LedgerList : public QTreeView
{
    Q_OBJECT
public:
    LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn,
               QWidget *parent = nullptr);
    ~LedgerList() override;

    const QList<ListColumn> &columns() const { return m_columns; }
    // Index of the hidden id column, or -1.
    int idColumn() const { return m_hasIdColumn ? int(m_columns.size()) : -1; }
    // Where errors of the list's own handlers (header clicks) are reported.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }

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

    QList<ListColumn> m_columns;
    bool m_hasIdColumn;
    LedgerListModel *m_model;
    Prompts *m_prompts = nullptr;
};
