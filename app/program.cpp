#include "app/program.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "base/apperror.h"
#include "snapshots/snapshotactions.h"
#include "snapshots/snapshotter.h"
#include "store/recyclebin.h"
#include "ui/guard.h"
#include "users/logindialog.h"

#include <QTimer>

Program::Program(const QString &dir, Prompts &prompts, const QString &server)
    : store(db), imports(db), context{dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'), store,
                                      prompts, session}
{
    // The ledger as it was, kept before its schema changes; without it the ledger stays as it is.
    db.setBeforeUpgrade([this](const QString &) {
        try {
            snapshots::Snapshotter(context.dir, snapshotClock()).take(snapshots::Reason::Upgrade);
        } catch (const AppError &e) {
            throw AppError(QStringLiteral("帐本需要升级，但升级前的自动备份没有做成，帐本没有改动。\n") +
                           e.message());
        }
    });
    // Before any window: a failure's message stands in the middle of the screen.
    runGuarded(prompts, nullptr, [this, &server] { startup::openProgramFiles(context, server); });
    // Without its ledger the program cannot work: the one message of the failed creation or open
    // has been shown, and no window is made.
    if (!db.isOpen()) return;
    m_started = true;
    // Before any window, so that nobody is looking at the bin: a failure is told and the program
    // goes on with the old rows kept.
    runGuarded(prompts, nullptr, [this] { RecycleBin(store).purgeOncePerDay(QDate::currentDate()); });
    // The dialogs are children of the window they serve, which makes and owns them.
    Form1 = std::make_unique<TForm1>(context, imports);
    FrmLgn = Form1->loginDialog();
    frmNewUser = FrmLgn->newUserDialog();
    editemForm = Form1->categoryEditor();
    FormEdList = Form1->editDialog();
    FormGP = Form1->charts();
    SetPassForm = Form1->setPassDialog();

    // Another copy restored a backup: what this one shows may be another user's now. Queued, so
    // that the handler that ran into it has ended and its message has been told.
    setLedgerReplacedHandler([this] {
        QTimer::singleShot(0, Form1.get(), [this] {
            runGuarded(context.prompts, Form1.get(), [this] {
                if (!db.replaced()) return;
                // Logged out first: should accepting fail, nothing of the old user stays on screen,
                // and the next statement asks again.
                session.logOut();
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
