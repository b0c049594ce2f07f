#pragma once

#include "report/reportdata.h"
#include "report/reportlayout.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The reports the report's tests share, and the tools they read exports back with.

inline const QDate kApril1(2011, 4, 1);
inline const QDate kApril30(2011, 4, 30);

// count entries over April 2011, every third an income, "项目N" with amount 10 + N.
QList<Entry> manyEntries(int count);

// Sixty rows over two pages: an income of 1,234.50 first, then expenses; one remark with breaks.
ReportData sampleData(int rows = 60);

// A program's standard output; empty, with its errors logged, when it fails.
QString runTool(const QString &program, const QStringList &arguments);

// A report's pages on A4, landscape or portrait, with the template's margins.
struct Laid {
    ReportGeometry geometry;
    QList<ReportPage> pages;
};
Laid laidOut(const ReportData &data, bool landscape);
