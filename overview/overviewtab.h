#pragma once

#include <QWidget>

class LedgerList;
class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class UpDown;
struct AppContext;

// The period overview: day sums of a date range, the entries of the chosen days, the totals.
class OverviewTab : public QWidget
{
    Q_OBJECT
public:
    OverviewTab(AppContext &context, QWidget *parent = nullptr);

    QLabel *lbl20, *lbl19;
    QDateEdit *dtp3, *dtp4;
    UpDown *ud3, *ud4;
    QPushButton *btnTJ, *btn1;
    LedgerList *lvDay;
    QSplitter *spl1;
    LedgerList *lvMX;
    QMenu *pm4, *pm3;
    QAction *MenuItem10, *MenuItem3, *MenuItem4, *MenuItem6;
    QLabel *lblHeTJ;
    QPushButton *btnDelO1, *btnEdO1, *btnEdMX;
    QAction *actDelMX, *actEdMX;

private:
    AppContext &m_context;
};
