/*
 * Builds the sample entries and reports that the report tests share, runs outside tools and
 * returns their output, and paginates a report on A4.
 */
#include "tests/support/reportsamples.h"

#include "tests/support/fixtures.h"

#include <QDebug>
#include <QProcess>

QList<Entry> manyEntries(int count)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(makeEntry(1, i % 3 == 0 ? Income : Expense, kApril1.addDays(i % 30),
                                 QStringLiteral("项目%1").arg(i), 10 + i, QString()));
    return entries;
}

ReportData sampleData(int rows)
{
    QList<Entry> entries = manyEntries(rows);
    entries[0] = makeEntry(1, Income, kApril1, QStringLiteral("工资"), 1234.5, QStringLiteral("四月"));
    entries[1] = makeEntry(1, Expense, kApril1, QStringLiteral("早午晚餐"), 100, QStringLiteral("一\n二"));
    // Needs rows of at least 3 for all three fixed entries to survive; with rows 2 this one
    // replaces the 早午晚餐 entry.
    entries[rows - 1] = makeEntry(1, Expense, kApril30, QStringLiteral("末行"), 7, QStringLiteral("最后"));
    return makeReportData(entries, kApril1, kApril30);
}

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Failing to start also ends up here, because waitForFinished then returns false; the limit is
    // one minute.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

Laid laidOut(const ReportData &data, bool landscape)
{
    Laid laid;
    // Landscape swaps A4 to 297 × 210 mm; portrait keeps the geometry's default paper.
    if (landscape) laid.geometry.paperMm = QSizeF(297, 210);
    laid.pages = paginate(int(data.rows.size()), laid.geometry);
    return laid;
}
