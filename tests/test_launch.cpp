/*
 * Checks how the program decides what to do at start. parseArguments turns an argv-style list into
 * Options carrying an action, a data folder option and a mistake text, and chooseDataFolder,
 * chooseServer and prepareDataFolder then work from those Options. The choosing functions take an
 * Environment built by hand here, so each row fixes the program's folder, working folder, home and
 * variables without reading the real process environment. A folder is chosen first and prepared
 * afterwards, and prepareDataFolder reports failure as returned text, empty on success.
 */
#include "app/launchoptions.h"
#include "tests/support/files.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Registering the two enums lets them be table columns for addColumn and QFETCH.
Q_DECLARE_METATYPE(launch::Options::Action)
Q_DECLARE_METATYPE(launch::DataFolder::Kind)

using namespace Qt::StringLiterals;
using Action = launch::Options::Action;
using Kind = launch::DataFolder::Kind;

class TestLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Help takes precedence over a later unknown option, and Qt's own options pass together with
    // their value. An unknown option, a missing or empty --data value, or a stray positional
    // argument gives Wrong.
    void argumentsAreRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("dataDir");
        QTest::newRow("none") << QStringList{} << Action::Run << QString();
        QTest::newRow("help") << QStringList{u"--help"_s} << Action::Help << QString();
        QTest::newRow("help wins over what follows")
            << QStringList{u"-h"_s, u"--bogus"_s} << Action::Help << QString();
        QTest::newRow("version") << QStringList{u"--version"_s} << Action::Version << QString();
        QTest::newRow("data") << QStringList{u"--data"_s, u"/srv/家"_s} << Action::Run << u"/srv/家"_s;
        QTest::newRow("data=") << QStringList{u"--data=rel/dir"_s} << Action::Run << u"rel/dir"_s;
        QTest::newRow("Qt's own options pass")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"-reverse"_s} << Action::Run << QString();
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << Action::Wrong << QString();
        QTest::newRow("single dash unknown") << QStringList{u"-x"_s} << Action::Wrong << QString();
        QTest::newRow("data without folder") << QStringList{u"--data"_s} << Action::Wrong << QString();
        QTest::newRow("empty data=") << QStringList{u"--data="_s} << Action::Wrong << QString();
        QTest::newRow("Qt option without value") << QStringList{u"-platform"_s} << Action::Wrong << QString();
        QTest::newRow("stray argument") << QStringList{u"db.mdb"_s} << Action::Wrong << QString();
    }
    void argumentsAreRead()
    {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(QString, dataDir);
        // Rows list only the arguments, so the program name is put first as in argv.
        args.prepend(QStringLiteral("qinghe"));
        const launch::Options options = launch::parseArguments(args);
        QCOMPARE(options.action, action);
        QCOMPARE(options.dataDir, dataDir);
        // A mistake text is present exactly when the action is Wrong.
        QCOMPARE(options.mistake.isEmpty(), action != Action::Wrong);
    }

    // Rows with /usr/bin are packaged installs, whose data goes to XDG_DATA_HOME/qinghe or,
    // without a usable one, to HOME/.local/share/qinghe. A program folder such as /opt/qinghe
    // keeps data beside itself. --data beats QINGHE_DATA, and either one gives Kind::Chosen.
    void dataFolderIsChosen_data()
    {
        QTest::addColumn<QString>("dataOption");
        QTest::addColumn<QString>("executableDir");
        QTest::addColumn<QString>("qingheData");
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("folder install keeps data beside the program")
            << u""_s << u"/opt/qinghe"_s << u""_s << u"/home/a/.xdg"_s << u"/opt/qinghe"_s
            << Kind::BesideProgram;
        QTest::newRow("packaged: XDG_DATA_HOME") << u""_s << u"/usr/bin"_s << u""_s << u"/home/a/.xdg"_s
                                                 << u"/home/a/.xdg/qinghe"_s << Kind::PrivateDefault;
        QTest::newRow("packaged: default under HOME")
            << u""_s << u"/usr/bin"_s << u""_s << u""_s << u"/home/a/.local/share/qinghe"_s
            << Kind::PrivateDefault;
        // XDG_DATA_HOME must be absolute; a relative one falls back to the HOME default as if it
        // were unset.
        QTest::newRow("packaged: relative XDG_DATA_HOME is ignored")
            << u""_s << u"/usr/bin"_s << u""_s << u"xdg"_s << u"/home/a/.local/share/qinghe"_s
            << Kind::PrivateDefault;
        QTest::newRow("QINGHE_DATA") << u""_s << u"/usr/bin"_s << u"/srv/family"_s << u""_s
                                     << u"/srv/family"_s << Kind::Chosen;
        QTest::newRow("--data wins over QINGHE_DATA")
            << u"/srv/mine"_s << u"/opt/qinghe"_s << u"/srv/family"_s << u""_s << u"/srv/mine"_s
            << Kind::Chosen;
        // ../shared/ is resolved against the working folder /work/here given in the environment,
        // giving /work/shared with the trailing slash dropped.
        QTest::newRow("relative --data from the working folder")
            << u"../shared/"_s << u"/usr/bin"_s << u""_s << u""_s << u"/work/shared"_s << Kind::Chosen;
    }
    void dataFolderIsChosen()
    {
        QFETCH(QString, dataOption);
        QFETCH(QString, executableDir);
        QFETCH(QString, qingheData);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, folder);
        QFETCH(Kind, kind);
        launch::Options options;
        options.dataDir = dataOption;
        // Fields in order are the program folder, working folder, QINGHE_DATA, XDG_DATA_HOME, HOME
        // and QINGHE_SERVER, the last left empty here.
        const launch::Environment environment{executableDir, QStringLiteral("/work/here"), qingheData,
                                              xdgDataHome,   QStringLiteral("/home/a"),    QString()};
        const launch::DataFolder chosen = launch::chooseDataFolder(options, environment);
        QCOMPARE(chosen.path, folder);
        QCOMPARE(chosen.kind, kind);
    }

    // The server's connection string: --server (either form), else QINGHE_SERVER, else the
    // 服务器 setting; none of them is the embedded file. A --server without its string is a
    // mistake, not the embedded file.
    void serverIsChosen_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("qingheServer");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("server");
        // The connection string holds spaces and a non-ASCII name, so it must pass through both
        // --server forms unchanged.
        const QString conn = u"host=nas dbname=家 user=family"_s;
        const QString kept = u"host=kept dbname=qinghe"_s;
        QTest::newRow("neither") << QStringList{} << QString() << QString() << Action::Run << QString();
        QTest::newRow("--server") << QStringList{u"--server"_s, conn} << QString() << QString() << Action::Run
                                  << conn;
        QTest::newRow("--server=") << QStringList{u"--server="_s + conn} << QString() << QString()
                                   << Action::Run << conn;
        QTest::newRow("QINGHE_SERVER") << QStringList{} << conn << QString() << Action::Run << conn;
        QTest::newRow("--server wins over QINGHE_SERVER")
            << QStringList{u"--server"_s, u"host=a"_s} << conn << QString() << Action::Run << u"host=a"_s;
        // Whitespace-only values count as unset: a blank QINGHE_SERVER falls to the setting, a
        // blank setting gives no server, and a blank --server= is a mistake.
        QTest::newRow("blank QINGHE_SERVER")
            << QStringList{} << u"  "_s << QString() << Action::Run << QString();
        QTest::newRow("setting") << QStringList{} << QString() << kept << Action::Run << kept;
        QTest::newRow("QINGHE_SERVER wins over the setting")
            << QStringList{} << conn << kept << Action::Run << conn;
        QTest::newRow("--server wins over the setting")
            << QStringList{u"--server"_s, u"host=a"_s} << QString() << kept << Action::Run << u"host=a"_s;
        QTest::newRow("blank QINGHE_SERVER leaves the setting")
            << QStringList{} << u"  "_s << kept << Action::Run << kept;
        QTest::newRow("blank setting") << QStringList{} << QString() << u" "_s << Action::Run << QString();
        QTest::newRow("--server without string")
            << QStringList{u"--server"_s} << QString() << QString() << Action::Wrong << QString();
        QTest::newRow("blank --server=")
            << QStringList{u"--server= "_s} << QString() << QString() << Action::Wrong << QString();
    }

    void serverIsChosen()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, qingheServer);
        QFETCH(QString, setting);
        QFETCH(Action, action);
        QFETCH(QString, server);
        args.prepend(QStringLiteral("qinghe"));
        const launch::Options options = launch::parseArguments(args);
        QCOMPARE(options.action, action);
        // Only Run options reach chooseServer; for Wrong rows the action check is the whole test.
        if (action != Action::Run) return;
        const launch::Environment environment{u"/opt/qinghe"_s, u"/work/here"_s, QString(),
                                              QString(),        u"/home/a"_s,    qingheServer};
        QCOMPARE(launch::chooseServer(options, environment, setting), server);
    }

    // The private default is made owner-only with its parents; a chosen folder must already be
    // there and be a folder; the program's own folder is left to the ledger's open.
    void dataFolderIsPrepared()
    {
        // Every path made here lies inside the temporary folder, which is deleted with its
        // contents when the test ends.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString privateFolder = home.filePath(QStringLiteral(".local/share/qinghe"));
        // The missing private folder is created along with its parents, and an empty result means
        // success.
        QCOMPARE(launch::prepareDataFolder({privateFolder, Kind::PrivateDefault}), QString());
        // Masking with 0777 drops the file-type bits, leaving owner read, write and execute only
        // (0700).
        QCOMPARE(fileMode(privateFolder) & 0777, 0700);
        // Found again at the next start, as the user may have left it.
        setFileMode(privateFolder, 0750);
        QCOMPARE(launch::prepareDataFolder({privateFolder, Kind::PrivateDefault}), QString());
        // An existing private folder is accepted as found: its 0750 mode is not tightened back to
        // 0700.
        QCOMPARE(fileMode(privateFolder) & 0777, 0750);

        const QString missing = home.filePath(QStringLiteral("nowhere"));
        // A chosen folder that does not exist is reported by a message containing the checked
        // fragment, and it is not created.
        QVERIFY(launch::prepareDataFolder({missing, Kind::Chosen}).contains(QStringLiteral("不存在")));
        QVERIFY(!QFileInfo::exists(missing));
        const QString file = home.filePath(QStringLiteral("a-file"));
        writeBytes(file, "x");
        // A chosen path that names a plain file is refused.
        QVERIFY(launch::prepareDataFolder({file, Kind::Chosen}).contains(QStringLiteral("不是文件夹")));
        // An existing chosen folder passes.
        QCOMPARE(launch::prepareDataFolder({home.path(), Kind::Chosen}), QString());
        // No probe file is left behind.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a-file")});
        // A BesideProgram folder returns success even when the path does not exist.
        QCOMPARE(launch::prepareDataFolder({missing, Kind::BesideProgram}), QString());
    }
};

// Runs with a core application only, without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
