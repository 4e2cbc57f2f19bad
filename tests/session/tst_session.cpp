#include "tests/TestGuard.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/Session.h"

#include <QAction>
#include <QTest>
#include <QWidget>

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void buildConnectionString_data();
    void buildConnectionString();
    void valuesReadBack_data();
    void valuesReadBack();
    void getDelimitedValue_data();
    void getDelimitedValue();
    void majorVersion_data();
    void majorVersion();
    void postfixStatements_data();
    void postfixStatements();
    void setLines_data();
    void setLines();
    void timeoutsFromOptions();
    void serverItems();
};

void TestSession::buildConnectionString_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("integrated");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &provider, const QString &database,
                        const QString &server, const bool &integrated, const QString &user,
                        const QString &password, const QString &result) {
        QTest::newRow(tag) << provider << database << server << integrated << user << password << result;
    };

    // clang-format off
    row("login", "SQLOLEDB", "pubs", "srv", false, "sa", "secret", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv;" "User ID=sa;Password=secret");
    row("integrated ignores user and password", "SQLOLEDB", "pubs", "srv", true, "sa", "secret", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv;" "Integrated Security=SSPI;Persist Security Info=False");
    row("no user, no password", "SQLOLEDB", "pubs", "srv", false, "", "", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv");
    row("user without password", "FreeTDS", "pubs", "srv", false, "sa", "", "Application Name=Brontal[MS SQL];Provider=FreeTDS;Initial " "Catalog=pubs;Data Source=srv;User ID=sa");
    row("password without user", "SQLOLEDB", "pubs", "srv", false, "", "pw", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial " "Catalog=pubs;Data Source=srv;Password=pw");
    row("empty database and server", "SQLOLEDB", "", "", false, "", "", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=;Data Source=");
    row("inner blanks and dots as typed", "SQLOLEDB", "My Db", "host\\inst,1433", false, "a user", "p w", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=My Db;" "Data Source=host\\inst,1433;User ID=a user;Password=p w");
    row("semicolon quoted", "SQLOLEDB", "pubs", "srv", false, "sa", "a;Trusted_Connection=yes", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv;" "User ID=sa;Password=\"a;Trusted_Connection=yes\"");
    row("double quote and semicolon", "SQLOLEDB", "pubs", "srv", false, "sa", "x\";y", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv;" "User ID=sa;Password=\"x\"\";y\"");
    row("both quotes", "SQLOLEDB", "pubs", "srv", false, "sa", "'a\";", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv;" "User ID=sa;Password=\"'a\"\";\"");
    row("blank at the end quoted", "SQLOLEDB", "pubs ", "srv", false, "", "", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=\"pubs \";Data Source=srv");
    row("single quote quoted", "SQLOLEDB", "O'Neil", "srv", false, "", "", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=\"O'Neil\";Data Source=srv");
    // clang-format on
}

void TestSession::buildConnectionString()
{
    QFETCH(QString, provider);
    QFETCH(QString, database);
    QFETCH(QString, server);
    QFETCH(bool, integrated);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, result);
    QCOMPARE(BuildConnectionString(provider, database, server, integrated, user, password), result);
}

void TestSession::valuesReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "secret";
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("equals") << "a=b;c=d";
    QTest::newRow("double quote") << "x\"y;";
    QTest::newRow("both quotes") << "'a\";\"b'";
    QTest::newRow("leading quote") << "\"abc";
    QTest::newRow("blanks at ends") << "  pw  ";
}

void TestSession::valuesReadBack()
{
    QFETCH(QString, value);
    const QString text =
        BuildConnectionString(QStringLiteral("SQLOLEDB"), value, QStringLiteral("srv"), false, value, value);
    QCOMPARE(GetDelimitedValue(text, QStringLiteral("Password")), value);
    QCOMPARE(GetDelimitedValue(text, QStringLiteral("User ID")), value);
    QCOMPARE(GetDelimitedValue(text, QStringLiteral("Initial Catalog")), value);
    QCOMPARE(GetDelimitedValue(text, QStringLiteral("Data Source")), QStringLiteral("srv"));
}

void TestSession::getDelimitedValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *tag, const QString &text, const QString &key, const QString &value) {
        QTest::newRow(tag) << text << key << value;
    };

    const QString built = QStringLiteral("Application Name=Brontal[MS SQL];Provider=SQLOLEDB;"
                                         "Initial Catalog=pubs;Data Source=srv;User ID=sa;Password=pw");
    // clang-format off
    row("data source", built, "Data Source", "srv");
    row("lower-case key", built, "data source", "srv");
    row("upper-case key", built, "INITIAL CATALOG", "pubs");
    row("application name with brackets", built, "Application Name", "Brontal[MS SQL]");
    row("absent key", built, "Workstation ID", "");
    row("empty parts skipped", "a=1;;;Data Source=x;;", "Data Source", "x");
    row("the later of two, as the connection reads it", "k=1;K=2", "k", "2");
    row("value with equals", "Password=a=b", "Password", "a=b");
    row("empty value", "Initial Catalog=;Data Source=s", "Initial Catalog", "");
    row("part without equals", "junk;Data Source=s", "junk", "");
    row("key is not a prefix", "Data Source Name=s", "Data Source", "");
    row("empty text", "", "Data Source", "");
    row("quoted value", "Password=\"a;b\";User ID=u", "User ID", "u");
    // clang-format on
}

void TestSession::getDelimitedValue()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(GetDelimitedValue(text, key), value);
}

void TestSession::majorVersion_data()
{
    QTest::addColumn<QVariant>("productVersion");
    QTest::addColumn<int>("major");

    QTest::newRow("2000") << QVariant(QStringLiteral("8.00.760")) << 8;
    QTest::newRow("7.0") << QVariant(QStringLiteral("7.00.1063")) << 7;
    QTest::newRow("two digits") << QVariant(QStringLiteral("10.50.1600.1")) << 10;
    QTest::newRow("no dot") << QVariant(QStringLiteral("9")) << 9;
    QTest::newRow("null") << QVariant() << 7;
    QTest::newRow("empty") << QVariant(QString()) << 7;
    QTest::newRow("not a digit") << QVariant(QStringLiteral("v8.0")) << 7;
    QTest::newRow("blanks around") << QVariant(QStringLiteral(" 8.00.194 ")) << 8;
}

void TestSession::majorVersion()
{
    QFETCH(QVariant, productVersion);
    QFETCH(int, major);
    QCOMPARE(MajorVersionFromProductVersion(productVersion), major);
}

void TestSession::postfixStatements_data()
{
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<QString>("ansiNulls");
    QTest::addColumn<QString>("quotedIdentifier");
    const auto row = [](const char *tag, const QString &dbName, const QString &ansiNulls,
                        const QString &quotedIdentifier) {
        QTest::newRow(tag) << dbName << ansiNulls << quotedIdentifier;
    };

    // clang-format off
    row("plain", "pubs", "sp_dboption @dbname='pubs', @optname='ANSI nulls'", "sp_dboption @dbname='pubs', @optname='quoted identifier'");
    row("quote doubled", "O'Brien's", "sp_dboption @dbname='O''Brien''s', @optname='ANSI nulls'", "sp_dboption @dbname='O''Brien''s', @optname='quoted identifier'");
    row("quote attack stays a value", "x', @optname='y'; drop table t --", "sp_dboption @dbname='x'', @optname=''y''; drop table t --', @optname='ANSI nulls'", "sp_dboption @dbname='x'', @optname=''y''; drop table t --', @optname='quoted identifier'");
    // clang-format on
}

void TestSession::postfixStatements()
{
    QFETCH(QString, dbName);
    QFETCH(QString, ansiNulls);
    QFETCH(QString, quotedIdentifier);
    QCOMPARE(AnsiNullsOptionStatement(dbName), ansiNulls);
    QCOMPARE(QuotedIdentifierOptionStatement(dbName), quotedIdentifier);
}

void TestSession::setLines_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("ansi");
    QTest::addColumn<QString>("quoted");
    const auto row = [](const char *tag, const QString &setting, const QString &ansi, const QString &quoted) {
        QTest::newRow(tag) << setting << ansi << quoted;
    };

    // clang-format off
    row("ON", "ON", "SET ANSI_NULLS ON\r\nGO\r\n", "SET QUOTED_IDENTIFIER ON\r\nGO\r\n");
    row("OFF", "OFF", "SET ANSI_NULLS OFF\r\nGO\r\n", "SET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
    row("lower-case off", "off", "SET ANSI_NULLS OFF\r\nGO\r\n", "SET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
    row("anything else is ON", "", "SET ANSI_NULLS ON\r\nGO\r\n", "SET QUOTED_IDENTIFIER ON\r\nGO\r\n");
    // clang-format on
}

void TestSession::setLines()
{
    QFETCH(QString, setting);
    QFETCH(QString, ansi);
    QFETCH(QString, quoted);
    QCOMPARE(AnsiNullsSetLine(setting), ansi);
    QCOMPARE(QuotedIdentifierSetLine(setting), quoted);
    // ANSI nulls on and quoted identifier off: four lines.
    QCOMPARE(AnsiNullsSetLine(QStringLiteral("ON")) + QuotedIdentifierSetLine(QStringLiteral("OFF")),
             QStringLiteral("SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n"));
}

void TestSession::timeoutsFromOptions()
{
    TAppOpts opts;
    opts.CmdTimeOut = 33;
    opts.ConTimeOut = 7;
    const ConnectTimeouts timeouts = BeforeConnectTimeouts(opts);
    QCOMPARE(timeouts.command, 33);
    QCOMPARE(timeouts.connection, 7);
}

void TestSession::serverItems()
{
    QWidget window;
    QStringList names = ServerItemNames();
    QCOMPARE(names.size(), 20);
    QCOMPARE(names.first(), QStringLiteral("actSysinfo"));
    QCOMPARE(names[16], QStringLiteral("actDatabases"));
    QCOMPARE(names.last(), QStringLiteral("mipBCPIns"));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 20);
    // Created in another order, with items that are not server items among them.
    std::reverse(names.begin(), names.end());
    (new QAction(&window))->setObjectName(QStringLiteral("actOpen"));
    for (const QString &name : names)
        (new QAction(&window))->setObjectName(name);
    (new QAction(new QObject(&window)))->setObjectName(QStringLiteral("actTransaction"));

    const QList<QAction *> items = FindServerItems(&window);
    QCOMPARE(items.size(), 20);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items[i]->objectName(), ServerItemNames()[i]);

    // A window without one of them gives the others.
    delete window.findChild<QAction *>(QStringLiteral("miTrg"));
    QCOMPARE(FindServerItems(&window).size(), 19);
}

BRONTAL_TEST_MAIN(TestSession)
#include "tst_session.moc"
