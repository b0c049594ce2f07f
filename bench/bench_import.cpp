/*
 * Generates synthetic Alipay and WeChat Pay bills once a process (a GB18030 CSV, a UTF-8 CSV with
 * a byte-order mark and an .xlsx workbook, all in a temporary folder), then registers benchmarks
 * that time the program's own path beside a bare path on the same sqlite3 connection. The
 * program's path reads with readSheet and readBill, judges rows with ImportStore::classify, stores
 * with storeBatch or shows rows in the import window; the bare path splits the files by hand and
 * queries through the C API. Each timed lambda returns its seconds, or -1.0 when the rows read or
 * stored differ from what was generated. The store pair deletes its batch again after every run
 * and checks the ledger's count and highest id against what setUp recorded, so repetitions leave
 * the ledger as it was. printSummary prints those medians against their bare medians and targets,
 * then the peak-memory notes of the large bill.
 */
#include "bench/bench_import.h"

#include "app/mainwindow.h"
#include "app/program.h"
#include "base/cents.h"
#include "base/dates.h"
#include "bench/bench_screens.h"
#include "bench/benchsupport.h"
#include "import/bills.h"
#include "import/importwindow.h"
#include "import/previewmodel.h"
#include "import/sheet.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <minizip/unzip.h>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <xlsxwriter.h>

namespace benchimport
{
namespace
{

using namespace benchsupport;

// Rows across the year's three files: files() splits them 2500 Alipay, 1250 WeChat CSV and 1250
// WeChat workbook.
constexpr int kYearRows = 5000;
constexpr int kLargeRows = 100000;

// One row of a generated bill, whatever the file it goes into.
struct BillRow {
    // Kept in UTC; the CSVs print it as "yyyy-MM-dd HH:mm:ss" and the workbook as a date serial.
    QDateTime time;
    QString category, counterparty, goods, flow;
    // The amount in cents, always positive here; the writers turn it into text with
    // Cents::plainText or into a number with toAmount.
    qint64 cents = 0;
    QString status, order, merchantOrder, remark;
};

// kShops, kGoods and kCategories are parallel by index: one random shop index picks all three, so
// a shop always sells the same goods under the same category.
const QStringList kShops = {QStringLiteral("示例餐馆"),   QStringLiteral("示例超市"),
                            QStringLiteral("示例咖啡"),   QStringLiteral("示例面包房"),
                            QStringLiteral("示例书店"),   QStringLiteral("示例药房"),
                            QStringLiteral("示例水果店"), QStringLiteral("示例加油站"),
                            QStringLiteral("示例影院"),   QStringLiteral("示例便利店")};
const QStringList kGoods = {QStringLiteral("午餐"),       QStringLiteral("纸巾和洗衣液"),
                            QStringLiteral("拿铁"),       QStringLiteral("吐司"),
                            QStringLiteral("旧书两本"),   QStringLiteral("感冒药"),
                            QStringLiteral("苹果"),       QStringLiteral("92号汽油"),
                            QStringLiteral("电影票两张"), QStringLiteral("矿泉水")};
const QStringList kCategories = {QStringLiteral("餐饮美食"), QStringLiteral("日用百货"),
                                 QStringLiteral("餐饮美食"), QStringLiteral("餐饮美食"),
                                 QStringLiteral("文化休闲"), QStringLiteral("医疗健康"),
                                 QStringLiteral("日用百货"), QStringLiteral("交通出行"),
                                 QStringLiteral("文化休闲"), QStringLiteral("日用百货")};

// rows payments spread over the days from firstDay to lastDay in order, each a purchase at one of
// the shops that make turns into the bill's own row, appending it with the rows that go with it.
template <typename Make>
QList<BillRow> payments(int rows, QDate firstDay, QDate lastDay, unsigned seed, Make make)
{
    // Seeded, so the same seed writes the same bill on every run.
    std::mt19937 random(seed);
    QList<BillRow> out;
    // make may append a purchase and its refund on the same turn, so out can reach rows + 1 before
    // the final resize.
    out.reserve(rows + 1);
    // Days counted inclusively: 2020-01-01 to 2020-12-31 gives 366.
    const qint64 span = firstDay.daysTo(lastDay) + 1;
    const QDateTime first(firstDay, QTime(0, 0), Qt::UTC);
    // Runs on out.size() rather than i, because a turn appends one row or two; i is the turn index
    // that make uses for its modulo patterns and order numbers.
    for (int i = 0; out.size() < rows; ++i) {
        BillRow row;
        // Spreads rows evenly over the span, then adds up to 3599 s of jitter. With 2500 rows over
        // 366 days, the row at position 1000 starts at 1000 * 366 * 86400 / 2500 = 12,648,960 s,
        // about day 146.4; qint64 keeps even 100,000 * 366 * 86400 from overflowing.
        row.time = first.addSecs(qint64(out.size()) * span * 86400 / rows + qint64(random() % 3600));
        const int shop = int(random() % kShops.size());
        row.category = kCategories.at(shop);
        row.counterparty = kShops.at(shop);
        row.goods = kGoods.at(shop);
        row.flow = QStringLiteral("支出");
        // Amounts from 100 to 30,099 cents, that is 1.00 to 300.99 yuan.
        row.cents = 100 + qint64(random() % 30000);
        // make gets a copy of the row and decides what to append to out.
        make(i, row, out);
    }
    // Trims a refund appended on the last turn, so the bill has exactly rows rows.
    out.resize(rows);
    return out;
}

// A year of Alipay: among the purchases income, moves between the user's own accounts, purchases
// closed with their refund, partial refunds.
QList<BillRow> alipayRows(int rows, int year, unsigned seed)
{
    // Turn patterns: i % 17 == 3 is an income transfer, i % 23 == 5 a neutral move to 余额宝 (the 17
    // check wins when both hold), i % 41 == 7 a closed purchase with a full refund, i % 97 == 11 a
    // partial refund.
    return payments(rows, QDate(year, 1, 1), QDate(year, 12, 31), seed,
                    [](int i, BillRow row, QList<BillRow> &out) {
                        row.status = QStringLiteral("交易成功");
                        // Order number as the day, a fixed middle part, then i padded to ten
                        // digits; turn 42 on 2020-03-05 gives "20200305220014" followed by
                        // "0000000042".
                        row.order = QStringLiteral("%1220014%2")
                                        .arg(row.time.toString(QStringLiteral("yyyyMMdd")))
                                        .arg(i, 10, 10, QLatin1Char('0'));
                        row.merchantOrder = QStringLiteral("T%1").arg(i, 12, 10, QLatin1Char('0'));
                        if (i % 17 == 3) {
                            row.category = QStringLiteral("转账红包");
                            row.counterparty = QStringLiteral("测试朋友");
                            row.goods = QStringLiteral("还钱");
                            row.flow = QStringLiteral("收入");
                            // An income transfer carries no merchant order number.
                            row.merchantOrder.clear();
                        } else if (i % 23 == 5) {
                            row.category = QStringLiteral("投资理财");
                            row.counterparty = QStringLiteral("余额宝");
                            row.goods = QStringLiteral("余额宝-自动转入");
                            row.flow = QStringLiteral("不计收支");
                        }
                        // Both closed and partly add a refund row; only closed also marks the
                        // original row as closed.
                        const bool closed = i % 41 == 7, partly = i % 97 == 11;
                        if (closed) row.status = QStringLiteral("交易关闭");
                        out.append(row);
                        if (closed || partly) {
                            // The refund comes 600 s after its purchase. It keeps the purchase's
                            // shop and merchant order, and its order number gets a "_R001" suffix,
                            // so it stays distinct from the purchase.
                            row.time = row.time.addSecs(600);
                            row.category = QStringLiteral("退款");
                            row.goods = QStringLiteral("退款-") + row.goods;
                            row.flow = QStringLiteral("不计收支");
                            row.status = QStringLiteral("退款成功");
                            row.order += QStringLiteral("_R001");
                            // Integer halving, so odd amounts round down: 12345 cents refunds
                            // 6172.
                            if (partly) row.cents /= 2;
                            out.append(row);
                        }
                    });
}

// WeChat Pay from first to last: transfers received, withdrawals with their fee, purchases
// refunded in full with their refund row.
QList<BillRow> weChatRows(int rows, QDate firstDay, QDate lastDay, unsigned seed)
{
    // Turn patterns: i % 19 == 2 is a transfer received, i % 29 == 4 a withdrawal with no goods or
    // flow and a fee remark (the 19 check wins when both hold), i % 37 == 9 a purchase refunded in
    // full.
    return payments(rows, firstDay, lastDay, seed, [](int i, BillRow row, QList<BillRow> &out) {
        row.category = QStringLiteral("商户消费");
        row.status = QStringLiteral("支付成功");
        // "42000", the day, then i padded to twelve digits; the refund row rewrites only the first
        // five characters.
        row.order = QStringLiteral("42000%1%2")
                        .arg(row.time.toString(QStringLiteral("yyyyMMdd")))
                        .arg(i, 12, 10, QLatin1Char('0'));
        row.merchantOrder = QStringLiteral("%1").arg(i, 14, 10, QLatin1Char('0'));
        if (i % 19 == 2) {
            row.category = QStringLiteral("转账");
            row.counterparty = QStringLiteral("测试朋友");
            row.goods.clear();
            row.flow = QStringLiteral("收入");
            row.status = QStringLiteral("已存入零钱");
            row.merchantOrder.clear();
        } else if (i % 29 == 4) {
            row.category = QStringLiteral("零钱提现");
            row.counterparty = QStringLiteral("示例银行(1234)");
            row.goods.clear();
            // Empty goods and flow are written as "/" by the writers through orSlash; bareRead
            // then binds such a row as an expense.
            row.flow.clear();
            row.status = QStringLiteral("提现已到账");
            row.merchantOrder.clear();
            row.remark = QStringLiteral("服务费¥0.10");
        }
        const bool refunded = i % 37 == 9;
        if (refunded) row.status = QStringLiteral("已全额退款");
        out.append(row);
        if (refunded) {
            // The refund row comes 900 s later, keeps the amount and shop and takes "50300" in
            // place of "42000", so it never shares the purchase's order number.
            row.time = row.time.addSecs(900);
            row.category = QStringLiteral("商户消费-退款");
            row.flow = QStringLiteral("收入");
            row.order = QStringLiteral("50300") + row.order.mid(5);
            out.append(row);
        }
    });
}

// The WeChat writers put "/" in every empty cell, as the export does.
QString orSlash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("/") : text;
}

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Throws on a failed open or a short write; the file closes when QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeAlipayCsv(const QString &path, const QList<BillRow> &rows)
{
    QStringList lines = {
        QStringLiteral(
            "------------------------------------------------------------------------------------"),
        QStringLiteral("导出信息："),
        QStringLiteral("姓名：测试用户"),
        QStringLiteral("支付宝账户：user***@example.com"),
        QStringLiteral("起始时间：[%1]    终止时间：[%2]")
            .arg(timeText(rows.first().time), timeText(rows.last().time)),
        QStringLiteral("导出交易类型：[全部]"),
        QStringLiteral("导出时间：[%1]").arg(timeText(rows.last().time.addDays(1))),
        QStringLiteral("共%1笔记录").arg(rows.size()),
        QStringLiteral("收入：0笔 0.00元"),
        QStringLiteral("支出：0笔 0.00元"),
        QStringLiteral("不计收支：0笔 0.00元"),
        QString(),
        QStringLiteral("特别提示："),
        QStringLiteral("1.本回单内容可表明账户受理了用户的支付申请，不代表实际到账。"),
        QStringLiteral("2.本回单仅供参考，如有疑问请联系客服。"),
        QString(),
        QStringLiteral("------------------------示例网络技术有限公司  电子客户回单------------------------"),
        QStringLiteral(
            "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
            "商家订单号,备注,"),
    };
    // Reserves room for one line per row after the preamble and header.
    lines.reserve(lines.size() + rows.size());
    // Each row has 13 cells, like the header with its trailing comma: an empty account cell, "余额"
    // as payment method, and a tab after both order numbers. splitCsv's trimming drops those tabs
    // again.
    for (const BillRow &row : rows)
        lines.append(QStringLiteral("%1,%2,%3,,%4,%5,%6,余额,%7,%8\t,%9\t,,")
                         .arg(timeText(row.time), row.category, row.counterparty, row.goods, row.flow,
                              Cents(row.cents).plainText(), row.status, row.order, row.merchantOrder));
    // The Alipay bill is GB18030 with CRLF line ends; bareRead decodes it with the same codec, and
    // splitCsv's trim removes the '\r'.
    QStringEncoder encoder("GB18030");
    writeFile(path, encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// Eleven columns; writeWeChatWorkbook splits this same text for its header row, so the CSV and the
// workbook agree.
const QString kWeChatHeader =
    QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注");

// Sixteen lines, so the header sits on the 17th line of the CSV and on row 17 of the workbook.
QStringList weChatPreamble(const QList<BillRow> &rows)
{
    return {
        QStringLiteral("微信支付账单明细"),
        QStringLiteral("微信昵称：[示例用户]"),
        QStringLiteral("起始时间：[%1] 终止时间：[%2]")
            .arg(timeText(rows.first().time), timeText(rows.last().time)),
        QStringLiteral("导出类型：[全部]"),
        QStringLiteral("导出时间：[%1]").arg(timeText(rows.last().time.addDays(1))),
        QString(),
        QStringLiteral("共%1笔记录").arg(rows.size()),
        QStringLiteral("收入：0笔 0.00元"),
        QStringLiteral("支出：0笔 0.00元"),
        QStringLiteral("中性交易：0笔 0.00元"),
        QStringLiteral("注："),
        QStringLiteral("1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易"),
        QStringLiteral("2. 本明细仅展示当前账单中的交易，不包括已删除的记录"),
        QStringLiteral("3. 本明细仅供个人对账使用"),
        QString(),
        QStringLiteral("----------------------微信支付账单明细列表--------------------"),
    };
}

// Every preamble line is padded with ten commas to the header's eleven cells. splitCsv then drops
// these lines by their time cell, not by their cell count.
void writeWeChatCsv(const QString &path, const QList<BillRow> &rows)
{
    QStringList lines;
    for (const QString &line : weChatPreamble(rows))
        lines.append(line + QStringLiteral(",,,,,,,,,,"));
    lines.append(kWeChatHeader);
    for (const BillRow &row : rows)
        lines.append(QStringLiteral("%1,%2,%3,%4,%5,¥%6,零钱,%7,%8\t,%9\t,%10")
                         .arg(timeText(row.time), row.category, row.counterparty, orSlash(row.goods),
                              orSlash(row.flow), Cents(row.cents).plainText(), row.status, row.order,
                              orSlash(row.merchantOrder), orSlash(row.remark)));
    // UTF-8 with its byte-order mark and LF line ends.
    writeFile(path, QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\n")).toUtf8() + '\n');
}

// As the export lays it out: the preamble in column A, the header on row 17, times as dates with a
// date format and amounts as numbers with a currency format.
void writeWeChatWorkbook(const QString &path, const QList<BillRow> &rows)
{
    // libxlsxwriter builds the workbook in memory; nothing reaches the file until workbook_close.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) throw std::runtime_error("cannot create " + path.toStdString());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_format *moneyFormat = workbook_add_format(book);
    format_set_num_format(moneyFormat, "\"¥\"#,##0.00");
    // Zero-based row index: the preamble takes rows 0 to 15, the header row 16, data from 17.
    lxw_row_t at = 0;
    for (const QString &line : weChatPreamble(rows)) {
        // Empty preamble lines leave an empty row, so every later row keeps its place.
        if (!line.isEmpty()) worksheet_write_string(sheet, at, 0, line.toUtf8().constData(), nullptr);
        ++at;
    }
    const QStringList header = kWeChatHeader.split(QLatin1Char(','));
    for (int column = 0; column < header.size(); ++column)
        worksheet_write_string(sheet, at, lxw_col_t(column), header.at(column).toUtf8().constData(), nullptr);
    ++at;
    for (const BillRow &row : rows) {
        const QDate day = row.time.date();
        const QTime time = row.time.time();
        // Built from the UTC fields of the time as they stand, so the sheet shows the same clock
        // time as the CSVs.
        lxw_datetime when = {day.year(),  day.month(),   day.day(),
                             time.hour(), time.minute(), double(time.second())};
        worksheet_write_datetime(sheet, at, 0, &when, timeFormat);
        // These texts go to columns 1 to 10. Index 4 is the amount column, which is skipped here
        // and written as a number below.
        const QStringList texts = {row.category,       row.counterparty, orSlash(row.goods),
                                   orSlash(row.flow),  QString(),        QStringLiteral("零钱"),
                                   row.status,         row.order,        orSlash(row.merchantOrder),
                                   orSlash(row.remark)};
        for (int column = 0; column < texts.size(); ++column)
            if (column != 4)
                worksheet_write_string(sheet, at, lxw_col_t(column + 1),
                                       texts.at(column).toUtf8().constData(), nullptr);
        // Column 5 holds a number in yuan with the currency format, not text; splitWorkbook reads
        // its raw <v> value.
        worksheet_write_number(sheet, at, 5, Cents(row.cents).toAmount(), moneyFormat);
        ++at;
    }
    // workbook_close writes the file and frees the workbook, also when it fails.
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path.toStdString());
}

enum class FileKind { AlipayCsv, WeChatCsv, WeChatWorkbook };

struct BillFile {
    QString path;
    FileKind kind;
    // The rows the generator was asked for, which is exactly the data rows in the file.
    int rows;
};

// The generated bills, written once a process into a folder of their own.
struct Files {
    // The folder and every bill in it are deleted when Files is destroyed, at process exit for the
    // static below.
    QTemporaryDir folder;
    QList<BillFile> year;
    BillFile large;
};

const Files &files()
{
    // Built on the first call only. If the lambda throws, the static stays unset and a later call
    // tries again.
    static const std::unique_ptr<Files> made = [] {
        auto f = std::make_unique<Files>();
        if (!f->folder.isValid()) throw std::runtime_error("no folder for the generated bills");
        // Half the year's rows from Alipay; WeChat Pay's half as CSV until June and as a workbook
        // since, as its export changed in the middle of a year.
        constexpr int year = 2020;
        // 2500, 1250 and 5000 - 2500 - 1250 = 1250 rows.
        const int alipay = kYearRows / 2, weChat = kYearRows / 4;
        f->year = {{f->folder.filePath(QStringLiteral("alipay-2020.csv")), FileKind::AlipayCsv, alipay},
                   {f->folder.filePath(QStringLiteral("wechat-2020-1.csv")), FileKind::WeChatCsv, weChat},
                   {f->folder.filePath(QStringLiteral("wechat-2020-2.xlsx")), FileKind::WeChatWorkbook,
                    kYearRows - alipay - weChat}};
        // Seeds 1 to 4 differ, so no two files share their shop and amount sequences.
        writeAlipayCsv(f->year[0].path, alipayRows(alipay, year, 1));
        writeWeChatCsv(f->year[1].path, weChatRows(weChat, QDate(year, 1, 1), QDate(year, 6, 30), 2));
        writeWeChatWorkbook(f->year[2].path,
                            weChatRows(f->year[2].rows, QDate(year, 7, 1), QDate(year, 12, 31), 3));
        f->large = {f->folder.filePath(QStringLiteral("alipay-large.csv")), FileKind::AlipayCsv, kLargeRows};
        // One year of a busy shop's account: ~270 rows a day, every day compared with the ledger.
        writeAlipayCsv(f->large.path, alipayRows(kLargeRows, 2015, 4));
        return f;
    }();
    return *made;
}

// The rows of a bill as the window hands them to the ledger: those the file leaves new.
QList<ImportRow> ledgerRows(const bills::Bill &bill, bool all)
{
    QList<ImportRow> rows;
    rows.reserve(bill.transactions.size());
    for (const bills::Transaction &t : bill.transactions) {
        if (!all && (t.verdict != bills::Verdict::New || t.flow == bills::Flow::Neutral)) continue;
        ImportRow row;
        row.type = t.flow == bills::Flow::Income ? Income : Expense;
        row.date = t.date;
        row.item = QStringLiteral("其他");
        row.amount = t.amount;
        row.remark = t.suggestedRemark;
        row.orderNumber = t.orderNumber;
        rows.append(row);
    }
    return rows;
}

// The program's reading of one file up to the ledger's verdicts; the rows read, or -1 when a
// verdict is wrong (the ledger holds no import, so no row can be a repeat).
int readAndClassify(ImportStore &imports, int user, const BillFile &file)
{
    // Returns the bill's full transaction count, not just the rows sent to classify, so the caller
    // can compare it with yearTransactions.
    const bills::Sheet sheet = bills::readSheet(file.path);
    const bills::Bill bill = bills::readBill(sheet);
    const QList<ImportRow> rows = ledgerRows(bill, false);
    // storedKind maps the bill's kind onto the kind the store keys its order numbers by.
    const QList<RowMatch> matches = imports.classify(user, storedKind(bill.kind), rows);
    for (const RowMatch &match : matches)
        if (match.status == Duplicate::Repeated) return -1;
    // classify must give one match per row; a shorter or longer answer also fails.
    return matches.size() == rows.size() ? int(bill.transactions.size()) : -1;
}

sqlite3_stmt *prepared(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // stmt stays null when the prepare fails; check is handed the result code and the SQL text.
    check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
    return stmt;
}

// Statements of the program's own connection, prepared outside the timing and finalized before
// anything else may close the connection.
class Statements
{
public:
    explicit Statements(sqlite3 *db, std::initializer_list<const char *> sql) : m_db(db)
    {
        for (const char *text : sql)
            m_stmts.push_back(prepared(db, text));
    }
    ~Statements()
    {
        for (sqlite3_stmt *stmt : m_stmts)
            sqlite3_finalize(stmt);
    }
    Statements(const Statements &) = delete;
    Statements &operator=(const Statements &) = delete;
    sqlite3_stmt *operator[](size_t i) const { return m_stmts[i]; }
    // Steps a statement to its end (or its first row) and makes it ready again; true when it had one.
    bool run(size_t i)
    {
        sqlite3_stmt *stmt = m_stmts[i];
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) check(m_db, rc, sqlite3_sql(stmt));
        return rc == SQLITE_ROW;
    }

private:
    sqlite3 *m_db;
    std::vector<sqlite3_stmt *> m_stmts;
};

// What the floor takes of a row: the cells a verdict needs.
struct BareRow {
    QString time, flow, amount, order;
};

// Splits text into lines and cells with the least work that still sees every cell, and keeps the
// cells of the columns named.
void splitCsv(QStringView text, int timeColumn, int flowColumn, int amountColumn, int orderColumn,
              int headerCells, std::vector<BareRow> &rows)
{
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) lineEnd = text.size();
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);
        // Past the newline; a last line without one ends at text.size().
        lineStart = lineEnd + 1;
        BareRow row;
        int column = 0;
        qsizetype cellStart = 0;
        // i reaching line.size() closes the last cell of a line.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != u',') continue;
            // Trimming removes the tab after the order numbers and the '\r' of CRLF lines.
            const QStringView cell = line.mid(cellStart, i - cellStart).trimmed();
            if (column == timeColumn) row.time = cell.toString();
            if (column == flowColumn) row.flow = cell.toString();
            if (column == amountColumn) row.amount = cell.toString();
            if (column == orderColumn) row.order = cell.toString();
            ++column;
            cellStart = i + 1;
        }
        if (column >= headerCells && row.time.size() == 19 && row.time[0].isDigit()) rows.push_back(row);
    }
}

// The workbook's shared strings and first sheet inflated and tokenized once.
void splitWorkbook(const QString &path, std::vector<BareRow> &rows)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) throw std::runtime_error("cannot open the workbook");
    // The 1 asks for a case-sensitive name match; a missing member or one that cannot be opened
    // throws. The member is read in 64 KiB chunks.
    const auto inflate = [zip](const char *member) {
        QByteArray bytes;
        if (unzLocateFile(zip, member, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
            throw std::runtime_error(std::string("no ") + member);
        char chunk[65536];
        int got;
        while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, got);
        unzCloseCurrentFile(zip);
        return bytes;
    };
    const QByteArray strings = inflate("xl/sharedStrings.xml");
    const QByteArray sheet = inflate("xl/worksheets/sheet1.xml");
    // Both members are in memory, so the archive closes before any parsing.
    unzClose(zip);
    QStringList shared;
    QXmlStreamReader xml(strings);
    // Shared strings are indexed by the order of their <t> elements.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
            shared.append(xml.readElementText());
    // clear() resets the reader so the same object can parse the sheet.
    xml.clear();
    xml.addData(sheet);
    BareRow row;
    int column = 0;
    bool sharedCell = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"row") {
                row = BareRow();
                // -1, so the row's first <c> becomes column 0.
                column = -1;
            } else if (xml.name() == u"c") {
                ++column;
                // t="s" marks the <v> value as an index into the shared strings; shared.value
                // gives an empty string for an index out of range.
                sharedCell = xml.attributes().value(QStringLiteral("t")) == u"s";
            } else if (xml.name() == u"v") {
                const QString value = xml.readElementText();
                const QString text = sharedCell ? shared.value(value.toInt()) : value;
                if (column == 0) row.time = text;
                if (column == 4) row.flow = text;
                if (column == 5) row.amount = text;
                if (column == 8) row.order = text;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row" && !row.amount.isEmpty() &&
                   !row.time.isEmpty() && row.time[0].isDigit()) {
            // A date serial: its whole days, as the program turns it into a day.
            if (!row.time.contains(u'-'))
                row.time = QDate(1899, 12, 30)
                               .addDays(row.time.section(u'.', 0, 0).toLongLong())
                               .toString(Qt::ISODate);
            rows.push_back(row);
        }
    }
}

// An amount's cents by a minimal loop over its digits (the floor reads what the file writes:
// digits, one point, two decimals; a yen sign and separators skipped).
qint64 bareCents(const QString &amount)
{
    qint64 cents = 0;
    int decimals = -1;
    for (QChar c : amount) {
        if (c == u'.') {
            decimals = 0;
        } else if (c.isDigit() && decimals < 2) {
            cents = cents * 10 + c.digitValue();
            if (decimals >= 0) ++decimals;
        }
    }
    for (int d = std::max(decimals, 0); d < 2; ++d)
        cents *= 10;
    return cents;
}

// The floor of reading a file up to its verdicts: decoding and splitting it, and for each row the
// index look-ups of its order number (imported entries, orders imported before) and of an entry of
// its day, type and amount, in one read transaction. Returns the rows seen. Preparing its three statements
// takes microseconds: they are prepared here, so that nothing outlives a call on the program's connection.
int bareRead(sqlite3 *db, int user, const BillFile &file)
{
    // Five statements by index: 0 and 1 look up the order number, 2 looks for a matching entry, 3
    // is BEGIN, 4 is COMMIT.
    Statements q(db, {"SELECT listid FROM qinghe_import_entries WHERE kind = ? AND ordernumber = ?",
                      "SELECT 1 FROM qinghe_import_orders WHERE userid = ? AND kind = ? AND ordernumber = ?",
                      "SELECT listid FROM listgd WHERE userid = ? AND thedate = ? AND listtype = ?"
                      " AND themoney = ? LIMIT 1",
                      "BEGIN", "COMMIT"});
    std::vector<BareRow> rows;
    if (file.kind == FileKind::WeChatWorkbook) {
        splitWorkbook(file.path, rows);
    } else {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the bill");
        const QByteArray bytes = in.readAll();
        // Alipay CSVs are GB18030 and WeChat CSVs UTF-8; the UTF-8 decoder drops the leading
        // byte-order mark.
        QStringDecoder decoder(file.kind == FileKind::AlipayCsv ? "GB18030" : "UTF-8",
                               QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // Column numbers follow the two headers: Alipay has time 0, flow 5, amount 6, order 9 and
        // 13 cells; WeChat has time 0, flow 4, amount 5, order 8 and 11 cells.
        if (file.kind == FileKind::AlipayCsv)
            splitCsv(text, 0, 5, 6, 9, 12, rows);
        else
            splitCsv(text, 0, 4, 5, 8, 11, rows);
    }
    // The workbook counts as WeChat here too.
    const int kind = int(file.kind == FileKind::AlipayCsv ? ImportKind::Alipay : ImportKind::WeChat);
    // One read transaction: the file's lock taken once for all the look-ups.
    q.run(3);
    for (const BareRow &row : rows) {
        const QByteArray order = row.order.toUtf8();
        // The first ten characters are the date, from a CSV time as from a converted workbook
        // serial.
        const QByteArray day = QStringView(row.time).left(10).toUtf8();
        sqlite3_bind_int(q[0], 1, kind);
        // SQLITE_STATIC needs the bytes to outlast the step; order and day live through this
        // turn's runs, and the next turn rebinds before it steps.
        sqlite3_bind_text(q[0], 2, order.constData(), int(order.size()), SQLITE_STATIC);
        bool repeated = q.run(0);
        sqlite3_bind_int(q[1], 1, user);
        sqlite3_bind_int(q[1], 2, kind);
        sqlite3_bind_text(q[1], 3, order.constData(), int(order.size()), SQLITE_STATIC);
        // run(1) is called before the ||, so both order look-ups always run whatever the first
        // found.
        repeated = q.run(1) || repeated;
        sqlite3_bind_int(q[2], 1, user);
        sqlite3_bind_text(q[2], 2, day.constData(), int(day.size()), SQLITE_STATIC);
        // Only "收入" counts as income; "支出", "不计收支" and "/" are looked up as expenses.
        sqlite3_bind_int(q[2], 3, row.flow == u"收入" ? Income : Expense);
        // Bound as a double in yuan, as themoney is queried in statement 2.
        sqlite3_bind_double(q[2], 4, Cents(bareCents(row.amount)).toAmount());
        // run(2) is likewise evaluated before the ||, so every row does all three look-ups;
        // DoNotOptimize keeps the verdict from being thrown away.
        benchmark::DoNotOptimize(q.run(2) || repeated);
    }
    // COMMIT closes the read transaction that run(3) opened.
    q.run(4);
    return int(rows.size());
}

// Opens the file in the import window and waits until its rows are shown; the window is gone again
// when this returns. The rows shown, or -1 when the window failed.
int showInWindow(Program &program, const BillFile &file)
{
    // The window is a TFormImport on the program's context and import store, with the main window
    // as its parent; the unique_ptr destroys it on return.
    auto window = std::make_unique<TFormImport>(program.context, program.imports, program.Form1.get());
    window->openFile(file.path);
    window->show();
    // Two passes of the event loop before the count is read. A window that is not visible by then
    // counts as a failure.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return window->isVisible() ? window->previewModel()->rowCount() : -1;
}

// What the year's bills hold, counted by reading them once, untimed.
int yearTransactions()
{
    // Counted once a process, outside any timing; both the parse pair and the window benchmark
    // compare against this total.
    static const int rows = [] {
        int sum = 0;
        for (const BillFile &file : files().year)
            sum += int(bills::readBill(bills::readSheet(file.path)).transactions.size());
        return sum;
    }();
    return rows;
}

// One store of peak-memory notes for the process, filled by the large-bill benchmarks and printed
// by printSummary.
MemoryNotes &memoryNotes()
{
    static MemoryNotes notes;
    return notes;
}

// The ids the store would give the next count entries: the free ranges first, then above the
// highest id.
std::vector<int> freeIds(sqlite3 *db, int count)
{
    Statements q(
        db, {"SELECT lo, hi FROM listgd_gaps WHERE lo >= 1 ORDER BY lo", "SELECT max(listid) FROM listgd"});
    std::vector<int> ids;
    while (int(ids.size()) < count && sqlite3_step(q[0]) == SQLITE_ROW)
        for (sqlite3_int64 id = sqlite3_column_int64(q[0], 0);
             id <= sqlite3_column_int64(q[0], 1) && int(ids.size()) < count; ++id)
            ids.push_back(int(id));
    // Reset so the statement holds no read lock while the second query runs.
    sqlite3_reset(q[0]);
    check(db, sqlite3_step(q[1]), "highest id");
    for (sqlite3_int64 id = sqlite3_column_int64(q[1], 0) + 1; int(ids.size()) < count; ++id)
        ids.push_back(int(id));
    sqlite3_reset(q[1]);
    return ids;
}

// The bare import: the same rows, batch record and order numbers written under the same ids in
// one transaction through the C API, on the program's connection.
double bareStore(sqlite3 *db, int user, const ImportBatch &batch, int batchId)
{
    const std::vector<int> ids = freeIds(db, int(batch.rows.size()));
    struct Texts {
        QByteArray date, item, remark, order;
    };
    std::vector<Texts> texts;
    texts.reserve(batch.rows.size());
    for (const ImportRow &row : batch.rows)
        texts.push_back({dates::toSql(row.date).toUtf8(), row.item.toUtf8(), row.remark.toUtf8(),
                         row.orderNumber.toUtf8()});
    // The import time as local ISO text, taken once for the batch record.
    const QByteArray at = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
    const QByteArray fileName = batch.fileName.toUtf8();
    Statements q(db,
                 {"BEGIN IMMEDIATE", "COMMIT",
                  "INSERT INTO qinghe_import_batches(batchid, userid, importedat, filename, kind, entrycount,"
                  " skippedcount) VALUES(?, ?, ?, ?, ?, ?, ?)",
                  "INSERT INTO listgd(listid, listtype, userid, thedate, theitem, themoney, theexp)"
                  " VALUES(?, ?, ?, ?, ?, ?, ?)",
                  "INSERT INTO qinghe_import_entries(listid, batchid, kind, ordernumber) VALUES(?, ?, ?, ?)",
                  "INSERT OR IGNORE INTO qinghe_import_orders(userid, kind, ordernumber, batchid)"
                  " VALUES(?, ?, ?, ?)"});
    const int kind = int(batch.kind);
    const auto start = Clock::now();
    // Statement 0 is BEGIN IMMEDIATE, which takes the write lock before the first insert.
    q.run(0);
    sqlite3_bind_int(q[2], 1, batchId);
    sqlite3_bind_int(q[2], 2, user);
    sqlite3_bind_text(q[2], 3, at.constData(), int(at.size()), SQLITE_STATIC);
    sqlite3_bind_text(q[2], 4, fileName.constData(), int(fileName.size()), SQLITE_STATIC);
    sqlite3_bind_int(q[2], 5, kind);
    sqlite3_bind_int(q[2], 6, int(batch.rows.size()));
    sqlite3_bind_int(q[2], 7, batch.skipped);
    q.run(2);
    for (qsizetype i = 0; i < batch.rows.size(); ++i) {
        const ImportRow &row = batch.rows[i];
        const Texts &t = texts[size_t(i)];
        // The id freeIds chose for row i, so the rows land where the store itself would put them.
        sqlite3_bind_int(q[3], 1, ids[size_t(i)]);
        sqlite3_bind_int(q[3], 2, row.type);
        sqlite3_bind_int(q[3], 3, user);
        sqlite3_bind_text(q[3], 4, t.date.constData(), int(t.date.size()), SQLITE_STATIC);
        sqlite3_bind_text(q[3], 5, t.item.constData(), int(t.item.size()), SQLITE_STATIC);
        // Amounts are written as doubles in yuan.
        sqlite3_bind_double(q[3], 6, row.amount.toAmount());
        sqlite3_bind_text(q[3], 7, t.remark.constData(), int(t.remark.size()), SQLITE_STATIC);
        q.run(3);
        sqlite3_bind_int(q[4], 1, ids[size_t(i)]);
        sqlite3_bind_int(q[4], 2, batchId);
        sqlite3_bind_int(q[4], 3, kind);
        sqlite3_bind_text(q[4], 4, t.order.constData(), int(t.order.size()), SQLITE_STATIC);
        q.run(4);
        sqlite3_bind_int(q[5], 1, user);
        sqlite3_bind_int(q[5], 2, kind);
        sqlite3_bind_text(q[5], 3, t.order.constData(), int(t.order.size()), SQLITE_STATIC);
        sqlite3_bind_int(q[5], 4, batchId);
        q.run(5);
    }
    // Statement 1 commits every insert together.
    q.run(1);
    return seconds(start, Clock::now());
}

// The ledger's entry count and highest id, read from the tables the triggers keep.
std::pair<qint64, qint64> ledgerShape(LedgerDatabase &db)
{
    const auto one = [&db](const char *sql) {
        return db
            .selectOne(QString::fromLatin1(sql), {},
                       [](const QSqlQuery &q) { return q.value(0).toLongLong(); })
            .value_or(-1);
    };
    return {one("SELECT n FROM listgd_count"), one("SELECT max(listid) FROM listgd")};
}

// Takes a stored import out again, its entries, order numbers and record, in one transaction.
void removeBatch(LedgerDatabase &db, int batchId)
{
    // The ledger's entries go first, found through qinghe_import_entries by batch id, then the
    // batch record is deleted.
    WriteTransaction tx(db);
    db.execute(QStringLiteral("DELETE FROM listgd WHERE listid IN"
                              " (SELECT listid FROM qinghe_import_entries WHERE batchid = ?)"),
               {batchId});
    db.execute(QStringLiteral("DELETE FROM qinghe_import_batches WHERE batchid = ?"), {batchId});
    tx.commit();
}

// One above the highest batch id, so 1 on an empty table.
int nextBatchId(LedgerDatabase &db)
{
    return *db.selectOne(QStringLiteral("SELECT coalesce(max(batchid), 0) + 1 FROM qinghe_import_batches"),
                         {}, [](const QSqlQuery &q) { return q.value(0).toInt(); });
}

} // namespace

void registerImport(Program &program, int entries, int repetitions, int slowRepetitions)
{
    Program *p = &program;
    const int user = program.session.userId();
    // The quick pairs run at most 21 times, whatever repetitions asks.
    const int reps = std::min(repetitions, 21);

    const std::string parseYear = key("import/year/parse", entries);
    addPair(parseYear, reps,
            {.program =
                 [p, user] {
                     int read = 0;
                     const auto start = Clock::now();
                     for (const BillFile &file : files().year) {
                         const int rows = readAndClassify(p->imports, user, file);
                         // A single file failing ends the run as a failure.
                         if (rows < 0) return -1.0;
                         read += rows;
                     }
                     const double taken = seconds(start, Clock::now());
                     // The program's count is the bills' transactions, compared with
                     // yearTransactions; the bare count is data rows of the files, so it is
                     // compared with kYearRows.
                     return read == yearTransactions() ? taken : -1.0;
                 },
             .bare =
                 [p, user] {
                     int read = 0;
                     const auto start = Clock::now();
                     for (const BillFile &file : files().year)
                         read += bareRead(p->db.engine(), user, file);
                     const double taken = seconds(start, Clock::now());
                     return read == kYearRows ? taken : -1.0;
                 },
             .failure = "the year's bills were not read whole, or a row was taken for a repeat"});

    // Timed by hand with SetIterationTime; a wrong count stops the benchmark with an error.
    add(key("import/year/window", entries), reps, [p](benchmark::State &state) {
        const int expected = yearTransactions();
        for (auto _ : state) {
            int shown = 0;
            const auto start = Clock::now();
            for (const BillFile &file : files().year)
                shown += showInWindow(*p, file);
            state.SetIterationTime(seconds(start, Clock::now()));
            if (shown != expected) {
                state.SkipWithError("the window did not show every row of the year's bills");
                break;
            }
        }
    });

    // One import of every row of the year, as if the user had checked them all.
    auto batch = std::make_shared<ImportBatch>();
    // The batch is shared by setUp and both lambdas and built once; shape is taken again at every
    // setUp.
    auto shape = std::make_shared<std::pair<qint64, qint64>>();
    const std::string store = key("import/year/store", entries);
    addPair(store, slowRepetitions,
            {.program =
                 [p, batch, shape] {
                     const auto start = Clock::now();
                     const StoredBatch stored = p->imports.storeBatch(*batch);
                     const double taken = seconds(start, Clock::now());
                     removeBatch(p->db, stored.batchId);
                     // A run counts only if the store took every row and the removal brought back
                     // the count and the highest id.
                     return stored.count == batch->rows.size() && ledgerShape(p->db) == *shape ? taken : -1.0;
                 },
             .bare =
                 [p, batch, shape] {
                     // The bare store uses the next batch id and the batch's own user id.
                     const int batchId = nextBatchId(p->db);
                     const double taken = bareStore(p->db.engine(), batch->userId, *batch, batchId);
                     const std::pair<qint64, qint64> grown = ledgerShape(p->db);
                     removeBatch(p->db, batchId);
                     // Each row must add exactly one entry, then the removal must bring the shape
                     // back.
                     return grown.first == shape->first + batch->rows.size() && ledgerShape(p->db) == *shape
                                ? taken
                                : -1.0;
                 },
             .setUp =
                 [p, batch, shape, user, store] {
                     *shape = ledgerShape(p->db);
                     // Built only once: later setUps keep the rows already read. Every row of the
                     // three files goes in, under the Alipay kind and file name.
                     if (!batch->rows.isEmpty()) return;
                     batch->userId = user;
                     batch->kind = ImportKind::Alipay;
                     batch->fileName = QStringLiteral("alipay-2020.csv");
                     for (const BillFile &file : files().year)
                         batch->rows += ledgerRows(bills::readBill(bills::readSheet(file.path)), true);
                     // Records the row count for the summary's label.
                     rowCounts()[store] = int(batch->rows.size());
                 },
             .failure = "the import stored another number of rows, or its removal left the ledger changed"});

    const std::string parseLarge = key("import/large/parse", entries);
    const std::string tag = std::to_string(entries) + " entries: " + std::to_string(kLargeRows) + " rows";
    addPair(parseLarge, slowRepetitions,
            {.program =
                 [p, user, tag] {
                     // PeakWatch measures how far the resident size rises during the step; the
                     // growth is noted under tag.
                     const benchscreens::PeakWatch watch;
                     const auto start = Clock::now();
                     const int rows = readAndClassify(p->imports, user, files().large);
                     const double taken = seconds(start, Clock::now());
                     memoryNotes().note(tag + " read and judged, at the highest", watch.growth());
                     return rows == kLargeRows ? taken : -1.0;
                 },
             .bare =
                 [p, user] {
                     const auto start = Clock::now();
                     const int rows = bareRead(p->db.engine(), user, files().large);
                     const double taken = seconds(start, Clock::now());
                     return rows == kLargeRows ? taken : -1.0;
                 }});

    add(key("import/large/window", entries), slowRepetitions, [p, tag](benchmark::State &state) {
        for (auto _ : state) {
            const benchscreens::PeakWatch watch;
            const auto start = Clock::now();
            const int shown = showInWindow(*p, files().large);
            state.SetIterationTime(seconds(start, Clock::now()));
            memoryNotes().note(tag + " shown in the window, at the highest", watch.growth());
            if (shown != kLargeRows) {
                state.SkipWithError("the window did not show every row of the bill");
                break;
            }
        }
    });
}

void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes)
{
    // -1 for a name with no median.
    auto median = [&medians](const std::string &name) {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    };
    printHeader("Importing bills (a year: Alipay CSV + WeChat Pay CSV and .xlsx, 5,000 rows)");
    for (int entries : sizes) {
        const std::string parse = key("import/year/parse", entries);
        const double read = median(parse), readBare = bareMedian(parse);
        printLine(entries, "year: files -> rows and verdicts", read, readBare, "< 500 ms", read < 500);
        const double window = median(key("import/year/window", entries));
        // Window lines have no bare counterpart and pass -1 for it.
        printLine(entries, "year: files -> preview shown (window)", window, -1, "< 500 ms", window < 500);
        const std::string store = key("import/year/store", entries);
        const double stored = median(store);
        printLine(entries, "year: import all " + std::to_string(rowCounts()[store]) + " rows", stored,
                  bareMedian(store), "< 1000 ms", stored < 1000);
        const std::string large = key("import/large/parse", entries);
        const double largeRead = median(large);
        printLine(entries, "100,000 rows: file -> rows and verdicts", largeRead, bareMedian(large),
                  "< 5000 ms", largeRead < 5000);
        const double largeWindow = median(key("import/large/window", entries));
        printLine(entries, "100,000 rows: file -> preview shown (window)", largeWindow, -1, "< 5000 ms",
                  largeWindow < 5000);
    }
    // Printed only when a large-bill benchmark has left a note; each note is met under 150 MiB.
    if (!memoryNotes().empty()) {
        std::printf("\nMemory of the largest bill: the most the step raised the resident size (VmHWM, reset\n"
                    "before it through /proc/self/clear_refs) above where it began; target < 150 MiB\n");
        for (const auto &[label, mib] : memoryNotes().all())
            std::printf("  %-70s %8.1f MiB %s\n", label.c_str(), mib, mib < 150 ? "met" : "MISSED");
    }
}

} // namespace benchimport
