#include "categories/categoryfile.h"

#include "base/apperror.h"
#include "base/atomicfile.h"
#include "base/fileerrors.h"
#include "base/textdecoding.h"
#include "base/texttrim.h"
#include "store/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace categories
{

namespace
{

// The default lists are groups of items with a blank row between groups.
QStringList separatedGroups(const QList<QStringList> &groups)
{
    QStringList items;
    for (const QStringList &group : groups) {
        if (!items.isEmpty()) items.append(QString());
        items += group;
    }
    return items;
}

// One line of the file and the line break that ends it there ("\r\n", "\r", "\n", or nothing
// after a last line without one), so that a save gives back every line it does not change as it
// was.
struct IniLine {
    QString text;
    QString end;
};

struct IniText {
    QList<IniLine> lines;
    // For the lines a save adds: the file's first line break.
    QString lineBreak = QStringLiteral("\n");
    // False when some bytes were neither UTF-8 nor GB18030: the text then holds replacement
    // characters in their place, and writing it back would destroy them.
    bool exact = true;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Only spaces and tabs: an ideographic space at the end of an item is part of the item.
QString trimBlanks(const QString &text)
{
    return trimmedBy(text, isBlank);
}

QString encodeValue(const QString &value)
{
    if (value.isEmpty()) return value;
    const bool guarded =
        isBlank(value.front()) || isBlank(value.back()) || isQuote(value.front()) || isQuote(value.back());
    return guarded ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

QString decodeValue(const QString &raw)
{
    const QString value = trimBlanks(raw);
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The section a header line opens, or nothing when the line is not a header.
std::optional<QString> sectionOf(const QString &line)
{
    const QString text = trimBlanks(line);
    if (!text.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    return trimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
}

bool sameSection(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Every line-break style counts: "\r\n", "\n", and a lone "\r" as older editors on other
// systems write it.
IniText splitLines(const QString &text)
{
    IniText ini;
    bool firstBreak = true;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype at = from;
        while (at < text.size() && text.at(at) != QLatin1Char('\n') && text.at(at) != QLatin1Char('\r'))
            ++at;
        IniLine line{text.mid(from, at - from), QString()};
        if (at < text.size()) {
            const bool crlf = text.at(at) == QLatin1Char('\r') && at + 1 < text.size() &&
                              text.at(at + 1) == QLatin1Char('\n');
            line.end = text.mid(at, crlf ? 2 : 1);
            if (firstBreak) ini.lineBreak = line.end;
            firstBreak = false;
        }
        from = at + line.end.size();
        ini.lines.append(line);
    }
    return ini;
}

IniText readIni(const QString &iniPath)
{
    if (!QFileInfo::exists(iniPath)) return {};
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(iniPath), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(
            QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(iniPath), file.errorString()));
    const DecodedText decoded = decodeText(bytes);
    IniText ini = splitLines(decoded.text);
    ini.exact = decoded.exact;
    return ini;
}

QStringList itemsOf(const IniText &ini, const QString &section)
{
    // Only the first section of that name counts, as with the old profile functions.
    QStringList items;
    bool inSection = false;
    bool seen = false;
    for (const IniLine &iniLine : ini.lines) {
        const QString &line = iniLine.text;
        if (const std::optional<QString> name = sectionOf(line)) {
            if (seen) break;
            inSection = sameSection(*name, section);
            seen = inSection;
            continue;
        }
        if (!inSection || trimBlanks(line).startsWith(QLatin1Char(';'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0) items.append(decodeValue(line.mid(equals + 1)));
    }
    return items;
}

// Puts the section where its first copy stood (or at the end) and drops every other copy of it.
void replaceSection(IniText &ini, const QString &section, const QStringList &items)
{
    QList<IniLine> sectionLines{{QLatin1Char('[') + section + QLatin1Char(']'), ini.lineBreak}};
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).contains(QLatin1Char('\n')) || items.at(i).contains(QLatin1Char('\r')))
            throw AppError(QStringLiteral("项目不能含有换行：“%1”").arg(items.at(i)));
        sectionLines.append(
            {QString::number(i) + QLatin1Char('=') + encodeValue(items.at(i)), ini.lineBreak});
    }
    QList<IniLine> lines;
    bool placed = false;
    bool skipping = false;
    for (const IniLine &line : std::as_const(ini.lines)) {
        if (const std::optional<QString> name = sectionOf(line.text)) {
            skipping = sameSection(*name, section);
            if (skipping && !placed) {
                // A last line without a break now has lines after it.
                if (!lines.isEmpty() && lines.last().end.isEmpty()) lines.last().end = ini.lineBreak;
                lines.append(sectionLines);
                placed = true;
            }
        }
        if (!skipping) lines.append(line);
    }
    if (!placed) {
        if (!lines.isEmpty() && lines.last().end.isEmpty()) lines.last().end = ini.lineBreak;
        lines.append(sectionLines);
    }
    ini.lines = lines;
}

[[noreturn]] void failSave(const QString &path, const QString &what, const QString &cause)
{
    throw AppError(QStringLiteral("无法保存“%1”：%2（%3）。原来的文件没有改动。")
                       .arg(QDir::toNativeSeparators(path), what, cause));
}

// A crash or a full disk must never leave a half-written file, hence the one atomic-file helper.
// Its temporary file is named after this process (temporaryPathFor), so that the start-up can tell
// a killed save's file from the running save of another copy of the program (or from a user's
// "info.ini.backup"), and it is owner-only from its creation. A new file is the owner's alone; a
// replaced one keeps the mode its owner gave it, as a family may share the folder on purpose.
// Through a symbolic link the link's target is replaced, so that the link the user made stays.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    AtomicFile file(path, NewFileMode::OwnerOnly, temporaryPathFor);
    const auto fail = [&] {
        using Step = AtomicFile::Step;
        switch (file.failedStep()) {
        case Step::DanglingLink:
            // A link to nothing would make the program write a file somewhere outside its folder.
            throw AppError(
                QStringLiteral("无法保存“%1”：它是指向“%2”的链接，而那个文件不存在。")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(file.targetPath())));
        case Step::ResolveLink:
            failSave(path, QStringLiteral("不能找到链接指向的文件"), file.failureText());
        case Step::CreateTemporary:
            failSave(path, QStringLiteral("不能创建临时文件"), file.failureText());
        case Step::Write:
            failSave(path, QStringLiteral("写入临时文件时出错"), file.failureText());
        default:
            failSave(path, QStringLiteral("不能替换原来的文件"), file.failureText());
        }
    };
    if (!file.open()) fail();
    if (file.device()->write(bytes) != bytes.size() || !file.commit()) fail();
}

void writeIni(const QString &iniPath, const IniText &ini)
{
    // Writing back replacement characters would destroy the bytes they stand for.
    if (!ini.exact)
        throw AppError(QStringLiteral("无法保存“%1”：文件中有无法识别的字符（既不是UTF-8也不是GB18030编码），"
                                      "保存会毁掉原有的内容。原来的文件没有改动；请先用文本编辑器改正或移走"
                                      "这个文件。")
                           .arg(QDir::toNativeSeparators(iniPath)));
    QString text;
    for (const IniLine &line : ini.lines)
        text += line.text + (line.end.isEmpty() ? ini.lineBreak : line.end);
    replaceFile(iniPath, text.toUtf8());
}

void removeLeftoversBeside(const QString &path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(info.fileName()) +
                                  QStringLiteral("\\.([0-9]{1,10})\\.tmp$"));
    const QStringList candidates = folder.entryList({info.fileName() + QStringLiteral(".*.tmp")},
                                                    QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &candidate : candidates) {
        const QRegularExpressionMatch match = name.match(candidate);
        if (match.hasMatch() && processIsGone(match.captured(1).toLongLong()))
            QFile::remove(folder.filePath(candidate));
    }
}

} // namespace

QStringList defaultExpenseList()
{
    return separatedGroups({
        {QStringLiteral("衣服裤子"), QStringLiteral("鞋帽包包"), QStringLiteral("化妆饰品")},
        {QStringLiteral("早午晚餐"), QStringLiteral("烟酒茶"), QStringLiteral("水果零食")},
        {QStringLiteral("日常用品"), QStringLiteral("水电煤气"), QStringLiteral("房租"),
         QStringLiteral("物业管理"), QStringLiteral("维修保养")},
        {QStringLiteral("公共交通"), QStringLiteral("打车租车"), QStringLiteral("私家车费用")},
        {QStringLiteral("座机费"), QStringLiteral("手机费"), QStringLiteral("上网费"),
         QStringLiteral("邮寄费")},
        {QStringLiteral("运动健身"), QStringLiteral("朋友聚会"), QStringLiteral("休闲玩乐"),
         QStringLiteral("宠物宝贝"), QStringLiteral("旅游度假")},
        {QStringLiteral("书籍及音像"), QStringLiteral("培训进修"), QStringLiteral("数码装备")},
        {QStringLiteral("送礼请客"), QStringLiteral("孝敬家长"), QStringLiteral("还人钱物"),
         QStringLiteral("慈善捐助")},
        {QStringLiteral("药品费"), QStringLiteral("保健费"), QStringLiteral("美容费"),
         QStringLiteral("治疗费")},
        {QStringLiteral("银行手续"), QStringLiteral("投资亏损"), QStringLiteral("按揭还款"),
         QStringLiteral("消费税收"), QStringLiteral("利息支出"), QStringLiteral("赔偿罚款")},
        {QStringLiteral("其他支出"), QStringLiteral("意外丢失"), QStringLiteral("烂账损失")},
    });
}

QStringList defaultIncomeList()
{
    return separatedGroups({
        {QStringLiteral("工资"), QStringLiteral("奖金"), QStringLiteral("加班兼职"),
         QStringLiteral("利息收入"), QStringLiteral("投资收入")},
        {QStringLiteral("亲属赠与金"), QStringLiteral("中奖收入"), QStringLiteral("意外来钱"),
         QStringLiteral("经营所得")},
        {QStringLiteral("其他收入")},
    });
}

QStringList readList(const QString &iniPath, const QString &section)
{
    return itemsOf(readIni(iniPath), section);
}

void writeList(const QString &iniPath, const QString &section, const QStringList &items)
{
    IniText ini = readIni(iniPath);
    replaceSection(ini, section, items);
    writeIni(iniPath, ini);
}

void writeDefaultLists(const QString &iniPath)
{
    IniText ini = readIni(iniPath);
    replaceSection(ini, kExpenseSection, defaultExpenseList());
    replaceSection(ini, kIncomeSection, defaultIncomeList());
    writeIni(iniPath, ini);
}

QStringList linesOfText(const QString &text)
{
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString textOfLines(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + QLatin1Char('\n');
    return text;
}

void removeLeftoverListFiles(const QString &dir)
{
    const QString ini = QDir(dir).filePath(programfiles::kLists);
    removeLeftoversBeside(ini);
    // A save through a link leaves its temporary file beside the link's target.
    if (const QString target = followLinks(ini); !target.isEmpty() && target != ini)
        removeLeftoversBeside(target);
}

QString temporaryPathFor(const QString &path)
{
    return path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
           QStringLiteral(".tmp");
}

} // namespace categories
