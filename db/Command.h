#pragma once

#include "db/Connection.h"
#include "db/ObjectName.h"
#include "db/Value.h"

#include <QPointer>

namespace db
{

// A statement with a timeout of its own, run on a connection.
class Command
{
public:
    explicit Command(Connection *connection = nullptr) : m_conn(connection) {}

    void setConnection(Connection *connection) { m_conn = connection; }
    Connection *connection() const { return m_conn; }
    void setCommandText(const QString &text) { m_text = text; }
    QString commandText() const { return m_text; }
    // Seconds; 0 means no limit; DefaultTimeout uses the connection's.
    void setCommandTimeout(int seconds) { m_timeout = seconds; }
    int commandTimeout() const { return m_timeout; }

    // Runs expecting no rows; returns the records affected.
    qint64 execute();
    // Runs and returns every result.
    Results open();

private:
    QPointer<Connection> m_conn;
    QString m_text;
    int m_timeout = Connection::DefaultTimeout;
};

enum class ParameterDirection { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, ReturnValue = 4 };

struct Parameter {
    QString name; // with its "@"
    ParameterDirection direction = ParameterDirection::Input;
    DataType type = DataType::Unknown;
    QString sqlTypeName;
    int size = 0;
    int precision = 0;
    int scale = 0;
    QVariant value; // null when not set
};

// A stored procedure run with parameters read from the server. The call is sent as
// T-SQL text: outputs and the return value come back through a last result that is
// taken off the results.
class StoredProc
{
public:
    explicit StoredProc(Connection *connection = nullptr) : m_conn(connection) {}

    void setConnection(Connection *connection) { m_conn = connection; }
    // The procedure by owner and name; an empty owner leaves the choice to the server.
    void setProcedureName(const ObjectName &name) { m_name = name; }
    ObjectName procedureName() const { return m_name; }
    void setCommandTimeout(int seconds) { m_timeout = seconds; }

    // Reads the parameter list from the server (the return value first). Throws
    // DbException when the server does not know the procedure.
    void refreshParameters();
    QList<Parameter> &parameters() { return m_params; }
    const QList<Parameter> &parameters() const { return m_params; }
    Parameter *findParameter(const QString &name);

    // Runs and returns the procedure's own results; outputs land in parameters().
    Results open();
    // Runs expecting no rows; outputs land in parameters().
    void execute();

    // The batch that open() and execute() send.
    QString callStatement() const;

private:
    QPointer<Connection> m_conn;
    ObjectName m_name;
    int m_timeout = Connection::DefaultTimeout;
    QList<Parameter> m_params;
    bool hasOutputs() const;
    void readOutputs(Results &results);
};

} // namespace db
