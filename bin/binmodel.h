#pragma once

#include "store/recyclebin.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <optional>
#include <vector>

// The rows of the recycle bin's list, one plain struct each, with the filter the window sets: the
// rows shown are positions into the rows read, so that a filter over a large bin copies no row and
// every cell's text is made only when it is shown.
class BinModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Operation, Date, Item, IncomeAmount, ExpenseAmount, Remark, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row (newest first, as the bin reads them), as one reset; the filter stays.
    void setRows(QList<BinEntry> rows);
    // Shows the rows whose item, remark, operation or amount contain text (letters in either case)
    // and, with a range, whose entry date lies in it; an empty text and no range show all.
    void setFilter(const QString &text, std::optional<std::pair<QDate, QDate>> dates);

    // The row shown at this position.
    const BinEntry &entry(int shownRow) const { return m_rows.at(m_shown.at(size_t(shownRow))); }
    // A cell's text as shown.
    QString text(int shownRow, int column) const;
    int allRows() const { return int(m_rows.size()); }

private:
    bool passes(const BinEntry &row) const;
    void applyFilter();

    QList<BinEntry> m_rows;
    std::vector<int> m_shown;
    QString m_text;
    std::optional<std::pair<QDate, QDate>> m_dates;
};
