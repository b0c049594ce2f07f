#include "app/program.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "categories/categoryeditor.h"
#include "journal/entryeditdialog.h"
#include "overview/piechartwindow.h"
#include "ui/guard.h"
#include "users/changepassworddialog.h"
#include "users/logindialog.h"
#include "users/newuserdialog.h"

#include <QTimer>

Program::Program(const QString &dir, Prompts &prompts)
    : store(db), context{dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'), store, prompts,
                         session}
{
    // Before any window: a failure's message stands in the middle of the screen.
    runGuarded(prompts, nullptr, [this] { startup::openProgramFiles(context); });
    // Without its ledger the program cannot work: the one message of the failed creation or open
    // has been shown, and no window is made.
    if (!db.isOpen()) return;
    m_started = true;
    // The dialogs are children of the window they serve, which also owns them.
    Form1 = std::make_unique<TForm1>(context);
    FrmLgn = new TFrmLgn(context, Form1.get());
    frmNewUser = new TfrmNewUser(context, FrmLgn);
    FrmLgn->setNewUserDialog(frmNewUser);
    editemForm = new TeditemForm(context, Form1.get());
    FormEdList = new TFormEdList(context, Form1.get());
    FormGP = new TFormGP(context, Form1.get());
    SetPassForm = new TSetPassForm(context, Form1.get());
    Form1->setWindows(FrmLgn, editemForm, FormEdList, FormGP, SetPassForm);

    // The log-out step of windows that do not hook it themselves: what the user left open goes,
    // unsaved. The change-password dialog empties itself.
    connectGuarded(&session, &Session::loggingOut, FormEdList, prompts,
                   [dialog = FormEdList] { dialog->reject(); });

    // Another copy restored a backup: what this one shows may be another user's now. Queued, so
    // that the handler that ran into it has ended and its message has been told.
    setLedgerReplacedHandler([this] {
        QTimer::singleShot(0, Form1.get(), [this] {
            runGuarded(context.prompts, Form1.get(), [this] {
                if (!db.replaced()) return;
                db.acceptReplacedLedger();
                Form1->logInAgainToRestoredLedger();
            });
        });
    });
}

Program::~Program()
{
    setLedgerReplacedHandler({});
}
