#pragma once

#include <QDialog>

class ImportStore;
class QPushButton;
class QTreeWidget;
struct AppContext;

// The window 撤销导入: the user's imports, and the undo of one of them.
class TFormUndoImport : public QDialog
{
    Q_OBJECT
public:
    TFormUndoImport(AppContext &context, ImportStore &imports, QWidget *mainWindow);

    // Reads the user's imports into the list.
    void load();

    QTreeWidget *lvBatches;
    QPushButton *btnUndo, *btnClose;

    void btnUndoClick();

Q_SIGNALS:
    // Entries were removed: the lists that show the ledger read it again.
    void undone();

private:
    AppContext &m_context;
    ImportStore &m_imports;
};
