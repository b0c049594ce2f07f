/*
 * Turns the command line into an Options value, then picks the data folder and the server
 * connection string, and checks the folder before any window exists. parseArguments stops at the
 * first help, version or mistake. currentEnvironment reads the process environment once, so
 * chooseDataFolder and chooseServer depend only on their arguments. The expected order is
 * parseArguments, then currentEnvironment(executableFolder()), then chooseDataFolder, then
 * prepareDataFolder.
 */
#include "app/launchoptions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryFile>

namespace launch
{
namespace
{

// Qt's own options of a GUI program that take a value; QApplication reads them after us.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
    QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
    QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowtitle"),
    QStringLiteral("-qwindowicon"),     QStringLiteral("-display"),
    QStringLiteral("-geometry"),        QStringLiteral("-style"),
    QStringLiteral("-stylesheet"),      QStringLiteral("-session"),
};
// Qt switches without a value: passed over so that QApplication still sees them.
const QStringList kQtFlags = {QStringLiteral("-reverse"), QStringLiteral("-nograb"),
                              QStringLiteral("-dograb"), QStringLiteral("-sync"),
                              QStringLiteral("-widgetcount")};

// Every other field keeps its default, so a Wrong result carries no folder or server.
Options wrong(const QString &mistake)
{
    Options options;
    options.action = Options::Action::Wrong;
    options.mistake = mistake;
    return options;
}

} // namespace

Options parseArguments(const QStringList &args)
{
    Options options;
    // Index 0 is the program's name. Arguments are judged left to right: "--data x --help" gives
    // Help, but "--bogus --help" gives Wrong.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.action = Options::Action::Help;
            return options;
        }
        if (arg == QLatin1String("--version")) {
            options.action = Options::Action::Version;
            return options;
        }
        // A later --data replaces an earlier one. The spaced form takes the next argument as it
        // is, even one starting with '-'.
        if (arg == QLatin1String("--data") || arg.startsWith(QLatin1String("--data="))) {
            if (arg == QLatin1String("--data"))
                options.dataDir = i + 1 < args.size() ? args.at(++i) : QString();
            else
                options.dataDir = arg.mid(7);
            // A missing or empty folder is refused here, so an empty dataDir later always means
            // the option was not given.
            if (options.dataDir.isEmpty()) return wrong(QStringLiteral("选项 --data 缺少文件夹"));
        } else if (arg == QLatin1String("--server") || arg.startsWith(QLatin1String("--server="))) {
            // "--server=" is 9 characters.
            if (arg == QLatin1String("--server"))
                options.server = i + 1 < args.size() ? args.at(++i) : QString();
            else
                options.server = arg.mid(9);
            // A value of only spaces is refused, but an accepted value is kept untrimmed.
            if (options.server.trimmed().isEmpty()) return wrong(QStringLiteral("选项 --server 缺少连接串"));
        } else if (kQtOptionsWithValue.contains(arg)) {
            // The value itself is skipped unchecked; only its presence matters.
            if (i + 1 >= args.size()) return wrong(QStringLiteral("选项 %1 缺少值").arg(arg));
            ++i;
        } else if (kQtFlags.contains(arg)) {
            continue;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return wrong(QStringLiteral("不认识的选项：%1").arg(arg));
        } else {
            return wrong(QStringLiteral("多余的参数：%1").arg(arg));
        }
    }
    return options;
}

QString usageText()
{
    return QStringLiteral("用法：qinghe [--data 文件夹] [--server 连接串]\n"
                          "青禾收支簿：家庭每天的收入和支出。\n"
                          "\n"
                          "选项：\n"
                          "  --data 文件夹    帐本和项目列表放在这个文件夹（也可用环境变量 QINGHE_DATA）\n"
                          "  --server 连接串  使用PostgreSQL服务器上的帐本，不用本机的db.mdb；项目列表仍在\n"
                          "                   数据文件夹里（也可用环境变量 QINGHE_SERVER）。连接串是libpq的\n"
                          "                   格式，例如 \"host=nas dbname=qinghe user=family\"；密码取自\n"
                          "                   ~/.pgpass，没有时在启动时询问\n"
                          "  --help           显示本说明后退出\n"
                          "  --version        显示版本后退出\n");
}

QString versionText(const QString &version)
{
    return QStringLiteral("qinghe %1\n").arg(version);
}

Environment currentEnvironment(const QString &executableDir)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Same order as Environment's fields; an unset variable comes back as an empty string.
    return {executableDir,
            QDir::currentPath(),
            env.value(QStringLiteral("QINGHE_DATA")),
            env.value(QStringLiteral("XDG_DATA_HOME")),
            env.value(QStringLiteral("HOME")),
            env.value(QStringLiteral("QINGHE_SERVER"))};
}

QString executableFolder()
{
    // Linux's link to the running executable, with links resolved, then its folder.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

DataFolder chooseDataFolder(const Options &options, const Environment &environment)
{
    // Relative paths are taken against the working folder: workingDir /home/a with --data ../b
    // gives /home/b.
    const auto absolute = [&environment](const QString &path) {
        return QDir::cleanPath(QDir(environment.workingDir).absoluteFilePath(path));
    };
    using Kind = DataFolder::Kind;
    // The option outranks QINGHE_DATA; both give Chosen, which prepareDataFolder checks strictly.
    if (!options.dataDir.isEmpty()) return {absolute(options.dataDir), Kind::Chosen};
    if (!environment.qingheData.isEmpty()) return {absolute(environment.qingheData), Kind::Chosen};
    // Only the packaged program lives where a user cannot write; installed into a folder of its
    // own it keeps its data beside itself, as it always has.
    if (QDir::cleanPath(environment.executableDir) == QLatin1String("/usr/bin")) {
        // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
        const QString base = QDir::isAbsolutePath(environment.xdgDataHome)
                                 ? environment.xdgDataHome
                                 : environment.home + QLatin1String("/.local/share");
        // With XDG_DATA_HOME unset and HOME /home/a this gives /home/a/.local/share/qinghe.
        return {QDir::cleanPath(base + QLatin1String("/qinghe")), Kind::PrivateDefault};
    }
    return {QDir::cleanPath(environment.executableDir), Kind::BesideProgram};
}

QString chooseServer(const Options &options, const Environment &environment, const QString &setting)
{
    // The option is used as given; the environment and the setting are trimmed, and an empty
    // result from all three means the embedded file.
    if (!options.server.isEmpty()) return options.server;
    const QString fromEnvironment = environment.qingheServer.trimmed();
    return !fromEnvironment.isEmpty() ? fromEnvironment : setting.trimmed();
}

QString prepareDataFolder(const DataFolder &folder)
{
    // Left unchecked: the ledger's own open reports problems there.
    if (folder.kind == DataFolder::Kind::BesideProgram) return {};
    const QFileInfo info(folder.path);
    // Only the private default is created: its parents get default permissions, and the folder
    // itself is owner-only. A missing Chosen folder is an error instead.
    if (!info.exists() && folder.kind == DataFolder::Kind::PrivateDefault) {
        const QFileInfo parent(info.absolutePath());
        if (!QDir().mkpath(parent.absoluteFilePath()) ||
            !QDir().mkdir(folder.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("无法创建数据文件夹：%1").arg(QDir::toNativeSeparators(folder.path));
        return {};
    }
    if (!info.exists())
        return QStringLiteral("数据文件夹不存在：%1").arg(QDir::toNativeSeparators(folder.path));
    if (!info.isDir()) return QStringLiteral("不是文件夹：%1").arg(QDir::toNativeSeparators(folder.path));
    // Tried rather than judged from the mode: a read-only mount or a foreign owner's folder
    // shows only when a file is made.
    QTemporaryFile probe(folder.path + QLatin1String("/.qinghe-probe-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("数据文件夹无法写入：%1").arg(QDir::toNativeSeparators(folder.path));
    return {};
}

} // namespace launch
