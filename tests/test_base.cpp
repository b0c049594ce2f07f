/*
 * Tests the money, date and atomic-write helpers of the base library with Qt Test. Each
 * data-driven slot pairs a *_data table with a checker that fetches the row's columns and compares
 * the helpers' texts and values. The cents checks make the float path (amountText, fromAmount,
 * ofAmount) agree with the digit path (fromText, plainText) and with totals wider than 64 bits.
 * The AtomicFile checks write through a temporary beside the target, named with this process's id.
 * After commit, only the target may remain, with the new bytes and the right mode. Otherwise open
 * or commit fails with a named step and text, and the old file stays as it was.
 */
#include "base/atomicfile.h"
#include "base/cents.h"
#include "base/dates.h"
#include "tests/support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <sys/stat.h>

// Registers CentsTotal with the meta-type system so it can serve as a QTest column type and be
// read back with QFETCH in the sums tests.
Q_DECLARE_METATYPE(CentsTotal)

namespace
{

// Writes bytes to path through the helper and commits; the helper's failure fails the test.
void writeAtomically(const QString &path, NewFileMode mode, const QByteArray &bytes)
{
    // On failure these macros record it and return from this helper only, so the calling test
    // keeps running. The write must report the full byte count, so a short write fails too.
    AtomicFile file(path, mode);
    QVERIFY2(file.open(), qPrintable(file.failureText()));
    QCOMPARE(file.device()->write(bytes), bytes.size());
    QVERIFY2(file.commit(), qPrintable(file.failureText()));
}

} // namespace

// Qt Test calls each private slot as a test; a slot named X_data runs first and builds the rows
// that X then runs once each.
class TestBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datesShowWithoutLeadingZeros_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 April 2011") << QDate(2011, 4, 5) << QStringLiteral("2011/4/5");
        QTest::newRow("two-digit month and day") << QDate(2011, 10, 31) << QStringLiteral("2011/10/31");
        QTest::newRow("first of the year") << QDate(2012, 1, 1) << QStringLiteral("2012/1/1");
    }

    void datesShowWithoutLeadingZeros()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        // Checks round trips in both directions: the short text parses back to the same date, and
        // so does the SQL form, whatever that form is.
        QCOMPARE(dates::shortText(date), text);
        QCOMPARE(dates::fromShortText(text), date);
        QCOMPARE(dates::fromSql(dates::toSql(date)), date);
    }

    void amountsShowAndCountAtTheCent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("zero") << 0.0 << "0.00" << qint64(0);
        QTest::newRow("half a cent rounds up") << 0.005 << "0.01" << qint64(1);
        // A double cannot hold 2.675 exactly; the row's name says it holds a neighbour just below.
        // The expected text is still 2.68, so the helpers round the decimal as typed, not its
        // binary value. The rows named "binary …499…" check the same rule.
        QTest::newRow("typed decimal, not its binary neighbour") << 2.675 << "2.68" << qint64(268);
        QTest::newRow("just below half a cent") << 1.00499 << "1.00" << qint64(100);
        QTest::newRow("carry into a new digit") << 999.995 << "1000.00" << qint64(100000);
        // The row's name marks this as the largest exact amount. typedTextIsParsedIntoCents uses
        // the same bound to decide when it may compare against fromAmount.
        QTest::newRow("largest exact amount")
            << 70368744177663.99 << "70368744177663.99" << qint64(7036874417766399);
        QTest::newRow("tenth") << 0.1 << "0.10" << qint64(10);
        QTest::newRow("large with cents") << 12345678901.23 << "12345678901.23" << qint64(1234567890123);
        QTest::newRow("negative") << -2.5 << "-2.50" << qint64(-250);
        QTest::newRow("1.005, binary 1.00499…") << 1.005 << "1.01" << qint64(101);
        QTest::newRow("0.285, binary 0.28499…") << 0.285 << "0.29" << qint64(29);
        QTest::newRow("4.015, binary 4.01499…") << 4.015 << "4.02" << qint64(402);
        QTest::newRow("0.015, binary 0.01499…") << 0.015 << "0.02" << qint64(2);
        // Half a cent rounds away from zero for both signs: -1.005 gives -101 cents, the mirror of
        // 1.005 giving 101.
        QTest::newRow("negative half cent, away from zero") << -1.005 << "-1.01" << qint64(-101);
    }

    void amountsShowAndCountAtTheCent()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        // Checks each row five ways, so the double path and the integer path must agree: text of
        // the double, cents from it, text of those cents, the total built from the double, and
        // both grouped texts.
        QCOMPARE(Cents::amountText(value), text);
        QCOMPARE(Cents::fromAmount(value), std::optional<Cents>(Cents(cents)));
        QCOMPARE(Cents(cents).plainText(), text);
        QCOMPARE(CentsTotal::ofAmount(value), CentsTotal(Cents(cents)));
        QCOMPARE(Cents::groupedAmountText(value), Cents(cents).groupedText());
    }

    void hugeAmountsShowWithoutExponent()
    {
        // 1e20 is too large for 64-bit cents, so fromAmount gives nothing, yet amountText still
        // writes every digit. wideFromAmount holds it as 10^22 cents, written as a product of two
        // literals that each fit.
        QCOMPARE(Cents::amountText(1e20), QStringLiteral("100000000000000000000.00"));
        QVERIFY(!Cents::fromAmount(1e20).has_value());
        QVERIFY(Cents::wideFromAmount(1e20) == WideCents(10000000000) * WideCents(1000000000000));
        // 1e299 does not fit the wide type either, so the wide conversion gives nothing and the
        // total built from it reports itself inexact.
        QVERIFY(!Cents::wideFromAmount(1e299).has_value());
        QCOMPARE(Cents::groupedAmountText(1e20), QStringLiteral("100,000,000,000,000,000,000.00"));
        QCOMPARE(CentsTotal::ofAmount(1e20).plainText(), QStringLiteral("100000000000000000000.00"));
        QVERIFY(!CentsTotal::ofAmount(1e299).exact());
    }

    // Typed text becomes cents by its digits: the rule the stored amounts follow, without a float.
    void typedTextIsParsedIntoCents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("cents");
        // The accepted rows use only ASCII digits and at most one point. Signs, exponents,
        // surrounding blanks, grouping commas and full-width digits are refused in the rows below.
        QTest::newRow("whole") << "12" << true << qint64(1200);
        QTest::newRow("point without decimals") << "12." << true << qint64(1200);
        QTest::newRow("no whole digit") << ".5" << true << qint64(50);
        QTest::newRow("leading and trailing zeros") << "0012.30" << true << qint64(1230);
        QTest::newRow("zero") << "0" << true << qint64(0);
        // Only the third decimal decides the rounding: 1.005 becomes 101 cents, while 0.00499999
        // stays 0 because its third decimal is 4, whatever follows.
        QTest::newRow("half a cent rounds up") << "1.005" << true << qint64(101);
        QTest::newRow("2.675 by its digits") << "2.675" << true << qint64(268);
        QTest::newRow("only the third decimal rounds") << "0.00499999" << true << qint64(0);
        QTest::newRow("many decimals") << "4.01500000000000000001" << true << qint64(402);
        QTest::newRow("carry into the whole") << "9.995" << true << qint64(1000);
        // These rows sit at the qint64 edge. …758.07 is exactly the maximum, and …758.065 rounds
        // up into it. …758.075 and …758.08 would need one cent more, so they are refused rather
        // than wrapped.
        QTest::newRow("largest 64-bit cents")
            << "92233720368547758.07" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("rounds up to the largest")
            << "92233720368547758.065" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("a cent beyond 64 bits") << "92233720368547758.08" << false << qint64(0);
        QTest::newRow("rounds up beyond 64 bits") << "92233720368547758.075" << false << qint64(0);
        QTest::newRow("whole part beyond 64 bits") << "99999999999999999999" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("a lone point") << "." << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("sign") << "-1" << false << qint64(0);
        QTest::newRow("plus") << "+1" << false << qint64(0);
        QTest::newRow("exponent") << "1e5" << false << qint64(0);
        QTest::newRow("blank around") << " 1" << false << qint64(0);
        QTest::newRow("grouping") << "1,000.00" << false << qint64(0);
        QTest::newRow("full-width digits") << "１２" << false << qint64(0);
    }

    void typedTextIsParsedIntoCents()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(qint64, cents);
        const std::optional<Cents> parsed = Cents::fromText(typed);
        QCOMPARE(parsed.has_value(), accepted);
        // Refused text has no cents to compare.
        if (!accepted) return;
        QCOMPARE(parsed->value(), cents);
        // Where a double holds the typed decimal, the stored amount counts the same cents.
        bool ok = false;
        const double stored = typed.toDouble(&ok);
        if (ok && stored < 70368744177663.99) QCOMPARE(Cents::fromAmount(stored), parsed);
    }

    // The three forms of the texts, for cents and for totals alike.
    void centsShowInThreeForms_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("grouped");
        QTest::addColumn<QString>("shortest");
        // The shortest form drops trailing zero decimals, and the point with them: 1250 cents
        // gives 12.5 and 100000 gives 1000, while a single cent keeps both decimals.
        QTest::newRow("zero") << qint64(0) << "0.00"
                              << "0.00"
                              << "0";
        QTest::newRow("a cent") << qint64(1) << "0.01"
                                << "0.01"
                                << "0.01";
        QTest::newRow("minus a cent") << qint64(-1) << "-0.01"
                                      << "-0.01"
                                      << "-0.01";
        QTest::newRow("one decimal") << qint64(1250) << "12.50"
                                     << "12.50"
                                     << "12.5";
        // The grouped form puts a comma before each group of three whole digits, counted from the
        // right, so 999.99 gets none and 1000.00 gets one.
        QTest::newRow("three whole digits, no separator") << qint64(99999) << "999.99"
                                                          << "999.99"
                                                          << "999.99";
        QTest::newRow("a thousand") << qint64(100000) << "1000.00"
                                    << "1,000.00"
                                    << "1000";
        QTest::newRow("negative thousands") << qint64(-123405) << "-1234.05"
                                            << "-1,234.05"
                                            << "-1234.05";
        QTest::newRow("millions") << qint64(123456789) << "1234567.89"
                                  << "1,234,567.89"
                                  << "1234567.89";
        QTest::newRow("largest 64-bit cents") << std::numeric_limits<qint64>::max() << "92233720368547758.07"
                                              << "92,233,720,368,547,758.07"
                                              << "92233720368547758.07";
        // The minimum has no positive qint64 counterpart; its text must still come out in full,
        // ending in .08 where the maximum ends in .07.
        QTest::newRow("smallest 64-bit cents")
            << std::numeric_limits<qint64>::min() << "-92233720368547758.08"
            << "-92,233,720,368,547,758.08"
            << "-92233720368547758.08";
    }

    void centsShowInThreeForms()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, plain);
        QFETCH(QString, grouped);
        QFETCH(QString, shortest);
        QCOMPARE(Cents(cents).plainText(), plain);
        QCOMPARE(Cents(cents).groupedText(), grouped);
        QCOMPARE(Cents(cents).shortestText(), shortest);
        // A Cents converts implicitly to a CentsTotal, and the total must show the same three
        // texts as the cents it holds.
        const CentsTotal total = Cents(cents);
        QCOMPARE(total.plainText(), plain);
        QCOMPARE(total.groupedText(), grouped);
        QCOMPARE(total.shortestText(), shortest);
    }

    // Sums of the largest 64-bit cents leave 64 bits and stay exact; a total beyond 128 bits, or one
    // that met an amount without cents, says so instead of a number.
    void sumsLeaveSixtyFourBitsExactly_data()
    {
        const qint64 largest = std::numeric_limits<qint64>::max();
        const qint64 smallest = std::numeric_limits<qint64>::min();
        QTest::addColumn<CentsTotal>("sum");
        QTest::addColumn<QString>("plain");
        // Adding two Cents yields a CentsTotal that goes past 64 bits: twice 9223372036854775807
        // cents is 18446744073709551614, shown as 184467440737095516.14.
        QTest::newRow("largest plus a cent") << Cents(largest) + Cents(1) << "92233720368547758.08";
        QTest::newRow("twice the largest") << Cents(largest) + Cents(largest) << "184467440737095516.14";
        QTest::newRow("twice the smallest") << Cents(smallest) + Cents(smallest) << "-184467440737095516.16";
        QTest::newRow("largest less smallest") << Cents(largest) - Cents(smallest) << "184467440737095516.15";
        QTest::newRow("the sums cancel")
            << (Cents(largest) + Cents(largest)) - (Cents(largest) + Cents(largest)) << "0.00";
        const WideCents widest = std::numeric_limits<WideCents>::max();
        // Stepping past the wide type's range in either direction makes the total inexact, and its
        // plain text becomes kInexactText.
        QTest::newRow("beyond 128 bits") << CentsTotal(widest) + Cents(1) << CentsTotal::kInexactText;
        QTest::newRow("below 128 bits") << CentsTotal(-widest) - Cents(2) << CentsTotal::kInexactText;
        QTest::newRow("an amount without cents")
            << CentsTotal::ofAmount(std::numeric_limits<double>::infinity()) + Cents(5)
            << CentsTotal::kInexactText;
        // Taking the cent back off does not recover the total: once a total is inexact, later
        // arithmetic keeps it inexact.
        QTest::newRow("once inexact, always")
            << CentsTotal(widest) + Cents(1) - Cents(1) << CentsTotal::kInexactText;
    }

    void sumsLeaveSixtyFourBitsExactly()
    {
        QFETCH(CentsTotal, sum);
        QFETCH(QString, plain);
        QCOMPARE(sum.plainText(), plain);
        // exact() must agree with the text: it is false just for the rows whose text is the
        // inexact marker.
        QCOMPARE(sum.exact(), plain != CentsTotal::kInexactText);
    }

    void modes_data();
    void modes();
    void aLinkIsWrittenThrough();
    void aLinkToNothingIsRefused();
    void anUncommittedWriteLeavesTheTargetAlone();
    void aFailedWriteNamesItsCause();
    void aNameWrittenByAnotherWriterIsFlushedAndPlaced();
    void deadTemporariesAreRemoved();
};

void TestBase::modes_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("newFileMode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    // OwnerOnly gives a new file 0600 whatever the umask. Umask gives 0666 with the mask bits
    // cleared: 022 yields 0644 and 027 yields 0640. A replaced file keeps its old mode in both
    // cases, even 0604 under a 077 mask.
    const int own = int(NewFileMode::OwnerOnly);
    const int exported = int(NewFileMode::Umask);
    QTest::newRow("new file of the program's own") << false << 0 << own << 022 << 0600;
    QTest::newRow("new file of the program's own, strict umask") << false << 0 << own << 0277 << 0600;
    QTest::newRow("new export, umask 022") << false << 0 << exported << 022 << 0644;
    QTest::newRow("new export, umask 027") << false << 0 << exported << 027 << 0640;
    QTest::newRow("new export, umask 002") << false << 0 << exported << 002 << 0664;
    QTest::newRow("replaced own file keeps its mode") << true << 0640 << own << 022 << 0640;
    QTest::newRow("replaced export keeps its mode") << true << 0604 << exported << 077 << 0604;
}

void TestBase::modes()
{
    QFETCH(bool, exists);
    QFETCH(int, oldMode);
    QFETCH(int, newFileMode);
    QFETCH(int, mask);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    if (exists) {
        writeBytes(path, "old");
        setFileMode(path, oldMode);
    }
    {
        // The block limits the Umask object's lifetime to the one write.
        const Umask umask{unsigned(mask)};
        writeAtomically(path, NewFileMode(newFileMode), "new");
    }
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(fileMode(path), expected);
    // The folder must hold only the target afterwards, so no temporary file is left over.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("file")});
}

void TestBase::aLinkIsWrittenThrough()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shared")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mine")));
    const QString target = dir.filePath(QStringLiteral("shared/report.pdf"));
    const QString link = dir.filePath(QStringLiteral("mine/report.pdf"));
    writeBytes(target, "old");
    setFileMode(target, 0640);
    // A relative link, through a second one.
    QVERIFY(QFile::link(QStringLiteral("../shared/report.pdf"), dir.filePath(QStringLiteral("mine/inner"))));
    QVERIFY(QFile::link(QStringLiteral("inner"), link));

    AtomicFile file(link, NewFileMode::Umask);
    QVERIFY(file.open());
    // The write aims at the final target, so the link survives as a link and the temporary lies in
    // the shared folder, not beside the link.
    QCOMPARE(file.targetPath(), target);
    // The temporary file lies beside the file it replaces and carries this process's id.
    QCOMPARE(file.temporaryPath(),
             target + QStringLiteral(".qinghe-tmp-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(QFileInfo::exists(file.temporaryPath()));
    file.device()->write("new");
    QVERIFY(file.commit());

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
    // Under NewFileMode::Umask the replaced target keeps its 0640, and the shared folder holds no
    // temporary afterwards.
    QCOMPARE(fileMode(target), 0640);
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("shared"))), QStringList{QStringLiteral("report.pdf")});
}

void TestBase::aLinkToNothingIsRefused()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("report.html"));
    // The link points into a folder that was never made, so open fails at the DanglingLink step
    // and creates nothing; the folder still holds only the link.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone/report.html")), link));
    AtomicFile file(link, NewFileMode::Umask);
    QVERIFY(!file.open());
    QCOMPARE(file.failedStep(), AtomicFile::Step::DanglingLink);
    QVERIFY2(file.failureText().contains(QStringLiteral("链接")), qPrintable(file.failureText()));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.html")});

    // Links that go round in circles.
    const QString loop = dir.filePath(QStringLiteral("loop"));
    // A link to itself cannot be resolved, and this is reported as a ResolveLink failure, not a
    // dangling one.
    QVERIFY(QFile::link(loop, loop));
    AtomicFile circle(loop, NewFileMode::Umask);
    QVERIFY(!circle.open());
    QCOMPARE(circle.failedStep(), AtomicFile::Step::ResolveLink);
    QCOMPARE(circle.failureText(), QStringLiteral("链接层数太多或者循环"));
}

void TestBase::anUncommittedWriteLeavesTheTargetAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    writeBytes(path, "old");
    {
        AtomicFile file(path, NewFileMode::Umask);
        QVERIFY(file.open());
        // finish is called without commit, then the object is destroyed at the end of the block;
        // the target is still read as "old" below.
        file.device()->write(QByteArray(200000, 'x'));
        QVERIFY(file.finish());
    }
    AtomicFile cancelled(path, NewFileMode::Umask);
    QVERIFY(cancelled.open());
    cancelled.device()->write("new");
    cancelled.cancel();
    // Once cancelled, commit refuses. Neither this write nor the unfinished one above leaves a
    // temporary behind.
    QVERIFY(!cancelled.commit());
    QCOMPARE(readBytes(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.xlsx")});

    // A folder in the target's place is refused before anything is written.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    AtomicFile onFolder(folder, NewFileMode::Umask);
    // The folder check happens in open, so a folder in the target's place fails before any
    // temporary exists.
    QVERIFY(!onFolder.open());
    QCOMPARE(onFolder.failedStep(), AtomicFile::Step::TargetIsFolder);
}

void TestBase::aFailedWriteNamesItsCause()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    writeBytes(path, "old");
    AtomicFile file(path, NewFileMode::Umask);
    QVERIFY(file.open());
    bool committed = true;
    {
        // The size-limit object lives only for the writes and the commit. Ten writes of 50000
        // bytes exceed the 100000-byte limit, and the failure shows up at commit as the Write
        // step.
        const FileSizeLimit limit(100000);
        for (int i = 0; i < 10; ++i)
            file.device()->write(QByteArray(50000, 'x'));
        committed = file.commit();
    }
    QVERIFY(!committed);
    QCOMPARE(file.failedStep(), AtomicFile::Step::Write);
    QCOMPARE(file.failureText(), QStringLiteral("文件太大，超出了磁盘允许的大小"));
    // The failure text is meant for the user, so it must not expose the temporary's name.
    QVERIFY(!file.failureText().contains(QStringLiteral("qinghe-tmp")));
    QCOMPARE(readBytes(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.html")});

    // No folder to write into.
    AtomicFile nowhere(dir.filePath(QStringLiteral("missing/report.html")), NewFileMode::Umask);
    QVERIFY(!nowhere.open());
    // A missing parent folder is found when the temporary cannot be created.
    QCOMPARE(nowhere.failedStep(), AtomicFile::Step::CreateTemporary);
    QCOMPARE(nowhere.failureText(), QStringLiteral("文件夹不存在"));
}

void TestBase::aNameWrittenByAnotherWriterIsFlushedAndPlaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    writeBytes(path, "old");
    setFileMode(path, 0640);
    AtomicFile file(path, NewFileMode::Umask);
    QVERIFY(file.open());
    // After releaseHandle another writer can replace the temporary by its name; commit then places
    // whatever file stands at that path.
    file.releaseHandle();
    // Another writer makes the file anew by its name, with a mode of its own.
    QVERIFY(QFile::remove(file.temporaryPath()));
    writeBytes(file.temporaryPath(), "workbook");
    setFileMode(file.temporaryPath(), 0600);
    QVERIFY(file.commit());
    QCOMPARE(readBytes(path), QByteArray("workbook"));
    // The target's old mode 0640 is kept over the 0600 the other writer gave the temporary.
    QCOMPARE(fileMode(path), 0640);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

void TestBase::deadTemporariesAreRemoved()
{
    QTemporaryDir dir;
    const QString ended = QString::number(endedProcessId());
    const QString running = QString::number(QCoreApplication::applicationPid());
    const QStringList removed{
        QStringLiteral("report.pdf.qinghe-tmp-%1").arg(ended),
        QStringLiteral("家用.qhbak.qinghe-tmp-%1").arg(ended),
        QStringLiteral("db_before_restore.mdb.qinghe-tmp-%1-journal").arg(ended),
    };
    // Kept: this running process's temporary, pid 1's, names with text after the pid other than
    // -journal, an empty pid, and a name with nothing before the marker.
    const QStringList kept{
        QStringLiteral("report.pdf"),
        QStringLiteral("report.pdf.qinghe-tmp-%1").arg(running), // a write running right now
        QStringLiteral("report.pdf.qinghe-tmp-1"),               // the first process never ends
        QStringLiteral("report.pdf.qinghe-tmp-%1.bak").arg(ended),
        QStringLiteral("report.pdf.qinghe-tmp-%1x").arg(ended),
        QStringLiteral("report.pdf.qinghe-tmp-"),
        QStringLiteral(".qinghe-tmp-%1").arg(ended),
    };
    for (const QString &name : removed + kept)
        writeBytes(dir.filePath(name), "x");
    // A folder of that name was not made by a write.
    const QString folder = QStringLiteral("old.qinghe-tmp-%1").arg(ended);
    // A folder matching the pattern is left in place. removeDeadTemporaries returns how many files
    // it removed: the three names in removed.
    QVERIFY(QDir(dir.path()).mkdir(folder));

    QCOMPARE(removeDeadTemporaries(dir.path()), int(removed.size()));
    QStringList expected = kept;
    expected.append(folder);
    expected.sort();
    QCOMPARE(filesIn(dir.path()), expected);
}

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestBase)
#include "test_base.moc"
