#pragma once

// A bare TDS client for the stand-in's tests and benchmarks: sends whatever bytes it is given
// and reads whole messages, so that input a driver never sends can be tried.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StandinTest
{

// A bare TCP client that speaks whatever bytes a test gives it.
class RawClient
{
public:
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connect(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Reads one whole message (all its packets); empty when the peer closed or on timeout.
    QByteArray readMessage(int timeoutMs = 5000)
    {
        QByteArray body;
        for (;;) {
            QByteArray header = readExact(8, timeoutMs);
            if (header.size() != 8)
                return {};
            const int length = (uchar(header[2]) << 8) | uchar(header[3]);
            body += readExact(length - 8, timeoutMs);
            if (uchar(header[1]) & 0x01)
                return body;
        }
    }
    // True when the peer closes the connection within the time (data before the end is read
    // and dropped).
    bool closedByPeer(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        char buffer[4096];
        while (t.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }
    int socket() const { return m_fd; }
    void close()
    {
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QByteArray readExact(int size, int timeoutMs)
    {
        QByteArray out;
        while (out.size() < size) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buffer[8192];
            const ssize_t n =
                ::recv(m_fd, buffer, size_t(qMin<qsizetype>(size - out.size(), sizeof buffer)), 0);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }

    int m_fd = -1;
};

inline QByteArray packet(uchar type, const QByteArray &payload, uchar status = 0x01)
{
    QByteArray p;
    const int length = int(payload.size()) + 8;
    p.append(char(type)).append(char(status)).append(char(length >> 8)).append(char(length & 0xFF));
    p.append(4, '\0');
    return p + payload;
}

inline QByteArray utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

inline void putU16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void putU32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A LOGIN7 record as a TDS 7.1 client sends it.
inline QByteArray login7(const QString &user, const QString &password, const QString &database,
                         quint32 tdsVersion = 0x71000001)
{
    QByteArray pass = utf16(password);
    for (char &c : pass) {
        const uchar u = uchar(c);
        c = char(uchar((u << 4) | (u >> 4)) ^ 0xA5);
    }
    const QList<QByteArray> fields = {utf16("host"), utf16(user),  pass,         utf16("test"),  utf16("srv"),
                                      QByteArray(),  utf16("raw"), QByteArray(), utf16(database)};
    const int fixed = 86;
    QByteArray head, data;
    putU32(head, 0); // length, set below
    putU32(head, tdsVersion);
    putU32(head, 4096);
    putU32(head, 7);
    putU32(head, 1);
    putU32(head, 0);
    head.append(char(0xE0)).append(char(0x03)).append('\0').append('\0');
    putU32(head, 0);
    putU32(head, 0x0409);
    for (const QByteArray &f : fields) {
        putU16(head, fixed + int(data.size()));
        putU16(head, int(f.size() / 2));
        data += f;
    }
    head.append(6, '\0');
    putU16(head, fixed + int(data.size()));
    putU16(head, 0);
    putU16(head, fixed + int(data.size()));
    putU16(head, 0);
    QByteArray record = head + data;
    const quint32 length = quint32(record.size());
    for (int i = 0; i < 4; ++i)
        record[i] = char((length >> (8 * i)) & 0xFF);
    return record;
}

// Connects and logs in; returns the server's reply to the login (empty on failure).
inline QByteArray logIn(RawClient &raw, quint16 port, const QString &user, const QString &password,
                        const QString &database, quint32 tdsVersion = 0x71000001)
{
    if (!raw.connect(port) || !raw.send(packet(0x10, login7(user, password, database, tdsVersion))))
        return {};
    return raw.readMessage();
}

} // namespace StandinTest
