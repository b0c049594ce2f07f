#pragma once

#include <QString>
#include <QStringList>

// The two category lists in "info.ini": section "outitem" (expense) and "initem" (income), keys
// 0, 1, 2 … in list order.
namespace categories {

inline const QString kExpenseSection = QStringLiteral("outitem");
inline const QString kIncomeSection = QStringLiteral("initem");

QStringList defaultExpenseList();
QStringList defaultIncomeList();

// The items of a section in the order their keys stand in the file; empty when the file or the
// section is missing.
QStringList readList(const QString &iniPath, const QString &section);
// Replaces one section with these items; the rest of the file stays as it was. Throws AppError.
void writeList(const QString &iniPath, const QString &section, const QStringList &items);
// Writes both default lists.
void writeDefaultLists(const QString &iniPath);

} // namespace categories
