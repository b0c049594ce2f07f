// Bill files as the payment apps and a bank export them, made up from their known shapes.
#include "tests/support/billfixtures.h"

#include "tests/support/files.h"

#include <QFile>
#include <QtTest>

#include <minizip/zip.h>

namespace billfixtures
{

// Twelve column names and a trailing comma, so a header line splits into 13 fields, the same count
// that each alipayRow line gives.
const QString kAlipayHeader = QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/"
                                             "付款方式,交易状态,交易订单号,商家订单号,备注,");

// Eleven names and no trailing comma; weChatPreamble pads each of its lines with ten commas to
// reach the same 11 fields.
const QString kWeChatHeader =
    QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注");

// The last row is ended too, so the text always ends in CR LF; an empty list gives a lone CR LF.
QString lines(const QStringList &rows)
{
    return rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The summary lines agree with alipayRows: 5 records, income of 100.00 from the one transfer,
// spending of 49.74 + 20.00 = 69.74 over two rows, and 10.00 + 20.00 = 30.00 outside income and
// spending. The two empty strings become blank lines, and the company appears only in the last
// dashed line, which sits just above the header that alipayBill adds.
QStringList alipayPreamble(const QString &company)
{
    return {
        QStringLiteral(
            "------------------------------------------------------------------------------------"),
        QStringLiteral("导出信息："),
        QStringLiteral("姓名：测试用户"),
        QStringLiteral("支付宝账户：user***@example.com"),
        QStringLiteral("起始时间：[2023-02-01 00:00:00]    终止时间：[2023-02-28 23:59:59]"),
        QStringLiteral("导出交易类型：[全部]"),
        QStringLiteral("导出时间：[2023-03-01 10:00:00]"),
        QStringLiteral("共5笔记录"),
        QStringLiteral("收入：1笔 100.00元"),
        QStringLiteral("支出：2笔 69.74元"),
        QStringLiteral("不计收支：2笔 30.00元"),
        QString(),
        QStringLiteral("特别提示："),
        QStringLiteral("1.本回单内容可表明账户受理了用户的支付申请，不代表实际到账。"),
        QStringLiteral("2.本回单仅供参考，如有疑问请联系客服。"),
        QStringLiteral("3.收支以实际到账为准。"),
        QString(),
        QStringLiteral("------------------------%1  电子客户回单------------------------").arg(company),
    };
}

// The fields line up with kAlipayHeader. The counterparty's account is left empty and the payment
// method is always 余额. The order number fills two columns, once as itself and once with an M
// before it, each followed by a tab. The remark, and the field after the header's trailing comma,
// stay empty.
QString alipayRow(const QString &time, const QString &category, const QString &counterparty,
                  const QString &goods, const QString &flow, const QString &amount, const QString &status,
                  const QString &order)
{
    return QStringLiteral("%1,%2,%3,,%4,%5,%6,余额,%7,%8\t,M%8\t,,")
        .arg(time, category, counterparty, goods, flow, amount, status, order);
}

// The refund's order number is the closed purchase's number with _R001 after it, so the two rows
// share a base order and an amount, 20.00.
QStringList alipayRows()
{
    return {
        alipayRow(QStringLiteral("2023-02-12 21:32:14"), QStringLiteral("餐饮美食"),
                  QStringLiteral("示例餐馆"), QStringLiteral("晚餐"), QStringLiteral("支出"),
                  QStringLiteral("49.74"), QStringLiteral("交易成功"), QStringLiteral("2023021222001400001")),
        alipayRow(QStringLiteral("2023-02-13 09:00:00"), QStringLiteral("转账红包"),
                  QStringLiteral("测试朋友"), QStringLiteral("还钱"), QStringLiteral("收入"),
                  QStringLiteral("100.00"), QStringLiteral("交易成功"),
                  QStringLiteral("2023021322001400002")),
        alipayRow(QStringLiteral("2023-02-14 10:00:00"), QStringLiteral("投资理财"), QStringLiteral("余额宝"),
                  QStringLiteral("余额宝-自动转入"), QStringLiteral("不计收支"), QStringLiteral("10.00"),
                  QStringLiteral("交易成功"), QStringLiteral("2023021422001400003")),
        alipayRow(QStringLiteral("2023-02-15 12:00:00"), QStringLiteral("日用百货"),
                  QStringLiteral("示例超市"), QStringLiteral("纸巾"), QStringLiteral("支出"),
                  QStringLiteral("20.00"), QStringLiteral("交易关闭"), QStringLiteral("2023021522001400004")),
        alipayRow(QStringLiteral("2023-02-16 08:00:00"), QStringLiteral("退款"), QStringLiteral("示例超市"),
                  QStringLiteral("退款-纸巾"), QStringLiteral("不计收支"), QStringLiteral("20.00"),
                  QStringLiteral("退款成功"), QStringLiteral("2023021522001400004_R001")),
    };
}

// There is no preamble before the table, and the fields are padded with spaces. Ids end in a tab.
// The fund move has an empty 收/支 field and 资金状态 资金转移. The footer lines below the dashed line hold
// commas of their own, such as 已收入:1笔,200.00元.
QByteArray alipay2021()
{
    QStringList rows = {
        QStringLiteral("支付宝交易记录明细查询"),
        QStringLiteral("账号:[user***@example.com]"),
        QStringLiteral("起始日期:[2021-06-01 00:00:00]    终止日期:[2021-06-30 23:59:59]"),
        QStringLiteral(
            "---------------------------------交易记录明细列表------------------------------------"),
        QStringLiteral("交易号              ,商家订单号          ,交易创建时间        ,付款时间            ,"
                       "最近修改时间        ,交易来源地     ,类型              ,交易对方            ,"
                       "商品名称                ,金额（元）  ,收/支     ,交易状态    ,服务费（元）   ,"
                       "成功退款（元）  ,备注                  ,资金状态     ,"),
        QStringLiteral("2021060122001400011\t,T0011\t,2021-06-01 10:00:00 ,2021-06-01 10:00:05 ,"
                       "2021-06-01 10:00:05 ,其他（包括阿里巴巴和外部商家）,即时到账交易 ,示例书店 ,"
                       "旧书两本 ,35.50 ,支出 ,交易成功 ,0.00 ,0.00 , ,已支出 ,"),
        QStringLiteral("2021060222001400012\t,\t,2021-06-02 11:00:00 ,2021-06-02 11:00:00 ,"
                       "2021-06-02 11:00:00 ,支付宝网站 ,即时到账交易 ,测试朋友 ,"
                       "转账 ,200.00 ,收入 ,交易成功 ,0.00 ,0.00 , ,已收入 ,"),
        QStringLiteral("2021060322001400013\t,\t,2021-06-03 09:00:00 ,2021-06-03 09:00:00 ,"
                       "2021-06-03 09:00:00 ,支付宝网站 ,即时到账交易 ,余额宝 ,"
                       "转入 ,50.00 , ,交易成功 ,0.00 ,0.00 , ,资金转移 ,"),
        QStringLiteral(
            "------------------------------------------------------------------------------------"),
        QStringLiteral("共3笔记录"),
        QStringLiteral("已收入:1笔,200.00元"),
        QStringLiteral("待收入:0笔,0.00元"),
        QStringLiteral("导出时间:[2021-07-01 10:00:00]    用户:测试用户"),
    };
    return toGb18030(lines(rows));
}

// The header is a parameter, so a test can pass kAlipayHeader or a variant of it. The lines go
// preamble, header, rows, each ended by CR LF, and are then converted to GB18030.
QByteArray alipayBill(const QString &company, const QString &header, const QStringList &rows)
{
    return toGb18030(lines(alipayPreamble(company) + QStringList{header} + rows));
}

// Fourteen fixed lines, one more with longerNotes, then a padded blank line and the dashed line.
// That makes 16 or 17 lines, which puts the header on row 17 or 18, as writeWeChatWorkbook checks.
QStringList weChatPreamble(bool longerNotes)
{
    QStringList rows = {
        QStringLiteral("微信支付账单明细,,,,,,,,,,"),
        QStringLiteral("微信昵称：[示例用户],,,,,,,,,,"),
        QStringLiteral("起始时间：[2023-02-01 00:00:00] 终止时间：[2023-02-28 23:59:59],,,,,,,,,,"),
        QStringLiteral("导出类型：[全部],,,,,,,,,,"),
        QStringLiteral("导出时间：[2023-03-01 10:00:00],,,,,,,,,,"),
        QStringLiteral(",,,,,,,,,,"),
        QStringLiteral("共4笔记录,,,,,,,,,,"),
        QStringLiteral("收入：1笔 1234.56元,,,,,,,,,,"),
        QStringLiteral("支出：2笔 48.16元,,,,,,,,,,"),
        QStringLiteral("中性交易：1笔 100.00元,,,,,,,,,,"),
        QStringLiteral("注：,,,,,,,,,,"),
        QStringLiteral("1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易,,,,,,,,,,"),
        QStringLiteral("2. 本明细仅展示当前账单中的交易，不包括已删除的记录,,,,,,,,,,"),
        QStringLiteral("3. 本明细仅供个人对账使用,,,,,,,,,,"),
    };
    // Added before the blank and dashed lines, so the dashed line stays last, directly above the
    // header.
    if (longerNotes) rows.append(QStringLiteral("4. 账单中的时间均为北京时间,,,,,,,,,,"));
    rows.append(QStringLiteral(",,,,,,,,,,"));
    rows.append(QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,,,"));
    return rows;
}

// Spending is 28.16 + 20.00 = 48.16 over two rows, income is 1,234.56, and the 100.00 withdrawal
// is neutral, which matches the preamble's totals. The income amount is quoted because of its
// thousands comma, and the withdrawal's flow is / with its fee in the remark.
QStringList weChatRows(QChar yen)
{
    QStringList rows = {
        QStringLiteral(
            "2023-02-12 12:00:00,商户消费,示例咖啡,拿铁,支出,¥28.16,零钱,支付成功,4200000001\t,10001\t,/"),
        QStringLiteral(
            "2023-02-13 12:00:00,转账,测试朋友,/,收入,\"¥1,234.56\",/,已存入零钱,1000050001\t,/,/"),
        QStringLiteral(
            "2023-02-14 "
            "12:00:00,零钱提现,示例银行(1234),/,/,¥100.00,零钱,提现已到账,1000050002\t,/,服务费¥0.10"),
        QStringLiteral(
            "2023-02-15 12:00:00,商户消费,示例面包房,吐司,支出,¥20.00,零钱,支付成功,4200000003\t,10003\t,/"),
    };
    // Each occurrence of that code point in the literals is swapped for yen, so a caller can build
    // the same rows with another yen character.
    for (QString &row : rows)
        row.replace(QChar(0x00A5), yen);
    return rows;
}

// UTF-8 text made of the preamble, the header, the four rows and then any extraRows, each line
// ended by CR LF.
QByteArray weChatCsvBill(bool mark, QChar yen, bool longerNotes, const QStringList &extraRows)
{
    const QByteArray text =
        lines(weChatPreamble(longerNotes) + QStringList{kWeChatHeader} + weChatRows(yen) + extraRows)
            .toUtf8();
    // With mark set, those three bytes go before the text; otherwise the text is returned
    // unchanged.
    return mark ? QByteArray("\xEF\xBB\xBF") + text : text;
}

// Builds a new archive with minizip, one deflated member per pair in the given order, each name
// stored as UTF-8. A failed check returns from this function through the QtTest macros and fails
// the running test.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &members)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    for (const auto &[name, data] : members) {
        QCOMPARE(zipOpenNewFileInZip64(zip, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0,
                                       nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    }
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// libxlsxwriter counts rows from 0, so the preamble fills rows 0 to headerRow − 2 and the header
// lands on index headerRow − 1, which is row headerRow counted from 1. Only 17 and 18 pass the
// size check below: 18 asks for the longer notes (17 lines), and any other value gets 16 lines.
void writeWeChatWorkbook(const QString &path, int headerRow, bool inlineStrings,
                         const QList<QList<WorkbookCell>> &rows)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter needs cells written in row order, and the loops below
    // only ever move at forward.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm:ss");
    QStringList preamble = weChatPreamble(headerRow == 18);
    // Keeps the text before the first comma: "共4笔记录,,,,,,,,,," becomes "共4笔记录", and an all-comma
    // line becomes empty.
    for (QString &line : preamble)
        line = line.section(QLatin1Char(','), 0, 0);
    QCOMPARE(preamble.size(), headerRow - 1);
    lxw_row_t at = 0;
    for (const QString &line : preamble) {
        // An empty line gets no cell, but at still advances, so blank rows keep their place.
        if (!line.isEmpty()) worksheet_write_string(sheet, at, 0, line.toUtf8().constData(), nullptr);
        ++at;
    }
    // The 11 names go across row at, one per column starting from column A.
    const QStringList header = kWeChatHeader.split(QLatin1Char(','));
    for (int column = 0; column < header.size(); ++column)
        worksheet_write_string(sheet, at, lxw_col_t(column), header.at(column).toUtf8().constData(), nullptr);
    ++at;
    for (const QList<WorkbookCell> &row : rows) {
        for (int column = 0; column < row.size(); ++column) {
            const WorkbookCell &cell = row.at(column);
            // Amounts are written as numbers, and times as date values shown with timeFormat;
            // empty text writes nothing and leaves the cell blank. The const_cast is there because
            // worksheet_write_datetime takes a non-const pointer.
            if (cell.kind == WorkbookCell::Number)
                worksheet_write_number(sheet, at, lxw_col_t(column), cell.number, nullptr);
            else if (cell.kind == WorkbookCell::Time)
                worksheet_write_datetime(sheet, at, lxw_col_t(column), const_cast<lxw_datetime *>(&cell.time),
                                         timeFormat);
            else if (!cell.text.isEmpty())
                worksheet_write_string(sheet, at, lxw_col_t(column), cell.text.toUtf8().constData(), nullptr);
        }
        ++at;
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

WorkbookCell text(const QString &value)
{
    return {WorkbookCell::Text, value};
}
WorkbookCell number(double value)
{
    return {WorkbookCell::Number, QString(), value};
}
WorkbookCell time(int year, int month, int day, int hour, int minute, int second)
{
    WorkbookCell cell{WorkbookCell::Time, QString()};
    // The braces fill lxw_datetime in field order (year, month, day, hour, minute, second); month
    // through minute are narrowed to quint8, and the second becomes a double.
    cell.time = {year, quint8(month), quint8(day), quint8(hour), quint8(minute), double(second)};
    return cell;
}

// Each row has 11 cells, one per header column. Amounts are numbers, while the ids are written as
// text.
QList<QList<WorkbookCell>> weChatWorkbookRows()
{
    return {
        {time(2023, 2, 12, 12, 0, 0), text(QStringLiteral("商户消费")), text(QStringLiteral("示例咖啡")),
         text(QStringLiteral("拿铁")), text(QStringLiteral("支出")), number(28.16),
         text(QStringLiteral("零钱")), text(QStringLiteral("支付成功")), text(QStringLiteral("4200000001")),
         text(QStringLiteral("10001")), text(QStringLiteral("/"))},
        {time(2023, 2, 13, 8, 30, 15), text(QStringLiteral("转账")), text(QStringLiteral("测试朋友")),
         text(QStringLiteral("/")), text(QStringLiteral("收入")), number(1234.56), text(QStringLiteral("/")),
         text(QStringLiteral("已存入零钱")), text(QStringLiteral("1000050001")), text(QStringLiteral("/")),
         text(QStringLiteral("/"))},
        // A time left as text, and goods that look like a formula.
        {text(QStringLiteral("2023-02-14 12:00:00")), text(QStringLiteral("商户消费")),
         text(QStringLiteral("示例文具")), text(QStringLiteral("=1+1")), text(QStringLiteral("支出")),
         number(3), text(QStringLiteral("零钱")), text(QStringLiteral("支付成功")),
         text(QStringLiteral("4200000002")), text(QStringLiteral("10002")), text(QStringLiteral("/"))},
    };
}

// Plain UTF-8 with no leading mark. The amounts mix notations: a minus sign, a quoted thousands
// comma, parentheses, a quoted value with a yen sign, spaces and an exponent, and zero. Dates come
// in four forms. The balances follow the amounts: 1000.00 + 1,234.56 = 2234.56, then − 45.00 =
// 2189.56, then + 1.23E+04 = 14489.56. The total, 13,477.26, is −12.30 + 1234.56 − 45.00 + 12300 +
// 0.
QByteArray bankStatement()
{
    return lines({
                     QStringLiteral("示例银行账户交易明细,,,,,"),
                     QStringLiteral("账号：6222********0001,,,,,"),
                     QStringLiteral("户名：测试用户,,,,,"),
                     QStringLiteral("起止日期：2023-02-01至2023-02-28,,,,,"),
                     QStringLiteral("交易日期,摘要,交易金额,账户余额,对方户名,附言"),
                     QStringLiteral("2023-02-01,消费,-12.30,1000.00,示例便利店,零食"),
                     QStringLiteral("2023/2/2,工资,\"1,234.56\",2234.56,示例公司,二月工资"),
                     QStringLiteral("20230203,消费,(45.00),2189.56,财付通-示例商户,微信支付"),
                     QStringLiteral("2023年2月4日 10:30,转账,\" ¥1.23E+04 \",14489.56,测试朋友,"),
                     QStringLiteral("2023-02-05,消费,0.00,14489.56,示例商户,冲正"),
                     QStringLiteral("人民币合计,,\"13,477.26\",,,"),
                 })
        .toUtf8();
}

} // namespace billfixtures
