// The import window and the undo of an import, driven through the real program in a temporary
// folder: bills made here with made-up names and amounts, chosen through the scripted prompts.
#include "app/mainwindow.h"
#include "app/program.h"
#include "categories/categoryfile.h"
#include "import/importwindow.h"
#include "import/previewmodel.h"
#include "import/undoimportwindow.h"
#include "lists/ledgerlist.h"
#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "tests/support/programfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "tests/support/files.h"

namespace
{

QString lines(const QStringList &rows)
{
    return rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray weChatBill()
{
    const QStringList rows = {
        QStringLiteral("微信支付账单明细,,,,,,,,,,"),
        QStringLiteral("微信昵称：[示例用户],,,,,,,,,,"),
        QStringLiteral("起始时间：[2023-02-01 00:00:00] 终止时间：[2023-02-28 23:59:59],,,,,,,,,,"),
        QStringLiteral(",,,,,,,,,,"),
        QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,,,"),
        QStringLiteral(
            "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注"),
        QStringLiteral(
            "2023-02-12 12:00:00,商户消费,示例咖啡,拿铁,支出,¥28.16,零钱,支付成功,4200000001\t,10001\t,/"),
        QStringLiteral(
            "2023-02-13 12:00:00,转账,测试朋友,/,收入,\"¥1,234.56\",/,已存入零钱,1000050001\t,/,/"),
        QStringLiteral(
            "2023-02-14 12:00:00,零钱提现,示例银行(1234),/,/,¥100.00,零钱,提现已到账,1000050002\t,/,/"),
        QStringLiteral(
            "2023-02-15 12:00:00,商户消费,示例面包房,吐司,支出,¥20.00,零钱,支付成功,4200000003\t,10003\t,/"),
    };
    return lines(rows).toUtf8();
}

QByteArray weChatBillOf(int rows)
{
    QStringList lines = {
        QStringLiteral("微信支付账单明细,,,,,,,,,,"),
        QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,,,"),
        QStringLiteral(
            "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注"),
    };
    const QDate first(2020, 1, 1);
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("%1 12:00:00,商户消费,示例商户%2,商品,支出,¥%3.%4,零钱,支付成功,42%5\t,/,/")
                     .arg(first.addDays(i / 20).toString(Qt::ISODate))
                     .arg(i % 97)
                     .arg(i % 500 + 1)
                     .arg(i % 100, 2, 10, QLatin1Char('0'))
                     .arg(i, 10, 10, QLatin1Char('0'));
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray alipayBill()
{
    const auto row = [](const QString &time, const QString &category, const QString &counterparty,
                        const QString &goods, const QString &flow, const QString &amount,
                        const QString &status, const QString &order) {
        return QStringLiteral("%1,%2,%3,,%4,%5,%6,余额,%7,%8\t,M%8\t,,")
            .arg(time, category, counterparty, goods, flow, amount, status, order);
    };
    const QStringList rows = {
        QStringLiteral(
            "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------"),
        QStringLiteral("交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/"
                       "付款方式,交易状态,交易订单号,商家订单号,备注,"),
        row(QStringLiteral("2023-02-12 21:32:14"), QStringLiteral("餐饮美食"), QStringLiteral("示例餐馆"),
            QStringLiteral("晚餐"), QStringLiteral("支出"), QStringLiteral("49.74"),
            QStringLiteral("交易成功"), QStringLiteral("2023021222001400001")),
        row(QStringLiteral("2023-02-13 09:00:00"), QStringLiteral("转账红包"), QStringLiteral("测试朋友"),
            QStringLiteral("还钱"), QStringLiteral("收入"), QStringLiteral("100.00"),
            QStringLiteral("交易成功"), QStringLiteral("2023021322001400002")),
        row(QStringLiteral("2023-02-14 10:00:00"), QStringLiteral("投资理财"), QStringLiteral("余额宝"),
            QStringLiteral("余额宝-自动转入"), QStringLiteral("不计收支"), QStringLiteral("10.00"),
            QStringLiteral("交易成功"), QStringLiteral("2023021422001400003")),
        row(QStringLiteral("2023-02-15 12:00:00"), QStringLiteral("日用百货"), QStringLiteral("示例超市"),
            QStringLiteral("纸巾"), QStringLiteral("支出"), QStringLiteral("20.00"),
            QStringLiteral("交易关闭"), QStringLiteral("2023021522001400004")),
    };
    return toGb18030(lines(rows));
}

QByteArray bankStatement()
{
    const QStringList rows = {
        QStringLiteral("示例银行账户明细"),
        QStringLiteral("交易日期,摘要,收入金额,支出金额,余额"),
        QStringLiteral("2023-03-01,工资,5000.00,,8000.00"),
        QStringLiteral("2023-03-02,水电费,,123.45,7876.55"),
        QStringLiteral("人民币合计,,5000.00,123.45,"),
    };
    return lines(rows).toUtf8();
}

} // namespace

class TestImportWindow : public QObject, private ProgramFixture
{
    Q_OBJECT

private:
    TForm1 *form() { return m_program->Form1.get(); }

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
        m_prompts->fileNames = {path};
        form()->actImportBill->trigger();
        return form()->findChild<TFormImport *>(QStringLiteral("FormImport"));
    }

    // An expense of user 甲 as the entry tab adds it.
    void addTypedExpense(QDate date, double money, const QString &remark)
    {
        m_program->store.addEntry(Entry{0, Expense, m_userA, date, QStringLiteral("日用"), money, remark});
    }

    // Every entry of the ledger as text, by id, read through a connection of its own.
    QStringList listgd()
    {
        QStringList rows;
        LedgerDatabase db(QStringLiteral("dump-reader"));
        db.open(m_program->context.dbPath());
        QSqlQuery q(db.connection());
        q.exec(
            QStringLiteral("SELECT listid, listtype, userid, thedate, theitem, themoney, theexp FROM listgd"
                           " ORDER BY listid"));
        while (q.next()) {
            QStringList cells;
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
        for (const Entry &e : m_program->store.rangeEntries(userId, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(e.date.toString(Qt::ISODate),
                             e.type == Income ? QStringLiteral("收入") : QStringLiteral("支出"), e.item,
                             Cents::amountText(e.money), e.remark);
        return rows;
    }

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
        categories::writeList(m_program->context.iniPath(), categories::kExpenseSection,
                              {QStringLiteral("餐饮美食"), QStringLiteral("日用")});
        categories::writeList(m_program->context.iniPath(), categories::kIncomeSection,
                              {QStringLiteral("工资")});
        showMainWindow();
    }
    void cleanup() { stopProgram(); }

    void importsWeChatBill()
    {
        form()->dtp1->setDate(QDate(2023, 2, 12));
        QCOMPARE(form()->lv1->rowCount(), 0);
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("导入账单"));
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("微信支付账单"));
        QVERIFY(!window->pnlMapping->isVisible());
        QCOMPARE(verdictsOf(window), (QStringList{QStringLiteral("新 ✓"), QStringLiteral("新 ✓"),
                                                  QStringLiteral("不计收支"), QStringLiteral("新 ✓")}));
        QCOMPARE(window->lblSums->text(), QStringLiteral("已选3笔　收入 1234.56　支出 48.16"));

        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("已导入3笔帐目。")});
        QTRY_VERIFY(!form()->findChild<TFormImport *>(QStringLiteral("FormImport")));
        QCOMPARE(entriesOf(m_userA),
                 (QStringList{QStringLiteral("2023-02-12 支出 其他 28.16 示例咖啡 · 拿铁"),
                              QStringLiteral("2023-02-13 收入 其他 1234.56 测试朋友"),
                              QStringLiteral("2023-02-15 支出 其他 20.00 示例面包房 · 吐司")}));
        QVERIFY(entriesOf(m_userB).isEmpty());
        // The expense tab's day list shows the day's imported entry at once.
        QCOMPARE(form()->lv1->rowCount(), 1);
    }

    void importsAlipayGb18030Bill()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("alipay.csv"), alipayBill()));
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
        QPointer<TFormImport> window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QVERIFY(window);
        if (logOut) {
            m_program->session.logOut();
            QVERIFY(!window->isVisible());
            // Back in before the event loop runs, where the login gate would wait for a user.
            m_program->session.logIn(m_userA);
        } else {
            QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        }
        QTRY_VERIFY(!window);
        QVERIFY(listgd().isEmpty());
    }

    void aFailedStoreKeepsThePreview()
    {
        QSqlQuery q(m_program->db.connection());
        QVERIFY(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON listgd"
                                      " BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages[0].contains(QStringLiteral("磁盘已满")));
        QVERIFY(listgd().isEmpty());
        QVERIFY(window->isVisible());

        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已导入3笔帐目。"));
        QCOMPARE(listgd().size(), 3);
    }

    void mapsAnotherTable()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("bank.csv"), bankStatement()));
        QVERIFY(window);
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("其他表格"));
        QVERIFY(window->pnlMapping->isVisible());
        QCOMPARE(window->spnHeaderRow->value(), 2);
        QCOMPARE(window->cbbDateColumn->currentText(), QStringLiteral("交易日期"));
        QCOMPARE(window->cbbIncomeColumn->currentText(), QStringLiteral("收入金额"));
        QCOMPARE(window->cbbExpenseColumn->currentText(), QStringLiteral("支出金额"));
        QCOMPARE(window->cbbRemarkColumn->currentText(), QStringLiteral("摘要"));
        QCOMPARE(window->previewModel()->rowCount(), 3);
        QCOMPARE(window->previewModel()->rows()[2].verdict, RowVerdict::Unreadable);
        QVERIFY(!(window->previewModel()->index(2, PreviewModel::Check).flags() & Qt::ItemIsUserCheckable));

        // Without a date column nothing can be read.
        window->cbbDateColumn->setCurrentIndex(0);
        QCOMPARE(window->previewModel()->rowCount(), 0);
        QVERIFY(!window->btnImport->isEnabled());
        window->cbbDateColumn->setCurrentIndex(1);
        QCOMPARE(window->previewModel()->rowCount(), 3);

        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(m_prompts->messages, QStringList{QStringLiteral("已导入2笔帐目。")});
        QCOMPARE(entriesOf(m_userA), (QStringList{QStringLiteral("2023-03-01 收入 其他 5000.00 工资"),
                                                  QStringLiteral("2023-03-02 支出 其他 123.45 水电费")}));
    }

    void theKindCanBeCorrected()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        window->cbbKind->setFocus();
        // 微信支付账单 → 其他表格: the same file mapped by its columns.
        QTest::keyClick(window->cbbKind, Qt::Key_Down);
        QCOMPARE(window->cbbKind->currentText(), QStringLiteral("其他表格"));
        QVERIFY(window->pnlMapping->isVisible());
        QCOMPARE(window->spnHeaderRow->value(), 6);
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

    void aTypedEntryMakesAPossibleDuplicate()
    {
        addTypedExpense(QDate(2023, 2, 15), 20, QString());
        TFormImport *window = openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()));
        QCOMPARE(verdictsOf(window).value(3), QStringLiteral("可能重复"));
        QVERIFY(window->lblCounts->text().contains(QStringLiteral("可能重复 1")));
    }

    void filtersAndChecks()
    {
        TFormImport *window = openImport(writeFile(QStringLiteral("alipay.csv"), alipayBill()));
        QCOMPARE(window->lvPreview->model()->rowCount(), 4);
        window->chkShow[int(RowVerdict::Neutral)]->click();
        window->chkShow[int(RowVerdict::Closed)]->click();
        QCOMPARE(window->lvPreview->model()->rowCount(), 2);
        // The counts stay those of the whole bill.
        QVERIFY(window->lblCounts->text().contains(QStringLiteral("不计收支 1")));

        // A closed row may still be booked; a row without a record type may not.
        PreviewModel *model = window->previewModel();
        QVERIFY(model->setData(model->index(3, PreviewModel::Check), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model->setData(model->index(2, PreviewModel::Check), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(1, PreviewModel::Check), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(window->lblSums->text(), QStringLiteral("已选2笔　收入 0.00　支出 69.74"));
    }

    void anEditedItemMakesARule()
    {
        const QString path = writeFile(QStringLiteral("微信账单.csv"), weChatBill());
        TFormImport *window = openImport(path);
        QVERIFY(!window->chkRule->isEnabled());
        // Typed into the item cell as a user does: the cell, F2, the text, Enter.
        window->lvPreview->setFocus();
        window->lvPreview->setCurrentIndex(window->lvPreview->model()->index(0, PreviewModel::Item));
        QTest::keyClick(window->lvPreview, Qt::Key_F2);
        auto *editor = window->lvPreview->findChild<QLineEdit *>(QStringLiteral("edtPreviewItem"));
        QVERIFY(editor);
        QVERIFY(editor->completer());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Coffee"));
        QCOMPARE(editor->text(), QStringLiteral("Coffee"));
        // Enter ends the edit and imports nothing yet.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(window->previewModel()->rows()[0].item, QStringLiteral("Coffee"));
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(window->chkRule->isEnabled());
        window->chkRule->click();
        QTest::mouseClick(window->btnImport, Qt::LeftButton);
        QCOMPARE(entriesOf(m_userA).value(0), QStringLiteral("2023-02-12 支出 Coffee 28.16 示例咖啡 · 拿铁"));
        const QList<ItemRule> rules = m_program->imports.itemRules(m_userA);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].pattern, QStringLiteral("示例咖啡"));
        QCOMPARE(rules[0].item, QStringLiteral("Coffee"));
    }

    void aLargeBillOpens()
    {
        const QString path = writeFile(QStringLiteral("large.csv"), weChatBillOf(50000));
        QElapsedTimer timer;
        timer.start();
        TFormImport *window = openImport(path);
        qInfo() << "50,000 rows opened in" << timer.elapsed() << "ms";
        QVERIFY(window);
        QCOMPARE(window->previewModel()->rowCount(), 50000);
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
        addTypedExpense(QDate(2023, 2, 12), 5, QStringLiteral("手记"));
        const QStringList before = listgd();

        QTest::mouseClick(openImport(writeFile(QStringLiteral("alipay.csv"), alipayBill()))->btnImport,
                          Qt::LeftButton);
        QCOMPARE(listgd().size(), 3);

        form()->actUndoImport->trigger();
        auto *undo = form()->findChild<TFormUndoImport *>(QStringLiteral("FormUndoImport"));
        QVERIFY(undo);
        QCOMPARE(undo->lvBatches->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = undo->lvBatches->topLevelItem(0);
        QCOMPARE(row->text(1), QStringLiteral("alipay.csv"));
        QCOMPARE(row->text(2), QStringLiteral("支付宝账单"));
        QCOMPARE(row->text(3), QStringLiteral("2"));
        QCOMPARE(row->text(4), QStringLiteral("0"));
        m_prompts->answers = {true};
        QTest::mouseClick(undo->btnUndo, Qt::LeftButton);
        QCOMPARE(m_prompts->questions.last(),
                 QStringLiteral("确实要撤销这次导入吗？将删除2笔未修改过的帐目。"));
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已删除2笔帐目。"));
        QCOMPARE(listgd(), before);
        QCOMPARE(undo->lvBatches->topLevelItemCount(), 0);
    }

    void undoKeepsEditedEntries()
    {
        QTest::mouseClick(openImport(writeFile(QStringLiteral("微信账单.csv"), weChatBill()))->btnImport,
                          Qt::LeftButton);
        const QList<Entry> entries = m_program->store.dayEntries(m_userA, Expense, QDate(2023, 2, 15));
        QCOMPARE(entries.size(), 1);
        ShownEntry shown{
            entries[0].id,    Expense, entries[0].date, entries[0].item, Cents::amountText(entries[0].money),
            entries[0].remark};
        m_program->store.updateEntry(shown, m_userA, QStringLiteral("早餐"), 20, entries[0].remark);

        form()->actUndoImport->trigger();
        auto *undo = form()->findChild<TFormUndoImport *>(QStringLiteral("FormUndoImport"));
        QCOMPARE(undo->lvBatches->topLevelItem(0)->text(4), QStringLiteral("1"));
        m_prompts->answers = {true};
        QTest::mouseClick(undo->btnUndo, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.last(), QStringLiteral("已删除2笔帐目，保留导入后修改过的1笔。"));
        QCOMPARE(entriesOf(m_userA),
                 QStringList{QStringLiteral("2023-02-15 支出 早餐 20.00 示例面包房 · 吐司")});
    }
};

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
        QTest::newRow("rule first") << QStringLiteral("咖啡") << QStringLiteral("餐饮美食")
                                    << QStringLiteral("咖啡") << false;
        QTest::newRow("category in the list")
            << QString() << QStringLiteral("餐饮美食") << QStringLiteral("餐饮美食") << false;
        QTest::newRow("category not in the list")
            << QString() << QStringLiteral("数码") << QStringLiteral("其他") << false;
        QTest::newRow("case and blanks count")
            << QString() << QStringLiteral("餐饮美食 ") << QStringLiteral("其他") << false;
        QTest::newRow("a long rule item is cut")
            << QString(51, QLatin1Char('x')) << QString() << QString(50, QLatin1Char('x')) << true;
        QTest::newRow("fifty fit") << QString(50, QLatin1Char('y')) << QString()
                                   << QString(50, QLatin1Char('y')) << false;
    }
    void chooses()
    {
        QFETCH(QString, rule);
        QFETCH(QString, category);
        const SuggestedItem chosen =
            chooseItem(rule, category, {QStringLiteral("餐饮美食"), QStringLiteral("日用")});
        QTEST(chosen.item, "item");
        QTEST(chosen.cut, "cut");
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestChooseItem items;
    TestImportWindow window;
    return QTest::qExec(&items, argc, argv) | QTest::qExec(&window, argc, argv);
}

#include "test_importwindow.moc"
