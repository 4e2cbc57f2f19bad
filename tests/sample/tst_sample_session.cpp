// The session's statements answered by the sample server through the driver: the product
// version and the database's SET options, for each version of the server.
#include "db/Connection.h"
#include "db/Recordset.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/session/Session.h"

#include <QTest>

using Standin::ServerVersion;

Q_DECLARE_METATYPE(Standin::ServerVersion)

class TestSampleSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionAndOptions_data();
    void versionAndOptions();

private:
    Standin::Server m_server;
};

void TestSampleSession::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

void TestSampleSession::versionAndOptions_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("ansiNulls");
    QTest::addColumn<QString>("quotedIdentifier");
    const auto row = [](const char *tag, const ServerVersion &version, const QString &database,
                        const int &major, const QString &ansiNulls, const QString &quotedIdentifier) {
        QTest::newRow(tag) << version << database << major << ansiNulls << quotedIdentifier;
    };
    // clang-format off
    row("2000, Sales", ServerVersion::Sql2000, "Sales", 8, "ON", "OFF");
    row("7.0, Sales", ServerVersion::Sql70, "Sales", 7, "ON", "OFF");
    row("2000, HR", ServerVersion::Sql2000, "HR", 8, "OFF", "OFF");
    // clang-format on
}

void TestSampleSession::versionAndOptions()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(int, major);
    QFETCH(QString, ansiNulls);
    QFETCH(QString, quotedIdentifier);

    m_server.setScenario(Standin::SampleServer::scenario(version));
    db::Connection connection;
    connection.open(QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;User ID=%3;"
                                   "Password=%3")
                        .arg(m_server.port())
                        .arg(database, database.toLower()));
    m_server.clearCalls();

    const db::RecordsetPtr versionRows = connection.openQuery(ServerVersionStatement());
    QVERIFY(versionRows && versionRows->isOpen());
    QCOMPARE(MajorVersionFromProductVersion(versionRows->value(QStringLiteral("Character_Value"))), major);
    const db::RecordsetPtr ansi = connection.openQuery(AnsiNullsOptionStatement(database));
    QCOMPARE(ansi->value(QStringLiteral("CurrentSetting")).toString(), ansiNulls);
    const db::RecordsetPtr quoted = connection.openQuery(QuotedIdentifierOptionStatement(database));
    QCOMPARE(quoted->value(QStringLiteral("CurrentSetting")).toString(), quotedIdentifier);

    QCOMPARE(m_server.callTexts(),
             QStringList(
                 {"EXEC master.dbo.xp_msver ProductVersion",
                  QStringLiteral("sp_dboption @dbname='%1', @optname='ANSI nulls'").arg(database),
                  QStringLiteral("sp_dboption @dbname='%1', @optname='quoted identifier'").arg(database)}));
}

BRONTAL_TEST_MAIN(TestSampleSession)
#include "tst_sample_session.moc"
