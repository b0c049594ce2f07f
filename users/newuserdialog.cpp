/*
 * Builds the new-user dialog's name and password boxes and its buttons, and creates a user when 确定
 * passes its checks. openNew() shows the dialog with every box cleared. OKBtnClick() validates the
 * input, stores either an empty text or the password's digest, signals userCreated and then closes
 * with accept(). The two password boxes start masked, and btn1 switches both between masked and
 * shown.
 */
#include "users/newuserdialog.h"

#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/dialoglayout.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "users/md5.h"
#include "users/passwordbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmNewUser::TfrmNewUser(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmNewUser"));
    setWindowTitle(QStringLiteral("新建用户"));

    lbl1 = named(new QLabel(QStringLiteral("用户名："), this), "lbl1");
    edt1 = named(new QLineEdit(this), "edt1");
    edt1->setMinimumWidth(180);
    lbl2 = named(new QLabel(QStringLiteral("密码："), this), "lbl2");
    edt2 = named(new QLineEdit(this), "edt2");
    lbl3 = named(new QLabel(QStringLiteral("再输密码："), this), "lbl3");
    edt3 = named(new QLineEdit(this), "edt3");
    lbl4 = named(new QLabel(QStringLiteral("不想设密码，则留空。"), this), "lbl4");
    // Both password boxes start masked, which matches btn1's starting caption.
    maskWithStars(edt2);
    maskWithStars(edt3);

    OKBtn = named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
    btn1 = named(new QPushButton(passwordsMaskedCaption(), this), "btn1");

    layOutFixedDialog(this, {{lbl1, edt1}, {lbl2, edt2}, {lbl3, edt3}, {nullptr, lbl4}}, {btn1},
                      {OKBtn, CancelBtn});
    // Tab moves through the three boxes before reaching the buttons, and the show-password button
    // comes last.
    setTabChain({edt1, edt2, edt3, OKBtn, CancelBtn, btn1});

    // Every click handler goes through connectGuarded with the shared prompts, rather than being
    // connected directly.
    connectGuarded(OKBtn, &QPushButton::clicked, this, m_context.prompts, [this] { OKBtnClick(); });
    connectGuarded(CancelBtn, &QPushButton::clicked, this, m_context.prompts, [this] { CancelBtnClick(); });
    connectGuarded(btn1, &QPushButton::clicked, this, m_context.prompts, [this] { btn1Click(); });
}

void TfrmNewUser::openNew()
{
    // The dialog is brought to the front first, and its boxes are emptied while it is showing.
    showInFront(this);
    setWindowTitle(QStringLiteral("新建用户"));
    edt1->clear();
    edt2->clear();
    // The second box too: kept from the last use, "(√)显示密码" would show the last person's
    // password to the next one.
    edt3->clear();
    edt1->setFocus();
}

void TfrmNewUser::OKBtnClick()
{
    const QString name = edt1->text();
    // An empty name stops here, and focus goes back to the name box.
    if (name.isEmpty()) {
        m_context.prompts.message(this, QStringLiteral("未填写用户名"));
        edt1->setFocus();
        return;
    }
    const QString password = edt2->text();
    // The two password boxes must match exactly. Two empty boxes pass, which means a user with no
    // password.
    if (password != edt3->text()) {
        m_context.prompts.message(this, QStringLiteral("两次输入的密码不一样"));
        edt2->setFocus();
        return;
    }
    // A user without password keeps the empty text, not the digest of the empty password.
    m_context.store.addUser(name, password.isEmpty() ? QString(QLatin1String("")) : PasswordDigest(password));
    // The signal goes out before the confirmation is shown. accept() runs only after the message,
    // so the dialog closes last.
    Q_EMIT userCreated();
    m_context.prompts.message(this, QStringLiteral("用户创建完成"));
    accept();
}

void TfrmNewUser::CancelBtnClick()
{
    reject();
}

void TfrmNewUser::btn1Click()
{
    togglePasswordsShown(btn1, {edt2, edt3});
}
