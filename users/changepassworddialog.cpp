/*
 * The change-password dialog checks the old password against the logged-in user's stored digest
 * and stores a digest of the new one. Its boxes are emptied each time it is shown, and again at
 * log-out, when the dialog is also rejected. All three buttons and the loggingOut signal run
 * through connectGuarded, so a store error becomes a message instead of escaping.
 */
#include "users/changepassworddialog.h"

#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/dialoglayout.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "users/md5.h"
#include "users/passwordbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSetPassForm::TSetPassForm(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("SetPassForm"));
    setWindowTitle(QStringLiteral("修改密码"));
    // The dialog stays above the main window, since it is shown without waiting.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    lbl1 = named(new QLabel(QStringLiteral("老密码："), this), "lbl1");
    edtOld = named(new QLineEdit(this), "edtOld");
    edtOld->setMinimumWidth(180);
    lbl4 = named(new QLabel(QStringLiteral("（无密码或不设密码则留空）"), this), "lbl4");
    lbl2 = named(new QLabel(QStringLiteral("新密码："), this), "lbl2");
    edtNew1 = named(new QLineEdit(this), "edtNew1");
    lbl3 = named(new QLabel(QStringLiteral("再输新密码："), this), "lbl3");
    edtNew2 = named(new QLineEdit(this), "edtNew2");
    for (QLineEdit *box : {edtOld, edtNew1, edtNew2})
        maskWithStars(box);

    OKBtn = named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
    btnShowPass = named(new QPushButton(passwordsMaskedCaption(), this), "btnShowPass");

    // The row without a label puts the hint lbl4 directly under the old-password box.
    layOutFixedDialog(this, {{lbl1, edtOld}, {nullptr, lbl4}, {lbl2, edtNew1}, {lbl3, edtNew2}},
                      {btnShowPass}, {OKBtn, CancelBtn});
    setTabChain({OKBtn, CancelBtn, edtOld, btnShowPass, edtNew1, edtNew2});

    connectGuarded(OKBtn, &QPushButton::clicked, this, m_context.prompts, [this] { OKBtnClick(); });
    connectGuarded(CancelBtn, &QPushButton::clicked, this, m_context.prompts, [this] { CancelBtnClick(); });
    connectGuarded(btnShowPass, &QPushButton::clicked, this, m_context.prompts,
                   [this] { btnShowPassClick(); });
    // The next user must find neither this dialog nor what the last one typed into it.
    connectGuarded(&m_context.session, &Session::loggingOut, this, m_context.prompts,
                   [this] { closeForLogOut(); });
}

void TSetPassForm::showForCurrentUser()
{
    // The dialog is shown first and then cleared, so a reopened dialog never keeps text from its
    // last use. The focus goes to the old-password box.
    showInFront(this);
    edtOld->clear();
    edtNew1->clear();
    edtNew2->clear();
    edtOld->setFocus();
}

void TSetPassForm::closeForLogOut()
{
    edtOld->clear();
    edtNew1->clear();
    edtNew2->clear();
    // The boxes are emptied before the dialog is hidden, so nothing typed carries over to the next
    // user.
    reject();
}

void TSetPassForm::OKBtnClick()
{
    const QString old = edtOld->text();
    const QString new1 = edtNew1->text();
    const QString new2 = edtNew2->text();
    // If all three boxes are equal (all empty, or all "abc"), nothing is checked or written, and
    // the dialog just closes.
    if (old == new1 && old == new2) {
        close();
        return;
    }
    const int userId = m_context.session.userId();
    // A user missing from the store is reported the same way as a wrong old password.
    const std::optional<User> user = m_context.store.user(userId);
    if (!user || !PasswordMatches(user->pass, old)) {
        m_context.prompts.message(this, QStringLiteral("老密码错误"));
        edtOld->setFocus();
        return;
    }
    // The old password is checked before the two new entries are compared, so a wrong old password
    // is reported first.
    if (new1 != new2) {
        m_context.prompts.message(this, QStringLiteral("两次输入的新密码必须一样"));
        return;
    }
    // An empty new password is digested like any other, so the row never says "no password" again.
    m_context.store.setPass(userId, PasswordDigest(new1));
    m_context.prompts.message(this, QStringLiteral("修改密码完成"));
    close();
}

void TSetPassForm::CancelBtnClick()
{
    // Cancel only rejects the dialog and never touches the store.
    reject();
}

void TSetPassForm::btnShowPassClick()
{
    togglePasswordsShown(btnShowPass, {edtNew1, edtOld, edtNew2});
}
