#include "standin/StandinConnection.h"

#include <QRegularExpression>

#include <optional>

#include <cerrno>
#include <chrono>
#include <exception>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Standin
{

using namespace Wire;

namespace
{

constexpr uint16_t SelectCommand = 0xC1;
constexpr int UnmatchedError = 50000;

// The longest message texts a real server sends: RAISERROR cuts an error at 400 characters
// (the first 397 and an ellipsis), PRINT cuts at 8,000. Either keeps a token's 2-byte length
// far from wrapping.
constexpr qsizetype MaxErrorText = 400;
constexpr qsizetype MaxInfoText = 8000;

const QString RpcStreamIncorrect = QStringLiteral(
    "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect.");
const QString InsufficientMemoryText =
    QStringLiteral("There is insufficient system memory to run this query.");
const QString StreamEndedText = QStringLiteral(
    "The incoming tabular data stream (TDS) protocol stream is incorrect. The stream ended unexpectedly.");

// What a scenario's own code answers. Code that throws must not take the connection's thread
// down; code that runs out of memory gets the server's answer for that.
template <typename Answer>
std::optional<Reply> guarded(const char *what, const Request &request, Answer answer)
{
    try {
        return answer();
    } catch (const std::bad_alloc &) {
        return Reply().error(701, InsufficientMemoryText, 17, 1, request.line);
    } catch (const std::exception &e) {
        return Reply().error(UnmatchedError, QStringLiteral("Stand-in server: the %1 failed: %2")
                                                 .arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        return Reply().error(UnmatchedError,
                             QStringLiteral("Stand-in server: the %1 failed").arg(QLatin1String(what)));
    }
}

enum EnvChangeType : uint8_t {
    EnvDatabase = 1,
    EnvLanguage = 2,
    EnvCharset = 3,
    EnvPacketSize = 4,
    EnvCollation = 7
};

// Procedures by id (RPC requests may name a system procedure by number).
QString procedureById(uint16_t id)
{
    static const char *const names[] = {nullptr,
                                        "sp_cursor",
                                        "sp_cursoropen",
                                        "sp_cursorprepare",
                                        "sp_cursorexecute",
                                        "sp_cursorprepexec",
                                        "sp_cursorunprepare",
                                        "sp_cursorfetch",
                                        "sp_cursoroption",
                                        "sp_cursorclose",
                                        "sp_executesql",
                                        "sp_prepare",
                                        "sp_execute",
                                        "sp_prepexec",
                                        "sp_prepexecrpc",
                                        "sp_unprepare"};
    if (id >= 1 && id < std::size(names))
        return QString::fromLatin1(names[id]);
    return QStringLiteral("#%1").arg(id);
}

bool isSystemStatementProc(const QString &name)
{
    const QString n = name.toLower();
    return n == QLatin1String("sp_executesql") || n == QLatin1String("sp_prepare") ||
           n == QLatin1String("sp_execute") || n == QLatin1String("sp_prepexec") ||
           n == QLatin1String("sp_unprepare");
}

QString substitute(const QString &text, const QStringList &captures)
{
    if (captures.isEmpty() || !text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            if (n.isDigit()) {
                const int group = n.digitValue();
                if (group < captures.size())
                    out += captures.at(group);
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QVariant substitute(const QVariant &value, const QStringList &captures)
{
    if (value.typeId() == QMetaType::QString)
        return substitute(value.toString(), captures);
    return value;
}

Reply substitute(const Reply &reply, const QStringList &captures)
{
    if (captures.isEmpty())
        return reply;
    Reply out;
    for (ReplyItem item : reply.items()) {
        for (Column &c : item.columns)
            c.name = substitute(c.name, captures);
        for (Row &row : item.rows) {
            for (QVariant &v : row)
                v = substitute(v, captures);
        }
        item.text = substitute(item.text, captures);
        item.procedure = substitute(item.procedure, captures);
        item.name = substitute(item.name, captures);
        item.value = substitute(item.value, captures);
        out.add(item);
    }
    return out;
}

// True when the text is nothing but SET statements of session options (SET TEXTSIZE 2147483647,
// SET ANSI_NULLS ON, SET TRANSACTION ISOLATION LEVEL READ COMMITTED ...), as clients send them
// after login; SET of a variable is not one of them.
bool onlySetOptions(const QString &sql)
{
    static const QString word = QStringLiteral("[a-z_][a-z0-9_]*");
    static const QString name =
        QStringLiteral("(?:\\[[^\\]]+\\]|%1)(?:\\.(?:\\[[^\\]]+\\]|%1)){0,3}").arg(word);
    static const QString value = QStringLiteral("(?:[+-]?\\d+|0x[0-9a-f]*|N?'(?:[^']|'')*'|%1)").arg(word);
    static const QString option = QStringLiteral("(?:statistics\\s+%1|%1)").arg(word);
    static const QString statement =
        QStringLiteral(
            "set\\s+(?:transaction\\s+isolation\\s+level\\s+(?:read\\s+uncommitted|read\\s+committed|"
            "repeatable\\s+read|serializable|snapshot)"
            "|identity_insert\\s+%1\\s+(?:on|off)"
            "|%2(?:\\s*,\\s*%2)*\\s+(?:on|off)"
            "|%3\\s+%4)\\s*;?")
            .arg(name, option, word, value);
    static const QRegularExpression pattern(QStringLiteral("\\A\\s*(?:%1\\s*)+\\z").arg(statement),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sql).hasMatch();
}

QString bareName(QString name)
{
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        return name.mid(1, name.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
        return name.mid(1, name.size() - 2);
    return name;
}

// The procedure a statement calls: EXEC [@status =] name ..., or a name alone at the start
// of a batch; empty when the statement is not a call of a procedure by name.
QString procedureCalled(const LexedText &lexed)
{
    QList<Sql::Token> tokens;
    for (const Sql::Token &t : lexed.tokens) {
        if (t.kind != Sql::TokenKind::Comment)
            tokens << t;
    }
    qsizetype k = 0;
    const QString first = tokens.isEmpty() ? QString() : Sql::tokenText(lexed.text, tokens.first()).toUpper();
    if (first == u"EXEC" || first == u"EXECUTE") {
        k = 1;
        if (k + 1 < tokens.size() && tokens.at(k).kind == Sql::TokenKind::Variable &&
            Sql::tokenText(lexed.text, tokens.at(k + 1)) == u"=")
            k += 2;
    } else if (tokens.isEmpty() ||
               (tokens.first().kind == Sql::TokenKind::Word && Sql::isReservedWord(first))) {
        return {};
    }
    QStringList parts;
    for (; k < tokens.size(); ++k) {
        const Sql::Token &t = tokens.at(k);
        if (t.kind == Sql::TokenKind::Word || t.kind == Sql::TokenKind::Bracketed ||
            t.kind == Sql::TokenKind::Quoted) {
            if (!parts.isEmpty() && !parts.last().isNull())
                break;
            if (parts.isEmpty())
                parts << Sql::bareName(lexed.text, t);
            else
                parts.last() = Sql::bareName(lexed.text, t);
        } else if (t.kind == Sql::TokenKind::Punct && lexed.text.at(t.start) == u'.') {
            parts << QString();
        } else {
            break;
        }
    }
    if (parts.isEmpty() || parts.last().isEmpty())
        return {};
    return parts.join(QLatin1Char('.'));
}

// PRINT of a single literal: an informational message of severity 0. Without the N prefix a
// character outside the server's 8-bit code page reads as "?".
std::optional<Reply> printLiteral(const Request &request)
{
    QList<Sql::Token> tokens;
    for (const Sql::Token &t : request.lexed->tokens) {
        if (t.kind != Sql::TokenKind::Comment &&
            !(t.kind == Sql::TokenKind::Punct && request.lexed->text.at(t.start) == u';'))
            tokens << t;
    }
    if (tokens.size() != 2 || Sql::tokenText(request.lexed->text, tokens.at(0)).toUpper() != u"PRINT")
        return std::nullopt;
    const Sql::Token &value = tokens.at(1);
    QString message;
    if (value.kind == Sql::TokenKind::String || value.kind == Sql::TokenKind::NString) {
        message = Sql::stringValue(request.lexed->text, value);
        if (value.kind == Sql::TokenKind::String) {
            for (QChar &c : message) {
                if (c.unicode() > 0xFF)
                    c = QLatin1Char('?');
            }
        }
    } else if (value.kind == Sql::TokenKind::Number) {
        message = Sql::tokenText(request.lexed->text, value);
    } else {
        return std::nullopt;
    }
    return Reply().info(0, message, 0, 1, request.line);
}

QVariant defaultGeneratedValue(const Column &c, qint64 row)
{
    switch (c.type) {
    case SqlType::TinyInt:
        return int(row % 256);
    case SqlType::SmallInt:
        return int(row % 32768);
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Decimal:
    case SqlType::Numeric:
    case SqlType::Money:
    case SqlType::SmallMoney:
    case SqlType::Real:
    case SqlType::Float:
        return row;
    case SqlType::Bit:
        return row % 2 == 1;
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::Text:
    case SqlType::NText:
        return QStringLiteral("%1 %2").arg(c.name).arg(row);
    default:
        return {};
    }
}

} // namespace

struct Connection::ReplyState {
    bool pending = false; // a done token waits to learn whether more follows
    uint8_t token = DoneToken;
    uint16_t status = 0;
    uint16_t curcmd = 0;
    qint64 count = -1;
    bool errorSinceDone = false;
};

// A request as it came in; what it holds of the server's budget is given back when the next
// one is read into it, or when it goes.
struct Connection::Incoming {
    ConnectionHost *host;
    uint8_t type = 0;
    QByteArray body;
    bool ignored = false; // the last packet had the IGNORE bit: the client abandoned the request
    bool dropped = false; // read to its end but not kept: the budget for all requests was spent
    qint64 reserved = 0;

    explicit Incoming(ConnectionHost *host) : host(host) {}
    ~Incoming() { clear(); }
    void clear()
    {
        if (reserved > 0)
            host->releaseBuffer(reserved);
        reserved = 0;
        body = QByteArray();
        type = 0;
        ignored = dropped = false;
    }
};

Connection::Connection(ConnectionHost *host, int fd, int id, const Limits &limits)
    : m_host(host), m_fd(fd), m_id(id), m_limits(limits)
{
    static std::atomic<quint64> sessions{0};
    m_sessionId = ++sessions;
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_out = std::make_unique<PacketWriter>([this](const uint8_t *d, size_t n) { return sendAll(d, n); },
                                           m_packetSize, uint16_t(50 + id));
    m_out->setAfterPacket([this] { pollAttention(0); });
}

Connection::~Connection()
{
    runCleanups();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::interrupted()
{
    pollAttention(0);
    return m_cancelled || m_broken;
}

void Connection::atEnd(std::function<void()> cleanup)
{
    m_cleanups.push_back(std::move(cleanup));
}

void Connection::runCleanups()
{
    std::vector<std::function<void()>> cleanups;
    cleanups.swap(m_cleanups);
    for (const std::function<void()> &cleanup : cleanups) {
        // What the connection leaves behind is cleaned up whatever one cleanup does.
        try {
            cleanup();
        } catch (...) {
        }
    }
}

void Connection::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

bool Connection::readExact(uint8_t *data, size_t size, bool mayIdle)
{
    while (size > 0) {
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, mayIdle ? -1 : qMax(m_limits.stallTimeoutMs, 1));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false; // stalled (or the poll failed): the connection is given up
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        mayIdle = false; // once a message has begun, the rest has to follow
    }
    return true;
}

bool Connection::readMessage(Incoming *message)
{
    message->clear();
    qint64 total = 0;
    for (bool first = true;; first = false) {
        uint8_t header[HeaderSize];
        // A logged-in client may take its time before a request; not in the middle of one,
        // and not before it has logged in.
        if (!readExact(header, HeaderSize, first && m_loggedIn))
            return false;
        const size_t length = (size_t(header[2]) << 8) | header[3];
        if (length < HeaderSize)
            return false;
        if (first)
            message->type = header[0];
        else if (header[0] != message->type)
            return false;
        const size_t payload = length - HeaderSize;
        total += qint64(payload);
        if (total > m_limits.maxRequestBytes)
            return false;
        if (!message->dropped && payload > 0 && !m_host->reserveBuffer(qint64(payload))) {
            // Over the budget of all connections: the rest is read and thrown away.
            message->dropped = true;
            const qint64 reserved = message->reserved;
            message->body = QByteArray();
            message->reserved = 0;
            m_host->releaseBuffer(reserved);
        }
        if (message->dropped) {
            uint8_t scratch[4096];
            for (size_t left = payload; left > 0;) {
                const size_t chunk = std::min(left, sizeof scratch);
                if (!readExact(scratch, chunk, false))
                    return false;
                left -= chunk;
            }
        } else {
            message->reserved += qint64(payload);
            const qsizetype at = message->body.size();
            message->body.resize(at + qsizetype(payload));
            if (!readExact(reinterpret_cast<uint8_t *>(message->body.data()) + at, payload, false))
                return false;
        }
        if (header[1] & EndOfMessage) {
            message->ignored = header[1] & IgnoreMessage;
            return true;
        }
        if (message->type == AttentionPacket)
            return true;
    }
}

bool Connection::sendAll(const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_broken = true;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

void Connection::pollAttention(int timeoutMs)
{
    if (m_cancelled || m_broken)
        return;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return;
    Incoming message(m_host);
    if (!readMessage(&message) || message.type != AttentionPacket) {
        // Only an ATTENTION may come while a reply is under way.
        m_broken = true;
        return;
    }
    m_cancelled = true;
}

bool Connection::pause(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_cancelled && !m_broken) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return true;
        pollAttention(int(qMin<qint64>(left, 1000)));
    }
    return false;
}

void Connection::run()
{
    Incoming message(m_host);
    while (!m_broken && readMessage(&message)) {
        bool ok = false;
        if (message.type == AttentionPacket) {
            // Nothing runs: the attention is acknowledged at once, in a message of its own.
            ok = m_loggedIn;
            if (ok)
                sendAttentionAck();
        } else if (message.ignored) {
            ok = m_loggedIn && answerIgnored();
        } else if (message.dropped) {
            ok = m_loggedIn && answerDropped();
        } else {
            switch (message.type) {
            case PreloginPacket:
                ok = !m_loggedIn && !m_preloginSeen && handlePrelogin(message.body);
                break;
            case Login7Packet:
                ok = !m_loggedIn && handleLogin(message.body);
                break;
            case SqlBatchPacket:
                ok = m_loggedIn && handleBatch(message.body);
                break;
            case RpcPacket:
                ok = m_loggedIn && handleRpc(message.body);
                break;
            default:
                break;
            }
        }
        if (!ok || !m_out->ok())
            break;
    }
    message.clear();
    // The peer sees the end now; the socket is closed when the server lets go of us.
    ::shutdown(m_fd, SHUT_RDWR);
    // What the client's requests left open (a transaction, an engine's session) ends with it.
    runCleanups();
    m_finished = true;
}

bool Connection::handlePrelogin(const QByteArray &body)
{
    m_preloginSeen = true;
    // Check that the option table is well formed; the options themselves change nothing here.
    Reader in(body);
    for (;;) {
        const uint8_t option = in.u8();
        if (!in.ok())
            return false;
        if (option == 0xFF)
            break;
        const uint16_t offset = uint16_t((in.u8() << 8) | in.u8());
        const uint16_t length = uint16_t((in.u8() << 8) | in.u8());
        if (!in.ok() || size_t(offset) + length > size_t(body.size()))
            return false;
    }
    const std::shared_ptr<const Scenario> scenario = m_host->currentScenario();
    const int build = scenario->effectiveBuild();
    const uint8_t major = scenario->version == ServerVersion::Sql70 ? 7 : 8;
    // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID; then their data.
    const uint8_t reply[] = {0x00,
                             0x00,
                             0x15,
                             0x00,
                             0x06, // version
                             0x01,
                             0x00,
                             0x1B,
                             0x00,
                             0x01, // encryption
                             0x02,
                             0x00,
                             0x1C,
                             0x00,
                             0x01, // instance
                             0x03,
                             0x00,
                             0x1D,
                             0x00,
                             0x00, // thread id
                             0xFF, //
                             major,
                             0x00,
                             uint8_t(build >> 8),
                             uint8_t(build),
                             0x00,
                             0x00, //
                             0x02, // ENCRYPT_NOT_SUP
                             0x00};
    m_out->begin(ReplyPacket);
    m_out->put(reply, sizeof reply);
    return m_out->finish();
}

bool Connection::handleLogin(const QByteArray &body)
{
    Reader in(body);
    const uint32_t length = in.u32();
    const uint32_t tdsVersion = in.u32();
    const uint32_t packetSize = in.u32();
    in.bytes(4 + 4 + 4);            // client program version, process id, connection id
    in.u8();                        // option flags 1
    const uint8_t flags2 = in.u8(); // option flags 2
    in.bytes(1 + 1 + 4 + 4);        // type flags, option flags 3, time zone, collation
    struct Field {
        uint16_t offset, length;
    } fields[9];
    for (Field &f : fields) {
        f.offset = in.u16();
        f.length = in.u16();
    }
    if (!in.ok() || length > uint32_t(body.size()))
        return false;
    auto text = [&](const Field &f, QString *out) {
        if (size_t(f.offset) + size_t(f.length) * 2 > size_t(body.size()))
            return false;
        Reader r(reinterpret_cast<const uint8_t *>(body.constData()) + f.offset, size_t(f.length) * 2);
        *out = r.utf16(f.length);
        return r.ok();
    };
    QString user, password, database;
    if (!text(fields[1], &user) || !text(fields[2], &password) || !text(fields[8], &database))
        return false;
    // The password comes with its nibbles swapped and each byte XORed with 0xA5.
    for (QChar &ch : password) {
        uint16_t u = ch.unicode();
        uint8_t lo = uint8_t(u) ^ 0xA5, hi = uint8_t(u >> 8) ^ 0xA5;
        lo = uint8_t((lo << 4) | (lo >> 4));
        hi = uint8_t((hi << 4) | (hi >> 4));
        ch = QChar(uint16_t(lo | (hi << 8)));
    }

    const std::shared_ptr<const Scenario> scenario = m_host->currentScenario();
    m_serverVersion = scenario->version;
    m_serverName = scenario->serverName;
    const uint8_t clientMajor = uint8_t(tdsVersion >> 24);
    m_version = (clientMajor <= 0x70 || m_serverVersion == ServerVersion::Sql70) ? Tds70 : Tds71;
    m_packetSize = packetSize == 0 ? 4096 : int(qBound<uint32_t>(MinPacketSize, packetSize, MaxPacketSize));

    bool accepted = scenario->logins.isEmpty();
    QString loginDefault;
    for (const Login &l : scenario->logins) {
        if (l.name.compare(user, Qt::CaseInsensitive) == 0 && l.password == password) {
            accepted = true;
            loginDefault = l.defaultDatabase;
        }
    }
    if (flags2 & 0x80) // integrated security: the stand-in knows SQL logins only
        accepted = false;
    // A login that names no database lands in its own default database.
    const bool toDefault = database.isEmpty() && !loginDefault.isEmpty();
    if (database.isEmpty())
        database = toDefault ? loginDefault : scenario->defaultDatabase;
    bool databaseExists = scenario->databases.isEmpty();
    for (const QString &d : scenario->databases) {
        if (d.compare(database, Qt::CaseInsensitive) == 0) {
            databaseExists = true;
            database = d;
        }
    }

    m_out->begin(ReplyPacket);
    if (!accepted || !databaseExists) {
        if (accepted && toDefault)
            writeLoginError(4064, QStringLiteral("Cannot open user default database. Login failed."), 11);
        else if (accepted)
            writeLoginError(
                4060,
                QStringLiteral("Cannot open database requested in login '%1'. Login fails.").arg(database),
                11);
        writeLoginError(18456, QStringLiteral("Login failed for user '%1'.").arg(user), 14);
        writeDone(DoneToken, DoneError, 0, -1);
        m_out->finish();
        return false; // the server closes a refused connection
    }

    m_login = user;
    writeEnvChange(EnvDatabase, database, QStringLiteral("master"));
    m_database = database;
    ReplyItem info;
    info.number = 5701;
    info.text = QStringLiteral("Changed database context to '%1'.").arg(database);
    info.state = 2;
    writeMessage(info);
    if (m_version == Tds70) {
        // Without a collation the client learns the single-byte code page from the charset.
        writeEnvChange(EnvCharset, QStringLiteral("cp1252"), QString());
    } else {
        m_out->byte(EnvChangeToken);
        m_out->u16(1 + 1 + 5 + 1);
        m_out->byte(EnvCollation);
        m_out->byte(5);
        m_out->put(DefaultCollation, 5);
        m_out->byte(0);
    }
    writeEnvChange(EnvLanguage, scenario->language, QString());
    info.number = 5703;
    info.text = QStringLiteral("Changed language setting to %1.").arg(scenario->language);
    info.state = 1;
    writeMessage(info);

    const QString product = QStringLiteral("Microsoft SQL Server");
    m_out->byte(LoginAckToken);
    m_out->u16(uint16_t(1 + 4 + 1 + product.size() * 2 + 4));
    m_out->byte(1); // SQL_TSQL
    const uint32_t ackVersion = m_version == Tds70 ? 0x07000000u : 0x71000001u;
    const uint8_t v[4] = {uint8_t(ackVersion >> 24), uint8_t(ackVersion >> 16), uint8_t(ackVersion >> 8),
                          uint8_t(ackVersion)};
    m_out->put(v, 4);
    m_out->bVarchar(product);
    const int build = scenario->effectiveBuild();
    const uint8_t pv[4] = {uint8_t(m_serverVersion == ServerVersion::Sql70 ? 7 : 8), 0, uint8_t(build >> 8),
                           uint8_t(build)};
    m_out->put(pv, 4);
    writeEnvChange(EnvPacketSize, QString::number(m_packetSize), QString::number(m_packetSize));
    writeDone(DoneToken, DoneFinal, 0, -1);
    if (!m_out->finish())
        return false;
    m_out->setPacketSize(m_packetSize);
    m_loggedIn = true;
    return true;
}

void Connection::writeLoginError(int number, const QString &text, int severity)
{
    ReplyItem e;
    e.number = number;
    e.text = text;
    e.severity = severity;
    e.state = 1;
    writeMessage(e);
}

void Connection::writeDone(uint8_t token, uint16_t status, uint16_t curcmd, qint64 count)
{
    if (count >= 0)
        status |= DoneCount;
    m_out->byte(token);
    m_out->u16(status);
    m_out->u16(curcmd);
    m_out->u32(count >= 0 ? uint32_t(qMin<qint64>(count, 0xFFFFFFFF)) : 0);
}

void Connection::writeMessage(const ReplyItem &item)
{
    QString text = item.text;
    if (item.severity > 10 && text.size() > MaxErrorText)
        text = text.left(MaxErrorText - 3) + QStringLiteral("...");
    else if (text.size() > MaxInfoText)
        text = text.left(MaxInfoText);
    const QString server = m_serverName.left(255);
    const QString proc = item.procedure.left(255);
    m_out->byte(item.severity > 10 ? ErrorToken : InfoToken);
    m_out->u16(uint16_t(4 + 1 + 1 + 2 + text.size() * 2 + 1 + server.size() * 2 + 1 + proc.size() * 2 + 2));
    m_out->u32(uint32_t(item.number));
    m_out->byte(uint8_t(item.state));
    m_out->byte(uint8_t(item.severity));
    m_out->usVarchar(text);
    m_out->bVarchar(server);
    m_out->bVarchar(proc);
    m_out->u16(uint16_t(item.line));
}

// An output parameter's value; ordinal is its place among the request's parameters, 0 for a
// value that the reply sets itself.
void Connection::writeReturnValue(uint16_t ordinal, const QString &name, const Column &type,
                                  const QVariant &value)
{
    const WireColumn w = wireColumn(type, nullptr, 0);
    m_out->byte(ReturnValueToken);
    m_out->u16(ordinal);
    m_out->bVarchar(name);
    m_out->byte(0x01);
    m_out->u16(w.userType);
    m_out->u16(0x0001 | 0x0008);
    writeTypeInfo(*m_out, w, m_version, false);
    writeValue(*m_out, w, value);
}

void Connection::writeEnvChange(uint8_t type, const QString &newValue, const QString &oldValue)
{
    const QString n = newValue.left(255), o = oldValue.left(255);
    m_out->byte(EnvChangeToken);
    m_out->u16(uint16_t(1 + 1 + n.size() * 2 + 1 + o.size() * 2));
    m_out->byte(type);
    m_out->bVarchar(n);
    m_out->bVarchar(o);
}

void Connection::writeUseDatabase(const QString &name)
{
    writeEnvChange(EnvDatabase, name, m_database);
    m_database = name;
    ReplyItem info;
    info.number = 5701;
    info.text = QStringLiteral("Changed database context to '%1'.").arg(name);
    writeMessage(info);
}

// The acknowledgement is the attention's own reply: a message that holds nothing but DONE with
// the ATTN bit. A client that reads the interrupted reply to its end then reads this one.
void Connection::sendAttentionAck()
{
    m_out->begin(ReplyPacket);
    writeDone(DoneToken, DoneAttention, 0, -1);
    m_out->finish();
}

std::optional<Reply> Connection::tryRules(const Scenario &scenario, Request &request, int *delayMs)
{
    for (const Rule &rule : scenario.rules.rules()) {
        QStringList captures;
        if (!ruleApplies(scenario, rule, request, &captures) || !rule.consume())
            continue;
        request.captures = captures;
        *delayMs = rule.delayMs();
        if (rule.responder())
            return guarded("rule", request, [&] { return rule.responder()(request); });
        return substitute(rule.cannedReply(), captures);
    }
    return std::nullopt;
}

bool Connection::ruleApplies(const Scenario &scenario, const Rule &rule, const Request &request,
                             QStringList *captures)
{
    if (!rule.database().isEmpty() && rule.database().compare(request.database, Qt::CaseInsensitive) != 0)
        return false;
    if (rule.hasVersion() && rule.version() != scenario.version)
        return false;
    return rule.applies(request) && rule.matches(request, captures);
}

bool Connection::ruleTakes(const Scenario &scenario, const Request &request)
{
    for (const Rule &rule : scenario.rules.rules()) {
        if (ruleApplies(scenario, rule, request, nullptr))
            return true;
    }
    return false;
}

namespace
{

// One statement of a batch as a request of its own, in the database it runs in.
Request statementOf(const Request &batch, const Sql::Range &range, const QString &database)
{
    Request request = batch;
    const QString text = batch.sql().mid(range.start, range.end - range.start);
    if (request.kind == Request::Batch)
        request.text = text;
    else
        request.statement = text;
    request.database = database;
    request.line = batch.line + range.line - 1;
    request.lexed = std::make_shared<const LexedText>(text);
    return request;
}

} // namespace

std::optional<Reply> Connection::compileErrors(const Scenario &scenario, const Request &batch,
                                               const QList<Sql::Range> &ranges,
                                               const QList<Request> &statements)
{
    if (!scenario.compile)
        return std::nullopt;
    QList<BatchStatement> cut;
    for (qsizetype i = 0; i < ranges.size(); ++i)
        cut << BatchStatement{ranges.at(i), ruleTakes(scenario, statements.at(i)), statements.at(i).lexed};
    return guarded("compile", batch, [&] { return scenario.compile(batch, cut); });
}

Reply Connection::resolve(Request &request, int *delayMs, bool *matched, bool *procedureFound)
{
    *delayMs = 0;
    *matched = true;
    *procedureFound = true;
    const std::shared_ptr<const Scenario> scenario = m_host->currentScenario();
    if (request.isSql()) {
        request.lexed = std::make_shared<const LexedText>(request.sql());
        // A batch the server cannot parse runs no part of itself: its syntax errors come
        // before any rule is asked.
        const QList<Sql::SyntaxError> errors = Sql::syntaxErrors(request.lexed->text, request.lexed->tokens);
        if (!errors.isEmpty()) {
            *matched = false;
            Reply reply;
            for (const Sql::SyntaxError &e : errors)
                reply.error(e.number, e.message, 15, 1, e.line);
            return reply;
        }
    }
    if (std::optional<Reply> reply = tryRules(*scenario, request, delayMs))
        return *reply;
    if (request.isSql()) {
        const QList<Sql::Range> ranges = Sql::splitStatements(request.lexed->text, request.lexed->tokens);
        if (ranges.size() > 1) {
            // Each statement is read once, for the compiler and for running it.
            QList<Request> statements;
            for (const Sql::Range &range : ranges)
                statements << statementOf(request, range, request.database);
            // A batch that does not compile runs none of its statements.
            if (std::optional<Reply> errors = compileErrors(*scenario, request, ranges, statements)) {
                *matched = false;
                return *errors;
            }
            return resolveStatements(*scenario, statements, matched);
        }
    }
    return resolveUnmatched(*scenario, request, matched, procedureFound);
}

// A batch of several statements that no rule takes whole: each statement is answered on its
// own (rules, what is built in, the fallback), in order, as a server runs them. An error that
// ends a batch on a server (an object or column it cannot find, a syntax error) ends it here.
Reply Connection::resolveStatements(const Scenario &scenario, const QList<Request> &statements, bool *matched)
{
    Reply out;
    QString database = statements.first().database;
    for (Request request : statements) {
        request.database = database;
        int delayMs = 0;
        bool statementMatched = true, found = true;
        std::optional<Reply> reply = tryRules(scenario, request, &delayMs);
        if (!reply)
            reply = resolveUnmatched(scenario, request, &statementMatched, &found);
        *matched = *matched && statementMatched;
        if (delayMs > 0)
            out.delay(delayMs);
        reply->endFailedStatement();
        for (const ReplyItem &item : reply->items()) {
            out.add(item);
            if (item.kind == ReplyItem::UseDatabase)
                database = item.text;
        }
        const bool ends = reply->endsBatch();
        // A cancelled batch, or one whose client went, runs no further statement.
        if (ends || m_cancelled || m_broken)
            break;
    }
    return out;
}

Reply Connection::resolveUnmatched(const Scenario &scenario, const Request &request, bool *matched,
                                   bool *procedureFound)
{
    // Built in: USE changes the current database.
    if (request.kind == Request::Batch) {
        static const QRegularExpression use(
            QStringLiteral("\\A\\s*use\\s+(\\[(?:[^\\]]|\\]\\])+\\]|\"[^\"]+\"|[^\\s;]+)\\s*;?\\s*\\z"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = use.match(request.text);
        if (m.hasMatch()) {
            const QString name = bareName(m.captured(1));
            if (scenario.databases.isEmpty())
                return Reply().useDatabase(name);
            for (const QString &d : scenario.databases) {
                if (d.compare(name, Qt::CaseInsensitive) == 0)
                    return Reply().useDatabase(d);
            }
            return Reply().error(
                911,
                QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found "
                               "with that name. Make sure that the name is entered correctly.")
                    .arg(name),
                16, 1, request.line);
        }
    }

    const bool isSql = request.isSql();
    const QString &sql = request.sql();
    // The scenario's fallback: its reply, or none when it declines.
    const auto askFallback = [&]() -> std::optional<Reply> {
        if (!isSql || !scenario.fallback)
            return std::nullopt;
        const std::optional<Reply> reply =
            guarded("fallback", request, [&] { return scenario.fallback(request); });
        if (reply) {
            for (const ReplyItem &item : reply->items()) {
                if (item.kind == ReplyItem::Message && item.severity > 10)
                    *matched = false;
            }
        }
        return reply;
    };
    if (isSql) {
        // Built in: session options that clients set after login are taken (an empty DONE);
        // NOCOUNT is kept for the done tokens that follow. A fallback that keeps session options
        // of its own answers them first (it may refuse one it does not keep).
        if (onlySetOptions(sql)) {
            if (std::optional<Reply> kept = askFallback())
                return *kept;
            Reply reply;
            static const QRegularExpression noCount(QStringLiteral("\\bnocount\\b[^;]*?\\b(on|off)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = noCount.match(sql);
            if (m.hasMatch())
                reply.noCount(m.captured(1).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0);
            return reply;
        }
        // Built in: PRINT of a literal is an informational message.
        if (std::optional<Reply> print = printLiteral(request))
            return *print;
    }
    if (std::optional<Reply> reply = askFallback())
        return *reply;

    *matched = false;
    if (!isSql) {
        // As a real server: no return status, nothing echoed, the call ends with DONEPROC.
        *procedureFound = false;
        return Reply().error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(request.text),
                             16, 62);
    }
    const QString procedure = procedureCalled(*request.lexed);
    if (!procedure.isEmpty())
        return Reply().error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(procedure), 16,
                             62, request.line);
    return Reply().error(UnmatchedError,
                         QStringLiteral("Stand-in server: no rule for statement: %1").arg(sql));
}

bool Connection::protocolError(ReplyState &state, int number, const QString &text)
{
    flushPending(state, true);
    ReplyItem error;
    error.number = number;
    error.text = text;
    error.severity = 16;
    writeMessage(error);
    writeDone(DoneToken, DoneError, 0, -1);
    m_out->finish();
    return false;
}

bool Connection::handleBatch(const QByteArray &body)
{
    m_cancelled = false;
    ReplyState state;
    m_out->begin(ReplyPacket);
    if (body.size() % 2) // half a character at the end
        return protocolError(state, 4002, StreamEndedText);
    Request request;
    request.kind = Request::Batch;
    request.text = Reader(body).utf16(size_t(body.size()) / 2);
    request.connectionId = m_id;
    request.login = m_login;
    request.database = m_database;
    request.version = m_serverVersion;
    request.batch = ++m_batches;
    request.client = this;
    request.maxReplyBytes = m_limits.maxReplyBytes;

    int delayMs = 0;
    bool matched = true, found = true;
    const Reply reply = resolve(request, &delayMs, &matched, &found);
    m_host->record({Request::Batch, m_id, m_login, request.database, request.text, QString(), {}, matched});

    answer(state, request, reply, delayMs);
    finishReply(state);
    return !m_broken;
}

bool Connection::handleRpc(const QByteArray &body)
{
    Reader in(body);
    m_cancelled = false;
    ReplyState state;
    m_out->begin(ReplyPacket);
    ++m_batches;
    // Several requests may come in one message, each after a batch separator.
    for (bool more = true; more;) {
        Request request;
        request.kind = Request::Rpc;
        request.connectionId = m_id;
        request.login = m_login;
        request.database = m_database;
        request.version = m_serverVersion;
        request.batch = m_batches;
        request.client = this;
        request.maxReplyBytes = m_limits.maxReplyBytes;
        const uint16_t nameLength = in.u16();
        if (nameLength == 0xFFFF)
            request.text = procedureById(in.u16());
        else
            request.text = in.utf16(nameLength);
        in.u16(); // option flags
        if (!in.ok())
            return protocolError(state, 4002, StreamEndedText);
        if (request.text.isEmpty())
            return protocolError(state, 8004,
                                 RpcStreamIncorrect + QStringLiteral(" The RPC name is invalid."));
        more = false;
        while (!in.atEnd()) {
            const int next = in.peek();
            if (next == 0x80 || next == 0xFF) {
                in.u8();
                more = !in.atEnd();
                break;
            }
            Param p;
            uint8_t code = 0;
            const ParamFault fault = readParam(in, m_version, &p, &code);
            const QString hex = QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            const QString which = QStringLiteral(" Parameter %1 (\"%2\"): Data type 0x%3")
                                      .arg(request.params.size() + 1)
                                      .arg(p.name, hex);
            switch (fault) {
            case ParamFault::None:
                break;
            case ParamFault::StreamEnded:
                return protocolError(state, 4002, StreamEndedText);
            case ParamFault::UnknownType:
                return protocolError(state, 8009,
                                     RpcStreamIncorrect + which + QStringLiteral(" is unknown."));
            case ParamFault::BadLength:
                return protocolError(state, 8016,
                                     RpcStreamIncorrect + which +
                                         QStringLiteral(" has an invalid data length or metadata length."));
            }
            request.params.append(p);
        }

        // Statements that system procedures carry are matched like batches.
        const QString proc = request.text.toLower();
        auto paramText = [&](int i) { return request.params.value(i).value.toString(); };
        bool builtIn = false;
        Reply reply;
        int delayMs = 0;
        bool matched = true, found = true;
        if (proc == QLatin1String("sp_executesql")) {
            request.statement = paramText(0);
        } else if (proc == QLatin1String("sp_prepexec") || proc == QLatin1String("sp_prepare")) {
            request.statement = paramText(2);
            if (!request.params.isEmpty() && request.params[0].output) {
                const int handle = m_nextHandle++;
                m_prepared.insert(handle, request.statement);
                request.params[0].value = handle;
            }
            builtIn = proc == QLatin1String("sp_prepare");
        } else if (proc == QLatin1String("sp_execute")) {
            request.statement = m_prepared.value(request.params.value(0).value.toInt());
        } else if (proc == QLatin1String("sp_unprepare")) {
            m_prepared.remove(request.params.value(0).value.toInt());
            builtIn = true;
        }
        // A system procedure that carries a statement has a non-null one, even when empty.
        if (isSystemStatementProc(proc) && request.statement.isNull())
            request.statement = QLatin1String("");
        if (!builtIn)
            reply = resolve(request, &delayMs, &matched, &found);
        m_host->record({Request::Rpc, m_id, m_login, request.database, request.text, request.statement,
                        request.params, matched});
        answer(state, request, reply, delayMs, found);
        if (m_cancelled || m_broken)
            break;
    }
    finishReply(state);
    return !m_broken;
}

bool Connection::answerIgnored()
{
    // The request is not run: a single DONE with the error bit says so, and there is no
    // attention to acknowledge.
    m_out->begin(ReplyPacket);
    writeDone(DoneToken, DoneError, 0, -1);
    return m_out->finish();
}

bool Connection::answerDropped()
{
    m_out->begin(ReplyPacket);
    ReplyItem error;
    error.number = 701;
    error.text = InsufficientMemoryText;
    error.severity = 17;
    writeMessage(error);
    writeDone(DoneToken, DoneError, 0, -1);
    return m_out->finish();
}

void Connection::flushPending(ReplyState &state, bool more)
{
    if (!state.pending)
        return;
    writeDone(state.token, uint16_t(state.status | (more ? DoneMore : 0)), state.curcmd, state.count);
    state.pending = false;
}

void Connection::answer(ReplyState &state, const Request &request, const Reply &reply, int delayMs,
                        bool procedureFound)
{
    const bool rpc = request.kind == Request::Rpc;
    auto done = [&](DoneKind kind, qint64 count, uint16_t curcmd) {
        uint8_t token = DoneToken;
        switch (kind) {
        case DoneKind::None:
            return;
        case DoneKind::Auto:
            token = rpc ? DoneInProcToken : DoneToken;
            break;
        case DoneKind::Done:
            token = DoneToken;
            break;
        case DoneKind::DoneInProc:
            token = DoneInProcToken;
            break;
        case DoneKind::DoneProc:
            token = DoneProcToken;
            break;
        }
        flushPending(state, true);
        state.pending = true;
        state.token = token;
        state.status = state.errorSinceDone ? DoneError : 0;
        state.errorSinceDone = false;
        state.curcmd = curcmd;
        state.count = m_noCount ? -1 : count;
    };

    if (delayMs > 0) {
        m_out->flushPartial();
        if (!pause(delayMs))
            return;
    }

    QList<ReplyItem> items = reply.items();
    qint64 finalProcCount = -1;
    if (rpc && !items.isEmpty() && items.last().kind == ReplyItem::Done &&
        items.last().done == DoneKind::DoneProc) {
        finalProcCount = items.last().count;
        items.removeLast();
    }
    bool statusSent = false;
    QStringList valuesSent;

    for (const ReplyItem &item : std::as_const(items)) {
        if (m_cancelled || m_broken)
            return;
        switch (item.kind) {
        case ReplyItem::ResultSet:
        case ReplyItem::Generate: {
            flushPending(state, true);
            std::vector<WireColumn> columns;
            columns.reserve(size_t(item.columns.size()));
            for (int i = 0; i < item.columns.size(); ++i)
                columns.push_back(wireColumn(item.columns.at(i),
                                             item.kind == ReplyItem::ResultSet ? &item.rows : nullptr, i));
            writeColMetadata(*m_out, columns, m_version);
            qint64 sent = 0;
            if (item.kind == ReplyItem::ResultSet) {
                for (const Row &row : item.rows) {
                    if (m_cancelled || m_broken)
                        return;
                    m_out->byte(RowToken);
                    for (size_t c = 0; c < columns.size(); ++c)
                        writeValue(*m_out, columns[c],
                                   qsizetype(c) < row.size() ? row.at(qsizetype(c)) : QVariant());
                    ++sent;
                }
            } else {
                for (qint64 r = 1; r <= item.count; ++r) {
                    if (m_cancelled || m_broken)
                        return;
                    m_out->byte(RowToken);
                    for (size_t c = 0; c < columns.size(); ++c) {
                        const QVariant v = item.generator ? item.generator(r, int(c))
                                                          : defaultGeneratedValue(columns[c].column, r);
                        writeValue(*m_out, columns[c], v);
                    }
                    ++sent;
                }
            }
            done(item.done, sent, SelectCommand);
            break;
        }
        case ReplyItem::Done:
            done(item.done, item.count, 0);
            break;
        case ReplyItem::Message:
            flushPending(state, true);
            writeMessage(item);
            if (item.severity > 10)
                state.errorSinceDone = true;
            break;
        case ReplyItem::ReturnStatus:
            flushPending(state, true);
            m_out->byte(ReturnStatusToken);
            m_out->u32(uint32_t(item.number));
            statusSent = true;
            break;
        case ReplyItem::ReturnValue:
            flushPending(state, true);
            writeReturnValue(0, item.name, item.columns.value(0), item.value);
            valuesSent.append(item.name.toLower());
            break;
        case ReplyItem::UseDatabase:
            flushPending(state, true);
            writeUseDatabase(item.text);
            break;
        case ReplyItem::AddDatabase:
        case ReplyItem::DropDatabase:
            m_host->changeDatabases(item.text, item.kind == ReplyItem::AddDatabase);
            break;
        case ReplyItem::NoCount:
            m_noCount = item.count != 0;
            break;
        case ReplyItem::Delay:
            // Like a server that finished a statement before it works on the next one, the
            // done token of what came before goes out first, so the client can read to its end.
            if (&item != &items.last())
                flushPending(state, true);
            m_out->flushPartial();
            if (!pause(int(item.count)))
                return;
            break;
        }
    }

    if (rpc) {
        // A procedure that ran returns a status and its output parameters; one that was not
        // found does neither.
        if (procedureFound && !statusSent && !isSystemStatementProc(request.text)) {
            flushPending(state, true);
            m_out->byte(ReturnStatusToken);
            m_out->u32(0);
        }
        uint16_t ordinal = 0;
        for (const Param &p : request.params) {
            ++ordinal;
            if (!procedureFound || !p.output || valuesSent.contains(p.name.toLower()))
                continue;
            flushPending(state, true);
            writeReturnValue(ordinal, p.name, p.type, p.value);
        }
        done(DoneKind::DoneProc, finalProcCount, 0);
    } else if (!(state.pending && (state.token == DoneToken || state.token == DoneProcToken))) {
        done(DoneKind::Done, -1, 0);
    }
}

void Connection::finishReply(ReplyState &state)
{
    if (m_broken)
        return;
    if (m_cancelled) {
        // The client cancelled. The interrupted reply ends here with a final done (DONE_MORE
        // clear) and goes out as a message of its own; the acknowledgement follows in the next
        // message. A client that reads the reply to its end and then waits for the
        // acknowledgement works, and so does one that reads on until it sees DONE_ATTN.
        if (state.pending)
            flushPending(state, false);
        else
            writeDone(DoneToken, DoneFinal, 0, -1);
        m_cancelled = false;
        if (m_out->finish())
            sendAttentionAck();
        return;
    }
    flushPending(state, false);
    m_out->finish();
}

} // namespace Standin
