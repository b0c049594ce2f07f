/*
 * Builds the change-password dialog and applies a change for whichever user is current when 确定 is
 * pressed. open() shows the dialog with three empty boxes. OKBtnClick() checks the old password
 * against the stored text through PasswordMatches, requires the two new boxes to agree, and then
 * stores the digest of the new password. All three boxes start masked, and one button switches
 * them together between masked and shown.
 */
#include "users/setpass.h"

#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "users/md5.h"
#include "users/passwordbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The helper sets a widget's object name and returns the widget, so it can be created and named in
// one expression.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TSetPassForm::TSetPassForm(AppContext &context, std::function<int()> currentUser, QWidget *parent)
    : QDialog(parent), m_context(context), m_currentUser(std::move(currentUser))
{
    setObjectName(QStringLiteral("SetPassForm"));
    setWindowTitle(QStringLiteral("修改密码"));
    // The dialog stays above other windows.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    lbl1 = named(new QLabel(QStringLiteral("老密码："), this), "lbl1");
    edtOld = named(new QLineEdit(this), "edtOld");
    edtOld->setMinimumWidth(180);
    lbl4 = named(new QLabel(QStringLiteral("（无密码或不设密码则留空）"), this), "lbl4");
    lbl2 = named(new QLabel(QStringLiteral("新密码："), this), "lbl2");
    edtNew1 = named(new QLineEdit(this), "edtNew1");
    lbl3 = named(new QLabel(QStringLiteral("再输新密码："), this), "lbl3");
    edtNew2 = named(new QLineEdit(this), "edtNew2");
    lbl1->setBuddy(edtOld);
    lbl2->setBuddy(edtNew1);
    lbl3->setBuddy(edtNew2);
    for (QLineEdit *box : {edtOld, edtNew1, edtNew2})
        maskWithStars(box);

    OKBtn = named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
    btnShowPass = named(new QPushButton(passwordsMaskedCaption(), this), "btnShowPass");

    auto *fields = new QGridLayout;
    fields->addWidget(lbl1, 0, 0);
    fields->addWidget(edtOld, 0, 1);
    fields->addWidget(lbl4, 1, 1);
    fields->addWidget(lbl2, 2, 0);
    fields->addWidget(edtNew1, 2, 1);
    fields->addWidget(lbl3, 3, 0);
    fields->addWidget(edtNew2, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnShowPass);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The fixed size constraint makes the dialog keep the size its layout asks for, so it cannot
    // be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The tab order runs OK, Cancel, old box, show-password button, then the two new boxes.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, edtOld);
    setTabOrder(edtOld, btnShowPass);
    setTabOrder(btnShowPass, edtNew1);
    setTabOrder(edtNew1, edtNew2);

    // Each handler runs inside runGuarded, through guarded(), with the shared prompts.
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { guarded([this] { CancelBtnClick(); }); });
    connect(btnShowPass, &QPushButton::clicked, this, [this] { guarded([this] { btnShowPassClick(); }); });

    // The dialog is sized before it is centred, so centring uses its final size.
    adjustSize();
    centreOnScreen(this);
}

void TSetPassForm::guarded(const std::function<void()> &handler)
{
    runGuarded(m_context.prompts, this, handler);
}

void TSetPassForm::open()
{
    // The boxes are cleared after the dialog is shown, so whatever was typed last time is gone.
    show();
    raise();
    activateWindow();
    edtOld->clear();
    edtNew1->clear();
    edtNew2->clear();
    edtOld->setFocus();
}

void TSetPassForm::OKBtnClick()
{
    const QString old = edtOld->text();
    const QString new1 = edtNew1->text();
    const QString new2 = edtNew2->text();
    // When all three boxes hold the same text, the dialog closes without checking the old password
    // or writing anything. All three boxes being empty is one such case.
    if (old == new1 && old == new2) {
        close();
        return;
    }
    // The user id is asked for at the moment of the click, not when the dialog was built.
    const int userId = m_currentUser();
    const std::optional<User> user = m_context.store.user(userId);
    // A user id with no row in the store gets the same message as a wrong old password.
    if (!user || !PasswordMatches(user->pass, old)) {
        m_context.prompts.message(this, QStringLiteral("老密码错误"));
        edtOld->setFocus();
        return;
    }
    // The new boxes are compared only after the old password has passed.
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
    reject();
}

void TSetPassForm::btnShowPassClick()
{
    // edtNew1 comes first in the list, so its state decides whether all three boxes are shown or
    // masked.
    togglePasswordsShown(btnShowPass, {edtNew1, edtOld, edtNew2});
}
