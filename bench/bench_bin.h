#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// The recycle bin's cost: one entry deleted and one edited through the store, each with its bin row
// in the same transaction, beside the bare delete and update of the same entry without one.
namespace benchbin
{

// The pairs on program's open ledger in folder; every change is undone untimed (the entry put back,
// the bin row removed), so the ledger ends as it began.
void registerBin(Program &program, const QString &folder, int entries, int repetitions);

// The medians side by side with the bare ones, their ratio and the target; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchbin
