#pragma once

#include <QDate>
#include <QString>

// Generated ledgers for the benchmarks: a folder with "db.mdb" (the program's own schema) holding
// a number of entries of 4 users over ten years, ~60 items, two-decimal amounts, short remarks,
// and about 1% of the ids freed at random, as deletions leave them.
//
// A family types its entries day by day, so a real ledger stores them, and numbers them, in date
// order: that is the layout every figure is judged on. The same entries stored in random date
// order are the worst case a date-range read can meet (an imported or restored ledger of another
// order), kept beside it.
namespace ledgergen
{

inline constexpr int kUsers = 4;
inline const QDate kFirstDay(2014, 1, 1);
inline constexpr int kDays = 3652;

// Makes sure folder/db.mdb holds a ledger of this many entries, generating it when it is missing
// or does not match (a run that stopped half-way). Returns true when it had to generate.
enum class Layout { ByDate, RandomDates };

bool ensureLedger(const QString &folder, int entries, Layout layout = Layout::ByDate);

// The layout's name in folder names and reports: "by-date" or "random".
const char *layoutName(Layout layout);

} // namespace ledgergen
