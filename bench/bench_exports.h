#pragma once

#include <QString>
#include <map>
#include <string>

// The report's exports (PDF, Excel, JPEG, HTML) on reports made in memory, a year of ~25,000 rows
// and ten years of ~250,000, each beside a bare program of the same library writing the same
// output, timed in turn in one process; each checks its output against the bare one's.
namespace benchexports
{

// Registers the export benchmarks, writing into outFolder; they do not depend on the open ledger,
// so only the first call of a process registers them and later ones do nothing.
void registerExports(const QString &outFolder, int repetitions, int slowRepetitions);

// The program's and the floor's medians, their ratios, the targets and the checks.
void printSummary();

} // namespace benchexports
