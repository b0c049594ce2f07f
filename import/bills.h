#pragma once

#include "base/cents.h"
#include "import/sheet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// Bills of the payment apps and bank statements as transactions, judged from the file alone.
// Whether an entry is already in the ledger, and which item it gets, is decided later by the store
// and the import window.
namespace bills
{

enum class BillKind {
    Alipay, // 支付宝账单
    WeChat, // 微信支付账单
    Other,  // 其他表格: a bank statement or any table whose columns the user maps
};

enum class Flow { Income, Expense, Neutral };

enum class Verdict {
    New,
    Neutral,          // 不计收支: moves between the user's own accounts
    ClosedOrRefunded, // 已关闭/已退款: no money left the account in the end
    Unreadable,       // the reason says what could not be read
};

struct Transaction {
    // The row's number in the table, from 1 (see Sheet::rows).
    int row = 0;
    QDate date;
    // Invalid when the file gives only the day.
    QTime time;
    Flow flow = Flow::Neutral;
    // Positive; for a partly refunded purchase what is left after the refunds.
    Cents amount;
    QString counterparty;
    QString goods;
    QString status;
    QString orderNumber;
    QString merchantOrderNumber;
    QString sourceRemark;
    // The file's own category (交易分类, 交易类型).
    QString category;
    // The item column a bank statement was mapped with.
    QString item;
    // "交易对方 · 商品说明", with what refunds took off.
    QString suggestedRemark;
    // A service fee the bill names for this transaction (a withdrawal's 服务费).
    Cents fee;
    Verdict verdict = Verdict::New;
    // Why the row is unreadable, closed or neutral beyond its status, or what refunds did to it.
    QString reason;
    // A refund row of the bill; an orphan one's purchase is not in this file (it may be in the
    // ledger), so it counts as income until the user books it against the purchase.
    bool refund = false;
    bool orphanRefund = false;
    // What the file's refunds took off this purchase.
    Cents refunded;
    // A bank row paid through Alipay or WeChat Pay (财付通): the same money may be in their bills.
    bool viaPaymentApp = false;
};

struct Bill {
    BillKind kind = BillKind::Other;
    QString fileName;
    // Index into the sheet's rows of the header row; for another table the row that looks most
    // like one, or -1.
    int headerRow = -1;
    QStringList header;
    QList<Transaction> transactions;
    // The file seems re-saved by a spreadsheet program (another encoding, reformatted dates or
    // amounts); it was read all the same, notes say what was seen.
    bool seemsEdited = false;
    QStringList notes;
};

// Alipay and WeChat Pay bills read into transactions; any other table comes back as BillKind::Other
// with no transactions and its likely header row, to be mapped by the user and read by readTable.
// Throws AppError for a payment-app bill that lacks a needed column (naming it), or none of whose
// rows could be read.
Bill readBill(const Sheet &sheet);

// How the user mapped the columns of another table; columns are indexes into the header row.
struct TableMapping {
    int headerRow = 0;
    int date = -1;
    // One signed column (negative: expense), or one column each for income and expense.
    int amount = -1;
    int income = -1;
    int expense = -1;
    int item = -1;
    // Joined with blanks into the remark.
    QList<int> remarks;
    // A column naming the direction, with the values that mean income and expense; others are
    // neutral. It decides over the amount's sign.
    int flow = -1;
    QStringList incomeValues;
    QStringList expenseValues;
};

// Another table read by its mapping. Rows whose date does not parse (summary lines such as 人民币合计)
// become unreadable rows with the reason. Throws AppError for a mapping without a date or amount
// column or a header row beyond the file.
Bill readTable(const Sheet &sheet, const TableMapping &mapping);

// The same for the same columns in the same places, whatever the file's rows: to remember a
// mapping by.
QString headerSignature(const QStringList &header);

// What the kinds are called in the window.
QString kindName(BillKind kind);

} // namespace bills
