// Scenarios of the stand-in server: rule matching, the JSON form and the executable that
// serves it.

#include "StandinTestSupport.h"
#include "standin/StandinWire.h"
#include "tests/TestGuard.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace StandinTest;

Q_DECLARE_METATYPE(Standin::Rule)

namespace
{

Request batch(const QString &text)
{
    Request r;
    r.kind = Request::Batch;
    r.text = text;
    return r;
}

Request rpc(const QString &name, const QString &statement = QString())
{
    Request r;
    r.kind = Request::Rpc;
    r.text = name;
    r.statement = statement;
    return r;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

Q_DECLARE_METATYPE(Standin::Request)

class TestStandinScenario : public QObject
{
    Q_OBJECT

private slots:
    void ruleMatching_data();
    void ruleMatching();
    void timesIsSharedByCopies();
    void ruleSetsCompose();
    void rulesForVersionAndDatabase();
    void decimalText_data();
    void decimalText();
    void jsonScenario();
    void jsonErrors_data();
    void jsonErrors();
    void jsonIncludes();
    void executableServesScenario();
};

void TestStandinScenario::ruleMatching_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QStringList>("captures");
    const auto row = [](const char *tag, const Rule &rule, const Request &request, const bool &matches,
                        const QStringList &captures) {
        QTest::newRow(tag) << rule << request << matches << captures;
    };

    const QString sql = QStringLiteral("SELECT name\r\nFROM  sysobjects");
    // clang-format off
    row("exact", Rule::exact(sql), batch(sql), true, QStringList());
    row("exact is byte for byte", Rule::exact(sql), batch("SELECT name\nFROM  sysobjects"), false, QStringList());
    row("exact is case-sensitive", Rule::exact(sql), batch(sql.toLower()), false, QStringList());
    row("normalized folds white space", Rule::normalized("SELECT name FROM sysobjects"), batch(" SELECT\tname\n FROM  sysobjects\r\n"), true, QStringList());
    row("normalized keeps words apart", Rule::normalized("SELECT name FROM sysobjects"), batch("SELECT nameFROM sysobjects"), false, QStringList());
    row("normalized ignores comments", Rule::normalized("SELECT name FROM sysobjects"), batch("SELECT name /* all */ FROM sysobjects -- x"), true, QStringList());
    row("normalized keeps a literal's spaces", Rule::normalized("SELECT 'a b'"), batch("SELECT 'a  b'"), false, QStringList());
    row("normalized is blind to spaces around commas", Rule::normalized("SELECT a, b FROM t"), batch("SELECT a ,b FROM t"), true, QStringList());
    row("regex is anchored", Rule::regex("SELECT \\d+"), batch("SELECT 12 FROM t"), false, QStringList());
    row("regex does not read a word glued to a literal as a prefix", Rule::regex("(?i)sp_defaultdb\\s*N?'(\\w*)'"), batch("sp_defaultdbN'x'"), false, QStringList());
    row("regex sees the literal after a word", Rule::regex("(?i)sp_defaultdb\\s*N?'(\\w*)'"), batch("sp_defaultdb'x'"), true, QStringList{"sp_defaultdb 'x'", "x"});
    row("regex capture does not end inside a word", Rule::regex("EXEC sp_help(\\w*) 'x'"), batch("EXEC sp_helpdb 'x'"), false, QStringList());
    row("regex may read inside a literal", Rule::regex("xp_cmdshell '(dir) (.*)'"), batch("xp_cmdshell 'dir C:'"), true, QStringList{"xp_cmdshell 'dir C:'", "dir", "C:"});
    row("regex captures", Rule::regex("(?s)EXEC (\\w+) @id = (\\d+).*"), batch("EXEC sp_help @id = 42\nGO"), true, QStringList{"EXEC sp_help @id = 42\nGO", "sp_help", "42"});
    row("regex on sp_executesql statement", Rule::regex("SELECT \\* FROM t WHERE id = (@P\\d)"), rpc("sp_executesql", "SELECT * FROM t WHERE id = @P1"), true, QStringList{"SELECT * FROM t WHERE id = @P1", "@P1"});
    row("exact does not take a plain RPC", Rule::exact("sp_who"), rpc("sp_who"), false, QStringList());
    row("procedure by name", Rule::procedure("sp_who"), rpc("SP_WHO"), true, QStringList());
    row("procedure with owner and brackets", Rule::procedure("sp_counts"), rpc("dbo.[sp_counts]"), true, QStringList());
    row("procedure is not a batch", Rule::procedure("sp_who"), batch("sp_who"), false, QStringList());
    row("any batch", Rule::any(), batch("whatever"), true, QStringList());
    row("any is no RPC", Rule::any(), rpc("sp_who"), false, QStringList());
    row("any takes a statement of sp_executesql", Rule::any(), rpc("sp_executesql", "UPDATE t SET a = @P1"), true, QStringList());
    // clang-format on
}

void TestStandinScenario::ruleMatching()
{
    QFETCH(Rule, rule);
    QFETCH(Request, request);
    QFETCH(bool, matches);
    QFETCH(QStringList, captures);
    QStringList got;
    QCOMPARE(rule.matches(request, &got), matches);
    if (matches)
        QCOMPARE(got, captures);
}

void TestStandinScenario::timesIsSharedByCopies()
{
    const Rule once = Rule::exact("x").times(2);
    const Rule copy = once;
    QVERIFY(once.consume());
    QVERIFY(copy.consume());
    QVERIFY(!once.consume());
    QVERIFY(Rule::exact("y").consume());
}

void TestStandinScenario::ruleSetsCompose()
{
    RuleSet catalogue;
    catalogue.add(Rule::exact("SELECT name FROM sysdatabases")).add(Rule::procedure("sp_helpdb"));
    RuleSet overrides;
    overrides.add(Rule::exact("SELECT @@VERSION"));
    Scenario s;
    s.rule(Rule::exact("mine")).append(catalogue).prepend(overrides);
    QStringList patterns;
    for (const Rule &r : s.rules.rules())
        patterns.append(r.pattern());
    QCOMPARE(patterns,
             (QStringList{"SELECT @@VERSION", "mine", "SELECT name FROM sysdatabases", "sp_helpdb"}));
}

void TestStandinScenario::rulesForVersionAndDatabase()
{
    const QString sql = QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')");
    const Columns one{Column("v", SqlType::VarChar, 20)};
    for (const ServerVersion version : {ServerVersion::Sql70, ServerVersion::Sql2000}) {
        Scenario scenario = baseScenario();
        scenario.version = version;
        scenario.rule(
            Rule::exact(sql).forVersion(ServerVersion::Sql70).reply(Reply().resultSet(one, {{"seven"}})));
        scenario.rule(Rule::exact(sql).inDatabase("pubs").reply(Reply().resultSet(one, {{"pubs"}})));
        scenario.rule(Rule::exact(sql).reply(Reply().resultSet(one, {{"any"}})));
        Session s(scenario, "pubs");
        QVERIFY(s.connected);
        QCOMPARE(s.client.exec(sql).results.value(0).rows.value(0).value(0),
                 version == ServerVersion::Sql70 ? QStringLiteral("seven") : QStringLiteral("pubs"));
        s.client.exec("USE master");
        QCOMPARE(s.client.exec(sql).results.value(0).rows.value(0).value(0),
                 version == ServerVersion::Sql70 ? QStringLiteral("seven") : QStringLiteral("any"));
    }
}

void TestStandinScenario::decimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("stored");
    const auto row = [](const char *tag, const QString &text, const int &scale, const QString &stored) {
        QTest::newRow(tag) << text << scale << stored;
    };
    // clang-format off
    row("plain", "123.45", 2, "123.45");
    row("padded", "7", 3, "7.000");
    row("rounded half up", "0.125", 2, "0.13");
    row("negative", "-0.5", 1, "-0.5");
    row("negative zero", "-0.001", 2, "0.00");
    row("no whole part", ".75", 2, "0.75");
    row("exponent", "1.5e3", 0, "1500");
    row("38 digits", "99999999999999999999999999999999999999", 0, "99999999999999999999999999999999999999");
    // clang-format on
}

void TestStandinScenario::decimalText()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(QString, stored);
    bool negative = false;
    unsigned __int128 magnitude = 0;
    QVERIFY(Wire::parseDecimal(text, scale, &negative, &magnitude));
    QCOMPARE(Wire::formatDecimal(negative, magnitude, scale), stored);
}

void TestStandinScenario::jsonScenario()
{
    const QByteArray json = R"json({
        "version": "8.00.760",
        "serverName": "DEVBOX",
        "logins": [{"name": "sa", "password": "pw"}, {"name": "hr", "password": "hr", "defaultDatabase": "pubs"}],
        "databases": ["master", "pubs"],
        "defaultDatabase": "pubs",
        "rules": [
            {"exact": "SELECT 1", "reply": [{"resultSet": {"columns": ["n int"], "rows": [[1]]}}]},
            {"regex": "SELECT (\\w+)", "database": "pubs", "serverVersion": "7.0", "times": 2, "delayMs": 5,
             "reply": [
                {"resultSet": {"columns": [{"name": "", "type": "decimal", "precision": 12, "scale": 2},
                                           "b varbinary(4)", "s nvarchar"],
                               "rows": [["1.50", "0x0102", null]], "done": "none"}},
                {"info": "plain info"},
                {"error": {"number": 208, "message": "Invalid object name '\\1'.", "severity": 16, "line": 3}},
                {"done": "done"},
                {"generate": {"columns": ["id int", "name varchar(20)"], "count": 3, "values": ["{n}", "row {n}"]}},
                {"rowCount": 4, "done": "doneInProc"},
                {"returnStatus": 1},
                {"returnValue": {"name": "@out", "type": "int", "value": 9}},
                {"use": "master"},
                {"delayMs": 10}
             ]},
            {"procedure": "sp_who", "reply": [{"done": "doneProc", "count": 2}]},
            {"any": true}
        ]
    })json";
    Scenario s;
    QString error;
    QVERIFY2(Scenario::fromJson(json, &s, &error), qPrintable(error));
    QCOMPARE(s.version, ServerVersion::Sql2000);
    QCOMPARE(s.versionString(), QStringLiteral("8.00.760"));
    QCOMPARE(s.serverName, QStringLiteral("DEVBOX"));
    QCOMPARE(s.logins.size(), 2);
    QCOMPARE(s.logins[0].password, QStringLiteral("pw"));
    QCOMPARE(s.logins[0].defaultDatabase, QString());
    QCOMPARE(s.logins[1].defaultDatabase, QStringLiteral("pubs"));
    QCOMPARE(s.databases, (QStringList{"master", "pubs"}));
    QCOMPARE(s.defaultDatabase, QStringLiteral("pubs"));
    const QList<Rule> &rules = s.rules.rules();
    QCOMPARE(rules.size(), 4);
    QCOMPARE(rules[0].match(), Rule::Exact);
    QCOMPARE(rules[1].match(), Rule::Regex);
    QCOMPARE(rules[1].database(), QStringLiteral("pubs"));
    QVERIFY(rules[1].hasVersion());
    QCOMPARE(rules[1].version(), ServerVersion::Sql70);
    QCOMPARE(rules[1].limit(), 2);
    QCOMPARE(rules[1].delayMs(), 5);
    QCOMPARE(rules[2].match(), Rule::Procedure);
    QCOMPARE(rules[3].match(), Rule::Any);

    const QList<ReplyItem> items = rules[1].cannedReply().items();
    QCOMPARE(items.size(), 10);
    QCOMPARE(items[0].kind, ReplyItem::ResultSet);
    QCOMPARE(items[0].done, DoneKind::None);
    QCOMPARE(items[0].columns[0].type, SqlType::Decimal);
    QCOMPARE(items[0].columns[0].precision, 12);
    QCOMPARE(items[0].columns[1].type, SqlType::VarBinary);
    QCOMPARE(items[0].columns[1].size, 4);
    QCOMPARE(items[0].columns[2].name, QStringLiteral("s"));
    QVERIFY(items[0].rows[0][2].isNull());
    QCOMPARE(items[1].kind, ReplyItem::Message);
    QCOMPARE(items[1].text, QStringLiteral("plain info"));
    QCOMPARE(items[2].severity, 16);
    QCOMPARE(items[2].number, 208);
    QCOMPARE(items[2].line, 3);
    QCOMPARE(items[3].kind, ReplyItem::Done);
    QCOMPARE(items[3].done, DoneKind::Done);
    QCOMPARE(items[4].kind, ReplyItem::Generate);
    QCOMPARE(items[4].count, 3);
    QCOMPARE(items[4].generator(2, 0).toLongLong(), 2);
    QCOMPARE(items[4].generator(2, 1).toString(), QStringLiteral("row 2"));
    QCOMPARE(items[5].count, 4);
    QCOMPARE(items[5].done, DoneKind::DoneInProc);
    QCOMPARE(items[6].number, 1);
    QCOMPARE(items[7].name, QStringLiteral("@out"));
    QCOMPARE(items[7].value.toInt(), 9);
    QCOMPARE(items[8].kind, ReplyItem::UseDatabase);
    QCOMPARE(items[9].kind, ReplyItem::Delay);
    QCOMPARE(rules[2].cannedReply().items().value(0).done, DoneKind::DoneProc);
}

void TestStandinScenario::jsonErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    const auto row = [](const char *tag, const QByteArray &json, const QString &error) {
        QTest::newRow(tag) << json << error;
    };
    // clang-format off
    row("not json", "{", "unterminated object at offset 1");
    row("not an object", "[]", "a scenario is a JSON object");
    row("rule without match", R"json({"rules": [{"reply": []}]})json", "rule 1: a rule needs \"exact\", \"normalized\", \"regex\", \"procedure\" or \"any\"");
    row("bad regex", R"json({"rules": [{"regex": "(", "reply": []}]})json", "rule 1: bad regular expression: missing closing parenthesis");
    row("unknown type", R"json({"rules": [{"exact": "x", "reply": [{"resultSet": {"columns": ["a datetime2"]}}]}]})json", "rule 1, reply item 1, column 1: column \"a datetime2\" is not \"name type\"");
    row("unknown item", R"json({"rules": [{"any": true}, {"exact": "x", "reply": [{"bogus": 1}]}]})json", "rule 2, reply item 1: unknown reply item {\"bogus\":1}");
    row("bad done", R"json({"rules": [{"exact": "x", "reply": [{"rowCount": 1, "done": "later"}]}]})json", "rule 1, reply item 1: \"done\" is one of auto, done, doneInProc, doneProc, none");
    row("bad version", R"json({"version": "6.5"})json", "version \"6.5\" is neither 7.0 nor 2000");
    // clang-format on
}

void TestStandinScenario::jsonErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    Scenario s;
    s.serverName = QStringLiteral("untouched");
    QString got;
    QVERIFY(!Scenario::fromJson(json, &s, &got));
    QCOMPARE(got, error);
    QCOMPARE(s.serverName, QStringLiteral("untouched"));
}

void TestStandinScenario::jsonIncludes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("common"));
    QVERIFY(writeFile(dir.filePath("common/catalogue.json"),
                      R"json({"rules": [{"exact": "from catalogue"}], "include": ["more.json"]})json"));
    QVERIFY(writeFile(dir.filePath("common/more.json"), R"json({"rules": [{"exact": "from more"}]})json"));
    QVERIFY(writeFile(
        dir.filePath("main.json"),
        R"json({"version": "7.0", "rules": [{"exact": "own"}], "include": ["common/catalogue.json"]})json"));
    Scenario s;
    QString error;
    QVERIFY2(Scenario::fromJsonFile(dir.filePath("main.json"), &s, &error), qPrintable(error));
    QCOMPARE(s.version, ServerVersion::Sql70);
    QStringList patterns;
    for (const Rule &r : s.rules.rules())
        patterns.append(r.pattern());
    QCOMPARE(patterns, (QStringList{"own", "from catalogue", "from more"}));

    QVERIFY(writeFile(dir.filePath("common/more.json"), R"json({"include": ["catalogue.json"]})json"));
    QVERIFY(!Scenario::fromJsonFile(dir.filePath("main.json"), &s, &error));
    QVERIFY2(error.endsWith("catalogue.json: included again from itself"), qPrintable(error));

    QVERIFY(!Scenario::fromJsonFile(dir.filePath("missing.json"), &s, &error));
    QVERIFY2(error.startsWith(dir.filePath("missing.json")), qPrintable(error));
}

void TestStandinScenario::executableServesScenario()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("scenario.json"), R"json({
        "logins": [{"name": "sa", "password": "s3cret;x!"}],
        "rules": [{"regex": "SELECT (\\d+) \\+ (\\d+)",
                   "reply": [{"resultSet": {"columns": ["a int", "b int"], "rows": [["\\1", "\\2"]]}}]}]
    })json"));
    QProcess process;
    process.start(QStringLiteral(STANDIN_SERVER_PATH), {dir.filePath("scenario.json")});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    QVERIFY(process.waitForReadyRead(10000));
    bool ok = false;
    const quint16 port = process.readLine().trimmed().toUShort(&ok);
    QVERIFY(ok);

    OdbcTestClient client;
    QVERIFY2(
        client.connect(
            QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;UID=sa;PWD={s3cret;x!};TDS_Version=7.1")
                .arg(port)),
        qPrintable(diagText(client.connectDiags())));
    const OdbcOutcome out = client.exec(QStringLiteral("SELECT 2 + 3"));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rows, (QList<QStringList>{{"2", "3"}}));
    client.disconnect();

    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("[1 sa@master] SELECT 2 + 3")), qPrintable(log));
}

BRONTAL_TEST_GUILESS_MAIN(TestStandinScenario)
#include "tst_standin_scenario.moc"
