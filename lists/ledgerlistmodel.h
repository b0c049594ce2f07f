#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <vector>

#include "base/cents.h"
#include "lists/listsort.h"
#include "lists/rowicons.h"

struct Entry;
struct EntryFields;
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
    // The same from a read's fields, taking their texts.
    static LedgerRow fromEntry(EntryFields &fields);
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
// Its members all move as bytes (Qt's own types, numbers): a list of a year's or ten years' rows grows
// and shrinks by moving memory, not row by row.
Q_DECLARE_TYPEINFO(LedgerRow, Q_RELOCATABLE_TYPE);

// The rows behind a ledger list, one plain struct each; every cell text is made when asked for.
// Beside the configured columns there may be an id column holding each row's entry id.
class LedgerListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    LedgerListModel(const QList<ListColumn> &columns, bool hasIdColumn, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts the rows once by a column's key, stably; a column without a key leaves them as they are.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const QList<ListColumn> &columns() const { return m_columns; }
    // Index of the id column, or -1.
    int idColumn() const { return m_hasIdColumn ? int(m_columns.size()) : -1; }

    // A cell's text as shown: column 0 is empty, the id column holds the entry id.
    QString text(int row, int column) const;
    const LedgerRow &row(int at) const { return m_rows.at(at); }
    const QList<LedgerRow> &rows() const { return m_rows; }

    QString caption(int column) const { return m_captions.value(column); }
    void setCaption(int column, const QString &caption);
    // Every column back to its plain caption.
    void resetCaptions();

    // Replaces every row, as one reset.
    void setRows(QList<LedgerRow> rows);
    // Adds a row at the end; returns its position.
    int appendRow(const LedgerRow &row);
    // Rewrites the row at this position in place.
    void setRow(int at, const LedgerRow &row);
    // Removes [first, last] as one block.
    void removeBlock(int first, int last);
    // Keeps the rows whose flag is clear, in their order, as one reset.
    void keepUnflagged(const std::vector<char> &drop);
    // The order a sort by this column would give, order[new position] = old position; equal keys
    // keep their order. Without a key for the column, the rows' present order.
    std::vector<int> sortOrder(int column, Qt::SortOrder order) const;
    // order[new position] = old position. Indexes that others keep (the current row) move with
    // their rows.
    void reorder(const std::vector<int> &order);

private:
    const QList<ListColumn> m_columns;
    const bool m_hasIdColumn;
    QStringList m_captions;
    QList<LedgerRow> m_rows;
    QIcon m_icons[rowicons::kCount];
};
