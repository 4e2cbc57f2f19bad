#pragma once

// What the stand-in's test programs share: a scenario with two logins and two databases, and
// a server with one client logged in to it.

#include "OdbcTestClient.h"
#include "standin/StandinServer.h"

namespace StandinTest
{

using namespace Standin;

inline const QString User = QStringLiteral("sa");
inline const QString Password = QStringLiteral("s3cret;x!");

inline Scenario baseScenario()
{
    Scenario s;
    s.login(User, Password).login(QStringLiteral("reader"), QStringLiteral("r"));
    s.database(QStringLiteral("master")).database(QStringLiteral("pubs"));
    return s;
}

inline QString diagText(const QList<OdbcDiag> &diags)
{
    QStringList lines;
    for (const OdbcDiag &d : diags)
        lines.append(QStringLiteral("%1 %2 %3").arg(d.state).arg(d.native).arg(d.message));
    return lines.join(QLatin1Char('\n'));
}

inline QString currentCatalog(OdbcTestClient &client)
{
    SQLWCHAR buffer[256] = {};
    SQLINTEGER length = 0;
    SQLGetConnectAttrW(client.dbc(), SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &length);
    return QString(reinterpret_cast<const QChar *>(buffer), length / 2);
}

inline QString dbmsVersion(OdbcTestClient &client)
{
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    SQLGetInfoW(client.dbc(), SQL_DBMS_VER, buffer, sizeof buffer, &length);
    return QString(reinterpret_cast<const QChar *>(buffer), length / 2);
}

// A server with the scenario and one client logged in to it.
struct Session {
    Server server;
    OdbcTestClient client;
    bool connected = false;
    explicit Session(const Scenario &scenario, const QString &database = QStringLiteral("master"),
                     const QString &tds = QStringLiteral("7.1"))
        : server(scenario)
    {
        if (server.start())
            connected = client.connect(server.odbcConnectionString(User, Password, database, tds));
    }
};

} // namespace StandinTest
