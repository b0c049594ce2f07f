// A trend's exports: the table as CSV or as an Excel workbook, the chart as a PNG image. Each
// writes through AtomicFile (a new file takes the umask's mode, a replaced one keeps its own) and
// throws AppError naming the user's file and the cause when it cannot write. Whether the path is
// one of the program's own files is the caller's to refuse first.
#pragma once

#include "trends/trendtable.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

enum class TrendCsvEncoding {
    // With a byte-order mark, by which spreadsheet programs tell UTF-8 and show the Chinese right.
    Utf8WithBom,
    // The legacy Chinese code page, for programs that read nothing else.
    Gb18030,
};

// Rows as CSV: fields separated by commas, a field holding a comma, a quote, a line break or
// leading or trailing blanks in quotes (its quotes doubled), lines ended by CR LF.
QByteArray trendCsvBytes(const QList<QStringList> &rows, TrendCsvEncoding encoding);

// trendTableTexts of the table as a CSV file.
void exportTrendCsv(const TrendTable &table, TrendCsvEncoding encoding, const QString &path);
// One sheet named after the record type: the table's heading row, then its rows, amounts as
// numbers with two decimals (an inexact total as its text), the average and total rows in bold.
void exportTrendXlsx(const TrendTable &table, const QString &path);
// The chart as drawn.
void exportTrendPng(const QImage &image, const QString &path);
