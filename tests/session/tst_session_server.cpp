// The session statements against the stand-in server, through the driver.
#include "db/Connection.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/session/StandinSession.h"
#include "workbench/session/ProcessInfo.h"
#include "workbench/session/Session.h"

#include <QTest>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)
Q_DECLARE_METATYPE(Standin::Reply)

class TestSessionServer : public QObject
{
    Q_OBJECT

private slots:
    void serverVersion_data();
    void serverVersion();
    void unreadableVersionIsSeven_data();
    void unreadableVersionIsSeven();
    void versionStatementErrorRaises();
    void postfix_data();
    void postfix();
    void postfixQuotesDatabaseName();
    void postfixUnknownDatabaseRaises();
    void postfixOfNameOutsideTheCodePage();
    void inputBuffer_data();
    void inputBuffer();
    void processInfo_data();
    void processInfo();
};

void TestSessionServer::serverVersion_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<int>("major");
    QTest::newRow("7.0") << ServerVersion::Sql70 << 7;
    QTest::newRow("2000") << ServerVersion::Sql2000 << 8;
}

void TestSessionServer::serverVersion()
{
    QFETCH(ServerVersion, version);
    QFETCH(int, major);
    StandinSession session(SampleServer::scenario(version));
    QCOMPARE(GetServerMajorVersion(session.connection), major);
    QCOMPARE(session.batches(), QStringList{"EXEC master.dbo.xp_msver ProductVersion"});
}

void TestSessionServer::unreadableVersionIsSeven_data()
{
    QTest::addColumn<QString>("characterValue"); // "<none>": no row
    QTest::addColumn<int>("major");
    QTest::newRow("two digits") << "10.50.1600.1" << 10;
    QTest::newRow("not a number") << "unknown" << 7;
    QTest::newRow("null") << QString() << 7;
    QTest::newRow("no row") << "<none>" << 7;
}

void TestSessionServer::unreadableVersionIsSeven()
{
    QFETCH(QString, characterValue);
    QFETCH(int, major);
    Rows rows;
    if (characterValue != QLatin1String("<none>"))
        rows += Row{2, QStringLiteral("ProductVersion"), 0,
                    characterValue.isNull() ? QVariant() : characterValue};
    Scenario scenario;
    scenario.rule(
        Rule::exact(QStringLiteral("EXEC master.dbo.xp_msver ProductVersion"))
            .reply(Reply().resultSet({Column(QStringLiteral("Index"), SqlType::SmallInt),
                                      Column(QStringLiteral("Name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("Internal_Value"), SqlType::Int),
                                      Column(QStringLiteral("Character_Value"), SqlType::NVarChar, 255)},
                                     rows)));
    StandinSession session(scenario);
    QCOMPARE(GetServerMajorVersion(session.connection), major);
}

void TestSessionServer::versionStatementErrorRaises()
{
    Scenario scenario;
    scenario.rule(
        Rule::exact(QStringLiteral("EXEC master.dbo.xp_msver ProductVersion"))
            .reply(Reply().error(2812, QStringLiteral("Could not find stored procedure 'xp_msver'."))));
    StandinSession session(scenario);
    QVERIFY_THROWS_EXCEPTION(db::DbException, GetServerMajorVersion(session.connection));
    QVERIFY(session.connection.isOpen());
}

void TestSessionServer::postfix_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::newRow("7.0") << ServerVersion::Sql70;
    QTest::newRow("2000") << ServerVersion::Sql2000;
}

void TestSessionServer::postfix()
{
    QFETCH(ServerVersion, version);
    StandinSession session(SampleServer::scenario(version), QStringLiteral("Sales"));
    // Sales has ANSI nulls on and quoted identifier off.
    QCOMPARE(GetPostfix(session.connection, QStringLiteral("Sales")),
             QStringLiteral("SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n"));
    QCOMPARE(session.batches(), (QStringList{"sp_dboption @dbname='Sales', @optname='ANSI nulls'",
                                             "sp_dboption @dbname='Sales', @optname='quoted identifier'"}));
}

void TestSessionServer::postfixQuotesDatabaseName()
{
    const Columns columns{Column(QStringLiteral("OptionName"), SqlType::VarChar, 35),
                          Column(QStringLiteral("CurrentSetting"), SqlType::VarChar, 3)};
    Scenario scenario;
    scenario.rule(
        Rule::exact(QStringLiteral("sp_dboption @dbname='O''Brien', @optname='ANSI nulls'"))
            .reply(Reply().resultSet(columns, {Row{QStringLiteral("ANSI nulls"), QStringLiteral("off")}})));
    scenario.rule(Rule::exact(QStringLiteral("sp_dboption @dbname='O''Brien', @optname='quoted identifier'"))
                      .reply(Reply().resultSet(
                          columns, {Row{QStringLiteral("quoted identifier"), QStringLiteral("ON")}})));
    StandinSession session(scenario);
    QCOMPARE(GetPostfix(session.connection, QStringLiteral("O'Brien")),
             QStringLiteral("SET ANSI_NULLS OFF\r\nGO\r\nSET QUOTED_IDENTIFIER ON\r\nGO\r\n"));
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    QCOMPARE(session.server.callTexts().size(), 2);
}

void TestSessionServer::postfixUnknownDatabaseRaises()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000));
    try {
        GetPostfix(session.connection, QStringLiteral("Nowhere"));
        QFAIL("no exception");
    } catch (const db::DbException &e) {
        QVERIFY(!e.errors().isEmpty());
        QCOMPARE(e.errors().first().nativeError, 15010);
    }
    QVERIFY(session.connection.isOpen());
}

// The sample's database 日本語 (ANSI nulls and quoted identifier on) is found only when its
// name goes to the server as a national literal.
void TestSessionServer::postfixOfNameOutsideTheCodePage()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("日本語"));
    QCOMPARE(GetPostfix(session.connection, QStringLiteral("日本語")),
             QStringLiteral("SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER ON\r\nGO\r\n"));
    QCOMPARE(session.batches(), (QStringList{"sp_dboption @dbname=N'日本語', @optname='ANSI nulls'",
                                             "sp_dboption @dbname=N'日本語', @optname='quoted identifier'"}));
}

static const QString ProcessSql = QStringLiteral(
    "select *, case when dbid = 0 then ''  when dbid <> 0 then db_name(dbid) end as dbname, "
    "case waittype when 0 "
    "then 0 else 1 end as waittype1  from master.dbo.sysprocesses where spid = 53 and ecid = 0");

void TestSessionServer::inputBuffer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const Reply &reply, const QString &text) {
        QTest::newRow(tag) << reply << text;
    };

    const Columns columns{Column(QStringLiteral("EventType"), SqlType::NVarChar, 30),
                          Column(QStringLiteral("Parameters"), SqlType::Int),
                          Column(QStringLiteral("EventInfo"), SqlType::NVarChar, 255)};
    // clang-format off
    row("statement", Reply().resultSet(columns, {Row{"Language Event", 0, "select * from t\r\n"}}), "select * from t");
    row("RPC without text", Reply().resultSet(columns, {Row{"RPC Event ", 0, QVariant()}}), "RPC Event");
    row("server error", Reply().error( 7940, QStringLiteral("System process ID 53 is not an active process ID.")), "Error:System process ID 53 is not an active process ID.");
    // clang-format on
}

void TestSessionServer::inputBuffer()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    Scenario scenario;
    scenario.rule(Rule::exact(QStringLiteral("DBCC INPUTBUFFER(53)")).reply(reply));
    StandinSession session(scenario);
    QCOMPARE(GetInputBuffer(session.connection, 53), text);
    QCOMPARE(session.batches(), QStringList{"DBCC INPUTBUFFER(53)"});
}

void TestSessionServer::processInfo_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const Reply &reply, const QString &text) {
        QTest::newRow(tag) << reply << text;
    };

    const Columns columns{Column(QStringLiteral("spid"), SqlType::SmallInt),
                          Column(QStringLiteral("blocked"), SqlType::SmallInt),
                          Column(QStringLiteral("waittime"), SqlType::Int),
                          Column(QStringLiteral("lastwaittype"), SqlType::NChar, 32),
                          Column(QStringLiteral("waitresource"), SqlType::NChar, 256),
                          Column(QStringLiteral("dbid"), SqlType::SmallInt),
                          Column(QStringLiteral("open_tran"), SqlType::SmallInt),
                          Column(QStringLiteral("status"), SqlType::NChar, 30),
                          Column(QStringLiteral("hostname"), SqlType::NChar, 128),
                          Column(QStringLiteral("program_name"), SqlType::NChar, 128),
                          Column(QStringLiteral("cmd"), SqlType::NChar, 16),
                          Column(QStringLiteral("net_address"), SqlType::NChar, 12),
                          Column(QStringLiteral("net_library"), SqlType::NChar, 12),
                          Column(QStringLiteral("loginame"), SqlType::NChar, 128),
                          Column(QStringLiteral("dbname"), SqlType::NVarChar, 128),
                          Column(QStringLiteral("waittype1"), SqlType::Int)};
    // clang-format off
    row("blocked and waiting", Reply().resultSet(columns, {Row{53, 51, 1200, "LCK_M_X", "TAB: 7:12345", 7, 1, "sleeping", "WS01", "Brontal[MS SQL]", "SELECT", "0050569A1B2C", "TCP/IP", "sa", "Sales", 1}}), "LoginName:sa\r\nHostName:WS01\r\nApplication:Brontal[MS " "SQL]\r\nCommand:SELECT\r\nStatus:sleeping\r\n" "DB Name:Sales\r\nNetLib:TCP/IP\r\nOpenTrans:1\r\nNetAddress:0050569A1B2C\r\nBlocked by:51\r\n" "Wait Type:LCK_M_X\r\nWaiting for:TAB: 7:12345\r\nWaitType(ms):1200");
    row("ended", Reply().resultSet(columns), "Connection is closed.");
    row("server error", Reply().error(229, QStringLiteral("SELECT permission denied.")), "SELECT permission denied.");
    // clang-format on
}

void TestSessionServer::processInfo()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    Scenario scenario;
    scenario.rule(Rule::exact(ProcessSql).reply(reply));
    StandinSession session(scenario);
    QCOMPARE(GetProcessInfo(session.connection, 53), text);
    QCOMPARE(session.batches(), QStringList{ProcessSql});
}

BRONTAL_TEST_GUILESS_MAIN(TestSessionServer)
#include "tst_session_server.moc"
