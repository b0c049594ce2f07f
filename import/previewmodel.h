#pragma once

#include "base/cents.h"
#include "import/bills.h"
#include "store/importstore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <optional>

// What the import window says of a bill's row: the file's verdict joined with the ledger's.
enum class RowVerdict { New, Repeated, Possible, Neutral, Closed, Unreadable };
inline constexpr int kRowVerdictCount = 6;

QString verdictName(RowVerdict verdict);

// One row of the preview, plain values only, so that a bill of tens of thousands of rows stays a
// flat array the view paints from.
struct PreviewRow {
    bills::Transaction source;
    int type = 0; // RecordType; 0 for a row that moves no money (不计收支)
    RowVerdict verdict = RowVerdict::New;
    QString item;
    bool itemCut = false; // the suggested item was longer than an entry's item may be
    QString remark;
    bool checked = false;
    // A refund whose purchase an earlier import put in the ledger: that entry as the ledger held it,
    // and whether the refund is booked against it (冲减原帐目) rather than as an income entry.
    std::optional<Entry> refundedEntry;
    bool reduce = false;
    // A bank row paid through a payment app, whose bill may hold the same money.
    bool crossSource = false;
};

struct PreviewTotals {
    int counts[kRowVerdictCount] = {};
    CentsTotal checkedIncome;
    CentsTotal checkedExpense;
    // Refunds booked against entries already in the ledger.
    CentsTotal checkedReductions;
    int checked = 0;
};

// An entry's item holds at most this many characters.
inline constexpr int kItemLimit = 50;

// The item a row is booked as: the user's rule, else the file's own category when the user's list
// for the record type has exactly that item, else "其他"; cut to what an entry may hold.
struct SuggestedItem {
    QString item;
    bool cut = false;
};

class PreviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Check,
        Date,
        Flow,
        Amount,
        Item,
        Remark,
        Counterparty,
        Goods,
        Status,
        Order,
        Verdict,
        Booking, // 退款处理: how a refund of a purchase in the ledger is booked
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<PreviewRow> rows);
    const QList<PreviewRow> &rows() const { return m_rows; }
    const PreviewTotals &totals() const { return m_totals; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static bool checkable(const PreviewRow &row);
    // Gives the row another suggested item; not an edit of the user's.
    void suggestItem(int row, const SuggestedItem &item);

    static QString bookingName(bool reduce);

Q_SIGNALS:
    void totalsChanged();
    // The user typed another item for the row.
    void itemEdited(int row);

private:
    void addToTotals(const PreviewRow &row, int sign);

    QList<PreviewRow> m_rows;
    PreviewTotals m_totals;
};

// Shows the rows whose verdict is among the shown ones.
class VerdictFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setShown(RowVerdict verdict, bool shown);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QSet<RowVerdict> m_hidden;
};

SuggestedItem chooseItem(const QString &ruleItem, const QString &sourceCategory,
                         const QStringList &userItems);

// A table's column mapping as the ledger remembers it, and back; nothing for a text that is not one.
QString mappingText(const bills::TableMapping &mapping);
std::optional<bills::TableMapping> mappingFromText(const QString &text);

// The kinds of bill as the ledger stores them and as the reader tells them.
ImportKind storedKind(bills::BillKind kind);
bills::BillKind billKind(ImportKind kind);
