#pragma once

#include <QString>
#include <QStringList>

// The two category lists in "info.ini": section "outitem" (expense) and "initem" (income), keys
// 0, 1, 2 … in list order.
//
// The file is written as UTF-8 and read as UTF-8 (with or without a byte-order mark), UTF-16
// with a byte-order mark, or the legacy Chinese code page GB18030/GBK, told apart from the bytes.
// A value is kept exactly: one that begins or ends with a space, a tab or a quote is written
// between double quotes, which the reader takes off again, as the old profile functions did.
// Every line-break style ("\r\n", "\n", a lone "\r") is read, and a save keeps each line's own.
// A file whose bytes are neither of those encodings is still read as far as it can be, but never
// written back: a save refuses with a message and leaves it byte for byte as it was.
namespace categories
{

inline const QString kExpenseSection = QStringLiteral("outitem");
inline const QString kIncomeSection = QStringLiteral("initem");

QStringList defaultExpenseList();
QStringList defaultIncomeList();

// The items of a section in the order their keys stand in the file; empty when the file or the
// section is missing. Throws AppError when the file exists but cannot be read.
QStringList readList(const QString &iniPath, const QString &section);
// Replaces one section with these items; the rest of the file stays as it was. The new file is
// written beside the old one and renamed over it, so a failure leaves the old file whole. A new
// file is owner-only (0600), a replaced one keeps its mode; through a symbolic link the link's
// target is replaced and the link stays. Throws AppError, also when the file cannot be decoded
// exactly or is a link to nothing.
void writeList(const QString &iniPath, const QString &section, const QStringList &items);
// Writes both default lists.
void writeDefaultLists(const QString &iniPath);

// The editor's text as list items: one per line, blank lines included; an empty last line after
// the final line break is not a line, and an empty text has none.
QStringList linesOfText(const QString &text);
// The editor's text for a list: every item followed by a line break, so that linesOfText gives
// the same items back, a blank last item included.
QString textOfLines(const QStringList &items);

// Where a new version of the file is written before it replaces the file: beside it, named after
// this process, so that two programs saving at once never share one.
QString temporaryPathFor(const QString &path);
// For the start-up: removes the temporary files of saves that were killed ("info.ini.<pid>.tmp" in
// dir, and beside the target when "info.ini" is a symbolic link) whose process is gone. A file of a
// process that still runs, even another account's, is kept.
void removeLeftoverListFiles(const QString &dir);

} // namespace categories
