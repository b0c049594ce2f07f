/*
 * Shows a modal preview that stacks every report page in a scroll area, with zoom, page
 * navigation, find, page setup, printing and four exports. ReportPreview owns the data, the
 * geometry and the page list, and ReportPageView only points at the last two, so each time
 * pageSetup recomputes them the pages must be handed to the view again. The view derives the
 * current page from the vertical scroll position and signals it back, and the dialog shows it in
 * the page box. Find walks the pages' text slots from a saved position and wraps once; exports
 * pick a path, refuse the program's own files, then run under a cancellable progress dialog.
 */
#include "report/reportpreview.h"

#include "base/apperror.h"
#include "report/reportexport.h"
#include "report/reportprint.h"
#include "store/programfiles.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

bool QtReportPrintDialogs::choosePrinter(QWidget *parent, QPrinter &printer)
{
    // The dialog writes the user's choices into printer; the result counts only when accepted.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtReportPrintDialogs::pageSetup(QWidget *parent, QPageLayout &layout)
{
    // A throwaway printer carries the layout through the dialog, and layout changes only on
    // acceptance.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    layout = printer.pageLayout();
    return true;
}

namespace
{

// Zoom factors, 1 being the paper at its real size: setZoom clamps to the first and last, and
// zoomIn and zoomOut move to the next listed factor.
const double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

} // namespace

ReportPageView::ReportPageView(const ReportData &data, QWidget *parent)
    : QAbstractScrollArea(parent), m_data(data)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every scroll repaints and lets the current page follow the scroll position.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
}

void ReportPageView::setPages(const QList<ReportPage> *pages, const ReportGeometry *geometry)
{
    m_pages = pages;
    m_geometry = geometry;
    // Any find mark is dropped, as its rectangle belongs to the old layout.
    m_mark = {};
    // The scroll range is set before goToPage sets a value, which would otherwise be clamped to
    // the old range.
    updateScrollBars();
    // Resetting the current page makes goToPage emit currentPageChanged even when the index is
    // unchanged, so the page box refreshes.
    m_current = -1;
    goToPage(0);
}

double ReportPageView::pxPerMm() const
{
    // At 96 logical dpi and zoom 1, this is 96 / 25.4 ≈ 3.78 pixels to the millimetre.
    return m_zoom * logicalDpiX() / 25.4;
}
double ReportPageView::pageHeightPx() const
{
    return m_geometry ? m_geometry->paperMm.height() * pxPerMm() : 0;
}
double ReportPageView::pageWidthPx() const
{
    return m_geometry ? m_geometry->paperMm.width() * pxPerMm() : 0;
}

void ReportPageView::setZoom(double zoom)
{
    // fitWidth and wholePage may give any factor in the range, not only a listed step.
    zoom = std::clamp(zoom, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    if (zoom == m_zoom) return;
    // The page in view is kept: taken before the zoom changes, then scrolled to at the new stride
    // once the range is updated.
    const int page = m_current;
    m_zoom = zoom;
    updateScrollBars();
    m_current = -1;
    goToPage(page);
}

void ReportPageView::zoomIn()
{
    // A zoom within 1e-9 below a step counts as that step, so a fitted 0.9999999999 moves on to
    // 1.25 rather than to 1.0.
    for (double step : kZoomSteps)
        if (step > m_zoom + 1e-9) return setZoom(step);
}

void ReportPageView::zoomOut()
{
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-9) return setZoom(*it);
}

void ReportPageView::fitWidth()
{
    if (!m_geometry) return;
    // The paper's width in pixels at zoom 1; a gap is left on each side.
    const double pageAt100 = m_geometry->paperMm.width() * logicalDpiX() / 25.4;
    setZoom((viewport()->width() - 2.0 * kGap) / pageAt100);
}

void ReportPageView::wholePage()
{
    if (!m_geometry) return;
    const double k = logicalDpiX() / 25.4;
    // The smaller of the two fits, so the whole paper shows in both directions.
    setZoom(std::min((viewport()->width() - 2.0 * kGap) / (m_geometry->paperMm.width() * k),
                     (viewport()->height() - 2.0 * kGap) / (m_geometry->paperMm.height() * k)));
}

void ReportPageView::goToPage(int index)
{
    if (!m_pages || m_pages->isEmpty()) return;
    index = std::clamp(index, 0, int(m_pages->size()) - 1);
    // While the scroll bar moves, followScroll does not derive the page from the position: near
    // the end the value is clamped to the range, so the derived page could differ from the
    // requested one, which setCurrent sets directly instead.
    m_navigating = true;
    verticalScrollBar()->setValue(qRound(index * pageStride()));
    m_navigating = false;
    setCurrent(index);
    viewport()->update();
}

void ReportPageView::setMark(const ReportMark &mark)
{
    m_mark = mark;
    if (mark.page >= 0) {
        // Bring the found place into view, a third of the way down.
        const double top = mark.page * pageStride() + kGap + mark.rectMm.top() * pxPerMm();
        m_navigating = true;
        verticalScrollBar()->setValue(qRound(top - viewport()->height() / 3.0));
        m_navigating = false;
        setCurrent(mark.page);
    }
    viewport()->update();
}

void ReportPageView::setCurrent(int index)
{
    if (index == m_current) return;
    m_current = index;
    Q_EMIT currentPageChanged(index);
}

void ReportPageView::followScroll()
{
    viewport()->update();
    if (m_navigating || !m_pages || m_pages->isEmpty()) return;
    // A page becomes current once its top comes within two gaps of the viewport's top; the clamp
    // keeps the index inside the list.
    const int index = int(std::floor((verticalScrollBar()->value() + kGap) / pageStride()));
    setCurrent(std::clamp(index, 0, int(m_pages->size()) - 1));
}

void ReportPageView::updateScrollBars()
{
    if (!m_pages) return;
    // The pages stacked one stride apart, plus a closing gap below the last.
    const int contentHeight = qRound(m_pages->size() * pageStride() + kGap);
    const int contentWidth = qRound(pageWidthPx() + 2 * kGap);
    // A range of 0 when the content is shorter than the viewport, so it does not scroll.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A resize changes the viewport, so ranges and page steps must follow it.
    updateScrollBars();
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    // Counts the pages painted in this pass; it is reset even when nothing is painted.
    m_paintedLastTime = 0;
    if (!m_pages || !m_geometry) return;
    QPainter painter(viewport());
    const double k = pxPerMm();
    const double stride = pageStride();
    const double width = pageWidthPx();
    const double height = pageHeightPx();
    const int top = verticalScrollBar()->value();
    // The paper is centred when it fits the viewport with its gaps; otherwise the horizontal
    // scroll shifts it.
    const double left = width + 2 * kGap < viewport()->width() ? (viewport()->width() - width) / 2.0
                                                               : kGap - horizontalScrollBar()->value();
    // Only pages that meet the viewport are painted, from the one at its top to the one at its
    // bottom.
    const int first = std::max(0, int(std::floor(top / stride)));
    const int last =
        std::min(int(m_pages->size()) - 1, int(std::floor((top + viewport()->height()) / stride)));
    for (int i = first; i <= last; ++i) {
        const QPointF origin(left, kGap + i * stride - top);
        const QRectF paper(origin, QSizeF(width, height));
        // A translucent shadow three pixels down and right, drawn before the white paper covers
        // most of it.
        painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
        painter.fillRect(paper, Qt::white);
        paintReportPage(painter, m_data, m_pages->at(i), *m_geometry, k, origin);
        if (m_mark.page == i) {
            const QRectF r = m_mark.rectMm;
            // The mark is in millimetres from the paper's corner, so it scales by the same pixels
            // per millimetre as the page.
            painter.fillRect(
                QRectF(origin.x() + r.x() * k, origin.y() + r.y() * k, r.width() * k, r.height() * k),
                QColor(255, 200, 0, 110));
        }
        ++m_paintedLastTime;
    }
}

ReportPreview::ReportPreview(ReportData data, Prompts &prompts, ReportPrintDialogs &printDialogs,
                             const QString &programDir, QWidget *parent)
    : QDialog(parent), m_data(std::move(data)), m_programDir(programDir), m_prompts(prompts),
      m_printDialogs(printDialogs)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("预览"));
    setModal(true);
    // Paginated with the default geometry, A4 with 10 mm margins, until a page setup replaces it.
    m_pages = paginate(int(m_data.rows.size()), m_geometry);

    btnPrint = addButton("btnPrint", QStringLiteral("打印"), QStringLiteral("Ctrl+P"));
    btnExportJpeg = addButton("btnExportJpeg", QStringLiteral("导出JPEG"));
    btnExportExcel = addButton("btnExportExcel", QStringLiteral("导出Excel"));
    btnExportHtml = addButton("btnExportHtml", QStringLiteral("导出HTML"));
    btnExportPdf = addButton("btnExportPdf", QStringLiteral("导出PDF"));
    btnZoomIn = addButton("btnZoomIn", QStringLiteral("放大"));
    btnZoomOut = addButton("btnZoomOut", QStringLiteral("缩小"));
    btnFitWidth = addButton("btnFitWidth", QStringLiteral("适合宽度"));
    btnWholePage = addButton("btnWholePage", QStringLiteral("整页"));
    btnFind = addButton("btnFind", QStringLiteral("查找"), QStringLiteral("Ctrl+F"));
    btnPageSetup = addButton("btnPageSetup", QStringLiteral("页面设置"));
    btnFirst = addButton("btnFirst", QStringLiteral("第一页"), QStringLiteral("Home"));
    btnPrior = addButton("btnPrior", QStringLiteral("上一页"), QStringLiteral("PgUp"));
    edtPage = named(new QLineEdit(this), "edtPage");
    edtPage->setAccessibleName(QStringLiteral("页码"));
    edtPage->setAlignment(Qt::AlignCenter);
    edtPage->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000 / 00000")) + 12);
    btnNext = addButton("btnNext", QStringLiteral("下一页"), QStringLiteral("PgDn"));
    btnLast = addButton("btnLast", QStringLiteral("最后一页"), QStringLiteral("End"));
    edtFind = named(new QLineEdit(this), "edtFind");
    edtFind->setAccessibleName(QStringLiteral("查找内容"));
    edtFind->setPlaceholderText(QStringLiteral("查找内容"));
    edtFind->setVisible(false);
    lblFindStatus = named(new QLabel(this), "lblFindStatus");
    lblFindStatus->setAccessibleName(QStringLiteral("查找结果"));
    lblFindStatus->setVisible(false);
    pageView = named(new ReportPageView(m_data, this), "pageView");
    pageView->setAccessibleName(QStringLiteral("报表页面"));

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (QWidget *w : std::initializer_list<QWidget *>{
             btnPrint, btnExportJpeg, btnExportExcel, btnExportHtml, btnExportPdf, btnZoomIn, btnZoomOut,
             btnFitWidth, btnWholePage, btnFind, btnPageSetup, btnFirst, btnPrior, edtPage, btnNext, btnLast})
        bar->addWidget(w);
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    // The find box gets a row of its own below the buttons, shown once the user looks for a text.
    edtFind->setMaximumWidth(320);
    auto *findBar = new QHBoxLayout;
    findBar->addWidget(edtFind);
    findBar->addWidget(lblFindStatus);
    findBar->addStretch();
    layout->addLayout(findBar);
    layout->addWidget(pageView, 1);
    // The find box follows the last button in tab order, although it lies on the row below.
    setTabOrder(btnLast, edtFind);

    const auto on = [this](QToolButton *button, auto handler) {
        connectGuarded(button, &QToolButton::clicked, this, m_prompts, handler);
    };
    on(btnPrint, [this] { print(); });
    on(btnExportJpeg, [this] { exportJpeg(); });
    on(btnExportExcel, [this] { exportExcel(); });
    on(btnExportHtml, [this] { exportHtml(); });
    on(btnExportPdf, [this] { exportPdf(); });
    on(btnZoomIn, [this] { pageView->zoomIn(); });
    on(btnZoomOut, [this] { pageView->zoomOut(); });
    on(btnFitWidth, [this] { pageView->fitWidth(); });
    on(btnWholePage, [this] { pageView->wholePage(); });
    on(btnFind, [this] { find(); });
    on(btnPageSetup, [this] { pageSetup(); });
    on(btnFirst, [this] { pageView->goToPage(0); });
    // goToPage clamps, so Prior on the first page and Next on the last stay where they are.
    on(btnPrior, [this] { pageView->goToPage(pageView->currentPage() - 1); });
    on(btnNext, [this] { pageView->goToPage(pageView->currentPage() + 1); });
    on(btnLast, [this] { pageView->goToPage(int(m_pages.size()) - 1); });
    connectGuarded(edtPage, &QLineEdit::returnPressed, this, m_prompts, [this] { goToTypedPage(); });
    connectGuarded(edtFind, &QLineEdit::returnPressed, this, m_prompts, [this] { findNext(); });
    connect(pageView, &ReportPageView::currentPageChanged, this, [this] { showPageNumber(); });

    // A shortcut clicks its button, so a key runs the same guarded handler as the mouse.
    const auto key = [this](const QKeySequence &sequence, QToolButton *button) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    };
    key(QKeySequence(Qt::Key_PageUp), btnPrior);
    key(QKeySequence(Qt::Key_PageDown), btnNext);
    key(QKeySequence(Qt::Key_Home), btnFirst);
    key(QKeySequence(Qt::Key_End), btnLast);
    key(QKeySequence(Qt::CTRL | Qt::Key_F), btnFind);
    key(QKeySequence(Qt::CTRL | Qt::Key_P), btnPrint);

    // The view keeps these pointers; both are members that later changes assign in place, so they
    // stay valid while the dialog lives.
    pageView->setPages(&m_pages, &m_geometry);
    showPageNumber();
    // Room for a whole A4 width at 100 %, within the screen.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QSize size(920, 1000);
    // At most 92 % of the screen's available area in each direction.
    if (screen) size = size.boundedTo(screen->availableGeometry().size() * 0.92);
    resize(size);
    centreOnScreen(this);
    pageView->setFocus();
}

QToolButton *ReportPreview::addButton(const char *name, const QString &text, const QString &tip)
{
    auto *button = named(new QToolButton(this), name);
    button->setText(text);
    button->setAccessibleName(text);
    button->setToolTip(tip.isEmpty() ? text : text + QStringLiteral(" (") + tip + QLatin1Char(')'));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void ReportPreview::showPageNumber()
{
    // Shows the current page from 1 over the total, e.g. "3 / 7".
    edtPage->setText(QStringLiteral("%1 / %2").arg(pageView->currentPage() + 1).arg(m_pages.size()));
}

void ReportPreview::goToTypedPage()
{
    bool ok = false;
    // Takes "3" or "3 / 7" alike by reading what comes before the slash; an unreadable number
    // leaves the page as it was, and goToPage clamps one out of range.
    const int number = edtPage->text().section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    if (ok) pageView->goToPage(number - 1);
    // The box is rewritten either way, restoring "current / total" after any typing.
    showPageNumber();
    pageView->setFocus();
}

void ReportPreview::find()
{
    // With text in a visible box and the focus elsewhere, Find acts as find next; otherwise it
    // opens the box and selects its text for a new search.
    if (edtFind->isVisible() && !edtFind->text().isEmpty() && !edtFind->hasFocus()) return findNext();
    edtFind->setVisible(true);
    edtFind->setFocus();
    edtFind->selectAll();
}

void ReportPreview::findNext()
{
    const QString text = edtFind->text();
    if (text.isEmpty()) return;
    // The same text again continues from just after the last match, which findInReport stored in
    // m_findFrom.
    if (text != m_findText) {
        // A new text is looked for from the page in view.
        m_findText = text;
        m_findFrom = ReportFindPosition{pageView->currentPage(), 0};
    }
    ReportMark mark = findInReport(m_data, m_pages, m_geometry, text, m_findFrom);
    bool wrapped = false;
    // Nothing found up to the end: once more from the first page.
    if (mark.page < 0) {
        // Past the last match: once more from the first page, so "not found" means nowhere.
        m_findFrom = ReportFindPosition{};
        mark = findInReport(m_data, m_pages, m_geometry, text, m_findFrom);
        wrapped = true;
    }
    // The note appears only when a wrapped search found something.
    lblFindStatus->setText(wrapped && mark.page >= 0 ? QStringLiteral("已从头开始查找") : QString());
    lblFindStatus->setVisible(!lblFindStatus->text().isEmpty());
    pageView->setMark(mark);
    if (mark.page < 0) {
        // Not found anywhere: the next try begins at the first page.
        m_findFrom = ReportFindPosition{};
        m_prompts.message(this, QStringLiteral("找不到“%1”。").arg(text));
    }
}

void ReportPreview::closeFind()
{
    edtFind->setVisible(false);
    lblFindStatus->setVisible(false);
    // Closing the box removes the highlight too.
    pageView->setMark({});
    pageView->setFocus();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    // Esc in the find box closes the box; anywhere else it closes the preview.
    if (event->key() == Qt::Key_Escape && edtFind->isVisible() && edtFind->hasFocus()) {
        closeFind();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportPreview::pageSetup()
{
    QPageLayout layout = m_geometry.pageLayout();
    if (!m_printDialogs.pageSetup(this, layout)) return;
    m_geometry = ReportGeometry::fromPageLayout(layout);
    // New paper or margins change how many rows a page holds, so the pages are recomputed; the
    // saved find position no longer fits them and starts over.
    m_pages = paginate(int(m_data.rows.size()), m_geometry);
    m_findFrom = {};
    // setPages clears the mark and returns to the first page.
    pageView->setPages(&m_pages, &m_geometry);
    showPageNumber();
}

bool ReportPreview::withProgress(const QString &label,
                                 const std::function<bool(const std::function<bool(int, int)> &)> &run)
{
    // The maximum starts at the page count; the dialog appears only if the work lasts over 500 ms.
    QProgressDialog progress(label, QStringLiteral("取消"), 0, int(m_pages.size()), this);
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    // Neither closing nor resetting on reaching the maximum, so the dialog stays and wasCanceled
    // keeps its answer until the run ends.
    progress.setAutoReset(false);
    // The callback takes the total the writer reports and returns false once the user cancels,
    // which stops the run.
    return run([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void ReportPreview::runExport(const QString &filter, const QString &suffix,
                              const std::function<QStringList(const QString &)> &targets,
                              const ExportRun &run)
{
    QString path = m_prompts.saveFileName(this, filter);
    if (path.isEmpty()) return;
    // A suffix is added only when the name has none: "report" becomes "report.jpg", while
    // "report.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    // Every target is checked before anything is written; for JPEG, this includes each page's file
    // name.
    for (const QString &target : targets(path))
        if (isProgramFile(m_programDir, target)) throw AppError(programFileRefusal(target));
    ExportSummary summary;
    const bool done =
        withProgress(QStringLiteral("正在导出…"), [&](const std::function<bool(int, int)> &progress) {
            return run(path, progress, summary);
        });
    // A cancelled export returns false and shows no message; a thrown error leaves this method
    // before it.
    if (done) m_prompts.message(this, exportFinishedMessage(summary));
}

namespace
{

// The targets of the single-file formats.
QStringList onlyThePath(const QString &path)
{
    return {path};
}

} // namespace

void ReportPreview::exportJpeg()
{
    runExport(
        QStringLiteral("JPEG 图像 (*.jpg *.jpeg)"), QStringLiteral("jpg"),
        [this](const QString &path) { return jpegFileNames(path, int(m_pages.size())); },
        [this](const QString &path, auto &p, ExportSummary &summary) {
            return exportReportJpeg(m_data, m_pages, m_geometry, path, p, &summary);
        });
}

void ReportPreview::exportExcel()
{
    runExport(QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"), onlyThePath,
              [this](const QString &path, auto &p, ExportSummary &summary) {
                  return exportReportXlsx(m_data, m_pages, m_geometry, path, p, &summary);
              });
}

void ReportPreview::exportHtml()
{
    runExport(QStringLiteral("HTML 网页 (*.html *.htm)"), QStringLiteral("html"), onlyThePath,
              [this](const QString &path, auto &p, ExportSummary &summary) {
                  return exportReportHtml(m_data, m_pages, path, p, &summary);
              });
}

void ReportPreview::exportPdf()
{
    runExport(QStringLiteral("PDF 文档 (*.pdf)"), QStringLiteral("pdf"), onlyThePath,
              [this](const QString &path, auto &p, ExportSummary &summary) {
                  return exportReportPdf(m_data, m_pages, m_geometry, path, p, &summary);
              });
}

void ReportPreview::print()
{
    // The default printer unless the user picks another in the dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_geometry.pageLayout());
    // The full range is preset, so the dialog offers pages 1 to the last.
    printer.setFromTo(1, int(m_pages.size()));
    printer.setPrintRange(QPrinter::AllPages);
    if (!m_printDialogs.choosePrinter(this, printer)) return;
    withProgress(QStringLiteral("正在打印…"), [&](const std::function<bool(int, int)> &progress) {
        return printReport(printer, m_data, m_pages, m_geometry, progress);
    });
}
