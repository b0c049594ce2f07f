#pragma once

#include "base/textdecoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A bill file as rows of cells, whatever it was saved as: a text table (CSV or tab-separated, in
// UTF-8, UTF-16 or GB18030) or the first sheet of an .xlsx workbook. No widgets, no ledger.
namespace bills
{

// What a file may hold at most. A bill of a household for decades is far below each; beyond them a
// file is refused before it is read whole, so that a wrong or hostile file cannot exhaust memory.
struct SheetLimits {
    qint64 fileBytes = 100 * 1024 * 1024;
    qint64 lineBytes = 1024 * 1024;
    qint64 rows = 1000000;
};

struct Sheet {
    // The file's name as messages show it.
    QString fileName;
    // Row i is the table's row i + 1: a sheet row, or a text line unless a quoted cell above held a
    // line break. An empty line is a row with no cells. Cells are trimmed of blanks and TABs.
    QList<QStringList> rows;
    bool fromWorkbook = false;
    // Text tables only: how the bytes were read and which character separates the cells.
    TextEncoding encoding = TextEncoding::Utf8;
    QChar separator = QLatin1Char(',');
    // Bytes that began no valid character in the encoding read (each became U+FFFD).
    bool exact = true;

    // The cell, or an empty text where the row is shorter.
    QString cell(qsizetype row, qsizetype column) const;
};

// The file at path, read as a workbook when it is a zip archive and as a text table otherwise.
// encoding overrides the detection of a text table's encoding. Throws AppError with a message that
// names the file and says what is wrong.
Sheet readSheet(const QString &path, std::optional<TextEncoding> encoding = std::nullopt,
                const SheetLimits &limits = {});

// A text table from its bytes; fileName is only for messages.
Sheet parseTextTable(const QByteArray &bytes, const QString &fileName,
                     std::optional<TextEncoding> encoding = std::nullopt, const SheetLimits &limits = {});

// The first sheet of an .xlsx workbook. Numbers keep the text the workbook stores ("28.16",
// "1.23E+04"); a number in a date format becomes "yyyy-MM-dd HH:mm:ss"; a formula counts by its
// stored result and text that looks like one ("=1+1") is text. The inflated bytes are counted as
// they are read: a sheet (with its shared strings) beyond limits.fileBytes or limits.rows is
// refused, whatever the archive's headers claim.
Sheet readWorkbook(const QString &path, const SheetLimits &limits = {});

// A cell's text without the blanks, TABs, no-break and ideographic spaces around it.
QString trimmedCell(const QString &text);

} // namespace bills
