/*
 * A table model of the bin's entries. setRows keeps every row, and applyFilter rebuilds m_shown
 * from the indexes of the rows that pass the current text and date filter; rowCount counts only
 * those. setRows and setFilter both wrap their change in a model reset, so views reload
 * everything. text turns one shown row's column into its display string. data returns that string
 * for the display role and right-aligns the two amount columns.
 */
#include "bin/binmodel.h"

#include "base/cents.h"
#include "base/dates.h"
#include "store/ledgerstore.h"

namespace
{

// One caption per column, in the order of the column enum; headerData indexes it by section.
const char *const kCaptions[BinModel::ColumnCount] = {"时间", "操作", "日期", "项目", "收入", "支出", "备注"};

// "2024-03-15T20:30:05" as "2024/3/15 20:30:05".
QString timeText(const QString &keptAt)
{
    // When the first ten characters are not a valid date, the stored text is shown unchanged.
    const QDate day = dates::fromSql(keptAt.left(10));
    if (!day.isValid()) return keptAt;
    return dates::shortText(day) + QLatin1Char(' ') + keptAt.mid(11);
}

} // namespace

int BinModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the root has rows, and they are counted from the filtered list.
    return parent.isValid() ? 0 : int(m_shown.size());
}

int BinModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString BinModel::text(int shownRow, int column) const
{
    const BinEntry &row = entry(shownRow);
    // As the lists show an entry: an income entry's amount as income, any other's as an expense.
    const bool income = row.type == Income;
    switch (column) {
    case Time:
        return timeText(row.keptAt);
    case Operation:
        return binOperationText(row.operation);
    case Date:
        return dates::shortText(row.date);
    case Item:
        return row.item;
    case IncomeAmount:
        return income ? Cents::amountText(row.money) : QString();
    case ExpenseAmount:
        return income ? QString() : Cents::amountText(row.money);
    case Remark:
        return row.remark;
    default:
        return QString();
    }
}

QVariant BinModel::data(const QModelIndex &index, int role) const
{
    // Rows at or beyond the filtered count return no data.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == IncomeAmount || index.column() == ExpenseAmount))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BinModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(kCaptions[section]);
}

void BinModel::setRows(QList<BinEntry> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    applyFilter();
    endResetModel();
}

void BinModel::setFilter(const QString &text, std::optional<std::pair<QDate, QDate>> dates)
{
    beginResetModel();
    // The text is trimmed, so a filter of only spaces applies no text test and only the dates
    // filter rows.
    m_text = text.trimmed();
    m_dates = dates;
    applyFilter();
    endResetModel();
}

bool BinModel::passes(const BinEntry &row) const
{
    // The date range includes both of its end days.
    if (m_dates && (row.date < m_dates->first || row.date > m_dates->second)) return false;
    if (m_text.isEmpty()) return true;
    // Item and remark match regardless of case. The operation's text and the amount's text must
    // match exactly as typed.
    return row.item.contains(m_text, Qt::CaseInsensitive) ||
           row.remark.contains(m_text, Qt::CaseInsensitive) ||
           binOperationText(row.operation).contains(m_text) || Cents::amountText(row.money).contains(m_text);
}

void BinModel::applyFilter()
{
    // Keeps indexes into m_rows, in their original order, instead of copies of the rows. Callers
    // run it inside a model reset.
    m_shown.clear();
    m_shown.reserve(size_t(m_rows.size()));
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (passes(m_rows[i])) m_shown.push_back(int(i));
}
