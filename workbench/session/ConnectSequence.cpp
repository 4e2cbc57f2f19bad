#include "workbench/session/ConnectSequence.h"

#include "db/AsyncOpen.h"
#include "db/Connection.h"

QString ConnectedCaption(const ConnectFields &fields, const QString &winUserName)
{
    const QString user = fields.IntegratedSecurity ? winUserName : fields.UserName;
    return fields.Server + QLatin1Char('.') + fields.DBName + QLatin1Char('.') + user +
           QStringLiteral(" - Brontal[MS SQL]");
}

QString ConnectionStringFor(ConnectHost &host, const ConnectFields &fields)
{
    if (fields.UseRawString)
        return fields.RawString;
    return host.BuildConnectionString(fields.DBName, fields.Server, fields.IntegratedSecurity,
                                      fields.UserName, fields.Password);
}

ConnectResult RunConnect(ConnectHost &host, const ConnectFields &fields, const QString &winUserName,
                         std::exception_ptr *openFailure)
{
    host.CloseSession();
    const QString connectionString = ConnectionStringFor(host, fields);
    try {
        host.OpenSession(connectionString);
    } catch (const db::OpenCancelled &) {
        return ConnectResult::Cancelled;
    } catch (...) {
        if (openFailure)
            *openFailure = std::current_exception();
        return ConnectResult::OpenFailed;
    }

    const SessionFacts before = host.Facts();
    try {
        ConnectFields opened = fields;
        if (opened.DBName.isEmpty())
            opened.DBName = host.CurrentDatabase();
        host.FillTableList();
        SessionFacts facts = host.Facts();
        facts.ServerVersion = host.GetServerMajorVersion();
        host.SetFacts(facts);
        host.EnableTableList();
        host.RefreshObjectTree();
        host.SetCaption(ConnectedCaption(opened, winUserName));
        facts.login() = opened.login();
        host.SetFacts(facts);
        facts.DbSetPostfix = host.GetPostfix();
        host.SetFacts(facts);
    } catch (...) {
        // All or nothing: what the failed connect changed goes back to the disconnected state.
        host.CloseSession();
        host.SetFacts(before);
        RunDisconnect(host);
        throw;
    }
    host.CloseAllWindows();
    return ConnectResult::Connected;
}

void RunDisconnect(ConnectHost &host) noexcept
{
    host.DisableTableControls();
    host.CloseSession();
    host.SetCaption(DisconnectedCaption);
}

QStringList ReadDatabaseList(const QString &connectionString)
{
    db::Connection connection;
    connection.open(connectionString);
    return ReadDatabaseList(connection);
}

QStringList ReadDatabaseList(db::Connection &connection)
{
    QStringList names;
    const db::RecordsetPtr rs =
        connection.openQuery(QStringLiteral("select name from sysdatabases\r\norder by name"));
    if (rs && rs->isOpen()) {
        for (int row = 0; row < rs->recordCount(); ++row)
            names.append(rs->textAt(row, 0).trimmed());
    }
    return names;
}
