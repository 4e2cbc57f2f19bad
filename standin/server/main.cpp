// brontal-standin: serves a scenario file on 127.0.0.1 until interrupted.
//
//   brontal-standin [--port N] [--quiet] scenario.json
//   brontal-standin [--port N] [--quiet] --sample 2000|7.0 [scenario.json]
//
// With --sample it serves the sample server of that version (standin/sample); the rules of a
// scenario file given as well are tried before the sample's.
// The first line on standard output is the port it listens on; every request then goes to
// standard error as it arrives (unless --quiet).

#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace
{

QString describe(const Standin::Call &call)
{
    QString line = QStringLiteral("[%1 %2@%3] ").arg(call.connectionId).arg(call.login, call.database);
    if (call.kind == Standin::Request::Batch) {
        line += call.text;
    } else {
        line += QStringLiteral("RPC %1").arg(call.text);
        if (!call.statement.isNull())
            line += QStringLiteral(": %1").arg(call.statement);
    }
    if (!call.matched)
        line += QStringLiteral("   <-- no rule");
    return line;
}

int usage()
{
    std::fprintf(stderr, "usage: brontal-standin [--port N] [--quiet] scenario.json\n"
                         "       brontal-standin [--port N] [--quiet] --sample 2000|7.0 [scenario.json]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 0;
    bool quiet = false;
    QString file;
    QString sample;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--port") && !args.isEmpty()) {
            bool ok = false;
            port = args.takeFirst().toUShort(&ok);
            if (!ok)
                return usage();
        } else if (a == QLatin1String("--sample") && !args.isEmpty()) {
            sample = args.takeFirst();
            if (sample != QLatin1String("2000") && sample != QLatin1String("7.0"))
                return usage();
        } else if (a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a.startsWith(QLatin1Char('-')) || !file.isEmpty()) {
            return usage();
        } else {
            file = a;
        }
    }
    if (file.isEmpty() && sample.isEmpty())
        return usage();

    Standin::Scenario scenario;
    QString error;
    if (!file.isEmpty() && !Standin::Scenario::fromJsonFile(file, &scenario, &error)) {
        std::fprintf(stderr, "brontal-standin: %s\n", qPrintable(error));
        return 1;
    }
    if (!sample.isEmpty()) {
        Standin::Scenario served = Standin::SampleServer::scenario(
            sample == QLatin1String("7.0") ? Standin::ServerVersion::Sql70 : Standin::ServerVersion::Sql2000);
        served.prepend(scenario.rules);
        scenario = served;
    }

    // SIGINT and SIGTERM end the program; they wait here rather than interrupt anything.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Standin::Server server(scenario);
    if (!quiet) {
        server.setCallObserver([](const Standin::Call &call) {
            std::fprintf(stderr, "%s\n", describe(call).toLocal8Bit().constData());
        });
    }
    if (!server.start(port, &error)) {
        std::fprintf(stderr, "brontal-standin: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    std::fprintf(stderr, "brontal-standin: SQL Server %s stand-in on 127.0.0.1:%u\n",
                 qPrintable(scenario.versionString()), unsigned(server.port()));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
