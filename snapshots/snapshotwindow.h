#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct AppContext;

// The window 自动备份: the automatic backups with their time, reason, size and the entries counted
// at their check; the restore of one, its folder opened, and the settings (the daily one on or
// off, the folder).
class TFormSnapshots : public QDialog
{
    Q_OBJECT
public:
    TFormSnapshots(AppContext &context, QWidget *mainWindow);

    // Reads the settings and the folder into the window.
    void load();

    QTreeWidget *lvSnapshots;
    QPushButton *btnRestoreSnapshot, *btnOpenFolder, *btnChooseFolder, *btnSaveSettings, *btnClose;
    QCheckBox *chkDaily;
    QLineEdit *edtFolder;

    void btnRestoreSnapshotClick();
    void btnOpenFolderClick();
    void btnChooseFolderClick();
    void btnSaveSettingsClick();

Q_SIGNALS:
    // The user chose to restore this file and has not yet been asked: the main window runs the
    // program's restore with it.
    void restoreRequested(const QString &path);

private:
    AppContext &m_context;
    QString m_folder;
};
