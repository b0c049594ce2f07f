#include "journal/entrytab.h"

#include "journal/ledgerlist.h"
#include "store/dates.h"
#include "ui/appcontext.h"
#include "ui/updown.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TabNames {
    const char *dtp, *ud, *cbb, *btnItem, *lvItem, *btnEdIt, *edt, *edtExp, *btnAdd;
    const char *lv, *pm, *lblHe, *btnDel, *btnEd, *btnExit;
    const char *actAdd, *actDel, *actEd, *menuEdit, *menuDelete, *menuSeparator, *menuSelectAll;
    int firstHint, firstLabel;
    const char *totalCaption;
    const char *hints[5];
};

const TabNames kIncome = {
    "dtp2", "ud2", "cbb2", "btnItemIn", "lvItemIn", "btnEdInIt", "edt2", "edtExp2", "btnAddIn",
    "lv2", "pm2", "lblHe2", "btnDelO", "btnEdO", "btnEdI",
    "actAddIn", "actDelI", "actEdI", "MenuItem2", "MenuItem1", "N3", "A1",
    10, 15, "收入合计：",
    {"第一步：选择日期，如“2000/1/1”。", "第二步：填写项目，如“亲属赠与金”。", "第三步：填写金额，如“288.8”。",
     "第四步：填写备注，如“丈母娘给的”。", "第五步：确认无误，点“添加”。"},
};

const TabNames kExpense = {
    "dtp1", "ud1", "cbb1", "btnItemOut", "lvItemOut", "btnEdOutIt", "edt1", "edtExp1", "btnAdd",
    "lv1", "pm1", "lblHe1", "btnDel1", "btnEd1", "btnEdI1",
    "actAddOut", "actDelO", "actEdO", "E1", "D1", "N2", "N1",
    1, 6, "支出合计：",
    {"第一步：选择日期，如“2000/1/1”。", "第二步：填写项目，如“书籍及音像”。", "第三步：填写金额，如“20.5”。",
     "第四步：填写备注，如“读者合订本”。", "第五步：确认无误，点“添加”。"},
};

template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString tr8(const char *text) { return QString::fromUtf8(text); }

} // namespace

EntryTab::EntryTab(RecordType type, AppContext &context, const int &currentUser, QWidget *parent)
    : QWidget(parent), m_type(type), m_context(context), m_currentUser(currentUser)
{
    const TabNames &n = type == Income ? kIncome : kExpense;

    // The entry panel: fixed positions, as the item picker is laid over it at fixed coordinates.
    auto *panel = new QWidget(this);
    panel->setObjectName(type == Income ? QStringLiteral("pnlIn") : QStringLiteral("pnlOut"));
    panel->setFixedHeight(140);

    const char *labelTexts[4] = {"日期：", "项目：", "金额：", "备注："};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(tr8(labelTexts[i]), panel);
        label->setObjectName(QStringLiteral("lbl%1").arg(n.firstLabel + i));
        label->setGeometry(4, 8 + 25 * i, 36, 21);
        fieldLabels.append(label);
    }

    dtp = named(new QDateEdit(QDate::currentDate(), panel), n.dtp);
    dtp->setDisplayFormat(QLatin1String(dates::kShortPattern));
    dtp->setCalendarPopup(true);
    dtp->setFocusPolicy(Qt::ClickFocus);
    dtp->setGeometry(39, 5, 150, 22);
    ud = named(new UpDown(panel), n.ud);
    ud->setGeometry(191, 5, 40, 22);

    cbb = named(new QComboBox(panel), n.cbb);
    cbb->setEditable(true);
    cbb->setInsertPolicy(QComboBox::NoInsert);
    cbb->setGeometry(39, 30, 235, 22);
    btnItem = named(new QPushButton(QStringLiteral("..."), cbb), n.btnItem);
    btnItem->setFocusPolicy(Qt::NoFocus);
    btnItem->setAccessibleName(QStringLiteral("选择项目"));
    btnItem->setGeometry(235 - 22, 1, 21, 20);
    btnEdIt = named(new QPushButton(QStringLiteral("可选项"), panel), n.btnEdIt);
    btnEdIt->setFocusPolicy(Qt::NoFocus);
    btnEdIt->setGeometry(278, 30, 60, 22);

    edt = named(new QLineEdit(panel), n.edt);
    edt->setGeometry(39, 55, 235, 22);
    edtExp = named(new QLineEdit(panel), n.edtExp);
    edtExp->setGeometry(39, 80, 235, 22);

    actAdd = named(new QAction(QStringLiteral("添加(&A)"), this), n.actAdd);
    actAdd->setEnabled(false);
    btnAdd = named(new QPushButton(panel), n.btnAdd);
    btnAdd->setText(actAdd->text());
    btnAdd->setEnabled(false);
    btnAdd->setFocusPolicy(Qt::NoFocus);
    btnAdd->setGeometry(194, 107, 80, 26);
    connect(actAdd, &QAction::changed, btnAdd, [this] { btnAdd->setEnabled(actAdd->isEnabled()); });
    connect(btnAdd, &QPushButton::clicked, actAdd, &QAction::trigger);

    for (int i = 0; i < 5; ++i) {
        auto *hint = new QLabel(tr8(n.hints[i]), panel);
        hint->setObjectName(QStringLiteral("lbl%1").arg(n.firstHint + i));
        hint->setStyleSheet(QStringLiteral("color: black"));
        hint->setGeometry(350, 8 + 25 * i, 300, 21);
        hints.append(hint);
    }
    for (int i = 0; i < 4; ++i)
        fieldLabels[i]->setBuddy(QList<QWidget *>{dtp, cbb, edt, edtExp}[i]);
    setTabOrder(cbb, edt);
    setTabOrder(edt, edtExp);

    lv = new LedgerList(QLatin1String(n.lv),
                        {{QString(), 21, Qt::AlignLeft},
                         {QStringLiteral("日期"), 80, Qt::AlignHCenter},
                         {QStringLiteral("项目"), 150, Qt::AlignHCenter},
                         {QStringLiteral("金额"), 100, Qt::AlignRight},
                         {QStringLiteral("备注"), 0, Qt::AlignLeft}},
                        true, this);

    actEd = named(new QAction(QStringLiteral("修改(&E)"), this), n.actEd);
    actDel = named(new QAction(QStringLiteral("删除(&D)"), this), n.actDel);
    actEd->setEnabled(false);
    actDel->setEnabled(false);
    pm = named(new QMenu(lv), n.pm);
    menuEdit = pm->addAction(actEd->text());
    menuEdit->setObjectName(QLatin1String(n.menuEdit));
    menuDelete = pm->addAction(actDel->text());
    menuDelete->setObjectName(QLatin1String(n.menuDelete));
    menuSeparator = pm->addSeparator();
    menuSeparator->setObjectName(QLatin1String(n.menuSeparator));
    menuSelectAll = pm->addAction(QStringLiteral("全选(&A)"));
    menuSelectAll->setObjectName(QLatin1String(n.menuSelectAll));

    // Bottom band: totals at the left, delete, edit and exit at the right.
    auto *band = new QWidget(this);
    band->setFixedHeight(34);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(6, 2, 6, 2);
    lblHe = named(new QLabel(tr8(n.totalCaption), band), n.lblHe);
    QFont totalFont(QStringLiteral("黑体"));
    totalFont.setPixelSize(21);
    lblHe->setFont(totalFont);
    btnDel = named(new QPushButton(actDel->text(), band), n.btnDel);
    btnEd = named(new QPushButton(actEd->text(), band), n.btnEd);
    btnExit = named(new QPushButton(QStringLiteral("退出"), band), n.btnExit);
    for (QPushButton *b : {btnDel, btnEd})
        b->setFocusPolicy(Qt::NoFocus);
    btnDel->setEnabled(false);
    btnEd->setEnabled(false);
    connect(actDel, &QAction::changed, btnDel, [this] { btnDel->setEnabled(actDel->isEnabled()); });
    connect(actEd, &QAction::changed, btnEd, [this] { btnEd->setEnabled(actEd->isEnabled()); });
    connect(btnDel, &QPushButton::clicked, actDel, &QAction::trigger);
    connect(btnEd, &QPushButton::clicked, actEd, &QAction::trigger);
    bandLayout->addWidget(lblHe);
    bandLayout->addStretch();
    bandLayout->addWidget(btnDel);
    bandLayout->addWidget(btnEd);
    bandLayout->addWidget(btnExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(lv, 1);
    layout->addWidget(band);

    // The item picker lies over the panel and the list, right under the item box.
    lvItem = named(new QListWidget(this), n.lvItem);
    lvItem->setGeometry(39, 52, 235, 3);
    lvItem->setFrameShape(QFrame::Box);
    lvItem->setMouseTracking(true);
    lvItem->setIconSize(QSize(1, 20));
    lvItem->hide();
}

void EntryTab::setItems(const QStringList &items)
{
    cbb->clear();
    cbb->clearEditText();
    cbb->addItems(items);
    cbb->setCurrentIndex(-1);
    cbb->clearEditText();
    lvItem->clear();
    for (const QString &item : items) {
        auto *row = new QListWidgetItem(item, lvItem);
        row->setSizeHint(QSize(214, 20));
    }
}

void EntryTab::load() {}
