// What the command line asks for, and the folder the program keeps its data in. Qt Core only: it
// runs before any window, so that --help and --version work without a display.
#pragma once

#include <QString>
#include <QStringList>

namespace launch
{

struct Options {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    QString dataDir; // from --data, empty when not given
    QString server;  // from --server: a libpq connection string, empty when not given
    QString mistake; // for Wrong: what was not understood
};

// args as main() gets them, the program's name first. Qt's own window options (-platform X, -style X,
// …) are left to Qt.
Options parseArguments(const QStringList &args);

QString usageText();
QString versionText(const QString &version);

// The environment the folder is chosen by, given rather than read so that every case can be tried.
struct Environment {
    QString executableDir; // the folder the executable was started from, resolved
    QString workingDir;    // what a relative --data is taken against
    QString qingheData;    // QINGHE_DATA
    QString xdgDataHome;   // XDG_DATA_HOME
    QString home;          // HOME
    QString qingheServer;  // QINGHE_SERVER
};
Environment currentEnvironment(const QString &executableDir);
// The folder of the running executable, links resolved, as QCoreApplication would give it later.
QString executableFolder();

struct DataFolder {
    enum class Kind {
        BesideProgram,  // the executable's own folder, as the program has always kept it
        PrivateDefault, // the user's own folder of the packaged program: made 0700 when missing
        Chosen,         // named by --data or QINGHE_DATA: must exist and be writable
    };
    QString path; // absolute, without a trailing '/'
    Kind kind = Kind::BesideProgram;
};

// --data, else QINGHE_DATA, else for an executable in /usr/bin $XDG_DATA_HOME/qinghe (by default
// ~/.local/share/qinghe), else the executable's own folder.
DataFolder chooseDataFolder(const Options &options, const Environment &environment);

// The PostgreSQL database the ledger is in instead of db.mdb: --server, else QINGHE_SERVER, else
// setting (the 服务器 setting of the data folder's info.ini); empty for the embedded file.
QString chooseServer(const Options &options, const Environment &environment, const QString &setting);

// Makes the private default when missing; returns the message for a chosen folder that is missing,
// is not a folder or cannot be written, or an empty string when the program can go on. The
// program's own folder is left to the ledger's open, whose messages say what went wrong there.
QString prepareDataFolder(const DataFolder &folder);

} // namespace launch
