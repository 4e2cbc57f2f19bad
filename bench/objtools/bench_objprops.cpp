// How long the object properties window takes to read the properties of one object when
// every round trip to the server takes 20 ms (a scripted delay in the stand-in).

#include "db/Connection.h"
#include "objtools/objprops/ObjectProperties.h"
#include "standin/StandinServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Standin;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int roundTripMs = 20;
    Scenario s;
    s.rule(Rule::regex("select OBJECTPROPERTY\\((\\d+), '(\\w+)'\\)")
               .delay(roundTripMs)
               .reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    Server server(s);
    if (!server.start())
        return 1;
    db::Connection connection;
    connection.open(server.odbcConnectionString("sa", "brontal", "Sales"));
    const int runs = 3;
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto values = readObjectProperties(connection, 42);
        const qint64 ms = timer.elapsed();
        if (best < 0 || ms < best)
            best = ms;
        if (values.size() != ObjectPropertyNames().size())
            return 1;
    }
    const int queries = int(ObjectPropertyNames().size());
    std::printf("properties of one object: %d queries, best of %d runs %lld ms\n", queries, runs,
                static_cast<long long>(best));
    std::printf("round trip %d ms: least possible %d ms, ratio %.2f\n", roundTripMs, queries * roundTripMs,
                double(best) / double(queries * roundTripMs));
    return 0;
}
