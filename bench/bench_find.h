#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// 查找帐目 over ten years of one user: the window's search (the statement, the rows built, the list
// and its totals filled) beside the bare LIKE query of the same rows through the C API.
namespace benchfind
{

// The searches on program's open ledger in folder; they change nothing.
void registerFind(Program &program, const QString &folder, int entries, int repetitions);

// The medians side by side with the bare ones, their ratio and the target; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchfind
