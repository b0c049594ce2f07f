#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// 收支趋势 over ten years: from the overview's button to the chart drawn, and the grouped sums it
// rests on, each beside the bare grouped query of the same rows.
namespace benchtrends
{

// The trend window of program's logged-in user on its open ledger in folder; its main window must
// be shown. Runs slowRepetitions times.
void registerTrends(Program &program, const QString &folder, int entries, int slowRepetitions);

// The medians beside the bare ones, their ratio and the target; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchtrends
