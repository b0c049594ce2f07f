/*
 * TFormImport is the dialog that previews a bill and imports the rows the user keeps. openFile
 * reads the sheet and lets bills::readBill decide its kind. A payment-app bill goes straight to
 * showRows, while any other table shows the mapping panel, whose fields build a TableMapping that
 * readTable reads again whenever one of them changes. showRows turns each transaction into a
 * PreviewRow, suggests an item from the stored item rules, asks ImportStore which rows are already
 * in the ledger and which refunds belong to ledger entries, and hands the rows to PreviewModel
 * behind a VerdictFilter. btnImportClick takes a snapshot, then sends the checked rows, refund
 * reductions, the rules learned from the user's item edits and a table's mapping to the store in
 * one batch.
 */
#include "import/importwindow.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "categories/categoryfile.h"
#include "import/itemruleswindow.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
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
    // Keeps references to the window's item lists, so the lists that openFile loads later are the
    // ones offered.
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
            // The row's direction is read from the Flow column's shown text; anything other than
            // 收入 gets the expense items.
            const bool income =
                index.siblingAtColumn(PreviewModel::Flow).data().toString() == QStringLiteral("收入");
            // Parented to the line edit, so it is deleted together with the editor.
            auto *completer = new QCompleter(income ? m_income : m_expense, line);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            line->setCompleter(completer);
        }
        return editor;
    }

private:
    // References, not copies: replacing m_expenseItems or m_incomeItems in the window changes what
    // later editors offer.
    const QStringList &m_expense;
    const QStringList &m_income;
};

// The refund cell's editor chooses how a refund of a purchase in the ledger is booked.
class BookingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cbbRefundBooking"));
        combo->setAccessibleName(QStringLiteral("退款处理"));
        // bookingName(true) comes first, then bookingName(false).
        combo->addItems({PreviewModel::bookingName(true), PreviewModel::bookingName(false)});
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // A cell text that matches neither item selects the first one.
        combo->setCurrentIndex(std::max(0, combo->findText(index.data(Qt::EditRole).toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Writes the chosen item's text, the same text that setEditorData looks up.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

RowVerdict fileVerdict(bills::Verdict verdict)
{
    switch (verdict) {
    // New falls through to the return after the switch.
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
    // The fields ImportStore receives for classifying and storing a row: date and amount come from
    // the file, type, item and remark from the preview.
    return ImportRow{row.type,
                     row.source.date,
                     row.item,
                     row.source.amount,
                     row.remark,
                     row.source.orderNumber,
                     row.source.merchantOrderNumber};
}

// The column whose header names it, for a first guess at a table's mapping; -1 when none does.
int guessColumn(const QStringList &header, const QStringList &words, const QStringList &unless = {})
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString &name = header[i];
        const auto has = [&name](const QString &word) { return name.contains(word); };
        // The first match from the left wins. The unless words let the amount guess skip 收入金额 or
        // 余额 while still taking 交易金额.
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
    // Each entry carries its BillKind as int data. chosenKind and findData use that data, so the
    // order here only affects what is shown.
    for (bills::BillKind kind : {bills::BillKind::Alipay, bills::BillKind::WeChat, bills::BillKind::Other})
        cbbKind->addItem(bills::kindName(kind), int(kind));

    pnlMapping = named(new QWidget, "pnlMapping");
    pnlMapping->setAccessibleName(QStringLiteral("表格的列"));
    spnHeaderRow = named(new QSpinBox, "spnHeaderRow");
    spnHeaderRow->setAccessibleName(QStringLiteral("标题行"));
    spnHeaderRow->setMinimum(1);
    // Three fields a line, so that the list keeps its room.
    auto *mappingLayout = new QGridLayout(pnlMapping);
    mappingLayout->setContentsMargins(0, 0, 0, 0);
    // The running count places each field in row fields / 3, with the label in column fields % 3 *
    // 2 and the field beside it; the fourth field (fields = 3) goes to row 1, column 0.
    int fields = 0;
    const auto addField = [&](const QString &caption, QWidget *field) {
        mappingLayout->addWidget(buddyLabel(caption + QStringLiteral("："), field), fields / 3,
                                 fields % 3 * 2);
        mappingLayout->addWidget(field, fields / 3, fields % 3 * 2 + 1);
        ++fields;
    };
    cbbEncoding = named(new QComboBox, "cbbEncoding");
    cbbEncoding->setAccessibleName(QStringLiteral("编码"));
    // -1 means automatic detection; encodingChanged turns it into nullopt.
    cbbEncoding->addItem(QStringLiteral("自动识别"), -1);
    for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Utf16})
        cbbEncoding->addItem(encodingName(encoding), int(encoding));
    addField(QStringLiteral("编码"), cbbEncoding);
    addField(QStringLiteral("标题行"), spnHeaderRow);
    // Pointers to the member combos, so the loop both creates each combo and stores it in its
    // member.
    const QList<std::tuple<QComboBox **, const char *, QString>> columns = {
        {&cbbDateColumn, "cbbDateColumn", QStringLiteral("日期")},
        {&cbbAmountColumn, "cbbAmountColumn", QStringLiteral("金额")},
        {&cbbIncomeColumn, "cbbIncomeColumn", QStringLiteral("收入金额")},
        {&cbbExpenseColumn, "cbbExpenseColumn", QStringLiteral("支出金额")},
        {&cbbItemColumn, "cbbItemColumn", QStringLiteral("项目")},
        {&cbbRemarkColumn, "cbbRemarkColumn", QStringLiteral("备注")},
        {&cbbRemarkColumn2, "cbbRemarkColumn2", QStringLiteral("备注（续）")},
        {&cbbFlowColumn, "cbbFlowColumn", QStringLiteral("收/支")}};
    for (const auto &[field, name, caption] : columns) {
        *field = named(new QComboBox, name);
        (*field)->setAccessibleName(caption);
        addField(caption, *field);
    }
    // What the 收/支 column says for each; words between blanks or commas.
    edtIncomeValues = named(new QLineEdit(QStringLiteral("收入 收 贷")), "edtIncomeValues");
    edtExpenseValues = named(new QLineEdit(QStringLiteral("支出 支 借")), "edtExpenseValues");
    edtIncomeValues->setAccessibleName(QStringLiteral("表示收入的值"));
    edtExpenseValues->setAccessibleName(QStringLiteral("表示支出的值"));
    addField(QStringLiteral("表示收入的值"), edtIncomeValues);
    addField(QStringLiteral("表示支出的值"), edtExpenseValues);
    lblMappingHint = named(new QLabel, "lblMappingHint");
    lblMappingHint->setWordWrap(true);
    // (fields + 2) / 3 is the first row below the fields. With twelve fields that is row 4, and
    // the hint spans all six grid columns.
    mappingLayout->addWidget(lblMappingHint, (fields + 2) / 3, 0, 1, 6);
    lblBillNotes = named(new QLabel, "lblBillNotes");
    lblBillNotes->setWordWrap(true);
    lblBillNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblBillNotes->hide();

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("显示：")));
    // One check box per RowVerdict, in the enum's order; the index v ties each box to its filter
    // below.
    for (int v = 0; v < kRowVerdictCount; ++v) {
        auto *show = new QCheckBox(verdictName(RowVerdict(v)));
        show->setObjectName(QStringLiteral("chkShow%1").arg(v));
        show->setAccessibleName(QStringLiteral("显示") + verdictName(RowVerdict(v)));
        show->setChecked(true);
        chkShow.append(show);
        filters->addWidget(show);
    }
    filters->addStretch();

    // The view shows the filter, not the model. itemEdited reports rows by the model's own
    // indexes, which the code below uses with m_model->rows().
    m_model = new PreviewModel(this);
    m_filter = new VerdictFilter(this);
    m_filter->setSourceModel(m_model);
    lvPreview = named(new QTableView, "lvPreview");
    lvPreview->setAccessibleName(QStringLiteral("账单的交易"));
    lvPreview->setModel(m_filter);
    lvPreview->setItemDelegateForColumn(PreviewModel::Item,
                                        new ItemDelegate(m_expenseItems, m_incomeItems, this));
    lvPreview->setItemDelegateForColumn(PreviewModel::Booking, new BookingDelegate(this));
    lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed lets typing on a cell start an edit.
    lvPreview->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Fixed row heights and no measuring of contents: the view then stays instant at any row count.
    lvPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvPreview->verticalHeader()->hide();
    lvPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    lvPreview->horizontalHeader()->setStretchLastSection(true);
    // Columns sized from the first rows: measuring a thousand rows' texts was most of the time a
    // large bill took to show.
    lvPreview->horizontalHeader()->setResizeContentsPrecision(100);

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
    btnRules = named(new QPushButton(QStringLiteral("项目规则...")), "btnRules");
    btnRules->setAccessibleName(QStringLiteral("项目规则"));
    btnRules->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkRule);
    buttons->addWidget(btnRules);
    buttons->addStretch();
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblBillNotes);
    layout->addWidget(pnlMapping);
    layout->addLayout(filters);
    layout->addWidget(lvPreview, 1);
    layout->addWidget(lblCounts);
    layout->addWidget(lblSums);
    layout->addLayout(buttons);

    // activated fires only on the user's choice, not on setCurrentIndex, so openFile and
    // kindChanged can set the combo without re-entering kindChanged.
    connectGuarded(cbbKind, &QComboBox::activated, this, prompts, [this](int index) { kindChanged(index); });
    // m_filling is set while code fills the mapping fields, so those changes do not each re-read
    // the table; the code that set the flag calls mappingChanged once itself.
    connectGuarded(spnHeaderRow, &QSpinBox::valueChanged, this, prompts, [this] {
        if (m_filling) return;
        fillMappingColumns();
        mappingChanged();
    });
    for (QComboBox *column : {cbbDateColumn, cbbAmountColumn, cbbIncomeColumn, cbbExpenseColumn,
                              cbbItemColumn, cbbRemarkColumn, cbbRemarkColumn2, cbbFlowColumn})
        connectGuarded(column, &QComboBox::currentIndexChanged, this, prompts, [this] {
            if (!m_filling) mappingChanged();
        });
    for (QLineEdit *values : {edtIncomeValues, edtExpenseValues})
        connectGuarded(values, &QLineEdit::editingFinished, this, prompts, [this] {
            if (!m_filling) mappingChanged();
        });
    // activated again: only the user's choice re-reads the file.
    connectGuarded(cbbEncoding, &QComboBox::activated, this, prompts, [this] { encodingChanged(); });
    connectGuarded(btnRules, &QPushButton::clicked, this, prompts, [this] { btnRulesClick(); });
    for (int v = 0; v < kRowVerdictCount; ++v)
        connectGuarded(chkShow[v], &QCheckBox::toggled, this, prompts,
                       [this, v](bool shown) { m_filter->setShown(RowVerdict(v), shown); });
    connectGuarded(m_model, &PreviewModel::totalsChanged, this, prompts, [this] { updateTotals(); });
    connectGuarded(m_model, &PreviewModel::itemEdited, this, prompts, [this](int row) { itemEdited(row); });
    connectGuarded(chkRule, &QCheckBox::toggled, this, prompts, [this] { applyRules(); });
    connectGuarded(btnImport, &QPushButton::clicked, this, prompts, [this] { btnImportClick(); });
    connectGuarded(btnCancel, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // A window of the user's bill: at the log-out it goes, unsaved.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    // Window-modal: it blocks the main window, not the whole application.
    setWindowModality(Qt::WindowModal);
    const QRect screen =
        (mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // 960 by 600, shrunk to nine tenths of the available screen when that is smaller; a 1000×600
    // area gives 900×540.
    resize(QSize(960, 600).boundedTo(screen.size() * 9 / 10));
}

// Loads what showBill and the suggestions read (item lists, remembered mappings, the sheet) before
// reading the bill, so the order of these lines matters. An AppError from readSheet or readBill
// leaves this method before the window is centred.
void TFormImport::openFile(const QString &path)
{
    m_path = path;
    m_expenseItems = categories::readList(m_context.iniPath(), categories::kExpenseSection);
    m_incomeItems = categories::readList(m_context.iniPath(), categories::kIncomeSection);
    m_mappings = m_imports.tableMappings(m_context.session.userId());
    m_sheet = bills::readSheet(path);
    const bills::Bill bill = bills::readBill(m_sheet);
    // What the file was read as; kindChanged allows only this kind or Other.
    m_detected = bill.kind;
    // Kept for a later switch to Other, when the bill is no longer at hand.
    m_headerGuess = bill.headerRow;
    cbbKind->setCurrentIndex(cbbKind->findData(int(bill.kind)));
    showBill(bill);
    centreOnScreen(this);
}

bills::BillKind TFormImport::chosenKind() const
{
    return bills::BillKind(cbbKind->currentData().toInt());
}

// Other always shows the mapping panel with the header guess. A payment-app kind is allowed only
// when readBill found that kind; otherwise the combo and the view go back to the detected kind
// before the error is thrown.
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
        // Re-shows the detected kind. The recursion stops there, because that kind is either Other
        // or equal to m_detected.
        kindChanged(cbbKind->currentIndex());
        throw AppError(QStringLiteral("这个文件不是%1：找不到它的标题行。").arg(bills::kindName(kind)));
    }
    // Read again from m_sheet, which encodingChanged may have replaced; m_detected is not updated.
    showBill(bills::readBill(m_sheet));
}

void TFormImport::showBill(const bills::Bill &bill)
{
    const bool table = bill.kind == bills::BillKind::Other;
    pnlMapping->setVisible(table);
    // A bill re-saved by a spreadsheet program was read all the same; the user should check it.
    lblBillNotes->setVisible(bill.seemsEdited);
    lblBillNotes->setText(bill.seemsEdited ? QStringLiteral("这个文件似乎被表格程序改动过，请核对预览：%1。")
                                                 .arg(bill.notes.join(QStringLiteral("；")))
                                           : QString());
    lblBillNotes->setAccessibleName(lblBillNotes->text());
    // A workbook has no encoding to choose.
    cbbEncoding->setEnabled(!m_sheet.fromWorkbook);
    if (table) {
        // Looked up first so that the header row can come from it; a remembered mapping wins over
        // readBill's guess.
        const std::optional<bills::TableMapping> remembered = rememberedMapping();
        m_filling = true;
        // At least 1 even for an empty sheet, since the minimum is 1.
        spnHeaderRow->setMaximum(std::max<int>(1, int(m_sheet.rows.size())));
        if (remembered)
            spnHeaderRow->setValue(remembered->headerRow + 1);
        else if (bill.headerRow >= 0)
            spnHeaderRow->setValue(bill.headerRow + 1);
        m_filling = false;
        fillMappingColumns();
        if (remembered) setMappingFields(*remembered);
        mappingChanged();
        // The note appears only when the remembered mapping read without a hint, that is, when it
        // had its date and amount columns.
        if (remembered && lblMappingHint->text().isEmpty())
            lblMappingHint->setText(QStringLiteral("已按上次导入同样表头的表格时选的列读取。"));
        return;
    }
    showRows(bill);
}

// Rebuilds the preview from scratch: edits and their order are forgotten, and the rule box stays
// disabled until an item is edited again.
void TFormImport::showRows(const bills::Bill &bill)
{
    m_editedItems.clear();
    m_editOrder.clear();
    chkRule->setEnabled(false);
    const int userId = m_context.session.userId();
    m_rules = m_imports.itemRules(userId);
    m_shownKind = bill.kind;
    QList<PreviewRow> rows;
    rows.reserve(bill.transactions.size());
    QList<ImportRow> toClassify;
    QList<qsizetype> classified;
    for (const bills::Transaction &t : bill.transactions) {
        PreviewRow row;
        row.source = t;
        // Neutral rows get type 0: they get no item suggestion and are never classified.
        row.type = t.flow == bills::Flow::Income ? Income : t.flow == bills::Flow::Expense ? Expense : 0;
        row.verdict = fileVerdict(t.verdict);
        row.remark = t.suggestedRemark;
        if (row.type != 0) {
            const SuggestedItem item = suggestionFor(row, m_rules);
            row.item = item.item;
            row.itemCut = item.cut;
        }
        // Only New rows with a direction are sent to classify. classified keeps each one's index
        // in rows, so matches[i] belongs to rows[classified[i]].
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
        // The same money may be in the payment app's bill: the user decides.
        row.crossSource = row.source.viaPaymentApp && row.verdict == RowVerdict::New;
        // Pre-checked only when the row is still New after classification and is not possibly in
        // an app's bill.
        row.checked = row.verdict == RowVerdict::New && !row.crossSource;
    }
    // The refunds' column only for a bill that has such a refund.
    const bool refunds = findRefundedEntries(rows);
    // Comes after findRefundedEntries, which edits the rows before they move into the model.
    m_model->setRows(std::move(rows));
    lvPreview->setColumnHidden(PreviewModel::Booking, !refunds);
    // Measures only the first 100 rows, by the precision set in the constructor.
    lvPreview->resizeColumnsToContents();
}

void TFormImport::fillMappingColumns()
{
    // value() gives an empty header for a row past the sheet, which leaves each combo with only
    // （无）.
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
        {cbbRemarkColumn2, -1},
        {cbbFlowColumn,
         guessColumn(header, {QStringLiteral("收/支"), QStringLiteral("收支"), QStringLiteral("借贷")})}};
    for (const auto &[combo, guess] : guesses) {
        combo->clear();
        // Index 0 is （无） with data -1, so a guess of -1 lands on index 0 through guess + 1, and
        // column i sits at index i + 1.
        combo->addItem(QStringLiteral("（无）"), -1);
        for (qsizetype i = 0; i < header.size(); ++i)
            combo->addItem(header[i].isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : header[i], int(i));
        combo->setCurrentIndex(guess + 1);
    }
    m_filling = false;
}

bills::TableMapping TFormImport::currentMapping() const
{
    bills::TableMapping mapping;
    mapping.headerRow = spnHeaderRow->value() - 1;
    // Combo data is the column index, or -1 for （无）.
    mapping.date = cbbDateColumn->currentData().toInt();
    mapping.amount = cbbAmountColumn->currentData().toInt();
    mapping.income = cbbIncomeColumn->currentData().toInt();
    mapping.expense = cbbExpenseColumn->currentData().toInt();
    mapping.item = cbbItemColumn->currentData().toInt();
    // The same column chosen in both remark boxes is kept once.
    for (const QComboBox *remark : {cbbRemarkColumn, cbbRemarkColumn2})
        if (const int column = remark->currentData().toInt();
            column >= 0 && !mapping.remarks.contains(column))
            mapping.remarks.append(column);
    mapping.flow = cbbFlowColumn->currentData().toInt();
    // Splits on blanks, ASCII or full-width commas and semicolons, and 、, so "收入，贷" gives {收入, 贷}.
    static const QRegularExpression between(QStringLiteral("[\\s,，、;；]+"));
    mapping.incomeValues = edtIncomeValues->text().split(between, Qt::SkipEmptyParts);
    mapping.expenseValues = edtExpenseValues->text().split(between, Qt::SkipEmptyParts);
    // Either one signed amount or the two columns of income and expense.
    if (mapping.amount >= 0) mapping.income = mapping.expense = -1;
    return mapping;
}

void TFormImport::mappingChanged()
{
    const bills::TableMapping mapping = currentMapping();
    // Stricter than readTable: without a single amount column, both income and expense are
    // required. An incomplete mapping clears the preview instead of reading.
    if (mapping.date < 0 || (mapping.amount < 0 && (mapping.income < 0 || mapping.expense < 0))) {
        lblMappingHint->setText(QStringLiteral("请选出日期列，以及金额列或收入金额与支出金额两列。"));
        m_model->setRows({});
        return;
    }
    lblMappingHint->clear();
    // showRows runs only when readTable returns without throwing.
    showRows(bills::readTable(m_sheet, mapping));
}

void TFormImport::encodingChanged()
{
    const int chosen = cbbEncoding->currentData().toInt();
    // Read again as the table it is shown as, with the rows and columns the user chose.
    const bills::TableMapping kept = currentMapping();
    // -1 from the combo becomes nullopt, which lets readSheet detect the encoding.
    m_sheet = bills::readSheet(m_path, chosen < 0 ? std::nullopt : std::optional(TextEncoding(chosen)));
    m_filling = true;
    // The new reading may have fewer rows; the new maximum clamps the header row spin box.
    spnHeaderRow->setMaximum(std::max<int>(1, int(m_sheet.rows.size())));
    m_filling = false;
    // Fills the combos from the newly decoded header, then restores the kept choices by column
    // index; a column beyond the new header falls back to （无）.
    fillMappingColumns();
    setMappingFields(kept);
    mappingChanged();
}

// Selects by column index through findData. An index not offered gives -1, and std::max turns that
// into （无）. The header row is not set here.
void TFormImport::setMappingFields(const bills::TableMapping &mapping)
{
    m_filling = true;
    const QList<std::pair<QComboBox *, int>> columns = {{cbbDateColumn, mapping.date},
                                                        {cbbAmountColumn, mapping.amount},
                                                        {cbbIncomeColumn, mapping.income},
                                                        {cbbExpenseColumn, mapping.expense},
                                                        {cbbItemColumn, mapping.item},
                                                        {cbbRemarkColumn, mapping.remarks.value(0, -1)},
                                                        {cbbRemarkColumn2, mapping.remarks.value(1, -1)},
                                                        {cbbFlowColumn, mapping.flow}};
    for (const auto &[combo, column] : columns)
        combo->setCurrentIndex(std::max(0, combo->findData(column)));
    // Empty value lists leave the current text, so the defaults survive a mapping stored without
    // values.
    if (!mapping.incomeValues.isEmpty())
        edtIncomeValues->setText(mapping.incomeValues.join(QLatin1Char(' ')));
    if (!mapping.expenseValues.isEmpty())
        edtExpenseValues->setText(mapping.expenseValues.join(QLatin1Char(' ')));
    m_filling = false;
}

void TFormImport::btnRulesClick()
{
    // A child window. When its rules change, the stored rules are reloaded and applied again to
    // the rows the user has not edited.
    auto *window = new TFormItemRules(m_context, m_imports, this);
    connectGuarded(window, &TFormItemRules::rulesChanged, this, m_context.prompts, [this] {
        m_rules = m_imports.itemRules(m_context.session.userId());
        applyRules();
    });
    window->load();
    window->show();
}

void TFormImport::itemEdited(int row)
{
    m_editedItems.insert(row);
    // Moves the row to the end of m_editOrder, so a row edited twice counts at its latest edit
    // when pendingRules orders the rules.
    m_editOrder.removeOne(row);
    m_editOrder.append(row);
    chkRule->setEnabled(true);
    // With the box already checked, the new item is applied at once to the other rows the user has
    // not edited.
    if (chkRule->isChecked()) applyRules();
}

QList<ItemRule> TFormImport::pendingRules() const
{
    QList<ItemRule> rules;
    if (!chkRule->isChecked()) return rules;
    // After every stored rule, in the order of the edits: the later word counts among equal patterns.
    int id = 0;
    // The ids only order the pending rules after the stored ones: with stored ids up to 12, the
    // first edit gets 13. btnImportClick resets them to 0 before storing.
    for (const ItemRule &rule : m_rules)
        id = std::max(id, rule.id);
    for (int r : m_editOrder) {
        const PreviewRow &row = m_model->rows()[r];
        // The pattern is the file's counterparty, trimmed.
        const QString pattern = row.source.counterparty.trimmed();
        // A counterparty too long for a rule's pattern makes no rule: it would refuse the import.
        if (!pattern.isEmpty() && pattern.size() <= kItemLimit && !row.item.trimmed().isEmpty() &&
            row.type != 0)
            rules.append(ItemRule{++id, row.type, pattern, row.item});
    }
    return rules;
}

SuggestedItem TFormImport::suggestionFor(const PreviewRow &row, const QList<ItemRule> &rules) const
{
    const bills::Transaction &t = row.source;
    // An app bill uses the file's own category, and a table uses its mapped item column. The
    // category goes to chooseItem together with the rule's suggestion and the user's items of the
    // row's type.
    const QString category = m_shownKind == bills::BillKind::Other ? t.item : t.category;
    return chooseItem(suggestedItem(rules, row.type, t.counterparty, t.goods), category,
                      row.type == Income ? m_incomeItems : m_expenseItems);
}

void TFormImport::applyRules()
{
    // The rules the window would store, at once on the rows the user left to the suggestion.
    const QList<ItemRule> rules = m_rules + pendingRules();
    const QList<PreviewRow> &rows = m_model->rows();
    // Rows without a direction (type 0) and rows whose item the user typed are left as they are.
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].type != 0 && !m_editedItems.contains(r))
            m_model->suggestItem(r, suggestionFor(rows[r], rules));
}

bool TFormImport::findRefundedEntries(QList<PreviewRow> &rows)
{
    // Asks the store in one call for the ledger entries that New orphan refunds may belong to. The
    // answer is aligned with queries, and refunds[i] holds the row of found[i]. The return value
    // decides whether the booking column is shown.
    QList<RefundQuery> queries;
    QList<qsizetype> refunds;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PreviewRow &row = rows[i];
        if (!row.source.orphanRefund || row.verdict != RowVerdict::New) continue;
        queries.append(RefundQuery{row.source.date, row.source.amount, row.source.orderNumber,
                                   row.source.merchantOrderNumber, row.source.counterparty});
        refunds.append(i);
    }
    if (queries.isEmpty()) return false;
    bool any = false;
    const QList<std::optional<Entry>> found =
        m_imports.refundedEntries(m_context.session.userId(), storedKind(m_shownKind), queries);
    for (qsizetype i = 0; i < refunds.size(); ++i) {
        if (!found[i]) continue;
        PreviewRow &row = rows[refunds[i]];
        any = true;
        row.refundedEntry = found[i];
        // Most often what the user means: the purchase was less than it seemed.
        row.reduce = true;
        // The reason names the entry's date, amount and remark, replacing the file's orphan
        // reason.
        row.source.reason =
            QStringLiteral("原交易已在帐本中：%1 %2 %3")
                .arg(dates::shortText(found[i]->date), Cents::amountText(found[i]->money), found[i]->remark);
    }
    return any;
}

std::optional<bills::TableMapping> TFormImport::rememberedMapping() const
{
    if (m_mappings.isEmpty()) return std::nullopt;
    // The header is near the top; a statement's preamble is a few lines.
    const qsizetype rows = std::min<qsizetype>(m_sheet.rows.size(), 100);
    for (qsizetype r = 0; r < rows; ++r) {
        const QStringList &header = m_sheet.rows[r];
        // Each row's signature is looked up, and the first row that matches decides: a match whose
        // stored text does not parse ends the search with nothing.
        const auto text = m_mappings.constFind(bills::headerSignature(header));
        if (text == m_mappings.cend()) continue;
        std::optional<bills::TableMapping> mapping = mappingFromText(*text);
        if (!mapping) return std::nullopt;
        // Unmapped columns are -1 and fit. A column at or beyond the row's length does not fit,
        // and then nothing is remembered rather than part of the mapping.
        const auto fits = [&](int column) { return column < header.size(); };
        if (!fits(mapping->date) || !fits(mapping->amount) || !fits(mapping->income) ||
            !fits(mapping->expense) || !fits(mapping->item) || !fits(mapping->flow) ||
            !std::all_of(mapping->remarks.begin(), mapping->remarks.end(), fits))
            return std::nullopt;
        // The stored header row is replaced by where the header sits in this file, so a preamble
        // of another length still reads.
        mapping->headerRow = int(r);
        return mapping;
    }
    return std::nullopt;
}

void TFormImport::updateTotals()
{
    const PreviewTotals &totals = m_model->totals();
    QStringList counts;
    for (int v = 0; v < kRowVerdictCount; ++v)
        counts.append(QStringLiteral("%1 %2").arg(verdictName(RowVerdict(v))).arg(totals.counts[v]));
    lblCounts->setText(counts.join(QStringLiteral("　")));
    lblCounts->setAccessibleName(lblCounts->text());
    QString sums = QStringLiteral("已选%1笔　收入 %2　支出 %3")
                       .arg(totals.checked)
                       .arg(totals.checkedIncome.plainText(), totals.checkedExpense.plainText());
    // Refunds taken off entries already in the ledger are neither.
    if (totals.checkedReductions.cents() != 0)
        sums += QStringLiteral("　冲减原帐目 %1").arg(totals.checkedReductions.plainText());
    lblSums->setText(sums);
    lblSums->setAccessibleName(lblSums->text());
    // With nothing checked there is nothing to import.
    btnImport->setEnabled(totals.checked > 0);
}

void TFormImport::btnImportClick()
{
    ImportBatch batch;
    batch.userId = m_context.session.userId();
    batch.kind = storedKind(chosenKind());
    batch.fileName = QFileInfo(m_path).fileName();
    // Checked refunds that reduce a ledger entry go as reductions; every other checked row is
    // imported as an entry.
    for (const PreviewRow &row : m_model->rows()) {
        if (!row.checked) continue;
        if (row.reduce && row.refundedEntry)
            batch.reductions.append(
                EntryReduction{*row.refundedEntry, row.source.amount, row.source.orderNumber});
        else
            batch.rows.append(importRow(row));
    }
    // Counts every row not sent: the unchecked rows of any verdict.
    batch.skipped = int(m_model->rows().size() - batch.rows.size() - batch.reductions.size());
    batch.rules = pendingRules();
    // The ids only ordered the rules in the preview; the batch carries them as 0.
    for (ItemRule &rule : batch.rules)
        rule.id = 0;
    if (chosenKind() == bills::BillKind::Other) {
        const bills::TableMapping mapping = currentMapping();
        // The signature of the chosen header row, so that the same header in a later file finds
        // this mapping through rememberedMapping.
        batch.mappingSignature = bills::headerSignature(m_sheet.rows.value(mapping.headerRow));
        batch.mappingText = mappingText(mapping);
    }
    // Without a snapshot there is no import: a false return stops before anything is stored.
    if (!snapshotBefore(this, m_context, snapshots::Reason::Import)) return;
    const StoredBatch stored = m_imports.storeBatch(batch);
    Q_EMIT imported();
    QString said;
    // The count is stated when entries were added or when nothing happened at all. A batch of only
    // reductions reports just those; for example, 0 added and 2 reduced gives only the reduction
    // sentence.
    if (stored.count > 0 || (stored.reduced == 0 && stored.removed == 0))
        said = QStringLiteral("已导入%1笔帐目。").arg(stored.count);
    if (stored.reduced > 0) said += QStringLiteral("已从%1笔原帐目中冲减退款。").arg(stored.reduced);
    if (stored.removed > 0) said += QStringLiteral("%1笔原帐目已全额退款，已删除。").arg(stored.removed);
    m_context.prompts.message(this, said);
    accept();
}
