#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

// The ledger check 检查数据 (check/ledgercheck) of a whole ledger beside the bare integrity_check it
// rests on, on the same file.
namespace benchcheck
{

// The check of the ledger in folder; it only reads, so the ledger ends as it began.
void registerCheck(const QString &folder, int entries, int repetitions);

// The medians side by side with the bare ones, their ratio and the target; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchcheck
