#include "categories/categoryfile.h"

// Placeholder until the file format lands: no lists yet.
namespace categories {

QStringList defaultExpenseList() { return {}; }
QStringList defaultIncomeList() { return {}; }
QStringList readList(const QString &, const QString &) { return {}; }
void writeList(const QString &, const QString &, const QStringList &) {}
void writeDefaultLists(const QString &) {}

} // namespace categories
