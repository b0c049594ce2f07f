#include "categories/categoryfile.h"

#include "store/apperror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// The file as lines, with the line break it uses, so that a save changes only its own section.
struct IniText {
    QStringList lines;
    QString lineBreak = QStringLiteral("\n");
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
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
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

struct IconvCloser {
    void operator()(void *handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// Strict: nothing when the bytes are not valid GB18030.
std::optional<QString> fromGb18030(const QByteArray &bytes)
{
    const iconv_t opened = iconv_open("UTF-8", "GB18030");
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, IconvCloser> handle(opened);
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    qsizetype written = 0;
    while (true) {
        char *outPos = out.data() + written;
        size_t outLeft = static_cast<size_t>(out.size() - written);
        const size_t result = iconv(opened, inLeft ? &in : nullptr, &inLeft, &outPos, &outLeft);
        written = outPos - out.data();
        if (result != static_cast<size_t>(-1) && inLeft == 0) break;
        if (result == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.truncate(written);
    return QString::fromUtf8(out);
}

QString decodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    // Chinese text in the legacy code page is practically never valid UTF-8, so valid UTF-8
    // decides it.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    if (std::optional<QString> legacy = fromGb18030(bytes)) {
        if (legacy->startsWith(QChar(0xFEFF))) legacy->remove(0, 1);
        return *legacy;
    }
    // Neither: keep what can be read rather than refuse the whole file.
    return text;
}

IniText readIni(const QString &iniPath)
{
    IniText ini;
    if (!QFileInfo::exists(iniPath)) return ini;
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(iniPath), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(
            QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(iniPath), file.errorString()));
    const QString text = decodeFile(bytes);
    if (text.contains(QStringLiteral("\r\n"))) ini.lineBreak = QStringLiteral("\r\n");
    ini.lines = text.split(QLatin1Char('\n'));
    if (ini.lines.last().isEmpty()) ini.lines.removeLast();
    for (QString &line : ini.lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    return ini;
}

QStringList itemsOf(const IniText &ini, const QString &section)
{
    // Only the first section of that name counts, as with the old profile functions.
    QStringList items;
    bool inSection = false;
    bool seen = false;
    for (const QString &line : ini.lines) {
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
    QStringList sectionLines{QLatin1Char('[') + section + QLatin1Char(']')};
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).contains(QLatin1Char('\n')) || items.at(i).contains(QLatin1Char('\r')))
            throw AppError(QStringLiteral("项目不能含有换行：“%1”").arg(items.at(i)));
        sectionLines.append(QString::number(i) + QLatin1Char('=') + encodeValue(items.at(i)));
    }
    QStringList lines;
    bool placed = false;
    bool skipping = false;
    for (const QString &line : std::as_const(ini.lines)) {
        if (const std::optional<QString> name = sectionOf(line)) {
            skipping = sameSection(*name, section);
            if (skipping && !placed) {
                lines.append(sectionLines);
                placed = true;
            }
        }
        if (!skipping) lines.append(line);
    }
    if (!placed) lines.append(sectionLines);
    ini.lines = lines;
}

QString errnoText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EISDIR:
        return QStringLiteral("同名的文件夹已经存在");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

[[noreturn]] void failSave(const QString &path, const QString &what, int error)
{
    throw AppError(QStringLiteral("无法保存“%1”：%2（%3）。原来的文件没有改动。")
                       .arg(QDir::toNativeSeparators(path), what, errnoText(error)));
}

// A crash or a full disk must never leave a half-written file: the new content goes to a
// temporary file, reaches the disk, and only then takes the old file's name.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    const QString temp = temporaryPathFor(path);
    const QByteArray tempName = QFile::encodeName(temp);
    const QByteArray finalName = QFile::encodeName(path);
    // A leftover of a crashed save is overwritten, but a link planted in its place is not followed.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        failSave(path, QStringLiteral("不能创建临时文件“%1”").arg(QDir::toNativeSeparators(temp)), errno);
    // The new file keeps the permissions the user gave the old one.
    struct stat old;
    if (::stat(finalName.constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    auto abandon = [&](const QString &what) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempName.constData());
        failSave(path, what, error);
    };
    const char *data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon(QStringLiteral("写入临时文件时出错"));
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) abandon(QStringLiteral("写入临时文件时出错"));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        failSave(path, QStringLiteral("写入临时文件时出错"), error);
    }
    if (::rename(tempName.constData(), finalName.constData()) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        failSave(path, QStringLiteral("不能替换原来的文件"), error);
    }
    // The rename itself reaches the disk with the folder's entry.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void writeIni(const QString &iniPath, const IniText &ini)
{
    QString text;
    for (const QString &line : ini.lines)
        text += line + ini.lineBreak;
    replaceFile(iniPath, text.toUtf8());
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

QString temporaryPathFor(const QString &path)
{
    return path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
           QStringLiteral(".tmp");
}

} // namespace categories
