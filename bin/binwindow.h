#pragma once

#include <QDialog>

class BinModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
struct AppContext;

// The window 回收站: the logged-in user's deleted and changed entries, newest first, with their
// restore, their removal for good, and a filter by text and by the entries' dates.
class TFormBin : public QDialog
{
    Q_OBJECT
public:
    TFormBin(AppContext &context, QWidget *mainWindow);

    // Reads the user's bin into the list.
    void load();

    QLineEdit *edtFind;
    QCheckBox *chkDates;
    QDateEdit *dtpFrom, *dtpTo;
    QTreeView *lvBin;
    QLabel *lblCount;
    QPushButton *btnRestore, *btnRestoreGroup, *btnErase, *btnEmpty, *btnClose;
    BinModel *model;

    void btnRestoreClick();
    void btnRestoreGroupClick();
    void btnEraseClick();
    void btnEmptyClick();

Q_SIGNALS:
    // Entries came back: the lists that show the ledger read them again.
    void restored();

private:
    // The bin ids of the selected rows, top to bottom.
    QList<int> selectedBinIds() const;
    void applyFilter();
    void updateControls();
    void restoreRows(const QList<int> &binIds);

    AppContext &m_context;
};
