// Starts the stand-in's sample server on 127.0.0.1 and prepares a folder of the demo's own:
// the program's settings, with the connect popup filled in for the sample server and the
// history file kept in that folder, a FreeTDS configuration (freetds.conf) whose entry
// "BrontalDemo" names the server, so that the server list shows it, and the environment the
// program is started with (the file "environment", one NAME=value a line), under which every
// folder it writes under is inside DIR: settings, data (generated scripts), caches and
// temporary files (the Excel export's workbooks). The sample's databases are made in that
// temporary folder too. Runs until SIGTERM or SIGINT, and then ends as a program ends: its
// connections closed, the sample's databases removed.
//
//   brontal_demo_server --config DIR [--port N]
//
// Prints "ready PORT" once the server listens and the folder is prepared.

#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "workbench/session/AppOpts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/signalfd.h>

using namespace Standin;

namespace
{

// The demo server's entry in the demo's FreeTDS configuration.
constexpr char DemoServerName[] = "BrontalDemo";

// The databases of the scenario as the connect popup lists them.
Rule databaseListRule(const Scenario &scenario)
{
    QStringList names = scenario.databases;
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    Rows rows;
    for (const QString &name : names)
        rows.append({name});
    return Rule::exact(QStringLiteral("select name from sysdatabases\r\norder by name"))
        .reply(Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128)}, rows));
}

// The FreeTDS configuration of the demo: the sample server under the demo's own name.
bool writeFreeTdsConfig(const QString &path, quint16 port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(QStringLiteral("# The demo's own FreeTDS configuration (brontal_demo_server).\n"
                              "[%1]\n"
                              "\thost = 127.0.0.1\n"
                              "\tport = %2\n"
                              "\ttds version = 7.1\n")
                   .arg(QLatin1String(DemoServerName))
                   .arg(port)
                   .toUtf8());
    return file.commit();
}

// One variable of the program's environment in the demo; a folder is made when missing.
struct DemoVariable {
    QString name;
    QString value;
    bool folder;
};

// The demo's temporary folder: the program's temporary files and the sample's databases.
QString demoTempFolder(const QString &dir)
{
    return QDir(dir).absoluteFilePath(QStringLiteral("tmp"));
}

// The program's environment in the demo: the user's folders for settings, data, caches and
// temporary files replaced by the demo's own, and the demo's FreeTDS configuration.
QList<DemoVariable> demoEnvironment(const QString &dir)
{
    const QDir demo(dir);
    return {{QStringLiteral("XDG_CONFIG_HOME"), demo.absolutePath(), true},
            {QStringLiteral("XDG_DATA_HOME"), demo.absoluteFilePath(QStringLiteral("data")), true},
            {QStringLiteral("XDG_CACHE_HOME"), demo.absoluteFilePath(QStringLiteral("cache")), true},
            {QStringLiteral("TMPDIR"), demoTempFolder(dir), true},
            {QStringLiteral("FREETDSCONF"), demo.absoluteFilePath(QStringLiteral("freetds.conf")), false}};
}

// Makes the environment's folders (readable by their owner only) and writes it down.
bool writeEnvironment(const QString &dir)
{
    QByteArray lines;
    for (const DemoVariable &variable : demoEnvironment(dir)) {
        if (variable.folder) {
            if (!QDir().mkpath(variable.value))
                return false;
            QFile::setPermissions(variable.value, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        lines += (variable.name + u'=' + variable.value + u'\n').toUtf8();
    }
    QSaveFile file(QDir(dir).filePath(QStringLiteral("environment")));
    return file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.commit();
}

// SIGINT and SIGTERM held back in every thread (the threads started later inherit that) and
// read from the descriptor returned, so that the event loop can end on them; -1 when they
// cannot be.
int stopSignalDescriptor()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0)
        return -1;
    return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts.
    const int stopSignals = stopSignalDescriptor();
    if (stopSignals < 0) {
        std::fprintf(stderr, "cannot wait for SIGINT and SIGTERM: %s\n", std::strerror(errno));
        return 1;
    }
    QCoreApplication app(argc, argv);
    // A stop signal ends the event loop; main then returns, and the server and the sample's
    // engine go as it does.
    QSocketNotifier stopNotifier(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("config"), QStringLiteral("Folder for the program's settings."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(QStringLiteral("config"))) {
        std::fprintf(stderr, "--config DIR is required\n");
        return 2;
    }

    // The folders first: the sample's databases are made in the temporary folder, which is
    // the demo's, not the user's.
    const QString dir = parser.value(QStringLiteral("config"));
    if (!writeEnvironment(dir)) {
        std::fprintf(stderr, "cannot prepare the demo's folders in %s\n", qPrintable(dir));
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(demoTempFolder(dir)));

    Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    RuleSet own;
    own.add(databaseListRule(scenario));
    scenario.prepend(own);

    Server server(scenario);
    QString error;
    if (!server.start(quint16(parser.value(QStringLiteral("port")).toUInt()), &error)) {
        std::fprintf(stderr, "cannot start the stand-in server: %s\n", qPrintable(error));
        return 1;
    }

    if (!writeFreeTdsConfig(QDir(dir).filePath(QStringLiteral("freetds.conf")), server.port())) {
        std::fprintf(stderr, "cannot write the demo's FreeTDS configuration in %s\n", qPrintable(dir));
        return 1;
    }

    // Where QSettings(organisation, application) looks when XDG_CONFIG_HOME is this folder.
    QSettings settings(
        QDir(dir).filePath(QStringLiteral("%1/%2.conf")
                               .arg(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication))),
        QSettings::IniFormat);
    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);
    opts.Server = QLatin1String(DemoServerName);
    opts.DBName = QStringLiteral("Sales");
    opts.UserName = QStringLiteral("sa");
    opts.Password = QStringLiteral("brontal");
    values.HistFile = QDir(dir).filePath(QLatin1String(HistoryFileName));
    SaveOptions(settings, opts, values);
    SyncOwnerOnly(settings);

    std::printf("ready %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
