#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;
struct AppContext;

// The window 预算: the logged-in user's budgets of a month (this month at first) with their spending,
// a total row, and where budgets are set, changed and removed, for every month or for the chosen
// month alone.
class TFormBudget : public QDialog
{
    Q_OBJECT
public:
    enum Column { Item, Budget, Spent, Remaining, Percent, Bar, ColumnCount };

    TFormBudget(AppContext &context, QWidget *mainWindow);

    // Reads the month's budgets and the user's choice about refunds.
    void load();

    QDateEdit *dtpBudgetMonth;
    QTreeWidget *lvBudget;
    QComboBox *cbbBudgetItem;
    QLineEdit *edtBudgetAmount;
    QCheckBox *chkBudgetMonthOnly;
    QPushButton *btnBudgetSet, *btnBudgetRemove, *btnBudgetClose;
    QCheckBox *chkBudgetRefunds;

    void btnBudgetSetClick();
    void btnBudgetRemoveClick();

Q_SIGNALS:
    // A budget or the refunds' choice changed: the expense tab's label reads it again.
    void budgetsChanged();

private:
    void rowChosen();
    // The chosen month's first day, or nothing for every month, as the check box says.
    std::optional<QDate> chosenMonth() const;

    AppContext &m_context;
    bool m_placed = false;
};
