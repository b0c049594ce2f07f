#pragma once

#include "base/cents.h"
#include "store/ledgerstore.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// One data row of the period report: what an entry shows, with its amount in whole cents (0 for an
// amount without cents, which the report keeps aside: see ReportData).
struct ReportRow {
    QDate date;
    int type = Expense;
    WideCents cents = 0;
    QString item;
    QString remark;
};
// Moved as bytes when the list of rows grows, as its members allow.
Q_DECLARE_TYPEINFO(ReportRow, Q_RELOCATABLE_TYPE);

// The five columns of a data row, in page order.
enum ReportColumn { ColDate, ColItem, ColIncome, ColExpense, ColRemark, ReportColumnCount };

// Everything the report shows apart from its layout: the rows in order and the texts the program
// puts into the template. Rows are kept as values and their cell texts made when asked, so a long
// report costs memory for its rows only.
struct ReportData {
    QDate from, to;
    QList<ReportRow> rows;
    CentsTotal incomeCents;
    CentsTotal expenseCents;
    // The stored amounts of rows whose amount has no cents (written by other means: infinite, or
    // beyond 128 bits of cents), by row: such a row shows its amount as stored.
    QHash<int, double> amountsWithoutCents;

    // "收入合计：…", "支出合计：…", "结余合计：…" joined by line feeds.
    QString totalsText() const;
    // "(2011/4/1 — 2011/4/30)".
    QString rangeText() const;
    // The text of one cell as the page shows it.
    QString cellText(int row, int column) const;
    // A row's amount in the report's grouped form.
    QString amountText(int row) const;
    // The number a spreadsheet cell holds for a row's amount: the cents the row shows.
    double sheetValue(int row) const;
};

// The report of these entries over [from, to]; the totals are the sums of its own rows.
ReportData makeReportData(const QList<Entry> &entries, QDate from, QDate to);
// The report of the user's entries over [from, to], its rows built as the store reads them.
ReportData readReportData(LedgerStore &store, int userId, QDate from, QDate to);

// A remark's line breaks become blanks: a row keeps its one line.
QString oneLine(const QString &text);

inline const QString kReportHeading = QStringLiteral("青　禾　收　支　簿");
inline const QString kReportColumnTitles[ReportColumnCount] = {QStringLiteral("日期"), QStringLiteral("项目"),
                                                               QStringLiteral("收入"), QStringLiteral("支出"),
                                                               QStringLiteral("备注")};
// "第N页".
QString reportFooterText(int pageNumber);
