#pragma once

#include "store/ledgerstore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

// One data row of the period report: what an entry shows, with its amount in whole cents.
struct ReportRow {
    QDate date;
    int type = Expense;
    qint64 cents = 0;
    QString item;
    QString remark;
};

// The five columns of a data row, in page order.
enum ReportColumn { ColDate, ColItem, ColIncome, ColExpense, ColRemark, ReportColumnCount };

// Everything the report shows apart from its layout: the rows in order and the texts the program
// puts into the template. Rows are kept as values and their cell texts made when asked, so a long
// report costs memory for its rows only.
struct ReportData {
    QDate from, to;
    QList<ReportRow> rows;
    qint64 incomeCents = 0;
    qint64 expenseCents = 0;

    // "收入合计：…", "支出合计：…", "结余合计：…" joined by line feeds.
    QString totalsText() const;
    // "(2011/4/1 — 2011/4/30)".
    QString rangeText() const;
    // The text of one cell as the page shows it.
    QString cellText(int row, int column) const;
};

// The report of these entries over [from, to]; the totals are the sums of its own rows.
ReportData makeReportData(const QList<Entry> &entries, QDate from, QDate to);

// Whole cents of an amount, rounded at the cent as the ledger lists round it.
qint64 toCents(double money);
// "0.00": 1234.5 → 1234.50, a negative amount with a leading minus.
QString formatPlainCents(qint64 cents);
// The report's amount form: two decimals and thousands separators, whatever the locale (1,234.50).
QString formatGroupedCents(qint64 cents);
// A remark's line breaks become blanks: a row keeps its one line.
QString oneLine(const QString &text);

inline const QString kReportHeading = QStringLiteral("青　禾　收　支　簿");
inline const QString kReportColumnTitles[ReportColumnCount] = {QStringLiteral("日期"), QStringLiteral("项目"),
                                                               QStringLiteral("收入"), QStringLiteral("支出"),
                                                               QStringLiteral("备注")};
// "第N页".
QString reportFooterText(int pageNumber);
