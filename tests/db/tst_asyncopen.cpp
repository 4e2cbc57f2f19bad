// Opening a connection on a worker thread: the caller's event loop keeps running, a cancel
// abandons the attempt without touching the connection, and the worker frees what it opened.
#include "DbTestServer.h"
#include "db/AsyncOpen.h"
#include "tests/TestGuard.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace db;

namespace
{
// A server that takes the connection and never answers the login, and a connection to it
// with no login timeout.
struct SilentServer {
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost);
        connection.setConnectionString(dbtest::connectionString(server.serverPort()));
        connection.setConnectionTimeout(0);
    }
    bool listening() const { return server.isListening(); }

    QTcpServer server;
    Connection connection;
    QSignalSpy opened{&connection, &Connection::afterConnect};
};
} // namespace

class TestAsyncOpen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Standin::Scenario scenario;
        scenario.login("sa", "pw");
        m_server = std::make_unique<Standin::Server>(scenario);
        QString error;
        QVERIFY2(m_server->start(0, &error), qPrintable(error));
    }

    void cleanup()
    {
        m_server.reset();
        // No attempt outlives its test.
        QTRY_COMPARE_WITH_TIMEOUT(AsyncOpen::attemptsRunning(), 0, 20000);
    }

    void opens()
    {
        Connection connection;
        connection.setConnectionString(dbtest::connectionString(m_server->port()));
        QStringList events;
        QObject::connect(&connection, &Connection::beforeConnect, [&] {
            events << "before";
            connection.setConnectionTimeout(7); // still applies to this open
        });
        QObject::connect(&connection, &Connection::afterConnect, [&] { events << "after"; });
        AsyncOpen attempt(&connection);
        attempt.start();
        QVERIFY(attempt.isRunning());
        QCOMPARE(events, QStringList{"before"});
        attempt.wait();
        QCOMPARE(events, (QStringList{"before", "after"}));
        QVERIFY(connection.isOpen());
        QVERIFY(!attempt.isRunning());
        m_server->addRule(
            Standin::Rule::exact("SELECT 1")
                .reply(Standin::Reply().resultSet({Standin::Column("x", Standin::SqlType::Int)}, {{1}})));
        QCOMPARE(connection.openQuery("SELECT 1")->value(0).toInt(), 1);
    }

    void refusedLoginThrowsItsMessage()
    {
        Connection connection;
        QString expected;
        try {
            Connection probe;
            probe.open(dbtest::connectionString(m_server->port(), "wrong"));
        } catch (const DbException &e) {
            expected = e.message();
        }
        QVERIFY(!expected.isEmpty());
        connection.setConnectionString(dbtest::connectionString(m_server->port(), "wrong"));
        QSignalSpy opened(&connection, &Connection::afterConnect);
        AsyncOpen attempt(&connection);
        attempt.start();
        try {
            attempt.wait();
            QFAIL("no error");
        } catch (const OpenCancelled &) {
            QFAIL("reported as cancelled");
        } catch (const DbException &e) {
            QCOMPARE(e.message(), expected);
            QVERIFY(!e.errors().isEmpty());
        }
        QVERIFY(!connection.isOpen());
        QVERIFY(connection.hasErrors());
        QCOMPARE(opened.count(), 0);
    }

    // A server that takes the connection and never answers the login, with no login timeout:
    // the caller's loop goes on, and Cancel returns at once and leaves the connection alone.
    void cancelAbandonsASilentServer()
    {
        SilentServer silent;
        QVERIFY(silent.listening());
        Connection &connection = silent.connection;
        QSignalSpy closed(&connection, &Connection::afterDisconnect);

        AsyncOpen attempt(&connection);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks == 10)
                attempt.cancel();
        });
        ticker.start(30);
        QElapsedTimer timer;
        timer.start();
        attempt.start();
        QVERIFY_THROWS_EXCEPTION(OpenCancelled, attempt.wait());
        QCOMPARE(ticks, 10); // the loop ran all along
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(attempt.wasCancelled());
        QCOMPARE(AsyncOpen::attemptsRunning(), 1); // the worker still waits on the server

        // The server lets go: the worker ends and frees its handle; the connection never hears of it.
        silent.server.close();
        QTRY_COMPARE_WITH_TIMEOUT(AsyncOpen::attemptsRunning(), 0, 20000);
        QCoreApplication::processEvents();
        QVERIFY(!connection.isOpen());
        QCOMPARE(silent.opened.count(), 0);
        QCOMPARE(closed.count(), 0);
    }

    // The attempt's owner goes away first: the worker's result is given back, not delivered.
    void destroyedWhileRunning()
    {
        SilentServer silent;
        QVERIFY(silent.listening());
        {
            AsyncOpen attempt(&silent.connection);
            attempt.start();
            QTest::qWait(100);
        }
        QCOMPARE(AsyncOpen::attemptsRunning(), 1);
        silent.server.close();
        QTRY_COMPARE_WITH_TIMEOUT(AsyncOpen::attemptsRunning(), 0, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(silent.opened.count(), 0);
        QVERIFY(!silent.connection.isOpen());
    }

private:
    std::unique_ptr<Standin::Server> m_server;
};

BRONTAL_TEST_GUILESS_MAIN(TestAsyncOpen)
#include "tst_asyncopen.moc"
