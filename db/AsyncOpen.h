#pragma once

#include "db/Connection.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace db
{

// Raised by AsyncOpen::wait() when the attempt was cancelled: the connection was left as it
// was, and nothing was shown or reported.
class OpenCancelled : public DbException
{
public:
    OpenCancelled() : DbException(QStringLiteral("The connect was cancelled.")) {}
};

// Opens a connection on a worker thread, so that the caller's window keeps painting while the
// server takes its time (or never answers). The caller waits with wait() (or for finished())
// and may cancel() at any time: a cancelled attempt is abandoned, never touches the
// connection again, and its worker frees the connection handle when the attempt ends, at the
// login timeout or when the server lets go (an attempt with no timeout against a server that
// never answers ends only with the server).
class AsyncOpen : public QObject
{
    Q_OBJECT
public:
    explicit AsyncOpen(Connection *connection, QObject *parent = nullptr);
    ~AsyncOpen() override; // abandons an attempt still running; never waits for it

    // Emits the connection's beforeConnect (where its timeouts may still be set) and starts
    // the attempt with the connection's string and connection timeout.
    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }

    // Runs a local event loop until the attempt has ended or was cancelled (the caller keeps
    // the user away from what must not run meanwhile). Returns with the connection open;
    // throws the failure of the open, or OpenCancelled.
    void wait();

    // Attempts whose worker has not ended yet, cancelled ones included, in the whole process.
    static int attemptsRunning();

signals:
    // The attempt ended and its result is taken: the connection is open, or failure() says why.
    void finished();

private:
    struct State;
    Q_INVOKABLE void linkReady();

    QPointer<Connection> m_connection;
    std::shared_ptr<State> m_state;
    bool m_running = false;
    bool m_cancelled = false;
    std::exception_ptr m_failure;
};

} // namespace db
