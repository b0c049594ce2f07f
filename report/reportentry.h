#pragma once

#include <QDate>

class QWidget;
struct AppContext;

// The overview's "打印导出...": the logged-in user's report of [from, to] in the modal preview;
// returns when the preview is closed.
void showPeriodReport(QWidget *parent, AppContext &context, QDate from, QDate to);
