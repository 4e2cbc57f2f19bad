#include "db/ConnectionString.h"
#include "db/Drivers.h"
#include "tests/TestGuard.h"

#include <QTest>

using db::ConnectionString;

class TestConnectionString : public QObject
{
    Q_OBJECT
private slots:
    void valueByKey_data();
    void valueByKey();
    void setKeepsPlaceAndOrder();
    void quotedValuesCannotAddKeys_data();
    void quotedValuesCannotAddKeys();
    void toOdbc_data();
    void toOdbc();
    void odbcPassesThrough();
    void passwordHiddenInDisplayText();
    void driverList();
};

void TestConnectionString::valueByKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &text, const QString &key, const QString &expected) {
        QTest::newRow(tag) << text << key << expected;
    };
    const QString built = "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;Data "
                          "Source=srv;User ID=sa;Password=pw";
    // clang-format off
    row("plain", built, "Data Source", "srv");
    row("case ignored", built, "data source", "srv");
    row("brackets in value", built, "Application Name", "Brontal[MS SQL]");
    row("absent", built, "Workstation ID", "");
    row("empty parts", ";;Data Source=a;;;User ID=u;", "User ID", "u");
    row("empty value", "Initial Catalog=;Data Source=x", "Initial Catalog", "");
    row("double quoted", "Password=\"a;b\"\"c\";User ID=u", "Password", "a;b\"c");
    row("single quoted", "Integrated Security='SSPI'", "Integrated Security", "SSPI");
    row("braced", "PWD={x;}}y};UID=u", "PWD", "x;}y");
    row("blanks around key", "  Data Source = host,1433 ;", "Data Source", "host,1433");
    // clang-format on
}

void TestConnectionString::valueByKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionString(text).value(key), expected);
}

void TestConnectionString::setKeepsPlaceAndOrder()
{
    ConnectionString cs("Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=srv");
    cs.setValue("initial catalog", "master");
    cs.setValue("User ID", "sa");
    QCOMPARE(cs.toString(), QString("Provider=SQLOLEDB;Initial Catalog=master;Data Source=srv;User ID=sa"));
    cs.remove("PROVIDER");
    QCOMPARE(cs.keys(), QStringList({"Initial Catalog", "Data Source", "User ID"}));
}

void TestConnectionString::quotedValuesCannotAddKeys_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("semicolon key") << "x;Data Source=evil";
    QTest::newRow("quotes") << "a\"b'c";
    QTest::newRow("braces") << "{x}=y";
    QTest::newRow("edge blanks") << "  pw  ";
    QTest::newRow("non-Latin") << QString::fromUtf8("пароль;ключ=значение");
}

void TestConnectionString::quotedValuesCannotAddKeys()
{
    QFETCH(QString, value);
    ConnectionString cs;
    cs.setValue("Data Source", "srv");
    cs.setValue("Password", value);
    const ConnectionString back(cs.toString());
    QCOMPARE(back.keys(), QStringList({"Data Source", "Password"}));
    QCOMPARE(back.value("Password"), value);
    QCOMPARE(back.value("Data Source"), QString("srv"));

    // The same in the driver's string: one PWD, the server untouched.
    ConnectionString::OdbcOptions options;
    options.driver = "FreeTDS";
    const QString odbc = cs.toOdbc(options);
    const ConnectionString driver(odbc);
    QCOMPARE(driver.value("PWD"), value);
    QCOMPARE(driver.value("SERVER"), QString("srv"));
    QCOMPARE(odbc.count("SERVER="), 1);
}

void TestConnectionString::toOdbc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &text, const QString &expected) {
        QTest::newRow(tag) << text << expected;
    };
    // clang-format off
    row("sql login", "Application Name=Brontal[MS SQL];Provider=SQLOLEDB;Initial Catalog=pubs;" "Data Source=127.0.0.1,1500;User ID=sa;Password=secret", "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1500;DATABASE=pubs;UID=sa;PWD=secret;" "APP=Brontal[MS SQL];TDS_Version=7.1;ClientCharset=UTF-8;");
    row("default port, no database", "Provider=SQLOLEDB.1;Initial Catalog=;Data Source=srv;User ID=sa", "DRIVER=FreeTDS;SERVER=srv;PORT=1433;UID=sa;TDS_Version=7.1;ClientCharset=UTF-8;");
    row("integrated", "Provider=SQLOLEDB;Data Source=srv;Integrated Security=SSPI;Persist Security Info=False", "DRIVER=FreeTDS;SERVER=srv;PORT=1433;Trusted_Connection=Yes;TDS_Version=7.1;ClientCharset=UTF-8;");
    row("tds 7.0 on request", "Data Source=srv;TDS Version=7.0", "DRIVER=FreeTDS;SERVER=srv;PORT=1433;TDS_Version=7.0;ClientCharset=UTF-8;");
    row("local server", "Data Source=(local)", "DRIVER=FreeTDS;SERVER=localhost;PORT=1433;TDS_Version=7.1;ClientCharset=UTF-8;");
    row("braces in password", "Data Source=s;Password=\"a}b;c\"", "DRIVER=FreeTDS;SERVER=s;PORT=1433;PWD={a}}b;c};TDS_Version=7.1;" "ClientCharset=UTF-8;");
    // "Prod" is a section of the FreeTDS configuration and "Accounts" an ODBC data source.
    row("configured server", "Data Source=prod;User ID=sa", "DRIVER=FreeTDS;SERVERNAME=prod;UID=sa;TDS_Version=7.1;" "ClientCharset=UTF-8;");
    row("configured name with a port is a host", "Data Source=Prod,1500", "DRIVER=FreeTDS;SERVER=Prod;PORT=1500;TDS_Version=7.1;ClientCharset=UTF-8;");
    row("named instance: the host tells the port", "Data Source=db1\\SQL2000", "DRIVER=FreeTDS;SERVER=db1\\SQL2000;TDS_Version=7.1;ClientCharset=UTF-8;");
    row("odbc data source", "Data Source=accounts;Initial Catalog=pubs;User ID=sa;Password=pw", "DSN=accounts;DATABASE=pubs;UID=sa;PWD=pw;TDS_Version=7.1;" "ClientCharset=UTF-8;");
    // clang-format on
}

void TestConnectionString::toOdbc()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ConnectionString::OdbcOptions options;
    options.driver = "FreeTDS";
    options.configuredServers = {"Prod"};
    options.dataSources = {"Accounts"};
    QCOMPARE(ConnectionString(text).toOdbc(options), expected);
}

void TestConnectionString::odbcPassesThrough()
{
    ConnectionString::OdbcOptions options;
    options.driver = "FreeTDS";
    const QString text = "DRIVER={FreeTDS};SERVER=h;PORT=1;UID=u;PWD=p";
    QCOMPARE(ConnectionString(text).toOdbc(options), QString("DRIVER=FreeTDS;SERVER=h;PORT=1;UID=u;PWD=p"));
    QCOMPARE(ConnectionString("DSN=x;PWD={a;b}").toOdbc(options), QString("DSN=x;PWD={a;b}"));
    QVERIFY(ConnectionString("DSN=x;UID=u").isOdbc());
}

void TestConnectionString::passwordHiddenInDisplayText()
{
    const ConnectionString cs("Data Source=s;User ID=sa;Password=TopSecret1");
    QVERIFY(!cs.displayText().contains("TopSecret1"));
    QVERIFY(cs.displayText().contains("User ID=sa"));
    QVERIFY(!ConnectionString("DRIVER=x;PWD=TopSecret1").displayText().contains("TopSecret1"));
}

void TestConnectionString::driverList()
{
    // The FreeTDS driver is installed with the project's packages.
    const QString driver = db::freeTdsDriver();
    QVERIFY(!driver.isEmpty());
    if (db::installedDrivers().contains("FreeTDS"))
        QCOMPARE(driver, QString("FreeTDS"));
    else
        QVERIFY(driver.endsWith(".so"));
}

BRONTAL_TEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
