#include "platform/SqlServerList.h"
#include "tests/TestGuard.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

using namespace platform;

namespace
{

QByteArray response(const QByteArray &text)
{
    QByteArray d(1, 0x05);
    d.append(char(text.size() & 0xff));
    d.append(char(text.size() >> 8));
    d.append(text);
    return d;
}

// A SQL Server Browser of our own on 127.0.0.1: answers each request with the given
// datagram and remembers the request bytes it received.
class BrowserResponder : public QThread
{
public:
    explicit BrowserResponder(QByteArray answer) : m_answer(std::move(answer)) { m_ready.lock(); }
    quint16 port() const { return m_port; }
    QByteArray received() const { return m_received; }
    void waitReady()
    {
        m_ready.lock();
        m_ready.unlock();
    }

protected:
    void run() override
    {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        m_port = socket.localPort();
        m_ready.unlock();
        if (!socket.waitForReadyRead(5000))
            return;
        const QNetworkDatagram request = socket.receiveDatagram();
        m_received = request.data();
        socket.writeDatagram(m_answer, request.senderAddress(), request.senderPort());
        socket.waitForBytesWritten(1000);
    }

private:
    QByteArray m_answer;
    QByteArray m_received;
    quint16 m_port = 0;
    QMutex m_ready;
};

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestServerList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_odbcDir.isValid());
        // The driver manager reads data sources from here only, not from the machine's files.
        writeFile(m_odbcDir.filePath("odbcinst.ini"), "[FreeTDS]\nDriver=/nonexistent/libtdsodbc.so\n\n"
                                                      "[SQLite3]\nDriver=/nonexistent/libsqlite3odbc.so\n");
        writeFile(m_odbcDir.filePath("odbc.ini"), "[Accounts]\nDriver=FreeTDS\nServer=acc1\n\n"
                                                  "[Notes]\nDriver=SQLite3\nDatabase=/tmp/n.db\n\n"
                                                  "[Sales]\nDriver=FreeTDS\nServer=sales\n");
        writeFile(m_odbcDir.filePath("user.ini"), "");
        qputenv("ODBCSYSINI", m_odbcDir.path().toLocal8Bit());
        qputenv("ODBCINI", m_odbcDir.filePath("user.ini").toLocal8Bit());
    }

    void freeTdsNames_data()
    {
        QTest::addColumn<QString>("conf");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *tag, const QString &conf, const QStringList &expected) {
            QTest::newRow(tag) << conf << expected;
        };
        // clang-format off
        row("empty", QString(), QStringList());
        row("global only", "[global]\n\ttds version = 7.1\n", QStringList());
        row("global any case", "[GLOBAL]\n[ Prod ]\n", QStringList{"Prod"});
        row("sections in order", "[global]\n[zeta]\n\thost = 10.0.0.1\n[alpha]\nport = 1433\n", QStringList{"zeta", "alpha"});
        row("comments skipped", ";[commented]\n# [hashed]\n[real] ; trailing\n", QStringList{"real"});
        row("crlf and indented", "[one]\r\n  [two]\r\n", QStringList{"one", "two"});
        row("empty brackets", "[]\n[x]\n", QStringList{"x"});
        // clang-format on
    }

    void freeTdsNames()
    {
        QFETCH(QString, conf);
        QFETCH(QStringList, expected);
        QCOMPARE(freeTdsServerNames(conf), expected);
    }

    void freeTdsFilesMergeAndSkipMissing()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("system.conf"), "[global]\n[Prod]\n[Test]\n");
        writeFile(dir.filePath("user.conf"), "[test]\n[Laptop]\n");
        const QStringList files{dir.filePath("system.conf"), dir.filePath("missing.conf"),
                                dir.filePath("user.conf")};
        QCOMPARE(freeTdsConfigServers(files), (QStringList{"Prod", "Test", "Laptop"}));
    }

    void defaultFilesFollowEnvironment()
    {
        qputenv("FREETDSCONF", "/opt/tds/freetds.conf");
        QCOMPARE(defaultFreeTdsConfigFiles().first(), QStringLiteral("/opt/tds/freetds.conf"));
        qunsetenv("FREETDSCONF");
        QCOMPARE(defaultFreeTdsConfigFiles(),
                 (QStringList{"/etc/freetds/freetds.conf", QDir::homePath() + "/.freetds.conf"}));
    }

    void driverKinds_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("sqlServer");
        QTest::newRow("freetds") << "FreeTDS" << true;
        QTest::newRow("ms driver") << "ODBC Driver 17 for SQL Server" << true;
        QTest::newRow("sqlite") << "SQLite3" << false;
        QTest::newRow("postgres") << "PostgreSQL Unicode" << false;
    }

    void driverKinds()
    {
        QFETCH(QString, driver);
        QFETCH(bool, sqlServer);
        QCOMPARE(isSqlServerDriver(driver), sqlServer);
    }

    void odbcDataSourcesOfSqlServerDrivers()
    {
        QCOMPARE(odbcDataSourceServers(), (QStringList{"Accounts", "Sales"}));
    }

    void browserResponse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *tag, const QByteArray &datagram, const QStringList &expected) {
            QTest::newRow(tag) << datagram << expected;
        };
        // clang-format off
        row("default instance", response( "ServerName;DBHOST;InstanceName;MSSQLSERVER;IsClustered;No;Version;8.00.194;tcp;1433;;"), QStringList{"DBHOST"});
        row("named instance", response("ServerName;DBHOST;InstanceName;SALES;IsClustered;No;Version;8.00.760;tcp;1500;;"), QStringList{"DBHOST\\SALES"});
        row("two instances", response("ServerName;A;InstanceName;MSSQLSERVER;IsClustered;No;Version;7.00.623;tcp;1433;;" "ServerName;A;InstanceName;DEV;IsClustered;No;Version;8.00.194;np;\\\\A\\pipe\\x;;"), QStringList{"A", "A\\DEV"});
        row("size limits the text", response("ServerName;B;InstanceName;MSSQLSERVER;;").append("ServerName;C;;"), QStringList{"B"});
        row("not a response", QByteArray("\x03", 1), QStringList());
        row("wrong type byte", QByteArray("\x04\x05\x00ServerName;X;;", 17), QStringList());
        row("truncated header", QByteArray("\x05\x01", 2), QStringList());
        row("no server name", response("InstanceName;Y;;"), QStringList());
        // clang-format on
    }

    void browserResponse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, expected);
        QCOMPARE(parseBrowserResponse(datagram), expected);
    }

    void requestBytes()
    {
        QCOMPARE(browserRequest(true), QByteArray("\x02", 1));
        QCOMPARE(browserRequest(false), QByteArray("\x03", 1));
    }

    void queryLoopbackResponder()
    {
        BrowserResponder responder(
            response("ServerName;LOOP;InstanceName;MSSQLSERVER;IsClustered;No;Version;8.00.194;tcp;1433;;"));
        responder.start();
        responder.waitReady();
        const QStringList names = queryBrowser(QHostAddress::LocalHost, responder.port(), 3000);
        QVERIFY(responder.wait(5000));
        QCOMPARE(responder.received(), QByteArray("\x03", 1));
        QCOMPARE(names, QStringList{"LOOP"});
    }

    void querySilentWhenNobodyAnswers()
    {
        // A port that nobody listens on: a free one found by binding and letting it go.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(queryBrowser(QHostAddress::LocalHost, port, 300), QStringList());
        QVERIFY(timer.elapsed() < 2000);
    }

    void listEverySource()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("freetds.conf"), "[global]\n[Sales]\n[Warehouse]\n");
        BrowserResponder responder(response("ServerName;WAREHOUSE;InstanceName;MSSQLSERVER;;"
                                            "ServerName;LOOP;InstanceName;DEV;;"));
        responder.start();
        responder.waitReady();
        ServerLookup lookup;
        lookup.freeTdsFiles = {dir.filePath("freetds.conf")};
        lookup.browserTarget = QHostAddress::LocalHost;
        lookup.browserPort = responder.port();
        lookup.browserTimeoutMs = 3000;
        const QStringList names = listSqlServers(lookup);
        QVERIFY(responder.wait(5000));
        QCOMPARE(names, (QStringList{"Sales", "Warehouse", "Accounts", "LOOP\\DEV"}));
    }

private:
    QTemporaryDir m_odbcDir;
};

BRONTAL_TEST_GUILESS_MAIN(TestServerList)
#include "tst_popup_serverlist.moc"
