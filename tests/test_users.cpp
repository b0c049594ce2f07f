#include "app/mainwindow.h"
#include "app/program.h"
#include "store/ledgerstore.h"
#include "tests/support/files.h"
#include "tests/support/modal.h"
#include "tests/support/scriptedprompts.h"
#include "users/changepassworddialog.h"
#include "users/logindialog.h"
#include "users/md5.h"
#include "users/newuserdialog.h"
#include "users/serverdialog.h"
#include "users/serversetting.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{

QString hex(const md5::Digest &digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), 16).toHex());
}

bool isDigestText(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9a-f]{32}$"));
    return digits.match(text).hasMatch();
}

// Chinese arrives through the input method, committed as a whole.
void typeText(QWidget *widget, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// The passwords as the test tables name them: "-" is a user created without password.
const QString kNoPassword = QStringLiteral("-");

QString storedPassFor(const QString &password)
{
    return password == kNoPassword ? QString() : PasswordDigest(password);
}

// A whole program in a fresh folder, its windows built as at start-up.
struct Ledger {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Program> program = std::make_unique<Program>(dir.path(), prompts);

    Program &p() { return *program; }
    LedgerStore &store() { return program->store; }
    TFrmLgn &login() { return *program->FrmLgn; }
    TfrmNewUser &newUser() { return *program->frmNewUser; }
    TSetPassForm &setPass() { return *program->SetPassForm; }

    // Users as the tables give them, ids from 1 up; the login list is read again.
    void addUsers(const QStringList &names, const QStringList &passwords)
    {
        for (qsizetype i = 0; i < names.size(); ++i)
            store().addUser(names.at(i), storedPassFor(passwords.at(i)));
        login().actLoadUserExecute();
    }
    QString passOf(int id) { return store().user(id).value_or(User{}).pass; }
};

QStringList objectNames(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *w : widgets)
        names.append(w->objectName());
    return names;
}

// The widgets the Tab key visits, from the first one on.
QStringList tabWalk(QWidget *dialog, QWidget *first, int steps)
{
    first->setFocus();
    QList<QWidget *> visited{first};
    for (int i = 1; i < steps; ++i) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        visited.append(dialog->focusWidget());
    }
    return objectNames(visited);
}

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The digest.
    void md5CoreMatchesPublishedVectors_data();
    void md5CoreMatchesPublishedVectors();
    void md5CoreAgreesWithQtAcrossBlockBoundaries();
    void passwordDigestIsFixedForever_data();
    void passwordDigestIsFixedForever();
    void passwordDigestPutsSaltAroundPassword();
    void passwordMatches_data();
    void passwordMatches();
    void everyCharacterCounts_data();
    void everyCharacterCounts();

    // The dialogs' shape.
    void tabOrder_data();
    void tabOrder();
    void dialogsAreFixedAndCentred();
    void escapeClosesEachDialog();
    void longUserNameKeepsTheLoginDialogsSize_data();
    void longUserNameKeepsTheLoginDialogsSize();
    void showHideSwitch_data();
    void showHideSwitch();

    // New users.
    void firstRunFromTheKeyboard();
    void newUserIdIsSmallestFree_data();
    void newUserIdIsSmallestFree();
    void newUserRefusals_data();
    void newUserRefusals();
    void newUserStoresNameUnchangedAndPassword_data();
    void newUserStoresNameUnchangedAndPassword();
    void newUserNameOver50IsRefused();
    void newUserOpensWithAllBoxesEmpty();
    void newUserUsableWhileLoginIsModal();

    // Logging in and deleting users.
    void login_data();
    void login();
    void deleteUserNeedsRightPassword_data();
    void deleteUserNeedsRightPassword();
    void deleteUserRemovesEntriesAndReloads();
    void deletingLastUserShowsHintAgain();

    // Changing passwords.
    void changePassword_data();
    void changePassword();
    void changePasswordAppliesToUserLoggedInAtOk();

    // The gate.
    void abandonedLoginEndsProgram_data();
    void abandonedLoginEndsProgram();
    void loginPreparesMainWindow();
    void switchUserLogsInAnotherUser();
    void gateNeverOpensTwice();

    // The server setting.
    void serverSettingIsKeptWithoutPassword_data();
    void serverSettingIsKeptWithoutPassword();
};

// ---- The digest ------------------------------------------------------------------------------

void TestUsers::md5CoreMatchesPublishedVectors_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray("") << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("a") << QByteArray("a") << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("message digest") << QByteArray("message digest") << "f96b697d7cb7938d525a2f31aaf161d0";
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << "c3fcd3d76192e4007dfb496cca67e13b";
    QTest::newRow("alphanumeric") << QByteArray(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                  << "d174ab98d277d9f5a5611c2c9f419d9f";
    QTest::newRow("eighty digits") << QByteArray("1234567890").repeated(8)
                                   << "57edf4a22be3c955ac49da2e2107b67a";
}

void TestUsers::md5CoreMatchesPublishedVectors()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);
    QCOMPARE(hex(md5::digest(message, md5::kPublishedStart)), expected);
}

void TestUsers::md5CoreAgreesWithQtAcrossBlockBoundaries()
{
    // Every length up to three blocks, so the padding crosses into a second block at 56 and more.
    QRandomGenerator random(1321);
    for (int length = 0; length <= 200; ++length) {
        QByteArray message(length, Qt::Uninitialized);
        for (char &c : message)
            c = char(random.bounded(256));
        QCOMPARE(hex(md5::digest(message, md5::kPublishedStart)),
                 QString::fromLatin1(QCryptographicHash::hash(message, QCryptographicHash::Md5).toHex()));
    }
    // Fed in pieces, the context gives the same digest as in one go.
    const QByteArray message = QByteArray("0123456789abcdef").repeated(9);
    md5::Context context(md5::kPublishedStart);
    for (qsizetype at = 0; at < message.size(); at += 7)
        context.update(reinterpret_cast<const std::uint8_t *>(message.constData()) + at,
                       std::size_t(qMin<qsizetype>(7, message.size() - at)));
    QCOMPARE(hex(context.finish()), hex(md5::digest(message, md5::kPublishedStart)));
}

void TestUsers::passwordDigestIsFixedForever_data()
{
    // Computed by a separate reference implementation of the algorithm with this program's
    // constants. A change of any constant breaks every stored password, and these rows.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "4648f035764d86d6428e8fd620778056";
    QTest::newRow("a") << "a"
                       << "c0d36f096a395f4c84d139624d8d5514";
    QTest::newRow("abc") << "abc"
                         << "be7420bc7247e56fc0126e8645e3ec9f";
    QTest::newRow("Abc") << "Abc"
                         << "a3d314bb46764674f025d870d6f26545";
    QTest::newRow("quote, space, Chinese")
        << QStringLiteral("O'Brien 密码") << "86eef09aa616bcfce1fb076bb2f09ee7";
    QTest::newRow("outside the BMP") << QStringLiteral("😀") << "a2887d9505984d2fbe66a1a4722f8912";
}

void TestUsers::passwordDigestIsFixedForever()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(PasswordDigest(password), expected);
}

void TestUsers::passwordDigestPutsSaltAroundPassword()
{
    const QString prefix = QString::fromUtf16(kPasswordPrefix);
    const QString suffix = QString::fromUtf16(kPasswordSuffix);
    QCOMPARE(prefix.size(), 1);
    QVERIFY(prefix.at(0).isLetter());
    QCOMPARE(suffix.size(), 8);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(suffix).hasMatch());

    QCOMPARE(PasswordDigest(QStringLiteral("pw")),
             DigestToHex(TextDigest(prefix + QStringLiteral("pw") + suffix)));
    QVERIFY(PasswordDigest(QStringLiteral("pw")) != DigestToHex(TextDigest(QStringLiteral("pw"))));
    // The program's own start: the same text digested from the published start differs.
    const QString text = prefix + suffix;
    const QByteArray utf16le(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QVERIFY(PasswordDigest(QString()) != hex(md5::digest(utf16le, md5::kPublishedStart)));
    QVERIFY(isDigestText(PasswordDigest(QString())));
}

void TestUsers::passwordMatches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    const QString digest = PasswordDigest(QStringLiteral("Secret"));
    QTest::newRow("right password") << digest << "Secret" << true;
    QTest::newRow("other letter case") << digest << "secret" << false;
    QTest::newRow("trailing space counts") << digest << "Secret " << false;
    QTest::newRow("empty typed, password set") << digest << "" << false;
    QTest::newRow("stored in capitals") << digest.toUpper() << "Secret" << false;
    QTest::newRow("no password, empty typed") << ""
                                              << "" << true;
    QTest::newRow("no password, something typed") << ""
                                                  << "x" << false;
    QTest::newRow("cleared password, empty typed") << PasswordDigest(QString()) << "" << true;
    QTest::newRow("cleared password, something typed") << PasswordDigest(QString()) << "x" << false;
}

void TestUsers::passwordMatches()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(PasswordMatches(stored, typed), matches);
}

void TestUsers::everyCharacterCounts_data()
{
    // Two passwords that differ in one place only: neither may open the other's account.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("ten characters, the tenth differs") << "abcdefghij"
                                                       << "abcdefghiX";
    QTest::newRow("nine characters, the ninth differs") << "abcdefghi"
                                                        << "abcdefghX";
    QTest::newRow("55 characters, the last differs") << QString(54, QLatin1Char('p')) + QLatin1Char('a')
                                                     << QString(54, QLatin1Char('p')) + QLatin1Char('b');
    QTest::newRow("100 characters, the last differs") << QString(99, QLatin1Char('p')) + QLatin1Char('a')
                                                      << QString(99, QLatin1Char('p')) + QLatin1Char('b');
    QTest::newRow("Chinese, one character differs")
        << QStringLiteral("我的密码") << QStringLiteral("我的密吗");
    // U+0141 and U+0041 share the low byte: only the high byte tells them apart.
    QTest::newRow("characters differing in the high byte") << QStringLiteral("xxŁ") << QStringLiteral("xxA");
    QTest::newRow("outside the BMP, the low surrogate differs")
        << QStringLiteral("钥😀") << QStringLiteral("钥😁");
}

void TestUsers::everyCharacterCounts()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(PasswordDigest(first) != PasswordDigest(second));
    QVERIFY(!PasswordMatches(PasswordDigest(first), second));
    QVERIFY(!PasswordMatches(PasswordDigest(second), first));
    QVERIFY(PasswordMatches(PasswordDigest(first), first));
    QVERIFY(isDigestText(PasswordDigest(first)));
}

// ---- The dialogs' shape ----------------------------------------------------------------------

void TestUsers::tabOrder_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("login") << "FrmLgn" << QStringList{QStringLiteral("cbb1"),      QStringLiteral("edt1"),
                                                      QStringLiteral("btn1"),      QStringLiteral("btn2"),
                                                      QStringLiteral("btnAdd"),    QStringLiteral("btnDel"),
                                                      QStringLiteral("btnServer"), QStringLiteral("cbb1")};
    QTest::newRow("new user") << "frmNewUser"
                              << QStringList{QStringLiteral("edt1"),      QStringLiteral("edt2"),
                                             QStringLiteral("edt3"),      QStringLiteral("OKBtn"),
                                             QStringLiteral("CancelBtn"), QStringLiteral("btn1"),
                                             QStringLiteral("edt1")};
    QTest::newRow("change password") << "SetPassForm"
                                     << QStringList{QStringLiteral("OKBtn"),   QStringLiteral("CancelBtn"),
                                                    QStringLiteral("edtOld"),  QStringLiteral("btnShowPass"),
                                                    QStringLiteral("edtNew1"), QStringLiteral("edtNew2"),
                                                    QStringLiteral("OKBtn")};
    QTest::newRow("server") << "frmServer"
                            << QStringList{QStringLiteral("edtConn"),   QStringLiteral("OKBtn"),
                                           QStringLiteral("CancelBtn"), QStringLiteral("btnTest"),
                                           QStringLiteral("btnLocal"),  QStringLiteral("edtConn")};
}

void TestUsers::tabOrder()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, order);
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {kNoPassword}); // the login button takes part only when enabled
    auto *window = ledger.p().Form1->findChild<QDialog *>(dialog);
    QVERIFY(window);
    window->show();
    QCOMPARE(tabWalk(window, window->findChild<QWidget *>(order.first()), int(order.size())), order);
}

void TestUsers::dialogsAreFixedAndCentred()
{
    Ledger ledger;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (QDialog *dialog : QList<QDialog *>{&ledger.login(), &ledger.newUser(), &ledger.setPass(),
                                            ledger.login().serverDialog()}) {
        QVERIFY2(dialog->minimumSize() == dialog->maximumSize(), qPrintable(dialog->objectName()));
        QCOMPARE(dialog->pos(),
                 QPoint((screen.width() - dialog->width()) / 2, (screen.height() - dialog->height()) / 2));
    }
    QVERIFY(ledger.login().btn1->isDefault());
    QVERIFY(ledger.newUser().OKBtn->isDefault());
    QVERIFY(ledger.setPass().OKBtn->isDefault());
    QVERIFY(ledger.login().serverDialog()->OKBtn->isDefault());
    QVERIFY(ledger.setPass().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestUsers::escapeClosesEachDialog()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {QStringLiteral("pw")});
    ledger.login().show();
    ledger.login().edt1->setText(QStringLiteral("pw"));
    QTest::keyClick(ledger.login().edt1, Qt::Key_Escape);
    QVERIFY(!ledger.login().isVisible());
    QVERIFY(!ledger.login().LgnOk());

    ledger.newUser().openNew();
    ledger.newUser().edt1->setText(QStringLiteral("乙"));
    QTest::keyClick(ledger.newUser().edt1, Qt::Key_Escape);
    QVERIFY(!ledger.newUser().isVisible());

    ledger.p().session.logIn(1);
    ledger.setPass().showForCurrentUser();
    ledger.setPass().edtNew1->setText(QStringLiteral("x"));
    ledger.setPass().edtNew2->setText(QStringLiteral("x"));
    QTest::keyClick(ledger.setPass().edtNew2, Qt::Key_Escape);
    QVERIFY(!ledger.setPass().isVisible());

    QCOMPARE(ledger.store().users().size(), 1);
    QCOMPARE(ledger.passOf(1), PasswordDigest(QStringLiteral("pw")));
    QVERIFY(ledger.prompts.messages.isEmpty());
}

void TestUsers::longUserNameKeepsTheLoginDialogsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("50 wide Latin letters") << QString(50, QLatin1Char('W'));
    QTest::newRow("50 full-width characters") << QString(50, QChar(0x5BBD));
}

void TestUsers::longUserNameKeepsTheLoginDialogsSize()
{
    QFETCH(QString, name);
    Ledger ledger;
    TFrmLgn &login = ledger.login();
    const QSize size = login.size();
    ledger.addUsers({QStringLiteral("甲"), name}, {kNoPassword, kNoPassword});
    QCOMPARE(login.cbb1->currentText(), name);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.size(), size);
    const QRect screen = login.screen()->geometry();
    const QRect frame = login.frameGeometry();
    QCOMPARE(frame.topLeft() - screen.topLeft(),
             QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));
    for (QWidget *button : QList<QWidget *>{login.btn1, login.btn2, login.btnAdd, login.btnDel})
        QVERIFY2(login.rect().contains(button->geometry()), qPrintable(button->objectName()));
    // The whole name is still there to be read.
    QCOMPARE(login.cbb1->toolTip(), name);
    login.close();
}

void TestUsers::showHideSwitch_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("new user") << "frmNewUser"
                              << "btn1" << QStringList{QStringLiteral("edt2"), QStringLiteral("edt3")};
    QTest::newRow("change password") << "SetPassForm"
                                     << "btnShowPass"
                                     << QStringList{QStringLiteral("edtOld"), QStringLiteral("edtNew1"),
                                                    QStringLiteral("edtNew2")};
}

void TestUsers::showHideSwitch()
{
    QFETCH(QString, dialog);
    QFETCH(QString, button);
    QFETCH(QStringList, boxes);
    Ledger ledger;
    auto *window = ledger.p().Form1->findChild<QDialog *>(dialog);
    QVERIFY(window);
    auto *toggle = window->findChild<QPushButton *>(button);
    QVERIFY(toggle);
    QList<QLineEdit *> edits;
    for (const QString &name : boxes)
        edits.append(window->findChild<QLineEdit *>(name));

    const auto expectState = [&](bool shown) {
        QCOMPARE(toggle->text(), shown ? QStringLiteral("(√)显示密码") : QStringLiteral("(×)显示密码"));
        for (QLineEdit *box : edits) {
            QCOMPARE(box->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
        }
    };
    expectState(false);
    QTest::mouseClick(toggle, Qt::LeftButton);
    expectState(true);
    // Closing and opening again keeps the state.
    window->close();
    if (auto *newUser = qobject_cast<TfrmNewUser *>(window))
        newUser->openNew();
    else
        qobject_cast<TSetPassForm *>(window)->showForCurrentUser();
    expectState(true);
    QTest::mouseClick(toggle, Qt::LeftButton);
    expectState(false);
}

// ---- New users -------------------------------------------------------------------------------

void TestUsers::firstRunFromTheKeyboard()
{
    Ledger ledger;
    TFrmLgn &login = ledger.login();
    TfrmNewUser &newUser = ledger.newUser();
    TForm1 &main = *ledger.p().Form1;
    bool firstRunShown = false;
    // Activation is the window system's part: the test waits for it, and gives the login dialog
    // back its activation when the new-user dialog closes, as a window manager would.
    whenShown(&login, [&] {
        QTRY_COMPARE(QApplication::activeWindow(), &login);
        firstRunShown = !login.lbl3->isHidden() && login.cbb1->count() == 0 && !login.btn1->isEnabled() &&
                        QApplication::focusWidget() == login.btnAdd;
        QTest::keyClick(login.btnAdd, Qt::Key_Return);
        QTRY_COMPARE(QApplication::activeWindow(), &newUser);
        QCOMPARE(QApplication::focusWidget(), newUser.edt1);
        typeText(newUser.edt1, QStringLiteral("张三"));
        QTest::keyClick(newUser.edt1, Qt::Key_Tab);
        QTest::keyClicks(newUser.focusWidget(), QStringLiteral("Pa55"));
        QTest::keyClick(newUser.focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(newUser.focusWidget(), QStringLiteral("Pa55"));
        QTest::keyClick(newUser.focusWidget(), Qt::Key_Return);
        QVERIFY(!newUser.isVisible());
        login.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &login);
        QCOMPARE(QApplication::focusWidget(), login.edt1);
        QTest::keyClicks(login.edt1, QStringLiteral("pa55"));
        QTest::keyClick(login.edt1, Qt::Key_Return);
        QVERIFY(login.isVisible());
        QCOMPARE(login.edt1->text(), QStringLiteral("pa55"));
        login.edt1->clear();
        QTest::keyClicks(login.edt1, QStringLiteral("Pa55"));
        QTest::keyClick(login.edt1, Qt::Key_Return);
    });
    main.show();
    QTRY_COMPARE(main.UrId(), 1);
    QVERIFY(firstRunShown);
    QCOMPARE(ledger.prompts.messages,
             QStringList({QStringLiteral("用户创建完成"), QStringLiteral("密码错误")}));
    QVERIFY(main.isVisible());
    QVERIFY(!login.isVisible());

    // What landed in the file, read back over a connection of its own.
    {
        QSqlDatabase second = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("second"));
        second.setDatabaseName(ledger.dir.filePath(QStringLiteral("db.mdb")));
        QVERIFY(second.open());
        QSqlQuery query(QStringLiteral("SELECT userid, username, pass FROM usergd"), second);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QCOMPARE(query.value(1).toString(), QStringLiteral("张三"));
        QVERIFY(isDigestText(query.value(2).toString()));
        QCOMPARE(query.value(2).toString(), PasswordDigest(QStringLiteral("Pa55")));
        QVERIFY(!query.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("second"));
}

void TestUsers::newUserIdIsSmallestFree_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<int>("expected");
    QTest::newRow("first user") << 0 << QList<int>{} << 1;
    QTest::newRow("1, 2, 4 gives 3") << 4 << QList<int>{3} << 3;
    QTest::newRow("2, 3 gives 1") << 3 << QList<int>{1} << 1;
    QTest::newRow("1, 3 gives 2") << 3 << QList<int>{2} << 2;
    QTest::newRow("1, 2, 3 gives 4") << 3 << QList<int>{} << 4;
}

void TestUsers::newUserIdIsSmallestFree()
{
    QFETCH(int, existing);
    QFETCH(QList<int>, deleted);
    QFETCH(int, expected);
    Ledger ledger;
    for (int i = 1; i <= existing; ++i)
        ledger.store().addUser(QStringLiteral("用户%1").arg(i), QString());
    for (int id : deleted)
        ledger.store().deleteUser(id);
    ledger.login().actLoadUserExecute();

    ledger.login().btnAddClick();
    ledger.newUser().edt1->setText(QStringLiteral("新人"));
    QTest::mouseClick(ledger.newUser().OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.store().user(expected).value_or(User{}).name, QStringLiteral("新人"));
    // The list holds the users in id order, each item with its id.
    QList<int> ids;
    for (const User &user : ledger.store().users())
        ids.append(user.id);
    QCOMPARE(ledger.login().UserIds(), ids);
    QCOMPARE(ledger.login().cbb1->count(), int(ids.size()));
    QCOMPARE(ledger.login().cbb1->currentIndex(), int(ids.size()) - 1);
    QVERIFY(ledger.login().lbl3->isHidden());
    QVERIFY(ledger.login().btn1->isEnabled());
}

void TestUsers::newUserRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no name") << ""
                             << "pw"
                             << "pw"
                             << "未填写用户名"
                             << "edt1";
    QTest::newRow("password in the first box only") << "甲"
                                                    << "pw"
                                                    << ""
                                                    << "两次输入的密码不一样"
                                                    << "edt2";
    QTest::newRow("password in the second box only") << "甲"
                                                     << ""
                                                     << "pw"
                                                     << "两次输入的密码不一样"
                                                     << "edt2";
    QTest::newRow("passwords differ in letter case") << "甲"
                                                     << "pw"
                                                     << "PW"
                                                     << "两次输入的密码不一样"
                                                     << "edt2";
}

void TestUsers::newUserRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Ledger ledger;
    TfrmNewUser &dialog = ledger.newUser();
    dialog.openNew();
    dialog.edt1->setText(name);
    dialog.edt2->setText(password);
    dialog.edt3->setText(again);
    dialog.edt3->setFocus();
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages, QStringList{message});
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.edt1->text(), name);
    QCOMPARE(dialog.edt2->text(), password);
    QCOMPARE(dialog.edt3->text(), again);
    QVERIFY(ledger.store().users().isEmpty());
}

void TestUsers::newUserStoresNameUnchangedAndPassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("ordinary, with password") << "甲"
                                             << "pw";
    QTest::newRow("without password") << "乙"
                                      << "";
    QTest::newRow("apostrophe") << "O'Brien"
                                << "it's";
    QTest::newRow("quotes and statement text") << "a\"b'); DROP TABLE usergd; --"
                                               << "'\"";
    QTest::newRow("spaces only") << "   "
                                 << "   ";
    QTest::newRow("Chinese") << "王小明"
                             << "芝麻开门";
    QTest::newRow("fifty Chinese characters") << QString(50, QChar(0x4e2d)) << "x";
}

void TestUsers::newUserStoresNameUnchangedAndPassword()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    Ledger ledger;
    ledger.addUsers({QStringLiteral("先来的")}, {kNoPassword});
    TfrmNewUser &dialog = ledger.newUser();
    ledger.login().btnAddClick();
    dialog.edt1->setText(name);
    dialog.edt2->setText(password);
    dialog.edt3->setText(password);
    QTest::keyClick(dialog.edt3, Qt::Key_Return);
    QCOMPARE(ledger.prompts.messages, QStringList{QStringLiteral("用户创建完成")});
    QVERIFY(!dialog.isVisible());

    const User user = ledger.store().user(2).value_or(User{});
    QCOMPARE(user.name, name);
    // Without a password the row holds the empty text, not the digest of the empty password.
    QCOMPARE(user.pass, password.isEmpty() ? QString() : PasswordDigest(password));
    QCOMPARE(ledger.login().cbb1->currentText(), name);

    // And the new user logs in with that password.
    ledger.login().edt1->setText(password);
    ledger.login().btn1Click();
    QVERIFY(ledger.login().LgnOk());
    QCOMPARE(ledger.login().loggedInUserId(), 2);
}

void TestUsers::newUserNameOver50IsRefused()
{
    Ledger ledger;
    TfrmNewUser &dialog = ledger.newUser();
    ledger.login().btnAddClick();
    const QString name(51, QChar(0x4e2d));
    dialog.edt1->setText(name);
    dialog.edt2->setText(QStringLiteral("pw"));
    dialog.edt3->setText(QStringLiteral("pw"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages.size(), 1);
    QVERIFY2(ledger.prompts.messages.first().startsWith(QStringLiteral("用户名不能超过50个字符。")),
             qPrintable(ledger.prompts.messages.first()));
    QVERIFY(ledger.store().users().isEmpty());
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.edt1->text(), name);
    QCOMPARE(ledger.login().cbb1->count(), 0);
    QVERIFY(!ledger.login().lbl3->isHidden());
}

void TestUsers::newUserOpensWithAllBoxesEmpty()
{
    Ledger ledger;
    TfrmNewUser &dialog = ledger.newUser();
    ledger.login().btnAddClick();
    dialog.edt1->setText(QStringLiteral("甲"));
    dialog.edt2->setText(QStringLiteral("last person's secret"));
    dialog.edt3->setText(QStringLiteral("last person's secret"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.store().users().size(), 1);

    // The next person opens the dialog and shows the passwords: nothing of the last one is there.
    ledger.login().btnAddClick();
    QCOMPARE(dialog.focusWidget(), dialog.edt1);
    QTest::mouseClick(dialog.btn1, Qt::LeftButton);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("新建用户"));
    QCOMPARE(dialog.edt1->text(), QString());
    QCOMPARE(dialog.edt2->text(), QString());
    QCOMPARE(dialog.edt3->text(), QString());
}

void TestUsers::newUserUsableWhileLoginIsModal()
{
    Ledger ledger;
    TFrmLgn &login = ledger.login();
    TfrmNewUser &dialog = ledger.newUser();
    // A window that is not the login dialog's own: the modal login dialog blocks it. It shows that a
    // click through the window system is really filtered by modality.
    QDialog stranger;
    auto *strangerButton = new QPushButton(QStringLiteral("x"), &stranger);
    bool strangerClicked = false;
    connect(strangerButton, &QPushButton::clicked, this, [&] { strangerClicked = true; });
    stranger.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stranger));

    const auto clickThroughWindow = [](QPushButton *button) {
        QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(button->window(), button->rect().center()));
    };
    bool checked = false;
    whenShown(&login, [&] {
        clickThroughWindow(login.btnAdd);
        QTRY_VERIFY(dialog.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.edt1->setText(QStringLiteral("甲"));
        clickThroughWindow(dialog.OKBtn);
        QTRY_VERIFY(!dialog.isVisible());
        clickThroughWindow(strangerButton);
        QTest::qWait(50);
        // Opened again and left open: it goes when the login dialog goes.
        clickThroughWindow(login.btnAdd);
        QTRY_VERIFY(dialog.isVisible());
        checked = true;
        login.reject();
    });
    login.exec();
    QVERIFY(checked);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(ledger.store().users().size(), 1);
    QCOMPARE(login.cbb1->currentText(), QStringLiteral("甲"));
    QVERIFY(!strangerClicked);
    // With the login dialog gone, the same click reaches the other window.
    clickThroughWindow(strangerButton);
    QTRY_VERIFY(strangerClicked);
}

// ---- Logging in and deleting users -----------------------------------------------------------

void TestUsers::login_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("passwords"); // "-": created without password
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("loggedIn"); // 0: refused
    QTest::newRow("right password") << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")}
                                    << 0 << "pw" << 1;
    QTest::newRow("wrong password") << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")}
                                    << 0 << "px" << 0;
    QTest::newRow("other letter case")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")} << 0 << "PW" << 0;
    QTest::newRow("empty box, password set")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")} << 0 << "" << 0;
    QTest::newRow("no password, empty box")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("-")} << 0 << "" << 1;
    QTest::newRow("no password, something typed")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("-")} << 0 << "pw" << 0;
    QTest::newRow("cleared password, empty box")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("")} << 0 << "" << 1;
    QTest::newRow("Chinese password") << QStringList{QStringLiteral("甲")}
                                      << QStringList{QStringLiteral("芝麻开门")} << 0 << "芝麻开门" << 1;
    QTest::newRow("another user's password")
        << QStringList{QStringLiteral("甲"), QStringLiteral("乙")}
        << QStringList{QStringLiteral("one"), QStringLiteral("two")} << 1 << "one" << 0;
    QTest::newRow("same names, the first item")
        << QStringList{QStringLiteral("甲"), QStringLiteral("甲")}
        << QStringList{QStringLiteral("one"), QStringLiteral("two")} << 0 << "one" << 1;
    QTest::newRow("same names, the second item")
        << QStringList{QStringLiteral("甲"), QStringLiteral("甲")}
        << QStringList{QStringLiteral("one"), QStringLiteral("two")} << 1 << "two" << 2;
}

void TestUsers::login()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, passwords);
    QFETCH(int, chosen);
    QFETCH(QString, typed);
    QFETCH(int, loggedIn);
    Ledger ledger;
    ledger.addUsers(names, passwords);
    TFrmLgn &login = ledger.login();
    login.show();
    QCOMPARE(login.cbb1->currentIndex(), int(names.size()) - 1);
    login.cbb1->setCurrentIndex(chosen);
    login.edt1->setText(typed);
    QTest::keyClick(login.edt1, Qt::Key_Return);
    QCOMPARE(login.LgnOk(), loggedIn != 0);
    if (loggedIn) {
        QCOMPARE(login.loggedInUserId(), loggedIn);
        QVERIFY(!login.isVisible());
        QVERIFY(ledger.prompts.messages.isEmpty());
    } else {
        QCOMPARE(ledger.prompts.messages, QStringList{QStringLiteral("密码错误")});
        QVERIFY(login.isVisible());
        QCOMPARE(login.edt1->text(), typed);
    }
}

void TestUsers::deleteUserNeedsRightPassword_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QString>("typed");
    QTest::newRow("wrong password") << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")}
                                    << "px";
    QTest::newRow("empty box, password set")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("pw")} << "";
    QTest::newRow("no password, something typed")
        << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("-")} << "x";
    QTest::newRow("no user at all") << QStringList{} << QStringList{} << "";
}

void TestUsers::deleteUserNeedsRightPassword()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, passwords);
    QFETCH(QString, typed);
    Ledger ledger;
    ledger.addUsers(names, passwords);
    ledger.login().edt1->setText(typed);
    QTest::mouseClick(ledger.login().btnDel, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages,
             QStringList{QStringLiteral("删除前请在密码框输入正确密码，以防误删除")});
    QCOMPARE(ledger.store().users().size(), names.size());
    QCOMPARE(ledger.login().edt1->text(), typed);
}

void TestUsers::deleteUserRemovesEntriesAndReloads()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const QDate day(2024, 3, 5);
    for (int userId : {1, 2, 3})
        ledger.store().addEntry(Entry{0, Expense, userId, day, QStringLiteral("早午晚餐"), 12.5, QString()});
    ledger.store().addEntry(Entry{0, Income, 2, day, QStringLiteral("工资"), 100, QString()});

    TFrmLgn &login = ledger.login();
    login.cbb1->setCurrentIndex(1);
    login.edt1->setText(QStringLiteral("b"));
    QTest::mouseClick(login.btnDel, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages, QStringList{QStringLiteral("乙 已删除")});
    QVERIFY(!ledger.store().user(2));
    QVERIFY(ledger.store().dayEntries(2, Expense, day).isEmpty());
    QVERIFY(ledger.store().dayEntries(2, Income, day).isEmpty());
    QCOMPARE(ledger.store().dayEntries(1, Expense, day).size(), 1);
    QCOMPARE(ledger.store().dayEntries(3, Expense, day).size(), 1);
    QCOMPARE(login.UserIds(), QList<int>({1, 3}));
    QCOMPARE(login.cbb1->count(), 2);
    QCOMPARE(login.cbb1->currentIndex(), 1);
    QCOMPARE(login.cbb1->currentText(), QStringLiteral("丙"));
    QCOMPARE(login.edt1->text(), QString());
}

void TestUsers::deletingLastUserShowsHintAgain()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {kNoPassword});
    TFrmLgn &login = ledger.login();
    QVERIFY(login.lbl3->isHidden() && login.btn1->isEnabled());
    login.show();
    QTest::mouseClick(login.btnDel, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages, QStringList{QStringLiteral("甲 已删除")});
    QVERIFY(!login.lbl3->isHidden());
    QCOMPARE(login.cbb1->count(), 0);
    QCOMPARE(login.cbb1->currentIndex(), -1);
    QVERIFY(!login.btn1->isEnabled());
    QVERIFY(login.UserIds().isEmpty());
}

// ---- Changing passwords ----------------------------------------------------------------------

void TestUsers::changePassword_data()
{
    QTest::addColumn<QString>("password"); // "-": the user has none
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("new1");
    QTest::addColumn<QString>("new2");
    QTest::addColumn<QString>("message");     // empty: none
    QTest::addColumn<QString>("storedAfter"); // "=": unchanged
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("same text in all three, wrong") << "pw"
                                                   << "zz"
                                                   << "zz"
                                                   << "zz"
                                                   << ""
                                                   << "=" << false;
    QTest::newRow("three empty boxes") << "pw"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "=" << false;
    QTest::newRow("wrong old password") << "pw"
                                        << "px"
                                        << "n"
                                        << "n"
                                        << "老密码错误"
                                        << "=" << true;
    QTest::newRow("old password in other case") << "pw"
                                                << "PW"
                                                << "n"
                                                << "n"
                                                << "老密码错误"
                                                << "=" << true;
    QTest::newRow("new boxes differ") << "pw"
                                      << "pw"
                                      << "n"
                                      << "m"
                                      << "两次输入的新密码必须一样"
                                      << "=" << true;
    QTest::newRow("new password in the first box only") << "pw"
                                                        << "pw"
                                                        << "n"
                                                        << ""
                                                        << "两次输入的新密码必须一样"
                                                        << "=" << true;
    QTest::newRow("change") << "pw"
                            << "pw"
                            << "新密码"
                            << "新密码"
                            << "修改密码完成"
                            << "新密码" << false;
    QTest::newRow("clear the password") << "pw"
                                        << "pw"
                                        << ""
                                        << ""
                                        << "修改密码完成"
                                        << "" << false;
    QTest::newRow("no password, set one") << "-"
                                          << ""
                                          << "n"
                                          << "n"
                                          << "修改密码完成"
                                          << "n" << false;
    QTest::newRow("no password, old typed") << "-"
                                            << "x"
                                            << "n"
                                            << "n"
                                            << "老密码错误"
                                            << "=" << true;
}

void TestUsers::changePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, old);
    QFETCH(QString, new1);
    QFETCH(QString, new2);
    QFETCH(QString, message);
    QFETCH(QString, storedAfter);
    QFETCH(bool, staysOpen);
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲"), QStringLiteral("乙")}, {password, QStringLiteral("other")});
    ledger.p().session.logIn(1);
    const QString before = ledger.passOf(1);
    TSetPassForm &dialog = ledger.setPass();
    ledger.p().Form1->N5Click();
    QVERIFY(dialog.isVisible());
    dialog.edtOld->setText(old);
    dialog.edtNew1->setText(new1);
    dialog.edtNew2->setText(new2);
    dialog.edtNew2->setFocus();
    QTest::keyClick(dialog.edtNew2, Qt::Key_Return);

    QCOMPARE(ledger.prompts.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(ledger.passOf(1), storedAfter == QStringLiteral("=") ? before : PasswordDigest(storedAfter));
    QCOMPARE(ledger.passOf(2), PasswordDigest(QStringLiteral("other")));
    QCOMPARE(dialog.isVisible(), staysOpen);
    if (staysOpen) {
        QCOMPARE(dialog.edtOld->text(), old);
        QCOMPARE(dialog.edtNew1->text(), new1);
        QCOMPARE(dialog.edtNew2->text(), new2);
        QCOMPARE(dialog.focusWidget(),
                 message == QStringLiteral("老密码错误") ? dialog.edtOld : dialog.edtNew2);
    }
    if (storedAfter != QStringLiteral("=")) {
        // The login dialog lets the user in with the new password, and only with it.
        ledger.login().cbb1->setCurrentIndex(0);
        ledger.login().edt1->setText(storedAfter);
        ledger.login().btn1Click();
        QVERIFY(ledger.login().LgnOk());
    }
}

void TestUsers::changePasswordAppliesToUserLoggedInAtOk()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("a"), QStringLiteral("b")});
    TSetPassForm &dialog = ledger.setPass();
    ledger.p().session.logIn(1);
    ledger.p().Form1->N5Click();
    dialog.edtOld->setText(QStringLiteral("wrong"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages, QStringList{QStringLiteral("老密码错误")});

    // Opened again: three empty boxes. Meanwhile the other user has logged in.
    ledger.p().Form1->N5Click();
    QCOMPARE(dialog.edtOld->text() + dialog.edtNew1->text() + dialog.edtNew2->text(), QString());
    QCOMPARE(dialog.focusWidget(), dialog.edtOld);
    ledger.p().session.logIn(2);
    dialog.edtOld->setText(QStringLiteral("b"));
    dialog.edtNew1->setText(QStringLiteral("c"));
    dialog.edtNew2->setText(QStringLiteral("c"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ledger.prompts.messages.last(), QStringLiteral("修改密码完成"));
    QCOMPARE(ledger.passOf(1), PasswordDigest(QStringLiteral("a")));
    QCOMPARE(ledger.passOf(2), PasswordDigest(QStringLiteral("c")));
}

// ---- The gate --------------------------------------------------------------------------------

void TestUsers::abandonedLoginEndsProgram_data()
{
    QTest::addColumn<bool>("afterSwitch");
    QTest::addColumn<QString>("how");
    QTest::newRow("at start, 取消") << false << "button";
    QTest::newRow("at start, Esc") << false << "escape";
    QTest::newRow("at start, close box") << false << "close";
    QTest::newRow("after 切换用户, 取消") << true << "button";
    QTest::newRow("after 切换用户, close box") << true << "close";
}

void TestUsers::abandonedLoginEndsProgram()
{
    QFETCH(bool, afterSwitch);
    QFETCH(QString, how);
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {kNoPassword});
    TForm1 &main = *ledger.p().Form1;
    TFrmLgn &login = ledger.login();
    if (afterSwitch) {
        whenShown(&login, [&] { QTest::mouseClick(login.btn1, Qt::LeftButton); });
        main.show();
        QTRY_COMPARE(main.UrId(), 1);
        QVERIFY(main.isVisible());
    }
    bool wasHidden = false;
    whenShown(&login, [&] {
        wasHidden = !main.isVisible();
        login.edt1->setText(QStringLiteral("typed, then abandoned"));
        if (how == QStringLiteral("button"))
            QTest::mouseClick(login.btn2, Qt::LeftButton);
        else if (how == QStringLiteral("escape"))
            QTest::keyClick(login.edt1, Qt::Key_Escape);
        else
            login.close();
    });
    if (afterSwitch)
        main.N4->trigger();
    else
        main.show();
    QTRY_VERIFY(main.programEnded());
    QVERIFY(wasHidden);
    QVERIFY(!main.isVisible());
    QVERIFY(!login.isVisible());
    QVERIFY(!login.LgnOk());
    QCOMPARE(main.UrId(), 0);
}

void TestUsers::loginPreparesMainWindow()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {QStringLiteral("pw")});
    TForm1 &main = *ledger.p().Form1;
    TFrmLgn &login = ledger.login();
    main.pgc1->setCurrentIndex(2);
    main.dtp1->setDate(QDate(2001, 2, 3));
    main.dtp3->setDate(QDate(2001, 2, 3));
    const QSize size = main.size();
    whenShown(&login, [&] {
        login.edt1->setText(QStringLiteral("pw"));
        QTest::keyClick(login.edt1, Qt::Key_Return);
    });
    main.show();
    QTRY_COMPARE(main.UrId(), 1);
    const QDate today = QDate::currentDate();
    QVERIFY(main.isVisible());
    QCOMPARE(main.size(), size);
    QCOMPARE(main.pgc1->currentIndex(), 1);
    QCOMPARE(main.pgc1->currentWidget()->objectName(), QStringLiteral("ts1"));
    QCOMPARE(main.focusWidget(), main.cbb1);
    QCOMPARE(main.dtp1->date(), today);
    QCOMPARE(main.dtp2->date(), today);
    QCOMPARE(main.dtp3->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(main.dtp4->date(), today);
    QVERIFY(ledger.prompts.messages.isEmpty());
}

void TestUsers::switchUserLogsInAnotherUser()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("a"), QStringLiteral("b")});
    TForm1 &main = *ledger.p().Form1;
    TFrmLgn &login = ledger.login();
    whenShown(&login, [&] {
        login.cbb1->setCurrentIndex(0);
        login.edt1->setText(QStringLiteral("a"));
        QTest::mouseClick(login.btn1, Qt::LeftButton);
    });
    main.show();
    QTRY_COMPARE(main.UrId(), 1);
    const QSize size = main.size();

    QString boxOnShowing = QStringLiteral("not shown");
    whenShown(&login, [&] {
        boxOnShowing = login.edt1->text();
        QCOMPARE(main.UrId(), 0);
        login.cbb1->setCurrentIndex(1);
        login.edt1->setText(QStringLiteral("b"));
        QTest::mouseClick(login.btn1, Qt::LeftButton);
    });
    main.N4->trigger();
    QCOMPARE(boxOnShowing, QString());
    QCOMPARE(main.UrId(), 2);
    QVERIFY(main.isVisible());
    QCOMPARE(main.size(), size);
    QVERIFY(!main.programEnded());
}

void TestUsers::gateNeverOpensTwice()
{
    Ledger ledger;
    ledger.addUsers({QStringLiteral("甲")}, {kNoPassword});
    TForm1 &main = *ledger.p().Form1;
    TFrmLgn &login = ledger.login();
    bool stillOpen = false;
    whenShown(&login, [&] {
        // An activation while the dialog is up: the running gate must not start a second one.
        main.actTestUserExecute();
        stillOpen = login.isVisible() && !main.programEnded();
        QTest::mouseClick(login.btn1, Qt::LeftButton);
    });
    main.show();
    QTRY_COMPARE(main.UrId(), 1);
    QVERIFY(stillOpen);

    // Logged in: activations leave everything as it is.
    main.activateWindow();
    main.actTestUserExecute();
    QTest::qWait(50);
    QVERIFY(!login.isVisible());
    QCOMPARE(main.UrId(), 1);
    QVERIFY(main.isVisible());
}

// ---- The server setting --------------------------------------------------------------------

// Written through the login dialog's 连接服务器... into info.ini, everything else there byte for
// byte; a string with a password is refused with the dialog left open and the file untouched;
// 使用本机帐本 empties the setting, which is the embedded ledger.
void TestUsers::serverSettingIsKeptWithoutPassword_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("shown");  // what the dialog opens with
    QTest::addColumn<QString>("typed");  // null: 使用本机帐本 is clicked instead
    QTest::addColumn<QString>("button"); // the button the dialog is left with
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("refused");

    const QByteArray lists = "[outitem]\r\n0= 餐饮\r\n1=\"交通\"\r\n[initem]\r\n0=工资\r\n";
    const QByteArray backups = "[autobackup]\r\n0=0\r\n1=/srv/备份\r\n";
    const QByteArray old = "[server]\r\n0=host=old dbname=qinghe\r\n";
    const QString shownOld = QStringLiteral("host=old dbname=qinghe");
    QTest::newRow("written after the rest")
        << lists + backups << QString() << QStringLiteral("  host=nas   dbname=青禾 sslmode=verify-full ")
        << "OKBtn" << lists + backups + "[server]\r\n0=host=nas dbname=青禾 sslmode=verify-full\r\n"
        << false;
    QTest::newRow("replaced where it stands")
        << lists + old + backups << shownOld << QStringLiteral("service=family") << "OKBtn"
        << lists + "[server]\r\n0=service=family\r\n" + backups << false;
    QTest::newRow("local ledger") << lists + old + backups << shownOld << QString() << "OKBtn"
                                  << lists + "[server]\r\n" + backups << false;
    QTest::newRow("cancelled") << lists + old << shownOld << QStringLiteral("host=other") << "CancelBtn"
                               << lists + old << false;
    QTest::newRow("password") << lists + old << shownOld << QStringLiteral("host=nas password=Geheim-7")
                              << "OKBtn" << lists + old << true;
    QTest::newRow("quoted password") << lists << QString()
                                     << QStringLiteral("host=nas PASSWORD = 'Geheim-7 x' user=family")
                                     << "OKBtn" << lists << true;
    QTest::newRow("password in a URI")
        << lists << QString() << QStringLiteral("postgresql://family:Geheim-7@nas/qinghe") << "OKBtn" << lists
        << true;
    QTest::newRow("password refused by 测试连接 too")
        << lists << QString() << QStringLiteral("host=nas password=Geheim-7") << "btnTest" << lists << true;
}

void TestUsers::serverSettingIsKeptWithoutPassword()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QByteArray, after);
    QFETCH(bool, refused);
    Ledger ledger;
    const QString ini = ledger.dir.filePath(QStringLiteral("info.ini"));
    writeBytes(ini, before);
    TFrmLgn &login = ledger.login();
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QTest::mouseClick(login.btnServer, Qt::LeftButton);
    TfrmServer *dialog = login.serverDialog();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->edtConn->text(), shown);
    if (typed.isNull()) {
        QTest::mouseClick(dialog->btnLocal, Qt::LeftButton);
        QCOMPARE(dialog->edtConn->text(), QString());
    } else {
        dialog->edtConn->setText(typed);
    }
    QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);

    QCOMPARE(readBytes(ini), after);
    QCOMPARE(dialog->isVisible(), refused);
    if (refused) {
        QCOMPARE(ledger.prompts.messages.size(), 1);
        QVERIFY2(ledger.prompts.messages.first().startsWith(QStringLiteral("连接串里不能写密码")),
                 qPrintable(ledger.prompts.messages.first()));
    } else {
        QVERIFY2(ledger.prompts.messages.isEmpty(), qPrintable(ledger.prompts.messages.join(u'\n')));
    }
    for (const QString &message : std::as_const(ledger.prompts.messages))
        QVERIFY2(!message.contains(QStringLiteral("Geheim-7")), qPrintable(message));
    QVERIFY(ledger.prompts.passwordQuestions.isEmpty());
    // What the next start reads.
    if (button == QLatin1String("OKBtn") && !refused) QCOMPARE(serversetting::read(ini), typed.simplified());
    login.close();
    QVERIFY(!dialog->isVisible());
}

QTEST_MAIN(TestUsers)
#include "test_users.moc"
