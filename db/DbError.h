#pragma once

#include <QList>
#include <QString>

#include <exception>

namespace db
{

// One entry of a connection's error collection: a diagnostic that the driver or the
// server reported for the last operation on that connection.
struct ErrorEntry {
    QString description; // driver prefixes such as "[FreeTDS][SQL Server]" removed
    QString sqlState;
    qint32 number = 0;      // -2147217900 for errors, 0 for informational entries
    qint32 nativeError = 0; // the server's message number
    int severity = 0;       // the server's class: 0-10 informational, 11 and up errors
    int state = 0;
    int line = 0;
    QString procedure;
    QString server;

    static constexpr qint32 ErrorNumber = -2147217900;

    bool isError() const { return severity > 10 || number != 0; }
};

using ErrorList = QList<ErrorEntry>;

// What the layer says when the link to the server is gone.
inline const QString ConnectionLostMessage = QStringLiteral("The connection to the server was lost.");
// What the layer says when a statement would start while another runs on the connection.
inline const QString ConnectionBusyMessage =
    QStringLiteral("Operation is not allowed while the connection is busy.");

// Raised by the data-access layer. It carries a copy of the error collection of the
// connection it was raised on, so a failure on a private connection is reported with
// its own errors.
class DbException : public std::exception
{
public:
    explicit DbException(QString message, ErrorList errors = {})
        : m_message(std::move(message)), m_errors(std::move(errors)), m_what(m_message.toUtf8())
    {
    }

    const QString &message() const { return m_message; }
    const ErrorList &errors() const { return m_errors; }
    // The link to the server is gone; the connection it was raised on has been closed.
    bool connectionLost() const { return m_connectionLost; }
    DbException &setConnectionLost()
    {
        m_connectionLost = true;
        return *this;
    }
    // Another statement was running on the connection: nothing was sent.
    bool connectionBusy() const { return m_connectionBusy; }
    DbException &setConnectionBusy()
    {
        m_connectionBusy = true;
        return *this;
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    ErrorList m_errors;
    QByteArray m_what;
    bool m_connectionLost = false;
    bool m_connectionBusy = false;
};

} // namespace db
