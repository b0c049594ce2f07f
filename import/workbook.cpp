/*
 * Reads the first worksheet of an .xlsx workbook into a Sheet of text rows. Each zip member is
 * streamed through an XML reader chunk by chunk, so no member is ever inflated whole. read() sets
 * the order: the workbook part gives the first sheet's path and the 1904 date flag, then shared
 * strings and cell styles are loaded, and the sheet comes last because each cell's text looks up
 * both. All inflated bytes count against one budget from SheetLimits, and rows and padded cells
 * are capped as they arrive, so a small compressed file cannot grow without bound. Failures are
 * reported as AppError messages that name the file.
 */
#include "import/sheet.h"

#include "base/apperror.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace bills
{

namespace
{

// Excel's own date formats, by number (ECMA-376 18.8.30).
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A format code shows a date or a time when a day, month, year, hour or second placeholder stands
// outside its quoted texts, [colours] and escaped characters.
bool isDateFormatCode(const QString &code)
{
    // A quote toggles the quoted state, and a backslash, underscore or asterisk skips the
    // character after it. Example: "[Red]#,##0.00" gives false because its d sits inside brackets,
    // while "yyyy-mm-dd" gives true at its first y.
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) bracket = true;
        if (c == QLatin1Char(']')) bracket = false;
        if (bracket) continue;
        if (QStringLiteral("dmyhsDMYHS").contains(c)) return true;
    }
    return false;
}

// "B17" → 1; -1 for a reference without letters.
int columnOf(QStringView reference)
{
    // Letters are read as base 26 with A as 1, then made zero-based: "AA3" gives 1*26+1 = 27, so
    // column 26.
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference.at(i).isLetter(); ++i) {
        column = column * 26 + (reference.at(i).toUpper().unicode() - u'A' + 1);
        // Stops counting on a long run of letters before the value can overflow; this capped value
        // is returned as it is, not made zero-based.
        if (column > 16384) return 16384;
    }
    return i == 0 ? -1 : column - 1;
}

QString serialDateText(const QString &serial, bool date1904)
{
    bool ok = false;
    const double value = serial.toDouble(&ok);
    // Text that is not a finite number between 0 and 2958466 comes back unchanged, so a
    // date-styled cell with other content keeps it.
    if (!ok || !std::isfinite(value) || value < 0 || value > 2958466) return serial;
    // The whole part counts days, the fraction is the time of day, shown to the second as a
    // spreadsheet shows it: a duration in days rounded to seconds, never an amount.
    using Days = std::chrono::duration<double, std::ratio<86400>>;
    constexpr qint64 kSecondsPerDay = std::chrono::seconds(std::chrono::days(1)).count();
    double days = std::floor(value);
    qint64 secondOfDay = std::chrono::round<std::chrono::seconds>(Days(value - days)).count();
    // Rounding can reach a whole day, and that day is carried over: 0.9999999 rounds to 86400
    // seconds, so serial 0.9999999 shows 1899-12-31 with no time.
    if (secondOfDay >= kSecondsPerDay) {
        days += 1;
        secondOfDay -= kSecondsPerDay;
    }
    // Day 0 is 1899-12-30 by default and 1904-01-01 with the 1904 flag. For example, serial 0.25
    // shows "1899-12-30 06:00:00".
    const QDate date = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(qint64(days));
    if (secondOfDay == 0) return date.toString(Qt::ISODate);
    // The day and the time apart: a local date-time would look up the time zone for every cell.
    return date.toString(Qt::ISODate) + QLatin1Char(' ') +
           QTime(0, 0).addSecs(int(secondOfDay)).toString(Qt::ISODate);
}

// Deleter for the unzip handle. std::unique_ptr does not call it for a null handle, so a failed
// open is simply left for read() to report.
struct ZipCloser {
    void operator()(void *zip) const { unzClose(zip); }
};

// minizip's own unzip functions, the library the Excel export's writer already loads: QuaZip carries
// a changed copy of them under the same names, and one program cannot hold both.
class WorkbookReader
{
public:
    // A file that will not open leaves m_zip null. The constructor does not throw; read() reports
    // the failure. m_limits is kept by reference.
    WorkbookReader(const QString &path, const SheetLimits &limits)
        : m_zip(unzOpen64(QFile::encodeName(path).constData())), m_fileName(QFileInfo(path).fileName()),
          m_limits(limits)
    {
    }

    Sheet read()
    {
        if (!m_zip)
            throw AppError(QStringLiteral("“%1”已损坏或不完整：无法作为.xlsx工作簿打开。").arg(m_fileName));
        if (!setCurrent(QStringLiteral("xl/workbook.xml")))
            throw AppError(QStringLiteral("“%1”是压缩包，但不是Excel工作簿（.xlsx）。").arg(m_fileName));
        // firstSheetPath must run first: it streams the workbook part located just above and sets
        // m_date1904. Shared strings and styles are optional, but they must be loaded before the
        // sheet, because cellText looks them up as each cell closes.
        const QString sheetPath = firstSheetPath();
        if (setCurrent(QStringLiteral("xl/sharedStrings.xml"))) readSharedStrings();
        if (setCurrent(QStringLiteral("xl/styles.xml"))) readStyles();
        if (!setCurrent(sheetPath))
            throw AppError(QStringLiteral("“%1”不是完整的Excel工作簿：找不到第一个工作表。").arg(m_fileName));
        Sheet sheet;
        sheet.fileName = m_fileName;
        sheet.fromWorkbook = true;
        readSheetRows(sheet.rows);
        // Trailing empty rows are dropped, including rows padded out for a high row number that
        // holds no cells. Empty rows between filled ones stay, so every row keeps its index.
        while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty())
            sheet.rows.removeLast();
        if (sheet.rows.isEmpty())
            throw AppError(QStringLiteral("“%1”的第一个工作表是空的，没有可以导入的内容。").arg(m_fileName));
        return sheet;
    }

private:
    AppError damaged(const QString &what) const
    {
        return AppError(QStringLiteral("“%1”已损坏或不完整，无法读取（%2）。").arg(m_fileName, what));
    }

    bool setCurrent(const QString &member)
    {
        // The lookup is case-sensitive, and m_member changes only when the member is found.
        if (unzLocateFile(m_zip.get(), member.toUtf8().constData(), 1) != UNZ_OK) return false;
        m_member = member;
        return true;
    }

    // Inflates the current member chunk by chunk, counting what it inflates against one budget for
    // the whole workbook, and hands each XML token to onToken.
    void streamCurrent(const std::function<void(QXmlStreamReader &)> &onToken)
    {
        const QString member = m_member;
        if (unzOpenCurrentFile(m_zip.get()) != UNZ_OK) throw damaged(member);
        QXmlStreamReader xml;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        bool ended = false;
        // Parses as far as the data received so far allows. A premature-end error only means the
        // XML goes on in a later chunk, so it returns to inflate more; any other error throws with
        // the member name and the reader's message.
        const auto drain = [&] {
            while (!ended) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::Invalid) {
                    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) return;
                    throw damaged(member + QStringLiteral("：") + xml.errorString());
                }
                // The end-document token is still handed to onToken. After it, later chunks are
                // counted against the budget but no longer parsed.
                if (token == QXmlStreamReader::EndDocument) ended = true;
                onToken(xml);
            }
        };
        for (;;) {
            const int got = unzReadCurrentFile(m_zip.get(), chunk.data(), unsigned(chunk.size()));
            if (got < 0) {
                unzCloseCurrentFile(m_zip.get());
                throw damaged(member);
            }
            if (got == 0) break;
            // m_inflated is never reset, so one budget covers all members together. With a 100 MiB
            // budget, a 60 MiB sheet after 50 MiB of shared strings is refused. The message gives
            // the budget in whole MiB, rounded down.
            m_inflated += got;
            if (m_inflated > m_limits.fileBytes) {
                unzCloseCurrentFile(m_zip.get());
                throw AppError(QStringLiteral("“%1”解压后超过%2 MiB，不能导入。")
                                   .arg(m_fileName)
                                   .arg(m_limits.fileBytes >> 20));
            }
            // Copies only the bytes just inflated, because chunk is reused for the next read.
            xml.addData(QByteArray(chunk.constData(), got));
            drain();
        }
        // The checksum of what was inflated is compared here.
        if (unzCloseCurrentFile(m_zip.get()) != UNZ_OK) throw damaged(member);
        // A member whose XML stopped before the document ended counts as damaged, even when the
        // zip layer reported no error.
        if (!ended) throw damaged(member + QStringLiteral("：内容不完整"));
    }

    QString firstSheetPath()
    {
        QString relation;
        streamCurrent([&](QXmlStreamReader &xml) {
            if (!xml.isStartElement()) return;
            // Only the first sheet element is used. Its id attribute is matched by local name, so
            // a prefixed relationship id still matches.
            if (xml.name() == u"workbookPr") {
                const QStringView flag = xml.attributes().value(QStringLiteral("date1904"));
                m_date1904 = flag == u"1" || flag == u"true";
            } else if (xml.name() == u"sheet" && relation.isEmpty()) {
                for (const QXmlStreamAttribute &attribute : xml.attributes())
                    if (attribute.name() == u"id") relation = attribute.value().toString();
            }
        });
        QString target;
        if (!relation.isEmpty() && setCurrent(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            streamCurrent([&](QXmlStreamReader &xml) {
                if (xml.isStartElement() && xml.name() == u"Relationship" &&
                    xml.attributes().value(QStringLiteral("Id")) == relation)
                    target = xml.attributes().value(QStringLiteral("Target")).toString();
            });
        }
        // Without a relationship id or a matching Target, the usual first-sheet path is tried, and
        // read() reports it if that member is missing.
        if (target.isEmpty()) return QStringLiteral("xl/worksheets/sheet1.xml");
        // A leading slash makes the Target absolute within the package; otherwise it is relative
        // to xl/, so "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
        return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    }

    void readSharedStrings()
    {
        // Each si becomes one string at the position that cells of type s index. Rich-text runs
        // are joined, and text inside rPh phonetic runs is left out through the nesting count.
        // inText is reset at every start and end element, so only character data directly inside a
        // t element is kept.
        QString text;
        int phonetic = 0;
        bool inText = false;
        streamCurrent([&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                if (xml.name() == u"si") text.clear();
                if (xml.name() == u"rPh") ++phonetic;
                inText = xml.name() == u"t" && phonetic == 0;
            } else if (xml.isCharacters() && inText) {
                text += xml.text();
            } else if (xml.isEndElement()) {
                if (xml.name() == u"rPh") --phonetic;
                if (xml.name() == u"si") m_sharedStrings.append(text);
                inText = false;
            }
        });
    }

    void readStyles()
    {
        // Fills m_dateStyles with one flag per xf inside cellXfs, in order, so a cell's s
        // attribute indexes it; inCellFormats keeps xf elements elsewhere out. A custom numFmt
        // overrides the built-in meaning of its id, but an xf sees only the numFmt elements read
        // before it. A missing numFmtId reads as 0, which is not a date format.
        QHash<int, bool> customFormats;
        bool inCellFormats = false;
        streamCurrent([&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                if (xml.name() == u"numFmt") {
                    customFormats.insert(
                        attributes.value(QStringLiteral("numFmtId")).toInt(),
                        isDateFormatCode(attributes.value(QStringLiteral("formatCode")).toString()));
                } else if (xml.name() == u"cellXfs") {
                    inCellFormats = true;
                } else if (xml.name() == u"xf" && inCellFormats) {
                    const int id = attributes.value(QStringLiteral("numFmtId")).toInt();
                    m_dateStyles.append(customFormats.contains(id) ? customFormats.value(id)
                                                                   : isBuiltInDateFormat(id));
                }
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellFormats = false;
            }
        });
    }

    void readSheetRows(QList<QStringList> &rows)
    {
        // Cells that a row's gaps add count too: a few bytes of XML can name cell XFD1048576.
        const qint64 cellLimit = 16 * 1024 * 1024;
        qint64 cells = 0;
        QStringList *row = nullptr;
        QString type;
        int style = -1;
        int column = -1;
        QString value;
        bool inValue = false;
        int inlineDepth = 0;
        streamCurrent([&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                if (xml.name() == u"row") {
                    bool numbered = false;
                    // A row's r attribute is 1-based; without one, the row goes after those
                    // already held. Missing rows before it are filled with empty lists, so the
                    // list index matches the row number. r="0", or a number past the row limit,
                    // throws.
                    const qint64 number = attributes.value(QStringLiteral("r")).toLongLong(&numbered);
                    const qint64 index = numbered ? number - 1 : rows.size();
                    if (index >= m_limits.rows || index < 0)
                        throw AppError(
                            QStringLiteral("“%1”超过%2行，不能导入。").arg(m_fileName).arg(m_limits.rows));
                    while (rows.size() <= index)
                        rows.append(QStringList());
                    // The pointer is taken again at each row start, after rows has finished
                    // growing.
                    row = &rows[index];
                } else if (xml.name() == u"c" && row) {
                    type = attributes.value(QStringLiteral("t")).toString();
                    bool styled = false;
                    style = attributes.value(QStringLiteral("s")).toInt(&styled);
                    if (!styled) style = -1;
                    column = columnOf(attributes.value(QStringLiteral("r")));
                    if (column < 0) column = int(row->size());
                    value.clear();
                } else if (xml.name() == u"v") {
                    inValue = true;
                } else if (xml.name() == u"is") {
                    ++inlineDepth;
                } else if (xml.name() == u"t" && inlineDepth > 0) {
                    inValue = true;
                }
            } else if (xml.isCharacters() && inValue) {
                value += xml.text();
            } else if (xml.isEndElement()) {
                if (xml.name() == u"v" || xml.name() == u"t") inValue = false;
                if (xml.name() == u"is") --inlineDepth;
                if (xml.name() == u"c" && row && column >= 0) {
                    if (row->size() <= column) {
                        // Counts only the cells added by growing the row, gaps included: a lone
                        // cell at C1 adds 3. A cell whose column is already held replaces it
                        // without adding to the count.
                        cells += column + 1 - row->size();
                        if (cells > cellLimit)
                            throw AppError(QStringLiteral("“%1”的工作表太大，不能导入。").arg(m_fileName));
                        row->resize(column + 1);
                    }
                    (*row)[column] = trimmedCell(cellText(type, style, value));
                    column = -1;
                }
                if (xml.name() == u"row") row = nullptr;
            }
        });
    }

    QString cellText(const QString &type, int style, const QString &value) const
    {
        // Type s uses the value as an index into the shared strings, so value "3" gives the fourth
        // string. A bad or out-of-range index gives an empty cell.
        if (type == u"s") {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            return ok && index >= 0 && index < m_sharedStrings.size() ? m_sharedStrings.at(index) : QString();
        }
        // For type b, "1" gives TRUE and anything else gives FALSE. A number cell (no type, or n)
        // with a date style becomes date text. Any other type, such as str or inlineStr, keeps its
        // text as read.
        if (type == u"b") return value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if ((type.isEmpty() || type == u"n") && style >= 0 && style < m_dateStyles.size() &&
            m_dateStyles.at(style))
            return serialDateText(value, m_date1904);
        return value;
    }

    std::unique_ptr<void, ZipCloser> m_zip;
    QString m_member;
    QString m_fileName;
    // Held by reference: the caller's limits must outlive the reader, as they do within
    // readWorkbook's call.
    const SheetLimits &m_limits;
    // Bytes inflated so far across all members, checked against m_limits.fileBytes.
    qint64 m_inflated = 0;
    bool m_date1904 = false;
    QStringList m_sharedStrings;
    // One flag per cellXfs entry, telling whether that style shows a date or a time.
    QList<bool> m_dateStyles;
};

} // namespace

// Each call uses a fresh reader, so budgets and tables never carry over between files.
Sheet readWorkbook(const QString &path, const SheetLimits &limits)
{
    return WorkbookReader(path, limits).read();
}

} // namespace bills
