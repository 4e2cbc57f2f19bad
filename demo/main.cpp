// Starts the stand-in's sample server on 127.0.0.1 and writes the program's settings into a
// folder of their own, so that the program started with XDG_CONFIG_HOME set to that folder
// finds the connect popup filled in for the sample server. Runs until it is terminated.
//
//   brontal_demo_server --config DIR [--port N]
//
// Prints "ready PORT" once the server listens.

#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "workbench/session/AppOpts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <algorithm>
#include <cstdio>

using namespace Standin;

namespace
{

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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

    // Where QSettings(organisation, application) looks when XDG_CONFIG_HOME is this folder.
    const QString dir = parser.value(QStringLiteral("config"));
    QSettings settings(
        QDir(dir).filePath(QStringLiteral("%1/%2.conf")
                               .arg(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication))),
        QSettings::IniFormat);
    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);
    opts.Server = QStringLiteral("127.0.0.1,%1").arg(server.port());
    opts.DBName = QStringLiteral("Sales");
    opts.UserName = QStringLiteral("sa");
    opts.Password = QStringLiteral("brontal");
    SaveOptions(settings, opts, values);
    SyncOwnerOnly(settings);

    std::printf("ready %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
