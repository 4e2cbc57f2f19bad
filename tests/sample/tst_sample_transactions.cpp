// The sample server's sessions through the real driver: transactions that undo, @@TRANCOUNT
// and its errors as SQL Server 2000 gives them, a client left waiting while another holds what
// it needs, deadlocks, statements stopped by a cancel or by their client leaving while other
// clients are answered, and a statement that would hold too much.

#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/standin/RawTdsClient.h"
#include "tests/standin/StandinTestSupport.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace StandinTest;

namespace
{

const QString ReadCity = QStringLiteral("SELECT City FROM Customers WHERE CustomerID = 1");
const QString UpdateCity = QStringLiteral("UPDATE Customers SET City = 'Paris' WHERE CustomerID = 1");
// A cross join of the sample's customers with themselves, fifteen times: it runs for minutes.
const QString Endless = QStringLiteral(
    "SELECT COUNT(*) FROM Customers a, Customers b, Customers c, Customers d, Customers e, Customers f, "
    "Customers g, Customers h, Customers i, Customers j, Customers k, Customers l, Customers m, Customers n, "
    "Customers o");

// The server's errors of an outcome (informational messages left out).
QStringList errorsOf(const OdbcOutcome &out)
{
    QStringList errors;
    for (const QString &message : messagesOf(out)) {
        if (!message.startsWith(u"0 ") && !message.startsWith(u"3621 "))
            errors << message;
    }
    return errors;
}

} // namespace

class TestSampleTransactions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statements_data();
    void statements();
    void leavingClientRollsBack_data();
    void leavingClientRollsBack();
    void readerWaitsForTheWriter_data();
    void readerWaitsForTheWriter();
    void cancelEndsAWait();
    void deadlockHasOneVictim();
    void cancelStopsTheStatement_data();
    void cancelStopsTheStatement();
    void leavingClientStopsItsStatement();
    void resultPastTheBoundFails_data();
    void resultPastTheBoundFails();

private:
    bool connect(OdbcTestClient &client, const QString &database = QStringLiteral("Sales"));
    OdbcOutcome read(const QString &sql, const QString &database = QStringLiteral("Sales"));

    std::unique_ptr<Server> m_server;
};

void TestSampleTransactions::init()
{
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(m_server->start());
}

void TestSampleTransactions::cleanup()
{
    m_server.reset();
}

bool TestSampleTransactions::connect(OdbcTestClient &client, const QString &database)
{
    return client.connect(
        m_server->odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"), database));
}

// A statement on a connection of its own.
OdbcOutcome TestSampleTransactions::read(const QString &sql, const QString &database)
{
    OdbcTestClient client;
    if (!connect(client, database))
        return {};
    return client.exec(sql);
}

void TestSampleTransactions::statements_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("statements"); // each sent on its own, on one connection
    QTest::addColumn<QString>("check");          // then sent on that connection
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("errors"); // of all the statements
    const QString all = QStringLiteral("SELECT CustomerID, City FROM Customers ORDER BY CustomerID");
    const QString tranCount = QStringLiteral("SELECT @@TRANCOUNT");
    const QString noCommit =
        QStringLiteral("3902 The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    const QString noRollback =
        QStringLiteral("3903 The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    const QString project =
        QStringLiteral("INSERT Projects (DeptID, Code, Hours, Rate) VALUES (1, N'%1', 10, 2.5)");
    // clang-format off
    QTest::newRow("the program's begin and rollback") << "Sales"
        << QStringList{"BEGIN TRANSACTION", UpdateCity, "ROLLBACK TRANSACTION"} << ReadCity << QStringList{"Berlin"} << QStringList();
    QTest::newRow("one batch, as people type it") << "Sales"
        << QStringList{"BEGIN TRAN\r\n" + UpdateCity + "\r\nROLLBACK"} << ReadCity << QStringList{"Berlin"} << QStringList();
    QTest::newRow("commit keeps") << "Sales"
        << QStringList{"BEGIN TRANSACTION", UpdateCity, "COMMIT TRANSACTION"} << ReadCity << QStringList{"Paris"} << QStringList();
    QTest::newRow("an inner commit, the outer rollback") << "Sales"
        << QStringList{"BEGIN TRAN", "BEGIN TRAN", UpdateCity, "COMMIT", "ROLLBACK"} << ReadCity << QStringList{"Berlin"} << QStringList();
    QTest::newRow("rollback to a savepoint keeps what came before") << "Sales"
        << QStringList{"BEGIN TRAN", UpdateCity, "SAVE TRANSACTION s1", "UPDATE Customers SET City = 'Rome'",
                       "DELETE FROM Customers WHERE CustomerID = 4", "ROLLBACK TRANSACTION s1", "COMMIT WORK"}
        << all << QStringList{"1|Paris", "2|Mexico D.F.", "3|Dublin", "4|London"} << QStringList();
    QTest::newRow("rollback by the outermost name") << "Sales"
        << QStringList{"BEGIN TRAN outer1", "BEGIN TRAN inner1", UpdateCity, "ROLLBACK TRAN outer1"}
        << "SELECT City, @@TRANCOUNT FROM Customers WHERE CustomerID = 1" << QStringList{"Berlin|0"} << QStringList();
    QTest::newRow("a failed statement undoes only itself") << "Sales"
        << QStringList{"BEGIN TRAN", UpdateCity, "UPDATE Customers SET City = 'Rome', Phone = '0123456789012345678901234' WHERE CustomerID = 2", "COMMIT"}
        << all << QStringList{"1|Paris", "2|Mexico D.F.", "3|Dublin", "4|London"}
        << QStringList{"8152 String or binary data would be truncated."};
    QTest::newRow("cascades, computed columns and identities undone") << "HR"
        << QStringList{project.arg("P1"), "BEGIN TRAN", "UPDATE Projects SET Hours = 20", "DELETE FROM Employees",
                       "DELETE FROM Departments WHERE DeptID = 1", "ROLLBACK"}
        << "SELECT d.DeptID, (SELECT COUNT(*) FROM Employees), p.ProjectID, p.Code, p.Hours, p.Cost FROM Departments d "
           "LEFT JOIN Projects p ON p.DeptID = d.DeptID ORDER BY d.DeptID"
        << QStringList{"1|3|100|P1      |10|25.0000", "2|3|NULL|NULL|NULL|NULL"} << QStringList();
    QTest::newRow("identity values are not given back") << "HR"
        << QStringList{"BEGIN TRAN", project.arg("P1"), "ROLLBACK", project.arg("P2")}
        << "SELECT ProjectID, Code FROM Projects" << QStringList{"105|P2      "} << QStringList();
    QTest::newRow("TRUNCATE TABLE undone") << "HR"
        << QStringList{"BEGIN TRAN", "TRUNCATE TABLE hr.[Pay]]Roll's]", "ROLLBACK"}
        << "SELECT COUNT(*) FROM hr.[Pay]]Roll's]" << QStringList{"2"} << QStringList();
    QTest::newRow("no transaction") << "Sales" << QStringList() << tranCount << QStringList{"0"} << QStringList();
    QTest::newRow("begin") << "Sales" << QStringList{"BEGIN TRAN"} << tranCount << QStringList{"1"} << QStringList();
    QTest::newRow("nested") << "Sales" << QStringList{"BEGIN TRAN", "BEGIN TRANSACTION t2"} << tranCount << QStringList{"2"} << QStringList();
    QTest::newRow("commit takes one") << "Sales" << QStringList{"BEGIN TRAN", "BEGIN TRAN", "COMMIT TRAN"} << tranCount << QStringList{"1"} << QStringList();
    QTest::newRow("rollback sets 0") << "Sales" << QStringList{"BEGIN TRAN", "BEGIN TRAN", "ROLLBACK WORK"} << tranCount << QStringList{"0"} << QStringList();
    QTest::newRow("rollback to a savepoint keeps the count") << "Sales"
        << QStringList{"BEGIN TRAN", "BEGIN TRAN", "SAVE TRAN s", "ROLLBACK TRAN s"} << tranCount << QStringList{"2"} << QStringList();
    QTest::newRow("read inside another statement") << "Sales"
        << QStringList{"BEGIN TRAN"} << "SELECT Name FROM Customers WHERE CustomerID = @@TRANCOUNT + 1"
        << QStringList{"Ana Trujillo"} << QStringList();
    QTest::newRow("commit without a transaction") << "Sales" << QStringList{"COMMIT TRANSACTION"} << tranCount << QStringList{"0"} << QStringList{noCommit};
    QTest::newRow("rollback without a transaction") << "Sales" << QStringList{"ROLLBACK TRANSACTION"} << tranCount << QStringList{"0"} << QStringList{noRollback};
    QTest::newRow("a named rollback without a transaction") << "Sales" << QStringList{"ROLLBACK TRAN s"} << tranCount << QStringList{"0"} << QStringList{noRollback};
    QTest::newRow("save without a transaction") << "Sales" << QStringList{"SAVE TRANSACTION s"} << tranCount << QStringList{"0"}
        << QStringList{"628 Cannot issue SAVE TRANSACTION when there is no active transaction."};
    QTest::newRow("rollback of an inner transaction's name") << "Sales"
        << QStringList{"BEGIN TRAN outer1", "BEGIN TRAN inner1", UpdateCity, "ROLLBACK TRAN inner1"}
        << "SELECT City, @@TRANCOUNT FROM Customers WHERE CustomerID = 1" << QStringList{"Paris|2"}
        << QStringList{"6401 Cannot roll back inner1. No transaction or savepoint of that name was found."};
    QTest::newRow("names by their case") << "Sales" << QStringList{"BEGIN TRAN Mine", "ROLLBACK TRAN mine"} << tranCount << QStringList{"1"}
        << QStringList{"6401 Cannot roll back mine. No transaction or savepoint of that name was found."};
    QTest::newRow("one batch with a statement that fails") << "Sales"
        << QStringList{"BEGIN TRAN\r\n" + UpdateCity + "\r\nUPDATE Customers SET Phone = '0123456789012345678901234' WHERE CustomerID = 2\r\nROLLBACK"}
        << "SELECT City, @@TRANCOUNT FROM Customers WHERE CustomerID = 1" << QStringList{"Berlin|0"}
        << QStringList{"8152 String or binary data would be truncated."};
    QTest::newRow("a batch goes on after the error") << "Sales"
        << QStringList{"COMMIT\r\nBEGIN TRAN\r\n" + UpdateCity} << "SELECT City, @@TRANCOUNT FROM Customers WHERE CustomerID = 1"
        << QStringList{"Paris|1"} << QStringList{noCommit};
    // A savepoint rolled back to stays, and can be rolled back to again.
    QTest::newRow("rollback to a savepoint twice") << "Sales"
        << QStringList{"BEGIN TRAN", UpdateCity, "SAVE TRAN s", "UPDATE Customers SET City = 'Rome' WHERE CustomerID = 2",
                       "ROLLBACK TRAN s", "UPDATE Customers SET City = 'Oslo' WHERE CustomerID = 3", "ROLLBACK TRAN s", "COMMIT"}
        << all << QStringList{"1|Paris", "2|Mexico D.F.", "3|Dublin", "4|London"} << QStringList();
    // What a transaction committed no later transaction's rollback undoes.
    QTest::newRow("a commit, then another transaction's rollback") << "Sales"
        << QStringList{"BEGIN TRAN", UpdateCity, "COMMIT", "BEGIN TRAN",
                       "UPDATE Customers SET City = 'Rome' WHERE CustomerID = 2", "ROLLBACK"}
        << all << QStringList{"1|Paris", "2|Mexico D.F.", "3|Dublin", "4|London"} << QStringList();
    // Transaction statements inside EXEC count where the string's statements read @@TRANCOUNT.
    QTest::newRow("begin inside EXEC") << "Sales" << QStringList() << "EXEC ('BEGIN TRAN SELECT @@TRANCOUNT')"
        << QStringList{"1"} << QStringList();
    QTest::newRow("begin inside EXEC in a transaction") << "Sales" << QStringList{"BEGIN TRAN"}
        << "EXEC ('BEGIN TRAN SELECT @@TRANCOUNT')" << QStringList{"2"} << QStringList();
    QTest::newRow("commit inside EXEC") << "Sales" << QStringList{"BEGIN TRAN", "BEGIN TRAN"}
        << "EXEC ('COMMIT SELECT @@TRANCOUNT')" << QStringList{"1"} << QStringList();
    QTest::newRow("a loop's transactions") << "Sales"
        << QStringList{"DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 3 BEGIN BEGIN TRAN SET @i = @i + 1 END"}
        << "SELECT @@TRANCOUNT" << QStringList{"3"} << QStringList();
    // A batch that does not compile changes nothing; a missing table is found missing only when
    // its statement runs.
    QTest::newRow("a later column that is not there") << "Sales"
        << QStringList{UpdateCity + "\r\nSELECT Nope FROM Customers"} << ReadCity << QStringList{"Berlin"}
        << QStringList{"207 Invalid column name 'Nope'."};
    QTest::newRow("a later change of a column that is not there") << "Sales"
        << QStringList{UpdateCity + "\r\nUPDATE Customers SET Nope = 1"} << ReadCity << QStringList{"Berlin"}
        << QStringList{"207 Invalid column name 'Nope'."};
    QTest::newRow("a syntax error in a later block") << "Sales"
        << QStringList{UpdateCity + "\r\nIF @@ROWCOUNT = 1\r\n  UPDATE Customers SET WHERE CustomerID = 2"} << ReadCity
        << QStringList{"Berlin"} << QStringList{"156 Incorrect syntax near the keyword 'WHERE'."};
    QTest::newRow("a later table that is not there") << "Sales"
        << QStringList{UpdateCity + "\r\nSELECT * FROM Nowhere"} << ReadCity << QStringList{"Paris"}
        << QStringList{"208 Invalid object name 'Nowhere'."};
    QTest::newRow("inside EXEC, a string that does not compile") << "Sales"
        << QStringList{"EXEC ('" + QString(UpdateCity).replace("'", "''") + " SELECT Nope FROM Customers')"} << ReadCity
        << QStringList{"Berlin"} << QStringList{"207 Invalid column name 'Nope'."};
    QTest::newRow("a later statement nested too deeply") << "Sales"
        << QStringList{UpdateCity + "\r\nSELECT " + QString("(").repeated(5000) + "1" + QString(")").repeated(5000)}
        << ReadCity << QStringList{"Berlin"}
        << QStringList{"191 Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."};
    QTest::newRow("a later statement past the memory it may take") << "Sales"
        << QStringList{UpdateCity + "\r\nSELECT COUNT(*) FROM Customers WHERE CustomerID IN (" + QString("1, ").repeated(200000) + "2)"}
        << ReadCity << QStringList{"Berlin"} << QStringList{"701 There is insufficient system memory to run this query."};
    // clang-format on
}

void TestSampleTransactions::statements()
{
    QFETCH(QString, database);
    QFETCH(QStringList, statements);
    QFETCH(QString, check);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, errors);
    OdbcTestClient client;
    QVERIFY(connect(client, database));
    QStringList got;
    for (const QString &sql : std::as_const(statements))
        got << errorsOf(client.exec(sql));
    QCOMPARE(got.join(u'\n'), errors.join(u'\n'));
    const OdbcOutcome out = client.exec(check);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(rowsOf(out.results.value(0)), rows);
}

void TestSampleTransactions::leavingClientRollsBack_data()
{
    QTest::addColumn<bool>("logsOut");
    QTest::newRow("it logs out") << true;
    QTest::newRow("its connection drops") << false;
}

// A transaction left open is rolled back when its client goes, whichever way it goes.
void TestSampleTransactions::leavingClientRollsBack()
{
    QFETCH(bool, logsOut);
    if (logsOut) {
        OdbcTestClient client;
        QVERIFY(connect(client));
        QVERIFY(!client.exec(QStringLiteral("BEGIN TRANSACTION")).failed);
        QVERIFY(!client.exec(UpdateCity).failed);
        QCOMPARE(rowsOf(client.exec(ReadCity).results.value(0)), QStringList{"Paris"});
    } else {
        RawClient raw;
        QVERIFY(!logIn(raw, m_server->port(), QStringLiteral("sa"), QStringLiteral("brontal"), "Sales")
                     .isEmpty());
        QVERIFY(raw.send(packet(0x01, utf16(QStringLiteral("BEGIN TRAN ") + UpdateCity))));
        QVERIFY(!raw.readMessage().isEmpty());
        raw.close();
    }
    QVERIFY(m_server->waitForConnectionCount(0, 10000));
    QCOMPARE(rowsOf(read(ReadCity).results.value(0)), QStringList{"Berlin"});
}

void TestSampleTransactions::readerWaitsForTheWriter_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("city");
    QTest::newRow("commit") << "COMMIT TRANSACTION"
                            << "Paris";
    QTest::newRow("rollback") << "ROLLBACK TRANSACTION"
                              << "Berlin";
}

// A statement that needs what another session's transaction holds is answered when that
// transaction ends; sessions that do not touch it are answered meanwhile.
void TestSampleTransactions::readerWaitsForTheWriter()
{
    QFETCH(QString, end);
    QFETCH(QString, city);
    OdbcTestClient writer, reader, other;
    QVERIFY(connect(writer));
    QVERIFY(connect(reader));
    QVERIFY(connect(other));
    QVERIFY(!writer.exec(QStringLiteral("BEGIN TRANSACTION")).failed);
    QVERIFY(!writer.exec(UpdateCity).failed);

    std::atomic<bool> answered{false};
    OdbcOutcome waited;
    std::thread waiting([&] {
        waited = reader.exec(ReadCity);
        answered = true;
    });
    QTest::qWait(300);
    const bool heldBack = !answered;

    // Other tables, another database, a read without locks: answered at once.
    OdbcOutcome products, written, unlocked, hr;
    const bool othersAnswered = finishesWithin(*m_server, 10000, [&] {
        products = other.exec(QStringLiteral("SELECT Title FROM Products WHERE ProductID = 1"));
        written = other.exec(QStringLiteral("UPDATE Products SET Price = 20 WHERE ProductID = 1"));
        unlocked =
            other.exec(QStringLiteral("SELECT City FROM Customers WITH (NOLOCK) WHERE CustomerID = 1"));
        hr = read(QStringLiteral("SELECT COUNT(*) FROM Departments"), QStringLiteral("HR"));
    });
    const bool stillHeldBack = !answered;
    const OdbcOutcome ended = writer.exec(end);
    const bool released = finishesWithin(*m_server, 10000, [&] { waiting.join(); });

    QVERIFY2(heldBack, "the reader was answered while the writer held the table");
    QVERIFY2(othersAnswered, "a session that touches nothing held was kept waiting");
    QVERIFY(stillHeldBack);
    QCOMPARE(rowsOf(products.results.value(0)), QStringList{"Chai"});
    QCOMPARE(written.results.value(0).rowCount, 1);
    QCOMPARE(rowsOf(unlocked.results.value(0)), QStringList{"Paris"}); // what the transaction wrote so far
    QCOMPARE(rowsOf(hr.results.value(0)), QStringList{"2"});
    QVERIFY2(!ended.failed, qPrintable(diagText(ended.diags)));
    QVERIFY2(released, "the reader was not answered when the transaction ended");
    QVERIFY2(!waited.failed, qPrintable(diagText(waited.diags)));
    QCOMPARE(rowsOf(waited.results.value(0)), QStringList{city});
}

// The waiting client's cancel (as its query timeout sends it) ends the wait; the transaction it
// waited for goes on.
void TestSampleTransactions::cancelEndsAWait()
{
    OdbcTestClient writer, reader;
    QVERIFY(connect(writer));
    QVERIFY(connect(reader));
    QVERIFY(!writer.exec(QStringLiteral("BEGIN TRANSACTION")).failed);
    QVERIFY(!writer.exec(UpdateCity).failed);
    OdbcOutcome waited;
    std::thread waiting([&] { waited = reader.exec(ReadCity); });
    QTest::qWait(300);
    reader.cancel();
    const bool stopped = finishesWithin(*m_server, 10000, [&] { waiting.join(); });
    QVERIFY2(stopped, "the cancel did not end the wait");
    QVERIFY2(waited.errorStates().contains(QStringLiteral("HY008")), qPrintable(diagText(waited.diags)));
    QCOMPARE(
        rowsOf(writer.exec(QStringLiteral("SELECT City, @@TRANCOUNT FROM Customers WHERE CustomerID = 1"))
                   .results.value(0)),
        QStringList{"Paris|1"});
    QVERIFY(!writer.exec(QStringLiteral("ROLLBACK TRANSACTION")).failed);
    QCOMPARE(rowsOf(reader.exec(ReadCity).results.value(0)), QStringList{"Berlin"});
}

// Two transactions that wait on each other: the one that undoes less is chosen, gets 1205, its
// transaction is rolled back and its batch ends; the other goes on. The first transaction has
// written two rows and the second one, so the second is the victim whichever closes the cycle.
void TestSampleTransactions::deadlockHasOneVictim()
{
    OdbcTestClient first, second;
    QVERIFY(connect(first));
    QVERIFY(connect(second));
    QVERIFY(!first.exec(QStringLiteral("BEGIN TRAN")).failed);
    QVERIFY(!first.exec(UpdateCity).failed);
    QVERIFY(!first.exec(QStringLiteral("UPDATE Customers SET City = City WHERE CustomerID = 2")).failed);
    QVERIFY(!second.exec(QStringLiteral("BEGIN TRAN")).failed);
    QVERIFY(!second.exec(QStringLiteral("UPDATE Products SET Price = 20 WHERE ProductID = 1")).failed);

    OdbcOutcome firstOut, secondOut;
    std::thread waiting(
        [&] { firstOut = first.exec(QStringLiteral("SELECT Price FROM Products WHERE ProductID = 1")); });
    QTest::qWait(300);
    bool ended = finishesWithin(
        *m_server, 10000, [&] { secondOut = second.exec(ReadCity + QStringLiteral("\r\nSELECT 'after'")); });
    ended = finishesWithin(*m_server, 10000, [&] { waiting.join(); }) && ended;
    QVERIFY2(ended, "the deadlock was not broken");

    QVERIFY2(!firstOut.failed, qPrintable(diagText(firstOut.diags)));
    QVERIFY(secondOut.failed);
    // The victim's process id is the one @@SPID gives its connection.
    const QString spid = rowsOf(second.exec(QStringLiteral("SELECT @@SPID")).results.value(0)).value(0);
    QCOMPARE(errorsOf(secondOut),
             QStringList{QStringLiteral("1205 Transaction (Process ID %1) was deadlocked on lock "
                                        "resources with another process and has been chosen as the "
                                        "deadlock victim. Rerun the transaction.")
                             .arg(spid)});
    QVERIFY(secondOut.results.isEmpty()); // its batch ended there
    QCOMPARE(rowsOf(firstOut.results.value(0)), QStringList{"18.0000"});
    QCOMPARE(rowsOf(second.exec(QStringLiteral("SELECT @@TRANCOUNT")).results.value(0)), QStringList{"0"});
    QVERIFY(!first.exec(QStringLiteral("COMMIT")).failed);
    const QString state = QStringLiteral("SELECT c.City, p.Price FROM Customers c, Products p "
                                         "WHERE c.CustomerID = 1 AND p.ProductID = 1");
    QCOMPARE(rowsOf(read(state).results.value(0)), QStringList{"Paris|18.0000"});
}

void TestSampleTransactions::cancelStopsTheStatement_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("rows");
    // clang-format off
    QTest::newRow("a long read") << QStringList() << Endless << "SELECT @@TRANCOUNT" << QStringList{"0"};
    // Two rows are in before the long part begins: the cancelled statement leaves neither, and
    // its transaction stays open, as on the server.
    QTest::newRow("an insert in a transaction") << QStringList{"BEGIN TRAN"}
        << "INSERT Products (Title, Price, Discontinued) SELECT Name, 1, 0 FROM Customers WHERE CustomerID < 3 OR ("
           + Endless + ") < 0"
        << "SELECT COUNT(*), @@TRANCOUNT FROM Products" << QStringList{"3|1"};
    // A loop runs until its client cancels; what its finished statements changed stays.
    QTest::newRow("an endless loop") << QStringList()
        << "DECLARE @i int\r\nSET @i = 0\r\nWHILE 1 = 1 SET @i = @i + 1" << "SELECT @@TRANCOUNT" << QStringList{"0"};
    QTest::newRow("an endless loop in a transaction") << QStringList{"BEGIN TRAN"}
        << "WHILE 1 = 1 UPDATE Products SET Price = Price + 1 WHERE ProductID = 1"
        << "SELECT CASE WHEN Price > 18 THEN 'changed' END, @@TRANCOUNT FROM Products WHERE ProductID = 1"
        << QStringList{"changed|1"};
    // clang-format on
}

void TestSampleTransactions::cancelStopsTheStatement()
{
    QFETCH(QStringList, before);
    QFETCH(QString, statement);
    QFETCH(QString, check);
    QFETCH(QStringList, rows);
    OdbcTestClient client, other;
    QVERIFY(connect(client));
    QVERIFY(connect(other));
    for (const QString &sql : std::as_const(before))
        QVERIFY(!client.exec(sql).failed);

    OdbcOutcome cancelled;
    std::thread running([&] { cancelled = client.exec(statement); });
    QTest::qWait(300);
    OdbcOutcome meanwhile;
    const bool answered = finishesWithin(*m_server, 10000, [&] { meanwhile = other.exec(ReadCity); });
    client.cancel();
    const bool stopped = finishesWithin(*m_server, 10000, [&] { running.join(); });

    QVERIFY2(answered, "another connection was kept waiting");
    QCOMPARE(rowsOf(meanwhile.results.value(0)), QStringList{"Berlin"});
    QVERIFY2(stopped, "the cancelled statement did not stop");
    QVERIFY(cancelled.failed);
    QVERIFY2(cancelled.errorStates().contains(QStringLiteral("HY008")),
             qPrintable(diagText(cancelled.diags)));
    const OdbcOutcome after = client.exec(check);
    QVERIFY2(!after.failed, qPrintable(diagText(after.diags)));
    QCOMPARE(rowsOf(after.results.value(0)), rows);
}

// A client that goes in the middle of a long statement: the statement stops, and the
// connection's thread with it.
void TestSampleTransactions::leavingClientStopsItsStatement()
{
    OdbcTestClient other;
    QVERIFY(connect(other));
    RawClient raw;
    QVERIFY(
        !logIn(raw, m_server->port(), QStringLiteral("sa"), QStringLiteral("brontal"), "Sales").isEmpty());
    QVERIFY(raw.send(packet(0x01, utf16(Endless))));
    QTest::qWait(300);
    OdbcOutcome meanwhile;
    QVERIFY2(finishesWithin(*m_server, 10000, [&] { meanwhile = other.exec(ReadCity); }),
             "another connection was kept waiting");
    QCOMPARE(rowsOf(meanwhile.results.value(0)), QStringList{"Berlin"});
    QCOMPARE(m_server->connectionCount(), 2);
    raw.close();
    QVERIFY2(m_server->waitForConnectionCount(1, 10000), "the statement of the client that left still runs");
}

void TestSampleTransactions::resultPastTheBoundFails_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("one statement") << "SELECT a.Name, b.Name, c.Name, d.Name FROM Customers a, Customers b, "
                                      "Customers c, Customers d, Customers e, Customers f, Customers g";
    QTest::newRow("a loop's results")
        << "WHILE 1 = 1 SELECT a.Name, b.Name, c.Name FROM Customers a, Customers b, Customers c";
}

// A result that would hold more than a statement may: error 701, and the connection goes on.
void TestSampleTransactions::resultPastTheBoundFails()
{
    QFETCH(QString, sql);
    Limits limits;
    limits.maxReplyBytes = 1024 * 1024;
    m_server->setLimits(limits);
    OdbcTestClient client;
    QVERIFY(connect(client));
    const OdbcOutcome big = client.exec(sql);
    QVERIFY(big.failed);
    QCOMPARE(errorsOf(big), QStringList{"701 There is insufficient system memory to run this query."});
    const OdbcOutcome next = client.exec(QStringLiteral("SELECT COUNT(*) FROM Customers a, Customers b"));
    QVERIFY2(!next.failed, qPrintable(diagText(next.diags)));
    QCOMPARE(rowsOf(next.results.value(0)), QStringList{"16"});
}

BRONTAL_TEST_MAIN(TestSampleTransactions)
#include "tst_sample_transactions.moc"
