/*
 * Edits and tests the server connection string and saves it to the ini file. A test opens a
 * connection under a separate name and removes it afterwards. When the server asks for a password,
 * the user is prompted once, and that password is used only for the test. Both testing and saving
 * first run the string through acceptable(), which refuses strings that contain a password. OK
 * writes the string through serversetting; 使用本机帐本 only empties the box.
 */
#include "users/serverdialog.h"

#include "base/apperror.h"
#include "store/serverledger.h"
#include "ui/appcontext.h"
#include "ui/dialoglayout.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "users/serversetting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>

namespace
{

// A connection of its own, so that a test never touches the ledger's.
const QString kTestConnection = QStringLiteral("qinghe-server-test");

// Connects and disconnects; throws AppError with the reason when it cannot connect.
void tryConnection(const QString &connectionString, const QString &password)
{
    try {
        // If the connection fails, the exception is passed on to the caller with its reason.
        serverledger::openConnection(kTestConnection, connectionString, password);
    } catch (...) {
        // The named connection is removed on every failure before the exception is rethrown, so
        // the next test can reuse the name.
        QSqlDatabase::removeDatabase(kTestConnection);
        throw;
    }
    // Passing false fetches the handle without trying to open it again; it is closed and then
    // removed.
    QSqlDatabase::database(kTestConnection, false).close();
    QSqlDatabase::removeDatabase(kTestConnection);
}

} // namespace

TfrmServer::TfrmServer(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("连接服务器"));

    edtConn = named(new QLineEdit(this), "edtConn");
    edtConn->setMinimumWidth(360);
    edtConn->setPlaceholderText(QStringLiteral("host=nas dbname=qinghe user=family"));
    // The buddy label is built without a parent and attached to the dialog here.
    lblConn = buddyLabel(QStringLiteral("连接串(&S)："), "lblConn", edtConn);
    lblConn->setParent(this);
    lblHint = named(new QLabel(QStringLiteral("PostgreSQL服务器的libpq连接串，不写密码：密码取自~/.pgpass，\n"
                                              "没有时在启动时询问。家庭网络以外的服务器建议加上\n"
                                              "sslmode=verify-full。连接串为空即使用本机的帐本db.mdb。\n"
                                              "改动在下次启动程序时生效。"),
                               this),
                    "lblHint");

    btnTest = namedButton(QStringLiteral("测试连接"), "btnTest");
    btnLocal = namedButton(QStringLiteral("使用本机帐本"), "btnLocal", QStringLiteral("使用本机帐本db.mdb"));
    OKBtn = namedButton(QStringLiteral("确定"), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = namedButton(QStringLiteral("取消"), "CancelBtn");
    // The buttons are also made without a parent, so each one is reparented to the dialog here.
    for (QPushButton *button : {btnTest, btnLocal, OKBtn, CancelBtn})
        button->setParent(this);

    layOutFixedDialog(this, {{lblConn, edtConn}, {nullptr, lblHint}}, {btnTest, btnLocal},
                      {OKBtn, CancelBtn});
    setTabChain({edtConn, OKBtn, CancelBtn, btnTest, btnLocal});

    connectGuarded(btnTest, &QPushButton::clicked, this, m_context.prompts, [this] { btnTestClick(); });
    connectGuarded(btnLocal, &QPushButton::clicked, this, m_context.prompts, [this] { btnLocalClick(); });
    connectGuarded(OKBtn, &QPushButton::clicked, this, m_context.prompts, [this] { OKBtnClick(); });
    connectGuarded(CancelBtn, &QPushButton::clicked, this, m_context.prompts, [this] { reject(); });
}

void TfrmServer::openSetting()
{
    // The setting is read from the file each time the dialog opens, so edits that were cancelled
    // earlier do not reappear. open() returns without waiting for the dialog to close.
    edtConn->setText(serversetting::read(m_context.iniPath()));
    edtConn->setFocus();
    open();
}

bool TfrmServer::acceptable(const QString &connectionString)
{
    const QString refusal = serversetting::refusalFor(connectionString);
    if (refusal.isEmpty()) return true;
    m_context.prompts.message(this, refusal);
    edtConn->setFocus();
    return false;
}

void TfrmServer::btnTestClick()
{
    // simplified() trims the ends and collapses inner runs of whitespace. For example, " host=a
    // dbname=b " becomes "host=a dbname=b".
    const QString connectionString = edtConn->text().simplified();
    // An empty string means the local ledger, so no connection is tried.
    if (connectionString.isEmpty()) {
        m_context.prompts.message(this, QStringLiteral("连接串为空：使用本机的帐本db.mdb，不需要服务器。"));
        return;
    }
    if (!acceptable(connectionString)) return;
    try {
        // The inner try retries once, with a prompted password, only when the server requires one.
        // The outer catch turns an AppError from either attempt into a message.
        try {
            tryConnection(connectionString, {});
        } catch (const serverledger::PasswordRequiredError &) {
            // Asked for this one test and forgotten with its connection.
            const std::optional<QString> password = m_context.prompts.password(
                this,
                QStringLiteral("请输入服务器“%1”的密码（只用于这次测试，不保存）：").arg(connectionString));
            // If the password prompt is cancelled, the test ends with no message.
            if (!password) return;
            tryConnection(connectionString, *password);
        }
    } catch (const AppError &e) {
        m_context.prompts.message(this, e.message());
        return;
    }
    m_context.prompts.message(this, QStringLiteral("连接成功。"));
}

void TfrmServer::btnLocalClick()
{
    // Only the box changes here; nothing is written until 确定 is pressed.
    edtConn->clear();
    edtConn->setFocus();
}

void TfrmServer::OKBtnClick()
{
    const QString connectionString = edtConn->text().simplified();
    if (!acceptable(connectionString)) return;
    // If write() throws, accept() is never reached and the dialog stays open.
    serversetting::write(m_context.iniPath(), connectionString);
    accept();
}
