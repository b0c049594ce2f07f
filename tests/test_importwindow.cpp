// The import window and the undo of an import, driven through the real program in a temporary
// folder: bills made here with made-up names and amounts, chosen through the scripted prompts.
#include "app/mainwindow.h"
#include "app/program.h"
#include "categories/categoryfile.h"
#include "import/importwindow.h"
#include "import/itemruleswindow.h"
#include "import/previewmodel.h"
#include "import/undoimportwindow.h"
#include "lists/ledgerlist.h"
#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "tests/support/programfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "store/backup.h"
#include "tests/support/modal.h"
#include "users/logindialog.h"

#include "tests/support/billfixtures.h"
#include "tests/support/files.h"

using namespace billfixtures;

using namespace Qt::StringLiterals;

namespace
{

// Issuer name passed to alipayBill for the Alipay fixtures; the "the company's other name" row
// swaps in a second name to show both are recognised.
const QString kCompany = QStringLiteral("支付宝（中国）网络技术有限公司");

// A purchase, a transfer received, a withdrawal and a purchase, as WeChat Pay exports them.
QByteArray weChatBill()
{
    // The first argument is false for no byte-order mark, as the "WeChat CSV, BOM" row shows by
    // passing true; U+00A5 is the sign written before each amount.
    return weChatCsvBill(false, QChar(0x00A5));
}

// Builds a WeChat bill with the given number of purchases, all expenses with distinct order
// numbers, so none of them can be judged a duplicate of another.
QByteArray weChatBillOf(int rows)
{
    QStringList lines = {
        QStringLiteral("微信支付账单明细,,,,,,,,,,"),
        QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,,,"),
        kWeChatHeader,
    };
    // Dates advance one day every 20 rows: 50,000 rows span 2,500 days starting here.
    const QDate first(2020, 1, 1);
    // Row i = 123 gives date 2020-01-07 (123 / 20 = 6 days on), merchant suffix 26 (123 % 97),
    // amount ¥124.23 (123 % 500 + 1 yuan, 123 % 100 cents padded to two digits) and order number
    // 42 followed by 0000000123.
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("%1 12:00:00,商户消费,示例商户%2,商品,支出,¥%3.%4,零钱,支付成功,42%5\t,/,/")
                     .arg(first.addDays(i / 20).toString(Qt::ISODate))
                     .arg(i % 97)
                     .arg(i % 500 + 1)
                     .arg(i % 100, 2, 10, QLatin1Char('0'))
                     .arg(i, 10, 10, QLatin1Char('0'));
    // CRLF line ends and UTF-8 bytes.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// A purchase, an income, a fund move and a closed purchase, as Alipay exports them.
QByteArray alipayFebruary()
{
    // The first four fixture rows only; importsEachKindOfBill uses all of alipayRows and so gets
    // one more 已关闭/已退款 row.
    return alipayBill(kCompany, kAlipayHeader, alipayRows().mid(0, 4));
}

// A statement with one column each for income and expense, and its total line.
QByteArray twoColumnStatement()
{
    // The header is on the second line, so the window's header-row spin box shows 2. The total
    // line has no date and is the third data row, the one mapsAnotherTable expects to be
    // Unreadable.
    const QStringList rows = {
        QStringLiteral("示例银行账户明细"),
        QStringLiteral("交易日期,摘要,收入金额,支出金额,余额"),
        QStringLiteral("2023-03-01,工资,5000.00,,8000.00"),
        QStringLiteral("2023-03-02,水电费,,123.45,7876.55"),
        QStringLiteral("人民币合计,,5000.00,123.45,"),
    };
    // Bytes are UTF-8, so the kind detection has to fall back to 其他表格 by content, not by encoding.
    return lines(rows).toUtf8();
}

// Writes a workbook whose header sits on the given row and returns its bytes. The temporary folder
// is removed when the function returns, so the file is read before that. If it can't be opened, an
// empty array is returned.
QByteArray weChatWorkbook(int headerRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wechat.xlsx"));
    writeWeChatWorkbook(path, headerRow, false, weChatWorkbookRows());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An Alipay bill of one month whose refunds belong to purchases of the month before.
QByteArray alipayRefunds(const QStringList &rows)
{
    // Same issuer and header as alipayFebruary, so the refunds are read as an Alipay bill of the
    // following month.
    return alipayBill(kCompany, kAlipayHeader, rows);
}

// One refund row dated 2023-03-02 for the given order number and amount. The tests pass the
// purchase's order with an _R1 or _R2 suffix so that it points back at the 2023-02-12 purchase of
// alipayFebruary.
QString alipayRefund(const QString &order, const QString &amount)
{
    return alipayRow(QStringLiteral("2023-03-02 08:00:00"), QStringLiteral("退款"),
                     QStringLiteral("示例餐馆"), QStringLiteral("退款-晚餐"), QStringLiteral("不计收支"),
                     amount, QStringLiteral("退款成功"), order);
}

} // namespace

// Each test slot gets a fresh program from init and stops it in cleanup, so ledger rows, import
// batches, rules, mappings and scripted prompts never carry from one test into the next. File
// choices and yes/no answers are queued in m_prompts before the action that asks for them;
// messages and questions shown are collected there for comparison.
class TestImportWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

private:
    // The program's main window, through which every import and undo is started.
    TForm1 *form() { return m_program->Form1.get(); }

    // Writes the bytes into the test folder. On a failed open or a short write it returns an empty
    // path, which then reaches the open dialog as the chosen file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return path;
    }

    // Chooses the file in the open dialog of 导入账单... and returns the window it opened.
    TFormImport *openImport(const QString &path)
    {
        // The scripted open dialog takes this list as the user's choice, so it must be set before
        // the action fires.
        m_prompts->fileNames = {path};
        form()->actImportBill->trigger();
        // The window is looked up by object name; a null result means the program refused the
        // file, and the refusal is then in m_prompts->messages.
        return form()->findChild<TFormImport *>(QStringLiteral("FormImport"));
    }

    // An expense of user 甲 as the entry tab adds it.
    void addTypedExpense(QDate date, double money, const QString &remark)
    {
        // Item 日用 is one of the expense categories that init writes, so the entry looks like one
        // typed on the entry tab.
        m_program->store.addEntry(Entry{0, Expense, m_userA, date, QStringLiteral("日用"), money, remark});
    }

    // Every entry of the ledger as text, by id, read through a connection of its own.
    QStringList listgd()
    {
        QStringList rows;
        // A separate connection name keeps this reader from sharing the program's connection, so
        // it sees only what the program has committed.
        LedgerDatabase db(QStringLiteral("dump-reader"));
        db.open(m_program->context.dbPath());
        QSqlQuery q(db.connection());
        // Ordered by listid, so two dumps compare equal only if the same ids hold the same values.
        q.exec(
            QStringLiteral("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
                           " ORDER BY listid"));
        while (q.next()) {
            QStringList cells;
            // The seven selected columns, joined by '|' per row.
            for (int c = 0; c < 7; ++c)
                cells << q.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The user's entries as the lists show them: date, type, item, amount, remark.
    QStringList entriesOf(int userId)
    {
        QStringList rows;
        // The range covers every fixture date, from 2020 (the large bill) to the 2023 bills.
        for (const Entry &e : m_program->store.rangeEntries(userId, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(e.date.toString(Qt::ISODate),
                             e.type == Income ? QStringLiteral("收入") : QStringLiteral("支出"), e.item,
                             Cents::amountText(e.money), e.remark);
        return rows;
    }

    // Every table of the ledger as sorted text, hashed: equal hashes, equal ledgers. Left out are the
    // remembered column mappings (an import taken back still knows how the bank's table reads) and
    // the free-id ranges, the store's own record of which ids are free: a deletion splits them
    // otherwise than they were, and what they mean, the next id, is compared on its own.
    QByteArray ledgerHash()
    {
        LedgerDatabase db(QStringLiteral("hash-reader"));
        db.open(m_program->context.dbPath());
        // The recycle bin keeps what an undo took, by design: the ledger is everything else.
        const QStringList tables =
            db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                     " AND name NOT IN ('qinghe_import_mappings', 'listgd_gaps', "
                                     "'sqlite_sequence', 'qinghe_bin') ORDER BY name"),
                      {}, [](const QSqlQuery &q) { return q.value(0).toString(); });
        // Each table's rows are sorted before hashing, so storage order doesn't matter, only
        // content.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString &table : tables) {
            QSqlQuery q(db.connection());
            // The names come from the ledger's own catalogue, not from outside.
            if (!q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table))) return {};
            QStringList rows;
            while (q.next()) {
                QStringList cells;
                // Cells are joined by U+001F, a character the fixtures never put in a cell, so
                // "a|b" in one cell can't be taken for two cells.
                for (int c = 0; c < q.record().count(); ++c)
                    cells << q.value(c).toString();
                rows << cells.join(QChar(0x1F));
            }
            rows.sort();
            // The table name goes in before its rows, so moving a row to another table changes the
            // hash.
            hash.addData(
                (table + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        return hash.result().toHex();
    }

    // Takes back the newest import through 撤销导入..., answering yes.
    void undoNewestImport()
    {
        // Opens the undo window; the newest batch is taken to be its first row.
        form()->actUndoImport->trigger();
        auto *undo = form()->findChild<TFormUndoImport *>(QStringLiteral("FormUndoImport"));
        // A failing QVERIFY here returns only from this helper; the calling test goes on to its
        // next check.
        QVERIFY(undo);
        undo->lvBatches->setCurrentItem(undo->lvBatches->topLevelItem(0));
        // The yes is queued before the click because the confirmation reads its answer from this
        // list.
        m_prompts->answers = {true};
        QTest::mouseClick(undo->btnUndo, Qt::LeftButton);
        // The window is closed, so a later findChild for FormUndoImport doesn't find this one.
        QTest::mouseClick(undo->btnClose, Qt::LeftButton);
    }

    // Types an item into a row's cell as a user does: the cell, F2, the text, Enter.
    void typeItem(TFormImport *window, int row, const QString &item)
    {
        window->lvPreview->setFocus();
        window->lvPreview->setCurrentIndex(window->lvPreview->model()->index(row, PreviewModel::Item));
        // F2 opens the delegate's editor. The editor is looked up by its object name,
        // edtPreviewItem, under the view.
        QTest::keyClick(window->lvPreview, Qt::Key_F2);
        auto *editor = window->lvPreview->findChild<QLineEdit *>(QStringLiteral("edtPreviewItem"));
        QVERIFY(editor);
        // Replaces whatever item the row had rather than appending to it.
        editor->selectAll();
        QTest::keyClicks(editor, item);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits until the commit from Enter has reached the model row.
        QTRY_COMPARE(window->previewModel()->rows()[row].item, item);
    }

    // The item of every model row, filtered or not, in bill order; a neutral row's item is empty.
    QStringList itemsOf(const TFormImport *window)
    {
        QStringList items;
        for (const PreviewRow &row : window->previewModel()->rows())
            items << row.item;
        return items;
    }

    // What the counts line says of these verdicts ("新 ✓", "无法读取：…").
    static QString countsOf(const QStringList &verdicts)
    {
        QStringList counts;
        for (int v = 0; v < kRowVerdictCount; ++v) {
            const QString name = verdictName(RowVerdict(v));
            const auto count = std::count_if(verdicts.begin(), verdicts.end(), [&](const QString &verdict) {
                // A verdict's kind is its text up to the first space, then up to the first
                // full-width colon. "新 ✓" gives 新, "无法读取：金额为0" gives 无法读取, and "新：可能与支付宝/微信账单重复"
                // gives 新, so it is counted with the new rows.
                return verdict.section(QLatin1Char(' '), 0, 0).section(QStringLiteral("："), 0, 0) == name;
            });
            counts << QStringLiteral("%1 %2").arg(name).arg(count);
        }
        return counts.join(QStringLiteral("　"));
    }

    // Reads each model row's verdict cell and adds " ✓" when the row is checked. Checked and
    // verdict are then compared together in a single string list.
    QStringList verdictsOf(const TFormImport *window)
    {
        QStringList out;
        const PreviewModel *model = window->previewModel();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, PreviewModel::Verdict).data().toString() +
                       (model->rows()[r].checked ? QStringLiteral(" ✓") : QString());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        startProgram();
        // The category lists must exist before the main window is shown. The expense list holds
        // 餐饮美食, so the Alipay purchase keeps it as its item, while the WeChat rows, with no
        // category in the list, get 其他.
        categories::writeList(m_program->context.iniPath(), categories::kExpenseSection,
                              {QStringLiteral("餐饮美食"), QStringLiteral("日用")});
        categories::writeList(m_program->context.iniPath(), categories::kIncomeSection,
                              {QStringLiteral("工资")});
        showMainWindow();
    }
    void cleanup() { stopProgram(); }

    // The neutral third row stays unchecked. Only three of the four rows are stored: income
    // 1234.56, and expenses of 28.16 + 20.00 = 48.16.
    void importsWeChatBill()
    {
        // The day list follows this date, so after the import it has the 2023-02-12 purchase as
        // its one row.
        form()->dtp1->setDate(QDate(2023, 2, 12));
        QCOMPARE(form()->lv1->rowCount(), 0);
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("导入账单"));
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("微信支付账单"));
        QVERIFY(!window->pnlMapping->isVisible());
        // No refund of a purchase in the ledger, no column to book one.
        QVERIFY(window->lvPreview->isColumnHidden(PreviewModel::Booking));
        QCOMPARE(verdictsOf(window), (QStringList{QStringLiteral("新 ✓"), QStringLiteral("新 ✓"),
                                                  QStringLiteral("不计收支"), QStringLiteral("新 ✓")}));
        QCOMPARE(window->lblSums->text(), QStringLiteral("已选3笔　收入 1234.56　支出 48.16"));

        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("已导入3笔帐目。")});
        // A successful import closes the window. QTRY waits for its deletion on the event loop.
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        QCOMPARE(entriesOf(m_userA),
                 (QStringList{QStringLiteral("2023-02-12 支出 其他 28.16 示例咖啡 · 拿铁"),
                              QStringLiteral("2023-02-13 收入 其他 1234.56 测试朋友"),
                              QStringLiteral("2023-02-15 支出 其他 20.00 示例面包房 · 吐司")}));
        QVERIFY(entriesOf(m_userB).isEmpty());
        // The expense tab's day list shows the day's imported entry at once.
        QCOMPARE(form()->lv1->rowCount(), 1);
    }

    // The Alipay fixture is GB18030, so this also checks that the encoding is detected. The closed
    // purchase and the neutral row are left out of the two stored entries.
    void importsAlipayGb18030Bill()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("alipay.csv"), alipayFebruary()));
        QVERIFY(window);
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("支付宝账单"));
        QCOMPARE(verdictsOf(window),
                 (QStringList{QStringLiteral("新 ✓"), QStringLiteral("新 ✓"), QStringLiteral("不计收支"),
                              QStringLiteral("已关闭/已退款")}));
        QCOMPARE(window->lblCounts->text(),
                 QStringLiteral("新 2　重复 0　可能重复 0　不计收支 1　已关闭/已退款 1　无法读取 0"));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("已导入2笔帐目。")});
        // The bill's own category is the item where the user's list has it.
        QCOMPARE(entriesOf(m_userA),
                 (QStringList{QStringLiteral("2023-02-12 支出 餐饮美食 49.74 示例餐馆 · 晚餐"),
                              QStringLiteral("2023-02-13 收入 其他 100.00 测试朋友 · 还钱")}));
    }

    // The dump taken after the first import is compared after a second open is cancelled, so even
    // a cancelled preview must write nothing to the ledger.
    void theSameFileAgainAddsNothing()
    {
        const QString path = writeFile(QStringLiteral("微信账单.csv"), weChatBill());
        QTest::mouseClick(openImport(path)->btnImport, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        const QStringList before = listgd();

        TFormImport *again = openImport(path);
        QVERIFY(again);
        QCOMPARE(verdictsOf(again), (QStringList{QStringLiteral("重复"), QStringLiteral("重复"),
                                                 QStringLiteral("不计收支"), QStringLiteral("重复")}));
        // With every row 重复 or unchecked there is nothing to store, so the button is disabled.
        QVERIFY(!again->btnImport->isEnabled());
        QTest::mouseClick(again->btnCancel, Qt::LeftButton);
        QCOMPARE(listgd(), before);
    }

    void cancelOrLogOutStoresNothing_data()
    {
        QTest::addColumn<bool>("logOut");
        QTest::newRow("取消") << false;
        QTest::newRow("切换用户") << true;
    }
    void cancelOrLogOutStoresNothing()
    {
        QFETCH(bool, logOut);
        // QPointer turns null once the window is deleted, whether by cancel or by log-out.
        QPointer<TFormImport> window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        if (logOut) {
            m_program->session.logOut();
            // Logging out hides the import window at once; deletion follows on the event loop.
            QVERIFY(!window->isVisible());
            // Back in before the event loop runs, where the login gate would wait for a user.
            m_program->session.logIn(m_userA);
        } else {
            QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        }
        // Waits for the deferred deletion. The ledger must then still be empty, because nothing
        // was stored before the window went.
        QTRY_VERIFY(!window);
        QVERIFY(listgd().isEmpty());
    }

    // A table of no known bill kind opens the column mapping panel with its guesses made from the
    // header names.
    void mapsAnotherTable()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("bank.csv"), twoColumnStatement()));
        QVERIFY(window);
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("其他表格"));
        QVERIFY(window->pnlMapping->isVisible());
        QCOMPARE(window->spnHeaderRow->value(), 2);
        QCOMPARE(window->cbbDateColumn->currentText(), QStringLiteral("交易日期"));
        QCOMPARE(window->cbbIncomeColumn->currentText(), QStringLiteral("收入金额"));
        QCOMPARE(window->cbbExpenseColumn->currentText(), QStringLiteral("支出金额"));
        QCOMPARE(window->cbbRemarkColumn->currentText(), QStringLiteral("摘要"));
        QCOMPARE(window->previewModel()->rowCount(), 3);
        // The 人民币合计 total line has no readable date, so it is the Unreadable third row. It offers
        // no check box, so it can never be stored.
        QCOMPARE(window->previewModel()->rows()[2].verdict, RowVerdict::Unreadable);
        QVERIFY(!(window->previewModel()->index(2, PreviewModel::Check).flags() & Qt::ItemIsUserCheckable));

        // Without a date column nothing can be read.
        window->cbbDateColumn->setCurrentIndex(0);
        QCOMPARE(window->previewModel()->rowCount(), 0);
        QVERIFY(!window->btnImport->isEnabled());
        // Index 1 is the first column, 交易日期, and the three rows come back.
        window->cbbDateColumn->setCurrentIndex(1);
        QCOMPARE(window->previewModel()->rowCount(), 3);

        // Only the two readable rows are stored: the salary as income from 收入金额 and the bill as
        // expense from 支出金额.
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("已导入2笔帐目。")});
        QCOMPARE(entriesOf(m_userA), (QStringList{QStringLiteral("2023-03-01 收入 其他 5000.00 工资"),
                                                  QStringLiteral("2023-03-02 支出 其他 123.45 水电费")}));
    }

    void theKindCanBeCorrected()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        // The combo needs focus for the arrow keys to reach it, as they would for a user.
        window->cbbKind->setFocus();
        // 微信支付账单 → 其他表格: the same file mapped by its columns.
        QTest::keyClick(window->cbbKind, Qt::Key_Down);
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("其他表格"));
        QVERIFY(window->pnlMapping->isVisible());
        // Mapped as a plain table, the WeChat bill's header is found on row 17, below its
        // preamble, and one signed amount column, 金额(元), stands in for separate income and expense
        // columns.
        QCOMPARE(window->spnHeaderRow->value(), 17);
        QCOMPARE(window->cbbDateColumn->currentText(), QStringLiteral("交易时间"));
        QCOMPARE(window->cbbAmountColumn->currentText(), QStringLiteral("金额(元)"));
        QCOMPARE(window->previewModel()->rowCount(), 4);
        // A payment app's bill it is not: the window says so and keeps the kind it found.
        QTest::keyClick(window->cbbKind, Qt::Key_Home);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages[0].startsWith(QStringLiteral("这个文件不是支付宝账单")));
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("微信支付账单"));
        QVERIFY(!window->pnlMapping->isVisible());
        QCOMPARE(verdictsOf(window).value(0), QStringLiteral("新 ✓"));
    }

    // The typed 20.00 expense on 2023-02-15 has the same day and amount as the bill's fourth row,
    // the bakery purchase, so that row is marked 可能重复 rather than 重复.
    void aTypedEntryMakesAPossibleDuplicate()
    {
        addTypedExpense(QDate(2023, 2, 15), 20, QString());
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QCOMPARE(verdictsOf(window).value(3), QStringLiteral("可能重复"));
        QVERIFY(window->lblCounts->text().contains(QStringLiteral("可能重复 1")));
    }

    // The chkShow boxes are indexed by RowVerdict. Each click hides one verdict in the view,
    // leaving the two 新 rows shown.
    void filtersAndChecks()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("alipay.csv"), alipayFebruary()));
        QCOMPARE(window->lvPreview->model()->rowCount(), 4);
        window->chkShow[int(RowVerdict::Neutral)]->click();
        window->chkShow[int(RowVerdict::Closed)]->click();
        QCOMPARE(window->lvPreview->model()->rowCount(), 2);
        // The counts stay those of the whole bill.
        QVERIFY(window->lblCounts->text().contains(QStringLiteral("不计收支 1")));

        // A closed row may still be booked; a row without a record type may not.
        PreviewModel *model = window->previewModel();
        // Model indices are those of the whole bill, not the filtered view: row 3 is the closed
        // purchase, row 2 the neutral row without a record type, row 1 the 100.00 income.
        QVERIFY(model->setData(model->index(3, PreviewModel::Check), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model->setData(model->index(2, PreviewModel::Check), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(1, PreviewModel::Check), Qt::Unchecked, Qt::CheckStateRole));
        // Checked now are row 0 at 49.74 and the closed row 3, whose amount 69.74 − 49.74 gives as
        // 20.00. With the income unchecked, the income sum is 0.00.
        QCOMPARE(window->lblSums->text(), QStringLiteral("已选2笔　收入 0.00　支出 69.74"));
    }

    void anEditedItemMakesARule()
    {
        const QString path = writeFile(QStringLiteral("微信账单.csv"), weChatBill());
        TFormImport *window = openImport(path);
        // The rule box stays disabled until an item has been edited by hand.
        QVERIFY(!window->chkRule->isEnabled());
        // Typed into the item cell as a user does: the cell, F2, the text, Enter.
        window->lvPreview->setFocus();
        window->lvPreview->setCurrentIndex(window->lvPreview->model()->index(0, PreviewModel::Item));
        QTest::keyClick(window->lvPreview, Qt::Key_F2);
        auto *editor = window->lvPreview->findChild<QLineEdit *>(QStringLiteral("edtPreviewItem"));
        QVERIFY(editor);
        // The editor offers completion while the user types.
        QVERIFY(editor->completer());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Coffee"));
        QCOMPARE(editor->text(), QStringLiteral("Coffee"));
        // Enter ends the edit and imports nothing yet.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(window->previewModel()->rows()[0].item, QStringLiteral("Coffee"));
        // Enter in the editor must not reach the window's import button: no message appears yet.
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(window->chkRule->isEnabled());
        window->chkRule->click();
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(entriesOf(m_userA).value(0), QStringLiteral("2023-02-12 支出 Coffee 28.16 示例咖啡 · 拿铁"));
        const QList<ItemRule> rules = m_program->imports.itemRules(m_userA);
        QCOMPARE(rules.size(), 1);
        // The rule's pattern is the row's counterparty, 示例咖啡, and it is stored for user 甲 only.
        QCOMPARE(rules[0].pattern, QStringLiteral("示例咖啡"));
        QCOMPARE(rules[0].item, QStringLiteral("Coffee"));
    }

    // Times are printed for information, not asserted. The test fails only if the rows don't load
    // or the filter doesn't hide and show all of them.
    void aLargeBillOpens()
    {
        const QString path = writeFile(QStringLiteral("large.csv"), weChatBillOf(50000));
        QElapsedTimer timer;
        timer.start();
        TFormImport *window = openImport(path);
        qInfo() << "50,000 rows opened in" << timer.elapsed() << "ms";
        QVERIFY(window);
        QCOMPARE(window->previewModel()->rowCount(), 50000);
        // Every generated row has its own order number and amount, so all 50,000 are 新 and
        // checked.
        QCOMPARE(window->previewModel()->totals().checked, 50000);
        timer.restart();
        window->chkShow[int(RowVerdict::New)]->click();
        QCOMPARE(window->lvPreview->model()->rowCount(), 0);
        window->chkShow[int(RowVerdict::New)]->click();
        QCOMPARE(window->lvPreview->model()->rowCount(), 50000);
        qInfo() << "filtered twice in" << timer.elapsed() << "ms";
    }

    void undoRestoresTheLedger()
    {
        // The typed entry is on the same day as the Alipay purchase but with another amount, and
        // it must survive the undo.
        addTypedExpense(QDate(2023, 2, 12), 5, QStringLiteral("手记"));
        const QStringList before = listgd();

        QTest::mouseClick(openImport(writeFile(QStringLiteral("alipay.csv"), alipayFebruary()))->btnImport,
                          Qt::LeftButton);
        // One typed entry plus the two imported ones.
        QCOMPARE(listgd().size(), 3);

        form()->actUndoImport->trigger();
        auto *undo = form()->findChild<TFormUndoImport *>(QStringLiteral("FormUndoImport"));
        QVERIFY(undo);
        QCOMPARE(undo->lvBatches->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = undo->lvBatches->topLevelItem(0);
        // Undo list columns from 1 on: file name, bill kind, entries stored, and entries edited
        // since the import.
        QCOMPARE(row->text(1), QStringLiteral("alipay.csv"));
        QCOMPARE(row->text(2), QStringLiteral("支付宝账单"));
        QCOMPARE(row->text(3), QStringLiteral("2"));
        QCOMPARE(row->text(4), QStringLiteral("0"));
        m_prompts->answers = {true};
        QTest::mouseClick(undo->btnUndo, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.last(),
                 QStringLiteral("确实要撤销这次导入吗？将删除2笔未修改过的帐目。"));
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已删除2笔帐目。"));
        // After undo the dump equals the one taken before the import, so the typed entry and its
        // id are untouched.
        QCOMPARE(listgd(), before);
        // A batch that was taken back no longer appears in the list.
        QCOMPARE(undo->lvBatches->topLevelItemCount(), 0);
    }

    void undoKeepsEditedEntries()
    {
        QTest::mouseClick(openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()))->btnImport,
                          Qt::LeftButton);
        const QList<Entry> entries = m_program->store.dayEntries(m_userA, Expense, QDate(2023, 2, 15));
        QCOMPARE(entries.size(), 1);
        // The entry as the list shows it, which updateEntry takes as the state being changed.
        ShownEntry shown{
            entries[0].id,    Expense, entries[0].date, entries[0].item, Cents::amountText(entries[0].money),
            entries[0].remark};
        // Changing the bakery entry's item to 早餐 marks it as edited after import, so the undo
        // keeps it.
        m_program->store.updateEntry(shown, m_userA, QStringLiteral("早餐"), 20, entries[0].remark);

        form()->actUndoImport->trigger();
        auto *undo = form()->findChild<TFormUndoImport *>(QStringLiteral("FormUndoImport"));
        // Column 4 counts entries edited since the import: here, the one just changed.
        QCOMPARE(undo->lvBatches->topLevelItem(0)->text(4), QStringLiteral("1"));
        m_prompts->answers = {true};
        QTest::mouseClick(undo->btnUndo, Qt::LeftButton);
        // Two unedited entries are deleted and the edited one is kept. The message reports both
        // counts.
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已删除2笔帐目，保留导入后修改过的1笔。"));
        QCOMPARE(entriesOf(m_userA),
                 QStringList{QStringLiteral("2023-02-15 支出 早餐 20.00 示例面包房 · 吐司")});
    }

    // Each kind of bill through the real window: what it shows, what 导入 stores, that the same file
    // again adds nothing, and that 撤销导入 leaves the ledger as it was.
    void importsEachKindOfBill_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QStringList>("entries");
        const QStringList alipayVerdicts = {u"新 ✓"_s, u"新 ✓"_s, u"不计收支"_s, u"已关闭/已退款"_s,
                                            u"已关闭/已退款"_s};
        const QStringList alipayEntries = {u"2023-02-12 支出 餐饮美食 49.74 示例餐馆 · 晚餐"_s,
                                           u"2023-02-13 收入 其他 100.00 测试朋友 · 还钱"_s};
        // Each row gives the file name to write, its bytes, the kind the window should detect, the
        // expected verdict of each row with ✓ for checked ones, and the entries stored for user 甲
        // after 导入.
        QTest::newRow("Alipay, GB18030")
            << u"alipay.csv"_s << alipayBill(kCompany, kAlipayHeader, alipayRows()) << u"支付宝账单"_s
            << alipayVerdicts << alipayEntries;
        QTest::newRow("Alipay, the company's other name")
            << u"alipay.txt"_s << alipayBill(u"支付宝（杭州）信息技术有限公司"_s, kAlipayHeader, alipayRows())
            << u"支付宝账单"_s << alipayVerdicts << alipayEntries;
        // The 2021 layout has three rows; only the neutral third row is left unstored.
        QTest::newRow("Alipay, 2021 layout")
            << u"alipay2021.csv"_s << alipay2021() << u"支付宝账单"_s
            << QStringList{u"新 ✓"_s, u"新 ✓"_s, u"不计收支"_s}
            << QStringList{u"2021-06-01 支出 其他 35.50 示例书店 · 旧书两本"_s,
                           u"2021-06-02 收入 其他 200.00 测试朋友 · 转账"_s};
        const QStringList weChatVerdicts = {u"新 ✓"_s, u"新 ✓"_s, u"不计收支"_s, u"新 ✓"_s};
        const QStringList weChatEntries = {u"2023-02-12 支出 其他 28.16 示例咖啡 · 拿铁"_s,
                                           u"2023-02-13 收入 其他 1234.56 测试朋友"_s,
                                           u"2023-02-15 支出 其他 20.00 示例面包房 · 吐司"_s};
        QTest::newRow("WeChat CSV, BOM, U+00A5") << u"wechat.csv"_s << weChatCsvBill(true, QChar(0x00A5))
                                                 << u"微信支付账单"_s << weChatVerdicts << weChatEntries;
        // The third argument, true, moves the header one row down. U+FFE5 is the full-width form
        // of the currency sign.
        QTest::newRow("WeChat CSV, no BOM, U+FFE5, header a row lower")
            << u"wechat2026.csv"_s << weChatCsvBill(false, QChar(0xFFE5), true) << u"微信支付账单"_s
            << weChatVerdicts << weChatEntries;
        const QStringList workbookEntries = {u"2023-02-12 支出 其他 28.16 示例咖啡 · 拿铁"_s,
                                             u"2023-02-13 收入 其他 1234.56 测试朋友"_s,
                                             u"2023-02-14 支出 其他 3.00 示例文具 · =1+1"_s};
        // The same workbook with its header on row 17 and on row 18 must read alike.
        for (int headerRow : {17, 18})
            QTest::addRow("WeChat XLSX, header on row %d", headerRow)
                << u"wechat.xlsx"_s << weChatWorkbook(headerRow) << u"微信支付账单"_s
                << QStringList{u"新 ✓"_s, u"新 ✓"_s, u"新 ✓"_s} << workbookEntries;
        // Of six rows, three are stored. The 可能与支付宝/微信账单重复 row is new but unchecked; the zero
        // amount and the 人民币合计 total line are unreadable.
        QTest::newRow("bank CSV, preamble and a total line")
            << u"bank.csv"_s << bankStatement() << u"其他表格"_s
            << QStringList{u"新 ✓"_s,
                           u"新 ✓"_s,
                           u"新：可能与支付宝/微信账单重复"_s,
                           u"新 ✓"_s,
                           u"无法读取：金额为0"_s,
                           u"无法读取：日期“人民币合计”无法识别"_s}
            << QStringList{u"2023-02-01 支出 其他 12.30 消费"_s, u"2023-02-02 收入 其他 1234.56 工资"_s,
                           u"2023-02-04 收入 其他 12300.00 转账"_s};
    }

    void importsEachKindOfBill()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, verdicts);
        QFETCH(QStringList, entries);
        // Taken before anything happens, so the undo at the end can be checked against the empty
        // ledger and the first free id.
        const QByteArray before = ledgerHash();
        const int nextId = m_program->store.nextEntryId();
        const QString path = writeFile(name, bytes);
        TFormImport *window = openImport(path);
        // On a refusal the message shown becomes the failure text.
        QVERIFY2(window, qPrintable(m_prompts->messages.join(QLatin1Char('\n'))));
        QTEST(window->cbbKind->currentText(), "kind");
        QCOMPARE(verdictsOf(window), verdicts);
        // The counts line must agree with the verdicts by countsOf's reckoning.
        QCOMPARE(window->lblCounts->text(), countsOf(verdicts));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{u"已导入%1笔帐目。"_s.arg(entries.size())});
        QCOMPARE(entriesOf(m_userA), entries);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        const QByteArray imported = ledgerHash();

        // Again: what was stored is 重复, nothing is checked, nothing can be stored.
        TFormImport *again = openImport(path);
        QVERIFY(again);
        // Only rows that were checked and stored become 重复. Unchecked ones, including the "新：可能…"
        // row, which doesn't equal "新 ✓", keep their first verdict.
        QStringList repeated = verdicts;
        for (QString &verdict : repeated)
            if (verdict == u"新 ✓"_s) verdict = u"重复"_s;
        QCOMPARE(verdictsOf(again), repeated);
        QVERIFY(!again->btnImport->isEnabled());
        QTest::mouseClick(again->btnCancel, Qt::LeftButton);
        // A cancelled second preview leaves the ledger exactly as the import left it.
        QCOMPARE(ledgerHash(), imported);

        undoNewestImport();
        QCOMPARE(m_prompts->messages.last(), u"已删除%1笔帐目。"_s.arg(entries.size()));
        // The hash leaves out the free-id ranges, so the next id is compared separately: undo must
        // hand back the ids the import took.
        QCOMPARE(ledgerHash(), before);
        QCOMPARE(m_program->store.nextEntryId(), nextId);
    }

    // Hostile files through the window: refused with a message naming the file and nothing stored,
    // or read with every strange text kept as text.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("remark"); // of the stored entry, when read

        // The workbook is zipped in this temporary folder and read back into the row's bytes
        // before the folder goes away.
        QTemporaryDir dir;
        const QString bombPath = dir.filePath(u"bomb.zip"_s);
        QByteArray bomb("<?xml version=\"1.0\"?><worksheet><sheetData>");
        // 101 MiB of spaces compresses to little, but unpacks past the 100 MiB limit the refusal
        // names.
        bomb.append(QByteArray(101 * 1024 * 1024, ' '));
        bomb.append("</sheetData></worksheet>");
        writeZip(bombPath, {{u"xl/workbook.xml"_s,
                             QByteArray("<workbook><sheets><sheet name=\"a\"/></sheets></workbook>")},
                            {u"xl/worksheets/sheet1.xml"_s, bomb}});
        QTest::newRow("zip bomb") << u"bomb.xlsx"_s << readBytes(bombPath)
                                  << u"“bomb.xlsx”解压后超过100 MiB，不能导入。"_s << QString();
        // Ten million 'x' bytes added after the bill's last character make a single overlong last
        // line, the one the refusal names.
        QByteArray longLine = weChatBill();
        longLine.append(QByteArray(10 * 1000 * 1000, 'x'));
        QTest::newRow("a 10 MB line")
            << u"long.csv"_s << longLine << u"“long.csv”第22行超过1024 KiB，不像是账单或表格，不能导入。"_s
            << QString();
        QByteArray nul = weChatBill();
        // A NUL byte just before the first 示例咖啡 puts binary data into that purchase's line, the
        // one the refusal names.
        nul.insert(nul.indexOf("示例咖啡"), '\0');
        QTest::newRow("NUL bytes") << u"nul.csv"_s << nul
                                   << u"“nul.csv”不是文本表格：第18行含有二进制数据。"_s << QString();
        // Right-to-left override and pop, Arabic letters and a joined emoji sequence. The stored
        // remark must hold them unchanged.
        const QString rtl = u"\u202Eمتجر\u202C 示例 👨‍👩‍👧 🧾"_s;
        QTest::newRow("right-to-left and emoji")
            << u"rtl.csv"_s
            << weChatCsvBill(
                   false, QChar(0x00A5), false,
                   {u"2023-02-20 12:00:00,商户消费,%1,礼物,支出,¥9.90,零钱,支付成功,42009\t,1009\t,/"_s.arg(
                       rtl)})
            << QString() << rtl + u" · 礼物"_s;
        QTest::newRow("formula-looking cells")
            << u"formula.csv"_s
            << weChatCsvBill(
                   false, QChar(0x00A5), false,
                   {u"2023-02-20 12:00:00,商户消费,\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\",=1+1,支出,¥9.90,零钱,"
                    "支付成功,42009\t,1009\t,/"_s})
            << QString() << u"=HYPERLINK(\"x\",\"y\") · =1+1"_s;
    }

    void hostileFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(QString, remark);
        const QByteArray before = ledgerHash();
        TFormImport *window = openImport(writeFile(name, bytes));
        // An empty refusal means the file should be read. Otherwise no window may open, exactly
        // that one message is shown, and the ledger is unchanged.
        if (!refusal.isEmpty()) {
            QVERIFY(!window);
            QCOMPARE(m_prompts->messages, QStringList{refusal});
            QCOMPARE(ledgerHash(), before);
            return;
        }
        QVERIFY(window);
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        // The bill's three usual rows plus the added one on 2023-02-20.
        QCOMPARE(m_prompts->messages, QStringList{u"已导入4笔帐目。"_s});
        const QList<Entry> stored = m_program->store.dayEntries(m_userA, Expense, QDate(2023, 2, 20));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].remark, remark);
        // ¥9.90 is stored as 9.9.
        QCOMPARE(stored[0].money, 9.9);
    }

    // A store that fails half-way stores nothing; the preview stays and 导入 can be pressed again.
    void aFailedStoreKeepsThePreview_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("disk full") << u"trigger"_s << u"磁盘已满"_s;
        QTest::newRow("another program holds the ledger") << u"lock"_s << kLedgerBusyText;
    }

    void aFailedStoreKeepsThePreview()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        // A query on the program's own connection; a TEMP trigger exists only on the connection
        // that creates it, so only the program's inserts are refused.
        QSqlQuery q(m_program->db.connection());
        const QString holder = u"holder"_s;
        {
            // Kept in its own scope so the QSqlDatabase handle is gone before removeDatabase,
            // which Qt requires.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            other.setDatabaseName(m_program->context.dbPath());
            QVERIFY(other.open());
            if (how == u"trigger"_s)
                QVERIFY(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON listgd"
                                              " BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
            else
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
            QTest::mouseClick(window->btnImport, Qt::LeftButton);
            QCOMPARE(m_prompts->messages.size(), 1);
            // The one message must contain the cause, either the trigger's text or
            // kLedgerBusyText.
            QVERIFY2(m_prompts->messages[0].contains(said), qPrintable(m_prompts->messages[0]));
            // The refusal is lifted before the second try, so that one can succeed.
            if (how == u"trigger"_s)
                QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
            else
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
            other.close();
        }
        QSqlDatabase::removeDatabase(holder);
        // The failed import left no entries and no batch behind, so nothing half-stored can be
        // undone later.
        QVERIFY(listgd().isEmpty());
        QVERIFY(m_program->imports.batches(m_userA).isEmpty());
        QVERIFY(window->isVisible());
        // The preview keeps its three checked rows, ready for another 导入.
        QCOMPARE(window->previewModel()->totals().checked, 3);
        QVERIFY(window->btnImport->isEnabled());

        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已导入3笔帐目。"));
        QCOMPARE(listgd().size(), 3);
    }

    // Another copy of the program restores a backup while the window is open: 导入 stores nothing
    // of the bill in the restored ledger, and the window goes with the log-out.
    void aRestoreByAnotherCopyClosesTheWindow()
    {
        addTypedExpense(QDate(2023, 1, 5), 8, QStringLiteral("备份前"));
        const QString folder = QFileInfo(m_program->context.dbPath()).absolutePath();
        const QString backup = m_dir->filePath(u"b.qhbak"_s);
        // The backup holds the typed entry only, and that entry is what the ledger should hold
        // after the restore.
        m_program->store.backupTo(backup, folder + u"/db_temp.mdb"_s);
        const QStringList restored = listgd();
        QPointer<TFormImport> window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        {
            LedgerDatabase copyQ(QStringLiteral("copy-q"));
            copyQ.open(m_program->context.dbPath());
            // Restored through a connection of its own, as another copy of the program would do
            // it, while this program still has the import window open.
            restoreLedger(copyQ, backup, folder + u"/db_temp.mdb"_s, folder + u"/db_before_restore.mdb"_s);
        }
        TFrmLgn &login = *m_program->FrmLgn;
        // Answers the login dialog when it appears after the forced log-out by choosing its first
        // user. The test then waits for the session to be user 甲's.
        whenShown(&login, [&] {
            login.cbb1->setCurrentIndex(0);
            QTest::mouseClick(login.btn1, Qt::LeftButton);
        });
        // 导入 finds the ledger restored behind it, says so, stores nothing and logs out, which
        // closes the window.
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{u"帐本已从备份恢复，请重新登录。"_s});
        QTRY_VERIFY(!window);
        QTRY_COMPARE(m_program->session.userId(), m_userA);
        QCOMPARE(listgd(), restored);
        QVERIFY(m_program->imports.batches(m_userA).isEmpty());
    }

    // A refund of a purchase imported the month before: booked against it, or as an income.
    void refundsOfEarlierPurchases_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("asIncome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("entries");
        // The order number of the alipayFebruary purchase on 2023-02-12; refunds point at it with
        // an _R suffix.
        const QString order = u"2023021222001400001"_s;
        const QString income = u"2023-02-13 收入 其他 100.00 测试朋友 · 还钱"_s;
        // Refunding 9.74 of the 49.74 purchase leaves 40.00 on it.
        QTest::newRow("Alipay, part taken off the purchase")
            << alipayFebruary() << alipayRefunds({alipayRefund(order + u"_R1"_s, u"9.74"_s)}) << false
            << u"已从1笔原帐目中冲减退款。"_s
            << QStringList{u"2023-02-12 支出 餐饮美食 40.00 示例餐馆 · 晚餐"_s, income};
        // Refunds of 40.00 and 9.74 add up to the whole 49.74, so the purchase is deleted rather
        // than left at zero.
        QTest::newRow("Alipay, all: the purchase removed")
            << alipayFebruary()
            << alipayRefunds(
                   {alipayRefund(order + u"_R1"_s, u"40.00"_s), alipayRefund(order + u"_R2"_s, u"9.74"_s)})
            << false << u"1笔原帐目已全额退款，已删除。"_s << QStringList{income};
        // Booked as income instead, the purchase keeps 49.74 and the refund becomes a third entry
        // of 9.74.
        QTest::newRow("Alipay, as an income")
            << alipayFebruary() << alipayRefunds({alipayRefund(order + u"_R1"_s, u"9.74"_s)}) << true
            << u"已导入1笔帐目。"_s
            << QStringList{u"2023-02-12 支出 餐饮美食 49.74 示例餐馆 · 晚餐"_s, income,
                           u"2023-03-02 收入 其他 9.74 示例餐馆 · 退款-晚餐"_s};
        // The merchant order number 10001 ties this refund to the coffee purchase, so its 8.16
        // comes off the 28.16 and leaves 20.00.
        const QString weChatRefund =
            u"2023-03-01 10:00:00,商户消费-退款,示例咖啡,拿铁,收入,¥8.16,零钱,已退款(¥8.16),4200000099\t,10001\t,/"_s;
        QTest::newRow("WeChat, by the merchant's order number")
            << weChatBill()
            << lines(weChatPreamble(false) + QStringList{kWeChatHeader, weChatRefund}).toUtf8() << false
            << u"已从1笔原帐目中冲减退款。"_s
            << QStringList{u"2023-02-12 支出 其他 20.00 示例咖啡 · 拿铁"_s,
                           u"2023-02-13 收入 其他 1234.56 测试朋友"_s,
                           u"2023-02-15 支出 其他 20.00 示例面包房 · 吐司"_s};
    }

    void refundsOfEarlierPurchases()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, asIncome);
        // The first bill is imported and the window's close awaited, so the second bill is read
        // against a ledger that holds the purchase.
        QTest::mouseClick(openImport(writeFile(u"一月.csv"_s, first))->btnImport, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        // Cleared so that message index 0 below is the second import's own message.
        m_prompts->messages.clear();

        const QString path = writeFile(u"二月.csv"_s, second);
        TFormImport *window = openImport(path);
        QVERIFY(window);
        const PreviewModel *model = window->previewModel();
        QVERIFY(!window->lvPreview->isColumnHidden(PreviewModel::Booking));
        // Every refund row starts booked against its purchase, with flow 冲减 and a tooltip naming
        // the original entry, and is checked.
        for (int r = 0; r < model->rowCount(); ++r) {
            QCOMPARE(model->index(r, PreviewModel::Booking).data().toString(), u"冲减原帐目"_s);
            QCOMPARE(model->index(r, PreviewModel::Flow).data().toString(), u"冲减"_s);
            QVERIFY(model->index(r, PreviewModel::Booking)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .startsWith(u"原帐目："_s));
            QVERIFY(model->rows()[r].checked);
        }
        // Refunds booked against a purchase add nothing to income or expense; the sums line gives
        // them a part of their own.
        QVERIFY2(window->lblSums->text().startsWith(
                     u"已选%1笔　收入 0.00　支出 0.00　冲减原帐目 "_s.arg(model->rowCount())),
                 qPrintable(window->lblSums->text()));
        if (asIncome) {
            // Chosen in the cell's combo box, by keys as a user does.
            window->lvPreview->setFocus();
            window->lvPreview->setCurrentIndex(window->lvPreview->model()->index(0, PreviewModel::Booking));
            QTest::keyClick(window->lvPreview, Qt::Key_F2);
            auto *combo = window->lvPreview->findChild<QComboBox *>(QStringLiteral("cbbRefundBooking"));
            QVERIFY(combo);
            QCOMPARE(combo->accessibleName(), u"退款处理"_s);
            // Down moves from 冲减原帐目 to 记为收入, and Tab ends the edit so the choice is committed.
            QTest::keyClick(combo, Qt::Key_Down);
            QTest::keyClick(combo, Qt::Key_Tab);
            QTRY_COMPARE(model->index(0, PreviewModel::Booking).data().toString(), u"记为收入"_s);
            QCOMPARE(model->index(0, PreviewModel::Flow).data().toString(), u"收入"_s);
            // The refund now counts as a 9.74 income, and the 冲减原帐目 part is gone from the sums
            // line.
            QCOMPARE(window->lblSums->text(), u"已选1笔　收入 9.74　支出 0.00"_s);
        }
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QTEST(m_prompts->messages.value(0), "message");
        QTEST(entriesOf(m_userA), "entries");
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));

        // The refunds are in: the bill again books nothing.
        TFormImport *again = openImport(path);
        QVERIFY(again);
        // Whichever way they were booked, the refunds are recognised on the second open.
        for (const QString &verdict : verdictsOf(again))
            QCOMPARE(verdict, u"重复"_s);
    }

    // The purchase was changed after the bill was read: nothing is stored, the window says why.
    void aRefundOfAChangedPurchaseStoresNothing()
    {
        QTest::mouseClick(openImport(writeFile(u"一月.csv"_s, alipayFebruary()))->btnImport, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        TFormImport *window = openImport(
            writeFile(u"二月.csv"_s, alipayRefunds({alipayRefund(u"2023021222001400001_R1"_s, u"9.74"_s)})));
        QVERIFY(window);
        const QList<Entry> purchase = m_program->store.dayEntries(m_userA, Expense, QDate(2023, 2, 12));
        QCOMPARE(purchase.size(), 1);
        m_program->store.updateEntry(ShownEntry{purchase[0].id, Expense, purchase[0].date, purchase[0].item,
                                                Cents::amountText(purchase[0].money), purchase[0].remark},
                                     m_userA, purchase[0].item, 45, purchase[0].remark);
        const QStringList before = listgd();
        m_prompts->messages.clear();
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(
            m_prompts->messages,
            QStringList{
                u"2023/2/12的帐目“示例餐馆 · 晚餐”在读取账单后已被修改或删除，无法冲减退款。请重新打开这个账单。"_s});
        // The refusal writes nothing, and only the first import's batch exists.
        QCOMPARE(listgd(), before);
        QCOMPARE(m_program->imports.batches(m_userA).size(), 1);
        // The window stays open, so the user can read the message and reopen the bill.
        QVERIFY(window->isVisible());
    }

    // 以后同样的交易对方都用这个项目 applies at once to the rows of that counterparty the user left alone.
    void aRuleAppliesAtOnceToTheOtherRows()
    {
        // A second purchase from 示例咖啡 as a fifth row, the one the rule should reach.
        const QString latte =
            u"2023-02-16 12:00:00,商户消费,示例咖啡,拿铁,支出,¥18.00,零钱,支付成功,4200000004\t,10004\t,/"_s;
        TFormImport *window =
            openImport(writeFile(u"微信账单.csv"_s, weChatCsvBill(false, QChar(0x00A5), false, {latte})));
        QVERIFY(window);
        const QString other = u"其他"_s;
        typeItem(window, 0, u"Coffee"_s);
        // Row 2 is the neutral row with no item; the others carry the suggested 其他.
        QCOMPARE(itemsOf(window), (QStringList{u"Coffee"_s, other, QString(), other, other}));
        window->chkRule->click();
        // Turning the rule on gives row 4, the other 示例咖啡 row, the same item at once. Turning it
        // off returns it to 其他.
        QCOMPARE(itemsOf(window), (QStringList{u"Coffee"_s, other, QString(), other, u"Coffee"_s}));
        window->chkRule->click();
        QCOMPARE(itemsOf(window).value(4), other);
        window->chkRule->click();
        // With the rule on, a new item typed on row 0 follows to row 4.
        typeItem(window, 0, u"Latte"_s);
        QCOMPARE(itemsOf(window).value(4), u"Latte"_s);
        // A row the user gave its own item keeps it.
        typeItem(window, 4, u"Tea"_s);
        typeItem(window, 0, u"Mocha"_s);
        QCOMPARE(itemsOf(window), (QStringList{u"Mocha"_s, other, QString(), other, u"Tea"_s}));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        const QList<ItemRule> rules = m_program->imports.itemRules(m_userA);
        QCOMPARE(rules.size(), 1);
        // One rule for the counterparty is stored, holding the last item typed.
        QCOMPARE(rules[0].item, u"Mocha"_s);
    }

    // A table mapped once reads the same way next month, wherever its header row is.
    void aTablesMappingIsRemembered()
    {
        TFormImport *window = openImport(writeFile(u"三月.csv"_s, twoColumnStatement()));
        QVERIFY(window);
        // A table never mapped before reads by guesses only, so there is no hint.
        QVERIFY(window->lblMappingHint->text().isEmpty());
        window->cbbItemColumn->setCurrentIndex(window->cbbItemColumn->findText(u"摘要"_s));
        // Index 0 means no remark column. The choice to read the item from 摘要 and no remark is
        // what gets remembered.
        window->cbbRemarkColumn->setCurrentIndex(0);
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));

        // Same header row text as March, but on row 4 behind a longer preamble, which shows the
        // mapping is keyed by the header, not by its position.
        const QByteArray april =
            lines({u"示例银行账户明细"_s, u"账号：6222********0001"_s, u"起止日期：2023-04-01至2023-04-30"_s,
                   u"交易日期,摘要,收入金额,支出金额,余额"_s, u"2023-04-01,工资,5100.00,,9000.00"_s,
                   u"人民币合计,,5100.00,0.00,"_s})
                .toUtf8();
        const QString path = writeFile(u"四月.csv"_s, april);
        window = openImport(path);
        QVERIFY(window);
        QCOMPARE(window->spnHeaderRow->value(), 4);
        QCOMPARE(window->cbbItemColumn->currentText(), u"摘要"_s);
        QCOMPARE(window->cbbRemarkColumn->currentIndex(), 0);
        QCOMPARE(window->lblMappingHint->text(), u"已按上次导入同样表头的表格时选的列读取。"_s);
        // The item is read from 摘要 as remembered, not the suggested 其他.
        QCOMPARE(window->previewModel()->rows().value(0).item, u"工资"_s);
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));

        // Another user's mapping is their own.
        m_program->session.logOut();
        m_program->session.logIn(m_userB);
        window = openImport(path);
        QVERIFY(window);
        QCOMPARE(window->cbbItemColumn->currentIndex(), 0);
        QCOMPARE(window->cbbRemarkColumn->currentText(), u"摘要"_s);
        QVERIFY(window->lblMappingHint->text().isEmpty());
    }

    // The rules are listed in 项目规则 and removed there; the rows they chose go back to the suggestion.
    void rulesAreListedAndRemoved()
    {
        // Two rules for user 甲 and one for user 乙. The 乙 rule must affect neither 甲's preview nor
        // 甲's list.
        m_program->imports.addItemRule(m_userA, Expense, u"示例咖啡"_s, u"Coffee"_s);
        m_program->imports.addItemRule(m_userA, Income, u"测试朋友"_s, u"借还"_s);
        m_program->imports.addItemRule(m_userB, Expense, u"示例面包房"_s, u"早餐"_s);
        TFormImport *window = openImport(writeFile(u"微信账单.csv"_s, weChatBill()));
        QVERIFY(window);
        // The 甲 rules set the items of rows 0 and 1; the bakery row keeps 其他, because its rule
        // belongs to 乙.
        QCOMPARE(itemsOf(window), (QStringList{u"Coffee"_s, u"借还"_s, QString(), u"其他"_s}));
        QTest::mouseClick(window->btnRules, Qt::LeftButton);
        auto *rules = window->findChild<TFormItemRules *>(QStringLiteral("FormItemRules"));
        QVERIFY(rules);
        QCOMPARE(rules->lvRules->topLevelItemCount(), 2);
        const QTreeWidgetItem *first = rules->lvRules->topLevelItem(0);
        QCOMPARE((QStringList{first->text(0), first->text(1), first->text(2)}),
                 (QStringList{u"支出"_s, u"示例咖啡"_s, u"Coffee"_s}));
        // The first rule is selected on opening, so 删除 works without a click on the list.
        QCOMPARE(rules->lvRules->currentItem(), first);

        // A no answer must leave both rules in place.
        m_prompts->answers = {false};
        QTest::mouseClick(rules->btnRemoveRule, Qt::LeftButton);
        QCOMPARE(m_prompts->questions, QStringList{u"确实要删除规则“示例咖啡 → Coffee”吗？"_s});
        QCOMPARE(m_program->imports.itemRules(m_userA).size(), 2);

        m_prompts->answers = {true};
        QTest::mouseClick(rules->btnRemoveRule, Qt::LeftButton);
        QCOMPARE(rules->lvRules->topLevelItemCount(), 1);
        QCOMPARE(m_program->imports.itemRules(m_userA).size(), 1);
        QCOMPARE(m_program->imports.itemRules(m_userB).size(), 1);
        // Removing the rule puts row 0 back to the suggested 其他 in the still-open preview.
        QCOMPARE(itemsOf(window), (QStringList{u"其他"_s, u"借还"_s, QString(), u"其他"_s}));
        QTest::mouseClick(rules->btnClose, Qt::LeftButton);
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(entriesOf(m_userA).value(0), u"2023-02-12 支出 其他 28.16 示例咖啡 · 拿铁"_s);
    }

    // A table whose text is read in the wrong encoding is read again in the one the user chooses.
    void theEncodingCanBeChosen()
    {
        // Each character's GB18030 bytes are a valid UTF-8 sequence too, so the file reads as UTF-8.
        const QByteArray table = toGb18030(u"date,amount,note\r\n2023-03-05,-25.00,学校\r\n"_s);
        // Checks that the bytes really decode as UTF-8 without a replacement character, so the
        // automatic choice can't tell them apart and the remark comes out wrong.
        QVERIFY(!QString::fromUtf8(table).contains(QChar::ReplacementCharacter));
        TFormImport *window = openImport(writeFile(u"school.csv"_s, table));
        QVERIFY(window);
        window->cbbDateColumn->setCurrentIndex(window->cbbDateColumn->findText(u"date"_s));
        window->cbbAmountColumn->setCurrentIndex(window->cbbAmountColumn->findText(u"amount"_s));
        window->cbbRemarkColumn->setCurrentIndex(window->cbbRemarkColumn->findText(u"note"_s));
        // Read as UTF-8, the remark isn't 学校 yet.
        QVERIFY(window->previewModel()->rows().value(0).remark != u"学校"_s);
        window->cbbEncoding->setFocus();
        // 自动识别 → UTF-8 → GB18030, by keys.
        QTest::keyClick(window->cbbEncoding, Qt::Key_Down);
        QTest::keyClick(window->cbbEncoding, Qt::Key_Down);
        QCOMPARE(window->cbbEncoding->currentText(), u"GB18030"_s);
        // Reading the file again in another encoding keeps the columns chosen.
        QCOMPARE(window->cbbRemarkColumn->currentText(), u"note"_s);
        QCOMPARE(window->previewModel()->rows().value(0).remark, u"学校"_s);
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        // The negative −25.00 in the one amount column is stored as a 25.00 expense.
        QCOMPARE(entriesOf(m_userA), QStringList{u"2023-03-05 支出 其他 25.00 学校"_s});
    }

    // A table's own words for income and expense, and a remark of two columns, remembered together.
    void aTableWithItsOwnWords()
    {
        const QByteArray table =
            lines({u"日期,金额,收支,对方,附言"_s, u"2023-03-05,25.00,出,示例商店,文具"_s,
                   u"2023-03-06,100.00,入,测试朋友,还款"_s, u"2023-03-07,5.00,转,自己,零钱"_s})
                .toUtf8();
        const QString path = writeFile(u"card.csv"_s, table);
        TFormImport *window = openImport(path);
        QVERIFY(window);
        // A column named 收支 is found as the flow column without any choice by the user.
        QCOMPARE(window->cbbFlowColumn->currentText(), u"收支"_s);
        window->cbbRemarkColumn->setCurrentIndex(window->cbbRemarkColumn->findText(u"对方"_s));
        window->cbbRemarkColumn2->setCurrentIndex(window->cbbRemarkColumn2->findText(u"附言"_s));
        // Each field is set and ended with Enter, as a user would commit it. The expense words are
        // separated by a full-width comma.
        for (const auto &[field, words] : {std::pair{window->edtIncomeValues, u"入"_s},
                                           std::pair{window->edtExpenseValues, u"出，支出"_s}}) {
            field->setFocus();
            field->setText(words);
            QTest::keyClick(field, Qt::Key_Return);
        }
        // 转 is neither an income word nor an expense word, so that row is 不计收支 and unchecked.
        QCOMPARE(verdictsOf(window), (QStringList{u"新 ✓"_s, u"新 ✓"_s, u"不计收支"_s}));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        // A two-column remark is the two texts joined by a space.
        QCOMPARE(entriesOf(m_userA), (QStringList{u"2023-03-05 支出 其他 25.00 示例商店 文具"_s,
                                                  u"2023-03-06 收入 其他 100.00 测试朋友 还款"_s}));
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));

        window = openImport(path);
        QVERIFY(window);
        QCOMPARE(window->cbbRemarkColumn2->currentText(), u"附言"_s);
        // The remembered words come back separated by spaces, whatever separator was typed.
        QCOMPARE(window->edtExpenseValues->text(), u"出 支出"_s);
        QCOMPARE(verdictsOf(window), (QStringList{u"重复"_s, u"重复"_s, u"不计收支"_s}));
    }

    // A bill re-saved by a spreadsheet program is read, and the window says what it saw.
    void aResavedBillIsReadWithANote()
    {
        QString text = QString::fromUtf8(weChatBill());
        // Removes every U+00A5 sign, as a spreadsheet program re-saving the bill might.
        text.remove(QChar(0x00A5));
        TFormImport *window = openImport(writeFile(u"另存.csv"_s, text.toUtf8()));
        QVERIFY(window);
        QVERIFY(window->lblBillNotes->isVisible());
        QCOMPARE(window->lblBillNotes->text(),
                 u"这个文件似乎被表格程序改动过，请核对预览：金额前的“¥”被去掉了。"_s);
        // The amounts still read without the sign, so the income row stays new and checked.
        QCOMPARE(verdictsOf(window).value(1), u"新 ✓"_s);
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        window = openImport(writeFile(u"微信账单.csv"_s, weChatBill()));
        // The untouched bill shows no note.
        QVERIFY(!window->lblBillNotes->isVisible());
    }
};

// Tests the choice of an item without any window: a rule's item first, then the bill's category if
// it is exactly one of the listed categories, else 其他, with the result cut to fifty characters.
class TestChooseItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooses_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("cut");
        // A rule's item wins over a category that is in the list.
        QTest::newRow("rule first") << QStringLiteral("咖啡") << QStringLiteral("餐饮美食")
                                    << QStringLiteral("咖啡") << false;
        QTest::newRow("category in the list")
            << QString() << QStringLiteral("餐饮美食") << QStringLiteral("餐饮美食") << false;
        QTest::newRow("category not in the list")
            << QString() << QStringLiteral("数码") << QStringLiteral("其他") << false;
        // The trailing space makes the category differ from the list entry, so it is not matched.
        QTest::newRow("case and blanks count")
            << QString() << QStringLiteral("餐饮美食 ") << QStringLiteral("其他") << false;
        // Fifty-one characters come back as fifty, with cut set; exactly fifty pass unchanged.
        QTest::newRow("a long rule item is cut")
            << QString(51, QLatin1Char('x')) << QString() << QString(50, QLatin1Char('x')) << true;
        QTest::newRow("fifty fit") << QString(50, QLatin1Char('y')) << QString()
                                   << QString(50, QLatin1Char('y')) << false;
    }
    void chooses()
    {
        QFETCH(QString, rule);
        QFETCH(QString, category);
        // The list passed here is the same two expense categories that TestImportWindow::init
        // writes.
        const SuggestedItem chosen =
            chooseItem(rule, category, {QStringLiteral("餐饮美食"), QStringLiteral("日用")});
        QTEST(chosen.item, "item");
        QTEST(chosen.cut, "cut");
    }
};

int main(int argc, char **argv)
{
    // The window tests need a QApplication for their widgets.
    QApplication app(argc, argv);
    TestChooseItem items;
    TestImportWindow window;
    // Both suites run with the same arguments. OR-ing the results gives a non-zero exit code if
    // either suite failed.
    return QTest::qExec(&items, argc, argv) | QTest::qExec(&window, argc, argv);
}

#include "test_importwindow.moc"
