// The stand-in server's connections: cancel, several clients at once, long replies, and
// input that does not follow the protocol.

#include "StandinTestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace StandinTest;

namespace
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

QByteArray packet(uchar type, const QByteArray &payload, uchar status = 0x01)
{
    QByteArray p;
    const int length = int(payload.size()) + 8;
    p.append(char(type)).append(char(status)).append(char(length >> 8)).append(char(length & 0xFF));
    p.append(4, '\0');
    return p + payload;
}

QByteArray utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

void putU16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void putU32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A LOGIN7 record as a TDS 7.1 client sends it.
QByteArray login7(const QString &user, const QString &password, const QString &database)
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
    putU32(head, 0x71000001);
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

} // namespace

class TestStandinSessions : public QObject
{
    Q_OBJECT

private slots:
    void cancelDelayedReply_data();
    void cancelDelayedReply();
    void attentionWhenIdleIsAcknowledged();
    void concurrentConnections();
    void delayOnOneConnectionDoesNotHoldOthers();
    void hundredThousandRows();
    void droppedClientIsCleanedUp();
    void malformedInputClosesOnlyThatConnection_data();
    void malformedInputClosesOnlyThatConnection();
    void stopClosesOpenConnections();
};

void TestStandinSessions::cancelDelayedReply_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<int>("rowsBeforeCancel");
    QTest::addColumn<QString>("state");
    const QString sql = QStringLiteral("WAITFOR DELAY '00:01:00'");
    QTest::newRow("delay before the reply")
        << Rule::exact(sql).delay(60000).reply(Reply().rowCount(1)) << 0 << "HY008";
    QTest::newRow("delay inside the reply")
        << Rule::exact(sql).reply(Reply()
                                      .resultSet({Column("n", SqlType::Int)}, {{1}, {2}})
                                      .delay(60000)
                                      .resultSet({Column("m", SqlType::Int)}, {{3}}))
        << 2 << "HY008";
    // Cancelled between two fetches the driver closes the cursor: the next fetch finds none.
    QTest::newRow("endless stream") << Rule::exact(sql).reply(Reply().generate(
                                           {Column("n", SqlType::BigInt), Column("s", SqlType::VarChar, 50)},
                                           Q_INT64_C(1) << 40))
                                    << -1 << "";
}

void TestStandinSessions::cancelDelayedReply()
{
    QFETCH(Rule, rule);
    QFETCH(int, rowsBeforeCancel);
    QFETCH(QString, state);
    Scenario scenario = baseScenario();
    scenario.rule(rule);
    scenario.rule(Rule::exact("SELECT 1").reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    Session s(scenario);
    QVERIFY(s.connected);

    QElapsedTimer timer;
    timer.start();
    std::thread canceller([&] {
        s.server.waitForCalls(1);
        QThread::msleep(300);
        s.client.cancel();
    });
    const OdbcOutcome out = s.client.exec(QStringLiteral("WAITFOR DELAY '00:01:00'"));
    canceller.join();
    QVERIFY2(timer.elapsed() < 20000, "the cancel did not cut the reply short");
    QVERIFY(out.failed);
    if (!state.isEmpty())
        QVERIFY2(out.errorStates().contains(state), qPrintable(diagText(out.diags)));
    if (rowsBeforeCancel >= 0) {
        int rows = 0;
        for (const OdbcResult &r : out.results)
            rows += int(r.rows.size());
        QCOMPARE(rows, rowsBeforeCancel);
    }

    // The connection goes on with the next statement.
    const OdbcOutcome next = s.client.exec(QStringLiteral("SELECT 1"));
    QVERIFY2(!next.failed, qPrintable(diagText(next.diags)));
    QCOMPARE(next.results.value(0).rows, (QList<QStringList>{{"1"}}));
}

void TestStandinSessions::attentionWhenIdleIsAcknowledged()
{
    Server server(baseScenario());
    QVERIFY(server.start());
    RawClient raw;
    QVERIFY(raw.connect(server.port()));
    QVERIFY(raw.send(packet(0x10, login7(User, Password, "pubs"))));
    const QByteArray reply = raw.readMessage();
    QVERIFY(reply.contains(char(0xAD))); // LOGINACK
    QVERIFY(raw.send(packet(0x06, QByteArray())));
    const QByteArray ack = raw.readMessage();
    // DONE, status ATTN, no more.
    QCOMPARE(ack.left(3), QByteArray("\xFD\x20\x00", 3));
}

void TestStandinSessions::concurrentConnections()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::regex(QStringLiteral("SELECT (\\d+) FROM c(\\d+)"))
                      .reply(Reply().resultSet({Column("v", SqlType::VarChar, 20)}, {{"\\2:\\1"}})));
    Server server(scenario);
    QVERIFY(server.start());
    constexpr int Clients = 8;
    constexpr int Statements = 25;
    QList<QStringList> seen(Clients);
    QList<bool> connected(Clients, false);
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&, c] {
            OdbcTestClient client;
            connected[c] = client.connect(server.odbcConnectionString(User, Password));
            for (int i = 0; connected[c] && i < Statements; ++i)
                seen[c].append(client.exec(QStringLiteral("SELECT %1 FROM c%2").arg(i).arg(c))
                                   .results.value(0)
                                   .rows.value(0)
                                   .value(0));
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int c = 0; c < Clients; ++c) {
        QVERIFY(connected[c]);
        QStringList expected;
        for (int i = 0; i < Statements; ++i)
            expected.append(QStringLiteral("%1:%2").arg(c).arg(i));
        QCOMPARE(seen[c], expected);
    }
    // Each connection's calls keep their own order and their own id.
    const QList<Call> calls = server.calls();
    QCOMPARE(calls.size(), Clients * Statements);
    QHash<int, QStringList> byConnection;
    for (const Call &call : calls)
        byConnection[call.connectionId].append(call.text);
    QCOMPARE(byConnection.size(), Clients);
    for (const QStringList &texts : std::as_const(byConnection)) {
        const QString table = texts.first().section(QLatin1Char(' '), 3);
        for (int i = 0; i < Statements; ++i)
            QCOMPARE(texts[i], QStringLiteral("SELECT %1 FROM %2").arg(i).arg(table));
    }
    QVERIFY(server.waitForConnectionCount(0));
}

void TestStandinSessions::delayOnOneConnectionDoesNotHoldOthers()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact("SLOW").delay(3000).reply(Reply().rowCount(1)));
    scenario.rule(Rule::exact("FAST").reply(Reply().rowCount(2)));
    Server server(scenario);
    QVERIFY(server.start());
    OdbcTestClient slow, fast;
    QVERIFY(slow.connect(server.odbcConnectionString(User, Password)));
    QVERIFY(fast.connect(server.odbcConnectionString(User, Password)));
    std::atomic<bool> slowDone{false};
    std::thread t([&] {
        slow.exec("SLOW");
        slowDone = true;
    });
    QVERIFY(server.waitForCalls(1));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(fast.exec("FAST").results.value(0).rowCount, 2);
    QVERIFY(!slowDone);
    t.join();
    QVERIFY(slowDone);
}

void TestStandinSessions::hundredThousandRows()
{
    Scenario scenario = baseScenario();
    const Columns columns{Column("id", SqlType::Int), Column("name", SqlType::VarChar, 30),
                          Column("at", SqlType::DateTime), Column::decimal("amount", 12, 2)};
    const QDateTime base(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC);
    scenario.rule(Rule::exact("SELECT * FROM big")
                      .reply(Reply().generate(columns, 100000, [base](qint64 row, int column) -> QVariant {
                          switch (column) {
                          case 0:
                              return row;
                          case 1:
                              return QStringLiteral("name %1").arg(row);
                          case 2:
                              return base.addSecs(row);
                          default:
                              return row % 7 == 0 ? QVariant() : QVariant(QStringLiteral("%1.25").arg(row));
                          }
                      })));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec("SELECT * FROM big");
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.size(), 1);
    const QList<QStringList> &rows = out.results[0].rows;
    QCOMPARE(rows.size(), 100000);
    QCOMPARE(rows[0], (QStringList{"1", "name 1", "2003-04-05 06:07:09.000", "1.25"}));
    QCOMPARE(rows[6].value(3), QString());
    QCOMPARE(rows.last(), (QStringList{"100000", "name 100000", "2003-04-06 09:53:48.000", "100000.25"}));
}

void TestStandinSessions::droppedClientIsCleanedUp()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact("SELECT * FROM big")
                      .reply(Reply().generate(
                          {Column("n", SqlType::Int), Column("t", SqlType::NVarChar, 100)}, 10000000)));
    Server server(scenario);
    QVERIFY(server.start());
    {
        RawClient raw;
        QVERIFY(raw.connect(server.port()));
        QVERIFY(raw.send(packet(0x10, login7(User, Password, "master"))));
        QVERIFY(!raw.readMessage().isEmpty());
        QVERIFY(raw.send(packet(0x01, utf16("SELECT * FROM big"))));
        QVERIFY(server.waitForCalls(1));
        // Leaves in the middle of a long reply.
    }
    {
        RawClient raw;
        QVERIFY(raw.connect(server.port()));
        // Half a packet, then gone.
        QVERIFY(raw.send(QByteArray("\x12\x01\x03\xE8\x00\x00", 6)));
    }
    QVERIFY(server.waitForConnectionCount(0, 10000));
}

void TestStandinSessions::malformedInputClosesOnlyThatConnection_data()
{
    QTest::addColumn<bool>("loginFirst");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray badLogin = login7(User, Password, "master");
    badLogin[40] = char(0xF0); // the user name's offset points past the end
    QByteArray shortLength = packet(0x01, utf16("SELECT 1"));
    shortLength[3] = 4;
    QByteArray rpcBadType;
    putU16(rpcBadType, 4);
    rpcBadType += utf16("proc");
    putU16(rpcBadType, 0);
    rpcBadType.append('\0').append('\0').append(char(0x99)); // no such type
    QByteArray mixedTypes = packet(0x01, utf16("SELECT"), 0x00) + packet(0x03, utf16("1"));

    QTest::newRow("length below the header") << false << shortLength;
    QTest::newRow("unknown packet type") << false << packet(0x55, "hello");
    QTest::newRow("batch before login") << false << packet(0x01, utf16("SELECT 1"));
    QTest::newRow("login offsets past the end") << false << packet(0x10, badLogin);
    QTest::newRow("truncated login") << false << packet(0x10, login7(User, Password, "x").left(40));
    QTest::newRow("second prelogin after login") << true << packet(0x12, QByteArray("\xFF", 1));
    QTest::newRow("odd-length batch") << true << packet(0x01, QByteArray("SEL", 3));
    QTest::newRow("rpc with an unknown type") << true << packet(0x03, rpcBadType);
    QTest::newRow("rpc cut short") << true << packet(0x03, rpcBadType.left(7));
    QTest::newRow("packet types mixed in one message") << true << mixedTypes;
}

void TestStandinSessions::malformedInputClosesOnlyThatConnection()
{
    QFETCH(bool, loginFirst);
    QFETCH(QByteArray, bytes);
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact("SELECT 1").reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    Session s(scenario);
    QVERIFY(s.connected);

    RawClient raw;
    QVERIFY(raw.connect(s.server.port()));
    if (loginFirst) {
        QVERIFY(raw.send(packet(0x10, login7(User, Password, "master"))));
        QVERIFY(raw.readMessage().contains(char(0xAD)));
    }
    QVERIFY(raw.send(bytes));
    QVERIFY(raw.closedByPeer());
    QVERIFY(s.server.waitForConnectionCount(1));

    const OdbcOutcome out = s.client.exec("SELECT 1");
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rows, (QList<QStringList>{{"1"}}));
}

void TestStandinSessions::stopClosesOpenConnections()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact("WAIT").delay(60000).reply(Reply().rowCount(1)));
    auto server = std::make_unique<Server>(scenario);
    QVERIFY(server->start());
    OdbcTestClient idle, busy;
    QVERIFY(idle.connect(server->odbcConnectionString(User, Password)));
    QVERIFY(busy.connect(server->odbcConnectionString(User, Password)));
    OdbcOutcome out;
    std::thread t([&] { out = busy.exec("WAIT"); });
    QVERIFY(server->waitForCalls(1));
    QElapsedTimer timer;
    timer.start();
    server->stop();
    t.join();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(out.failed);
    QCOMPARE(server->connectionCount(), 0);
    QVERIFY(!server->isRunning());
    // It can start again.
    QVERIFY(server->start());
    OdbcTestClient again;
    QVERIFY(again.connect(server->odbcConnectionString(User, Password)));
}

Q_DECLARE_METATYPE(Standin::Rule)

QTEST_GUILESS_MAIN(TestStandinSessions)
#include "tst_standin_sessions.moc"
