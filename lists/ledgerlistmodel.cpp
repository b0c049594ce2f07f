/*
 * Holds a ledger list's rows as plain LedgerRow values and formats a cell's text only when the
 * view asks for it through text() and data(). The column sets give each column a CellField, and
 * sortKeyOf turns that field into the key a header click sorts by. Sorting is split in two:
 * sortOrder builds a permutation from one key per row with a stable sort, and reorder applies it,
 * moving the rows and remapping the view's persistent indexes so the selection and current row
 * stay on their rows. Captions are kept apart from the columns so an arrow can be shown and later
 * reset to the plain caption.
 */
#include "lists/ledgerlistmodel.h"

#include "base/cents.h"
#include "base/dates.h"
#include "store/ledgerstore.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>

namespace
{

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
    // Any other value, including the -1 of a row without an icon, gives an empty text.
    default:
        return QString();
    }
}

// Every amount cell, whichever field it shows, gets its text through here.
QString amountCell(const money::Amount &amount)
{
    return amount.text();
}

// The amount a sort compares: whole cents as shown, an empty cell 0. Beyond 64-bit cents, which no
// amount this program accepts comes near, the value itself keeps the order.
double amountSortKey(const money::Amount &amount)
{
    // An empty amount keys as 0, the same as a zero amount; the stable sort then keeps such rows
    // in their given order.
    if (!amount) return 0;
    if (amount.isSum()) {
        const CentsTotal sum = amount.total();
        // A sum that is not exact keys as infinity, so it comes after every finite amount
        // ascending and before them descending.
        return sum.exact() ? double(sum.cents()) : std::numeric_limits<double>::infinity();
    }
    // A stored value that converts to cents keys as those cents, so 12.5 keys as 1250.
    if (const std::optional<Cents> cents = Cents::fromAmount(amount.value())) return double(cents->value());
    // A value that does not convert keys as value times 100, unrounded, which still orders it
    // against the others.
    return amount.value() * 100;
}

// Sorts the positions by one key per row, worked out once per row rather than once per comparison;
// equal keys keep their order.
template <typename Key> void sortByKeys(std::vector<int> &order, const std::vector<Key> &keys, int direction)
{
    // Descending swaps the arguments instead of reversing the result, so equal keys keep their
    // given order in both directions. Keys are indexed by old position, which is what order holds.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return direction > 0 ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
    });
}

} // namespace

QList<ListColumn> dayListColumns()
{
    // Column 0 is the captionless icon column with no field, so text() leaves it empty and a click
    // on it does not sort.
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, CellField::Date},
            {QStringLiteral("项目"), 150, Qt::AlignHCenter, CellField::Item},
            {QStringLiteral("金额"), 100, Qt::AlignRight, CellField::Amount, true},
            {QStringLiteral("备注"), 0, Qt::AlignLeft, CellField::Remark}};
}

QList<ListColumn> dayTotalsColumns()
{
    // The last column has no caption and no field: it shows nothing and a click on it does not
    // sort.
    return {{QString(), 21, Qt::AlignLeft},
            {QStringLiteral("日期"), 80, Qt::AlignHCenter, CellField::Date},
            {QStringLiteral("收入"), 100, Qt::AlignRight, CellField::Income, true},
            {QStringLiteral("支出"), 100, Qt::AlignRight, CellField::Expense, true},
            {QString(), 0, Qt::AlignLeft}};
}

QList<ListColumn> detailColumns()
{
    // Here the date column sorts descending on its first click, unlike the day list's.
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
    // None, and any value outside the enum, falls through to SortKey::None.
    case CellField::None:
        break;
    }
    return SortKey::None;
}

LedgerRow LedgerRow::fromEntry(const Entry &entry)
{
    // Copies the entry into fields so both overloads share one conversion; the texts of the copy
    // are then moved.
    EntryFields fields{entry.id, entry.type, entry.date, entry.item, entry.money, entry.remark};
    return fromEntry(fields);
}

LedgerRow LedgerRow::fromEntry(EntryFields &fields)
{
    LedgerRow row;
    row.entryId = fields.id;
    row.type = fields.type;
    row.date = fields.date;
    // The caller's item and remark are moved out and are left in a moved-from state.
    row.item = std::move(fields.item);
    row.remark = std::move(fields.remark);
    // Any type other than Income is shown as an expense with the cart.
    if (fields.type == Income) {
        row.icon = rowicons::Smile;
        row.income = fields.money;
    } else {
        row.icon = rowicons::Cart;
        row.expense = fields.money;
    }
    return row;
}

double LedgerRow::amount() const
{
    return income ? income.value() : expense.value();
}

void LedgerRow::setAmount(double money)
{
    // Whichever cell holds the amount keeps it; with neither filled the expense cell gets it.
    if (income)
        income = money;
    else
        expense = money;
}

QString LedgerRow::amountText() const
{
    // With both cells empty the text is that of 0 cents.
    return income ? income.text() : expense ? expense.text() : Cents::amountText(0);
}

ShownEntry LedgerRow::shown() const
{
    // The amount goes in as its shown text, the form the row displays.
    return ShownEntry{entryId, type, date, item, amountText(), remark};
}

LedgerListModel::LedgerListModel(const QList<ListColumn> &columns, bool hasIdColumn, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_hasIdColumn(hasIdColumn)
{
    // One caption per configured column; the id column has none, so headerData shows it empty.
    for (const ListColumn &column : m_columns)
        m_captions.append(column.caption);
    // The icons are loaded once here and data() hands out these copies.
    for (int i = 0; i < rowicons::kCount; ++i)
        m_icons[i] = rowicons::icon(i);
}

int LedgerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LedgerListModel::columnCount(const QModelIndex &parent) const
{
    // The id column follows the configured ones: five columns with an id column give six, the id
    // at index 5.
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_hasIdColumn ? 1 : 0);
}

QString LedgerListModel::text(int row, int column) const
{
    const LedgerRow &r = m_rows.at(row);
    if (column < 0 || column >= columnCount()) return QString();
    // After the range check the only column past the configured ones is the id column.
    if (column >= m_columns.size()) return QString::number(r.entryId);
    switch (m_columns[column].field) {
    case CellField::None:
        return QString();
    case CellField::Date:
        return dates::shortText(r.date);
    case CellField::Item:
        return r.item;
    case CellField::Amount:
        // The Amount field shows the income cell if filled, otherwise the expense cell.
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

QVariant LedgerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 gets no display value at all, only its icon.
        return column == 0 ? QVariant() : QVariant(text(index.row(), column));
    case Qt::DecorationRole: {
        const int icon = m_rows.at(index.row()).icon;
        // An icon outside 0 to kCount-1, such as -1, shows no picture.
        if (column == 0 && icon >= 0 && icon < rowicons::kCount) return m_icons[icon];
        return QVariant();
    }
    case Qt::AccessibleTextRole:
        // Screen readers hear the icon's meaning for column 0 and the shown text everywhere else,
        // the id column included.
        if (column == 0) return iconMeaning(m_rows.at(index.row()).icon);
        return text(index.row(), column);
    case Qt::TextAlignmentRole:
        // The id column has no configured alignment and gets none here.
        if (column < m_columns.size())
            return QVariant::fromValue(m_columns[column].alignment | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant LedgerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QVariant();
    // A section past the captions, the id column, gets an empty caption.
    if (role == Qt::DisplayRole) return section < m_captions.size() ? m_captions[section] : QString();
    // Headers are centred whatever their cells' alignment.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

void LedgerListModel::setCaption(int column, const QString &caption)
{
    // An unchanged caption signals nothing, so resetCaptions only repaints columns that showed an
    // arrow.
    if (m_captions[column] == caption) return;
    m_captions[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void LedgerListModel::resetCaptions()
{
    for (int c = 0; c < m_columns.size(); ++c)
        setCaption(c, m_columns[c].caption);
}

void LedgerListModel::setRows(QList<LedgerRow> rows)
{
    // A reset invalidates all persistent indexes, so the view's selection and current row are
    // dropped.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int LedgerListModel::appendRow(const LedgerRow &row)
{
    const int at = int(m_rows.size());
    // Inserting at the end, rather than resetting, leaves the selection of the other rows in
    // place.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
    return at;
}

void LedgerListModel::setRow(int at, const LedgerRow &row)
{
    m_rows[at] = row;
    // The signalled range covers the whole row, id column included.
    Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
}

void LedgerListModel::removeBlock(int first, int last)
{
    // first and last must lie within the rows with first <= last; the views drop the removed rows'
    // indexes.
    beginRemoveRows(QModelIndex(), first, last);
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
}

void LedgerListModel::keepUnflagged(const std::vector<char> &drop)
{
    // drop needs one flag per row; as a reset this loses the selection, unlike removeBlock.
    beginResetModel();
    QList<LedgerRow> kept;
    kept.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Moving out of m_rows is harmless because it is replaced right after the loop.
        if (!drop[size_t(i)]) kept.append(std::move(m_rows[i]));
    }
    m_rows = std::move(kept);
    endResetModel();
}

std::vector<int> LedgerListModel::sortOrder(int column, Qt::SortOrder sortOrder) const
{
    std::vector<int> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    // A column outside the configured ones, the id column included, yields the present order.
    if (column < 0 || column >= m_columns.size()) return order;
    const CellField field = m_columns[column].field;
    const int direction = sortOrder == Qt::AscendingOrder ? +1 : -1;
    switch (sortKeyOf(field)) {
    case SortKey::Date: {
        std::vector<qint64> keys;
        keys.reserve(order.size());
        for (const LedgerRow &row : m_rows)
            keys.push_back(row.date.isValid() ? row.date.toJulianDay() : std::numeric_limits<qint64>::min());
        sortByKeys(order, keys, direction);
        break;
    }
    case SortKey::Amount: {
        std::vector<double> keys;
        keys.reserve(order.size());
        for (const LedgerRow &row : m_rows) {
            // Income and Expense columns key by their own cell; the Amount column by income if
            // filled, otherwise expense.
            switch (field) {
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
        sortByKeys(order, keys, direction);
        break;
    }
    case SortKey::Text: {
        std::vector<QString> texts;
        std::vector<std::u16string_view> keys;
        texts.reserve(order.size());
        keys.reserve(order.size());
        for (const LedgerRow &row : m_rows) {
            // Each text is folded once per row here, so comparisons need no folding.
            texts.push_back(textSortKey(field == CellField::Item ? row.item : row.remark));
            // Each view points into the string just stored in texts, which lives until the sort is
            // over.
            keys.emplace_back(reinterpret_cast<const char16_t *>(texts.back().utf16()),
                              size_t(texts.back().size()));
        }
        // Code unit by code unit, inline: most comparisons end within a few units.
        sortByKeys(order, keys, direction);
        break;
    }
    case SortKey::None:
        break;
    }
    return order;
}

void LedgerListModel::sort(int column, Qt::SortOrder order)
{
    // Unlike sortOrder, a column without a key returns at once and signals nothing.
    if (column < 0 || column >= m_columns.size() || sortKeyOf(m_columns[column].field) == SortKey::None)
        return;
    reorder(sortOrder(column, order));
}

void LedgerListModel::reorder(const std::vector<int> &order)
{
    // Signalled before any row moves so the views can record their persistent indexes first.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<LedgerRow> sorted;
    sorted.reserve(m_rows.size());
    // order must hold each old position exactly once, one per row.
    for (int old : order)
        sorted.append(std::move(m_rows[old]));
    m_rows = std::move(sorted);
    std::vector<int> newPosition(order.size());
    // Inverts the permutation: order {2,0,1} gives newPosition {1,2,0}, so old row 2 is now at
    // position 0.
    for (size_t i = 0; i < order.size(); ++i)
        newPosition[size_t(order[i])] = int(i);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each persistent index keeps its column and follows its row to the new position.
    for (const QModelIndex &index : from)
        to.append(this->index(newPosition[size_t(index.row())], index.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
