/*
 * Turns parsed bill rows into a table model for the import preview and keeps running totals of
 * what the user has ticked. setRows replaces every row at once and rebuilds the per-verdict counts
 * and ticked sums. After that, setData changes only a row's tick, refund booking or item. It takes
 * the row's share out of the totals before the change and adds it back after, so the totals stay
 * right without a recount. VerdictFilter sits over the model and hides rows by verdict, reading
 * the model's rows directly. Free helpers name verdicts, pick a row's item, and turn a table's
 * column mapping into compact JSON text and back.
 */
#include "import/previewmodel.h"

#include "base/dates.h"
#include "store/ledgerstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Gives each verdict the text the Verdict column shows; the empty text after the switch is reached
// only by a value outside the enum.
QString verdictName(RowVerdict verdict)
{
    switch (verdict) {
    case RowVerdict::New:
        return QStringLiteral("新");
    case RowVerdict::Repeated:
        return QStringLiteral("重复");
    case RowVerdict::Possible:
        return QStringLiteral("可能重复");
    case RowVerdict::Neutral:
        return QStringLiteral("不计收支");
    case RowVerdict::Closed:
        return QStringLiteral("已关闭/已退款");
    case RowVerdict::Unreadable:
        return QStringLiteral("无法读取");
    }
    return {};
}

// Alipay and WeChat bills keep their own stored kind; any other bill is stored as a table import.
ImportKind storedKind(bills::BillKind kind)
{
    switch (kind) {
    case bills::BillKind::Alipay:
        return ImportKind::Alipay;
    case bills::BillKind::WeChat:
        return ImportKind::WeChat;
    case bills::BillKind::Other:
        break;
    }
    return ImportKind::Table;
}

// Inverts storedKind by trying each app kind through it, so the two mappings stay in step; a
// stored kind neither yields, Table included, reads back as Other.
bills::BillKind billKind(ImportKind kind)
{
    for (bills::BillKind each : {bills::BillKind::Alipay, bills::BillKind::WeChat})
        if (storedKind(each) == kind) return each;
    return bills::BillKind::Other;
}

// Example: with no rule item, category 餐饮 and a user list without that exact text, the result is
// {其他, false}; a rule item of 60 characters comes back as its first 50 with cut set.
SuggestedItem chooseItem(const QString &ruleItem, const QString &sourceCategory, const QStringList &userItems)
{
    QString item = ruleItem;
    if (item.isEmpty()) item = userItems.contains(sourceCategory) ? sourceCategory : QStringLiteral("其他");
    if (item.size() <= kItemLimit) return {item, false};
    return {item.left(kItemLimit), true};
}

namespace
{

// The mapping's columns by the names the ledger keeps them under.
const std::pair<const char *, int bills::TableMapping::*> kMappedColumns[] = {
    {"date", &bills::TableMapping::date},     {"amount", &bills::TableMapping::amount},
    {"income", &bills::TableMapping::income}, {"expense", &bills::TableMapping::expense},
    {"item", &bills::TableMapping::item},     {"flow", &bills::TableMapping::flow}};

QJsonArray jsonArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

} // namespace

// Writes each mapped column under its name, the remark columns as an array, and the income and
// expense value lists; mappingFromText reads exactly these keys back.
QString mappingText(const bills::TableMapping &mapping)
{
    QJsonObject object;
    for (const auto &[name, column] : kMappedColumns)
        object.insert(QLatin1String(name), mapping.*column);
    QJsonArray remarks;
    for (int column : mapping.remarks)
        remarks.append(column);
    object.insert(QStringLiteral("remarks"), remarks);
    object.insert(QStringLiteral("incomeValues"), jsonArray(mapping.incomeValues));
    object.insert(QStringLiteral("expenseValues"), jsonArray(mapping.expenseValues));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<bills::TableMapping> mappingFromText(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    bills::TableMapping mapping;
    for (const auto &[name, column] : kMappedColumns) {
        const QJsonValue value = object.value(QLatin1String(name));
        // Each named column must be a whole number of at least -1. A missing key, a text, a
        // fraction (toInt falls back to -2) or anything below -1 refuses the whole text rather
        // than giving half a mapping.
        if (!value.isDouble() || value.toInt(-2) < -1) return std::nullopt;
        mapping.*column = value.toInt();
    }
    // Remarks are lenient: an entry that is not a non-negative whole number is dropped, and a
    // missing array gives no remarks.
    for (const QJsonValue &remark : object.value(QStringLiteral("remarks")).toArray())
        if (remark.toInt(-1) >= 0) mapping.remarks.append(remark.toInt());
    // A value that is not a string becomes an empty text here and is still kept.
    for (const QJsonValue &value : object.value(QStringLiteral("incomeValues")).toArray())
        mapping.incomeValues.append(value.toString());
    for (const QJsonValue &value : object.value(QStringLiteral("expenseValues")).toArray())
        mapping.expenseValues.append(value.toString());
    return mapping;
}

// These texts are also what the Booking editor sends back: setData compares the edited text with
// bookingName(true), so changing either text changes what setData reads.
QString PreviewModel::bookingName(bool reduce)
{
    return reduce ? QStringLiteral("冲减原帐目") : QStringLiteral("记为收入");
}

// Does nothing and emits nothing when the suggestion matches what the row holds, so reapplying
// rules repaints only the rows that change; unlike a typed edit it never emits itemEdited.
void PreviewModel::suggestItem(int row, const SuggestedItem &item)
{
    PreviewRow &shown = m_rows[row];
    if (shown.item == item.item && shown.itemCut == item.cut) return;
    shown.item = item.item;
    shown.itemCut = item.cut;
    const QModelIndex cell = index(row, Item);
    Q_EMIT dataChanged(cell, cell);
}

// flags and setData both ask this, so a row that fails it can never be ticked or given an item by
// the user.
bool PreviewModel::checkable(const PreviewRow &row)
{
    // Without a record type (不计收支) or an amount there is no entry to make.
    return row.type != 0 && row.verdict != RowVerdict::Unreadable;
}

// Runs inside a model reset, so views drop their indexes. The totals are rebuilt from zero: every
// row counts under its verdict whether ticked or not, while only ticked rows add to the money
// sums.
void PreviewModel::setRows(QList<PreviewRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_totals = {};
    for (const PreviewRow &row : m_rows) {
        ++m_totals.counts[int(row.verdict)];
        addToTotals(row, 1);
    }
    endResetModel();
    // Emitted after the reset so that listeners read totals that match the new rows.
    Q_EMIT totalsChanged();
}

// Adds (sign 1) or takes back (sign -1) a ticked row's share; an unticked row adds nothing. A row
// booked against its purchase goes to reductions whatever its type; otherwise Income rows go to
// income and every other type to expense. Example: unticking a ticked 12.50 expense row first
// calls this with -1, taking 1 from checked and 12.50 from checkedExpense; the call with 1 after
// the flag is cleared returns at once.
void PreviewModel::addToTotals(const PreviewRow &row, int sign)
{
    if (!row.checked) return;
    m_totals.checked += sign;
    CentsTotal &sum = row.reduce           ? m_totals.checkedReductions
                      : row.type == Income ? m_totals.checkedIncome
                                           : m_totals.checkedExpense;
    if (sign > 0)
        sum += row.source.amount;
    else
        sum -= row.source.amount;
}

// A flat table: only the invisible root has children, and the same holds for columnCount.
int PreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Special roles are answered first, each for its own column; after that only display and
// accessible text are served, and every other role gets an empty variant.
QVariant PreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const PreviewRow &row = m_rows[index.row()];
    if (role == Qt::CheckStateRole && index.column() == Check)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    // Editors get the bare item without the … mark that the display adds to a cut item, so an edit
    // never writes the mark back.
    if (role == Qt::EditRole && index.column() == Item) return row.item;
    if (role == Qt::EditRole && index.column() == Booking) return bookingName(row.reduce);
    if (role == Qt::ToolTipRole && index.column() == Booking && row.refundedEntry)
        return QStringLiteral("原帐目：%1 %2 %3 %4")
            .arg(dates::shortText(row.refundedEntry->date), row.refundedEntry->item,
                 Cents::amountText(row.refundedEntry->money), row.refundedEntry->remark);
    if (role == Qt::ToolTipRole && index.column() == Verdict && !row.source.reason.isEmpty())
        return row.source.reason;
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    const bills::Transaction &t = row.source;
    switch (index.column()) {
    case Check:
        return {};
    case Date:
        return t.date.isValid() ? dates::shortText(t.date) : QString();
    case Flow:
        if (row.reduce) return QStringLiteral("冲减");
        return row.type == Income    ? QStringLiteral("收入")
               : row.type == Expense ? QStringLiteral("支出")
                                     : QString();
    case Amount:
        return row.verdict == RowVerdict::Unreadable && t.amount.value() == 0 ? QString()
                                                                              : t.amount.plainText();
    case Item:
        return row.itemCut ? row.item + QStringLiteral("…") : row.item;
    case Remark:
        return row.remark;
    case Counterparty:
        return t.counterparty;
    case Goods:
        return t.goods;
    case Status:
        return t.status;
    case Order:
        return t.orderNumber;
    case Verdict:
        // A bank row that may repeat an app bill's money shows this note after its verdict, which
        // replaces any unreadable reason.
        if (row.crossSource) return verdictName(row.verdict) + QStringLiteral("：可能与支付宝/微信账单重复");
        return row.verdict == RowVerdict::Unreadable && !t.reason.isEmpty()
                   ? verdictName(row.verdict) + QStringLiteral("：") + t.reason
                   : verdictName(row.verdict);
    case Booking:
        return row.refundedEntry ? bookingName(row.reduce) : QString();
    }
    return {};
}

bool PreviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid()) return false;
    PreviewRow &row = m_rows[index.row()];
    // The row's old share leaves the totals before the flag changes and the new share enters
    // after; this order is what keeps the totals right.
    if (index.column() == Check && role == Qt::CheckStateRole) {
        if (!checkable(row)) return false;
        addToTotals(row, -1);
        row.checked = value.value<Qt::CheckState>() == Qt::Checked;
        addToTotals(row, 1);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        Q_EMIT totalsChanged();
        return true;
    }
    // Example: moving a ticked 30.00 refund to 冲减原帐目 takes it out of checkedIncome and puts it
    // into checkedReductions. The whole row repaints because the Flow text and the Item cell's
    // flags both depend on reduce.
    if (index.column() == Booking && role == Qt::EditRole) {
        if (!row.refundedEntry) return false;
        const bool reduce = value.toString() == bookingName(true);
        // Choosing the booking the row already has changes nothing and reports false.
        if (reduce == row.reduce) return false;
        addToTotals(row, -1);
        row.reduce = reduce;
        addToTotals(row, 1);
        Q_EMIT dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
        Q_EMIT totalsChanged();
        return true;
    }
    // A typed item is trimmed and cut to kItemLimit, with itemCut recording the cut, so 55 typed
    // characters keep 50. Blank input or the unchanged item is refused.
    if (index.column() == Item && role == Qt::EditRole) {
        const QString typed = value.toString().trimmed();
        if (typed.isEmpty() || typed == row.item) return false;
        row.item = typed.left(kItemLimit);
        row.itemCut = typed.size() > kItemLimit;
        Q_EMIT dataChanged(index, index);
        Q_EMIT itemEdited(index.row());
        return true;
    }
    return false;
}

Qt::ItemFlags PreviewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const PreviewRow &row = m_rows[index.row()];
    if (index.column() == Check && checkable(row)) result |= Qt::ItemIsUserCheckable;
    // A refund booked against its purchase makes no entry of its own.
    if (index.column() == Item && checkable(row) && !row.reduce) result |= Qt::ItemIsEditable;
    if (index.column() == Booking && checkable(row) && row.refundedEntry) result |= Qt::ItemIsEditable;
    return result;
}

// Other orientations and roles go to the base class; the titles follow the Column enum's order,
// and a section past the list gets an empty text from value().
QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles = {
        QStringLiteral("导入"),     QStringLiteral("日期"), QStringLiteral("收/支"),
        QStringLiteral("金额"),     QStringLiteral("项目"), QStringLiteral("备注"),
        QStringLiteral("交易对方"), QStringLiteral("商品"), QStringLiteral("状态"),
        QStringLiteral("订单号"),   QStringLiteral("判断"), QStringLiteral("退款处理")};
    return titles.value(section);
}

// Hidden verdicts are kept as a set, so hiding or showing one twice has no further effect; the row
// filter reruns after each call.
void VerdictFilter::setShown(RowVerdict verdict, bool shown)
{
    if (shown)
        m_hidden.remove(verdict);
    else
        m_hidden.insert(verdict);
    invalidateRowsFilter();
}

// With nothing hidden, every row passes without reading the model. Otherwise the source model must
// be a PreviewModel, because the row is read from it by its source row number.
bool VerdictFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_hidden.isEmpty()) return true;
    const auto *model = static_cast<const PreviewModel *>(sourceModel());
    return !m_hidden.contains(model->rows()[sourceRow].verdict);
}
