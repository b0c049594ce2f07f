/*
 * Turns a sheet's rows into a Bill. readBill looks in the first 200 rows for the row that names
 * the most Alipay or WeChat Pay columns. With at least four it checks the three needed columns and
 * hands the sheet to PaymentBillReader, which reads each row below the header into a Transaction,
 * then pairs refunds with their purchases and nets what was refunded. A sheet without such a row
 * is refused when its preamble names either app, and otherwise comes back as BillKind::Other with
 * a likely header row, for readTable to read once the user has mapped its columns. headerSignature
 * keys a remembered mapping by a header's cells.
 */
#include "import/bills.h"

#include "base/apperror.h"
#include "import/billfields.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace bills
{

namespace
{

// Indexes into Columns. The ColumnNames lists below follow this order, and refuseMissing relies on
// that when it takes a field's first name by the field's value.
enum Field {
    Time,
    Category,
    Counterparty,
    Goods,
    FlowField,
    Amount,
    Status,
    Order,
    MerchantOrder,
    Remark,
    Fee
};
// One slot per field in Columns; Fee is the last value, so 11 slots.
constexpr int kFieldCount = Fee + 1;

// The header texts a field may go by, in the order they are tried: the first one present in the
// header wins.
struct ColumnNames {
    Field field;
    QStringList names;
};

// Older Alipay exports (2021–22) name some columns differently and order them otherwise.
const QList<ColumnNames> &alipayColumns()
{
    // Built once on first use and shared by every read. Each field's position in the list equals
    // its Field value.
    static const QList<ColumnNames> columns = {
        {Time, {QStringLiteral("交易时间"), QStringLiteral("交易创建时间"), QStringLiteral("付款时间")}},
        {Category, {QStringLiteral("交易分类"), QStringLiteral("类型")}},
        {Counterparty, {QStringLiteral("交易对方")}},
        {Goods, {QStringLiteral("商品说明"), QStringLiteral("商品名称")}},
        {FlowField, {QStringLiteral("收/支")}},
        {Amount, {QStringLiteral("金额"), QStringLiteral("金额（元）"), QStringLiteral("金额(元)")}},
        {Status, {QStringLiteral("交易状态")}},
        {Order, {QStringLiteral("交易订单号"), QStringLiteral("交易号")}},
        {MerchantOrder, {QStringLiteral("商家订单号"), QStringLiteral("商户订单号")}},
        {Remark, {QStringLiteral("备注")}},
        {Fee, {QStringLiteral("服务费（元）"), QStringLiteral("服务费(元)")}},
    };
    return columns;
}

const QList<ColumnNames> &weChatColumns()
{
    // Has no Fee entry, so a WeChat bill's fee column stays -1 and readFee can only find a fee in
    // the remark. The entries up to Remark sit at their Field value.
    static const QList<ColumnNames> columns = {
        {Time, {QStringLiteral("交易时间")}},
        {Category, {QStringLiteral("交易类型")}},
        {Counterparty, {QStringLiteral("交易对方")}},
        {Goods, {QStringLiteral("商品")}},
        {FlowField, {QStringLiteral("收/支")}},
        {Amount, {QStringLiteral("金额(元)"), QStringLiteral("金额（元）")}},
        {Status, {QStringLiteral("当前状态")}},
        {Order, {QStringLiteral("交易单号")}},
        {MerchantOrder, {QStringLiteral("商户单号")}},
        {Remark, {QStringLiteral("备注")}},
    };
    return columns;
}

using Columns = std::array<int, kFieldCount>;

// Each field's column is the index of the first of its names that a header cell equals in full, or
// -1. A name that is only part of a cell does not count.
Columns findColumns(const QStringList &header, const QList<ColumnNames> &names)
{
    Columns columns;
    columns.fill(-1);
    for (const ColumnNames &column : names) {
        for (const QString &name : column.names) {
            const qsizetype at = header.indexOf(name);
            if (at >= 0) {
                columns[column.field] = int(at);
                break;
            }
        }
    }
    return columns;
}

// How many fields findColumns placed; readBill compares this between rows and between kinds.
int countFound(const Columns &columns)
{
    return int(std::count_if(columns.cbegin(), columns.cend(), [](int column) { return column >= 0; }));
}

// The first few rows say which program wrote the file, whatever its columns; the words are the
// preamble's own, which a bank statement's remarks ("支付宝-某商户") do not hold.
bool preambleMentions(const Sheet &sheet, const QStringList &words)
{
    // Only the first 40 rows are scanned, so a long statement is not read to its end. A word
    // inside a longer cell counts.
    for (qsizetype row = 0; row < std::min<qsizetype>(sheet.rows.size(), 40); ++row)
        for (const QString &cell : sheet.rows.at(row))
            for (const QString &word : words)
                if (cell.contains(word)) return true;
    return false;
}

// Empty parts are left out, so a missing counterparty or goods leaves no stray separator: {"",
// "Coffee"} joins to "Coffee".
QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty()) kept.append(part);
    return kept.join(separator);
}

bool isDashedLine(const QStringList &row)
{
    // The first cell begins with three dashes.
    return !row.isEmpty() && row.first().startsWith(QLatin1String("---"));
}

bool isEmptyRow(const QStringList &row)
{
    // A row with no cells at all counts as empty too.
    return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
}

// Reads one payment-app bill. The constructor fixes the header, and read() is then called once: it
// fills m_bill row by row, pairs refunds and nets them. It holds a reference to the sheet and must
// not outlive it.
class PaymentBillReader
{
public:
    PaymentBillReader(const Sheet &sheet, BillKind kind, int headerRow, const Columns &columns)
        : m_sheet(sheet), m_kind(kind), m_columns(columns)
    {
        m_bill.kind = kind;
        m_bill.fileName = sheet.fileName;
        m_bill.headerRow = headerRow;
        m_bill.header = sheet.rows.at(headerRow);
    }

    Bill read()
    {
        // Checked only for Alipay text files, because a workbook's cells carry no encoding to
        // compare.
        if (m_kind == BillKind::Alipay && !m_sheet.fromWorkbook && m_sheet.encoding != TextEncoding::Gb18030)
            edited(OtherEncoding, QStringLiteral("支付宝导出的账单是GB18030编码，这个文件是%1编码")
                                      .arg(encodingName(m_sheet.encoding)));
        // At most a transaction a row: reserved, so that a large bill's list grows by no copies and
        // keeps no spare room.
        m_bill.transactions.reserve(m_sheet.rows.size() - m_bill.headerRow - 1);
        for (qsizetype row = m_bill.headerRow + 1; row < m_sheet.rows.size(); ++row) {
            const QStringList &cells = m_sheet.rows.at(row);
            // Older Alipay exports put their notes after a dashed line below the rows.
            if (isDashedLine(cells)) break;
            // Blank rows make no transaction, so the list can end up shorter than the reserved
            // size.
            if (isEmptyRow(cells)) continue;
            m_bill.transactions.append(transaction(int(row)));
        }
        // Runs before the matching: a file whose every row failed throws here, and no refund work
        // is done on it.
        refuseWhenNothingReadable();
        if (m_kind == BillKind::Alipay)
            matchAlipayRefunds();
        else
            matchWeChatRefunds();
        // Runs after every refund is booked, because bookRefund only accumulates refunded and caps
        // it against the untouched amount. Netting twice would take a refund off twice.
        for (Transaction &purchase : m_bill.transactions)
            netRefunds(purchase);
        return m_bill;
    }

private:
    // Callers test the result with isEmpty(). Turning WeChat's "/" into a null string sends it
    // down the same branches as a blank cell; for example, an empty 收/支 becomes Neutral.
    QString field(int row, Field which) const
    {
        const QString text = m_sheet.cell(row, m_columns[which]);
        // WeChat Pay writes "/" for an empty cell.
        return m_kind == BillKind::WeChat && text == u"/" ? QString() : text;
    }

    // The kinds of re-saving trace. edited() keeps a set of them so that each kind adds only one
    // note.
    enum EditSign { OtherEncoding, ReformattedTime, NoYenSign };

    // Each sign is noted once, with its first example.
    void edited(EditSign sign, const QString &note)
    {
        // seemsEdited is set on every call and only the note is limited, so a bill carries at most
        // three notes, one per sign.
        m_bill.seemsEdited = true;
        if (m_signsSeen.contains(sign)) return;
        m_signsSeen.insert(sign);
        m_bill.notes.append(note);
    }

    // Every field is read whatever happens. The verdict chain at the end then takes the first
    // problem in the order time, amount, zero, direction, so a row with a bad time and a bad
    // amount reports the time. A closing status outranks the direction, and a row that passes
    // every check keeps Verdict::New.
    Transaction transaction(int row)
    {
        Transaction t;
        // The sheet's row index from 0 is stored as a number from 1.
        t.row = row + 1;
        t.counterparty = field(row, Counterparty);
        t.goods = field(row, Goods);
        t.status = field(row, Status);
        t.orderNumber = field(row, Order);
        t.merchantOrderNumber = field(row, MerchantOrder);
        t.sourceRemark = field(row, Remark);
        t.category = field(row, Category);
        // Built from the counterparty and goods before any refund; netRefunds may append to it
        // later.
        t.suggestedRemark = remarkOf(t.counterparty, t.goods);
        readFee(t, row);

        const QString timeText = field(row, Time);
        const TimeCell time = parseTimeCell(timeText);
        t.date = time.date;
        t.time = time.time;
        // The bills' own form of a time; anything else was reformatted by a spreadsheet program.
        if (time.valid() && !isExportedTimeForm(timeText) && !m_sheet.fromWorkbook)
            edited(ReformattedTime, QStringLiteral("交易时间被改成了“%1”这样的格式").arg(timeText));

        const QString amountText = field(row, Amount);
        const AmountCell amount = parseAmountCell(amountText);
        // The sign is dropped, because a bill's direction comes from the 收/支 column. A parse
        // failure leaves the amount at its default and the reason in amount.reason.
        if (amount.cents) t.amount = Cents(std::abs(amount.cents->value()));
        // Only WeChat text files whose amount parsed are checked, so an unparsable cell is
        // reported as unreadable rather than as an edit. Both the half-width and the full-width
        // yen signs count.
        if (m_kind == BillKind::WeChat && !m_sheet.fromWorkbook && amount.cents &&
            !amountText.startsWith(QChar(0x00A5)) && !amountText.startsWith(QChar(0xFFE5)))
            edited(NoYenSign, QStringLiteral("金额前的“¥”被去掉了"));

        const QString flow = field(row, FlowField);
        bool flowKnown = true;
        // Any text other than these four leaves flowKnown false, and the row then becomes
        // unreadable instead of getting a guessed direction.
        if (flow == u"支出")
            t.flow = Flow::Expense;
        else if (flow == u"收入")
            t.flow = Flow::Income;
        else if (flow.isEmpty() || flow == u"不计收支" || flow == u"其他")
            t.flow = Flow::Neutral;
        else
            flowKnown = false;

        if (!time.valid())
            unreadable(t, timeText.isEmpty() ? QStringLiteral("没有交易时间")
                                             : QStringLiteral("交易时间“%1”无法识别").arg(timeText));
        else if (!amount.cents)
            unreadable(t, amount.reason);
        else if (t.amount.value() == 0)
            unreadable(t, QStringLiteral("金额为0"));
        else if (!flowKnown)
            unreadable(t, QStringLiteral("收/支“%1”无法识别").arg(flow));
        else if (t.status == u"交易关闭" || t.status == u"已全额退款" || t.status == u"对方已退还")
            t.verdict = Verdict::ClosedOrRefunded;
        else if (t.flow == Flow::Neutral)
            t.verdict = Verdict::Neutral;
        return t;
    }

    // "交易对方 · 商品说明", one shared text for a pair that came before: a bill repeats its shops and
    // what they sell, and a text of its own for each row costs an allocation and its memory.
    QString remarkOf(const QString &counterparty, const QString &goods)
    {
        // A 256-slot table indexed by a hash of the pair. A colliding pair simply replaces the
        // slot, so the result is always the pair's own text; only the sharing is lost.
        RemarkSlot &slot = m_remarks[(qHash(counterparty) ^ (qHash(goods) * 31)) % m_remarks.size()];
        // An untouched slot holds null strings. The isNull test keeps such a slot from counting as
        // a hit for a pair whose fields are both null.
        if (slot.counterparty != counterparty || slot.goods != goods || slot.remark.isNull())
            slot = {counterparty, goods, joined({counterparty, goods}, QStringLiteral(" · "))};
        return slot.remark;
    }

    static void unreadable(Transaction &t, const QString &reason)
    {
        t.verdict = Verdict::Unreadable;
        t.reason = reason;
    }

    void readFee(Transaction &t, int row) const
    {
        // Built once. It captures the number after 服务费 with an optional yen sign, for example
        // "¥1.50" from "服务费¥1.50".
        static const QRegularExpression inRemark(QStringLiteral("服务费\\s*([¥￥]?\\s*[0-9.,]+)"));
        QString text = field(row, Fee);
        // The expression only where it can match: it would otherwise run on every row.
        if (text.isEmpty() && t.sourceRemark.contains(QStringLiteral("服务费"))) {
            const QRegularExpressionMatch match = inRemark.match(t.sourceRemark);
            if (match.hasMatch()) text = match.captured(1);
        }
        // Without fee text, t.fee keeps its default. A fee that does not parse is ignored as well
        // and is not turned into a reason.
        if (text.isEmpty()) return;
        if (const std::optional<Cents> fee = parseAmountCell(text).cents)
            t.fee = Cents(std::abs(fee->value()));
    }

    // A file none of whose rows can be read was most likely changed by hand or by a spreadsheet.
    void refuseWhenNothingReadable() const
    {
        // Returns at the first readable row, so it throws only when every row is unreadable. A
        // bill with no rows collects no reasons and is accepted. The message names at most the
        // first three rows, for example 第5行金额为0.
        QStringList reasons;
        for (const Transaction &t : m_bill.transactions) {
            if (t.verdict != Verdict::Unreadable) return;
            if (reasons.size() < 3) reasons.append(QStringLiteral("第%1行%2").arg(t.row).arg(t.reason));
        }
        if (reasons.isEmpty()) return;
        throw AppError(QStringLiteral("“%1”似乎被改动过，无法读取其中的%2：%3。")
                           .arg(m_sheet.fileName, kindName(m_kind), reasons.join(QStringLiteral("；"))));
    }

    bool readable(const Transaction &t) const { return t.verdict != Verdict::Unreadable; }

    static bool isAlipayRefund(const Transaction &t)
    {
        // A refund row is marked by any one of three things: the category, goods text starting
        // with 退款-, or the status.
        return t.category == u"退款" || t.goods.startsWith(QStringLiteral("退款-")) ||
               t.status == u"退款成功";
    }

    // A refund's order number is its purchase's with "_" and a suffix.
    void matchAlipayRefunds()
    {
        // Maps an order number to the index of a readable non-refund row. A number seen twice
        // keeps its last row.
        QHash<QString, qsizetype> purchases;
        for (qsizetype i = 0; i < m_bill.transactions.size(); ++i) {
            const Transaction &t = m_bill.transactions.at(i);
            if (readable(t) && !isAlipayRefund(t) && !t.orderNumber.isEmpty())
                purchases.insert(t.orderNumber, i);
        }
        for (Transaction &refund : m_bill.transactions) {
            if (!readable(refund) || !isAlipayRefund(refund)) continue;
            qsizetype purchase = -1;
            // Cuts at each "_" from the right until a prefix is a known purchase: for "A_1_2" it
            // tries "A_1", then "A". The cut > 0 test stops before a leading "_", which would
            // leave an empty prefix. A number without "_" leaves purchase at -1, which makes an
            // orphan refund.
            for (qsizetype cut = refund.orderNumber.lastIndexOf(QLatin1Char('_')); cut > 0 && purchase < 0;
                 cut = refund.orderNumber.lastIndexOf(QLatin1Char('_'), cut - 1))
                purchase = purchases.value(refund.orderNumber.left(cut), -1);
            bookRefund(refund, purchase);
        }
    }

    static bool isWeChatRefund(const Transaction &t)
    {
        // Only incoming rows whose type ends in -退款 count; an outgoing one stays an ordinary row.
        return t.category.endsWith(QStringLiteral("-退款")) && t.flow == Flow::Income;
    }

    // By the merchant's order number, or else by counterparty and amount: the first purchase in the
    // file that no other refund took. Looked up, not searched: a bill may hold many refunds.
    void matchWeChatRefunds()
    {
        QHash<QString, qsizetype> byMerchantOrder;
        QMultiHash<QPair<QString, qint64>, qsizetype> byCounterparty;
        // Walked from the end so that, for a repeated merchant order number, the last insert is
        // the earliest row and that row is kept. Only readable expenses can be refunded here.
        for (qsizetype i = m_bill.transactions.size() - 1; i >= 0; --i) {
            const Transaction &t = m_bill.transactions.at(i);
            if (!readable(t) || t.flow != Flow::Expense) continue;
            if (!t.merchantOrderNumber.isEmpty()) byMerchantOrder.insert(t.merchantOrderNumber, i);
            // Keyed by counterparty and amount, so only a refund of the whole amount can match
            // this way; a partial refund needs the merchant order number.
            byCounterparty.insert({t.counterparty, t.amount.value()}, i);
        }
        QSet<qsizetype> taken;
        for (Transaction &refund : m_bill.transactions) {
            if (!readable(refund) || !isWeChatRefund(refund)) continue;
            // A merchant-order match ignores taken, so several partial refunds of one order all
            // book against it. The counterparty path skips taken purchases, so two equal refunds
            // find two different purchases.
            qsizetype purchase = refund.merchantOrderNumber.isEmpty()
                                     ? -1
                                     : byMerchantOrder.value(refund.merchantOrderNumber, -1);
            if (purchase < 0) {
                QList<qsizetype> candidates =
                    byCounterparty.values({refund.counterparty, refund.amount.value()});
                // QMultiHash returns its values in no particular order. Sorting makes the earliest
                // row win: candidates {7, 2} with 2 already taken picks 7.
                std::sort(candidates.begin(), candidates.end());
                for (qsizetype candidate : std::as_const(candidates)) {
                    if (!taken.contains(candidate)) {
                        purchase = candidate;
                        break;
                    }
                }
            }
            if (purchase >= 0) taken.insert(purchase);
            bookRefund(refund, purchase);
        }
        // A purchase refunded in part whose refund row is not in the file says how much in its status.
        static const QRegularExpression partly(
            QStringLiteral("^已退款[（(]\\s*[¥￥]?\\s*([0-9.,]+)\\s*[）)]$"));
        // Only purchases that no refund row reached are checked: refunded is still 0 and the row
        // is not itself a refund. A status that starts with 已退款 but does not fit the pattern, or a
        // number that does not parse, leaves the purchase as it is.
        for (Transaction &t : m_bill.transactions) {
            if (!readable(t) || t.refund || t.refunded.value() != 0 ||
                !t.status.startsWith(QStringLiteral("已退款")))
                continue;
            const QRegularExpressionMatch match = partly.match(t.status);
            if (!match.hasMatch()) continue;
            if (const std::optional<Cents> back = parseAmountCell(match.captured(1)).cents)
                t.refunded = *back;
        }
    }

    // Marks the row as a refund. With a purchase index it adds the refund's amount to that
    // purchase's refunded, capped at the purchase's amount. With -1 the refund becomes an orphan,
    // counted as income and New.
    void bookRefund(Transaction &refund, qsizetype purchase)
    {
        refund.refund = true;
        if (purchase < 0) {
            refund.orphanRefund = true;
            refund.flow = Flow::Income;
            refund.verdict = Verdict::New;
            refund.reason = QStringLiteral("退款的原交易不在这个文件中");
            return;
        }
        Transaction &original = m_bill.transactions[purchase];
        refund.verdict = Verdict::ClosedOrRefunded;
        // A purchase already closed by its status gets nothing added; the refund is only
        // explained, and netRefunds then leaves the purchase alone.
        if (original.verdict == Verdict::ClosedOrRefunded) {
            refund.reason = QStringLiteral("第%1行的原交易已全额退款").arg(original.row);
            return;
        }
        refund.reason = QStringLiteral("已从第%1行的原交易中扣除").arg(original.row);
        // The sum is taken as a CentsTotal and capped before it goes back into Cents. For example,
        // 60.00 already refunded plus a 50.00 refund on a 100.00 purchase is stored as 100.00.
        const CentsTotal total = original.refunded + refund.amount;
        original.refunded = Cents(qint64(std::min<WideCents>(total.cents(), original.amount.value())));
    }

    // A full refund closes the purchase and keeps its amount. A partial one lowers the amount and
    // says so in the reason and the remark. For example, amount 10000 cents with 3000 refunded
    // becomes 7000. said is built before the change, so it quotes the original amount.
    static void netRefunds(Transaction &purchase)
    {
        if (purchase.refunded.value() == 0 || purchase.verdict == Verdict::Unreadable || purchase.refund)
            return;
        if (purchase.refunded >= purchase.amount) {
            purchase.verdict = Verdict::ClosedOrRefunded;
            purchase.reason = QStringLiteral("已全额退款");
            return;
        }
        const QString said = QStringLiteral("已退款%1元，原金额%2元")
                                 .arg(purchase.refunded.plainText(), purchase.amount.plainText());
        purchase.amount = Cents(purchase.amount.value() - purchase.refunded.value());
        purchase.reason = said;
        purchase.suggestedRemark += QStringLiteral("（%1）").arg(said);
    }

    // Borrowed from the caller; the rows and the file name are read through it for the whole of
    // read().
    const Sheet &m_sheet;
    BillKind m_kind;
    Columns m_columns;
    Bill m_bill;
    // The EditSign values already noted.
    QSet<int> m_signsSeen;
    struct RemarkSlot {
        QString counterparty, goods, remark;
    };
    // The cache for remarkOf. Its fixed size keeps the memory the same for a bill of any length.
    std::array<RemarkSlot, 256> m_remarks;
};

// Only time, direction and amount are required; other fields may stay -1. Each missing one is
// named by the first name in its list, quoted, and the names are joined with no separator, for
// example “交易时间”“金额”.
void refuseMissing(const Sheet &sheet, BillKind kind, const Columns &columns)
{
    QStringList missing;
    for (Field needed : {Time, FlowField, Amount})
        if (columns[needed] < 0)
            missing.append(QStringLiteral("“%1”").arg(
                (kind == BillKind::Alipay ? alipayColumns() : weChatColumns()).at(needed).names.first()));
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("“%1”像是%2，但缺少%3列，无法导入。")
                           .arg(sheet.fileName, kindName(kind), missing.join(QString())));
}

// The row that names the most columns of a table: a header has a name in most of its cells.
int likelyHeaderRow(const Sheet &sheet)
{
    int best = -1;
    // Starts at 1, so a row needs at least two text cells that are neither an amount nor a time.
    // Ties keep the earlier row, and a sheet with no such row gives -1.
    qsizetype bestCells = 1;
    // Only the first 60 rows are considered.
    for (qsizetype row = 0; row < std::min<qsizetype>(sheet.rows.size(), 60); ++row) {
        const QStringList &cells = sheet.rows.at(row);
        const qsizetype named = std::count_if(cells.cbegin(), cells.cend(), [](const QString &cell) {
            return !cell.isEmpty() && !parseAmountCell(cell).cents && !parseTimeCell(cell).valid();
        });
        if (named > bestCells) {
            bestCells = named;
            best = int(row);
        }
    }
    return best;
}

} // namespace

QString kindName(BillKind kind)
{
    switch (kind) {
    case BillKind::Alipay:
        return QStringLiteral("支付宝账单");
    case BillKind::WeChat:
        return QStringLiteral("微信支付账单");
    case BillKind::Other:
        return QStringLiteral("其他表格");
    }
    // Reached only by a BillKind cast from an int outside the three values.
    return QString();
}

Bill readBill(const Sheet &sheet)
{
    // The header is found by its cells: the preambles' lengths changed over the years.
    int bestRow = -1;
    BillKind bestKind = BillKind::Other;
    Columns bestColumns{};
    // Starts at 3, so a row must place four fields or more to count as a header. The strict >
    // keeps the earlier row on a tie and, within one row, prefers Alipay over WeChat.
    int bestFound = 3;
    // Only the first 200 rows are searched, so a header further down is not found.
    for (qsizetype row = 0; row < std::min<qsizetype>(sheet.rows.size(), 200); ++row) {
        const QStringList &cells = sheet.rows.at(row);
        for (BillKind kind : {BillKind::Alipay, BillKind::WeChat}) {
            const Columns columns =
                findColumns(cells, kind == BillKind::Alipay ? alipayColumns() : weChatColumns());
            const int found = countFound(columns);
            if (found > bestFound) {
                bestFound = found;
                bestRow = int(row);
                bestKind = kind;
                bestColumns = columns;
            }
        }
    }
    if (bestRow >= 0) {
        // A header that lacks a needed column throws here instead of reading rows without a time,
        // direction or amount.
        refuseMissing(sheet, bestKind, bestColumns);
        return PaymentBillReader(sheet, bestKind, bestRow, bestColumns).read();
    }
    // No header was found. A sheet that still names an app in its first 40 rows is refused as that
    // app's bill instead of being offered for mapping.
    for (BillKind kind : {BillKind::Alipay, BillKind::WeChat}) {
        const QStringList words = kind == BillKind::Alipay ? QStringList{QStringLiteral("电子客户回单"),
                                                                         QStringLiteral("支付宝账户"),
                                                                         QStringLiteral("支付宝交易记录明细")}
                                                           : QStringList{QStringLiteral("微信支付账单明细")};
        if (preambleMentions(sheet, words))
            throw AppError(
                QStringLiteral("“%1”像是%2，但找不到它的表头行（交易时间、收/支、金额……），无法导入。")
                    .arg(sheet.fileName, kindName(kind)));
    }
    // Any other table: no transactions, the default kind Other, and the likely header row for the
    // window's mapping.
    Bill bill;
    bill.fileName = sheet.fileName;
    bill.headerRow = likelyHeaderRow(sheet);
    if (bill.headerRow >= 0) bill.header = sheet.rows.at(bill.headerRow);
    return bill;
}

// Checks the mapping, then reads every non-empty row below the header. Rows with an unreadable
// date or amount are kept as Unreadable with a reason instead of being dropped.
Bill readTable(const Sheet &sheet, const TableMapping &mapping)
{
    if (mapping.headerRow < 0 || mapping.headerRow >= sheet.rows.size())
        throw AppError(QStringLiteral("“%1”没有第%2行，请重新选择表头行。")
                           .arg(sheet.fileName)
                           .arg(mapping.headerRow + 1));
    if (mapping.date < 0) throw AppError(QStringLiteral("请选择日期所在的列。"));
    if (mapping.amount < 0 && mapping.income < 0 && mapping.expense < 0)
        throw AppError(QStringLiteral("请选择金额所在的列，或收入金额和支出金额的列。"));
    Bill bill;
    bill.kind = BillKind::Other;
    bill.fileName = sheet.fileName;
    bill.headerRow = mapping.headerRow;
    bill.header = sheet.rows.at(mapping.headerRow);
    for (qsizetype row = mapping.headerRow + 1; row < sheet.rows.size(); ++row) {
        const QStringList &cells = sheet.rows.at(row);
        if (isEmptyRow(cells)) continue;
        Transaction t;
        t.row = int(row + 1);
        t.item = sheet.cell(row, mapping.item);
        QStringList remarks;
        for (int column : mapping.remarks)
            remarks.append(sheet.cell(row, column));
        t.sourceRemark = joined(remarks, QStringLiteral(" "));
        t.suggestedRemark = t.sourceRemark;
        // Any cell of the row, not only the mapped ones, can mark the row as paid through a
        // payment app.
        t.viaPaymentApp = std::any_of(cells.cbegin(), cells.cend(), [](const QString &cell) {
            return cell.contains(QStringLiteral("财付通")) || cell.contains(QStringLiteral("支付宝"));
        });
        // Appended before the date and amount are read, so a row that fails stays in the list. The
        // checks below edit it through added and then continue.
        bill.transactions.append(t);
        Transaction &added = bill.transactions.last();

        const QString dateText = sheet.cell(row, mapping.date);
        const TimeCell time = parseTimeCell(dateText);
        added.date = time.date;
        added.time = time.time;
        if (!time.valid()) {
            added.verdict = Verdict::Unreadable;
            added.reason = QStringLiteral("日期“%1”无法识别").arg(dateText);
            continue;
        }
        std::optional<Cents> signedAmount;
        QString amountReason;
        // A mapped signed column wins over the income and expense pair.
        if (mapping.amount >= 0) {
            const AmountCell amount = parseAmountCell(sheet.cell(row, mapping.amount));
            signedAmount = amount.cents;
            amountReason = amount.reason;
        } else {
            const AmountCell income = parseAmountCell(sheet.cell(row, mapping.income));
            const AmountCell expense = parseAmountCell(sheet.cell(row, mapping.expense));
            // A zero in either column counts as empty, so statements that write 0.00 in the unused
            // column still read. Income "" and expense "12.30" give -1230 cents, an expense of
            // 12.30.
            const bool hasIncome = income.cents && income.cents->value() != 0;
            const bool hasExpense = expense.cents && expense.cents->value() != 0;
            if (hasIncome && hasExpense)
                amountReason = QStringLiteral("收入和支出两列都有金额");
            else if (hasIncome)
                signedAmount = Cents(std::abs(income.cents->value()));
            else if (hasExpense)
                signedAmount = Cents(-std::abs(expense.cents->value()));
            else
                amountReason = !income.reason.isEmpty() && !income.reason.startsWith(u"没有") ? income.reason
                               : !expense.reason.isEmpty()                                    ? expense.reason
                                                           : QStringLiteral("金额为0");
        }
        // A zero from a single signed column is refused here as well.
        if (!signedAmount || signedAmount->value() == 0) {
            added.verdict = Verdict::Unreadable;
            added.reason = signedAmount ? QStringLiteral("金额为0") : amountReason;
            continue;
        }
        // Stored positive; the sign only chooses the direction.
        added.amount = Cents(std::abs(signedAmount->value()));
        added.flow = signedAmount->value() < 0 ? Flow::Expense : Flow::Income;
        // A mapped direction column overrides the sign. A value in neither list makes the row
        // Neutral.
        if (mapping.flow >= 0) {
            const QString flow = sheet.cell(row, mapping.flow);
            added.flow = mapping.incomeValues.contains(flow)    ? Flow::Income
                         : mapping.expenseValues.contains(flow) ? Flow::Expense
                                                                : Flow::Neutral;
        }
        if (added.flow == Flow::Neutral) added.verdict = Verdict::Neutral;
    }
    return bill;
}

// Cells go through trimmedCell and trailing empty cells are dropped, so extra blank columns at the
// end do not change the signature; the order and text of the remaining cells do. The separator
// U+001F keeps {"ab","c"} apart from {"a","bc"}. The result is 64 hex characters.
QString headerSignature(const QStringList &header)
{
    QStringList cells;
    for (const QString &cell : header)
        cells.append(trimmedCell(cell));
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return QString::fromLatin1(
        QCryptographicHash::hash(cells.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace bills
