#pragma once

// A stand-in server for the data layer's tests, with the connection string that reaches it
// through the real driver path.

#include "db/Connection.h"
#include "standin/StandinServer.h"

#include <QTest>

namespace dbtest
{

inline QString connectionString(quint16 port, const QString &password = QStringLiteral("pw"),
                                const QString &database = QStringLiteral("pubs"))
{
    return QStringLiteral("Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=%1;"
                          "Data Source=127.0.0.1,%2;User ID=sa;Password=%3")
        .arg(database)
        .arg(port)
        .arg(password);
}

// The statements the server received since the last clearCalls(), in order.
inline QStringList texts(const Standin::Server &server)
{
    return server.callTexts();
}

} // namespace dbtest
