// The stand-in answers as a real server does where clients depend on it, seen from a bare TDS
// client that reads every token by its length: cancel, abandoned requests, long statements
// and messages, default databases, session options, unknown procedures, malformed calls and
// connections that stall or send too much.

#include "RawTdsClient.h"
#include "StandinTestSupport.h"
#include "tests/TestGuard.h"

#include <QTest>

Q_DECLARE_METATYPE(Standin::Rule)

using namespace StandinTest;

namespace
{

constexpr uchar DoneToken = 0xFD;
constexpr uchar DoneProcToken = 0xFE;
constexpr uchar ErrorToken = 0xAA;
constexpr uchar InfoToken = 0xAB;
constexpr uchar EnvChangeToken = 0xE3;
constexpr uchar ReturnStatusToken = 0x79;
constexpr uchar ReturnValueToken = 0xAC;
constexpr int DoneMore = 0x01;
constexpr int DoneError = 0x02;
constexpr int DoneAttention = 0x20;

// A logged-in raw client on the server.
struct RawSession {
    RawClient raw;
    bool loggedIn = false;
    RawSession(quint16 port, const QString &database = QStringLiteral("master"))
    {
        loggedIn = logIn(raw, port, User, Password, database).contains(char(0xAD));
    }
    // Sends a request and reads the reply's tokens; empty with *error when the reply does not
    // come within the time or does not parse.
    QList<RawToken> ask(const QByteArray &request, QString *error, int timeoutMs = 5000)
    {
        if (!raw.send(request)) {
            *error = QStringLiteral("the request could not be sent");
            return {};
        }
        return read(error, timeoutMs);
    }
    QList<RawToken> read(QString *error, int timeoutMs = 5000)
    {
        const QByteArray reply = raw.readMessage(timeoutMs);
        QList<RawToken> tokens;
        if (reply.isEmpty())
            *error = QStringLiteral("no reply within %1 ms").arg(timeoutMs);
        else if (!parseTokens(reply, &tokens, error))
            tokens.clear();
        return tokens;
    }
    QList<RawToken> batch(const QString &sql, QString *error)
    {
        return ask(packets(0x01, utf16(sql), 4088), error);
    }
};

QList<RawToken> only(const QList<RawToken> &tokens, uchar type)
{
    QList<RawToken> out;
    for (const RawToken &t : tokens) {
        if (t.type == type)
            out.append(t);
    }
    return out;
}

bool isDone(const RawToken &t)
{
    return t.type == DoneToken || t.type == DoneProcToken || t.type == 0xFF;
}

// The connection still answers: SELECT 1 gets its row.
bool goesOn(RawSession &session)
{
    QString error;
    const QList<RawToken> tokens = session.batch(QStringLiteral("SELECT 1"), &error);
    const QList<RawToken> rows = only(tokens, 0xD1);
    return rows.size() == 1 && rows[0].values.value(0) == QByteArray("\x01\x00\x00\x00", 4);
}

Scenario withSelectOne()
{
    Scenario s = baseScenario();
    s.rule(Rule::exact("SELECT 1").reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    return s;
}

// A server with the scenario (and the limits) and one bare client logged in to it.
struct RawServer {
    Server server;
    std::unique_ptr<RawSession> client;
    explicit RawServer(const Scenario &scenario = withSelectOne(), const Limits &limits = {})
        : server(scenario)
    {
        server.setLimits(limits);
        if (server.start())
            client = std::make_unique<RawSession>(server.port());
    }
    bool ready() const { return client && client->loggedIn; }
};

} // namespace

class TestStandinConformance : public QObject
{
    Q_OBJECT

private slots:
    void attentionIsAcknowledgedInAMessageOfItsOwn_data();
    void attentionIsAcknowledgedInAMessageOfItsOwn();
    void ignoredRequestGetsOneDone_data();
    void ignoredRequestGetsOneDone();
    void longUnmatchedStatementGetsItsError_data();
    void longUnmatchedStatementGetsItsError();
    void longMessagesAreCut();
    void loginLandsInItsDefaultDatabase_data();
    void loginLandsInItsDefaultDatabase();
    void sessionOptionsAreTaken_data();
    void sessionOptionsAreTaken();
    void unknownProcedureIsError2812();
    void malformedRpcGetsProtocolError_data();
    void malformedRpcGetsProtocolError();
    void stalledConnectionIsClosed_data();
    void stalledConnectionIsClosed();
    void idleLoggedInConnectionStays();
    void requestsShareOneBudget();
};

void TestStandinConformance::attentionIsAcknowledgedInAMessageOfItsOwn_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<int>("rows");
    const QString sql = QStringLiteral("SELECT * FROM slow");
    const auto row = [](const char *tag, const Rule &rule, int rows) { QTest::newRow(tag) << rule << rows; };
    row("before a delay", Rule::exact(sql).delay(60000).reply(Reply().rowCount(1)), 0);
    row("during a delay",
        Rule::exact(sql).reply(Reply()
                                   .resultSet({Column("n", SqlType::Int)}, {{1}, {2}})
                                   .delay(60000)
                                   .resultSet({Column("m", SqlType::Int)}, {{3}})),
        2);
    row("in the middle of a streamed result",
        Rule::exact(sql).reply(Reply().generate({Column("n", SqlType::Int)}, Q_INT64_C(1) << 40)), -1);
}

void TestStandinConformance::attentionIsAcknowledgedInAMessageOfItsOwn()
{
    QFETCH(Rule, rule);
    QFETCH(int, rows);
    Scenario scenario = withSelectOne();
    scenario.rule(rule);
    RawServer s(scenario);
    QVERIFY(s.ready());
    QVERIFY(s.client->raw.send(packet(0x01, utf16("SELECT * FROM slow"))));
    QVERIFY(s.server.waitForCalls(1));
    QThread::msleep(200);
    QVERIFY(s.client->raw.send(packet(0x06, QByteArray())));

    // First the interrupted reply, to its end: a final done token and no acknowledgement in it.
    QString error;
    const QList<RawToken> reply = s.client->read(&error);
    QVERIFY2(!reply.isEmpty(), qPrintable("the interrupted reply did not end: " + error));
    QVERIFY2(isDone(reply.last()), "the interrupted reply does not end with a done token");
    QVERIFY2(!(reply.last().status & DoneMore), "the interrupted reply's last done token says more follows");
    for (const RawToken &t : reply)
        QVERIFY2(!(isDone(t) && (t.status & DoneAttention)),
                 "the acknowledgement came inside the interrupted reply");
    if (rows >= 0)
        QCOMPARE(only(reply, 0xD1).size(), rows);
    else
        QVERIFY(!only(reply, 0xD1).isEmpty());

    // Then the acknowledgement, as the reply to the attention: one DONE with ATTN.
    const QList<RawToken> ack = s.client->read(&error);
    QVERIFY2(!ack.isEmpty(), qPrintable("no acknowledgement in a message of its own: " + error));
    QCOMPARE(ack.size(), 1);
    QCOMPARE(ack[0].type, DoneToken);
    QCOMPARE(ack[0].status, DoneAttention);
    QVERIFY(goesOn(*s.client));
}

void TestStandinConformance::ignoredRequestGetsOneDone_data()
{
    QTest::addColumn<QByteArray>("request");
    const auto row = [](const char *tag, const QByteArray &request) { QTest::newRow(tag) << request; };
    // EOM with IGNORE: 0x03.
    row("one packet", packet(0x01, utf16("DELETE FROM t"), 0x03));
    row("batch abandoned after its first packet",
        packet(0x01, utf16("DELETE FROM t WHERE "), 0x00) + packet(0x01, utf16("id ="), 0x03));
    // What came of the call is cut in the middle of a parameter.
    row("rpc abandoned half-way",
        packet(0x03, rpcRequest("sp_drop", {rpcParamInt("@id", 7)}).left(20), 0x00) + packet(0x03, {}, 0x03));
}

void TestStandinConformance::ignoredRequestGetsOneDone()
{
    QFETCH(QByteArray, request);
    RawServer s;
    QVERIFY(s.ready());
    QString error;
    const QList<RawToken> tokens = s.client->ask(request, &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(tokens[0].type, DoneToken);
    QCOMPARE(tokens[0].status, DoneError); // no ATTN: nothing was cancelled
    // Not run, so not recorded; and no acknowledgement follows.
    QVERIFY(s.server.calls().isEmpty());
    QVERIFY(goesOn(*s.client));
    QCOMPARE(s.server.callTexts(), QStringList{"SELECT 1"});
}

void TestStandinConformance::longUnmatchedStatementGetsItsError_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("statement");
    const auto statement = [](int length) {
        QString sql = QStringLiteral("SELECT '");
        sql += QString(length - 9, QLatin1Char('x'));
        return sql + QLatin1Char('\'');
    };
    const auto row = [](const char *tag, const QByteArray &request, const QString &sql) {
        QTest::newRow(tag) << request << sql;
    };
    const QString short_ = statement(3000), four = statement(4000), long_ = statement(40000);
    row("batch of 3,000 characters", packets(0x01, utf16(short_), 4088), short_);
    row("batch of 40,000 characters", packets(0x01, utf16(long_), 4088), long_);
    row("sp_executesql, 4,000 characters",
        packets(0x03, rpcRequest("sp_executesql", {rpcParamNVarChar("@statement", four)}), 4088), four);
    // A newer client sends a longer statement as NVARCHAR(MAX), in chunks.
    row("sp_executesql, 40,000 characters in chunks",
        packets(0x03, rpcRequest("sp_executesql", {rpcParamNVarChar("@statement", long_, true)}), 4088),
        long_);
}

void TestStandinConformance::longUnmatchedStatementGetsItsError()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, statement);
    RawServer s;
    QVERIFY(s.ready());
    QString error;
    const QList<RawToken> tokens = s.client->ask(request, &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    const QList<RawToken> errors = only(tokens, ErrorToken);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].number, 50000);
    const QString quoted = QStringLiteral("Stand-in server: no rule for statement: ") + statement;
    // Cut as the server cuts a message: the first 397 characters and an ellipsis.
    QCOMPARE(errors[0].text, quoted.size() > 400 ? quoted.left(397) + QStringLiteral("...") : quoted);
    QVERIFY(tokens.last().status & DoneError);
    const Call call = s.server.calls().value(0);
    QCOMPARE(call.kind == Request::Batch ? call.text : call.statement, statement);
    QVERIFY(!call.matched);
    QVERIFY(goesOn(*s.client));
}

void TestStandinConformance::longMessagesAreCut()
{
    const QString text = QStringLiteral("0123456789").repeated(7000); // 70,000 characters
    Scenario scenario = withSelectOne();
    scenario.rule(Rule::exact("EXEC chatty").reply(Reply().info(0, text).error(50001, text, 16)));
    RawServer s(scenario);
    QVERIFY(s.ready());
    QString error;
    const QList<RawToken> tokens = s.client->batch(QStringLiteral("EXEC chatty"), &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error)); // every length adds up
    QCOMPARE(only(tokens, InfoToken).value(0).text, text.left(8000));
    QCOMPARE(only(tokens, ErrorToken).value(0).text, text.left(397) + QStringLiteral("..."));
    QVERIFY(goesOn(*s.client));
}

void TestStandinConformance::loginLandsInItsDefaultDatabase_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("landsIn");
    QTest::addColumn<int>("error");
    const auto row = [](const char *tag, const char *user, const char *database, const char *landsIn,
                        int error) {
        QTest::newRow(tag) << QString(user) << QString(database) << QString(landsIn) << error;
    };
    row("its own default", "hr", "", "HR", 0);
    row("a database named in the login wins", "hr", "pubs", "pubs", 0);
    row("no default of its own: the scenario's", "sa", "", "master", 0);
    row("default that is gone", "lost", "", "", 4064);
}

void TestStandinConformance::loginLandsInItsDefaultDatabase()
{
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, landsIn);
    QFETCH(int, error);
    Scenario scenario = baseScenario();
    scenario.database("HR");
    scenario.login("hr", "hr", "HR").login("lost", "lost", "Archive");
    Server server(scenario);
    QVERIFY(server.start());
    RawClient raw;
    const QByteArray reply = logIn(raw, server.port(), user, user == "sa" ? Password : user, database);
    QList<RawToken> tokens;
    QString why;
    QVERIFY2(parseTokens(reply, &tokens, &why), qPrintable(why));
    if (error) {
        QCOMPARE(only(tokens, ErrorToken).value(0).number, error);
        QCOMPARE(only(tokens, ErrorToken).value(1).number, 18456);
        QVERIFY(raw.closedByPeer());
        return;
    }
    QCOMPARE(only(tokens, EnvChangeToken).value(0).envType, 1);
    QCOMPARE(only(tokens, EnvChangeToken).value(0).text, landsIn);
    QCOMPARE(only(tokens, InfoToken).value(0).text,
             QStringLiteral("Changed database context to '%1'.").arg(landsIn));
}

void TestStandinConformance::sessionOptionsAreTaken_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("taken");
    const auto row = [](const char *tag, const char *sql, bool taken) {
        QTest::newRow(tag) << QString(sql) << taken;
    };
    row("a client's set-up, one per line",
        "set textsize 2147483647\nset quoted_identifier on\nset arithabort off\nset numeric_roundabort off\n"
        "set ansi_warnings on\nset ansi_padding on\nset ansi_nulls on\nset concat_null_yields_null on\n"
        "set cursor_close_on_commit off\nset implicit_transactions off\nset language us_english\n"
        "set dateformat mdy\nset datefirst 7\nset transaction isolation level read committed",
        true);
    row("on one line", "SET TEXTSIZE 2147483647 SET ANSI_NULLS ON;SET NOCOUNT OFF", true);
    row("a list of options", "SET ANSI_NULLS, QUOTED_IDENTIFIER ON", true);
    row("identity insert", "SET IDENTITY_INSERT [dbo].[t] ON", true);
    row("statistics", "SET STATISTICS IO ON", true);
    row("a statement after the options", "SET NOCOUNT ON SELECT name FROM t", false);
    row("a variable", "SET @n = 1", false);
}

void TestStandinConformance::sessionOptionsAreTaken()
{
    QFETCH(QString, sql);
    QFETCH(bool, taken);
    RawServer s;
    QVERIFY(s.ready());
    QString error;
    const QList<RawToken> tokens = s.client->batch(sql, &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    if (taken) {
        // An empty DONE, as a server answers them.
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens[0].type, DoneToken);
        QCOMPARE(tokens[0].status, 0);
    } else {
        QCOMPARE(only(tokens, ErrorToken).value(0).number, 50000);
    }
    // Recorded like every other request.
    const QList<Call> calls = s.server.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, sql);
    QCOMPARE(calls[0].matched, taken);
}

void TestStandinConformance::unknownProcedureIsError2812()
{
    Session s(baseScenario());
    QVERIFY(s.connected);
    RawSession session(s.server.port());
    QVERIFY(session.loggedIn);
    QString error;
    const QList<RawToken> tokens =
        session.ask(packet(0x03, rpcRequest("dbo.sp_nosuch", {rpcParamInt("@out", 5, true)})), &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    QCOMPARE(tokens.size(), 2);
    QCOMPARE(tokens[0].type, ErrorToken);
    QCOMPARE(tokens[0].number, 2812);
    QCOMPARE(tokens[0].severity, 16);
    QCOMPARE(tokens[0].text, QStringLiteral("Could not find stored procedure 'dbo.sp_nosuch'."));
    // No return status and no output value: the procedure never ran.
    QCOMPARE(tokens[1].type, DoneProcToken);
    QCOMPARE(tokens[1].status & DoneError, DoneError);
    QVERIFY(only(tokens, ReturnStatusToken).isEmpty());
    QVERIFY(only(tokens, ReturnValueToken).isEmpty());
    QCOMPARE(s.server.unmatchedCalls().value(0).text, QStringLiteral("dbo.sp_nosuch"));

    // Through the driver the same error reaches the caller.
    QList<OdbcTestClient::Param> params{OdbcTestClient::intParam(1)};
    const OdbcOutcome out = s.client.execWithParams(QStringLiteral("{call sp_gone(?)}"), params);
    QVERIFY(out.failed);
    QCOMPARE(out.diags.value(0).native, 2812);
    QCOMPARE(out.diags.value(0).message,
             QStringLiteral("[FreeTDS][SQL Server]Could not find stored procedure 'sp_gone'."));
}

void TestStandinConformance::malformedRpcGetsProtocolError_data()
{
    QTest::addColumn<QByteArray>("rpc");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    const QString incorrect = QStringLiteral(
        "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect.");
    const auto row = [](const char *tag, const QByteArray &rpc, int number, const QString &message) {
        QTest::newRow(tag) << rpc << number << message;
    };
    // The value claims 100 bytes; 10 follow.
    QByteArray cut = rpcRequest("sp_echo", {rpcParamNVarChar("@text", "abcde")});
    cut[cut.size() - 12] = char(100);
    row("a length past the end", cut, 4002,
        "The incoming tabular data stream (TDS) protocol stream is incorrect. The stream ended "
        "unexpectedly.");
    QByteArray unknown = rpcRequest("sp_echo", {rpcParamHead("@p", false) + QByteArray("\x99", 1)});
    row("an unknown type", unknown, 8009, incorrect + " Parameter 1 (\"@p\"): Data type 0x99 is unknown.");
    QByteArray badWidth =
        rpcRequest("sp_echo", {rpcParamInt("@a", 1),
                               rpcParamHead("@b", false) + QByteArray("\x26\x03\x03\x01\x02\x03", 6)});
    row("an integer of three bytes", badWidth, 8016,
        incorrect + " Parameter 2 (\"@b\"): Data type 0x26 has an invalid data length or metadata length.");
}

void TestStandinConformance::malformedRpcGetsProtocolError()
{
    QFETCH(QByteArray, rpc);
    QFETCH(int, number);
    QFETCH(QString, message);
    RawServer s;
    QVERIFY(s.ready());
    QString error;
    const QList<RawToken> tokens = s.client->ask(packet(0x03, rpc), &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    QCOMPARE(tokens.size(), 2);
    QCOMPARE(tokens[0].type, ErrorToken);
    QCOMPARE(tokens[0].number, number);
    QCOMPARE(tokens[0].severity, 16);
    QCOMPARE(tokens[0].text, message);
    QCOMPARE(tokens[1].type, DoneToken);
    QCOMPARE(tokens[1].status, DoneError);
    // Then the server closes the connection, and records nothing.
    QVERIFY(s.client->raw.closedByPeer());
    QVERIFY(s.server.calls().isEmpty());
}

void TestStandinConformance::stalledConnectionIsClosed_data()
{
    QTest::addColumn<bool>("logInFirst");
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *tag, bool logInFirst, const QByteArray &bytes) {
        QTest::newRow(tag) << logInFirst << bytes;
    };
    row("half a header", true, QByteArray("\x01\x01\x00", 3));
    row("half a packet", true, packet(0x01, utf16("SELECT 1")).left(12));
    row("a message that stops after its first packet", true, packet(0x01, utf16("SELECT "), 0x00));
    row("connected, never logs in", false, QByteArray());
    row("half a login", false, packet(0x10, login7(User, Password, "master")).left(30));
}

void TestStandinConformance::stalledConnectionIsClosed()
{
    QFETCH(bool, logInFirst);
    QFETCH(QByteArray, bytes);
    Server server(withSelectOne());
    Limits limits;
    limits.stallTimeoutMs = 300;
    server.setLimits(limits);
    QVERIFY(server.start());
    RawClient raw;
    if (logInFirst)
        QVERIFY(logIn(raw, server.port(), User, Password, "master").contains(char(0xAD)));
    else
        QVERIFY(raw.connect(server.port()));
    if (!bytes.isEmpty())
        QVERIFY(raw.send(bytes));
    QVERIFY2(raw.closedByPeer(5000), "the stalled connection was still open after 5 s");
    QVERIFY(server.waitForConnectionCount(0));
    QCOMPARE(server.bufferedBytes(), 0);
}

void TestStandinConformance::idleLoggedInConnectionStays()
{
    Limits limits;
    limits.stallTimeoutMs = 200;
    RawServer s(withSelectOne(), limits);
    QVERIFY(s.ready());
    // Between requests a client may take as long as it likes.
    QThread::msleep(800);
    QVERIFY(goesOn(*s.client));
}

void TestStandinConformance::requestsShareOneBudget()
{
    Server server(withSelectOne());
    Limits limits;
    limits.maxBufferedBytes = 64 * 1024;
    server.setLimits(limits);
    QVERIFY(server.start());
    const QString big = QStringLiteral("SELECT '%1'").arg(QString(20000, QLatin1Char('y'))); // 40 KB
    const QByteArray bigBatch = packets(0x01, utf16(big), 4088);

    // One connection holds 40 KB of a batch it has not finished.
    RawSession first(server.port());
    QVERIFY(first.loggedIn);
    const qsizetype held = bigBatch.size() - 4096 * 2;
    QVERIFY(first.raw.send(bigBatch.left(held)));
    QTRY_VERIFY(server.bufferedBytes() > 30000);

    // Another one's 40 KB do not fit beside them: read, dropped and answered with 701.
    RawSession second(server.port());
    QVERIFY(second.loggedIn);
    QString error;
    const QList<RawToken> tokens = second.ask(bigBatch, &error);
    QVERIFY2(!tokens.isEmpty(), qPrintable(error));
    QCOMPARE(tokens.size(), 2);
    QCOMPARE(tokens[0].number, 701);
    QCOMPARE(tokens[0].severity, 17);
    QCOMPARE(tokens[0].text, QStringLiteral("There is insufficient system memory to run this query."));
    QCOMPARE(tokens[1].status, DoneError);
    QVERIFY(server.calls().isEmpty());
    QVERIFY(goesOn(second));

    // The first finishes its batch; it is run, and what it held is given back.
    QVERIFY(first.raw.send(bigBatch.mid(held)));
    const QList<RawToken> reply = first.read(&error);
    QCOMPARE(only(reply, ErrorToken).value(0).number, 50000);
    QCOMPARE(server.callTexts(), (QStringList{"SELECT 1", big}));
    QTRY_COMPARE(server.bufferedBytes(), 0);
}

BRONTAL_TEST_GUILESS_MAIN(TestStandinConformance)
#include "tst_standin_conformance.moc"
