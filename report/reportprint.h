#pragma once

#include "report/reportexport.h"

class QPrinter;

// Prints the pages the printer's settings ask for (all by default) onto the whole paper.
bool printReport(QPrinter &printer, const ReportData &data, const QList<ReportPage> &pages,
                 const ReportGeometry &geometry, const ReportProgress &progress = {});
