// 查找帐目's rules without widgets: what a search asks, the ranges its presets stand for, the one
// statement that finds the entries, and the count and sums of what it found.
#pragma once

#include "base/cents.h"
#include "store/ledgerstore.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

namespace ledgerfind
{

// Which record types a search takes: every one, or what the lists show as income or as expense
// (an entry of any type other than income shows as an expense).
enum class FindType { All, Income, Expense };

// The range presets of the window, in its order; Custom is the pickers as the user set them.
enum class RangePreset { ThisMonth, LastMonth, ThisYear, LastYear, All, Custom };

struct FindQuery {
    // Found as a substring of the item or of the remark (any of its lines), Latin letters in either
    // case; an empty text takes every entry of the range.
    QString text;
    // The days, both included; a null date leaves that end open.
    QDate from;
    QDate to;
    FindType type = FindType::All;
    // The amount as the list shows it, in cents, both bounds included; none for an open end.
    std::optional<Cents> minCents;
    std::optional<Cents> maxCents;
};

// The days of a preset on the day today; null dates for All (the ledger's every day) and Custom.
std::pair<QDate, QDate> presetRange(RangePreset preset, QDate today);

// The LIKE pattern that finds text as it is: '%', '_' and the escape character '\' match only
// themselves.
QString likePattern(const QString &text);

// What a search found: how many entries, and the sums of the list's two amount columns.
struct FindTotals {
    qsizetype count = 0;
    CentsTotal income;
    CentsTotal expense;
};

// The user's entries that match the query, by day and within a day in the order they were entered,
// each handed to visit as it is read; returns their count and sums.
FindTotals findEntries(LedgerStore &store, int userId, const FindQuery &query, const EntryVisitor &visit);

// The first and the last day with an entry of the user; nothing when the user has none.
std::optional<std::pair<QDate, QDate>> entryDays(LedgerStore &store, int userId);

// The line under the results: "找到3笔；收入合计：120；支出合计：15.5".
QString totalsText(const FindTotals &totals);

} // namespace ledgerfind
