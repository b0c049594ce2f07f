#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

class Program;

// Importing bills: a year of generated Alipay (GB18030 CSV) and WeChat Pay (CSV and .xlsx) bills,
// and one Alipay bill of 100,000 rows, read and judged against the open ledger and shown in the
// import window, and a year's rows stored as one import; each beside the bare work it rests on.
namespace benchimport
{

// Registers the import benchmarks on program's open ledger for the user logged in. The import stores its rows
// and deletes them again untimed, so that every repetition meets the same ledger: program must run on a copy
// that may be written.
void registerImport(Program &program, int entries, int repetitions, int slowRepetitions);

// The figures beside their bare ones and the targets, and the memory of the largest bill.
void printSummary(const std::map<std::string, double> &medians, const std::vector<int> &sizes);

} // namespace benchimport
