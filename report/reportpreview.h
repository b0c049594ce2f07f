#pragma once

#include "report/reportdata.h"
#include "report/reportexport.h"
#include "report/reportlayout.h"
#include "report/reportpainter.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPageLayout>

class Prompts;
class QLabel;
class QLineEdit;
class QPrinter;
class QToolButton;

// The system's print and page-setup dialogs, behind a seam tests answer without a modal window.
class ReportPrintDialogs
{
public:
    virtual ~ReportPrintDialogs() = default;
    // Lets the user pick a printer and the pages; false when cancelled.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
    // Lets the user change paper size, orientation and margins; false when cancelled.
    virtual bool pageSetup(QWidget *parent, QPageLayout &layout) = 0;
};

class QtReportPrintDialogs : public ReportPrintDialogs
{
public:
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    bool pageSetup(QWidget *parent, QPageLayout &layout) override;
};

// The pages one under another; paints only those in view, each straight from the report's rows.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    ReportPageView(const ReportData &data, QWidget *parent = nullptr);

    // The report was laid out again (page setup): the view follows.
    void setPages(const QList<ReportPage> *pages, const ReportGeometry *geometry);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void wholePage();

    int currentPage() const { return m_current; } // index from 0
    void goToPage(int index);
    void setMark(const ReportMark &mark);
    const ReportMark &mark() const { return m_mark; }

    // How many pages the last paint drew: the pages in view, never the whole report.
    int pagesPaintedLastTime() const { return m_paintedLastTime; }

Q_SIGNALS:
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double pxPerMm() const;
    double pageHeightPx() const;
    double pageWidthPx() const;
    double pageStride() const { return pageHeightPx() + kGap; }
    void updateScrollBars();
    void followScroll();
    void setCurrent(int index);

    static constexpr int kGap = 10;
    const ReportData &m_data;
    const QList<ReportPage> *m_pages = nullptr;
    const ReportGeometry *m_geometry = nullptr;
    double m_zoom = 1.0;
    int m_current = 0;
    bool m_navigating = false;
    ReportMark m_mark;
    int m_paintedLastTime = 0;
};

// The modal preview of a period report: print, export, zoom, find, page setup and page navigation.
// programDir is the program's folder, whose own files no export may write over.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(ReportData data, Prompts &prompts, ReportPrintDialogs &printDialogs,
                  const QString &programDir, QWidget *parent = nullptr);

    const ReportData &data() const { return m_data; }
    const QList<ReportPage> &pages() const { return m_pages; }
    const ReportGeometry &geometry() const { return m_geometry; }

    QToolButton *btnPrint, *btnExportJpeg, *btnExportExcel, *btnExportHtml, *btnExportPdf;
    QToolButton *btnZoomIn, *btnZoomOut, *btnFitWidth, *btnWholePage, *btnFind, *btnPageSetup;
    QToolButton *btnFirst, *btnPrior, *btnNext, *btnLast;
    QLineEdit *edtPage;    // "N / M"; a number typed and Enter goes to that page
    QLineEdit *edtFind;    // the text to find, shown by 查找 or Ctrl+F
    QLabel *lblFindStatus; // beside it: "已从头开始查找" after a search went round to the first page
    ReportPageView *pageView;

    void print();
    void exportJpeg();
    void exportExcel();
    void exportHtml();
    void exportPdf();
    void find();
    void findNext();
    void closeFind();
    void pageSetup();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QToolButton *addButton(const char *name, const QString &text, const QString &tip = {});
    void showPageNumber();
    void goToTypedPage();
    // Asks for the file name, refuses one of the program's own files (targets gives every file the
    // export would write under that name), then runs the export with a progress dialog that can
    // cancel it and says what was written.
    using ExportRun =
        std::function<bool(const QString &, const std::function<bool(int, int)> &, ExportSummary &)>;
    void runExport(const QString &filter, const QString &suffix,
                   const std::function<QStringList(const QString &)> &targets, const ExportRun &run);
    bool withProgress(const QString &label,
                      const std::function<bool(const std::function<bool(int, int)> &)> &run);

    ReportData m_data;
    QString m_programDir;
    Prompts &m_prompts;
    ReportPrintDialogs &m_printDialogs;
    ReportGeometry m_geometry;
    QList<ReportPage> m_pages;
    ReportFindPosition m_findFrom;
    QString m_findText;
};
