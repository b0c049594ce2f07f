#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

class LedgerList;
class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class TFormEdList;
class TFormGP;
class UpDown;
struct AppContext;
struct LedgerRow;

// The period overview: day sums of a date range, the entries of the chosen days, the totals.
class OverviewTab : public QWidget
{
    Q_OBJECT
public:
    // The windows this tab opens: the entry edit dialog and the pie charts.
    OverviewTab(AppContext &context, TFormEdList &editDialog, TFormGP &charts, QWidget *parent = nullptr);
    ~OverviewTab() override;

    QLabel *lbl20, *lbl19;
    QDateEdit *dtp3, *dtp4;
    UpDown *ud3, *ud4;
    QPushButton *btnTJ, *btnTrend, *btn1;
    LedgerList *lvDay;
    QSplitter *spl1;
    LedgerList *lvMX;
    QMenu *pm4, *pm3;
    QAction *MenuItem10, *MenuItem3, *MenuItem4, *MenuItem6;
    QLabel *lblHeTJ;
    QPushButton *btnDelO1, *btnEdO1, *btnEdMX;
    QAction *actDelMX, *actEdMX;

    // Entering the tab: the day totals rebuilt, then the details (empty, as no day is selected).
    void enter();
    // Rebuilds lvDay from the range (one row per day with entries, plain captions, nothing
    // selected), then the label. When the ledger cannot be read the list is emptied, so that it
    // never shows another range's days, and the error says why.
    void actLoadDayTJExecute();
    // Rebuilds lvMX from the days selected in lvDay, reading only those days; emptied when the
    // ledger cannot be read.
    void actLoadDayMXExecute();
    // Recomputes the sums of the existing lvDay rows in place; rows, order, selection and captions stay.
    void actReDayTJExecute();
    // The totals label from every lvDay row, selected or not.
    void actHeDayExecute();
    void actDelMXExecute();
    void actEdMXExecute();
    void lvMXChange();
    // A change of lvDay's selection: the details follow once the selection has settled, so that a
    // select-all or a sweep of the mouse rebuilds them once, not once per day.
    void lvDaySelectItem();
    void lvMXDblClick();
    void MenuItem10Click();
    void MenuItem6Click();
    void ud3Click(int direction);
    void ud4Click(int direction);
    void btnTJClick();
    // 收支趋势: asks for the trend window of the range; whoever made the tab opens it.
    void btnTrendClick();
    void btn1Click();

    // Shows the one day with its entry selected in the details, as a user would choose them: both
    // pickers on the day, the day's row selected. An entry no longer there leaves the details
    // without a selection.
    void showDayEntry(QDate day, int entryId);

    // True while a rebuild of the details waits for the selection to settle.
    bool detailsPending() const;

Q_SIGNALS:
    // The trend window of [from, to] is wanted.
    void trendRequested(QDate from, QDate to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Steps a picker by a day without its own change handler, then rebuilds the days once.
    void stepDate(QDateEdit *picker, int direction);
    // Runs a waiting rebuild of the details now, so that it reads the selection it was made for.
    void flushPendingDetails();
    // Everything of the logged-out user goes: both lists and the totals.
    void dropUserData();
    // Puts the totals on as many lines as the label's width needs, and the panel's height to match.
    void fitTotals();

    AppContext &m_context;
    TFormEdList &m_editDialog;
    TFormGP &m_charts;
    QTimer *m_detailsTimer;
    QWidget *m_totalsPanel;
    // The totals label's text on one line, whatever lines it is shown on.
    QString m_totalsText;
    // Set while this tab itself refills lvDay: that is no user's choice of days.
    bool m_fillingDays = false;
};
