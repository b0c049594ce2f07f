#include "overview/overviewtab.h"

#include "lists/ledgerlist.h"
#include "store/dates.h"
#include "ui/actionbinding.h"
#include "ui/appcontext.h"
#include "ui/updown.h"
#include "ui/named.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

QDateEdit *datePicker(QWidget *parent, const char *name)
{
    auto *picker = named(new QDateEdit(QDate::currentDate(), parent), name);
    picker->setDisplayFormat(QLatin1String(dates::kShortPattern));
    picker->setCalendarPopup(true);
    return picker;
}

} // namespace

OverviewTab::OverviewTab(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *pnl7 = named(new QWidget(this), "pnl7");
    auto *top = new QHBoxLayout(pnl7);
    top->setContentsMargins(6, 4, 6, 4);
    lbl20 = named(new QLabel(QStringLiteral("从"), pnl7), "lbl20");
    dtp3 = datePicker(pnl7, "dtp3");
    ud3 = named(new UpDown(pnl7), "ud3");
    lbl19 = named(new QLabel(QStringLiteral("至"), pnl7), "lbl19");
    dtp4 = datePicker(pnl7, "dtp4");
    ud4 = named(new UpDown(pnl7), "ud4");
    lbl20->setBuddy(dtp3);
    lbl19->setBuddy(dtp4);
    btnTJ = named(new QPushButton(QStringLiteral("收支分析"), pnl7), "btnTJ");
    btn1 = named(new QPushButton(QStringLiteral("打印导出..."), pnl7), "btn1");
    for (QWidget *w : std::initializer_list<QWidget *>{lbl20, dtp3, ud3, lbl19, dtp4, ud4, btnTJ, btn1})
        top->addWidget(w);
    top->addStretch();

    lvDay = new LedgerList(QStringLiteral("lvDay"), dayTotalsColumns(), false);
    lvMX = new LedgerList(QStringLiteral("lvMX"), detailColumns(), true);
    lvDay->setPrompts(&m_context.prompts);
    lvMX->setPrompts(&m_context.prompts);
    spl1 = named(new QSplitter(Qt::Horizontal, this), "spl1");
    spl1->addWidget(lvDay);
    spl1->addWidget(lvMX);
    spl1->setChildrenCollapsible(false);
    spl1->setSizes({330, 450});

    actEdMX = named(new QAction(QStringLiteral("修改(&E)"), this), "actEdMX");
    actDelMX = named(new QAction(QStringLiteral("删除(&D)"), this), "actDelMX");
    actEdMX->setEnabled(false);
    actDelMX->setEnabled(false);
    pm4 = named(new QMenu(lvDay), "pm4");
    MenuItem10 = pm4->addAction(QStringLiteral("全选(&A)"));
    MenuItem10->setObjectName(QStringLiteral("MenuItem10"));
    pm3 = named(new QMenu(lvMX), "pm3");
    MenuItem3 = pm3->addAction(actEdMX->text());
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    MenuItem4 = pm3->addAction(actDelMX->text());
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    pm3->addSeparator()->setObjectName(QStringLiteral("MenuItem5"));
    MenuItem6 = pm3->addAction(QStringLiteral("全选(&A)"));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));

    auto *pnl8 = named(new QWidget(this), "pnl8");
    pnl8->setFixedHeight(34);
    auto *bottom = new QHBoxLayout(pnl8);
    bottom->setContentsMargins(6, 2, 6, 2);
    lblHeTJ = named(new QLabel(pnl8), "lblHeTJ");
    QFont totalFont(QStringLiteral("黑体"));
    totalFont.setPixelSize(16);
    lblHeTJ->setFont(totalFont);
    btnDelO1 = named(new QPushButton(actDelMX->text(), pnl8), "btnDelO1");
    btnEdO1 = named(new QPushButton(actEdMX->text(), pnl8), "btnEdO1");
    btnEdMX = named(new QPushButton(QStringLiteral("退出"), pnl8), "btnEdMX");
    bindToAction(btnDelO1, actDelMX);
    bindToAction(btnEdO1, actEdMX);
    bindToAction(MenuItem3, actEdMX);
    bindToAction(MenuItem4, actDelMX);
    bottom->addWidget(lblHeTJ);
    bottom->addStretch();
    bottom->addWidget(btnDelO1);
    bottom->addWidget(btnEdO1);
    bottom->addWidget(btnEdMX);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl7);
    layout->addWidget(spl1, 1);
    layout->addWidget(pnl8);
}
