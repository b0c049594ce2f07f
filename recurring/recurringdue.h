#pragma once

#include "recurring/recurringstore.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct AppContext;

// 修改后记入: one due date's entry as the user changes it before it is posted.
class TFormRecurringPost : public QDialog
{
    Q_OBJECT
public:
    TFormRecurringPost(AppContext &context, const DueOccurrence &occurrence, QWidget *parent);

    // The fields' entry; refused with a message when the amount is none.
    PostedContent content() const;

    QDateEdit *dtpDueDate;
    QComboBox *cbbDueItem;
    QLineEdit *edtDueAmount, *edtDueRemark;
    QPushButton *btnDueOk, *btnDueCancel;

Q_SIGNALS:
    // 记入 was clicked: the caller posts the content, and closes the dialog when that worked.
    void postRequested(const PostedContent &content);
};

// After a login: the due dates of the user's rules, each to be posted as it is (记入), posted after
// a change (修改后记入) or skipped (跳过); those of rules marked 自动记入 are listed as done. A date
// left undecided is offered again at the next login.
class TFormRecurringDue : public QDialog
{
    Q_OBJECT
public:
    TFormRecurringDue(AppContext &context, QWidget *mainWindow);

    void setOccurrences(const QList<DueOccurrence> &due, const QList<DueOccurrence> &autoPosted);

    QLabel *lblRecurringDue;
    QTreeWidget *lvRecurringDue;
    QPushButton *btnDuePost, *btnDuePostEdited, *btnDueSkip, *btnDueClose;

    void btnDuePostClick();
    void btnDuePostEditedClick();
    void btnDueSkipClick();
    // The 修改后记入 dialog, while it is open.
    TFormRecurringPost *postDialog() const;

Q_SIGNALS:
    // Entries were posted: the lists that show the ledger read them again.
    void posted();

private:
    enum class State { Due, Posted, AutoPosted, Skipped, DecidedElsewhere };
    struct Row {
        DueOccurrence occurrence;
        State state;
    };
    // The rows selected that are still due, top to bottom.
    QList<int> selectedDue() const;
    void setState(int row, State state);
    void updateControls();

    AppContext &m_context;
    QList<Row> m_rows;
    QPointer<TFormRecurringPost> m_postDialog;
};
