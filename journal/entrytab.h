#pragma once

#include <QWidget>

#include "store/ledgerstore.h"

class LedgerList;
struct LedgerRow;
class QAction;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TFormEdList;
class UpDown;
struct AppContext;

// The income tab and the expense tab are mirror images: one class, instantiated once per record
// type, whose controls carry that tab's names.
class EntryTab : public QWidget
{
    Q_OBJECT
public:
    // editDialog: where the tab's entries are changed.
    EntryTab(RecordType type, AppContext &context, TFormEdList &editDialog, QWidget *parent = nullptr);
    ~EntryTab() override;

    RecordType recordType() const { return m_type; }

    // The controls, under the names the rest of the program knows them by.
    QDateEdit *dtp;
    UpDown *ud;
    QComboBox *cbb;
    QPushButton *btnItem;
    QListWidget *lvItem;
    QPushButton *btnEdIt;
    QLineEdit *edt;
    QLineEdit *edtExp;
    QPushButton *btnAdd;
    QList<QLabel *> hints;
    QList<QLabel *> fieldLabels;
    LedgerList *lv;
    QMenu *pm;
    QLabel *lblHe;
    QPushButton *btnDel;
    QPushButton *btnEd;
    QPushButton *btnExit;
    QAction *actAdd;
    QAction *actDel;
    QAction *actEd;
    QAction *menuEdit;
    QAction *menuDelete;
    QAction *menuSeparator;
    QAction *menuSelectAll;

    // Fills the item box and the item picker with the tab's category list, in list order.
    void setItems(const QStringList &items);
    // Loads the day list: the current user's entries of this tab's type on the picker's day. When
    // the ledger cannot be read the list is emptied, so that it never shows another day's rows
    // under this date, and the error says why.
    void load();

    // The tab's operations and handlers; the main window forwards its names for both tabs here.
    void actAddExecute(); // actAddInExecute / actAddOutExecute
    void actHeExecute();  // actHe2Execute / actHe1Execute
    void actDelExecute(); // actDelIExecute / actDelOExecute
    void actEdExecute();  // actEdIExecute / actEdOExecute
    void udClick(int direction);
    void btnItemClick();
    void lvItemMouseDown(const QPoint &position);
    void lvItemExit();
    void lvChange();
    void lvContextPopup(const QPoint &position);
    void lvDblClick();
    void selectAllClick(); // A1Click / N1Click
    // The add action is enabled exactly when the item and the amount are both non-empty.
    void updateAddCondition();
    // Shows widget in the bottom band, right of the total, which keeps its own text.
    void placeBesideTotal(QWidget *widget);

Q_SIGNALS:
    // The day's rows changed: loaded, added to, deleted from or edited.
    void entriesChanged();
    // The entry was added through this tab (after the rows and the total show it).
    void entryAdded(const Entry &entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The keyboard flow; true when the key was consumed.
    bool entryKeyPress(QObject *watched, QKeyEvent *event);
    // The list shows these rows with plain captions; the total and the actions follow.
    void showRows(QList<LedgerRow> rows);

    RecordType m_type;
    QHBoxLayout *m_band = nullptr;
    AppContext &m_context;
    TFormEdList &m_editDialog;
};
