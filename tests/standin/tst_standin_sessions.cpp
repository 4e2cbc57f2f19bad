// The stand-in server's connections: cancel, several clients at once, long replies, and
// input that does not follow the protocol.

#include "RawTdsClient.h"
#include "StandinTestSupport.h"
#include "tests/TestGuard.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

Q_DECLARE_METATYPE(Standin::Rule)

using namespace StandinTest;

class TestStandinSessions : public QObject
{
    Q_OBJECT

private slots:
    void cancelDelayedReply_data();
    void cancelDelayedReply();
    void cancelEndlessStream();
    void loginReplyTokens_data();
    void loginReplyTokens();
    void errorTokenCarriesEveryField();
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
    const auto row = [](const char *tag, const Rule &rule, const int &rowsBeforeCancel,
                        const QString &state) { QTest::newRow(tag) << rule << rowsBeforeCancel << state; };
    const QString sql = QStringLiteral("WAITFOR DELAY '00:01:00'");
    // clang-format off
    row("delay before the reply", Rule::exact(sql).delay(60000).reply(Reply().rowCount(1)), 0, "HY008");
    row("delay inside the reply", Rule::exact(sql).reply(Reply() .resultSet({Column("n", SqlType::Int)}, {{1}, {2}}) .delay(60000) .resultSet({Column("m", SqlType::Int)}, {{3}})), 2, "HY008");
    // clang-format on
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
    // The cancel comes from another thread, so it must not meet a fetch under way: with
    // rows before the delay it waits until the client has read that whole result and is
    // waiting for the next one, which the server holds back.
    std::atomic<bool> readyInTime{true};
    std::thread canceller([&] {
        s.server.waitForCalls(1);
        if (rowsBeforeCancel > 0) {
            QElapsedTimer wait;
            wait.start();
            while (s.client.resultsRead.load() < 1 && wait.elapsed() < 10000)
                QThread::msleep(5);
            readyInTime = s.client.resultsRead.load() >= 1;
        }
        QThread::msleep(100);
        s.client.cancel();
    });
    OdbcOutcome out;
    const bool acknowledged = finishesWithin(
        s.server, 15000, [&] { out = s.client.exec(QStringLiteral("WAITFOR DELAY '00:01:00'")); });
    canceller.join();
    QVERIFY2(acknowledged, "the driver was still waiting for the attention acknowledgement after 15 s");
    QVERIFY2(readyInTime, "the client never finished reading the first result");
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

void TestStandinSessions::cancelEndlessStream()
{
    // Cancelled between two fetches (on the fetching thread: the driver's cancel from another
    // thread races with a fetch under way) the reply stops and the connection goes on.
    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("SELECT * FROM endless");
    scenario.rule(Rule::exact(sql).reply(Reply().generate(
        {Column("n", SqlType::BigInt), Column("s", SqlType::VarChar, 50)}, Q_INT64_C(1) << 40)));
    scenario.rule(Rule::exact("SELECT 1").reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    Session s(scenario);
    QVERIFY(s.connected);
    for (int round = 0; round < 3; ++round) {
        int fetched = 0;
        QVERIFY2(finishesWithin(s.server, 15000, [&] { fetched = s.client.fetchThenCancel(sql, 5000); }),
                 "the driver was still waiting for the attention acknowledgement after 15 s");
        QCOMPARE(fetched, 5000);
        const OdbcOutcome next = s.client.exec(QStringLiteral("SELECT 1"));
        QVERIFY2(!next.failed, qPrintable(diagText(next.diags)));
        QCOMPARE(next.results.value(0).rows, (QList<QStringList>{{"1"}}));
    }
}

void TestStandinSessions::loginReplyTokens_data()
{
    QTest::addColumn<quint32>("clientVersion");
    QTest::addColumn<QStringList>("tokens");
    const auto row = [](const char *tag, const quint32 &clientVersion, const QStringList &tokens) {
        QTest::newRow(tag) << clientVersion << tokens;
    };
    // clang-format off
    row("7.1", quint32(0x71000001), QStringList{"ENVCHANGE 1 pubs",       "INFO 5701", "ENVCHANGE 7", "ENVCHANGE 2 us_english", "INFO 5703", "LOGINACK 71000001 8.0.2039", "ENVCHANGE 4 4096",       "DONE 0"});
    row("7.0", quint32(0x70000000), QStringList{"ENVCHANGE 1 pubs",       "INFO 5701", "ENVCHANGE 3 cp1252", "ENVCHANGE 2 us_english", "INFO 5703", "LOGINACK 7000000 8.0.2039", "ENVCHANGE 4 4096",       "DONE 0"});
    // clang-format on
}

void TestStandinSessions::loginReplyTokens()
{
    QFETCH(quint32, clientVersion);
    QFETCH(QStringList, tokens);
    Server server(baseScenario());
    QVERIFY(server.start());
    RawClient raw;
    const QByteArray reply = logIn(raw, server.port(), User, Password, "pubs", clientVersion);
    auto u16 = [&](int at) { return uchar(reply[at]) | (uchar(reply[at + 1]) << 8); };
    auto text = [&](int at, int chars) {
        return QString(reinterpret_cast<const QChar *>(reply.constData() + at), chars);
    };
    QStringList seen;
    for (int at = 0; at < reply.size();) {
        const uchar token = uchar(reply[at]);
        if (token == 0xFD) {
            seen.append(QStringLiteral("DONE %1").arg(u16(at + 1)));
            at += 9;
            continue;
        }
        const int length = u16(at + 1);
        const int body = at + 3;
        if (token == 0xE3) {
            const int type = uchar(reply[body]);
            QString entry = QStringLiteral("ENVCHANGE %1").arg(type);
            if (type != 7)
                entry += QLatin1Char(' ') + text(body + 2, uchar(reply[body + 1]));
            seen.append(entry);
        } else if (token == 0xAB) {
            seen.append(QStringLiteral("INFO %1").arg(u16(body)));
        } else if (token == 0xAD) {
            const quint32 tds = (quint32(uchar(reply[body + 1])) << 24) | (uchar(reply[body + 2]) << 16) |
                                (uchar(reply[body + 3]) << 8) | uchar(reply[body + 4]);
            const int v = body + length - 4;
            seen.append(QStringLiteral("LOGINACK %1 %2.%3.%4")
                            .arg(tds, 0, 16)
                            .arg(uchar(reply[v]))
                            .arg(uchar(reply[v + 1]))
                            .arg((uchar(reply[v + 2]) << 8) | uchar(reply[v + 3])));
        } else {
            seen.append(QStringLiteral("token %1").arg(token, 0, 16));
        }
        at = body + length;
    }
    QCOMPARE(seen, tokens);
}

void TestStandinSessions::errorTokenCarriesEveryField()
{
    Scenario scenario = baseScenario();
    scenario.serverName = QStringLiteral("DEVBOX");
    scenario.rule(Rule::exact("EXEC p").reply(Reply().error(
        547, QStringLiteral("DELETE statement conflicted."), 16, 3, 12, QStringLiteral("p_del"))));
    Server server(scenario);
    QVERIFY(server.start());
    RawClient raw;
    QVERIFY(!logIn(raw, server.port(), User, Password, "master").isEmpty());
    QVERIFY(raw.send(packet(0x01, utf16("EXEC p"))));
    const QByteArray r = raw.readMessage();
    QByteArray expected("\xAA", 1);
    QByteArray body;
    putU32(body, 547);
    body.append(char(3)).append(char(16));
    const QString text = QStringLiteral("DELETE statement conflicted.");
    putU16(body, int(text.size()));
    body += utf16(text);
    body.append(char(6)) += utf16("DEVBOX");
    body.append(char(5)) += utf16("p_del");
    putU16(body, 12);
    putU16(expected, int(body.size()));
    expected += body;
    // ERROR, then the final DONE with the error bit.
    QCOMPARE(r.left(expected.size()), expected);
    QCOMPARE(r.mid(expected.size()), QByteArray("\xFD\x02\x00\x00\x00\x00\x00\x00\x00", 9));
}

void TestStandinSessions::attentionWhenIdleIsAcknowledged()
{
    Server server(baseScenario());
    QVERIFY(server.start());
    RawClient raw;
    QVERIFY(logIn(raw, server.port(), User, Password, "pubs").contains(char(0xAD))); // LOGINACK
    QVERIFY(raw.send(packet(0x06, QByteArray())));
    const QByteArray ack = raw.readMessage();
    // DONE, status ATTN, no more.
    QCOMPARE(ack.left(3), QByteArray("\xFD\x20\x00", 3));
}

void TestStandinSessions::concurrentConnections()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::regex(QStringLiteral("SELECT (\\d+) FROM c WHERE id = (\\d+)"))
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
                seen[c].append(client.exec(QStringLiteral("SELECT %1 FROM c WHERE id = %2").arg(i).arg(c))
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
        const QString client = texts.first().section(QLatin1Char(' '), 7);
        for (int i = 0; i < Statements; ++i)
            QCOMPARE(texts[i], QStringLiteral("SELECT %1 FROM c WHERE id = %2").arg(i).arg(client));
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
        QVERIFY(!logIn(raw, server.port(), User, Password, "master").isEmpty());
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
    if (loginFirst)
        QVERIFY(logIn(raw, s.server.port(), User, Password, "master").contains(char(0xAD)));
    else
        QVERIFY(raw.connect(s.server.port()));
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

BRONTAL_TEST_GUILESS_MAIN(TestStandinSessions)
#include "tst_standin_sessions.moc"
