#pragma once

// One client connection of the stand-in server, served on a thread of its own.

#include "standin/StandinServer.h"
#include "standin/StandinWire.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Standin
{

// What a connection needs from its server.
class ConnectionHost
{
public:
    virtual ~ConnectionHost() = default;
    virtual std::shared_ptr<const Scenario> currentScenario() const = 0;
    virtual void record(const Call &call) = 0;
    // Requests being received are held against one budget for all connections: false when
    // `bytes` more would go past it (nothing is taken then).
    virtual bool reserveBuffer(qint64 bytes) = 0;
    virtual void releaseBuffer(qint64 bytes) = 0;
    // A reply created or dropped a database: the list that USE and logins consult follows.
    virtual void changeDatabases(const QString &name, bool added) = 0;
};

class Connection : public ClientSession
{
public:
    Connection(ConnectionHost *host, int fd, int id, const Limits &limits = {});
    ~Connection();

    // Serves the connection until the client leaves, sends something malformed, stalls or
    // the server shuts the socket.
    void run();
    // Called from another thread: ends run() soon.
    void shutdown();
    bool finished() const { return m_finished; }

private:
    // What a request may ask of its connection (ClientSession).
    quint64 sessionId() const override { return m_sessionId; }
    bool interrupted() override;
    void atEnd(std::function<void()> cleanup) override;
    void runCleanups();

    struct ReplyState;
    struct Incoming;

    // Reads exactly `size` bytes. With mayIdle the wait for the first byte has no end;
    // otherwise a peer that sends nothing for the stall time is given up.
    bool readExact(uint8_t *data, size_t size, bool mayIdle);
    bool readMessage(Incoming *message);
    bool sendAll(const uint8_t *data, size_t size);
    // Looks for an ATTENTION while a reply is under way; waits up to timeoutMs.
    void pollAttention(int timeoutMs);
    // Waits, cut short by ATTENTION or a closed socket; true when the wait ran out.
    bool pause(int milliseconds);

    bool handlePrelogin(const QByteArray &body);
    bool handleLogin(const QByteArray &body);
    bool handleBatch(const QByteArray &body);
    bool handleRpc(const QByteArray &body);
    // Replies that stand for a request that is not run.
    bool answerIgnored();
    bool answerDropped();
    void sendAttentionAck();

    // The reply to a request: its syntax errors, else the first rule that takes it whole, else
    // its statements one by one, else what is built in, the scenario's fallback or an error.
    Reply resolve(Request &request, int *delayMs, bool *matched, bool *procedureFound);
    std::optional<Reply> tryRules(const Scenario &scenario, Request &request, int *delayMs);
    // Whether a rule of the scenario takes the request as things stand (nothing is used up).
    static bool ruleTakes(const Scenario &scenario, const Request &request);
    static bool ruleApplies(const Scenario &scenario, const Rule &rule, const Request &request,
                            QStringList *captures);
    // The errors that keep a batch cut into statements from compiling (Scenario::compile): the
    // statements at `ranges` of its text, each a request of its own.
    std::optional<Reply> compileErrors(const Scenario &scenario, const Request &batch,
                                       const QList<Sql::Range> &ranges, const QList<Request> &statements);
    // The statements of a batch answered in turn, each in the database the ones before left.
    Reply resolveStatements(const Scenario &scenario, const QList<Request> &statements, bool *matched);
    Reply resolveUnmatched(const Scenario &scenario, const Request &request, bool *matched,
                           bool *procedureFound);
    void answer(ReplyState &state, const Request &request, const Reply &reply, int delayMs,
                bool procedureFound = true);
    void flushPending(ReplyState &state, bool more);
    void finishReply(ReplyState &state);
    // Ends the reply with a protocol error, as a server does before it closes the connection;
    // returns false.
    bool protocolError(ReplyState &state, int number, const QString &text);

    void writeDone(uint8_t token, uint16_t status, uint16_t curcmd, qint64 count);
    void writeMessage(const ReplyItem &item);
    void writeReturnValue(uint16_t ordinal, const QString &name, const Column &type, const QVariant &value);
    void writeEnvChange(uint8_t type, const QString &newValue, const QString &oldValue);
    void writeUseDatabase(const QString &name);
    void writeLoginError(int number, const QString &text, int severity);

    ConnectionHost *m_host;
    int m_fd;
    int m_id;
    Limits m_limits;
    std::unique_ptr<Wire::PacketWriter> m_out;
    std::atomic<bool> m_finished{false};
    bool m_loggedIn = false;
    bool m_preloginSeen = false;
    bool m_cancelled = false; // ATTENTION seen during the current reply
    bool m_noCount = false;   // SET NOCOUNT ON: done tokens carry no row count
    bool m_broken = false;    // socket gone, stalled or malformed input: stop serving
    int m_version = Wire::Tds71;
    int m_packetSize = 4096;
    QString m_login;
    QString m_database;
    ServerVersion m_serverVersion = ServerVersion::Sql2000;
    QString m_serverName;
    QHash<int, QString> m_prepared; // sp_prepare handles and their statements
    int m_nextHandle = 1;
    int m_batches = 0; // requests (batches and RPC messages) read so far
    quint64 m_sessionId;
    std::vector<std::function<void()>> m_cleanups; // run when the connection ends
};

} // namespace Standin
