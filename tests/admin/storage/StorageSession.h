#pragma once

// The storage windows' tests share one setting: the sample server, with a database whose name
// holds a quote and a bracket, and a main window connected to it as a session.

#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <memory>

inline const QString HostileDb = QStringLiteral("Q'x]DB");

struct StorageSession {
    std::unique_ptr<Standin::Server> server;
    std::unique_ptr<TFrmReview> review;
    int sessionId = 0; // the server's number of the session connection
    int major = 8;     // the server's major version, as the options hold it

    // A new server of the version and a main window connected to the database.
    bool start(Standin::ServerVersion version, const QString &database = QStringLiteral("Sales"))
    {
        review.reset();
        major = version == Standin::ServerVersion::Sql70 ? 7 : 8;
        server = std::make_unique<Standin::Server>(Standin::SampleServer::scenario(version));
        if (!server->start())
            return false;
        // The hostile database is made through the server, as the new database window makes
        // one: its files are then in the server's store like any other database's.
        db::Connection maker;
        maker.open(server->odbcConnectionString("sa", "brontal", "master"));
        maker.executeNoRecords(QStringLiteral(
            "CREATE DATABASE [Q'x]]DB] ON (NAME = [Q'x]]DB_Data], FILENAME = 'D:\\Data\\Q''x]DB.mdf', SIZE = "
            "1) "
            "LOG ON (NAME = [Q'x]]DB_Log], FILENAME = 'D:\\Data\\Q''x]DB_log.ldf', SIZE = 2)"));
        maker.close();
        review = std::make_unique<TFrmReview>();
        connectTo(database);
        return true;
    }

    // Connects the session to the database as the login ("sa" unless said), as the options say,
    // and forgets the calls.
    void connectTo(const QString &database, const QString &login = QStringLiteral("sa"),
                   const QString &password = QStringLiteral("brontal"))
    {
        review->Connect->open(server->odbcConnectionString(login, password, database));
        review->FOpts->DBName = database;
        review->FOpts->ServerVersion = major;
        server->clearCalls();
        review->Connect->execute(QStringLiteral("SELECT @@TRANCOUNT"));
        sessionId = server->calls().value(0).connectionId;
        server->clearCalls();
    }

    void stop()
    {
        review.reset();
        server.reset();
    }
};
