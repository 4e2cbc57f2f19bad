// Text that a server would refuse: its syntax errors come through the real driver before any
// rule is asked, and a rule never takes part of a word (a rule for sp_defaultdb does not answer
// sp_defaultdbN). A statement that only looks odd still reaches the rules.

#include "StandinTestSupport.h"
#include "tests/TestGuard.h"

#include <QTest>

using namespace StandinTest;

namespace
{

// Every statement gets a row count of 7 from a catch-all rule, so an answer that is not an
// error shows that the rule was asked.
Scenario catchAll()
{
    Scenario s = baseScenario();
    s.rule(Rule::any().reply(Reply().rowCount(7)));
    return s;
}

// The errors of the outcome as "number message", without the driver's prefixes.
QStringList errorsOf(const OdbcOutcome &out)
{
    QStringList errors;
    for (const OdbcDiag &d : out.diags) {
        if (d.native == 0)
            continue;
        const qsizetype cut =
            d.message.lastIndexOf(QLatin1Char(']'), d.message.indexOf(QLatin1String("[SQL Server]")) + 11);
        errors << QStringLiteral("%1 %2").arg(d.native).arg(d.message.mid(cut + 1));
    }
    return errors;
}

} // namespace

class TestStandinSyntax : public QObject
{
    Q_OBJECT

private slots:
    void refusedBeforeAnyRule_data();
    void refusedBeforeAnyRule();
    void oddButSoundTextReachesTheRules_data();
    void oddButSoundTextReachesTheRules();
    void rulesTakeWholeTokens_data();
    void rulesTakeWholeTokens();
};

void TestStandinSyntax::refusedBeforeAnyRule_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("errors");
    const auto row = [](const char *tag, const QString &sql, const QStringList &errors) {
        QTest::newRow(tag) << sql << errors;
    };
    // clang-format off
    row("unclosed literal", "SELECT 'abc", {"105 Unclosed quotation mark before the character string 'abc'.", "170 Line 1: Incorrect syntax near 'abc'."});
    row("unclosed literal with a doubled quote", "sp_helptext 'O''Brien", {"105 Unclosed quotation mark before the character string 'O''Brien'.", "170 Line 1: Incorrect syntax near 'O''Brien'."});
    row("unclosed national literal", "SELECT N'日本", {"105 Unclosed quotation mark before the character string '日本'.", "170 Line 1: Incorrect syntax near '日本'."});
    row("unclosed bracket", "SELECT * FROM [dbo].[Orders", {"105 Unclosed quotation mark before the character string 'Orders'.", "170 Line 1: Incorrect syntax near 'Orders'."});
    row("unclosed literal on line 3", "SELECT 1\r\nSELECT 2\r\nPRINT 'x", {"105 Unclosed quotation mark before the character string 'x'.", "170 Line 3: Incorrect syntax near 'x'."});
    row("unclosed comment", "SELECT 1 /* note", {"113 Missing end comment mark '*/'."});
    row("unclosed nested comment", "SELECT 1 /* a /* b */", {"113 Missing end comment mark '*/'."});
    row("parenthesis not closed", "SELECT (1 + 2", {"170 Line 1: Incorrect syntax near '2'."});
    row("parenthesis not opened", "SELECT 1)", {"170 Line 1: Incorrect syntax near ')'."});
    row("two commas", "SELECT a,, b FROM t", {"170 Line 1: Incorrect syntax near ','."});
    row("comma before FROM", "SELECT a, FROM t", {"156 Incorrect syntax near the keyword 'FROM'."});
    row("comma before a parenthesis", "INSERT t (a, b,) VALUES (1, 2)", {"170 Line 1: Incorrect syntax near ')'."});
    row("ends at WHERE", "SELECT * FROM t\nWHERE", {"156 Incorrect syntax near the keyword 'WHERE'."});
    row("ends at WHERE after DEFAULT", "UPDATE t SET a = DEFAULT WHERE", {"156 Incorrect syntax near the keyword 'WHERE'."});
    row("ends at an operator", "SELECT * FROM t WHERE a =", {"170 Line 1: Incorrect syntax near '='."});
    row("stray character", "SELECT `a` FROM t", {"170 Line 1: Incorrect syntax near '`'."});
    row("exclamation mark alone", "SELECT a ! b FROM t", {"170 Line 1: Incorrect syntax near '!'."});
    row("stray closing bracket", "SELECT a] FROM t", {"170 Line 1: Incorrect syntax near ']'."});
    // A name of more than 128 characters, the message showing its first 128.
    const QString long129 = QString(128, u'n') + u'x';
    const QString too = QStringLiteral("103 The identifier that starts with '%1' is too long. Maximum length is 128.")
                            .arg(QString(128, u'n'));
    row("a name of 129 characters", "SELECT " + long129 + " FROM t", {too});
    row("a bracketed name of 129 characters", "SELECT 1 FROM dbo.[" + long129 + "]", {too});
    row("a quoted name of 129 characters", "SELECT \"" + long129 + "\" FROM t", {too});
    row("a variable of 129 characters", "DECLARE @" + QString(127, u'n') + "x int", {"103 The identifier that starts with '@" + QString(127, u'n') + "' is too long. Maximum length is 128."});
    row("a long name on line 2", "SELECT 1\r\nSELECT 2 AS [" + QString(200, u'n') + "]", {too});
    // clang-format on
}

void TestStandinSyntax::refusedBeforeAnyRule()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, errors);
    Session s(catchAll());
    QVERIFY2(s.connected, qPrintable(diagText(s.client.connectDiags())));
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY(out.failed);
    QCOMPARE(errorsOf(out), errors);
    const QList<Call> calls = s.server.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, sql);
    QVERIFY(!calls[0].matched);
    // The connection goes on.
    QCOMPARE(s.client.exec(QStringLiteral("SELECT 1")).results.value(0).rowCount, 7);
}

void TestStandinSyntax::oddButSoundTextReachesTheRules_data()
{
    QTest::addColumn<QString>("sql");
    // clang-format off
    QTest::newRow("doubled quote") << QStringLiteral("SELECT 'it''s'");
    QTest::newRow("bracket doubled in a name") << QStringLiteral("SELECT [a]]b] FROM [t]");
    QTest::newRow("quote in a line comment") << QStringLiteral("SELECT 1 -- it's\r\nSELECT 2");
    QTest::newRow("nested block comment") << QStringLiteral("SELECT 1 /* a /* b */ c */");
    QTest::newRow("keyword touching a literal") << QStringLiteral("SELECT name FROM t WHERE name LIKE'a%'AND id=1");
    QTest::newRow("money, float and binary") << QStringLiteral("SELECT $12.50, 1.5e3, 0x0A0B, .5");
    QTest::newRow("parameter of sp_executesql") << QStringLiteral("UPDATE t SET a = @P1 WHERE b = @P2");
    QTest::newRow("star at the end") << QStringLiteral("SELECT *");
    QTest::newRow("ends at DEFAULT VALUES") << QStringLiteral("INSERT t DEFAULT VALUES");
    QTest::newRow("names of 128 characters") << "SELECT [" + QString(126, u'b') + "]]b] FROM " + QString(128, u't');
    // clang-format on
}

void TestStandinSyntax::oddButSoundTextReachesTheRules()
{
    QFETCH(QString, sql);
    Session s(catchAll());
    QVERIFY2(s.connected, qPrintable(diagText(s.client.connectDiags())));
    const OdbcOutcome out = s.client.exec(sql);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).rowCount, 7);
}

void TestStandinSyntax::rulesTakeWholeTokens_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("errors");
    const QStringList answered;
    // clang-format off
    QTest::newRow("the rule's procedure") << QStringLiteral("sp_defaultdb N'sales', N'Sales'") << answered;
    QTest::newRow("no space before the literal") << QStringLiteral("sp_defaultdb'sales', 'Sales'") << answered;
    QTest::newRow("a word glued to the literal") << QStringLiteral("sp_defaultdbN'sales', N'Sales'")
        << QStringList{"2812 Could not find stored procedure 'sp_defaultdbN'."};
    QTest::newRow("a longer name") << QStringLiteral("EXEC sp_defaultdbx N'sales', N'Sales'")
        << QStringList{"2812 Could not find stored procedure 'sp_defaultdbx'."};
    QTest::newRow("a procedure nobody knows") << QStringLiteral("EXEC [dbo].[nosuch] 1")
        << QStringList{"2812 Could not find stored procedure 'dbo.nosuch'."};
    QTest::newRow("its status taken") << QStringLiteral("EXEC @rc = nosuch")
        << QStringList{"2812 Could not find stored procedure 'nosuch'."};
    // clang-format on
}

void TestStandinSyntax::rulesTakeWholeTokens()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, errors);
    Scenario scenario = baseScenario();
    scenario.rule(
        Rule::regex(
            QStringLiteral(
                "(?is)\\s*(?:exec\\s+)?sp_defaultdb\\s*N?'((?:[^']|'')*)'\\s*,\\s*N?'((?:[^']|'')*)'"))
            .reply(Reply().rowCount(1)));
    Session s(scenario);
    QVERIFY2(s.connected, qPrintable(diagText(s.client.connectDiags())));
    const OdbcOutcome out = s.client.exec(sql);
    QCOMPARE(errorsOf(out), errors);
    QCOMPARE(s.server.calls().value(0).matched, errors.isEmpty());
}

BRONTAL_TEST_MAIN(TestStandinSyntax)
#include "tst_standin_syntax.moc"
