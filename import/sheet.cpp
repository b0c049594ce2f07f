#include "import/sheet.h"

#include "base/apperror.h"
#include "base/fileerrors.h"
#include "base/texttrim.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

namespace bills
{

namespace
{

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00A0) || c == QChar(0x3000);
}

QStringView trimmedView(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

// The longest line in bytes, with its number, found without decoding: a line break is the byte
// 0x0A in UTF-8 and GB18030 alike (in UTF-16 the byte also ends a line, which only makes lines
// shorter).
void refuseLongLines(const QByteArray &bytes, const QString &fileName, qint64 lineBytes)
{
    const char *start = bytes.constData();
    const char *end = start + bytes.size();
    qint64 line = 1;
    while (start < end) {
        const void *found = std::memchr(start, '\n', size_t(end - start));
        const char *lineEnd = found ? static_cast<const char *>(found) : end;
        if (lineEnd - start > lineBytes)
            throw AppError(QStringLiteral("“%1”第%2行超过%3 KiB，不像是账单或表格，不能导入。")
                               .arg(fileName)
                               .arg(line)
                               .arg(lineBytes / 1024));
        start = lineEnd + 1;
        ++line;
    }
}

// Binary data read as text shows control characters that no table holds.
void refuseBinary(const QString &text, const QString &fileName)
{
    qint64 line = 1;
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) ++line;
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
            throw AppError(
                QStringLiteral("“%1”不是文本表格：第%2行含有二进制数据。").arg(fileName).arg(line));
    }
}

// The separator whose count per line repeats most often over the first lines: a table has the
// same number of cells on most of its lines, a preamble of notes has few or none.
QChar detectSeparator(const QString &text)
{
    const std::array<QChar, 3> candidates = {QLatin1Char(','), QLatin1Char('\t'), QLatin1Char(';')};
    std::array<std::map<int, int>, 3> linesByCount;
    std::array<int, 3> counts = {0, 0, 0};
    int lines = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && lines < 400; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\n')) {
            for (size_t k = 0; k < candidates.size(); ++k) {
                if (counts[k] > 0) ++linesByCount[k][counts[k]];
                counts[k] = 0;
            }
            ++lines;
            continue;
        }
        for (size_t k = 0; k < candidates.size(); ++k)
            if (c == candidates[k]) ++counts[k];
    }
    for (size_t k = 0; k < candidates.size(); ++k)
        if (counts[k] > 0) ++linesByCount[k][counts[k]];
    size_t best = 0;
    int bestScore = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        for (const auto &[count, times] : linesByCount[k]) {
            if (times > bestScore) {
                bestScore = times;
                best = k;
            }
        }
    }
    return candidates[best];
}

class TextTableParser
{
    // Cells that come again (a status, a category, a way of payment) as one shared text: a bill of
    // 100,000 rows repeats most of its cells, and a text of its own for each costs an allocation and
    // its memory. A cell that does not come again takes a slot over.
    class CellTexts
    {
    public:
        QString text(QStringView cell)
        {
            if (cell.isEmpty()) return QString(QLatin1String(""));
            QString &slot = m_slots[qHash(cell) % kSlots];
            if (slot != cell) slot = cell.toString();
            return slot;
        }

    private:
        static constexpr size_t kSlots = 1024;
        std::array<QString, kSlots> m_slots;
    };

public:
    TextTableParser(const QString &text, QChar separator, const QString &fileName, const SheetLimits &limits)
        : m_at(text.constData()), m_end(text.constData() + text.size()), m_separator(separator),
          m_fileName(fileName), m_limits(limits)
    {
    }

    QList<QStringList> rows()
    {
        QList<QStringList> rows;
        while (m_at < m_end) {
            if (rows.size() >= m_limits.rows)
                throw AppError(QStringLiteral("“%1”超过%2行，不能导入。").arg(m_fileName).arg(m_limits.rows));
            QStringList row = record();
            if (row.size() == 1 && row.first().isEmpty()) row.clear();
            rows.append(std::move(row));
        }
        return rows;
    }

private:
    bool atLineEnd() const { return *m_at == QLatin1Char('\n') || *m_at == QLatin1Char('\r'); }

    QStringList record()
    {
        QStringList row;
        // Most rows of a table have as many cells as the one above.
        row.reserve(m_lastCells);
        for (;;) {
            row.append(cell());
            if (m_at < m_end && *m_at == m_separator) {
                ++m_at;
                continue;
            }
            break;
        }
        if (m_at < m_end && *m_at == QLatin1Char('\r')) ++m_at;
        if (m_at < m_end && *m_at == QLatin1Char('\n')) ++m_at;
        ++m_line;
        m_lastCells = row.size();
        return row;
    }

    QString cell()
    {
        const QChar *start = m_at;
        while (m_at < m_end && *m_at != m_separator && isBlank(*m_at))
            ++m_at;
        if (m_at < m_end && *m_at == QLatin1Char('"')) return quotedCell();
        while (m_at < m_end && *m_at != m_separator && !atLineEnd())
            ++m_at;
        return m_texts.text(trimmedView(QStringView(start, m_at)));
    }

    // Quotes around a cell let it hold separators and line breaks; a doubled quote is one quote.
    // Text after the closing quote (which spreadsheets never write) is kept as it is.
    QString quotedCell()
    {
        const qint64 firstLine = m_line;
        ++m_at;
        QString text;
        for (;;) {
            const QChar *start = m_at;
            while (m_at < m_end && *m_at != QLatin1Char('"')) {
                if (*m_at == QLatin1Char('\n')) ++m_line;
                ++m_at;
            }
            text.append(start, m_at - start);
            if (m_at == m_end)
                throw AppError(QStringLiteral("“%1”第%2行的引号没有配对，文件似乎被改动过或不完整。")
                                   .arg(m_fileName)
                                   .arg(firstLine));
            ++m_at;
            if (m_at < m_end && *m_at == QLatin1Char('"')) {
                text.append(QLatin1Char('"'));
                ++m_at;
                continue;
            }
            break;
        }
        const QChar *rest = m_at;
        while (m_at < m_end && *m_at != m_separator && !atLineEnd())
            ++m_at;
        text.append(rest, m_at - rest);
        return m_texts.text(trimmedView(text));
    }

    const QChar *m_at;
    const QChar *m_end;
    QChar m_separator;
    const QString &m_fileName;
    const SheetLimits &m_limits;
    qint64 m_line = 1;
    qsizetype m_lastCells = 0;
    CellTexts m_texts;
};

bool isZip(const QByteArray &start)
{
    return start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06");
}

} // namespace

QString Sheet::cell(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= rows.size() || column < 0) return QString();
    const QStringList &cells = rows.at(row);
    return column < cells.size() ? cells.at(column) : QString();
}

QString trimmedCell(const QString &text)
{
    return trimmedBy(text, isBlank);
}

namespace
{

// bytes are let go once decoded: a large file's bytes and its text need not stay beside its rows.
Sheet parseOwnedText(QByteArray bytes, const QString &fileName, std::optional<TextEncoding> encoding,
                     const SheetLimits &limits)
{
    if (bytes.size() > limits.fileBytes)
        throw AppError(
            QStringLiteral("“%1”超过%2 MiB，不能导入。").arg(fileName).arg(limits.fileBytes >> 20));
    if (bytes.trimmed().isEmpty() || bytes == "\xEF\xBB\xBF")
        throw AppError(QStringLiteral("“%1”是空文件，没有可以导入的内容。").arg(fileName));
    refuseLongLines(bytes, fileName, limits.lineBytes);
    DecodedText decoded = encoding ? decodeTextAs(bytes, *encoding) : decodeText(bytes);
    bytes = QByteArray();
    refuseBinary(decoded.text, fileName);
    Sheet sheet;
    sheet.fileName = fileName;
    sheet.encoding = decoded.encoding;
    sheet.exact = decoded.exact;
    sheet.separator = detectSeparator(decoded.text);
    sheet.rows = TextTableParser(decoded.text, sheet.separator, fileName, limits).rows();
    decoded.text = QString();
    while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty())
        sheet.rows.removeLast();
    if (sheet.rows.isEmpty())
        throw AppError(QStringLiteral("“%1”是空文件，没有可以导入的内容。").arg(fileName));
    return sheet;
}

} // namespace

Sheet parseTextTable(const QByteArray &bytes, const QString &fileName, std::optional<TextEncoding> encoding,
                     const SheetLimits &limits)
{
    return parseOwnedText(bytes, fileName, encoding, limits);
}

Sheet readSheet(const QString &path, std::optional<TextEncoding> encoding, const SheetLimits &limits)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw AppError(QStringLiteral("无法打开“%1”：%2").arg(fileName, fileErrorText(error)));
    }
    if (file.size() > limits.fileBytes)
        throw AppError(
            QStringLiteral("“%1”超过%2 MiB，不能导入。").arg(fileName).arg(limits.fileBytes >> 20));
    const QByteArray start = file.peek(8);
    if (isZip(start)) {
        file.close();
        return readWorkbook(path, limits);
    }
    if (start == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw AppError(
            QStringLiteral(
                "“%1”是旧版Excel工作簿（.xls），无法直接导入：请在表格程序中另存为.xlsx或CSV后再导入。")
                .arg(fileName));
    // One byte beyond the limit tells a file that grew since its size was read.
    QByteArray bytes = file.read(limits.fileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        const int error = errno;
        throw AppError(QStringLiteral("无法读取“%1”：%2").arg(fileName, fileErrorText(error)));
    }
    return parseOwnedText(std::move(bytes), fileName, encoding, limits);
}

} // namespace bills
