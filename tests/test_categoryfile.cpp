// The lists file info.ini read and written alone, without windows: encodings, line breaks, the
// rest of the file kept, links, modes and what failed writes leave.
#include "base/apperror.h"
#include "categories/categoryfile.h"
#include "tests/support/fixtures.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace categories;

namespace
{

// GB18030 bytes of the items used below, spelled out so that the test does not rely on the
// decoder it checks.
const QByteArray kGbWages("\xb9\xa4\xd7\xca");                          // 工资
const QByteArray kGbMeals("\xd4\xe7\xce\xe7\xcd\xed\xb2\xcd");          // 早午晚餐
const QByteArray kGbBooks("\xca\xe9\xbc\xae\xbc\xb0\xd2\xf4\xcf\xf1");  // 书籍及音像
const QByteArray kGbFourByte("\x95\x34\xb2\x35");                       // 𠮷, beyond GBK
const QByteArray kGbRentDeposit("\xb7\xbf\xd7\xe2,\xd1\xba\xbd\xf0=2"); // 房租,押金=2

} // namespace

// Each test works in its own temporary folder, so no file is shared between tests.
class TestCategoryFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultFileReadsBack();
    void readsEncodingsAndLineBreaks_data();
    void readsEncodingsAndLineBreaks();
    void legacyFileBecomesUtf8OnlyOnSave();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void savingKeepsTheRestOfTheFile();
    void missingListsAreEmpty_data();
    void missingListsAreEmpty();
    void failedWriteLeavesFileUnchanged();
    void unreadableFileIsReportedNotReplaced();
    void undecodableFileIsNeverRewritten_data();
    void undecodableFileIsNeverRewritten();
    void lineBreaksKeptThroughSave_data();
    void lineBreaksKeptThroughSave();
    void savingThroughALinkWritesItsTarget_data();
    void savingThroughALinkWritesItsTarget();
    void linkToNothingIsRefused();
    void fileModes_data();
    void fileModes();
    void leftoversOfEndedSavesAreRemoved();
};

void TestCategoryFile::defaultFileReadsBack()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // Written to a path that does not exist yet, as on a first start.
    writeDefaultLists(ini);

    const QStringList expense = readList(ini, kExpenseSection);
    const QStringList income = readList(ini, kIncomeSection);
    QCOMPARE(expense, defaultExpenseList());
    QCOMPARE(income, defaultIncomeList());
    // 53 expense items with 10 blank and 12 income items with 2 blank.
    QCOMPARE(expense.size(), 53);
    QCOMPARE(expense.count(QString()), 10);
    QCOMPARE(income.size(), 12);
    QCOMPARE(income.count(QString()), 2);
    // The lists as the product description gives them, a blank row written as "—".
    const auto described = [](const QString &text) {
        QStringList items = text.split(QStringLiteral(", "));
        items.replaceInStrings(QRegularExpression(QStringLiteral("^—$")), QString());
        return items;
    };
    QCOMPARE(
        expense,
        described(QStringLiteral(
            "衣服裤子, 鞋帽包包, 化妆饰品, —, 早午晚餐, 烟酒茶, 水果零食, —, 日常用品, 水电煤气, 房租, "
            "物业管理, 维修保养, —, 公共交通, 打车租车, 私家车费用, —, 座机费, 手机费, 上网费, 邮寄费, —, "
            "运动健身, 朋友聚会, 休闲玩乐, 宠物宝贝, 旅游度假, —, 书籍及音像, 培训进修, 数码装备, —, "
            "送礼请客, 孝敬家长, 还人钱物, 慈善捐助, —, 药品费, 保健费, 美容费, 治疗费, —, 银行手续, "
            "投资亏损, 按揭还款, 消费税收, 利息支出, 赔偿罚款, —, 其他支出, 意外丢失, 烂账损失")));
    QCOMPARE(income, described(QStringLiteral("工资, 奖金, 加班兼职, 利息收入, 投资收入, —, 亲属赠与金, "
                                              "中奖收入, 意外来钱, 经营所得, —, 其他收入")));

    // On disk: UTF-8 without a byte-order mark, keys 0, 1, 2 … in list order, blank rows as
    // "n=".
    const QByteArray bytes = readBytes(ini);
    // The file must not open with the UTF-8 byte-order mark.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    const QStringList outLines = sectionLines(text, kExpenseSection);
    const QStringList inLines = sectionLines(text, kIncomeSection);
    QCOMPARE(outLines.size(), 53);
    QCOMPARE(inLines.size(), 12);
    // Key i holds item i for every row, blank items as "i=".
    for (int i = 0; i < 53; ++i)
        QCOMPARE(outLines.at(i), QString::number(i) + QLatin1Char('=') + defaultExpenseList().at(i));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(inLines.at(i), QString::number(i) + QLatin1Char('=') + defaultIncomeList().at(i));
    // The expense section comes before the income section.
    QVERIFY(text.indexOf(QStringLiteral("[outitem]")) < text.indexOf(QStringLiteral("[initem]")));
}

void TestCategoryFile::readsEncodingsAndLineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expense");
    QTest::addColumn<QStringList>("income");

    const QStringList expense{QStringLiteral("早午晚餐"), QString(), QStringLiteral("书籍及音像")};
    const QStringList income{QStringLiteral("工资")};
    // Ends in "\n", so chopped(1) gives the same text with no final break.
    const QByteArray utf8 =
        QStringLiteral("[outitem]\n0=早午晚餐\n1=\n2=书籍及音像\n[initem]\n0=工资\n").toUtf8();

    QTest::newRow("UTF-8, LF") << utf8 << expense << income;
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + utf8 << expense << income;
    // replace changes the array it is called on, so each row works on a copy and utf8 stays intact
    // for the rows after it.
    QTest::newRow("UTF-8, CRLF") << QByteArray(utf8).replace("\n", "\r\n") << expense << income;
    QTest::newRow("UTF-8, no line break at the end") << utf8.chopped(1) << expense << income;
    QTest::newRow("UTF-8, CR only") << QByteArray(utf8).replace("\n", "\r") << expense << income;
    // All three kinds of break in one file, and none after the last line.
    QTest::newRow("UTF-8, mixed line breaks")
        << QStringLiteral("[outitem]\r0=早午晚餐\r\n1=\n2=书籍及音像\r[initem]\n0=工资").toUtf8() << expense
        << income;

    const QByteArray gb =
        "[outitem]\r\n0=" + kGbMeals + "\r\n1=\r\n2=" + kGbBooks + "\r\n[initem]\r\n0=" + kGbWages + "\r\n";
    QTest::newRow("GB18030, CRLF") << gb << expense << income;
    QTest::newRow("GB18030, LF") << QByteArray(gb).replace("\r\n", "\n") << expense << income;
    QTest::newRow("GB18030, CR only") << QByteArray(gb).replace("\r\n", "\r") << expense << income;
    QTest::newRow("GB18030, four-byte character and separators")
        << QByteArray("[outitem]\r\n0=" + kGbFourByte + "\r\n1=" + kGbRentDeposit + "\r\n")
        << QStringList{QStringLiteral("𠮷"), QStringLiteral("房租,押金=2")} << QStringList();

    // UTF-16 little-endian by hand: the FF FE mark, then each code unit's low byte before its high
    // byte.
    QByteArray utf16("\xFF\xFE");
    const QString utf16Text =
        QStringLiteral("[outitem]\r\n0=早午晚餐\r\n1=\r\n2=书籍及音像\r\n[initem]\r\n0=工资\r\n");
    for (QChar c : utf16Text)
        utf16 += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    QTest::newRow("UTF-16 with byte-order mark") << utf16 << expense << income;

    // Items come in the order the file lists them, not sorted by key number: 10, 2, 0 read as 十,
    // 二, 零.
    QTest::newRow("keys in file order, not sorted")
        << QStringLiteral("[outitem]\n10=十\n2=二\n0=零\n").toUtf8()
        << QStringList{QStringLiteral("十"), QStringLiteral("二"), QStringLiteral("零")} << QStringList();
    // Lines starting with ';', blank lines and keys of other sections add nothing to either list.
    QTest::newRow("comments, blank lines and other sections skipped")
        << QStringLiteral("; 说明\n[other]\n0=别的\n\n[outitem]\n; "
                          "注释\n0=早午晚餐\n\n1=\n2=书籍及音像\n[initem]\n0=工资\n")
               .toUtf8()
        << expense << income;
}

void TestCategoryFile::readsEncodingsAndLineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expense);
    QFETCH(QStringList, income);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    writeBytes(ini, bytes);
    QCOMPARE(readList(ini, kExpenseSection), expense);
    QCOMPARE(readList(ini, kIncomeSection), income);
    // Reading never rewrites the file, whatever its encoding or breaks.
    QCOMPARE(readBytes(ini), bytes);
}

void TestCategoryFile::legacyFileBecomesUtf8OnlyOnSave()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    const QByteArray legacy =
        "; " + kGbWages + "\r\n[outitem]\r\n0=" + kGbMeals + "\r\n[initem]\r\n0=" + kGbWages + "\r\n";
    writeBytes(ini, legacy);

    // Saving the expense list turns the whole file into UTF-8, the untouched comment and income
    // section included, while CRLF stays CRLF.
    writeList(ini, kExpenseSection, {QStringLiteral("房租"), QStringLiteral("𠮷")});

    // The whole file is UTF-8 now, the untouched parts decoded from the old code page, and the
    // line breaks the file had are kept.
    const QByteArray expected =
        QStringLiteral("; 工资\r\n[outitem]\r\n0=房租\r\n1=𠮷\r\n[initem]\r\n0=工资\r\n").toUtf8();
    QCOMPARE(readBytes(ini), expected);
    QCOMPARE(readList(ini, kIncomeSection), QStringList{QStringLiteral("工资")});
}

void TestCategoryFile::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line"); // how the item stands in the file

    // Each item is saved at index 1 between two neighbours, so its line's key is 1.
    QTest::newRow("comma") << QStringLiteral("房租,押金") << QStringLiteral("1=房租,押金");
    QTest::newRow("equals sign") << QStringLiteral("a=b=c") << QStringLiteral("1=a=b=c");
    QTest::newRow("quotes inside") << QStringLiteral("他说\"好\"的") << QStringLiteral("1=他说\"好\"的");
    QTest::newRow("inner spaces") << QStringLiteral("书  籍 音像") << QStringLiteral("1=书  籍 音像");
    // After "1=" a leading ';' or '[' is part of the value and is taken for neither a comment nor
    // a section.
    QTest::newRow("semicolon first") << QStringLiteral(";注") << QStringLiteral("1=;注");
    QTest::newRow("bracket first") << QStringLiteral("[outitem]") << QStringLiteral("1=[outitem]");
    QTest::newRow("ideographic spaces at the ends") << QStringLiteral("　餐　") << QStringLiteral("1=　餐　");
    // An item starting or ending with an ASCII space, a tab or a quote is wrapped in one pair of
    // double quotes, with nothing inside escaped; ideographic spaces, as in the row above, do not
    // cause wrapping.
    QTest::newRow("spaces at the ends") << QStringLiteral("  餐 ") << QStringLiteral("1=\"  餐 \"");
    QTest::newRow("tab at the end") << QStringLiteral("餐\t") << QStringLiteral("1=\"餐\t\"");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("1=\"   \"");
    QTest::newRow("in double quotes") << QStringLiteral("\"餐\"") << QStringLiteral("1=\"\"餐\"\"");
    QTest::newRow("in single quotes") << QStringLiteral("'餐'") << QStringLiteral("1=\"'餐'\"");
    QTest::newRow("quote first only") << QStringLiteral("\"餐") << QStringLiteral("1=\"\"餐\"");
    QTest::newRow("quote last only") << QStringLiteral("餐'") << QStringLiteral("1=\"餐'\"");
    // One quote becomes 1=""", the wrapping pair around it.
    QTest::newRow("one quote") << QStringLiteral("\"") << QStringLiteral("1=\"\"\"");
    QTest::newRow("two quotes") << QStringLiteral("\"\"") << QStringLiteral("1=\"\"\"\"");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QStringLiteral("1=a\u00A0b");
}

void TestCategoryFile::valuesRoundTrip()
{
    QFETCH(QString, item);
    QFETCH(QString, line);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // Neighbours on both sides, so a value that swallowed or split a line would also spoil their
    // reading.
    const QStringList items{QStringLiteral("前"), item, QStringLiteral("后")};
    writeList(ini, kExpenseSection, items);
    QCOMPARE(readList(ini, kExpenseSection), items);
    QCOMPARE(sectionLines(QString::fromUtf8(readBytes(ini)), kExpenseSection).at(1), line);
}

void TestCategoryFile::savingKeepsTheRestOfTheFile()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // A comment, the income section first, a blank line, another program's section and a second
    // copy of the expense section.
    writeBytes(
        ini, QStringLiteral("; 手写的说明\r\n[initem]\r\n0=工资\r\n1=\r\n\r\n[outitem]\r\n0=旧\r\n1=旧二\r\n"
                            "[window]\r\nleft = 10\r\n[outitem]\r\n0=重复的一节\r\n")
                 .toUtf8());

    writeList(ini, kExpenseSection, {QStringLiteral("新"), QString()});

    // The list takes the place of its first copy, a second copy goes, everything else stays
    // byte for byte.
    QCOMPARE(readBytes(ini),
             QStringLiteral("; 手写的说明\r\n[initem]\r\n0=工资\r\n1=\r\n\r\n[outitem]\r\n0=新\r\n1=\r\n"
                            "[window]\r\nleft = 10\r\n")
                 .toUtf8());

    // A section the file lacks is appended at the end, using the file's CRLF.
    writeList(ini, QStringLiteral("newsection"), {QStringLiteral("x")});
    QVERIFY(readBytes(ini).endsWith("[window]\r\nleft = 10\r\n[newsection]\r\n0=x\r\n"));
    // The income list, with its trailing blank item, survives both saves.
    QCOMPARE(readList(ini, kIncomeSection), (QStringList{QStringLiteral("工资"), QString()}));
}

void TestCategoryFile::missingListsAreEmpty_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no file") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("section missing") << true << QByteArray("[initem]\n0=a\n");
    QTest::newRow("section without keys") << true << QByteArray("[outitem]\n[initem]\n0=a\n");
    // A line without '=' adds no item.
    QTest::newRow("section with a line without =") << true << QByteArray("[outitem]\nabc\n");
}

void TestCategoryFile::missingListsAreEmpty()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    if (fileExists) writeBytes(ini, bytes);
    QCOMPARE(readList(ini, kExpenseSection), QStringList());
    // Reading never creates the file.
    QCOMPARE(QFileInfo::exists(ini), fileExists);
    if (fileExists) QCOMPARE(readBytes(ini), bytes);
}

void TestCategoryFile::failedWriteLeavesFileUnchanged()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    writeDefaultLists(ini);
    const QByteArray before = readBytes(ini);

    // A folder where the temporary file should go: it cannot be created, whoever runs this.
    QVERIFY(QDir(dir.path()).mkdir(QFileInfo(temporaryPathFor(ini)).fileName()));
    // QFAIL is reached only if writeList returns instead of throwing AppError.
    try {
        writeList(ini, kExpenseSection, {QStringLiteral("新")});
        QFAIL("the write did not fail");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("无法保存")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(ini)), qPrintable(error.message()));
        // The message states the reason, names the file with native separators and says the
        // original was not changed.
        QVERIFY2(error.message().contains(QStringLiteral("原来的文件没有改动")), qPrintable(error.message()));
    }
    QCOMPARE(readBytes(ini), before);
    // No stray file is left; the listing of files alone leaves out the blocking folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("info.ini")});

    // Once the obstacle is gone the save goes through and leaves no temporary file behind.
    QVERIFY(QDir(dir.path()).rmdir(QFileInfo(temporaryPathFor(ini)).fileName()));
    writeList(ini, kExpenseSection, {QStringLiteral("新")});
    QCOMPARE(readList(ini, kExpenseSection), QStringList{QStringLiteral("新")});
    // After the folder goes, only info.ini remains, so the successful save left no temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("info.ini")});
}

void TestCategoryFile::unreadableFileIsReportedNotReplaced()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // A folder in the file's place cannot be read; a save must not replace what it cannot read.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("info.ini/keep")));
    // Unlike a missing file, which reads as an empty list, an unreadable one throws.
    QVERIFY_THROWS_EXCEPTION(AppError, readList(ini, kExpenseSection));
    QVERIFY_THROWS_EXCEPTION(AppError, writeList(ini, kExpenseSection, {QStringLiteral("a")}));
    // The failed save did not remove the folder or what it holds.
    QVERIFY(QFileInfo(ini + QStringLiteral("/keep")).isDir());
}

void TestCategoryFile::undecodableFileIsNeverRewritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expense"); // what reading can still show
    QTest::addColumn<QStringList>("income");

    const QString bad(QChar::ReplacementCharacter);
    // The expected lists show each bad byte, or bytes, as U+FFFD where it stood.
    QTest::newRow("GBK with a stray byte")
        << QByteArray("[outitem]\r\n0=" + kGbMeals + "\r\n1=\xFF\r\n[initem]\r\n0=" + kGbWages + "\r\n")
        << QStringList{QStringLiteral("早午晚餐"), bad} << QStringList{QStringLiteral("工资")};
    // A multibyte character cut off at the end of the file shows as a replacement character after
    // the last item.
    QTest::newRow("GB18030 cut off in a character")
        << QByteArray("[outitem]\n0=" + kGbMeals + "\n[initem]\n0=" + kGbWages + "\xB9")
        << QStringList{QStringLiteral("早午晚餐")} << QStringList{QStringLiteral("工资") + bad};
    QTest::newRow("UTF-8 with a stray byte")
        << QByteArray(QStringLiteral("[outitem]\n0=早午晚餐\n1=").toUtf8() +
                      "\x80\n[initem]\n0=" + QStringLiteral("工资").toUtf8() + "\n")
        << QStringList{QStringLiteral("早午晚餐"), bad} << QStringList{QStringLiteral("工资")};
    QTest::newRow("UTF-8 cut off in a character")
        << QByteArray(QStringLiteral("[outitem]\n0=早午晚餐\n[initem]\n0=工资").toUtf8() + "\xE9")
        << QStringList{QStringLiteral("早午晚餐")} << QStringList{QStringLiteral("工资") + bad};
    // Two stray bytes that, with the even runs of Chinese characters, make the whole file valid
    // GB18030: read that way it would be nonsense, and saved, nonsense for good.
    QTest::newRow("UTF-8 with stray bytes, valid as GB18030")
        << QByteArray(QStringLiteral("[outitem]\n0=早午晚餐\n[initem]\n0=工资").toUtf8() + "\x81\x81\n")
        << QStringList{QStringLiteral("早午晚餐")} << QStringList{QStringLiteral("工资") + bad + bad};
    // With the byte-order mark the file is read as UTF-8, so the stray byte becomes a replacement
    // character.
    QTest::newRow("UTF-8 with byte-order mark and a stray byte")
        << QByteArray("\xEF\xBB\xBF" + QStringLiteral("[outitem]\n0=早午晚餐").toUtf8() + "\xFE\n")
        << QStringList{QStringLiteral("早午晚餐") + bad} << QStringList();
}

void TestCategoryFile::undecodableFileIsNeverRewritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expense);
    QFETCH(QStringList, income);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    writeBytes(ini, bytes);
    QCOMPARE(readList(ini, kExpenseSection), expense);
    QCOMPARE(readList(ini, kIncomeSection), income);

    // Neither list may be saved, nor the defaults written over it: the replacement characters
    // would take the place of the bytes they stand for.
    const std::function<void()> saves[] = {
        [&] { writeList(ini, kExpenseSection, expense); },
        [&] { writeList(ini, kIncomeSection, {QStringLiteral("新")}); },
        [&] { writeDefaultLists(ini); },
    };
    // The bytes are checked after each save, so a later refusal cannot hide an earlier write.
    for (const auto &save : saves) {
        try {
            save();
            QFAIL("the file was saved");
        } catch (const AppError &error) {
            // The message opens with the file's native path in quotes, then gives the reason and
            // says the original was not changed.
            QVERIFY2(
                error.message().startsWith(QStringLiteral("无法保存“%1”").arg(QDir::toNativeSeparators(ini))),
                qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("无法识别的字符")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("原来的文件没有改动")),
                     qPrintable(error.message()));
        }
        QCOMPARE(readBytes(ini), bytes);
    }
    // Three refused saves leave no temporary file behind.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("info.ini")});
}

void TestCategoryFile::lineBreaksKeptThroughSave_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("after");

    // A note, both lists and a section of someone else's, every line ended by the break.
    const auto file = [](const QString &outItems, const QString &inItems, const char *lineBreak) {
        // '|' marks every line end and is swapped for the break; for "CR only", ";
        // 说明\r[outitem]\r0=旧\r1=\r[initem]\r0=工资\r[window]\rleft = 10\r".
        QString text = QStringLiteral("; 说明|[outitem]|") + outItems + QStringLiteral("[initem]|") +
                       inItems + QStringLiteral("[window]|left = 10|");
        return text.replace(QLatin1Char('|'), QString::fromLatin1(lineBreak)).toUtf8();
    };
    const QString oldOut = QStringLiteral("0=旧|1=|");
    const QString oldIn = QStringLiteral("0=工资|");
    // Each of the three break styles, with one row saving each list.
    for (const auto &[name, lineBreak] : {std::pair{"LF", "\n"}, {"CRLF", "\r\n"}, {"CR only", "\r"}}) {
        QTest::addRow("%s, expense saved", name)
            << file(oldOut, oldIn, lineBreak) << kExpenseSection << QStringList{QStringLiteral("新")}
            << file(QStringLiteral("0=新|"), oldIn, lineBreak);
        QTest::addRow("%s, income saved", name) << file(oldOut, oldIn, lineBreak) << kIncomeSection
                                                << QStringList{QStringLiteral("奖金"), QString()}
                                                << file(oldOut, QStringLiteral("0=奖金|1=|"), lineBreak);
    }
    // Converted to UTF-8, yet every line still ends in a lone CR.
    QTest::newRow("GB18030, CR only: becomes UTF-8, keeps its breaks")
        << QByteArray("[outitem]\r0=" + kGbMeals + "\r[initem]\r0=" + kGbWages + "\r") << kExpenseSection
        << QStringList{QStringLiteral("房租")}
        << QStringLiteral("[outitem]\r0=房租\r[initem]\r0=工资\r").toUtf8();
    // Untouched lines keep their own breaks; the saved section takes the file's first one.
    QTest::newRow("mixed breaks") << QByteArray("[outitem]\r\n0=a\r[initem]\n0=b\n[x]\r\ny=1")
                                  << kIncomeSection << QStringList{QStringLiteral("c")}
                                  << QByteArray("[outitem]\r\n0=a\r[initem]\r\n0=c\r\n[x]\r\ny=1\r\n");
    // A missing final break is added, in the file's own style, before the new section is appended.
    QTest::newRow("no break after the last line, section added after it")
        << QByteArray("[outitem]\r0=a") << kIncomeSection << QStringList{QStringLiteral("b")}
        << QByteArray("[outitem]\r0=a\r[initem]\r0=b\r");
}

void TestCategoryFile::lineBreaksKeptThroughSave()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QStringList, items);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    writeBytes(ini, before);
    const QString other = section == kExpenseSection ? kIncomeSection : kExpenseSection;
    // Read before the save and required non-empty, so that its survival afterwards means
    // something.
    const QStringList otherItems = readList(ini, other);
    QVERIFY(!otherItems.isEmpty());

    writeList(ini, section, items);

    QCOMPARE(readBytes(ini), after);
    QCOMPARE(readList(ini, section), items);
    QCOMPARE(readList(ini, other), otherItems);
}

void TestCategoryFile::savingThroughALinkWritesItsTarget_data()
{
    // Written when the rows are built; "<dir>" is replaced with the temporary folder at run time.
    QTest::addColumn<QStringList>("links"); // info.ini, then each link it goes through, as written

    QTest::newRow("relative link") << QStringList{QStringLiteral("../shared/lists.ini")};
    QTest::newRow("absolute link") << QStringList{QStringLiteral("<dir>/shared/lists.ini")};
    QTest::newRow("link to a link") << QStringList{QStringLiteral("../shared/link.ini"),
                                                   QStringLiteral("lists.ini")};
}

void TestCategoryFile::savingThroughALinkWritesItsTarget()
{
    QFETCH(QStringList, links);
    // The usual umask, so that a mode the umask would give cannot pass for one the code chose.
    const Umask umask(022);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shared")));
    const QString ini = dir.filePath(QStringLiteral("app/info.ini"));
    const QString target = dir.filePath(QStringLiteral("shared/lists.ini"));
    writeBytes(target, "[outitem]\n0=a\n[initem]\n0=b\n");
    // A mode other than the new file's 0600, to show the save keeps the target's own mode.
    setFileMode(target, 0640);
    // Where a link with this text, at this path, leads.
    const auto leadsTo = [&](const QString &at, QString written) {
        written.replace(QStringLiteral("<dir>"), dir.path());
        return QDir::cleanPath(QFileInfo(at).dir().absoluteFilePath(written));
    };
    QString link = ini;
    // Each link is made at the current path with its text as written, then the walk moves on to
    // where that link leads.
    for (const QString &next : links) {
        QVERIFY(QFile::link(QString(next).replace(QStringLiteral("<dir>"), dir.path()), link));
        link = leadsTo(link, next);
    }
    QCOMPARE(link, target);

    writeList(ini, kExpenseSection, {QStringLiteral("新")});

    // info.ini is still a link with its original text, so the save did not put a file in the
    // link's place.
    QVERIFY(QFileInfo(ini).isSymLink());
    QCOMPARE(QFile::symLinkTarget(ini), leadsTo(ini, links.first()));
    QCOMPARE(readBytes(target), QByteArray("[outitem]\n0=新\n[initem]\n0=b\n"));
    QCOMPARE(readList(ini, kExpenseSection), QStringList{QStringLiteral("新")});
    QCOMPARE(fileMode(target), 0640);
    // The temporary file stood beside the target and is gone.
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("app"))), QStringList{QStringLiteral("info.ini")});
    QStringList shared{QStringLiteral("lists.ini")};
    // The folder listing is in name order, so link.ini comes before lists.ini.
    if (links.size() > 1) shared.prepend(QStringLiteral("link.ini"));
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("shared"))), shared);
    QVERIFY(links.size() == 1 || QFileInfo(dir.filePath(QStringLiteral("shared/link.ini"))).isSymLink());
}

void TestCategoryFile::linkToNothingIsRefused()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    const QString missing = dir.filePath(QStringLiteral("elsewhere/lists.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    QVERIFY(QFile::link(missing, ini));

    // Following it would put a file outside the program's folder.
    QCOMPARE(readList(ini, kExpenseSection), QStringList());
    for (const auto &save :
         {std::function<void()>([&] { writeDefaultLists(ini); }),
          std::function<void()>([&] { writeList(ini, kIncomeSection, {QStringLiteral("a")}); })}) {
        try {
            save();
            QFAIL("the link was followed");
        } catch (const AppError &error) {
            // The message names both the link and the path it leads to.
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(ini)), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(missing)),
                     qPrintable(error.message()));
        }
    }
    QVERIFY(QFileInfo(ini).isSymLink());
    // Nothing was created where the link points.
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("elsewhere"))), QStringList());
    QCOMPARE(filesIn(dir.path()), (QStringList{QStringLiteral("elsewhere"), QStringLiteral("info.ini")}));
}

void TestCategoryFile::fileModes_data()
{
    QTest::addColumn<int>("before"); // -1: no file yet
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<int>("after");

    // A new file is owner-only whatever list is written; an existing file keeps its mode, even
    // group-writable 0664, which the 022 umask would clear, or read-only 0444.
    QTest::newRow("new file, a list saved") << -1 << false << 0600;
    QTest::newRow("new file, the defaults written") << -1 << true << 0600;
    QTest::newRow("shared with the family, 0644") << 0644 << false << 0644;
    QTest::newRow("group may write, 0664, beyond the umask") << 0664 << false << 0664;
    QTest::newRow("owner only, 0600") << 0600 << false << 0600;
    QTest::newRow("read-only, 0444") << 0444 << false << 0444;
}

void TestCategoryFile::fileModes()
{
    QFETCH(int, before);
    QFETCH(bool, defaults);
    QFETCH(int, after);
    // The usual umask, so that a mode the umask would give cannot pass for one the code chose.
    const Umask umask(022);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // The file gets its content first and its mode after, so the mode under test is exactly the
    // one set here.
    if (before >= 0) {
        writeBytes(ini, "[outitem]\n0=a\n");
        setFileMode(ini, before);
    }
    if (defaults)
        writeDefaultLists(ini);
    else
        writeList(ini, kIncomeSection, {QStringLiteral("工资")});

    // Shows the save went through before its mode is checked.
    QCOMPARE(readList(ini, kIncomeSection),
             defaults ? defaultIncomeList() : QStringList{QStringLiteral("工资")});
    QCOMPARE(fileMode(ini), after);
}

void TestCategoryFile::leftoversOfEndedSavesAreRemoved()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shared")));
    const QString app = dir.filePath(QStringLiteral("app"));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    writeBytes(shared + QStringLiteral("/lists.ini"), "[outitem]\n0=a\n");
    // info.ini is a link into shared, as in the link tests, so leftovers beside its target are
    // looked for too.
    QVERIFY(QFile::link(QStringLiteral("../shared/lists.ini"), app + QStringLiteral("/info.ini")));

    const QString ended = QString::number(endedProcessId());
    const QString running = QString::number(QCoreApplication::applicationPid());
    // Only a file named exactly info.ini.<id>.tmp, with the id of a process that has ended, counts
    // as a leftover.
    const QStringList removed{
        QStringLiteral("info.ini.%1.tmp").arg(ended),
    };
    // The running process's file may belong to a save in progress; other suffixes, extra
    // characters, another base name and ids 0 and 1 do not match.
    const QStringList kept{
        QStringLiteral("info.ini"),
        QStringLiteral("info.ini.%1.tmp").arg(running), // a save running right now
        QStringLiteral("info.ini.1.tmp"),               // the first process never ends
        QStringLiteral("info.ini.%1.tmp.bak").arg(ended),
        QStringLiteral("info.ini.%1x.tmp").arg(ended),
        QStringLiteral("info.ini.bak"),
        QStringLiteral("other.ini.%1.tmp").arg(ended),
        QStringLiteral("info.ini.0.tmp"),
    };
    for (const QString &name : removed + kept) {
        if (name != QStringLiteral("info.ini")) writeBytes(app + QLatin1Char('/') + name, "x");
    }
    // A folder of that name was not made by a save.
    const QString folder = QStringLiteral("info.ini.%1.tmp").arg(QString::number(endedProcessId()));
    QVERIFY(QDir(app).mkdir(folder));
    // Beside the target of the link, where a save through it writes.
    writeBytes(shared + QStringLiteral("/lists.ini.%1.tmp").arg(ended), "x");
    writeBytes(shared + QStringLiteral("/lists.ini.%1.tmp").arg(running), "x");

    // The argument is the program's folder with a trailing slash.
    removeLeftoverListFiles(app + QLatin1Char('/'));

    // Kept files, the folder and nothing else, in the listing's name order.
    QStringList expected = kept;
    expected.append(folder);
    expected.sort();
    QCOMPARE(filesIn(app), expected);
    QCOMPARE(filesIn(shared),
             (QStringList{QStringLiteral("lists.ini"), QStringLiteral("lists.ini.%1.tmp").arg(running)}));
}

// No windows are created, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestCategoryFile)
#include "test_categoryfile.moc"
