#pragma once

#include "workbench/session/LoginFields.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace db
{
class Connection;
}

// What the connect popup holds when its button goes down.
struct ConnectFields : LoginFields {
    bool UseRawString = false; // connect with RawString instead of a built string
    QString RawString;
};

// The session facts that a connect writes into the options and the main window.
struct SessionFacts : LoginFields {
    int ServerVersion = 0;
    QString DbSetPostfix;

    bool operator==(const SessionFacts &) const = default;
};

// The main window's side of connecting and disconnecting, one call a step.
class ConnectHost
{
public:
    virtual ~ConnectHost() = default;

    virtual QString BuildConnectionString(const QString &dbName, const QString &server, bool integrated,
                                          const QString &userName, const QString &password) = 0;
    // Throws when the open fails, db::OpenCancelled when the user abandoned it.
    virtual void OpenSession(const QString &connectionString) = 0;
    // The database the open session is in, as the server names it.
    virtual QString CurrentDatabase() = 0;
    // Asked before a connect or a disconnect closes the session: what would be lost with it
    // (pending table changes) is sent or given up, or the user keeps it and the session stays
    // as it is (false).
    virtual bool ReleaseSession() { return true; }
    virtual void CloseSession() noexcept = 0;
    virtual void FillTableList() = 0;
    virtual int GetServerMajorVersion() = 0;
    virtual void EnableTableList() = 0;
    virtual void RefreshObjectTree() = 0;
    virtual QString GetPostfix() = 0; // the SET lines of the database in Facts().DBName
    virtual void CloseAllWindows() = 0;
    // Disables the table list and the index-field controls and empties the index fields.
    virtual void DisableTableControls() noexcept = 0;
    virtual SessionFacts Facts() const = 0;
    virtual void SetFacts(const SessionFacts &facts) noexcept = 0;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString &caption) noexcept = 0;
};

inline const QString DisconnectedCaption = QStringLiteral("BrontalMS");

// "server.database.user - Brontal[MS SQL]"; with integrated security the user is the
// account of the session.
QString ConnectedCaption(const ConnectFields &fields, const QString &winUserName);

// The connection string of a connect: the raw text, or one built from the fields.
QString ConnectionStringFor(ConnectHost &host, const ConnectFields &fields);

enum class ConnectResult { Connected, OpenFailed, Cancelled };

// Connects the session. Without a database named, the session stays in the one the server
// opened (the login's default), and that is the database the steps read and the facts and
// caption name. A failed open leaves everything but the closed session as it
// was and gives OpenFailed with the failure in *openFailure; an open the user abandoned
// likewise gives Cancelled. A failure after the open undoes the connect
// (session closed, facts as before, table controls and caption as when disconnected)
// and is raised again. Tool windows are closed only once every step has succeeded.
ConnectResult RunConnect(ConnectHost &host, const ConnectFields &fields, const QString &winUserName,
                         std::exception_ptr *openFailure);

// The names of a server's databases, in name order and trimmed, read over a connection of
// their own (the connection string names "master"). Throws when the login or the query fails.
QStringList ReadDatabaseList(const QString &connectionString);
// The same over a connection that is open already.
QStringList ReadDatabaseList(db::Connection &connection);

// Disconnects the session: table controls off, session closed, caption "BrontalMS".
void RunDisconnect(ConnectHost &host) noexcept;
