#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// The automatic backup: its copy beside a bare backup-API copy, its check beside a bare
// integrity_check, and how long the window's event loop waits at most while the day's snapshot
// runs on its worker thread.
namespace benchsnapshots
{

// The pairs and the event-loop figure on program's open ledger in folder; every snapshot made is
// removed again. They run slowRepetitions times.
void registerSnapshots(Program &program, const QString &folder, int entries, int slowRepetitions);

// The medians side by side with the bare ones, their ratio and the targets; in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchsnapshots
