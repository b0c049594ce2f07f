#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// The period overview tab: entering it, rebuilding the day totals, selecting every day and
// sorting the details, each beside the bare SQLite query it rests on, on the generated ledgers.
namespace benchoverview
{

// The overview of the user program has logged in, on its open ledger in folder. Its main window
// must be shown; the overview tab is left behind with a month and no details. Operations over the
// ten years run slowRepetitions times.
void registerOverview(Program &program, const QString &folder, int entries, int repetitions,
                      int slowRepetitions);

// The figures side by side with their bare counterparts and targets; medians in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchoverview
