#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// The start-up and the overview's screens (pie charts, the period report, backup and restore),
// each beside the bare SQLite work it rests on, on the same generated ledgers.
namespace benchscreens
{

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB, or -1 when it cannot be read.
double statusMiB(const char *field);

// How far one step raises the resident memory above where it started. The process's peak
// (getrusage's ru_maxrss) cannot serve: generating a ledger with a large page cache sets it far
// above anything measured later. Linux resets the high-water mark VmHWM on request instead.
class PeakWatch
{
public:
    PeakWatch();
    // MiB above the start at the highest point since; -1 when the mark could not be reset.
    double growth() const;
    // MiB above the start that are resident now: what the step keeps.
    double held() const;

private:
    bool m_reset = false;
    double m_start = -1;
};

// Start-up: from constructing the program on folder's ledger to its login dialog filled and
// painted. Registered under "startup/<entries>"; no other Program may be alive while it runs. With
// emptyFolder, a start on that (empty) ledger is timed beside each one, for the comparison.
void registerStartup(const QString &folder, int entries, int repetitions, const QString &emptyFolder = {});

// The pie charts, the report and backup/restore on program's open ledger, which lives in folder;
// the user program has logged in is the one measured. Operations that take seconds run
// slowRepetitions times.
void registerScreens(Program &program, const QString &folder, int entries, int repetitions,
                     int slowRepetitions);

// The figures of both, side by side with their bare counterparts and targets. medians in ms.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchscreens
