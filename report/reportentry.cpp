#include "report/reportentry.h"

#include "report/reportpreview.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"

void showPeriodReport(QWidget *parent, AppContext &context, QDate from, QDate to)
{
    // The rows are read once, before the preview shows; pages are laid out from them and painted
    // only when seen.
    ReportData data = readReportData(context.store, context.session.userId(), from, to);
    QtReportPrintDialogs printDialogs;
    ReportPreview preview(std::move(data), context.prompts, printDialogs, context.dir, parent);
    preview.exec();
}
