#pragma once

// One client connection of the stand-in server, served on a thread of its own.

#include "standin/StandinServer.h"
#include "standin/StandinWire.h"

#include <atomic>
#include <memory>

namespace Standin
{

// What a connection needs from its server.
class ConnectionHost
{
public:
    virtual ~ConnectionHost() = default;
    virtual std::shared_ptr<const Scenario> currentScenario() const = 0;
    virtual void record(const Call &call) = 0;
};

class Connection
{
public:
    Connection(ConnectionHost *host, int fd, int id);
    ~Connection();

    // Serves the connection until the client leaves, sends something malformed or the
    // server shuts the socket.
    void run();
    // Called from another thread: ends run() soon.
    void shutdown();
    bool finished() const { return m_finished; }

private:
    struct ReplyState;

    bool readExact(uint8_t *data, size_t size);
    bool readMessage(uint8_t *type, QByteArray *body);
    bool sendAll(const uint8_t *data, size_t size);
    // Looks for an ATTENTION while a reply is under way; waits up to timeoutMs.
    void pollAttention(int timeoutMs);
    // Waits, cut short by ATTENTION or a closed socket; true when the wait ran out.
    bool pause(int milliseconds);

    bool handlePrelogin(const QByteArray &body);
    bool handleLogin(const QByteArray &body);
    bool handleBatch(const QByteArray &body);
    bool handleRpc(const QByteArray &body);
    void sendAttentionAck();

    Reply resolve(Request &request, int *delayMs, bool *matched);
    void answer(ReplyState &state, const Request &request, const Reply &reply, int delayMs);
    void finishReply(ReplyState &state);

    void writeDone(uint8_t token, uint16_t status, uint16_t curcmd, qint64 count);
    void writeMessage(const ReplyItem &item);
    void writeReturnValue(uint16_t ordinal, const QString &name, const Column &type, const QVariant &value);
    void writeEnvChange(uint8_t type, const QString &newValue, const QString &oldValue);
    void writeUseDatabase(const QString &name);
    void writeLoginError(int number, const QString &text, int severity);

    ConnectionHost *m_host;
    int m_fd;
    int m_id;
    std::unique_ptr<Wire::PacketWriter> m_out;
    std::atomic<bool> m_finished{false};
    bool m_loggedIn = false;
    bool m_preloginSeen = false;
    bool m_cancelled = false; // ATTENTION seen during the current reply
    bool m_broken = false;    // socket gone or malformed input: stop serving
    int m_version = Wire::Tds71;
    int m_packetSize = 4096;
    QString m_login;
    QString m_database;
    ServerVersion m_serverVersion = ServerVersion::Sql2000;
    QString m_serverName;
    QHash<int, QString> m_prepared; // sp_prepare handles and their statements
    int m_nextHandle = 1;
};

} // namespace Standin
