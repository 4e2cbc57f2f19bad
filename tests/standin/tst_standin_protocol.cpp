// The stand-in server through the real driver path: unixODBC and the FreeTDS driver.

#include "StandinTestSupport.h"
#include "tests/TestGuard.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>

using namespace Standin;
using namespace StandinTest;

Q_DECLARE_METATYPE(Standin::Column)
Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

class TestStandinProtocol : public QObject
{
    Q_OBJECT

private slots:
    void loginAccepted_data();
    void loginAccepted();
    void loginRefused_data();
    void loginRefused();
    void typeRoundTrip_data();
    void typeRoundTrip();
    void resultSetsWithRowCounts();
    void infoThenError();
    void errorAfterRows();
    void errorOnThirdStatement();
    void emptyAndDuplicateColumnNames();
    void useChangesDatabase();
    void repliesChangeTheDatabaseList();
    void rulesMatchExactNormalizedAndRegex();
    void unmatchedStatementIsAnErrorQuotingIt();
    void batchThatDoesNotCompileRunsNothing();
    void batchAcrossSeveralPackets();
    void recordingKeepsConnectionLoginAndDatabase();
    void rpcWithOutputParametersAndReturnStatus();
    void rpcOutputEchoedWhenReplyDoesNotSetIt();
    void parametersTravelThroughSpExecuteSql();
    void preparedStatementRunsThroughPrepExec();
    void rpcParameterTypes_data();
    void rpcParameterTypes();
};

void TestStandinProtocol::loginAccepted_data()
{
    QTest::addColumn<QString>("tds");
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("reported");
    QTest::newRow("7.1 to 2000") << "7.1" << ServerVersion::Sql2000 << "08.00.2039";
    QTest::newRow("7.0 to 2000") << "7.0" << ServerVersion::Sql2000 << "08.00.2039";
    QTest::newRow("7.0 to 7.0") << "7.0" << ServerVersion::Sql70 << "07.00.1063";
    QTest::newRow("7.1 to 7.0") << "7.1" << ServerVersion::Sql70 << "07.00.1063";
    // A newer client falls back to what the server reports.
    QTest::newRow("7.4 to 2000") << "7.4" << ServerVersion::Sql2000 << "08.00.2039";
    QTest::newRow("auto to 2000") << "auto" << ServerVersion::Sql2000 << "08.00.2039";
}

void TestStandinProtocol::loginAccepted()
{
    QFETCH(QString, tds);
    QFETCH(ServerVersion, version);
    QFETCH(QString, reported);
    Scenario scenario = baseScenario();
    scenario.version = version;
    scenario.rule(
        Rule::exact(QStringLiteral("SELECT @@VERSION"))
            .reply(Reply().resultSet({Column(QString(), SqlType::NVarChar)}, {{scenario.versionString()}})));
    Session s(scenario, QStringLiteral("pubs"), tds);
    QVERIFY2(s.connected, qPrintable(diagText(s.client.connectDiags())));
    QCOMPARE(currentCatalog(s.client), QStringLiteral("pubs"));
    QCOMPARE(dbmsVersion(s.client), reported);
    const OdbcOutcome out = s.client.exec(QStringLiteral("SELECT @@VERSION"));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rows.value(0).value(0), scenario.versionString());
    QCOMPARE(s.server.connectionCount(), 1);
    s.client.disconnect();
    QVERIFY(s.server.waitForConnectionCount(0));
}

void TestStandinProtocol::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("native");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *tag, const QString &user, const QString &password,
                        const QString &database, const int &native, const QString &message) {
        QTest::newRow(tag) << user << password << database << native << message;
    };
    // clang-format off
    row("wrong password", User, "wrong", "master", 18456, "Login failed for user 'sa'.");
    row("unknown login", "nobody", Password, "master", 18456, "Login failed for user 'nobody'.");
    row("empty password", "reader", "", "", 18456, "Login failed for user 'reader'.");
    row("unknown database", User, Password, "nosuch", 4060, "Cannot open database requested in login 'nosuch'. Login fails.");
    // clang-format on
}

void TestStandinProtocol::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(int, native);
    QFETCH(QString, message);
    Server server(baseScenario());
    QVERIFY(server.start());
    OdbcTestClient client;
    QVERIFY(!client.connect(server.odbcConnectionString(user, password, database)));
    bool found = false;
    for (const OdbcDiag &d : client.connectDiags()) {
        if (d.native == native && d.message.endsWith(message))
            found = true;
    }
    QVERIFY2(found, qPrintable(diagText(client.connectDiags())));
    QVERIFY(server.waitForConnectionCount(0));
    QVERIFY(server.calls().isEmpty());
}

void TestStandinProtocol::typeRoundTrip_data()
{
    QTest::addColumn<Column>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("sqlType");
    QTest::addColumn<QString>("tds");

    const QString longText = QStringLiteral("0123456789abcdef").repeated(4500); // 72,000 characters
    const QString longWide = QStringLiteral("\u03a9\u00e9xyz").repeated(8000);  // 80,000 bytes as UCS-2
    QByteArray image(70000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    const QString varchar8000 = QStringLiteral("v").repeated(7999) + QStringLiteral("\u00e9");
    const QString nvarchar4000 = QStringLiteral("\u4e2d").repeated(4000);

    struct Case {
        const char *name;
        Column column;
        QVariant value;
        QString expected;
        int sqlType;
    };
    const QList<Case> cases = {
        {"tinyint", Column("c", SqlType::TinyInt), 255, "255", SQL_TINYINT},
        {"smallint", Column("c", SqlType::SmallInt), -32768, "-32768", SQL_SMALLINT},
        {"int", Column("c", SqlType::Int), -2147483647 - 1, "-2147483648", SQL_INTEGER},
        {"bigint", Column("c", SqlType::BigInt), Q_INT64_C(9223372036854775807), "9223372036854775807",
         SQL_BIGINT},
        {"bit", Column("c", SqlType::Bit), true, "1", SQL_BIT},
        {"real", Column("c", SqlType::Real), 1.5, "1.5", SQL_REAL},
        {"float", Column("c", SqlType::Float), -0.125, "-0.125", SQL_DOUBLE},
        {"money", Column("c", SqlType::Money), "-922337203685477.5808", "-922337203685477.5808", SQL_DECIMAL},
        {"smallmoney", Column("c", SqlType::SmallMoney), "214748.3647", "214748.3647", SQL_DECIMAL},
        {"decimal", Column::decimal("c", 38, 10), "-1234567890123456789012345678.0123456789",
         "-1234567890123456789012345678.0123456789", SQL_NUMERIC},
        {"numeric", Column::decimal("c", 5, 2, SqlType::Numeric), "123.45", "123.45", SQL_NUMERIC},
        {"datetime", Column("c", SqlType::DateTime), "2001-02-03 04:05:06.127", "2001-02-03 04:05:06.127",
         SQL_TYPE_TIMESTAMP},
        {"smalldatetime", Column("c", SqlType::SmallDateTime), "2079-06-06 23:59:00", "2079-06-06 23:59:00",
         SQL_TYPE_TIMESTAMP},
        {"char", Column("c", SqlType::Char, 5), "ab", "ab   ", SQL_CHAR},
        {"varchar", Column("c", SqlType::VarChar, 20), QStringLiteral("h\u00e9llo \u20ac"),
         QStringLiteral("h\u00e9llo \u20ac"), SQL_VARCHAR},
        {"varchar 8000", Column("c", SqlType::VarChar, 8000), varchar8000, varchar8000, SQL_VARCHAR},
        {"nchar", Column("c", SqlType::NChar, 3), QStringLiteral("\u03a9x"), QStringLiteral("\u03a9x "),
         SQL_WCHAR},
        {"nvarchar 4000", Column("c", SqlType::NVarChar, 4000), nvarchar4000, nvarchar4000, SQL_WVARCHAR},
        {"text", Column("c", SqlType::Text), longText, longText, SQL_LONGVARCHAR},
        {"ntext", Column("c", SqlType::NText), longWide, longWide, SQL_WLONGVARCHAR},
        {"image", Column("c", SqlType::Image), image, hex(image), SQL_LONGVARBINARY},
        {"binary", Column("c", SqlType::Binary, 4), QByteArray("\x01\x02", 2), "01020000", SQL_BINARY},
        {"varbinary", Column("c", SqlType::VarBinary, 10), "0xDEADBEEF", "deadbeef", SQL_VARBINARY},
        {"uniqueidentifier", Column("c", SqlType::UniqueIdentifier), "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "6F9619FF-8B86-D011-B42D-00C04FC964FF", SQL_GUID},
        {"timestamp", Column("c", SqlType::Timestamp), QByteArray::fromHex("0000000000000FA1"),
         "0000000000000fa1", SQL_BINARY},
    };
    for (const QString &tds : {QStringLiteral("7.1"), QStringLiteral("7.0")}) {
        for (const Case &c : cases) {
            QTest::addRow("%s %s", c.name, qPrintable(tds))
                << c.column << c.value << c.expected << c.sqlType << tds;
        }
    }
}

void TestStandinProtocol::typeRoundTrip()
{
    QFETCH(Column, column);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QFETCH(int, sqlType);
    QFETCH(QString, tds);

    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("SELECT c FROM t");
    scenario.rule(Rule::exact(sql).reply(Reply().resultSet({column}, {{value}, {QVariant()}, {value}})));
    Session s(scenario, QStringLiteral("master"), tds);
    QVERIFY2(s.connected, qPrintable(diagText(s.client.connectDiags())));
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.size(), 1);
    const OdbcResult &r = out.results.first();
    QCOMPARE(r.columns.size(), 1);
    QCOMPARE(r.columns.first().name, QStringLiteral("c"));
    QCOMPARE(r.columns.first().sqlType, sqlType);
    QCOMPARE(r.rows.size(), 3);
    QCOMPARE(r.rows[0].value(0).size(), expected.size());
    QCOMPARE(r.rows[0].value(0), expected);
    QVERIFY(r.rows[1].value(0).isNull());
    QCOMPARE(r.rows[2].value(0), expected);
}

void TestStandinProtocol::resultSetsWithRowCounts()
{
    Scenario scenario = baseScenario();
    const QString sql =
        QStringLiteral("SELECT a FROM x\nUPDATE y SET b = 1\nSELECT c, d FROM z\nDELETE w\nSELECT e FROM v");
    scenario.rule(Rule::exact(sql).reply(
        Reply()
            .resultSet({Column("a", SqlType::Int)}, {{1}, {2}})
            .rowCount(3)
            .resultSet({Column("c", SqlType::VarChar, 10), Column("d", SqlType::Bit)}, {{"x", false}})
            .rowCount(0)
            .resultSet({Column("e", SqlType::DateTime)}, {})));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.size(), 5);
    QCOMPARE(out.results[0].rows, (QList<QStringList>{{"1"}, {"2"}}));
    QVERIFY(!out.results[1].hasRows());
    QCOMPARE(out.results[1].rowCount, 3);
    QCOMPARE(out.results[2].columns.size(), 2);
    QCOMPARE(out.results[2].columns[1].name, QStringLiteral("d"));
    QCOMPARE(out.results[2].rows, (QList<QStringList>{{"x", "0"}}));
    QVERIFY(!out.results[3].hasRows());
    QCOMPARE(out.results[3].rowCount, 0);
    QCOMPARE(out.results[4].columns.value(0).name, QStringLiteral("e"));
    QVERIFY(out.results[4].rows.isEmpty());
}

void TestStandinProtocol::infoThenError()
{
    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("EXEC sp_check");
    scenario.rule(
        Rule::exact(sql).reply(Reply()
                                   .info(0, QStringLiteral("DBCC execution completed."), 0)
                                   .error(2627, QStringLiteral("Violation of PRIMARY KEY constraint 'PK_t'."),
                                          14, 1, 7, QStringLiteral("sp_check"))));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY(out.failed);
    QCOMPARE(out.execReturn, SQLRETURN(SQL_ERROR));
    // The driver ranks errors before informational messages.
    QStringList messages;
    for (const OdbcDiag &d : out.diags)
        messages.append(QStringLiteral("%1 %2 %3").arg(d.state).arg(d.native).arg(d.message));
    QCOMPARE(messages,
             (QStringList{"23000 2627 [FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_t'.",
                          "01000 0 [FreeTDS][SQL Server]DBCC execution completed."}));
}

void TestStandinProtocol::errorAfterRows()
{
    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("SELECT n FROM big");
    scenario.rule(Rule::exact(sql).reply(
        Reply()
            .resultSet({Column("n", SqlType::Int)}, {{1}, {2}}, DoneKind::None)
            .error(8115, QStringLiteral("Arithmetic overflow error converting expression to data type int."),
                   16)));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY(out.failed);
    QCOMPARE(out.results.value(0).rows, (QList<QStringList>{{"1"}, {"2"}}));
    QCOMPARE(out.diags.size(), 1);
    QCOMPARE(out.diags[0].native, 8115);
}

void TestStandinProtocol::errorOnThirdStatement()
{
    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("SELECT 1\nSELECT 2\nSELECT 1/0\nSELECT 4");
    auto one = [](int n) { return Rows{{n}}; };
    scenario.rule(
        Rule::exact(sql).reply(Reply()
                                   .resultSet({Column("", SqlType::Int)}, one(1))
                                   .resultSet({Column("", SqlType::Int)}, one(2))
                                   .error(8134, QStringLiteral("Divide by zero error encountered."), 16, 1, 3)
                                   .done()
                                   .resultSet({Column("", SqlType::Int)}, one(4))));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY(out.failed);
    QStringList values;
    for (const OdbcResult &r : out.results) {
        if (r.hasRows())
            values.append(r.rows.value(0).value(0));
    }
    QCOMPARE(values, (QStringList{"1", "2", "4"}));
    QCOMPARE(out.diags.size(), 1);
    QCOMPARE(out.diags[0].native, 8134);
    QCOMPARE(out.diags[0].message, QStringLiteral("[FreeTDS][SQL Server]Divide by zero error encountered."));
}

void TestStandinProtocol::emptyAndDuplicateColumnNames()
{
    Scenario scenario = baseScenario();
    Column notNull("id", SqlType::Int);
    notNull.nullable = false;
    const QString sql = QStringLiteral("SELECT 1, id, id, N'x' FROM t");
    scenario.rule(Rule::exact(sql).reply(Reply().resultSet(
        {Column("", SqlType::Int), notNull, Column("id", SqlType::SmallInt), Column("", SqlType::NVarChar)},
        {{1, 2, 3, "x"}})));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    const OdbcResult &r = out.results.value(0);
    QCOMPARE(r.columns.size(), 4);
    QCOMPARE(r.columns[0].name, QString());
    QCOMPARE(r.columns[1].name, QStringLiteral("id"));
    QCOMPARE(r.columns[2].name, QStringLiteral("id"));
    QVERIFY(!r.columns[1].nullable);
    QVERIFY(r.columns[2].nullable);
    QCOMPARE(r.columns[3].name, QString());
    QCOMPARE(r.rows.value(0), (QStringList{"1", "2", "3", "x"}));
}

void TestStandinProtocol::useChangesDatabase()
{
    Scenario scenario = baseScenario();
    const QString sql = QStringLiteral("SELECT db_name()");
    scenario.rule(Rule::exact(sql).inDatabase("pubs").reply(
        Reply().resultSet({Column("", SqlType::NVarChar, 128)}, {{"pubs"}})));
    scenario.rule(
        Rule::exact(sql).reply(Reply().resultSet({Column("", SqlType::NVarChar, 128)}, {{"other"}})));
    Session s(scenario);
    QVERIFY(s.connected);
    QCOMPARE(s.client.exec(sql).results.value(0).rows.value(0).value(0), QStringLiteral("other"));

    OdbcOutcome use = s.client.exec(QStringLiteral("USE [pubs]"));
    QVERIFY2(!use.failed, qPrintable(diagText(use.diags)));
    QCOMPARE(currentCatalog(s.client), QStringLiteral("pubs"));
    QCOMPARE(s.client.exec(sql).results.value(0).rows.value(0).value(0), QStringLiteral("pubs"));

    use = s.client.exec(QStringLiteral("use nosuch"));
    QVERIFY(use.failed);
    QCOMPARE(use.diags.value(0).native, 911);
    QCOMPARE(currentCatalog(s.client), QStringLiteral("pubs"));

    const QList<Call> calls = s.server.calls();
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[0].database, QStringLiteral("master"));
    QCOMPARE(calls[1].text, QStringLiteral("USE [pubs]"));
    QCOMPARE(calls[2].database, QStringLiteral("pubs"));
    QCOMPARE(calls[3].database, QStringLiteral("pubs"));
}

void TestStandinProtocol::repliesChangeTheDatabaseList()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact("CREATE DATABASE [fresh]").reply(Reply().addDatabase("Fresh")));
    scenario.rule(Rule::exact("sp_renamedb 'Fresh','Renamed'")
                      .reply(Reply().dropDatabase("Fresh").addDatabase("Renamed")));
    scenario.rule(Rule::exact("DROP DATABASE [pubs]").reply(Reply().dropDatabase("PUBS")));
    Session s(scenario);
    QVERIFY(s.connected);
    QCOMPARE(s.client.exec("use Fresh").diags.value(0).native, 911);
    QVERIFY(!s.client.exec("CREATE DATABASE [fresh]").failed);
    const OdbcOutcome use = s.client.exec("use fresh");
    QVERIFY2(!use.failed, qPrintable(diagText(use.diags)));
    QCOMPARE(currentCatalog(s.client), QStringLiteral("Fresh"));
    QVERIFY(!s.client.exec("sp_renamedb 'Fresh','Renamed'").failed);
    QCOMPARE(s.client.exec("use Fresh").diags.value(0).native, 911);
    QVERIFY(!s.client.exec("use Renamed").failed);
    // A dropped database is gone for later logins too.
    QVERIFY(!s.client.exec("DROP DATABASE [pubs]").failed);
    OdbcTestClient later;
    QVERIFY(!later.connect(s.server.odbcConnectionString(User, Password, QStringLiteral("pubs"))));
    QVERIFY(later.connect(s.server.odbcConnectionString(User, Password, QStringLiteral("Renamed"))));
    QCOMPARE(s.server.scenario().databases.contains("Renamed"), true);
}

void TestStandinProtocol::rulesMatchExactNormalizedAndRegex()
{
    Scenario scenario = baseScenario();
    const Columns one{Column("r", SqlType::VarChar, 40)};
    scenario.rule(Rule::exact("SELECT  name FROM t").reply(Reply().resultSet(one, {{"exact"}})));
    scenario.rule(Rule::normalized("select name\n  from t").reply(Reply().resultSet(one, {{"normalized"}})));
    scenario.rule(Rule::regex("SELECT name FROM (\\w+) WHERE id = (\\d+)")
                      .reply(Reply().resultSet(one, {{"table \\1 id \\2"}}).info(1, "looked in \\1")));
    scenario.rule(Rule::exact("SELECT once").times(1).reply(Reply().resultSet(one, {{"first"}})));
    scenario.rule(Rule::exact("SELECT once").reply(Reply().resultSet(one, {{"later"}})));
    Session s(scenario);
    QVERIFY(s.connected);
    auto first = [&](const QString &sql) {
        return s.client.exec(sql).results.value(0).rows.value(0).value(0);
    };
    QCOMPARE(first("SELECT  name FROM t"), QStringLiteral("exact"));
    QCOMPARE(first("select name from t"), QStringLiteral("normalized"));
    QCOMPARE(first("  select\tname\r\nfrom t \n"), QStringLiteral("normalized"));
    QCOMPARE(first("SELECT name FROM authors WHERE id = 42"), QStringLiteral("table authors id 42"));
    const OdbcOutcome info = s.client.exec("SELECT name FROM titles WHERE id = 7");
    QCOMPARE(info.diags.value(0).message, QStringLiteral("[FreeTDS][SQL Server]looked in titles"));
    QCOMPARE(first("SELECT once"), QStringLiteral("first"));
    QCOMPARE(first("SELECT once"), QStringLiteral("later"));
    QVERIFY(s.server.unmatchedCalls().isEmpty());
}

void TestStandinProtocol::unmatchedStatementIsAnErrorQuotingIt()
{
    Session s(baseScenario());
    QVERIFY(s.connected);
    const QString sql = QStringLiteral("SELECT * FROM sysobjects WHERE xtype = 'U'");
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY(out.failed);
    QCOMPARE(out.diags.value(0).native, 50000);
    QVERIFY2(out.diags.value(0).message.endsWith(sql), qPrintable(out.diags.value(0).message));
    const QList<Call> unmatched = s.server.unmatchedCalls();
    QCOMPARE(unmatched.size(), 1);
    QCOMPARE(unmatched[0].text, sql);
}

// The scenario's compiler sees every statement of a batch with the line it begins on, each
// marked when a rule takes it, before any of them is answered; its errors answer the batch, and
// no statement of it runs. A statement answered on its own has the line of the batch it is on.
void TestStandinProtocol::batchThatDoesNotCompileRunsNothing()
{
    Scenario scenario = baseScenario();
    std::atomic<int> answered{0}, answeredLine{0};
    scenario.rule(Rule::exact(QStringLiteral("UPDATE t SET a = 1")).respond([&](const Request &request) {
        ++answered;
        answeredLine = request.line;
        return Reply().rowCount(1);
    }));
    scenario.rule(
        Rule::exact(QStringLiteral("SELECT 2")).reply(Reply().resultSet({Column("", SqlType::Int)}, {{2}})));
    QMutex seenMutex;
    QStringList seen;
    scenario.compile = [&](const Request &batch,
                           const QList<BatchStatement> &statements) -> std::optional<Reply> {
        QStringList texts;
        for (const BatchStatement &st : statements)
            texts << QString::number(st.range.line) + u':' +
                         batch.sql().mid(st.range.start, st.range.end - st.range.start) +
                         (st.ruled ? QStringLiteral(" (ruled)") : QString());
        const QMutexLocker lock(&seenMutex);
        seen << texts.join(u'|');
        if (!batch.sql().contains(QLatin1String("nope")))
            return std::nullopt;
        return Reply().error(207, QStringLiteral("Invalid column name 'nope'."), 16, 1, 2);
    };
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome failed = s.client.exec(QStringLiteral("UPDATE t SET a = 1\r\nSELECT nope FROM t"));
    QCOMPARE(messagesOf(failed), QStringList{"207 Invalid column name 'nope'."});
    QCOMPARE(answered.load(), 0);
    const OdbcOutcome ran = s.client.exec(QStringLiteral("SELECT 2\r\n\r\n/* a\r\nb */ UPDATE t SET a = 1"));
    QVERIFY2(!ran.failed, qPrintable(diagText(ran.diags)));
    QCOMPARE(answered.load(), 1);
    QCOMPARE(answeredLine.load(), 4);
    // A single statement is not a batch to cut.
    s.client.exec(QStringLiteral("SELECT 2"));
    const QMutexLocker lock(&seenMutex);
    QCOMPARE(seen, (QStringList{"1:UPDATE t SET a = 1 (ruled)|2:SELECT nope FROM t",
                                "1:SELECT 2 (ruled)|4:UPDATE t SET a = 1 (ruled)"}));
}

void TestStandinProtocol::batchAcrossSeveralPackets()
{
    // 20,000 characters are 40,000 bytes: ten packets of 4096 bytes.
    QString sql = QStringLiteral("SELECT '");
    for (int i = 0; sql.size() < 20000; ++i)
        sql += QStringLiteral("%1\u00e9\u4e2d ").arg(i);
    sql += QStringLiteral("'");
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact(sql).reply(Reply().rowCount(1)));
    Session s(scenario);
    QVERIFY(s.connected);
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(s.server.calls().value(0).text, sql);
}

void TestStandinProtocol::recordingKeepsConnectionLoginAndDatabase()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::any().reply(Reply().rowCount(1)));
    Server server(scenario);
    // A rule put in front while running wins over the catch-all.
    server.prependRule(Rule::exact("INSERT b VALUES (2)").reply(Reply().rowCount(7)));
    QVERIFY(server.start());
    OdbcTestClient a, b;
    QVERIFY(a.connect(server.odbcConnectionString(User, Password, "pubs")));
    QVERIFY(b.connect(server.odbcConnectionString("reader", "r")));
    a.exec("INSERT a VALUES (1)");
    QCOMPARE(b.exec("INSERT b VALUES (2)").results.value(0).rowCount, 7);
    a.exec("INSERT a VALUES (3)");
    const QList<Call> calls = server.calls();
    QCOMPARE(server.callTexts(),
             (QStringList{"INSERT a VALUES (1)", "INSERT b VALUES (2)", "INSERT a VALUES (3)"}));
    QCOMPARE(calls[0].connectionId, calls[2].connectionId);
    QVERIFY(calls[0].connectionId != calls[1].connectionId);
    QCOMPARE(calls[0].login, User);
    QCOMPARE(calls[1].login, QStringLiteral("reader"));
    QCOMPARE(calls[0].database, QStringLiteral("pubs"));
    QCOMPARE(calls[1].database, QStringLiteral("master"));
    QCOMPARE(calls[1].kind, Request::Batch);
    server.clearCalls();
    QVERIFY(server.calls().isEmpty());
}

void TestStandinProtocol::rpcWithOutputParametersAndReturnStatus()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::procedure(QStringLiteral("sp_counts")).respond([](const Request &request) {
        // Doubles the input into the output and reports it as the status too.
        const int in = request.params.value(0).value.toInt();
        return Reply()
            .resultSet({Column("n", SqlType::Int)}, {{in}})
            .returnStatus(in + 1)
            .returnValue(request.params.value(1).name, Column("", SqlType::NVarChar, 20),
                         QStringLiteral("got %1").arg(in));
    }));
    Session s(scenario);
    QVERIFY(s.connected);
    QList<OdbcTestClient::Param> params{OdbcTestClient::intParam(0, SQL_PARAM_OUTPUT),
                                        OdbcTestClient::intParam(41),
                                        OdbcTestClient::textParam(QString(), SQL_PARAM_OUTPUT, 20)};
    const OdbcOutcome out = s.client.execWithParams(QStringLiteral("{? = call dbo.sp_counts(?, ?)}"), params);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rows, (QList<QStringList>{{"41"}}));
    QCOMPARE(OdbcTestClient::intValue(params[0]), 42);
    QCOMPARE(OdbcTestClient::textValue(params[2]), QStringLiteral("got 41"));

    const QList<Call> calls = s.server.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Request::Rpc);
    QCOMPARE(calls[0].text, QStringLiteral("dbo.sp_counts"));
    QVERIFY(calls[0].statement.isNull());
    QCOMPARE(calls[0].params.size(), 2);
    QCOMPARE(calls[0].params[0].type.type, SqlType::Int);
    QCOMPARE(calls[0].params[0].value.toInt(), 41);
    QVERIFY(!calls[0].params[0].output);
    QVERIFY(calls[0].params[1].output);
    QCOMPARE(calls[0].params[1].type.type, SqlType::NVarChar);
}

void TestStandinProtocol::rpcOutputEchoedWhenReplyDoesNotSetIt()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::procedure(QStringLiteral("sp_touch")).reply(Reply().doneInProc(1)));
    Session s(scenario);
    QVERIFY(s.connected);
    QList<OdbcTestClient::Param> params{OdbcTestClient::intParam(-5, SQL_PARAM_OUTPUT),
                                        OdbcTestClient::intParam(17, SQL_PARAM_INPUT_OUTPUT)};
    const OdbcOutcome out = s.client.execWithParams(QStringLiteral("{? = call sp_touch(?)}"), params);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(OdbcTestClient::intValue(params[0]), 0);
    QCOMPARE(OdbcTestClient::intValue(params[1]), 17);
}

void TestStandinProtocol::parametersTravelThroughSpExecuteSql()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::regex(QStringLiteral("SELECT name FROM t WHERE id = (@\\w+) AND kind = @P2"))
                      .respond([](const Request &request) {
                          return Reply().resultSet(
                              {Column("name", SqlType::VarChar, 30)},
                              {{request.captures.value(1) + QLatin1Char(' ') +
                                request.params.value(2).value.toString() + QLatin1Char(' ') +
                                request.params.value(3).value.toString()}});
                      }));
    Session s(scenario);
    QVERIFY(s.connected);
    QList<OdbcTestClient::Param> params{OdbcTestClient::intParam(7), OdbcTestClient::textParam("U")};
    const OdbcOutcome out =
        s.client.execWithParams(QStringLiteral("SELECT name FROM t WHERE id = ? AND kind = ?"), params);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rows, (QList<QStringList>{{"@P1 7 U"}}));
    const Call call = s.server.calls().value(0);
    QCOMPARE(call.text, QStringLiteral("sp_executesql"));
    QCOMPARE(call.statement, QStringLiteral("SELECT name FROM t WHERE id = @P1 AND kind = @P2"));
}

void TestStandinProtocol::preparedStatementRunsThroughPrepExec()
{
    Scenario scenario = baseScenario();
    scenario.rule(Rule::exact(QStringLiteral("UPDATE t SET n = @P1")).respond([](const Request &request) {
        return Reply().rowCount(request.params.last().value.toInt());
    }));
    Session s(scenario);
    QVERIFY(s.connected);
    QList<OdbcTestClient::Param> params{OdbcTestClient::intParam(3)};
    OdbcOutcome out = s.client.execWithParams(QStringLiteral("UPDATE t SET n = ?"), params, true);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rowCount, 3);
    QStringList procs;
    for (const Call &c : s.server.calls())
        procs.append(c.text + QLatin1Char(':') + c.statement);
    QCOMPARE(procs, (QStringList{"sp_prepexec:UPDATE t SET n = @P1"}));

    // Run again: the driver executes the prepared handle.
    int five = 5;
    memcpy(params[0].buffer.data(), &five, sizeof five);
    out = s.client.executeAgain();
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rowCount, 5);
    const Call again = s.server.calls().value(1);
    QCOMPARE(again.text, QStringLiteral("sp_execute"));
    QCOMPARE(again.statement, QStringLiteral("UPDATE t SET n = @P1"));
    QCOMPARE(again.params.value(0).value.toInt(), 1); // the handle handed out by sp_prepexec
}

namespace
{

// A recorded parameter value as text, the way the tests below spell it.
QString paramText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().left(8).toHex());
    case QMetaType::QUuid:
        return v.toUuid().toString(QUuid::WithoutBraces).toUpper();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

template <typename T> QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

OdbcTestClient::Param param(SQLSMALLINT cType, SQLSMALLINT sqlType, const QByteArray &buffer,
                            qulonglong size = 0, SQLSMALLINT digits = 0, SQLLEN indicator = -999)
{
    OdbcTestClient::Param p;
    p.ioType = SQL_PARAM_INPUT_OUTPUT;
    p.cType = cType;
    p.sqlType = sqlType;
    p.columnSize = size;
    p.digits = digits;
    p.buffer = buffer;
    p.indicator = indicator == -999 ? SQLLEN(buffer.size()) : indicator;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(OdbcTestClient::Param)

void TestStandinProtocol::rpcParameterTypes_data()
{
    QTest::addColumn<OdbcTestClient::Param>("parameter");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *tag, const OdbcTestClient::Param &parameter, const int &type,
                        const QString &value) { QTest::newRow(tag) << parameter << type << value; };

    SQL_TIMESTAMP_STRUCT ts{2004, 2, 29, 23, 59, 58, 997000000};
    SQLGUID guid{0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};
    const QByteArray image(70000, '\x5a');
    const QString wide = QStringLiteral("\u03a9\u00e9");
    // clang-format off
    row("int", param(SQL_C_SLONG, SQL_INTEGER, bytesOf(qint32(-123))), int(SqlType::Int), "-123");
    row("smallint", param(SQL_C_SSHORT, SQL_SMALLINT, bytesOf(qint16(-7))), int(SqlType::SmallInt), "-7");
    row("tinyint", param(SQL_C_UTINYINT, SQL_TINYINT, bytesOf(quint8(200))), int(SqlType::TinyInt), "200");
    row("bigint", param(SQL_C_SBIGINT, SQL_BIGINT, bytesOf(qint64(-5000000000))), int(SqlType::BigInt), "-5000000000");
    row("bit", param(SQL_C_BIT, SQL_BIT, bytesOf(quint8(1))), int(SqlType::Bit), "1");
    row("float", param(SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(2.5)), int(SqlType::Float), "2.5");
    row("real", param(SQL_C_FLOAT, SQL_REAL, bytesOf(0.75f)), int(SqlType::Real), "0.75");
    row("decimal", param(SQL_C_CHAR, SQL_DECIMAL, QByteArray("-123.45\0", 8), 10, 2, SQL_NTS), int(SqlType::Decimal), "-123.45");
    row("datetime", param(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, bytesOf(ts), 23, 3), int(SqlType::DateTime), "2004-02-29 23:59:58.997");
    row("varchar", param(SQL_C_CHAR, SQL_VARCHAR, QByteArray("abc\0      ", 10), 9, 0, SQL_NTS), int(SqlType::VarChar), "abc");
    row("nvarchar", param(SQL_C_WCHAR, SQL_WVARCHAR, QByteArray(reinterpret_cast<const char *>(wide.utf16()), 4) + QByteArray(8, '\0'), 5, 0, 4), int(SqlType::NVarChar), wide);
    row("varbinary", param(SQL_C_BINARY, SQL_VARBINARY, QByteArray("\x01\x02\xff", 3), 3), int(SqlType::VarBinary), "0x0102ff");
    row("uniqueidentifier", param(SQL_C_GUID, SQL_GUID, bytesOf(guid), 16), int(SqlType::UniqueIdentifier), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    row("null int", param(SQL_C_SLONG, SQL_INTEGER, bytesOf(qint32(0)), 0, 0, SQL_NULL_DATA), int(SqlType::Int), "NULL");
    OdbcTestClient::Param big = param(SQL_C_BINARY, SQL_LONGVARBINARY, image, image.size());
    big.ioType = SQL_PARAM_INPUT;
    row("image", big, int(SqlType::Image), "0x5a5a5a5a5a5a5a5a");
    // clang-format on
}

void TestStandinProtocol::rpcParameterTypes()
{
    QFETCH(OdbcTestClient::Param, parameter);
    QFETCH(int, type);
    QFETCH(QString, value);
    Scenario scenario = baseScenario();
    scenario.rule(Rule::procedure("sp_echo").reply(Reply()));
    Session s(scenario);
    QVERIFY(s.connected);
    QList<OdbcTestClient::Param> params{parameter};
    const QByteArray sent = parameter.buffer;
    const OdbcOutcome out = s.client.execWithParams(QStringLiteral("{call sp_echo(?)}"), params);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    const Call call = s.server.calls().value(0);
    QCOMPARE(call.params.size(), 1);
    QCOMPARE(int(call.params[0].type.type), type);
    QCOMPARE(paramText(call.params[0].value), value);
    QCOMPARE(call.params[0].output, parameter.ioType != SQL_PARAM_INPUT);
    // An output parameter comes back as it went (the reply does not set it).
    if (parameter.ioType != SQL_PARAM_INPUT) {
        QCOMPARE(params[0].indicator == SQL_NULL_DATA, value == QLatin1String("NULL"));
        if (parameter.cType == SQL_C_CHAR)
            QCOMPARE(QString::fromLatin1(params[0].buffer.constData()),
                     QString::fromLatin1(sent.constData()));
        else if (parameter.cType == SQL_C_WCHAR)
            QCOMPARE(OdbcTestClient::textValue(params[0]), value);
        else if (value != QLatin1String("NULL"))
            QCOMPARE(params[0].buffer, sent);
    }
}

BRONTAL_TEST_GUILESS_MAIN(TestStandinProtocol)
#include "tst_standin_protocol.moc"
