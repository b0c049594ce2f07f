#include "app/chinesetexts.h"
#include "app/launchoptions.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/programicon.h"
#include "app/startup.h"
#include "store/programfiles.h"
#include "ui/guard.h"
#include "ui/prompts.h"
#include "users/serversetting.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // Read before any window exists: --help and --version must work in a terminal without a display.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const launch::Options options = launch::parseArguments(args);
    switch (options.action) {
    case launch::Options::Action::Help:
        std::fputs(launch::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case launch::Options::Action::Version:
        std::fputs(launch::versionText(startup::programVersion()).toLocal8Bit().constData(), stdout);
        return 0;
    case launch::Options::Action::Wrong:
        std::fprintf(stderr, "%s\n\n%s", options.mistake.toLocal8Bit().constData(),
                     launch::usageText().toLocal8Bit().constData());
        return 2;
    case launch::Options::Action::Run:
        break;
    }

    // Told in the terminal before any window, where a mistyped --data is most often typed, and
    // then in a message for a program started from the menu.
    const launch::Environment environment = launch::currentEnvironment(launch::executableFolder());
    const launch::DataFolder folder = launch::chooseDataFolder(options, environment);
    const QString problem = launch::prepareDataFolder(folder);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        // Without a display (ssh, a script) Qt could only abort: the terminal has been told.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return 1;
    }

    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(startup::programVersion());
    useProgramIcon(app);
    if (!useChineseTexts(app))
        qWarning("Qt's Chinese translations were not found: Qt's own texts stay English.");
    // The main window ends the program itself, also while only the login dialog is on screen.
    app.setQuitOnLastWindowClosed(false);
    QtPrompts prompts;
    app.setPrompts(&prompts);
    if (!problem.isEmpty()) {
        prompts.message(nullptr, problem);
        return 1;
    }
    const QString dir = folder.path + QLatin1Char('/');
    const QString setting = serversetting::read(dir + programfiles::kLists);
    Program program(dir, prompts, launch::chooseServer(options, environment, setting));
    if (!program.started()) return 1;
    program.Form1->show();
    return app.exec();
}
