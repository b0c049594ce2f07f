#pragma once

#include <QTreeWidget>

// One column of a ledger list: caption (empty for the icon column), width (0 fills the rest) and
// alignment of its cells.
struct ListColumn {
    QString caption;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A report-style ledger list: read-only rows, whole-row selection, several rows selectable, a
// narrow icon column first. The last cell of a row may carry an id that no column shows.
class LedgerList : public QTreeWidget
{
    Q_OBJECT
public:
    LedgerList(const QString &name, const QList<ListColumn> &columns, bool hasIdColumn, QWidget *parent = nullptr);

    const QList<ListColumn> &columns() const { return m_columns; }
    // Sets every column back to its plain caption.
    void resetCaptions();
    // Index of the hidden id cell, or -1.
    int idColumn() const { return m_hasIdColumn ? int(m_columns.size()) : -1; }
    QList<QTreeWidgetItem *> rows() const;
    // Selected rows in list order (top to bottom).
    QList<QTreeWidgetItem *> selectedRows() const;
    // Appends a row: cells are the texts of columns 1, 2, … and then the hidden id, if any.
    QTreeWidgetItem *appendRow(const QIcon &icon, const QStringList &cells);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitLastColumn();

    QList<ListColumn> m_columns;
    bool m_hasIdColumn;
};
