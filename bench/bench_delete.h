#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// Deleting many entries at once ("全选" then 删除): the store's all-or-nothing delete of a year's and
// of ten years' entries of one user, beside the bare DELETE of the same ids in one transaction.
namespace benchdelete
{

// The deletes on program's open ledger in folder; the rows are put back after each, untimed, so the
// ledger ends as it began. The ten years run slowRepetitions times.
void registerDelete(Program &program, const QString &folder, int entries, int repetitions,
                    int slowRepetitions);

// The medians side by side with the bare ones, their ratio and the target; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchdelete
