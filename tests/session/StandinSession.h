#pragma once

#include "db/Connection.h"
#include "standin/StandinServer.h"

#include <QStringList>

#include <stdexcept>

// A stand-in server answering a scenario, with one connection open to it and the calls of
// the login cleared.
struct StandinSession {
    explicit StandinSession(const Standin::Scenario &scenario, const QString &database = {})
        : server(scenario)
    {
        if (!server.start())
            throw std::runtime_error("the stand-in server did not start");
        connection.open(
            server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"), database));
        server.clearCalls();
    }

    // The texts of the SQL batches received, in order.
    QStringList batches() const
    {
        QStringList texts;
        for (const Standin::Call &call : server.calls()) {
            if (call.kind == Standin::Request::Batch)
                texts += call.text;
        }
        return texts;
    }

    Standin::Server server;
    db::Connection connection;
};
