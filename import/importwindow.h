#pragma once

#include "import/bills.h"
#include "import/sheet.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

#include "store/importstore.h"

class PreviewModel;
struct PreviewRow;
struct SuggestedItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;
class VerdictFilter;
struct AppContext;

// The import window 导入账单: a bill's rows as they would be booked, checked or not, and the one
// write that books the checked ones. Nothing reaches the ledger before 导入.
class TFormImport : public QDialog
{
    Q_OBJECT
public:
    TFormImport(AppContext &context, ImportStore &imports, QWidget *mainWindow);

    // Reads the file and shows its rows; throws AppError when the file cannot be read.
    void openFile(const QString &path);

    QComboBox *cbbKind;
    QWidget *pnlMapping;
    QComboBox *cbbEncoding;
    QSpinBox *spnHeaderRow;
    QComboBox *cbbDateColumn, *cbbAmountColumn, *cbbIncomeColumn, *cbbExpenseColumn, *cbbItemColumn,
        *cbbRemarkColumn, *cbbRemarkColumn2, *cbbFlowColumn;
    QLineEdit *edtIncomeValues, *edtExpenseValues;
    QLabel *lblMappingHint;
    // Says that the bill seems re-saved by a spreadsheet program, and what was seen.
    QLabel *lblBillNotes;
    QList<QCheckBox *> chkShow; // one per RowVerdict, in its order
    QTableView *lvPreview;
    QLabel *lblCounts;
    QLabel *lblSums;
    QCheckBox *chkRule;
    QPushButton *btnRules, *btnImport, *btnCancel;

    PreviewModel *previewModel() const { return m_model; }

    void btnImportClick();
    // Opens 项目规则, where the user's rules are listed and removed.
    void btnRulesClick();

Q_SIGNALS:
    // Entries were stored: the lists that show the ledger read it again.
    void imported();

private:
    void kindChanged(int index);
    void encodingChanged();
    void showBill(const bills::Bill &bill);
    void showRows(const bills::Bill &bill);
    void fillMappingColumns();
    void mappingChanged();
    bills::TableMapping currentMapping() const;
    void setMappingFields(const bills::TableMapping &mapping);
    // The mapping the user chose for a header of this file before, with the row it is on.
    std::optional<bills::TableMapping> rememberedMapping() const;
    void itemEdited(int row);
    // The rules 以后同样的交易对方都用这个项目 makes of the rows the user gave an item.
    QList<ItemRule> pendingRules() const;
    SuggestedItem suggestionFor(const PreviewRow &row, const QList<ItemRule> &rules) const;
    void applyRules();
    // Refunds whose purchase an earlier import put in the ledger get that entry and a choice;
    // whether there was any.
    bool findRefundedEntries(QList<PreviewRow> &rows);
    void updateTotals();
    bills::BillKind chosenKind() const;

    AppContext &m_context;
    ImportStore &m_imports;
    PreviewModel *m_model;
    VerdictFilter *m_filter;
    QString m_path;
    bills::Sheet m_sheet;
    bills::BillKind m_detected = bills::BillKind::Other;
    int m_headerGuess = -1;
    QStringList m_expenseItems, m_incomeItems;
    // The user's rules when the rows were shown, and the kind of bill they were read as.
    QList<ItemRule> m_rules;
    bills::BillKind m_shownKind = bills::BillKind::Other;
    // The user's remembered column mappings, by header signature.
    QHash<QString, QString> m_mappings;
    // Rows whose item the user typed.
    QSet<int> m_editedItems;
    QList<int> m_editOrder;
    bool m_filling = false;
};
