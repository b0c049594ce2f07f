// Reading bill files, linked alone: text tables and workbooks into rows, the payment apps' bills
// and bank statements into transactions, refunds netted, and files that must not harm the program.
// Every fixture is made here from the formats' known shapes, with made-up names and amounts.
#include "base/apperror.h"
#include "import/billfields.h"
#include "import/bills.h"
#include "import/sheet.h"
#include "tests/support/billfixtures.h"
#include "tests/support/files.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <minizip/zip.h>
#include <xlsxwriter.h>

using namespace bills;
using namespace billfixtures;

namespace
{

// Puts the two mark bytes first, then the string's UTF-16 code units byte for byte as they lie in
// memory, so the result is always two bytes longer than twice the string's length.
QByteArray toUtf16WithMark(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// Rows as one text, cells between "|", to compare whole tables at once.
QString shown(const QList<QStringList> &rows)
{
    // Each row becomes one line with its cells joined by "|", and the lines are joined by line
    // breaks. An empty row becomes an empty line, so "a|b", "" and "1|2" show as "a|b\n\n1|2".
    QStringList out;
    for (const QStringList &row : rows)
        out.append(row.join(QLatin1Char('|')));
    return out.join(QLatin1Char('\n'));
}

// Turns a transaction into "date flow amount verdict" so whole bills compare as short lists. An
// invalid date prints as an empty string, so a row without a time starts with a space, as in " 支出
// 5.00 无法读取".
QString describe(const Transaction &t)
{
    // Any flow that is neither income nor expense prints as 不计.
    const QString flow = t.flow == Flow::Income    ? QStringLiteral("收入")
                         : t.flow == Flow::Expense ? QStringLiteral("支出")
                                                   : QStringLiteral("不计");
    // Every verdict other than the three named ones prints as 无法读取, so an unread row shows that
    // way whatever its amount.
    const QString verdict = t.verdict == Verdict::New                ? QStringLiteral("新")
                            : t.verdict == Verdict::Neutral          ? QStringLiteral("不计收支")
                            : t.verdict == Verdict::ClosedOrRefunded ? QStringLiteral("已关闭")
                                                                     : QStringLiteral("无法读取");
    return QStringLiteral("%1 %2 %3 %4")
        .arg(t.date.toString(Qt::ISODate), flow, t.amount.plainText(), verdict);
}

QStringList described(const Bill &bill)
{
    QStringList out;
    for (const Transaction &t : bill.transactions)
        out.append(describe(t));
    return out;
}

// What the five rows of the standard Alipay fixture must become. The fourth and fifth share the
// closed verdict: one is an expense and the other a neutral row.
const QStringList kAlipayExpected = {
    QStringLiteral("2023-02-12 支出 49.74 新"),       QStringLiteral("2023-02-13 收入 100.00 新"),
    QStringLiteral("2023-02-14 不计 10.00 不计收支"), QStringLiteral("2023-02-15 支出 20.00 已关闭"),
    QStringLiteral("2023-02-16 不计 20.00 已关闭"),
};

// Re-saved by a spreadsheet program: UTF-8, every cell quoted, times shortened.
QByteArray alipayResaved()
{
    // Starts from the same preamble and header as the original bill. Only the data rows are
    // rewritten below, so the header row stays at index 18.
    QStringList rows = alipayPreamble(QStringLiteral("支付宝（中国）网络技术有限公司"));
    rows.append(kAlipayHeader);
    for (QString row : alipayRows()) {
        // Drops the month's leading zero and keeps the day as it is, so "2023-02-12" becomes
        // "2023/2/12".
        row.replace(QStringLiteral("2023-02-"), QStringLiteral("2023/2/"));
        // Removes ":00" only where it ends a cell before a comma. This cuts the seconds from times
        // whose seconds are zero and leaves other times and amounts alone.
        row.replace(QStringLiteral(":00,"), QStringLiteral(","));
        // Splitting on commas is safe here only because the fixture rows hold no quoted commas.
        // The cells are then wrapped in quotes one by one.
        QStringList cells = row.split(QLatin1Char(','));
        for (QString &cell : cells)
            cell = QLatin1Char('"') + cell + QLatin1Char('"');
        rows.append(cells.join(QLatin1Char(',')));
    }
    // Encodes the whole text as UTF-8. The refusal fixtures elsewhere in the file go through
    // toGb18030 instead.
    return lines(rows).toUtf8();
}

// The standard WeChat fixture's four rows. The third is a withdrawal that counts as neither income
// nor expense.
const QStringList kWeChatExpected = {
    QStringLiteral("2023-02-12 支出 28.16 新"),
    QStringLiteral("2023-02-13 收入 1234.56 新"),
    QStringLiteral("2023-02-14 不计 100.00 不计收支"),
    QStringLiteral("2023-02-15 支出 20.00 新"),
};

// Runs the text-table parser and the bill reader in one step. The file name defaults to "bill.csv"
// and appears in any refusal's message.
Bill billOf(const QByteArray &bytes, const QString &fileName = QStringLiteral("bill.csv"))
{
    return readBill(parseTextTable(bytes, fileName));
}

// What a refusal said, or an empty text when there was none.
template <typename Call> QString refusalOf(Call call)
{
    // Only an AppError is caught and turned into its message. Any other exception leaves this
    // helper, and a call that returns normally yields an empty string, which the data rows use for
    // "no refusal".
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

// Runs with no GUI and no database: every slot builds its input bytes or files, then calls the
// readers directly.
class TestImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // By QtTest's naming, each slot ending in _data fills the table of rows that the slot of the
    // same name then runs once per row.
    void textTables_data();
    void textTables();
    void textTableLimits_data();
    void textTableLimits();
    void encodingOverride();
    void amountCells_data();
    void amountCells();
    void timeCells_data();
    void timeCells();
    void alipayBills_data();
    void alipayBills();
    void alipayRefusals_data();
    void alipayRefusals();
    void paymentRows_data();
    void paymentRows();
    void weChatCsv_data();
    void weChatCsv();
    void weChatWorkbook_data();
    void weChatWorkbook();
    void workbookCells();
    void workbookLimits_data();
    void workbookLimits();
    void refunds_data();
    void refunds();
    void bankStatements_data();
    void bankStatements();
    void bankStatementIsOtherTable();
    void headerSignature_data();
    void headerSignature();
    void hostileFiles_data();
    void hostileFiles();
    void missingFile();
    void manyRows();

private:
    // Holds the workbooks, zips and written files for the slots. It is one directory shared by
    // every slot, so a file name that is reused is overwritten.
    QTemporaryDir m_dir;
};

void TestImport::textTables_data()
{
    // Each row gives raw file bytes and the table expected from them in the form produced by
    // shown().
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");

    QTest::newRow("commas") << QByteArray("a,b,c\n1,2,3\n") << "a|b|c\n1|2|3";
    QTest::newRow("tabs") << QByteArray("a\tb\tc\n1\t2\t3\n") << "a|b|c\n1|2|3";
    // The separator is chosen for the whole table, so once it is the semicolon the comma in "2,5"
    // stays inside its cell.
    QTest::newRow("semicolons") << QByteArray("a;b;c\n1;2,5;3\n") << "a|b|c\n1|2,5|3";
    // The two note lines above the table use other separators. The table below decides on
    // semicolons, so "note, one" stays one cell.
    QTest::newRow("notes above the table decide nothing")
        << QByteArray("note, one\nnote two\na;b;c;d\n1;2;3;4\n5;6;7;8\n")
        << "note, one\nnote two\na|b|c|d\n1|2|3|4\n5|6|7|8";
    QTest::newRow("quoted separator, doubled quote, line break")
        << QByteArray("a,b\n\"x,y\",\"say \"\"hi\"\"\"\n\"two\nlines\",z\n")
        << "a|b\nx,y|say \"hi\"\ntwo\nlines|z";
    // Blanks and tabs are trimmed both outside the quotes and inside them, so "  x\t" comes back
    // as "x". A long order number loses its trailing tab in the same way.
    QTest::newRow("blanks and a trailing TAB trimmed")
        << QByteArray("a,b\n  2023021222001400001\t , \"  x\t\"\n") << "a|b\n2023021222001400001|x";
    QTest::newRow("trailing comma leaves an empty cell") << QByteArray("a,b,\n1,2,\n") << "a|b|\n1|2|";
    QTest::newRow("CRLF and a last line without break") << QByteArray("a,b\r\n1,2\r\n3,4") << "a|b\n1|2\n3|4";
    // An empty line inside the table stays as an empty row, while the empty lines at the end are
    // dropped, leaving three rows.
    QTest::newRow("empty lines kept as rows") << QByteArray("a,b\n\n1,2\n\n\n") << "a|b\n\n1|2";
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF金额,备注\n1,早餐\n") << "金额|备注\n1|早餐";
    // Has no byte-order mark, so the reader has to recognise this legacy encoding from the bytes
    // alone.
    QTest::newRow("GB18030") << toGb18030(QStringLiteral("金额,备注\n1,早餐\n")) << "金额|备注\n1|早餐";
    QTest::newRow("UTF-16 with mark")
        << toUtf16WithMark(QStringLiteral("金额\t备注\r\n1\t早餐\r\n")) << "金额|备注\n1|早餐";
    // Text that follows a closing quote is joined to the quoted part rather than rejected, so "x"y
    // reads as xy.
    QTest::newRow("text after a closing quote kept") << QByteArray("a,b\n\"x\"y,z\n") << "a|b\nxy|z";
}

void TestImport::textTables()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    const Sheet sheet = parseTextTable(bytes, QStringLiteral("t.csv"));
    QCOMPARE(shown(sheet.rows), rows);
    // exact marks a decoding that lost nothing. It holds for every row here, since each one is
    // decoded in its own encoding.
    QVERIFY(sheet.exact);
}

void TestImport::textTableLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<qint64>("lineBytes");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("refusal");

    // Twelve bytes in all: three lines of three characters each, plus a line break after each.
    const QByteArray table("a,b\n1,2\n3,4\n");
    // Each limit equals the table's size exactly (12 bytes, 3 bytes a line, 3 rows), so the table
    // passes at the boundary.
    QTest::newRow("within every limit") << table << qint64(12) << qint64(3) << qint64(3) << QString();
    // Eleven bytes is one short of the file. The message gives the limit in whole MiB, and eleven
    // bytes comes out as 0 there.
    QTest::newRow("a byte too many") << table << qint64(11) << qint64(3) << qint64(3)
                                     << "“t.csv”超过0 MiB，不能导入。";
    // A limit of 2 bytes fails on the first line, "a,b", which is 3 bytes. The message counts
    // lines from 1 and shows the limit in whole KiB, here 0.
    QTest::newRow("a line too long") << table << qint64(12) << qint64(2) << qint64(3)
                                     << "“t.csv”第1行超过0 KiB，不像是账单或表格，不能导入。";
    QTest::newRow("a row too many") << table << qint64(12) << qint64(3) << qint64(2)
                                    << "“t.csv”超过2行，不能导入。";
}

void TestImport::textTableLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileBytes);
    QFETCH(qint64, lineBytes);
    QFETCH(qint64, rows);
    QFETCH(QString, refusal);
    SheetLimits limits;
    limits.fileBytes = fileBytes;
    limits.lineBytes = lineBytes;
    limits.rows = rows;
    // std::nullopt leaves the encoding to be detected, so only the limits differ from the plain
    // textTables call.
    QCOMPARE(refusalOf([&] { parseTextTable(bytes, QStringLiteral("t.csv"), std::nullopt, limits); }),
             refusal);
}

void TestImport::encodingOverride()
{
    // Uses the same bytes for both calls, so only the requested encoding differs between them.
    const QByteArray legacy = toGb18030(QStringLiteral("金额,备注\n1,早餐\n"));
    const Sheet asLegacy = parseTextTable(legacy, QStringLiteral("t.csv"), TextEncoding::Gb18030);
    QCOMPARE(asLegacy.encoding, TextEncoding::Gb18030);
    QCOMPARE(asLegacy.cell(1, 1), QStringLiteral("早餐"));
    const Sheet asUtf8 = parseTextTable(legacy, QStringLiteral("t.csv"), TextEncoding::Utf8);
    QCOMPARE(asUtf8.encoding, TextEncoding::Utf8);
    // Reading the legacy bytes as UTF-8 still returns a sheet and reports UTF-8 as asked, but
    // exact turns false because the bytes did not decode cleanly.
    QVERIFY(!asUtf8.exact);
    // mid(2) drops the mark, so UTF-16 is known only from the override.
    const QByteArray utf16 = toUtf16WithMark(QStringLiteral("金额,备注\n1,早餐\n")).mid(2);
    QCOMPARE(parseTextTable(utf16, QStringLiteral("t.csv"), TextEncoding::Utf16).cell(1, 1),
             QStringLiteral("早餐"));
}

void TestImport::amountCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("cents");

    // Cents are whole numbers: "49.74" gives 4974, and a parenthesised amount such as "(12.30)" is
    // negative, -1230.
    QTest::newRow("plain") << "49.74" << true << qint64(4974);
    QTest::newRow("thousands") << "1,234.56" << true << qint64(123456);
    QTest::newRow("minus") << "-12.30" << true << qint64(-1230);
    QTest::newRow("parentheses") << "(12.30)" << true << qint64(-1230);
    QTest::newRow("yen") << "¥1,234.56" << true << qint64(123456);
    QTest::newRow("full-width yen") << "￥28.16" << true << qint64(2816);
    QTest::newRow("minus before yen") << "-¥5.00" << true << qint64(-500);
    // "1.23E+04" is 12300 yuan, which is 1230000 cents. "5E-1" is half a yuan, which is 50.
    QTest::newRow("exponent") << "1.23E+04" << true << qint64(1230000);
    QTest::newRow("small exponent") << "5E-1" << true << qint64(50);
    QTest::newRow("padded with blanks and quotes") << " \"'49.74'\"\t" << true << qint64(4974);
    QTest::newRow("whole number") << "3" << true << qint64(300);
    // As a double, 0.29 × 100 comes to just under 29, so truncating would give 28. Expecting 29
    // shows that the text is read as a decimal.
    QTest::newRow("no binary neighbour") << "0.29" << true << qint64(29);
    // As a double, 2.675 is slightly below 2.675 and would round to 267. The expected 268 is
    // decimal rounding half up at the third digit.
    QTest::newRow("half up beyond the cent") << "2.675" << true << qint64(268);
    // This is the largest amount accepted. The next whole yuan, in the following row, is refused,
    // whether written out in full or reached by an exponent.
    QTest::newRow("largest accepted") << "70368744177663.99" << true << qint64(7036874417766399);
    QTest::newRow("beyond the largest") << "70368744177664" << false << qint64(0);
    QTest::newRow("far beyond by exponent") << "1E+30" << false << qint64(0);
    QTest::newRow("words") << "人民币合计" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("lone yen") << "¥" << false << qint64(0);
    QTest::newRow("exponent without digits") << "E5" << false << qint64(0);
    QTest::newRow("exponent of two points") << "1.2.3E1" << false << qint64(0);
    QTest::newRow("comma in the decimals") << "1.2,3" << false << qint64(0);
}

void TestImport::amountCells()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(qint64, cents);
    // A refused cell has no cents and must say why. The reason's wording is not checked here.
    const AmountCell cell = parseAmountCell(text);
    QCOMPARE(cell.cents.has_value(), read);
    if (read)
        QCOMPARE(cell.cents->value(), cents);
    else
        QVERIFY(!cell.reason.isEmpty());
}

void TestImport::timeCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    // Each row gives the date and time expected. A default QTime() means no time was found, and a
    // default QDate() means the text is not a date at all.
    QTest::newRow("as exported") << "2023-02-12 21:32:14" << QDate(2023, 2, 12) << QTime(21, 32, 14);
    QTest::newRow("day only") << "2023-02-12" << QDate(2023, 2, 12) << QTime();
    QTest::newRow("slashes, no zeros") << "2023/2/3" << QDate(2023, 2, 3) << QTime();
    QTest::newRow("spreadsheet's short time") << "2023/2/12 21:32" << QDate(2023, 2, 12) << QTime(21, 32);
    QTest::newRow("compact") << "20230212" << QDate(2023, 2, 12) << QTime();
    QTest::newRow("compact with time") << "20230212 213214" << QDate(2023, 2, 12) << QTime(21, 32, 14);
    QTest::newRow("Chinese") << "2023年2月12日" << QDate(2023, 2, 12) << QTime();
    QTest::newRow("Chinese with time") << "2023年2月12日 9:05" << QDate(2023, 2, 12) << QTime(9, 5);
    // The serial counts days in the spreadsheet convention, so 44969 is 2023-02-12 and the .5 is
    // half a day, which is noon.
    QTest::newRow("serial of a spreadsheet") << "44969.5" << QDate(2023, 2, 12) << QTime(12, 0);
    // A date or time outside the calendar gives no date at all, rather than one moved onto a valid
    // day.
    QTest::newRow("no such day") << "2023-02-30" << QDate() << QTime();
    QTest::newRow("no such hour") << "2023-02-12 25:00:00" << QDate() << QTime();
    QTest::newRow("as exported, padded")
        << " 2023-02-12 21:32:14\t" << QDate(2023, 2, 12) << QTime(21, 32, 14);
    // Full-width digits are not accepted as digits, so this otherwise exported-looking time is
    // refused.
    QTest::newRow("as exported, wide digits") << "２０２３-02-12 21:32:14" << QDate() << QTime();
    QTest::newRow("total line") << "人民币合计" << QDate() << QTime();
    QTest::newRow("narrow column") << "########" << QDate() << QTime();
    QTest::newRow("an amount") << "1234.56" << QDate() << QTime();
}

void TestImport::timeCells()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const TimeCell cell = parseTimeCell(text);
    QCOMPARE(cell.date, date);
    QCOMPARE(cell.time, time);
}

void TestImport::alipayBills_data()
{
    // headerRow is the zero-based row index of the table header. seemsEdited expects the bill to
    // be flagged as re-saved, with notes saying how.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("seemsEdited");

    // Both company names in the preamble must be recognised as Alipay and give the same
    // transactions.
    QTest::newRow("current, first company name")
        << alipayBill(QStringLiteral("支付宝（中国）网络技术有限公司"), kAlipayHeader, alipayRows()) << 18
        << kAlipayExpected << false;
    QTest::newRow("current, later company name")
        << alipayBill(QStringLiteral("支付宝（杭州）信息技术有限公司"), kAlipayHeader, alipayRows()) << 18
        << kAlipayExpected << false;
    QTest::newRow("2021 layout") << alipay2021() << 4
                                 << QStringList{QStringLiteral("2021-06-01 支出 35.50 新"),
                                                QStringLiteral("2021-06-02 收入 200.00 新"),
                                                QStringLiteral("2021-06-03 不计 50.00 不计收支")}
                                 << false;
    QTest::newRow("re-saved by a spreadsheet") << alipayResaved() << 18 << kAlipayExpected << true;
}

void TestImport::alipayBills()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, headerRow);
    QFETCH(QStringList, expected);
    QFETCH(bool, seemsEdited);
    const Bill bill = billOf(bytes);
    QCOMPARE(bill.kind, BillKind::Alipay);
    QCOMPARE(bill.headerRow, headerRow);
    QCOMPARE(described(bill), expected);
    QCOMPARE(bill.seemsEdited, seemsEdited);
    // Notes appear exactly when the bill seems edited, so an untouched export has none.
    QCOMPARE(bill.notes.isEmpty(), !seemsEdited);
    const Transaction &first = bill.transactions.first();
    // Row numbers count from 1: with the header at index 18, the first data row is at index 19 and
    // is reported as row 20, the same numbering the refusal messages use.
    QCOMPARE(first.row, headerRow + 2);
    // The order number is read as text with its trailing tab trimmed, so its leading digits
    // survive.
    QVERIFY(!first.orderNumber.endsWith(QLatin1Char('\t')));
    QVERIFY(first.orderNumber.startsWith(QStringLiteral("202")));
    // The suggested remark joins the counterparty and the goods with " · ".
    QCOMPARE(first.suggestedRemark, QStringLiteral("%1 · %2").arg(first.counterparty, first.goods));
    QVERIFY(first.time.isValid());
}

void TestImport::alipayRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");

    // Every refusal below is read under the name "a.csv", which each message quotes.
    const QString company = QStringLiteral("支付宝（中国）网络技术有限公司");
    QString noAmount = kAlipayHeader;
    // Renaming the amount column keeps the bill recognisable as Alipay while leaving the one
    // required column missing.
    noAmount.replace(QStringLiteral(",金额,"), QStringLiteral(",钱数,"));
    QTest::newRow("no amount column")
        << alipayBill(company, noAmount, alipayRows()) << "“a.csv”像是支付宝账单，但缺少“金额”列，无法导入。";
    // With two required columns renamed, both are listed in one refusal, in the order they are
    // named.
    QString noTimeNoFlow = kAlipayHeader;
    noTimeNoFlow.replace(QStringLiteral("交易时间,"), QStringLiteral("时间,"));
    noTimeNoFlow.replace(QStringLiteral("收/支,"), QStringLiteral("方向,"));
    QTest::newRow("no time and no direction")
        << alipayBill(company, noTimeNoFlow, alipayRows())
        << "“a.csv”像是支付宝账单，但缺少“交易时间”“收/支”列，无法导入。";
    QStringList narrow = alipayRows();
    // The first 19 characters of each row are its time, "YYYY-MM-DD hh:mm:ss", so this replaces
    // every time cell with the marks a too-narrow column shows.
    for (QString &row : narrow)
        row.replace(0, 19, QStringLiteral("########"));
    QTest::newRow("every time shown as ####")
        << alipayBill(company, kAlipayHeader, narrow)
        << "“a.csv”似乎被改动过，无法读取其中的支付宝账单：第20行交易时间“########”无法识别；"
           "第21行交易时间“########”无法识别；第22行交易时间“########”无法识别。";
    // The preamble alone is enough to identify Alipay, so a missing header gives an
    // Alipay-specific refusal rather than an unknown table.
    QTest::newRow("header missing altogether")
        << toGb18030(lines(alipayPreamble(company) + QStringList{QStringLiteral("x,y")}))
        << "“a.csv”像是支付宝账单，但找不到它的表头行（交易时间、收/支、金额……），无法导入。";
}

void TestImport::alipayRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QCOMPARE(refusalOf([&] { billOf(bytes, QStringLiteral("a.csv")); }), refusal);
}

void TestImport::paymentRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QString>("reason");

    const QString company = QStringLiteral("支付宝（中国）网络技术有限公司");
    // Builds a bill holding the standard first row plus one custom row, so the custom row is
    // always the bill's last transaction.
    const auto alipay = [&](const QString &time, const QString &flow, const QString &amount,
                            const QString &status) {
        return alipayBill(
            company, kAlipayHeader,
            {alipayRows().first(),
             alipayRow(time, QStringLiteral("日用百货"), QStringLiteral("示例超市"), QStringLiteral("纸巾"),
                       flow, amount, status, QStringLiteral("2023021522001400077"))});
    };
    const QString day = QStringLiteral("2023-02-15 12:00:00");
    QTest::newRow("Alipay, waiting for delivery")
        << alipay(day, QStringLiteral("支出"), QStringLiteral("5.00"), QStringLiteral("等待确认收货"))
        << "2023-02-15 支出 5.00 新" << QString();
    QTest::newRow("Alipay, older neutral word")
        << alipay(day, QStringLiteral("其他"), QStringLiteral("5.00"), QStringLiteral("交易成功"))
        << "2023-02-15 不计 5.00 不计收支" << QString();
    // With no time the date is invalid, so describe() starts the line with a space, and the
    // verdict becomes unreadable with its reason.
    QTest::newRow("Alipay, no time") << alipay(QString(), QStringLiteral("支出"), QStringLiteral("5.00"),
                                               QStringLiteral("交易成功"))
                                     << " 支出 5.00 无法读取"
                                     << "没有交易时间";
    QTest::newRow("Alipay, zero") << alipay(day, QStringLiteral("支出"), QStringLiteral("0.00"),
                                            QStringLiteral("交易成功"))
                                  << "2023-02-15 支出 0.00 无法读取"
                                  << "金额为0";
    // The amount is past the largest accepted one, so the row keeps zero cents while its reason
    // quotes both the text and the limit.
    QTest::newRow("Alipay, beyond the largest amount")
        << alipay(day, QStringLiteral("支出"), QStringLiteral("99999999999999"), QStringLiteral("交易成功"))
        << "2023-02-15 支出 0.00 无法读取"
        << "金额99999999999999超过能接受的最大金额70368744177663.99";
    QTest::newRow("Alipay, unknown direction")
        << alipay(day, QStringLiteral("借方"), QStringLiteral("5.00"), QStringLiteral("交易成功"))
        << "2023-02-15 不计 5.00 无法读取"
        << "收/支“借方”无法识别";
    // Builds a WeChat text bill (with mark, half-width yen, no newer notes) whose last row is a
    // ¥50.00 payment of the given type, direction and status.
    const auto weChat = [](const QString &type, const QString &flow, const QString &status) {
        return weChatCsvBill(
            true, QChar(0x00A5), false,
            {QStringLiteral("2023-02-20 12:00:00,%1,测试朋友,/,%2,¥50.00,零钱,%3,1000050009\t,/,/")
                 .arg(type, flow, status)});
    };
    QTest::newRow("WeChat, transfer sent back")
        << weChat(QStringLiteral("转账"), QStringLiteral("支出"), QStringLiteral("对方已退还"))
        << "2023-02-20 支出 50.00 已关闭" << QString();
    QTest::newRow("WeChat, credit card repayment")
        << weChat(QStringLiteral("信用卡还款"), QStringLiteral("/"), QStringLiteral("支付成功"))
        << "2023-02-20 不计 50.00 不计收支" << QString();
    QTest::newRow("WeChat, red packet received")
        << weChat(QStringLiteral("微信红包"), QStringLiteral("收入"), QStringLiteral("已存入零钱"))
        << "2023-02-20 收入 50.00 新" << QString();
    // With no refund row in the file, the status's refunded amount is taken off the amount (50.00
    // − 5.00 = 45.00), and the reason keeps both figures.
    QTest::newRow("WeChat, refunded in part, refund not in the file")
        << weChat(QStringLiteral("商户消费"), QStringLiteral("支出"), QStringLiteral("已退款(￥5.00)"))
        << "2023-02-20 支出 45.00 新"
        << "已退款5.00元，原金额50.00元";
    // A full refund known only from the status closes the payment and leaves its amount as it was.
    QTest::newRow("WeChat, refunded in full, refund not in the file")
        << weChat(QStringLiteral("商户消费"), QStringLiteral("支出"), QStringLiteral("已全额退款"))
        << "2023-02-20 支出 50.00 已关闭" << QString();
}

void TestImport::paymentRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, described);
    QFETCH(QString, reason);
    const Bill bill = billOf(bytes);
    // Only the last transaction is checked, which is the custom row built by the helpers above.
    QCOMPARE(describe(bill.transactions.last()), described);
    QCOMPARE(bill.transactions.last().reason, reason);
}

void TestImport::weChatCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QStringList>("notes");

    // The WeChat header sits at index 16, whether the yen sign is half-width or full-width and
    // whether or not the file has a mark.
    QTest::newRow("with mark, yen sign") << weChatCsvBill(true, QChar(0x00A5)) << 16 << QStringList();
    QTest::newRow("without mark, full-width yen")
        << weChatCsvBill(false, QChar(0xFFE5)) << 16 << QStringList();
    // The newer note lines push the header one row down, to index 17, without counting as an edit.
    QTest::newRow("notes of 2026, header a row lower")
        << weChatCsvBill(true, QChar(0x00A5), true) << 17 << QStringList();
    // Re-saved by a spreadsheet program: the yen signs gone, times shortened, a large amount in
    // scientific notation.
    QString resaved = QString::fromUtf8(weChatCsvBill(true, QChar(0x00A5)));
    // Removing the yen signs has to come first: the amount's quoted text only reads "1,234.56"
    // once its sign is gone, so the exponent replacement below depends on this order.
    resaved.remove(QChar(0x00A5));
    // Changes only dates whose day is 10 to 19, which covers every fixture row.
    resaved.replace(QStringLiteral("2023-02-1"), QStringLiteral("2023/2/1"));
    resaved.replace(QStringLiteral(":00:00,"), QStringLiteral(":00,"));
    resaved.replace(QStringLiteral("\"1,234.56\""), QStringLiteral("1.23456E+03"));
    // Two notes are expected, one for the reshaped times and one for the missing yen signs. The
    // amount in exponent form adds none, and the transactions must still match kWeChatExpected.
    QTest::newRow("re-saved by a spreadsheet")
        << resaved.toUtf8() << 16
        << QStringList{QStringLiteral("交易时间被改成了“2023/2/12 12:00”这样的格式"),
                       QStringLiteral("金额前的“¥”被去掉了")};
}

void TestImport::weChatCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, headerRow);
    QFETCH(QStringList, notes);
    const Bill bill = billOf(bytes);
    QCOMPARE(bill.kind, BillKind::WeChat);
    QCOMPARE(bill.headerRow, headerRow);
    QCOMPARE(described(bill), kWeChatExpected);
    QCOMPARE(bill.notes, notes);
    QCOMPARE(bill.seemsEdited, !notes.isEmpty());
    // The first row's order numbers come back without the tab that the export appends to keep them
    // as text.
    const Transaction &coffee = bill.transactions.at(0);
    QCOMPARE(coffee.time, QTime(12, 0));
    QCOMPARE(coffee.orderNumber, QStringLiteral("4200000001"));
    QCOMPARE(coffee.merchantOrderNumber, QStringLiteral("10001"));
    QCOMPARE(coffee.category, QStringLiteral("商户消费"));
    QCOMPARE(coffee.sourceRemark, QString()); // "/" is empty
    QCOMPARE(bill.transactions.at(1).suggestedRemark, QStringLiteral("测试朋友"));
    const Transaction &withdrawal = bill.transactions.at(2);
    // The withdrawal's service fee is kept apart as ten cents, while its amount stays the 100.00
    // listed in kWeChatExpected.
    QCOMPARE(withdrawal.fee, Cents(10));
    QCOMPARE(withdrawal.status, QStringLiteral("提现已到账"));
}

void TestImport::weChatWorkbook_data()
{
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<bool>("inlineStrings");

    // headerRow counts the workbook's rows from 1. The same bill must be read whether its text
    // sits in shared strings or in inline strings.
    QTest::newRow("header on row 17, shared strings") << 17 << false;
    QTest::newRow("header on row 18, shared strings") << 18 << false;
    QTest::newRow("header on row 17, inline strings") << 17 << true;
}

void TestImport::weChatWorkbook()
{
    QFETCH(int, headerRow);
    QFETCH(bool, inlineStrings);
    const QString path = m_dir.filePath(QStringLiteral("wechat.xlsx"));
    writeWeChatWorkbook(path, headerRow, inlineStrings, weChatWorkbookRows());
    const Sheet sheet = readSheet(path);
    QVERIFY(sheet.fromWorkbook);
    // Sheet rows count from 0, so the header is at headerRow − 1 and the first data row at
    // headerRow.
    QCOMPARE(sheet.cell(headerRow - 1, 5), QStringLiteral("金额(元)"));
    QCOMPARE(sheet.cell(headerRow, 0), QStringLiteral("2023-02-12 12:00:00"));
    QCOMPARE(sheet.cell(headerRow, 5), QStringLiteral("28.16"));
    const Bill bill = readBill(sheet);
    QCOMPARE(bill.kind, BillKind::WeChat);
    // The bill's header index counts from 0, one below the workbook's own row number.
    QCOMPARE(bill.headerRow, headerRow - 1);
    QCOMPARE(described(bill), (QStringList{QStringLiteral("2023-02-12 支出 28.16 新"),
                                           QStringLiteral("2023-02-13 收入 1234.56 新"),
                                           QStringLiteral("2023-02-14 支出 3.00 新")}));
    // The time written into the workbook comes back with its seconds.
    QCOMPARE(bill.transactions.at(1).time, QTime(8, 30, 15));
    // Text that looks like a formula is read as plain text and never evaluated.
    QCOMPARE(bill.transactions.at(2).goods, QStringLiteral("=1+1"));
    QCOMPARE(bill.transactions.at(0).merchantOrderNumber, QStringLiteral("10001"));
    QVERIFY(!bill.seemsEdited);
}

// The kinds of cell a workbook stores, read back as text.
void TestImport::workbookCells()
{
    const QString path = m_dir.filePath(QStringLiteral("cells.xlsx"));
    // libxlsxwriter wants the path in the file system's own encoding, hence encodeName.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "明细");
    lxw_format *dayFormat = workbook_add_format(book);
    format_set_num_format(dayFormat, "yyyy/m/d");
    lxw_format *quotedFormat = workbook_add_format(book);
    // The format contains a d, but only inside quotes. It must not make the cell a date.
    format_set_num_format(quotedFormat, "0.00\" days\"");
    lxw_format *builtInDate = workbook_add_format(book);
    // Index 14 is a built-in date format, so the plain serial 44969 has to be recognised as a date
    // from the index alone.
    format_set_num_format_index(builtInDate, 14);
    worksheet_write_string(sheet, 0, 0, "  text with blanks\t", nullptr);
    worksheet_write_number(sheet, 0, 1, 12300, nullptr);
    worksheet_write_number(sheet, 0, 2, 49.74, nullptr);
    worksheet_write_boolean(sheet, 0, 3, 1, nullptr);
    worksheet_write_boolean(sheet, 0, 4, 0, nullptr);
    lxw_datetime day = {2023, 2, 12, 0, 0, 0};
    worksheet_write_datetime(sheet, 0, 5, &day, dayFormat);
    worksheet_write_number(sheet, 0, 6, 44969, builtInDate);
    // A format with a quoted "d" is no date.
    worksheet_write_number(sheet, 0, 7, 3.5, quotedFormat);
    // The formula is stored together with its computed value, 24600, and the reader is expected to
    // return that value as it was stored.
    worksheet_write_formula_num(sheet, 0, 8, "=B1*2", nullptr, 24600);
    // A cell in column AB, at index 27, makes the first row 28 cells wide, with empty cells in
    // between.
    worksheet_write_string(sheet, 0, 27, "AB", nullptr);
    // Rows 1 and 2 are left empty, so the sheet still has four rows, the middle two with no cells.
    worksheet_write_string(sheet, 3, 0, "=1+1", nullptr);
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    const Sheet read = readWorkbook(path);
    QCOMPARE(read.rows.size(), 4);
    // Numbers come back without trailing zeros, booleans as TRUE and FALSE, and both kinds of date
    // as ISO text.
    QCOMPARE(
        read.rows.at(0).mid(0, 9),
        (QStringList{QStringLiteral("text with blanks"), QStringLiteral("12300"), QStringLiteral("49.74"),
                     QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("2023-02-12"),
                     QStringLiteral("2023-02-12"), QStringLiteral("3.5"), QStringLiteral("24600")}));
    QCOMPARE(read.rows.at(0).size(), 28);
    QCOMPARE(read.cell(0, 27), QStringLiteral("AB"));
    QVERIFY(read.rows.at(1).isEmpty());
    QCOMPARE(read.cell(3, 0), QStringLiteral("=1+1"));
}

void TestImport::workbookLimits_data()
{
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("refusal");

    // 1 << 20 is one MiB. Together, the first two rows show the workbook reads as exactly 20 rows:
    // a limit of 20 passes and 19 fails.
    QTest::newRow("within the limits") << qint64(1 << 20) << qint64(20) << QString();
    QTest::newRow("a row too many") << qint64(1 << 20) << qint64(19) << "“limits.xlsx”超过19行，不能导入。";
    // The workbook file is small, but its unpacked content passes 2048 bytes. That limit is shown
    // in whole MiB, as 0.
    QTest::newRow("inflated beyond the limit")
        << qint64(2048) << qint64(20) << "“limits.xlsx”解压后超过0 MiB，不能导入。";
}

void TestImport::workbookLimits()
{
    QFETCH(qint64, fileBytes);
    QFETCH(qint64, rows);
    QFETCH(QString, refusal);
    const QString path = m_dir.filePath(QStringLiteral("limits.xlsx"));
    // Fixes the header row and rows, so only the limits change the outcome.
    writeWeChatWorkbook(path, 17, false, weChatWorkbookRows());
    SheetLimits limits;
    limits.fileBytes = fileBytes;
    limits.rows = rows;
    QCOMPARE(refusalOf([&] { readWorkbook(path, limits); }), refusal);
}

void TestImport::refunds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    // The index of the one transaction expected to be an orphan refund, or -1 when there is none.
    QTest::addColumn<int>("orphan");
    // The purchase whose remark is checked.
    QTest::addColumn<int>("purchase");
    QTest::addColumn<QString>("remark");

    const QString company = QStringLiteral("支付宝（中国）网络技术有限公司");
    const auto purchase = [](const QString &status) {
        return alipayRow(QStringLiteral("2023-02-15 12:00:00"), QStringLiteral("日用百货"),
                         QStringLiteral("示例超市"), QStringLiteral("纸巾"), QStringLiteral("支出"),
                         QStringLiteral("49.74"), status, QStringLiteral("2023021522001400004"));
    };
    // Builds a neutral refund row whose order number ties it to a purchase when it is that
    // purchase's number with a suffix such as "_R1".
    const auto refund = [](const QString &amount, const QString &order) {
        return alipayRow(QStringLiteral("2023-02-16 08:00:00"), QStringLiteral("退款"),
                         QStringLiteral("示例超市"), QStringLiteral("退款-纸巾"), QStringLiteral("不计收支"),
                         amount, QStringLiteral("退款成功"), order);
    };
    QTest::newRow("Alipay, full") << alipayBill(company, kAlipayHeader,
                                                {purchase(QStringLiteral("交易关闭")),
                                                 refund(QStringLiteral("49.74"),
                                                        QStringLiteral("2023021522001400004_R1"))})
                                  << QStringList{QStringLiteral("2023-02-15 支出 49.74 已关闭"),
                                                 QStringLiteral("2023-02-16 不计 49.74 已关闭")}
                                  << -1 << 0 << "示例超市 · 纸巾";
    // 10.00 + 4.74 = 14.74 is refunded, so the purchase stays new at 49.74 − 14.74 = 35.00 and its
    // remark records the refund.
    QTest::newRow("Alipay, two partial refunds")
        << alipayBill(company, kAlipayHeader,
                      {purchase(QStringLiteral("交易成功")),
                       refund(QStringLiteral("10.00"), QStringLiteral("2023021522001400004_R1")),
                       refund(QStringLiteral("4.74"), QStringLiteral("2023021522001400004_R2"))})
        << QStringList{QStringLiteral("2023-02-15 支出 35.00 新"),
                       QStringLiteral("2023-02-16 不计 10.00 已关闭"),
                       QStringLiteral("2023-02-16 不计 4.74 已关闭")}
        << -1 << 0 << "示例超市 · 纸巾（已退款14.74元，原金额49.74元）";
    // 40.00 + 9.74 equals the whole 49.74, so the purchase closes, keeping its original amount,
    // and its remark gets no refund note.
    QTest::newRow("Alipay, partial refunds adding up to the whole")
        << alipayBill(company, kAlipayHeader,
                      {purchase(QStringLiteral("交易成功")),
                       refund(QStringLiteral("40.00"), QStringLiteral("2023021522001400004_R1")),
                       refund(QStringLiteral("9.74"), QStringLiteral("2023021522001400004_R2"))})
        << QStringList{QStringLiteral("2023-02-15 支出 49.74 已关闭"),
                       QStringLiteral("2023-02-16 不计 40.00 已关闭"),
                       QStringLiteral("2023-02-16 不计 9.74 已关闭")}
        << -1 << 0 << "示例超市 · 纸巾";
    // The refund's order number matches no purchase in the file, so it is kept as an income of
    // 8.00 and flagged at index 1.
    QTest::newRow("Alipay, orphan")
        << alipayBill(company, kAlipayHeader,
                      {purchase(QStringLiteral("交易成功")),
                       refund(QStringLiteral("8.00"), QStringLiteral("2023011022001400099_R1"))})
        << QStringList{QStringLiteral("2023-02-15 支出 49.74 新"), QStringLiteral("2023-02-16 收入 8.00 新")}
        << 1 << 0 << "示例超市 · 纸巾";

    // A WeChat refund row: the amount, status and merchant order number are filled in per case,
    // and "/" stands for no merchant number.
    const QString refundRow = QStringLiteral(
        "2023-02-16 09:00:00,商户消费-退款,示例面包房,吐司,收入,¥%1,零钱,%2,4200000009\t,%3\t,/");
    // The rows are added after the standard four, and merchant order 10003 ties the refund to the
    // fourth standard row, the 20.00 purchase at index 3.
    QTest::newRow("WeChat, full by merchant order")
        << weChatCsvBill(true, QChar(0x00A5), false,
                         {refundRow.arg(QStringLiteral("20.00"), QStringLiteral("已全额退款"),
                                        QStringLiteral("10003"))})
        << QStringList(kWeChatExpected.mid(0, 3)) +
               QStringList{QStringLiteral("2023-02-15 支出 20.00 已关闭"),
                           QStringLiteral("2023-02-16 收入 20.00 已关闭")}
        << -1 << 3 << "示例面包房 · 吐司";
    // 5.00 of the 20.00 is refunded, so the purchase stays new at 15.00 and the refund is closed.
    QTest::newRow("WeChat, partial by merchant order")
        << weChatCsvBill(true, QChar(0x00A5), false,
                         {refundRow.arg(QStringLiteral("5.00"), QStringLiteral("已退款(¥5.00)"),
                                        QStringLiteral("10003"))})
        << QStringList(kWeChatExpected.mid(0, 3)) + QStringList{QStringLiteral("2023-02-15 支出 15.00 新"),
                                                                QStringLiteral("2023-02-16 收入 5.00 已关闭")}
        << -1 << 3 << "示例面包房 · 吐司（已退款5.00元，原金额20.00元）";
    // Without a merchant number, the refund is matched by counterparty and equal amount, 20.00.
    QTest::newRow("WeChat, by counterparty and amount")
        << weChatCsvBill(
               true, QChar(0x00A5), false,
               {refundRow.arg(QStringLiteral("20.00"), QStringLiteral("已全额退款"), QStringLiteral("/"))})
        << QStringList(kWeChatExpected.mid(0, 3)) +
               QStringList{QStringLiteral("2023-02-15 支出 20.00 已关闭"),
                           QStringLiteral("2023-02-16 收入 20.00 已关闭")}
        << -1 << 3 << "示例面包房 · 吐司";
    // At 7.00 the refund matches no purchase, so it stays an income at index 4 and the purchase
    // keeps its amount.
    QTest::newRow("WeChat, orphan")
        << weChatCsvBill(
               true, QChar(0x00A5), false,
               {refundRow.arg(QStringLiteral("7.00"), QStringLiteral("已全额退款"), QStringLiteral("/"))})
        << QStringList(kWeChatExpected) + QStringList{QStringLiteral("2023-02-16 收入 7.00 新")} << 4 << 3
        << "示例面包房 · 吐司"; // Two like purchases and two refunds without merchant numbers: each refund
                                // takes its own purchase.
    const QString secondLoaf = QStringLiteral(
        "2023-02-15 18:00:00,商户消费,示例面包房,吐司,支出,¥20.00,零钱,支付成功,4200000004\t,/,/");
    const QString unnumbered =
        refundRow.arg(QStringLiteral("20.00"), QStringLiteral("已全额退款"), QStringLiteral("/"));
    // The second loaf becomes index 4. The two matching refunds close both purchases and do not
    // both go to the same one.
    QTest::newRow("WeChat, two refunds of like purchases")
        << weChatCsvBill(true, QChar(0x00A5), false, {secondLoaf, unnumbered, unnumbered})
        << QStringList(kWeChatExpected.mid(0, 3)) +
               QStringList{QStringLiteral("2023-02-15 支出 20.00 已关闭"),
                           QStringLiteral("2023-02-15 支出 20.00 已关闭"),
                           QStringLiteral("2023-02-16 收入 20.00 已关闭"),
                           QStringLiteral("2023-02-16 收入 20.00 已关闭")}
        << -1 << 4 << "示例面包房 · 吐司";
}

void TestImport::refunds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, orphan);
    QFETCH(int, purchase);
    QFETCH(QString, remark);
    const Bill bill = billOf(bytes);
    QCOMPARE(described(bill), expected);
    for (qsizetype i = 0; i < bill.transactions.size(); ++i) {
        const Transaction &t = bill.transactions.at(i);
        // Every transaction other than the expected one must not be flagged as an orphan.
        QCOMPARE(t.orphanRefund, i == orphan);
        if (i == orphan) QCOMPARE(t.reason, QStringLiteral("退款的原交易不在这个文件中"));
    }
    QCOMPARE(bill.transactions.at(purchase).suggestedRemark, remark);
}

void TestImport::bankStatements_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("headerRow");
    // The columns to map, with -1 for none. Exactly one of two ways is used: a single amount
    // column, or separate income and expense columns.
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("income");
    QTest::addColumn<int>("expense");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("reasons");

    // The single signed column decides direction by sign. The total line at the end is kept as an
    // unreadable row with its reason and is not dropped.
    QTest::newRow("one signed column, a total line")
        << bankStatement() << 4 << 2 << -1 << -1 << -1
        << QStringList{QStringLiteral("2023-02-01 支出 12.30 新"),
                       QStringLiteral("2023-02-02 收入 1234.56 新"),
                       QStringLiteral("2023-02-03 支出 45.00 新"),
                       QStringLiteral("2023-02-04 收入 12300.00 新"),
                       QStringLiteral("2023-02-05 不计 0.00 无法读取"),
                       QStringLiteral(" 不计 0.00 无法读取")}
        << QStringList{QString(),
                       QString(),
                       QString(),
                       QString(),
                       QStringLiteral("金额为0"),
                       QStringLiteral("日期“人民币合计”无法识别")};
    // Each row after the first tries one case: expense only, income only, both, neither, and text
    // that is not an amount.
    const QByteArray twoColumns = lines({
                                            QStringLiteral("记账日期\t收入金额\t支出金额\t对方\t用途"),
                                            QStringLiteral("2023-03-01\t\t12.00\t示例书店\t书"),
                                            QStringLiteral("2023-03-02\t500.00\t\t测试朋友\t还款"),
                                            QStringLiteral("2023-03-03\t1.00\t2.00\t示例\t?"),
                                            QStringLiteral("2023-03-04\t\t\t示例\t空"),
                                            QStringLiteral("2023-03-05\tabc\t\t示例\t错"),
                                        })
                                      .toUtf8();
    QTest::newRow("income and expense columns")
        << twoColumns << 0 << -1 << 1 << 2 << -1
        << QStringList{QStringLiteral("2023-03-01 支出 12.00 新"),
                       QStringLiteral("2023-03-02 收入 500.00 新"),
                       QStringLiteral("2023-03-03 不计 0.00 无法读取"),
                       QStringLiteral("2023-03-04 不计 0.00 无法读取"),
                       QStringLiteral("2023-03-05 不计 0.00 无法读取")}
        << QStringList{QString(), QString(), QStringLiteral("收入和支出两列都有金额"),
                       QStringLiteral("没有金额"), QStringLiteral("“abc”不是金额")};
    const QByteArray directionColumn = lines({
                                                 QStringLiteral("日期,金额,借贷,说明"),
                                                 QStringLiteral("2023-04-01,12.00,借,书"),
                                                 QStringLiteral("2023-04-02,-30.00,贷,退回"),
                                                 QStringLiteral("2023-04-03,8.00,转,内部"),
                                             })
                                           .toUtf8();
    // 贷 marks income, so -30.00 becomes an income of 30.00. A word in neither list makes the row
    // neutral.
    QTest::newRow("a direction column decides over the sign")
        << directionColumn << 0 << 1 << -1 << -1 << 2
        << QStringList{QStringLiteral("2023-04-01 支出 12.00 新"), QStringLiteral("2023-04-02 收入 30.00 新"),
                       QStringLiteral("2023-04-03 不计 8.00 不计收支")}
        << QStringList{QString(), QString(), QString()};
}

void TestImport::bankStatements()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, headerRow);
    QFETCH(int, amount);
    QFETCH(int, income);
    QFETCH(int, expense);
    QFETCH(int, flow);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, reasons);
    TableMapping mapping;
    mapping.headerRow = headerRow;
    mapping.date = 0;
    mapping.amount = amount;
    mapping.income = income;
    mapping.expense = expense;
    mapping.flow = flow;
    // These lists are used only when a direction column is mapped, the last case.
    mapping.incomeValues = {QStringLiteral("贷")};
    mapping.expenseValues = {QStringLiteral("借")};
    // With a mapping given, the table is read as the mapping says and no kind of bill is guessed.
    const Bill bill = readTable(parseTextTable(bytes, QStringLiteral("bank.csv")), mapping);
    QCOMPARE(described(bill), expected);
    QStringList said;
    for (const Transaction &t : bill.transactions)
        said.append(t.reason);
    QCOMPARE(said, reasons);
}

void TestImport::bankStatementIsOtherTable()
{
    const Sheet sheet = parseTextTable(bankStatement(), QStringLiteral("bank.csv"));
    // Guessing finds no known bill kind, so no transactions are read, but it still suggests the
    // header row.
    const Bill guessed = readBill(sheet);
    QCOMPARE(guessed.kind, BillKind::Other);
    QVERIFY(guessed.transactions.isEmpty());
    QCOMPARE(guessed.headerRow, 4);

    TableMapping mapping;
    mapping.headerRow = 4;
    mapping.date = 0;
    mapping.amount = 2;
    mapping.item = 1;
    // Several remark columns are joined with a space, and an empty one adds nothing, as with row
    // 3's single "测试朋友".
    mapping.remarks = {4, 5};
    const Bill bill = readTable(sheet, mapping);
    QCOMPARE(bill.transactions.at(0).item, QStringLiteral("消费"));
    QCOMPARE(bill.transactions.at(0).sourceRemark, QStringLiteral("示例便利店 零食"));
    QCOMPARE(bill.transactions.at(3).sourceRemark, QStringLiteral("测试朋友"));
    QList<bool> flagged;
    for (const Transaction &t : bill.transactions)
        flagged.append(t.viaPaymentApp);
    QCOMPARE(flagged, (QList<bool>{false, false, true, false, false, false}));
    QCOMPARE(bill.transactions.at(3).time, QTime(10, 30));

    // A missing date column is refused before any row is read.
    mapping.date = -1;
    QCOMPARE(refusalOf([&] { readTable(sheet, mapping); }), QStringLiteral("请选择日期所在的列。"));
    mapping.date = 0;
    mapping.amount = -1;
    QCOMPARE(refusalOf([&] { readTable(sheet, mapping); }),
             QStringLiteral("请选择金额所在的列，或收入金额和支出金额的列。"));
    mapping.amount = 2;
    // The message counts rows from 1, so index 40 is reported as row 41.
    mapping.headerRow = 40;
    QCOMPARE(refusalOf([&] { readTable(sheet, mapping); }),
             QStringLiteral("“bank.csv”没有第41行，请重新选择表头行。"));
}

void TestImport::headerSignature_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("same");

    const QStringList header = {QStringLiteral("交易日期"), QStringLiteral("摘要"),
                                QStringLiteral("交易金额")};
    QTest::newRow("same cells") << header << header << true;
    // Surrounding blanks and a trailing empty cell do not change the signature.
    QTest::newRow("blanks and a trailing empty cell")
        << header
        << QStringList{QStringLiteral(" 交易日期\t"), QStringLiteral("摘要"), QStringLiteral("交易金额"),
                       QString()}
        << true;
    QTest::newRow("columns swapped") << header
                                     << QStringList{QStringLiteral("摘要"), QStringLiteral("交易日期"),
                                                    QStringLiteral("交易金额")}
                                     << false;
    QTest::newRow("a column more") << header << header + QStringList{QStringLiteral("余额")} << false;
    // The cells stay separate in the signature, so "ab|c" and "a|bc" differ even though their
    // joined text is the same.
    QTest::newRow("cells not merely joined")
        << QStringList{QStringLiteral("ab"), QStringLiteral("c")}
        << QStringList{QStringLiteral("a"), QStringLiteral("bc")} << false;
}

void TestImport::headerSignature()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, same);
    QCOMPARE(bills::headerSignature(first) == bills::headerSignature(second), same);
}

void TestImport::hostileFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    // For a file read without harm: a cell that must come through exactly.
    QTest::addColumn<QString>("kept");

    QTest::newRow("empty") << "empty.csv" << QByteArray() << "“empty.csv”是空文件，没有可以导入的内容。"
                           << QString();
    QTest::newRow("blank lines only")
        << "blank.csv" << QByteArray("\r\n  \n") << "“blank.csv”是空文件，没有可以导入的内容。" << QString();
    // 7919 is odd, so multiplying by it permutes each run of 256 offsets, and every block of 256
    // bytes holds every byte value once, NUL included.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919 + 13) % 256);
    QTest::newRow("binary") << "photo.csv" << binary << "“photo.csv”不是文本表格：第1行含有二进制数据。"
                            << QString();
    // The explicit length keeps the NULs, which would otherwise end the literal early. Judging by
    // its content, this file must be refused as the old workbook format, not as binary text.
    QTest::newRow("old binary workbook")
        << "old.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)
        << "“old.xls”是旧版Excel工作簿（.xls），无法直接导入：请在表格程序中另存为.xlsx或CSV后再导入。"
        << QString();
    // The twelve bytes include the NUL and the final line break. The NUL is on the third line, so
    // that is the line named.
    QTest::newRow("NUL bytes in text") << "nul.csv" << QByteArray("a,b\n1,2\n3,\0\n", 12)
                                       << "“nul.csv”不是文本表格：第3行含有二进制数据。" << QString();
    QByteArray longLine("a,b\n");
    // The second line alone is ten million bytes. The expected message gives the default line
    // limit as 1024 KiB.
    longLine.append(QByteArray(10 * 1000 * 1000, 'x'));
    QTest::newRow("a 10 MB line") << "long.csv" << longLine
                                  << "“long.csv”第2行超过1024 KiB，不像是账单或表格，不能导入。" << QString();
    QTest::newRow("unclosed quote") << "quote.csv" << QByteArray("a,b\n1,\"2\n3,4\n5,6\n")
                                    << "“quote.csv”第2行的引号没有配对，文件似乎被改动过或不完整。"
                                    << QString();
    // Direction-control characters and a joined emoji must reach the transaction exactly as
    // written.
    const QString rtl = QStringLiteral("\u202Eمتجر\u202C 示例 👨‍👩‍👧 🧾");
    QTest::newRow("right-to-left and emoji")
        << "rtl.csv"
        << weChatCsvBill(
               true, QChar(0x00A5), false,
               {QStringLiteral(
                    "2023-02-20 12:00:00,商户消费,%1,礼物,支出,¥9.90,零钱,支付成功,42009\t,1009\t,/")
                    .arg(rtl)})
        << QString() << rtl;
    // The CSV quoting doubles the inner quotes, so the cell must read back as the formula text
    // with single quotes.
    QTest::newRow("formula-looking text")
        << "formula.csv"
        << weChatCsvBill(
               true, QChar(0x00A5), false,
               {QStringLiteral("2023-02-20 "
                               "12:00:00,商户消费,\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\",=1+1,支出,¥9.90,"
                               "零钱,支付成功,42009\t,1009\t,/")})
        << QString() << "=HYPERLINK(\"x\",\"y\")";

    // Zip archives: written by the test, then spoilt.
    const QString workbookPath = m_dir.filePath(QStringLiteral("whole.xlsx"));
    writeWeChatWorkbook(workbookPath, 17, false, weChatWorkbookRows());
    const QByteArray workbook = readBytes(workbookPath);
    // Half a valid workbook is refused as damaged rather than read in part.
    QTest::newRow("truncated zip") << "cut.xlsx" << workbook.left(workbook.size() / 2)
                                   << "“cut.xlsx”已损坏或不完整：无法作为.xlsx工作簿打开。" << QString();
    const QString plainZip = m_dir.filePath(QStringLiteral("plain.zip"));
    writeZip(plainZip, {{QStringLiteral("readme.txt"), QByteArray("hello")}});
    QTest::newRow("zip that is not a workbook")
        << "notes.xlsx" << readBytes(plainZip) << "“notes.xlsx”是压缩包，但不是Excel工作簿（.xlsx）。"
        << QString();
    // The sheet's 101 MiB of spaces unpacks past the default 100 MiB limit, which the refusal
    // names.
    const QString bombPath = m_dir.filePath(QStringLiteral("bomb.zip"));
    QByteArray bomb("<?xml version=\"1.0\"?><worksheet><sheetData>");
    bomb.append(QByteArray(101 * 1024 * 1024, ' '));
    bomb.append("</sheetData></worksheet>");
    writeZip(bombPath, {{QStringLiteral("xl/workbook.xml"),
                         QByteArray("<workbook><sheets><sheet name=\"a\"/></sheets></workbook>")},
                        {QStringLiteral("xl/worksheets/sheet1.xml"), bomb}});
    QTest::newRow("zip bomb") << "bomb.xlsx" << readBytes(bombPath)
                              << "“bomb.xlsx”解压后超过100 MiB，不能导入。" << QString();
    const QString brokenXml = m_dir.filePath(QStringLiteral("broken.zip"));
    writeZip(brokenXml,
             {{QStringLiteral("xl/workbook.xml"),
               QByteArray("<workbook><sheets><sheet name=\"a\"/></sheets></workbook>")},
              {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray("<worksheet><sheetData><row><c>")}});
    // The sheet's XML stops inside an open cell, and the refusal names the entry inside the
    // archive.
    QTest::newRow("sheet cut short")
        << "short.xlsx" << readBytes(brokenXml)
        << "“short.xlsx”已损坏或不完整，无法读取（xl/worksheets/sheet1.xml：内容不完整）。" << QString();
}

void TestImport::hostileFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QFETCH(QString, kept);
    const QString path = m_dir.filePath(name);
    writeBytes(path, bytes);
    Bill bill;
    // readSheet chooses how to read from the written file. Any AppError from either reader becomes
    // the refusal compared here, so a file that is read must give an empty string.
    QCOMPARE(refusalOf([&] { bill = readBill(readSheet(path)); }), refusal);
    if (kept.isEmpty()) return;
    const Transaction &last = bill.transactions.last();
    // The fixture puts the hostile text in the counterparty or in the goods, so either field may
    // hold it.
    QVERIFY(last.counterparty == kept || last.goods == kept);
    QCOMPARE(last.verdict, Verdict::New);
    // 990 cents is the fixture's ¥9.90, so the rest of the row was read normally.
    QCOMPARE(last.amount, Cents(990));
}

void TestImport::missingFile()
{
    const QString refusal = refusalOf([&] { readSheet(m_dir.filePath(QStringLiteral("nowhere.csv"))); });
    QVERIFY2(refusal.startsWith(QStringLiteral("无法打开“nowhere.csv”：")), qPrintable(refusal));
    // The message must have text after the colon, the reason the file could not be opened,
    // whatever that text is.
    QVERIFY(refusal.size() > QStringLiteral("无法打开“nowhere.csv”：").size());
}

// 100,000 rows of a WeChat Pay bill; the time it takes is printed for the record.
void TestImport::manyRows()
{
    // No newer note lines, then the header, then 100,000 generated rows.
    QStringList rows = weChatPreamble(false);
    rows.append(kWeChatHeader);
    // Row i costs (1 + i mod 500) yuan and (i mod 100) cents, on day 1 + i mod 28, with order
    // numbers built from i so that each is distinct.
    for (int i = 0; i < 100000; ++i)
        rows.append(
            QStringLiteral(
                "2023-02-%1 12:%2:00,商户消费,示例商户%3,商品%3,支出,¥%4.%5,零钱,支付成功,42%3\t,10%3\t,/")
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(i)
                .arg(1 + i % 500)
                .arg(i % 100, 2, 10, QLatin1Char('0')));
    const QString path = m_dir.filePath(QStringLiteral("many.csv"));
    writeBytes(path, lines(rows).toUtf8());
    QElapsedTimer timer;
    timer.start();
    // The timing covers both reading the file and reading the bill.
    const Bill bill = readBill(readSheet(path));
    qInfo("100000 rows read in %lld ms", timer.elapsed());
    QCOMPARE(bill.transactions.size(), 100000);
    // For the last row, i = 99999: 1 + 99999 mod 500 = 500 yuan and 99999 mod 100 = 99 cents, so
    // 50099 cents. The day is 1 + 99999 mod 28 = 12.
    QCOMPARE(bill.transactions.last().amount, Cents(50099));
    QCOMPARE(bill.transactions.last().date, QDate(2023, 2, 12));
}

// Creates only a QCoreApplication, which is enough because no widget is shown.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
