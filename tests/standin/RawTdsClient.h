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

// One token of a reply, as a strict client reads it.
struct RawToken {
    uchar type = 0;
    int status = 0;           // DONE, DONEPROC, DONEINPROC
    qint64 count = 0;         // done tokens: the row count
    int number = 0;           // ERROR and INFO: the message number; RETURNSTATUS: the status
    int state = 0;            // ERROR and INFO
    int severity = 0;         // ERROR and INFO
    QString text;             // ERROR and INFO: the message; ENVCHANGE: the new value
    int envType = 0;          // ENVCHANGE
    QString name;             // RETURNVALUE
    QList<QByteArray> values; // ROW and RETURNVALUE: each value's bytes, a null QByteArray for NULL
};

// Walks a reply token by token the way a client that skips tokens by their lengths does: every
// length has to add up. False, with what went wrong in *error, when one does not.
inline bool parseTokens(const QByteArray &body, QList<RawToken> *tokens, QString *error, bool tds71 = true)
{
    const auto *data = reinterpret_cast<const uchar *>(body.constData());
    const qsizetype size = body.size();
    qsizetype at = 0;
    bool ok = true;
    auto take = [&](qsizetype n) -> const uchar * {
        if (!ok || n < 0 || at + n > size) {
            ok = false;
            return nullptr;
        }
        const uchar *p = data + at;
        at += n;
        return p;
    };
    auto u8 = [&]() -> quint32 {
        const uchar *p = take(1);
        return p ? p[0] : 0;
    };
    auto u16 = [&]() -> quint32 {
        const uchar *p = take(2);
        return p ? quint32(p[0] | (p[1] << 8)) : 0;
    };
    auto u32 = [&]() -> quint32 {
        const uchar *p = take(4);
        return p ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24) : 0;
    };
    auto text = [&](qsizetype chars) -> QString {
        const uchar *p = take(chars * 2);
        return p ? QString(reinterpret_cast<const QChar *>(p), chars) : QString();
    };
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1 at byte %2").arg(why).arg(at);
        return false;
    };
    // The length framing of a column's values: 0 fixed (with `fixed` bytes), 1, 2 or 4 (text).
    struct ColumnType {
        int framing = 0;
        int fixed = 0;
    };
    auto typeInfo = [&](bool inColMetadata, ColumnType *t) -> bool {
        const uchar code = uchar(u8());
        switch (code) {
        case 0x30:
        case 0x32:
            t->framing = 0, t->fixed = 1;
            break;
        case 0x34:
            t->framing = 0, t->fixed = 2;
            break;
        case 0x38:
        case 0x3B:
        case 0x3A:
        case 0x7A:
            t->framing = 0, t->fixed = 4;
            break;
        case 0x7F:
        case 0x3E:
        case 0x3D:
        case 0x3C:
            t->framing = 0, t->fixed = 8;
            break;
        case 0x26:
        case 0x68:
        case 0x6D:
        case 0x6E:
        case 0x6F:
        case 0x24:
            t->framing = 1;
            u8();
            break;
        case 0x6A:
        case 0x6C:
        case 0x37:
        case 0x3F:
            t->framing = 1;
            take(3);
            break;
        case 0xA7:
        case 0xAF:
        case 0xE7:
        case 0xEF:
            t->framing = 2;
            u16();
            if (tds71)
                take(5);
            break;
        case 0xA5:
        case 0xAD:
            t->framing = 2;
            u16();
            break;
        case 0x23:
        case 0x63:
        case 0x22:
            t->framing = 4;
            u32();
            if (tds71 && code != 0x22)
                take(5);
            if (inColMetadata)
                text(qsizetype(u16()));
            break;
        default:
            return false;
        }
        return ok;
    };
    auto value = [&](const ColumnType &t) -> QByteArray {
        qsizetype n = 0;
        switch (t.framing) {
        case 0:
            n = t.fixed;
            break;
        case 1:
            n = qsizetype(u8());
            if (n == 0)
                return QByteArray();
            break;
        case 2:
            n = qsizetype(u16());
            if (n == 0xFFFF)
                return QByteArray();
            break;
        default: {
            const qsizetype pointer = qsizetype(u8());
            if (pointer == 0)
                return QByteArray();
            take(pointer + 8);
            n = qsizetype(u32());
            break;
        }
        }
        const uchar *p = take(n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), n) : QByteArray();
    };

    QList<ColumnType> columns;
    while (at < size) {
        RawToken token;
        token.type = uchar(u8());
        switch (token.type) {
        case 0xFD:
        case 0xFE:
        case 0xFF:
            token.status = int(u16());
            u16();
            token.count = qint64(u32());
            break;
        case 0xAA:
        case 0xAB: {
            const qsizetype length = qsizetype(u16());
            const qsizetype end = at + length;
            token.number = int(u32());
            token.state = int(u8());
            token.severity = int(u8());
            token.text = text(qsizetype(u16()));
            text(qsizetype(u8())); // server
            text(qsizetype(u8())); // procedure
            u16();                 // line
            if (ok && at != end)
                return fail(QStringLiteral("a message token of %1 bytes holds %2")
                                .arg(length)
                                .arg(at - end + length));
            break;
        }
        case 0xE3: {
            const qsizetype length = qsizetype(u16());
            const qsizetype end = at + length;
            token.envType = int(u8());
            if (token.envType == 7) {
                take(qsizetype(u8()));
                take(qsizetype(u8()));
            } else {
                token.text = text(qsizetype(u8()));
                text(qsizetype(u8()));
            }
            if (ok && at != end)
                return fail(QStringLiteral("an ENVCHANGE of %1 bytes does not add up").arg(length));
            break;
        }
        case 0xAD:
            take(qsizetype(u16()));
            break;
        case 0x79:
            token.number = int(u32());
            break;
        case 0x81: {
            columns.clear();
            const int count = int(u16());
            for (int i = 0; ok && i < count; ++i) {
                take(4); // user type, flags
                ColumnType t;
                if (!typeInfo(true, &t))
                    return fail(QStringLiteral("a column of an unknown type"));
                text(qsizetype(u8()));
                columns.append(t);
            }
            break;
        }
        case 0xD1:
            for (const ColumnType &t : std::as_const(columns))
                token.values.append(value(t));
            break;
        case 0xAC: {
            u16();
            token.name = text(qsizetype(u8()));
            take(5); // status, user type, flags
            ColumnType t;
            if (!typeInfo(false, &t))
                return fail(QStringLiteral("a return value of an unknown type"));
            token.values.append(value(t));
            break;
        }
        default:
            return fail(QStringLiteral("unknown token 0x%1").arg(token.type, 2, 16, QLatin1Char('0')));
        }
        if (!ok)
            return fail(
                QStringLiteral("the reply ends inside token 0x%1").arg(token.type, 2, 16, QLatin1Char('0')));
        tokens->append(token);
    }
    return true;
}

// The body of an RPC request (TDS 7.1, no headers): the procedure's name, no options, then
// the parameters as rpcParam... made them.
inline QByteArray rpcRequest(const QString &procedure, const QList<QByteArray> &params = {})
{
    QByteArray b;
    putU16(b, int(procedure.size()));
    b += utf16(procedure);
    putU16(b, 0);
    for (const QByteArray &p : params)
        b += p;
    return b;
}

inline QByteArray rpcParamHead(const QString &name, bool output)
{
    QByteArray b;
    b.append(char(name.size())) += utf16(name);
    b.append(char(output ? 1 : 0));
    return b;
}

inline QByteArray rpcParamInt(const QString &name, int value, bool output = false)
{
    QByteArray b = rpcParamHead(name, output);
    b.append(char(0x26)).append(char(4)).append(char(4));
    putU32(b, quint32(value));
    return b;
}

// NVARCHAR as a TDS 7.1 client sends it; plp: as NVARCHAR(MAX) in chunks, as a newer client
// sends text longer than 4,000 characters.
inline QByteArray rpcParamNVarChar(const QString &name, const QString &value, bool plp = false)
{
    QByteArray b = rpcParamHead(name, false);
    const QByteArray bytes = utf16(value);
    b.append(char(0xE7));
    putU16(b, plp ? 0xFFFF : qMax(int(bytes.size()), 2));
    b.append("\x09\x04\xD0\x00\x34", 5); // collation
    if (plp) {
        b.append(QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)); // length not known before
        putU32(b, quint32(bytes.size()));
        b += bytes;
        putU32(b, 0);
    } else {
        putU16(b, int(bytes.size()));
        b += bytes;
    }
    return b;
}

// A message of one or more packets of the type; the last packet's status is lastStatus.
inline QByteArray packets(uchar type, const QByteArray &payload, int packetPayload, uchar lastStatus = 0x01)
{
    QByteArray out;
    for (qsizetype at = 0; at < payload.size() || at == 0; at += packetPayload) {
        const bool last = at + packetPayload >= payload.size();
        out += packet(type, payload.mid(at, packetPayload), last ? lastStatus : 0x00);
        if (last)
            break;
    }
    return out;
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
