#pragma once

#include <QDate>
#include <QString>

// Generated ledgers for the benchmarks: a folder with "db.mdb" (the program's own schema) holding
// a number of entries of 4 users over ten years, ~60 items, two-decimal amounts, short remarks,
// and about 1% of the ids freed at random, as deletions leave them.
namespace ledgergen
{

inline constexpr int kUsers = 4;
inline const QDate kFirstDay(2014, 1, 1);
inline constexpr int kDays = 3652;

// Makes sure folder/db.mdb holds a ledger of this many entries, generating it when it is missing
// or does not match (a run that stopped half-way). Returns true when it had to generate.
bool ensureLedger(const QString &folder, int entries);

} // namespace ledgergen
