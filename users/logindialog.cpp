#include "users/logindialog.h"

#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/dialoglayout.h"
#include "ui/elidingcombobox.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "ui/session.h"
#include "users/md5.h"
#include "users/newuserdialog.h"
#include "users/passwordbox.h"
#include "users/serverdialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TFrmLgn::TFrmLgn(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmLgn"));
    setWindowTitle(QStringLiteral("青禾收支簿 1.21"));

    lbl1 = named(new QLabel(QStringLiteral("用户名："), this), "lbl1");
    // A long user name is cut short in the box; it never widens the dialog.
    cbb1 = named(new ElidingComboBox(this), "cbb1");
    cbb1->setMinimumWidth(190);
    lbl2 = named(new QLabel(QStringLiteral("密　码："), this), "lbl2");
    edt1 = named(new QLineEdit(this), "edt1");
    maskWithStars(edt1);
    lbl3 = named(new QLabel(QStringLiteral("提示：第一次运行必须新建用户。"), this), "lbl3");
    // The hint comes and goes; the dialog keeps its size.
    QSizePolicy keepPlace = lbl3->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    lbl3->setSizePolicy(keepPlace);
    lbl3->hide();

    btn1 = named(new QPushButton(QStringLiteral("登陆"), this), "btn1");
    btn1->setDefault(true);
    btn1->setEnabled(false);
    btn2 = named(new QPushButton(QStringLiteral("取消"), this), "btn2");
    btnAdd = named(new QPushButton(QStringLiteral("新建用户"), this), "btnAdd");
    btnDel = named(new QPushButton(QStringLiteral("删除用户"), this), "btnDel");
    btnServer = named(new QPushButton(QStringLiteral("连接服务器..."), this), "btnServer");
    btnServer->setAccessibleName(QStringLiteral("连接服务器"));

    layOutFixedDialog(this, {{lbl1, cbb1}, {lbl2, edt1}, {nullptr, lbl3}}, {btnAdd, btnDel, btnServer},
                      {btn1, btn2});
    setTabChain({cbb1, edt1, btn1, btn2, btnAdd, btnDel, btnServer});
    m_centredSize = frameGeometry().size();

    actLoadUser = named(new QAction(this), "actLoadUser");
    connectGuarded(actLoadUser, &QAction::triggered, this, m_context.prompts,
                   [this] { actLoadUserExecute(); });
    connectGuarded(cbb1, &QComboBox::currentIndexChanged, this, m_context.prompts, [this] { cbb1Change(); });
    connectGuarded(btn1, &QPushButton::clicked, this, m_context.prompts, [this] { btn1Click(); });
    connectGuarded(btn2, &QPushButton::clicked, this, m_context.prompts, [this] { btn2Click(); });
    connectGuarded(btnAdd, &QPushButton::clicked, this, m_context.prompts, [this] { btnAddClick(); });
    connectGuarded(btnDel, &QPushButton::clicked, this, m_context.prompts, [this] { btnDelClick(); });
    connectGuarded(btnServer, &QPushButton::clicked, this, m_context.prompts, [this] { btnServerClick(); });

    // Before it is shown for the next login: no outcome yet, an empty password box.
    connectGuarded(&m_context.session, &Session::loggingOut, this, m_context.prompts,
                   [this] { resetForLogin(); });

    runGuarded(m_context.prompts, this, [this] { actLoadUserExecute(); });

    m_newUser = new TfrmNewUser(m_context, this);
    m_server = new TfrmServer(m_context, this);
    connectGuarded(m_newUser, &TfrmNewUser::userCreated, this, m_context.prompts, [this] {
        actLoadUserExecute();
        // The new user is chosen here; what the user types next is the password.
        edt1->setFocus();
    });
}

void TFrmLgn::resetForLogin()
{
    m_lgnOk = false;
    m_userId = 0;
    edt1->clear();
}

void TFrmLgn::actLoadUserExecute()
{
    const QList<User> users = m_context.store.users();
    lbl3->setVisible(users.isEmpty());
    m_userIds.clear();
    cbb1->clear();
    for (const User &user : users) {
        m_userIds.append(user.id);
        cbb1->addItem(user.name);
    }
    cbb1->setCurrentIndex(int(users.size()) - 1);
    cbb1Change();
}

void TFrmLgn::cbb1Change()
{
    btn1->setEnabled(cbb1->currentIndex() >= 0);
}

std::optional<User> TFrmLgn::chosenUser()
{
    const int index = cbb1->currentIndex();
    if (index < 0 || index >= m_userIds.size()) return std::nullopt;
    return m_context.store.user(m_userIds.at(index));
}

void TFrmLgn::btn1Click()
{
    m_lgnOk = false;
    const std::optional<User> user = chosenUser();
    if (!user || !PasswordMatches(user->pass, edt1->text())) {
        m_context.prompts.message(this, QStringLiteral("密码错误"));
        return;
    }
    m_lgnOk = true;
    m_userId = user->id;
    accept();
}

void TFrmLgn::btn2Click()
{
    reject();
}

void TFrmLgn::btnAddClick()
{
    m_newUser->openNew();
}

void TFrmLgn::btnDelClick()
{
    const std::optional<User> user = chosenUser();
    if (!user || !PasswordMatches(user->pass, edt1->text())) {
        m_context.prompts.message(this, QStringLiteral("删除前请在密码框输入正确密码，以防误删除"));
        return;
    }
    // The name as the list shows it, before the list is read again.
    const QString name = cbb1->currentText();
    m_context.store.deleteUser(user->id);
    m_context.prompts.message(this, name + QStringLiteral(" 已删除"));
    edt1->clear();
    actLoadUserExecute();
}

void TFrmLgn::btnServerClick()
{
    m_server->openSetting();
}

void TFrmLgn::done(int result)
{
    // The new-user dialog belongs to the login: it does not stay behind over the main window.
    runGuarded(m_context.prompts, this, [this] {
        m_newUser->hide();
        m_server->hide();
    });
    QDialog::done(result);
}

void TFrmLgn::centreForFinalSize()
{
    if (!isVisible() || frameGeometry().size() == m_centredSize) return;
    centreOnScreen(this);
    m_centredSize = frameGeometry().size();
}

void TFrmLgn::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred for the size it has on screen, frame included, once that is known: a window system
    // may report its frame only after the showing.
    runGuarded(m_context.prompts, this, [this] { centreForFinalSize(); });
    QTimer::singleShot(0, this,
                       [this] { runGuarded(m_context.prompts, this, [this] { centreForFinalSize(); }); });
    // Where the user's next keystroke belongs: the password of the chosen user, or, with nobody to
    // choose, the button that creates the first user.
    runGuarded(m_context.prompts, this, [this] {
        if (cbb1->currentIndex() >= 0)
            edt1->setFocus();
        else
            btnAdd->setFocus();
    });
}
