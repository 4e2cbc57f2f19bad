#include "../TestGuard.h"
#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "workbench/shell/RunOffThread.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Standin;

// Statements that wait on the server (runOffThread, runOnConnection) hold the connection from
// before their local event loop starts until they end: whatever gets its turn meanwhile and
// tries a statement on that connection is told it is busy, and nothing reaches the server.
class TestShellOffThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        Scenario s;
        s.login("sa", "pw");
        s.database("master");
        const Columns n{Column("n", SqlType::Int)};
        s.rule(Rule::exact("SLOW").delay(600).reply(Reply().resultSet(n, {{1}})));
        s.rule(Rule::exact("FAST").reply(Reply().resultSet(n, {{2}})));
        s.rule(Rule::exact("HALF").reply(Reply().resultSet(n, {{3}}).error(
            2571, "User 'guest' does not have permission to run DBCC x.", 14)));
        m_server = std::make_unique<Server>(s);
        QVERIFY(m_server->start());
        m_connection = std::make_unique<db::Connection>();
        m_connection->open(m_server->odbcConnectionString("sa", "pw", "master"));
        m_server->clearCalls();
    }

    void cleanup()
    {
        m_connection.reset();
        m_server.reset();
    }

    // A tick while a statement waits: a statement of its own, directly or off the thread, finds
    // the connection busy and sends nothing.
    void tickWhileAStatementWaits_data()
    {
        QTest::addColumn<bool>("offThread");
        QTest::newRow("statement on the tick's thread") << false;
        QTest::newRow("statement off the tick's thread") << true;
    }
    void tickWhileAStatementWaits()
    {
        QFETCH(bool, offThread);
        guardTest([&] {
            QStringList seen;
            QTimer tick;
            tick.setSingleShot(true);
            connect(&tick, &QTimer::timeout, this, [&] {
                seen << (m_connection->isBusy() ? "busy" : "free");
                try {
                    if (offThread)
                        runOffThread(*m_connection, "FAST");
                    else
                        m_connection->execute("FAST");
                    seen << "ran";
                } catch (const db::DbException &e) {
                    seen << (e.connectionBusy() ? "refused as busy" : e.message());
                }
            });
            tick.start(100);
            const db::RecordsetPtr rs = runOffThread(*m_connection, "SLOW").firstOpen();
            QVERIFY(rs);
            QCOMPARE(rs->value(0).toInt(), 1);
            QCOMPARE(seen, QStringList({"busy", "refused as busy"}));
            QCOMPARE(m_server->callTexts(), QStringList{"SLOW"});
            QVERIFY(!m_connection->isBusy());
            QCOMPARE(runOffThread(*m_connection, "FAST").firstOpen()->value(0).toInt(), 2);
        });
    }

    // A run of statements on the worker holds the connection between them too.
    void workOnTheWorkerKeepsTheConnection()
    {
        guardTest([&] {
            QStringList seen;
            QTimer tick;
            connect(&tick, &QTimer::timeout, this, [&] {
                try {
                    m_connection->execute("FAST");
                    seen << "ran";
                } catch (const db::DbException &e) {
                    seen << (e.connectionBusy() ? "busy" : e.message());
                }
            });
            tick.start(20);
            int sum = 0;
            runOnConnection(*m_connection, [&] {
                for (const char *sql : {"FAST", "SLOW", "FAST"})
                    sum += m_connection->openQuery(sql)->value(0).toInt();
            });
            tick.stop();
            QCOMPARE(sum, 5);
            QVERIFY(!seen.isEmpty());
            QVERIFY2(!seen.contains("ran"), qPrintable(seen.join(',')));
            QCOMPARE(m_server->callTexts(), QStringList({"FAST", "SLOW", "FAST"}));
        });
    }

    // What came before a failing statement is read on the calling thread too.
    void resultsBeforeAFailureComeHome()
    {
        guardTest([&] {
            QVERIFY_THROWS_EXCEPTION(db::DbException, runOffThread(*m_connection, "HALF"));
            const db::RecordsetPtr first = m_connection->lastResults().firstOpen();
            QVERIFY(first);
            QCOMPARE(first->thread(), QThread::currentThread());
            QCOMPARE(first->value(0).toInt(), 3);
        });
    }

private:
    std::unique_ptr<Server> m_server;
    std::unique_ptr<db::Connection> m_connection;
};

BRONTAL_TEST_MAIN(TestShellOffThread)
#include "tst_shell_offthread.moc"
