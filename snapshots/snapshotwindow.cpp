/*
 * A modal window that lists the automatic backups and edits their settings. load() must be called
 * after construction to fill it: it builds a fresh Snapshotter, then copies its settings and its
 * newest-first list of snapshots into the fields and rows. Saving writes the settings to the ini
 * file and loads again, so the list follows a changed folder. Restoring only emits
 * restoreRequested with the chosen file's path; the main window does the rest.
 */
#include "snapshots/snapshotwindow.h"

#include "base/apperror.h"
#include "snapshots/snapshotactions.h"
#include "snapshots/snapshotter.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// Indexes of the four header columns, in the order of the labels set below; the Time column also
// carries each row's path.
enum Column { Time, Reason, Size, Entries };

} // namespace

TFormSnapshots::TFormSnapshots(AppContext &context, QWidget *mainWindow)
    : QDialog(mainWindow), m_context(context)
{
    setObjectName(QStringLiteral("FormSnapshots"));
    setWindowTitle(QStringLiteral("自动备份"));
    setAccessibleName(windowTitle());
    // The window deletes itself once it closes, so callers must not keep its pointer past that
    // point.
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    lvSnapshots = named(new QTreeWidget, "lvSnapshots");
    lvSnapshots->setAccessibleName(QStringLiteral("自动备份列表"));
    lvSnapshots->setRootIsDecorated(false);
    lvSnapshots->setHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("原因"), QStringLiteral("大小"), QStringLiteral("帐目数")});
    btnRestoreSnapshot = named(new QPushButton(QStringLiteral("恢复此备份")), "btnRestoreSnapshot");
    btnOpenFolder = named(new QPushButton(QStringLiteral("打开所在文件夹")), "btnOpenFolder");
    btnChooseFolder = named(new QPushButton(QStringLiteral("选择...")), "btnChooseFolder");
    btnChooseFolder->setAccessibleName(QStringLiteral("选择备份文件夹"));
    btnSaveSettings = named(new QPushButton(QStringLiteral("保存设置")), "btnSaveSettings");
    btnClose = named(new QPushButton(QStringLiteral("关闭")), "btnClose");
    // btnChooseFolder is left out because its accessible name was set above, and this loop would
    // overwrite it with the bare button text.
    for (QPushButton *button : {btnRestoreSnapshot, btnOpenFolder, btnSaveSettings, btnClose})
        button->setAccessibleName(button->text());
    chkDaily = named(new QCheckBox(QStringLiteral("每天第一次启动时自动备份")), "chkDaily");
    chkDaily->setAccessibleName(chkDaily->text());
    edtFolder = named(new QLineEdit, "edtFolder");
    edtFolder->setAccessibleName(QStringLiteral("备份文件夹"));
    edtFolder->setPlaceholderText(QStringLiteral("空着：帐本旁边的 backups 文件夹"));
    auto *lblFolder = buddyLabel(QStringLiteral("备份文件夹(&F)："), "lblFolder", edtFolder);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRestoreSnapshot);
    buttons->addWidget(btnOpenFolder);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *settings = new QFormLayout;
    settings->addRow(chkDaily);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnChooseFolder);
    settings->addRow(lblFolder, folderRow);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(btnSaveSettings);
    settings->addRow(saveRow);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvSnapshots, 1);
    layout->addLayout(buttons);
    layout->addLayout(settings);

    connectGuarded(btnRestoreSnapshot, &QPushButton::clicked, this, prompts,
                   [this] { btnRestoreSnapshotClick(); });
    connectGuarded(btnOpenFolder, &QPushButton::clicked, this, prompts, [this] { btnOpenFolderClick(); });
    connectGuarded(btnChooseFolder, &QPushButton::clicked, this, prompts, [this] { btnChooseFolderClick(); });
    connectGuarded(btnSaveSettings, &QPushButton::clicked, this, prompts, [this] { btnSaveSettingsClick(); });
    connectGuarded(btnClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    // Restoring needs a chosen row, so the button follows the current item.
    connectGuarded(lvSnapshots, &QTreeWidget::currentItemChanged, this, prompts,
                   [this] { btnRestoreSnapshot->setEnabled(lvSnapshots->currentItem() != nullptr); });
    // Logging out closes the window rather than leaving it open for the next user.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(600, 420);
}

void TFormSnapshots::load()
{
    // A new Snapshotter reads the ini file again, so settings just saved show here. Its folder()
    // is resolved: empty means "backups" in the program folder, and a relative path is taken from
    // the program folder.
    const snapshots::Snapshotter snapshotter(m_context.dir, snapshotClock());
    m_folder = snapshotter.folder();
    chkDaily->setChecked(snapshotter.settings().daily);
    edtFolder->setText(snapshotter.settings().folder);
    lvSnapshots->clear();
    // Sizes use 1024-based units with one decimal, so 1536 bytes show as 1.5 of a kilobyte unit.
    const QLocale locale(QLocale::Chinese, QLocale::China);
    for (const snapshots::SnapshotFile &file : snapshotter.list()) {
        auto *row = new QTreeWidgetItem(lvSnapshots);
        row->setText(Time, file.time.toString(QStringLiteral("yyyy/M/d HH:mm:ss")));
        row->setText(Reason, snapshots::reasonText(file.reason));
        row->setText(Size, locale.formattedDataSize(file.bytes, 1, QLocale::DataSizeTraditionalFormat));
        // entries is -1 when the counts file has no line for the snapshot, and a dash is shown
        // instead.
        row->setText(Entries, file.entries >= 0 ? QString::number(file.entries) : QStringLiteral("—"));
        row->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(Entries, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(Time, Qt::UserRole, file.path);
    }
    lvSnapshots->header()->resizeSections(QHeaderView::ResizeToContents);
    // list() sorts newest first, so the first row selected is the latest snapshot.
    if (lvSnapshots->topLevelItemCount() > 0) lvSnapshots->setCurrentItem(lvSnapshots->topLevelItem(0));
    btnRestoreSnapshot->setEnabled(lvSnapshots->currentItem() != nullptr);
    centreOnScreen(this);
}

void TFormSnapshots::btnRestoreSnapshotClick()
{
    const QTreeWidgetItem *row = lvSnapshots->currentItem();
    if (!row) return;
    // Only the path leaves the window. The user is asked about the restore elsewhere, before
    // anything is restored.
    Q_EMIT restoreRequested(row->data(Time, Qt::UserRole).toString());
}

void TFormSnapshots::btnOpenFolderClick()
{
    // The folder is created only when a snapshot is first taken, so before that there is nothing
    // to open.
    if (!QFileInfo(m_folder).isDir())
        throw AppError(QStringLiteral("文件夹“%1”还不存在：第一次自动备份时才会创建。")
                           .arg(QDir::toNativeSeparators(m_folder)));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder)))
        throw AppError(QStringLiteral("无法打开文件夹“%1”。").arg(QDir::toNativeSeparators(m_folder)));
}

void TFormSnapshots::btnChooseFolderClick()
{
    const QString chosen = m_context.prompts.folderName(this);
    if (!chosen.isEmpty()) edtFolder->setText(QDir::toNativeSeparators(chosen));
}

void TFormSnapshots::btnSaveSettingsClick()
{
    const QString folder = edtFolder->text().trimmed();
    // An empty field is allowed and means the default folder. A relative path is refused because
    // the Snapshotter would resolve it against the program folder, not the folder the user means.
    if (!folder.isEmpty() && QDir::isRelativePath(folder))
        throw AppError(QStringLiteral("请输入完整的文件夹路径，例如 /media/移动硬盘/青禾备份。"));
    // If the file cannot be written, writeSettings throws, and neither the reload nor the
    // confirmation happens.
    snapshots::writeSettings(m_context.iniPath(), {chkDaily->isChecked(), folder});
    // Reloading re-reads the settings as they were saved and lists the snapshots of the folder
    // that now applies.
    load();
    m_context.prompts.message(this, QStringLiteral("设置已保存"));
}
