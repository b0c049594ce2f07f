/*
 * Lists the user's import batches and undoes the one chosen. The constructor only builds the
 * widgets and connections; the list stays empty until load runs, and btnUndoClick calls load again
 * after each undo. Each row keeps its batch id and the number of entries the undo would remove as
 * hidden data, which btnUndoClick reads back. The window deletes itself when it finishes, which
 * includes when the session logs out.
 */
#include "import/undoimportwindow.h"

#include "base/apperror.h"
#include "import/previewmodel.h"
#include "store/importstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Column numbers of the list, in the order of the header labels set in the constructor.
enum Column { Time, File, Kind, Present, Edited };

} // namespace

TFormUndoImport::TFormUndoImport(AppContext &context, ImportStore &imports, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context), m_imports(imports)
{
    setObjectName(QStringLiteral("FormUndoImport"));
    setWindowTitle(QStringLiteral("撤销导入"));
    setAccessibleName(windowTitle());
    // Together with the deleteLater on finished, this means the dialog object is gone once it
    // closes, so no pointer to it may outlive that.
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    lvBatches = named(new QTreeWidget, "lvBatches");
    lvBatches->setAccessibleName(QStringLiteral("导入记录"));
    lvBatches->setRootIsDecorated(false);
    lvBatches->setHeaderLabels({QStringLiteral("导入时间"), QStringLiteral("文件"), QStringLiteral("类型"),
                                QStringLiteral("尚在帐目"), QStringLiteral("已修改")});
    btnUndo = named(new QPushButton(QStringLiteral("撤销这次导入")), "btnUndo");
    btnClose = named(new QPushButton(QStringLiteral("关闭")), "btnClose");
    btnUndo->setAccessibleName(btnUndo->text());
    btnClose->setAccessibleName(btnClose->text());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUndo);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvBatches, 1);
    layout->addLayout(buttons);

    connectGuarded(btnUndo, &QPushButton::clicked, this, prompts, [this] { btnUndoClick(); });
    connectGuarded(btnClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // The undo button is enabled only while some row is current.
    connectGuarded(lvBatches, &QTreeWidget::currentItemChanged, this, prompts,
                   [this] { btnUndo->setEnabled(lvBatches->currentItem() != nullptr); });
    // Logging out closes the window, since its list shows the batches of the user who was logged
    // in.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(640, 360);
}

void TFormUndoImport::load()
{
    lvBatches->clear();
    for (const BatchSummary &batch : m_imports.batches(m_context.session.userId())) {
        auto *row = new QTreeWidgetItem(lvBatches);
        row->setText(Time, batch.importedAt.toString(QStringLiteral("yyyy/M/d HH:mm")));
        row->setText(File, batch.fileName);
        row->setText(Kind, bills::kindName(billKind(batch.kind)));
        row->setText(Present, QString::number(batch.present));
        row->setText(Edited, QString::number(batch.edited));
        // The batch id rides on the Time cell and the removable count on the Present cell;
        // btnUndoClick reads both from there.
        row->setData(Time, Qt::UserRole, batch.batchId);
        // An undo keeps entries edited after the import, so the count offered is present minus
        // edited: 40 present with 3 edited asks about 37.
        row->setData(Present, Qt::UserRole, batch.present - batch.edited);
    }
    lvBatches->header()->resizeSections(QHeaderView::ResizeToContents);
    // The first batch is made current so the button is ready at once; with no batches the button
    // stays disabled.
    if (lvBatches->topLevelItemCount() > 0) lvBatches->setCurrentItem(lvBatches->topLevelItem(0));
    btnUndo->setEnabled(lvBatches->currentItem() != nullptr);
    centreOnScreen(this);
}

void TFormUndoImport::btnUndoClick()
{
    const QTreeWidgetItem *row = lvBatches->currentItem();
    if (!row) return;
    const int batchId = row->data(Time, Qt::UserRole).toInt();
    const int removable = row->data(Present, Qt::UserRole).toInt();
    if (!m_context.prompts.question(
            this, QStringLiteral("确实要撤销这次导入吗？将删除%1笔未修改过的帐目。").arg(removable)))
        return;
    const UndoResult result = m_imports.undoBatch(m_context.session.userId(), batchId);
    // Emitted before the message so that listeners learn of the changed ledger without waiting for
    // the user to dismiss it.
    Q_EMIT undone();
    QString told =
        result.kept > 0
            ? QStringLiteral("已删除%1笔帐目，保留导入后修改过的%2笔。").arg(result.removed).arg(result.kept)
            : QStringLiteral("已删除%1笔帐目。").arg(result.removed);
    // Refunds this import booked against earlier entries are not undone, and the message says so.
    if (result.refundsBooked > 0)
        told += QStringLiteral("这次导入冲减原帐目的%1笔退款不撤销，原帐目冲减前的内容在回收站里。")
                    .arg(result.refundsBooked);
    m_context.prompts.message(this, told);
    // Reloads so the list shows the store's counts as they stand after the undo.
    load();
}
