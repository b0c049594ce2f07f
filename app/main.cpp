#include "app/chinesetexts.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/startup.h"
#include "ui/guard.h"
#include "ui/prompts.h"

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(startup::programVersion());
    if (!useChineseTexts(app))
        qWarning("Qt's Chinese translations were not found: Qt's own texts stay English.");
    // The main window ends the program itself, also while only the login dialog is on screen.
    app.setQuitOnLastWindowClosed(false);
    QtPrompts prompts;
    app.setPrompts(&prompts);
    Program program(QCoreApplication::applicationDirPath() + QLatin1Char('/'), prompts);
    if (!program.started()) return 1;
    program.Form1->show();
    return app.exec();
}
