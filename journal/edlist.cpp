/*
 * Builds the entry edit dialog's widgets: a disabled date field, item and amount fields, and a
 * remark box, each the buddy of its label. They form a label/field grid beside a column holding
 * the save and cancel buttons. Tab moves from item to amount to remark. The window stays on top at
 * a fixed size of at least 420 by 220.
 */
#include "journal/edlist.h"

#include "ui/appcontext.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormEdList::TFormEdList(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormEdList"));
    setWindowTitle(QStringLiteral("修改"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lbl1 = new QLabel(QStringLiteral("日期："), this);
    lbl2 = new QLabel(QStringLiteral("项目："), this);
    lbl3 = new QLabel(QStringLiteral("金额："), this);
    lbl4 = new QLabel(QStringLiteral("备注："), this);
    edt1 = new QLineEdit(this);
    // Disabled, so the date is shown but cannot be changed, and the field drops out of the tab
    // chain.
    edt1->setEnabled(false);
    edt2 = new QLineEdit(this);
    edt3 = new QLineEdit(this);
    mmo1 = new QPlainTextEdit(this);
    // Tab moves the focus out of the remark box instead of typing a tab character.
    mmo1->setTabChangesFocus(true);
    btn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    btn2 = new QPushButton(QStringLiteral("取消(C)"), this);
    // Object names match the member names, so findChild can reach each widget by name.
    const QList<std::pair<QWidget *, const char *>> names = {
        {lbl1, "lbl1"}, {lbl2, "lbl2"}, {lbl3, "lbl3"}, {lbl4, "lbl4"}, {edt1, "edt1"},
        {edt2, "edt2"}, {edt3, "edt3"}, {mmo1, "mmo1"}, {btn1, "btn1"}, {btn2, "btn2"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    lbl1->setBuddy(edt1);
    lbl2->setBuddy(edt2);
    lbl3->setBuddy(edt3);
    lbl4->setBuddy(mmo1);
    for (QPushButton *b : {btn1, btn2}) {
        // Neither button takes focus or acts as the auto-default button, so Enter in a field does
        // not press one.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }

    auto *grid = new QGridLayout;
    grid->addWidget(lbl1, 0, 0);
    grid->addWidget(edt1, 0, 1);
    grid->addWidget(lbl2, 1, 0);
    grid->addWidget(edt2, 1, 1);
    grid->addWidget(lbl3, 2, 0);
    grid->addWidget(edt3, 2, 1);
    grid->addWidget(lbl4, 3, 0, Qt::AlignTop);
    grid->addWidget(mmo1, 3, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    setTabOrder(edt2, edt3);
    setTabOrder(edt3, mmo1);
    resize(420, 220);
    setFixedSize(sizeHint().expandedTo(QSize(420, 220)));
}

void TFormEdList::openEntry(QWidget *, const EditRequest &request) { m_request = request; }
