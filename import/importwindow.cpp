#include "import/importwindow.h"

#include "base/apperror.h"
#include "categories/categoryfile.h"
#include "import/previewmodel.h"
#include "snapshots/snapshotactions.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// The item cell's editor offers the user's items of the row's record type.
class ItemDelegate : public QStyledItemDelegate
{
public:
    ItemDelegate(const QStringList &expense, const QStringList &income, QObject *parent)
        : QStyledItemDelegate(parent), m_expense(expense), m_income(income)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setObjectName(QStringLiteral("edtPreviewItem"));
            line->setAccessibleName(QStringLiteral("项目"));
            line->setMaxLength(kItemLimit);
            const bool income =
                index.siblingAtColumn(PreviewModel::Flow).data().toString() == QStringLiteral("收入");
            auto *completer = new QCompleter(income ? m_income : m_expense, line);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            line->setCompleter(completer);
        }
        return editor;
    }

private:
    const QStringList &m_expense;
    const QStringList &m_income;
};

RowVerdict fileVerdict(bills::Verdict verdict)
{
    switch (verdict) {
    case bills::Verdict::New:
        break;
    case bills::Verdict::Neutral:
        return RowVerdict::Neutral;
    case bills::Verdict::ClosedOrRefunded:
        return RowVerdict::Closed;
    case bills::Verdict::Unreadable:
        return RowVerdict::Unreadable;
    }
    return RowVerdict::New;
}

ImportRow importRow(const PreviewRow &row)
{
    return ImportRow{row.type,          row.source.date, row.item,
                     row.source.amount, row.remark,      row.source.orderNumber};
}

// The column whose header names it, for a first guess at a table's mapping; -1 when none does.
int guessColumn(const QStringList &header, const QStringList &words, const QStringList &unless = {})
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString &name = header[i];
        const auto has = [&name](const QString &word) { return name.contains(word); };
        if (std::any_of(words.begin(), words.end(), has) && std::none_of(unless.begin(), unless.end(), has))
            return int(i);
    }
    return -1;
}

QLabel *buddyLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

} // namespace

TFormImport::TFormImport(AppContext &context, ImportStore &imports, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context), m_imports(imports)
{
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("导入账单"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    Prompts &prompts = m_context.prompts;

    cbbKind = named(new QComboBox, "cbbKind");
    cbbKind->setAccessibleName(QStringLiteral("账单类型"));
    for (bills::BillKind kind : {bills::BillKind::Alipay, bills::BillKind::WeChat, bills::BillKind::Other})
        cbbKind->addItem(bills::kindName(kind), int(kind));

    pnlMapping = named(new QWidget, "pnlMapping");
    pnlMapping->setAccessibleName(QStringLiteral("表格的列"));
    spnHeaderRow = named(new QSpinBox, "spnHeaderRow");
    spnHeaderRow->setAccessibleName(QStringLiteral("标题行"));
    spnHeaderRow->setMinimum(1);
    auto *mappingLayout = new QFormLayout(pnlMapping);
    mappingLayout->setContentsMargins(0, 0, 0, 0);
    mappingLayout->addRow(buddyLabel(QStringLiteral("标题行："), spnHeaderRow), spnHeaderRow);
    const QList<std::tuple<QComboBox **, const char *, QString>> columns = {
        {&cbbDateColumn, "cbbDateColumn", QStringLiteral("日期")},
        {&cbbAmountColumn, "cbbAmountColumn", QStringLiteral("金额")},
        {&cbbIncomeColumn, "cbbIncomeColumn", QStringLiteral("收入金额")},
        {&cbbExpenseColumn, "cbbExpenseColumn", QStringLiteral("支出金额")},
        {&cbbItemColumn, "cbbItemColumn", QStringLiteral("项目")},
        {&cbbRemarkColumn, "cbbRemarkColumn", QStringLiteral("备注")},
        {&cbbFlowColumn, "cbbFlowColumn", QStringLiteral("收/支")}};
    for (const auto &[field, name, caption] : columns) {
        *field = named(new QComboBox, name);
        (*field)->setAccessibleName(caption);
        mappingLayout->addRow(buddyLabel(caption + QStringLiteral("："), *field), *field);
    }
    lblMappingHint = named(new QLabel, "lblMappingHint");
    lblMappingHint->setWordWrap(true);
    mappingLayout->addRow(lblMappingHint);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("显示：")));
    for (int v = 0; v < kRowVerdictCount; ++v) {
        auto *show = new QCheckBox(verdictName(RowVerdict(v)));
        show->setObjectName(QStringLiteral("chkShow%1").arg(v));
        show->setAccessibleName(QStringLiteral("显示") + verdictName(RowVerdict(v)));
        show->setChecked(true);
        chkShow.append(show);
        filters->addWidget(show);
    }
    filters->addStretch();

    m_model = new PreviewModel(this);
    m_filter = new VerdictFilter(this);
    m_filter->setSourceModel(m_model);
    lvPreview = named(new QTableView, "lvPreview");
    lvPreview->setAccessibleName(QStringLiteral("账单的交易"));
    lvPreview->setModel(m_filter);
    lvPreview->setItemDelegateForColumn(PreviewModel::Item,
                                        new ItemDelegate(m_expenseItems, m_incomeItems, this));
    lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPreview->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Fixed row heights and no measuring of contents: the view then stays instant at any row count.
    lvPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvPreview->verticalHeader()->hide();
    lvPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    lvPreview->horizontalHeader()->setStretchLastSection(true);

    lblCounts = named(new QLabel, "lblCounts");
    lblSums = named(new QLabel, "lblSums");
    for (QLabel *label : {lblCounts, lblSums})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    chkRule = named(new QCheckBox(QStringLiteral("以后同样的交易对方都用这个项目")), "chkRule");
    chkRule->setAccessibleName(chkRule->text());
    chkRule->setEnabled(false);
    btnImport = named(new QPushButton(QStringLiteral("导入")), "btnImport");
    btnCancel = named(new QPushButton(QStringLiteral("取消")), "btnCancel");
    btnImport->setAccessibleName(btnImport->text());
    btnCancel->setAccessibleName(btnCancel->text());
    // Enter ends an edit in the list; it must not import as well.
    for (QPushButton *button : {btnImport, btnCancel})
        button->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(buddyLabel(QStringLiteral("账单类型："), cbbKind));
    top->addWidget(cbbKind);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkRule);
    buttons->addStretch();
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pnlMapping);
    layout->addLayout(filters);
    layout->addWidget(lvPreview, 1);
    layout->addWidget(lblCounts);
    layout->addWidget(lblSums);
    layout->addLayout(buttons);

    connectGuarded(cbbKind, &QComboBox::activated, this, prompts, [this](int index) { kindChanged(index); });
    connectGuarded(spnHeaderRow, &QSpinBox::valueChanged, this, prompts, [this] {
        if (m_filling) return;
        fillMappingColumns();
        mappingChanged();
    });
    for (QComboBox *column : {cbbDateColumn, cbbAmountColumn, cbbIncomeColumn, cbbExpenseColumn,
                              cbbItemColumn, cbbRemarkColumn, cbbFlowColumn})
        connectGuarded(column, &QComboBox::currentIndexChanged, this, prompts, [this] {
            if (!m_filling) mappingChanged();
        });
    for (int v = 0; v < kRowVerdictCount; ++v)
        connectGuarded(chkShow[v], &QCheckBox::toggled, this, prompts,
                       [this, v](bool shown) { m_filter->setShown(RowVerdict(v), shown); });
    connectGuarded(m_model, &PreviewModel::totalsChanged, this, prompts, [this] { updateTotals(); });
    connectGuarded(m_model, &PreviewModel::itemEdited, this, prompts, [this](int row) { itemEdited(row); });
    connectGuarded(btnImport, &QPushButton::clicked, this, prompts, [this] { btnImportClick(); });
    connectGuarded(btnCancel, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // A window of the user's bill: at the log-out it goes, unsaved.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    const QRect screen =
        (mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    resize(QSize(960, 600).boundedTo(screen.size() * 9 / 10));
}

void TFormImport::openFile(const QString &path)
{
    m_path = path;
    m_expenseItems = categories::readList(m_context.iniPath(), categories::kExpenseSection);
    m_incomeItems = categories::readList(m_context.iniPath(), categories::kIncomeSection);
    m_sheet = bills::readSheet(path);
    const bills::Bill bill = bills::readBill(m_sheet);
    m_detected = bill.kind;
    m_headerGuess = bill.headerRow;
    cbbKind->setCurrentIndex(cbbKind->findData(int(bill.kind)));
    showBill(bill);
    centreOnScreen(this);
}

bills::BillKind TFormImport::chosenKind() const
{
    return bills::BillKind(cbbKind->currentData().toInt());
}

void TFormImport::kindChanged(int)
{
    const bills::BillKind kind = chosenKind();
    if (kind == bills::BillKind::Other) {
        bills::Bill table;
        table.headerRow = m_headerGuess;
        showBill(table);
        return;
    }
    if (kind != m_detected) {
        // A payment app's bill is known by its header row; a file without it cannot be read as one.
        cbbKind->setCurrentIndex(cbbKind->findData(int(m_detected)));
        kindChanged(cbbKind->currentIndex());
        throw AppError(QStringLiteral("这个文件不是%1：找不到它的标题行。").arg(bills::kindName(kind)));
    }
    showBill(bills::readBill(m_sheet));
}

void TFormImport::showBill(const bills::Bill &bill)
{
    const bool table = bill.kind == bills::BillKind::Other;
    pnlMapping->setVisible(table);
    if (table) {
        m_filling = true;
        spnHeaderRow->setMaximum(std::max<int>(1, int(m_sheet.rows.size())));
        if (bill.headerRow >= 0) spnHeaderRow->setValue(bill.headerRow + 1);
        m_filling = false;
        fillMappingColumns();
        mappingChanged();
        return;
    }
    showRows(bill);
}

void TFormImport::showRows(const bills::Bill &bill)
{
    m_editedItems.clear();
    chkRule->setEnabled(false);
    const int userId = m_context.session.userId();
    const QList<ItemRule> rules = m_imports.itemRules(userId);
    QList<PreviewRow> rows;
    rows.reserve(bill.transactions.size());
    QList<ImportRow> toClassify;
    QList<qsizetype> classified;
    for (const bills::Transaction &t : bill.transactions) {
        PreviewRow row;
        row.source = t;
        row.type = t.flow == bills::Flow::Income ? Income : t.flow == bills::Flow::Expense ? Expense : 0;
        row.verdict = fileVerdict(t.verdict);
        row.remark = t.suggestedRemark;
        if (row.type != 0) {
            const QString category = bill.kind == bills::BillKind::Other ? t.item : t.category;
            const SuggestedItem item =
                chooseItem(suggestedItem(rules, row.type, t.counterparty, t.goods), category,
                           row.type == Income ? m_incomeItems : m_expenseItems);
            row.item = item.item;
            row.itemCut = item.cut;
        }
        if (row.verdict == RowVerdict::New && row.type != 0) {
            toClassify.append(importRow(row));
            classified.append(rows.size());
        }
        rows.append(row);
    }
    const QList<RowMatch> matches = m_imports.classify(userId, storedKind(bill.kind), toClassify);
    for (qsizetype i = 0; i < classified.size(); ++i) {
        PreviewRow &row = rows[classified[i]];
        if (matches[i].status == Duplicate::Repeated) row.verdict = RowVerdict::Repeated;
        if (matches[i].status == Duplicate::Possible) row.verdict = RowVerdict::Possible;
        row.checked = row.verdict == RowVerdict::New;
    }
    m_model->setRows(std::move(rows));
    lvPreview->resizeColumnsToContents();
}

void TFormImport::fillMappingColumns()
{
    const QStringList header = m_sheet.rows.value(spnHeaderRow->value() - 1);
    m_filling = true;
    const QList<std::pair<QComboBox *, int>> guesses = {
        {cbbDateColumn, guessColumn(header, {QStringLiteral("日期"), QStringLiteral("时间")})},
        {cbbAmountColumn,
         guessColumn(header, {QStringLiteral("金额")},
                     {QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("余额")})},
        {cbbIncomeColumn, guessColumn(header, {QStringLiteral("收入")})},
        {cbbExpenseColumn, guessColumn(header, {QStringLiteral("支出")})},
        {cbbItemColumn, guessColumn(header, {QStringLiteral("项目"), QStringLiteral("分类")})},
        {cbbRemarkColumn,
         guessColumn(header, {QStringLiteral("摘要"), QStringLiteral("备注"), QStringLiteral("用途")})},
        {cbbFlowColumn,
         guessColumn(header, {QStringLiteral("收/支"), QStringLiteral("收支"), QStringLiteral("借贷")})}};
    for (const auto &[combo, guess] : guesses) {
        combo->clear();
        combo->addItem(QStringLiteral("（无）"), -1);
        for (qsizetype i = 0; i < header.size(); ++i)
            combo->addItem(header[i].isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : header[i], int(i));
        combo->setCurrentIndex(guess + 1);
    }
    m_filling = false;
}

void TFormImport::mappingChanged()
{
    bills::TableMapping mapping;
    mapping.headerRow = spnHeaderRow->value() - 1;
    mapping.date = cbbDateColumn->currentData().toInt();
    mapping.amount = cbbAmountColumn->currentData().toInt();
    mapping.income = cbbIncomeColumn->currentData().toInt();
    mapping.expense = cbbExpenseColumn->currentData().toInt();
    mapping.item = cbbItemColumn->currentData().toInt();
    if (const int remark = cbbRemarkColumn->currentData().toInt(); remark >= 0) mapping.remarks = {remark};
    mapping.flow = cbbFlowColumn->currentData().toInt();
    mapping.incomeValues = {QStringLiteral("收入"), QStringLiteral("收"), QStringLiteral("贷")};
    mapping.expenseValues = {QStringLiteral("支出"), QStringLiteral("支"), QStringLiteral("借")};
    // Either one signed amount or the two columns of income and expense.
    if (mapping.amount >= 0) mapping.income = mapping.expense = -1;
    if (mapping.date < 0 || (mapping.amount < 0 && (mapping.income < 0 || mapping.expense < 0))) {
        lblMappingHint->setText(QStringLiteral("请选出日期列，以及金额列或收入金额与支出金额两列。"));
        m_model->setRows({});
        return;
    }
    lblMappingHint->clear();
    showRows(bills::readTable(m_sheet, mapping));
}

void TFormImport::itemEdited(int row)
{
    m_editedItems.insert(row);
    chkRule->setEnabled(true);
}

void TFormImport::updateTotals()
{
    const PreviewTotals &totals = m_model->totals();
    QStringList counts;
    for (int v = 0; v < kRowVerdictCount; ++v)
        counts.append(QStringLiteral("%1 %2").arg(verdictName(RowVerdict(v))).arg(totals.counts[v]));
    lblCounts->setText(counts.join(QStringLiteral("　")));
    lblCounts->setAccessibleName(lblCounts->text());
    lblSums->setText(QStringLiteral("已选%1笔　收入 %2　支出 %3")
                         .arg(totals.checked)
                         .arg(totals.checkedIncome.plainText(), totals.checkedExpense.plainText()));
    lblSums->setAccessibleName(lblSums->text());
    btnImport->setEnabled(totals.checked > 0);
}

void TFormImport::btnImportClick()
{
    ImportBatch batch;
    batch.userId = m_context.session.userId();
    batch.kind = storedKind(chosenKind());
    batch.fileName = QFileInfo(m_path).fileName();
    for (const PreviewRow &row : m_model->rows())
        if (row.checked) batch.rows.append(importRow(row));
    batch.skipped = int(m_model->rows().size() - batch.rows.size());
    // A counterparty too long for a rule's pattern makes no rule: it would refuse the import.
    if (chkRule->isChecked())
        for (int r : std::as_const(m_editedItems)) {
            const PreviewRow &row = m_model->rows()[r];
            const QString pattern = row.source.counterparty.trimmed();
            if (!pattern.isEmpty() && pattern.size() <= kItemLimit && !row.item.trimmed().isEmpty() &&
                row.type != 0)
                batch.rules.append(ItemRule{0, row.type, pattern, row.item});
        }
    if (!snapshotBefore(this, m_context, snapshots::Reason::Import)) return;
    const StoredBatch stored = m_imports.storeBatch(batch);
    Q_EMIT imported();
    m_context.prompts.message(this, QStringLiteral("已导入%1笔帐目。").arg(stored.count));
    accept();
}
