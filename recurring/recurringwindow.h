#pragma once

#include "recurring/recurringrules.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
struct AppContext;

// The editor of one recurring rule, opened by 定期收支's 添加 and 修改; 确定 stores the rule.
class TFormRecurringRule : public QDialog
{
    Q_OBJECT
public:
    // A rule of id 0 is added, any other changed.
    TFormRecurringRule(AppContext &context, const RecurringRule &rule, QWidget *parent);

    // The rule as the fields say; refused with a message when the amount is none.
    RecurringRule rule() const;
    void btnRecurringOkClick();

    QComboBox *cbbRecurringType, *cbbRecurringItem, *cbbRecurringPeriod, *cbbRecurringWeekday;
    QLineEdit *edtRecurringAmount, *edtRecurringRemark;
    QDateEdit *dtpRecurringStart, *dtpRecurringEnd;
    QSpinBox *spnRecurringMonth, *spnRecurringDay;
    QCheckBox *chkRecurringEnd, *chkRecurringAuto;
    QPushButton *btnRecurringOk, *btnRecurringCancel;

Q_SIGNALS:
    void saved();

private:
    void fillItems();
    void updateControls();
    void takeDayFromStart();

    AppContext &m_context;
    int m_id;
    QLabel *m_lblMonth, *m_lblDay, *m_lblWeekday;
};

// The window 定期收支: the logged-in user's recurring rules, their adding, changing and removal.
class TFormRecurring : public QDialog
{
    Q_OBJECT
public:
    TFormRecurring(AppContext &context, QWidget *mainWindow);

    // Reads the user's rules into the list.
    void load();

    QTreeWidget *lvRecurring;
    QPushButton *btnRecurringAdd, *btnRecurringEdit, *btnRecurringRemove, *btnRecurringClose;

    void btnRecurringAddClick();
    void btnRecurringEditClick();
    void btnRecurringRemoveClick();
    // The editor last opened, while it is open.
    TFormRecurringRule *editor() const;

private:
    void openEditor(const RecurringRule &rule);
    void updateControls();

    AppContext &m_context;
    QList<RecurringRule> m_rules;
    QPointer<TFormRecurringRule> m_editor;
};
