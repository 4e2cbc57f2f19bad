// Statements as an administrator types them into a query window, sent through the real driver
// to the sample server: each batch gets the results, row counts and messages SQL Server 2000
// gives it, in its order, with the statements after an error run or not as the server runs
// them.

#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/standin/StandinTestSupport.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace StandinTest;

namespace
{

// What a batch gave, one entry a result: its rows ("a|b" each, joined by "; ") in brackets,
// or the count of rows it changed in parentheses.
QStringList resultsOf(const OdbcOutcome &out)
{
    QStringList results;
    for (const OdbcResult &r : out.results)
        results << (r.hasRows() ? u'[' + rowsOf(r).join(QStringLiteral("; ")) + u']'
                                : QStringLiteral("(%1)").arg(r.rowCount));
    return results;
}

// What one client's batch gave: its first result's rows joined by ";", or its errors.
QString answerOf(const OdbcOutcome &out)
{
    return out.failed ? diagText(out.diags) : rowsOf(out.results.value(0)).join(u';');
}

// Runs each client's work on a thread of its own, all at the same time, and waits for them.
template <typename Work> void atTheSameTime(int clients, Work work)
{
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(work, c);
    for (std::thread &t : threads)
        t.join();
}

} // namespace

class TestSampleStatements : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batches_data();
    void batches();
    void sessionOptions_data();
    void sessionOptions();
    void connectionsAtTheSameTime();
    void eachSessionSeesItsOwnProcess();

private:
    std::unique_ptr<Server> m_server;
};

void TestSampleStatements::init()
{
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(m_server->start());
}

void TestSampleStatements::cleanup()
{
    m_server.reset();
}

// The driver reads no further once the first statement of a batch fails, so a batch that
// shows what runs after an error begins with a statement that succeeds.
void TestSampleStatements::batches_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("messages");
    const QString terminated = QStringLiteral("3621 The statement has been terminated.");
    // clang-format off
    // Errors that end only their statement: the batch goes on.
    QTest::newRow("divide by zero ends its statement") << "Sales" << "SELECT 0\r\nSELECT 1 / 0\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"8134 Divide by zero error encountered."};
    QTest::newRow("an overflow ends its statement") << "Sales" << "SELECT 0\r\nSELECT 2147483647 + 1\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"8115 Arithmetic overflow error converting expression to data type int."};
    QTest::newRow("a procedure that is not there") << "Sales" << "SELECT 0\r\nEXEC NoSuchProcedure\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"2812 Could not find stored procedure 'NoSuchProcedure'."};
    QTest::newRow("a parameter not supplied") << "Sales" << "SELECT 0\r\nEXEC GetCustomerOrders\r\nSELECT 6"
        << QStringList{"[0]", "[6]"}
        << QStringList{"201 Procedure 'GetCustomerOrders' expects parameter '@CustomerID', which was not supplied."};
    QTest::newRow("too many arguments") << "Sales" << "SELECT 0\r\nEXEC GetCustomerOrders 1, 2\r\nSELECT 6"
        << QStringList{"[0]", "[6]"}
        << QStringList{"8144 Procedure or function GetCustomerOrders has too many arguments specified."};
    QTest::newRow("a constraint ends its statement") << "Sales"
        << "SELECT 0\r\nINSERT Orders (CustomerID, Total) VALUES (99, 1)\r\nSELECT 6"
        << QStringList{"[0]", "[6]"}
        << QStringList{"547 INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_Orders_Customers'. The conflict occurred in database 'Sales', table 'Customers', column 'CustomerID'.", terminated};
    // Errors that end the batch.
    QTest::newRow("arguments to a procedure without parameters end the batch") << "Sales"
        << "SELECT 0\r\nEXEC dtsLoadOrders 1\r\nSELECT 6"
        << QStringList{"[0]"} << QStringList{"8146 Procedure dtsLoadOrders has no parameters and arguments were supplied."};
    QTest::newRow("a conversion error ends the batch") << "Sales" << "SELECT 0\r\nSELECT CAST('x' AS int)\r\nSELECT 6"
        << QStringList{"[0]"} << QStringList{"245 Syntax error converting the varchar value 'x' to a column of data type int."};
    QTest::newRow("a table that is not there ends the batch") << "Sales" << "SELECT 0\r\nSELECT * FROM Nope\r\nSELECT 6"
        << QStringList{"[0]"} << QStringList{"208 Invalid object name 'Nope'."};
    // A procedure's body goes on after a statement that fails alone, and returns its status.
    QTest::newRow("a procedure goes on after a constraint's error") << "Sales"
        << "SELECT 0\r\nINSERT Orders (CustomerID, Total) VALUES (1, 1)\r\nDECLARE @r int\r\n"
           "EXEC @r = sales.AddOrder 99, 1\r\nSELECT CASE WHEN @r > 0 THEN 'returned' ELSE 'stopped' END"
        << QStringList{"[0]", "(1)", "[returned]"}
        << QStringList{"547 INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_Orders_Customers'. The conflict occurred in database 'Sales', table 'Customers', column 'CustomerID'.", terminated};
    // INSERT ... DEFAULT VALUES, alone or last in a batch.
    QTest::newRow("DEFAULT VALUES") << "Sales" << "INSERT Customers DEFAULT VALUES"
        << QStringList{}
        << QStringList{"515 Cannot insert the value NULL into column 'Name', table 'Sales.dbo.Customers'; column does not allow nulls. INSERT fails.", terminated};
    QTest::newRow("DEFAULT VALUES last in a batch") << "日本語"
        << "SELECT COUNT(*) FROM [Report.2026]\r\nINSERT INTO dbo.[Report.2026] DEFAULT VALUES"
        << QStringList{"[0]"}
        << QStringList{"515 Cannot insert the value NULL into column 'ID', table '日本語.dbo.Report.2026'; column does not allow nulls. INSERT fails.", terminated};
    // A CASE's ELSE is no block's: the batch runs statement by statement.
    QTest::newRow("a CASE with ELSE among other statements") << "Sales"
        << "SELECT CASE WHEN CustomerID = 1 THEN 'one' ELSE 'other' END FROM Customers WHERE CustomerID < 3\r\nSELECT 2"
        << QStringList{"[one; other]", "[2]"} << QStringList{};
    // A statement may end with a semicolon.
    QTest::newRow("a lone statement with its semicolon") << "Sales" << "SELECT Name FROM Customers WHERE CustomerID = 1;"
        << QStringList{"[Alfreds Futterkiste]"} << QStringList{};
    QTest::newRow("a change with its semicolon") << "Sales" << "UPDATE Customers SET City = City WHERE CustomerID < 3;"
        << QStringList{"(2)"} << QStringList{};
    // SELECT @v = ...: the rows it read are its count, none leave the variable as it was.
    QTest::newRow("SELECT into a variable from no rows") << "Sales"
        << "DECLARE @a int\r\nSET @a = 5\r\nSELECT @a = CustomerID FROM Customers WHERE 1 = 0\r\nSELECT @a, @@ROWCOUNT"
        << QStringList{"(0)", "[5|0]"} << QStringList{};
    QTest::newRow("SELECT into a variable from several rows") << "Sales"
        << "DECLARE @a int\r\nSELECT @a = CustomerID FROM Customers ORDER BY CustomerID\r\nSELECT @a, @@ROWCOUNT"
        << QStringList{"(4)", "[4|4]"} << QStringList{};
    QTest::newRow("an argument named for no parameter") << "Sales" << "SELECT 0\r\nEXEC GetCustomerOrders @Nope = 1\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"8145 @Nope is not a parameter for procedure GetCustomerOrders."};
    // A value that does not convert ends the batch, and no "statement has been terminated" is sent.
    QTest::newRow("a conversion error ends the batch") << "Sales"
        << "SELECT 0\r\nINSERT Orders (CustomerID, Total) VALUES ('x', 1)\r\nSELECT 6"
        << QStringList{"[0]"} << QStringList{"245 Syntax error converting the varchar value 'x' to a column of data type int."};
    // EXEC of a character string: a batch of its own, its pieces joined without a limit.
    QTest::newRow("EXEC of a string") << "Sales" << "EXEC ('SELECT COUNT(*) FROM Customers')" << QStringList{"[4]"} << QStringList{};
    QTest::newRow("EXEC of joined pieces and a variable") << "Sales"
        << "DECLARE @w nvarchar(40)\r\nSET @w = N' WHERE CustomerID < 3'\r\nEXEC (N'SELECT COUNT(*) ' + 'FROM Customers' + @w)"
        << QStringList{"[2]"} << QStringList{};
    QTest::newRow("EXEC as the INSERT writer writes long texts") << "Sales"
        << "DECLARE @cr1 nchar(1), @lf1 nchar(1) SELECT @cr1 = CHAR(13), @lf1 = CHAR(10) "
           "EXEC (N'INSERT INTO [sales].[Customers] ([CustomerID],[Note]) VALUES(7,N''a'+@cr1+@lf1+N'b'')')\r\n"
           "SELECT DATALENGTH(Note), CHARINDEX(CHAR(10), Note) FROM sales.Customers WHERE CustomerID = 7"
        << QStringList{"(1)", "(1)", "[4|3]"} << QStringList{};
    // What does not compile ends the string's batch; the caller's goes on.
    QTest::newRow("EXEC's own variables") << "Sales" << "DECLARE @n int\r\nSET @n = 1\r\nSELECT 0\r\nEXEC ('SELECT @n')\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"137 Must declare the variable '@n'."};
    QTest::newRow("EXEC of a string that does not parse") << "Sales" << "SELECT 0\r\nEXEC ('SELECT FROM')\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"156 Incorrect syntax near the keyword 'FROM'."};
    QTest::newRow("EXEC of a string naming no table") << "Sales" << "SELECT 0\r\nEXEC ('SELECT * FROM Nope')\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"208 Invalid object name 'Nope'."};
    // sp_executesql typed into a batch runs as its RPC does: a batch of its own whose variables
    // are the parameters it declares, their values by position or by name, OUTPUT given back.
    QTest::newRow("sp_executesql in a batch") << "Sales" << "EXEC sp_executesql N'SELECT COUNT(*) FROM Customers'"
        << QStringList{"[4]"} << QStringList{};
    QTest::newRow("sp_executesql with a value by position") << "Sales"
        << "EXEC sp_executesql N'SELECT Name FROM Customers WHERE CustomerID = @id', N'@id int', 3"
        << QStringList{"[O'Brien & Sons]"} << QStringList{};
    QTest::newRow("sp_executesql with values by name and an OUTPUT") << "Sales"
        << "DECLARE @n int\r\nEXEC master.dbo.sp_executesql N'SELECT @c = COUNT(*) FROM Customers WHERE CustomerID > @min',\r\n"
           "  N'@min int, @c int OUTPUT', @min = 1, @c = @n OUTPUT\r\nSELECT @n"
        << QStringList{"(1)", "[3]"} << QStringList{};
    QTest::newRow("sp_executesql has variables of its own") << "Sales"
        << "DECLARE @n int\r\nSET @n = 1\r\nSELECT 0\r\nEXEC sp_executesql N'SELECT @n'\r\nSELECT 6"
        << QStringList{"[0]", "[6]"} << QStringList{"137 Must declare the variable '@n'."};
    QTest::newRow("sp_executesql takes Unicode text") << "Sales" << "SELECT 0\r\nEXEC sp_executesql 'SELECT 1'\r\nSELECT 6"
        << QStringList{"[0]", "[6]"}
        << QStringList{"214 Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'."};
    QTest::newRow("sp_executesql without a parameter's value") << "Sales"
        << "SELECT 0\r\nEXEC sp_executesql N'SELECT @a', N'@a int'\r\nSELECT 6"
        << QStringList{"[0]", "[6]"}
        << QStringList{"8178 Prepared statement '(@a int)SELECT @a' expects parameter @a, which was not supplied."};
    // The control of flow wherever it stands in a batch: IF ... ELSE, WHILE with BREAK and
    // CONTINUE, BEGIN ... END, GOTO; a condition sends nothing.
    QTest::newRow("a loop after DECLARE and SET") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 10 BEGIN SET @i = @i + 1 END\r\nSELECT @i"
        << QStringList{"[10]"} << QStringList{};
    QTest::newRow("a loop with semicolons") << "Sales"
        << "DECLARE @i int;\r\nSET @i = 0;\r\nWHILE @i < 10 BEGIN SET @i = @i + 1; END;\r\nSELECT @i;"
        << QStringList{"[10]"} << QStringList{};
    QTest::newRow("IF and ELSE after a statement") << "Sales"
        << "DECLARE @n int\r\nSELECT @n = COUNT(*) FROM Customers\r\nIF @n > 3\r\n  SELECT 'many'\r\nELSE\r\n  SELECT 'few'"
        << QStringList{"(1)", "[many]"} << QStringList{};
    QTest::newRow("ELSE IF and a block") << "Sales"
        << "IF EXISTS (SELECT * FROM Customers WHERE City = 'Nowhere') PRINT 'there'\r\n"
           "ELSE IF (SELECT COUNT(*) FROM Orders) >= 0\r\nBEGIN\r\n  PRINT 'orders'\r\n  SELECT 1\r\nEND\r\nSELECT 2"
        << QStringList{"[1]", "[2]"} << QStringList{"0 orders"};
    QTest::newRow("BREAK and CONTINUE") << "Sales"
        << "DECLARE @i int, @s int\r\nSELECT @i = 0, @s = 0\r\nWHILE 1 = 1\r\nBEGIN\r\n  SET @i = @i + 1\r\n"
           "  IF @i > 6 BREAK\r\n  IF @i % 2 = 0 CONTINUE\r\n  SET @s = @s + @i\r\nEND\r\nSELECT @i, @s"
        << QStringList{"(1)", "[7|9]"} << QStringList{};
    QTest::newRow("nested loops") << "Sales"
        << "DECLARE @i int, @j int, @n int\r\nSET @n = 0\r\nSET @i = 0\r\nWHILE @i < 3\r\nBEGIN\r\n  SET @i = @i + 1\r\n"
           "  SET @j = 0\r\n  WHILE @j < 4 BEGIN SET @j = @j + 1 IF @j = 2 CONTINUE SET @n = @n + 1 END\r\nEND\r\nSELECT @i, @j, @n"
        << QStringList{"[3|4|9]"} << QStringList{};
    QTest::newRow("GOTO a label") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nagain:\r\nSET @i = @i + 1\r\nIF @i < 3 GOTO again\r\nGOTO done\r\nSELECT 'skipped'\r\ndone:\r\nSELECT @i"
        << QStringList{"[3]"} << QStringList{};
    QTest::newRow("changes in a loop") << "Sales"
        << "DECLARE @id int\r\nSET @id = 0\r\nWHILE @id < 2\r\nBEGIN\r\n  SET @id = @id + 1\r\n"
           "  UPDATE Customers SET City = 'Rome' WHERE CustomerID = @id\r\nEND\r\n"
           "SELECT COUNT(*) FROM Customers WHERE City = 'Rome'"
        << QStringList{"(1)", "(1)", "[2]"} << QStringList{};
    QTest::newRow("a DECLARE in a loop keeps the value") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 3\r\nBEGIN\r\n  DECLARE @n int\r\n  SET @n = ISNULL(@n, 0) + 10\r\n"
           "  SET @i = @i + 1\r\nEND\r\nSELECT @n"
        << QStringList{"[30]"} << QStringList{};
    QTest::newRow("RETURN in a loop ends the batch") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nWHILE 1 = 1\r\nBEGIN\r\n  SET @i = @i + 1\r\n"
           "  IF @i = 3\r\n  BEGIN\r\n    SELECT @i\r\n    RETURN\r\n  END\r\nEND\r\nSELECT 'after'"
        << QStringList{"[3]"} << QStringList{};
    QTest::newRow("a block alone") << "Sales" << "BEGIN\r\n  SELECT 1\r\n  SELECT 2\r\nEND"
        << QStringList{"[1]", "[2]"} << QStringList{};
    QTest::newRow("a condition resets @@ERROR") << "Sales"
        << "SELECT 0\r\nSELECT 1 / 0\r\nIF @@ERROR <> 0 SELECT @@ERROR"
        << QStringList{"[0]", "[0]"} << QStringList{"8134 Divide by zero error encountered."};
    QTest::newRow("an error that ends the batch inside a loop") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nWHILE @i < 5\r\nBEGIN\r\n  SET @i = @i + 1\r\n  SELECT @i\r\n"
           "  IF @i = 2 SELECT CAST('x' AS int)\r\nEND\r\nSELECT 'after'"
        << QStringList{"[1]", "[2]"} << QStringList{"245 Syntax error converting the varchar value 'x' to a column of data type int."};
    QTest::newRow("blocks nested past the parser's depth") << "Sales"
        << QString("BEGIN\r\n").repeated(5000) + "SELECT 1\r\n" + QString("END\r\n").repeated(5000)
        << QStringList{} << QStringList{"191 Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."};
    // Cursors are refused in every form of their declaration.
    QTest::newRow("a cursor") << "Sales" << "DECLARE c CURSOR FOR SELECT Name FROM Customers"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    QTest::newRow("a LOCAL cursor") << "Sales" << "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT Name FROM Customers"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    QTest::newRow("a GLOBAL cursor") << "Sales" << "DECLARE c CURSOR GLOBAL FOR SELECT Name FROM Customers FOR UPDATE OF Name"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    QTest::newRow("a SCROLL cursor") << "Sales" << "DECLARE c SCROLL CURSOR FOR SELECT Name FROM Customers"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    QTest::newRow("an INSENSITIVE cursor") << "Sales" << "DECLARE c INSENSITIVE CURSOR FOR SELECT Name FROM Customers"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    QTest::newRow("a cursor's loop") << "Sales"
        << "DECLARE @n nvarchar(40)\r\nDECLARE c CURSOR LOCAL FOR SELECT Name FROM Customers\r\nOPEN c\r\n"
           "FETCH NEXT FROM c INTO @n\r\nWHILE @@FETCH_STATUS = 0\r\n  FETCH NEXT FROM c INTO @n\r\nCLOSE c\r\nDEALLOCATE c"
        << QStringList{} << QStringList{"50000 DECLARE CURSOR is not supported by the sample server."};
    // A batch that does not compile runs none of its statements; a table that is not there is
    // looked for only when its statement runs.
    QTest::newRow("a later column that is not there") << "Sales" << "SELECT 0\r\nSELECT Nope FROM Customers\r\nSELECT 6"
        << QStringList{} << QStringList{"207 Invalid column name 'Nope'."};
    QTest::newRow("a later variable not declared") << "Sales" << "SELECT 0\r\nSELECT @nope\r\nSELECT 6"
        << QStringList{} << QStringList{"137 Must declare the variable '@nope'."};
    QTest::newRow("a syntax error in a block") << "Sales"
        << "SELECT 0\r\nIF 1 = 1\r\nBEGIN\r\n  SELECT FROM Customers\r\nEND"
        << QStringList{} << QStringList{"156 Incorrect syntax near the keyword 'FROM'."};
    QTest::newRow("a syntax error after a column that is not there") << "Sales"
        << "SELECT 0\r\nSELECT Nope FROM Customers\r\nSELECT FROM Customers"
        << QStringList{} << QStringList{"156 Incorrect syntax near the keyword 'FROM'."};
    QTest::newRow("a later column in a loop") << "Sales"
        << "DECLARE @i int\r\nSET @i = 0\r\nSELECT 0\r\nWHILE @i < 2\r\nBEGIN\r\n  SET @i = @i + 1\r\n  SELECT Nope FROM Orders\r\nEND"
        << QStringList{} << QStringList{"207 Invalid column name 'Nope'."};
    QTest::newRow("a later table that is not there") << "Sales" << "SELECT 0\r\nSELECT Nope FROM Nowhere\r\nSELECT 6"
        << QStringList{"[0]"} << QStringList{"208 Invalid object name 'Nowhere'."};
    // Typed NULLs and binary values as the server compares them.
    QTest::newRow("a NULL cast keeps its type") << "Sales" << "SELECT ISNULL(CAST(NULL AS varchar(2)), 'abcdef')"
        << QStringList{"[ab]"} << QStringList{};
    QTest::newRow("binary values compare padded with zeros") << "Sales"
        << "SELECT CASE WHEN 0x01 = 0x0100 THEN 1 ELSE 0 END, CASE WHEN 0x01 < 0x0101 THEN 1 ELSE 0 END"
        << QStringList{"[1|1]"} << QStringList{};
    // clang-format on
}

void TestSampleStatements::batches()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, results);
    QFETCH(QStringList, messages);
    OdbcTestClient client;
    QVERIFY(client.connect(m_server->odbcConnectionString("sa", "brontal", database)));
    const OdbcOutcome out = client.exec(sql);
    QCOMPARE(messagesOf(out), messages);
    QCOMPARE(resultsOf(out), results);
}

// Session options: what the sample keeps or leaves as the server's default is taken; a setting
// that would change answers in a way the sample does not follow is refused.
void TestSampleStatements::sessionOptions_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal");
    // clang-format off
    QTest::newRow("LOCK_TIMEOUT -1, the default") << "SET LOCK_TIMEOUT -1" << "";
    QTest::newRow("LOCK_TIMEOUT of a millisecond") << "SET LOCK_TIMEOUT 1" << "SET LOCK_TIMEOUT 1";
    QTest::newRow("LOCK_TIMEOUT of a while") << "SET LOCK_TIMEOUT 5000" << "SET LOCK_TIMEOUT 5000";
    QTest::newRow("TEXTSIZE at its top") << "SET TEXTSIZE 2147483647" << "";
    QTest::newRow("TEXTSIZE that cuts text") << "SET TEXTSIZE 10" << "SET TEXTSIZE 10";
    QTest::newRow("SHOWPLAN_TEXT off") << "SET SHOWPLAN_TEXT OFF" << "";
    QTest::newRow("SHOWPLAN_TEXT on") << "SET SHOWPLAN_TEXT ON" << "SET SHOWPLAN_TEXT ON";
    QTest::newRow("DEADLOCK_PRIORITY NORMAL") << "SET DEADLOCK_PRIORITY NORMAL" << "";
    QTest::newRow("DEADLOCK_PRIORITY LOW") << "SET DEADLOCK_PRIORITY LOW" << "SET DEADLOCK_PRIORITY LOW";
    // clang-format on
}

void TestSampleStatements::sessionOptions()
{
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    OdbcTestClient client;
    QVERIFY(client.connect(m_server->odbcConnectionString("sa", "brontal", "Sales")));
    const OdbcOutcome set = client.exec(sql);
    const QStringList refused =
        refusal.isEmpty()
            ? QStringList{}
            : QStringList{QStringLiteral("50000 %1 is not supported by the sample server.").arg(refusal)};
    QCOMPARE(messagesOf(set), refused);
    // The session answers on as before.
    QCOMPARE(rowsOf(client.exec(QStringLiteral("SELECT COUNT(*) FROM Customers")).results.value(0)),
             QStringList{"4"});
}

// Clients that connect while others come and go get their answers, not a complaint that the
// tables could not be opened while another session was writing.
void TestSampleStatements::connectionsAtTheSameTime()
{
    constexpr int Clients = 4, Times = 40;
    std::vector<QStringList> answers(Clients);
    atTheSameTime(Clients, [this, &answers](int c) {
        for (int i = 0; i < Times; ++i) {
            OdbcTestClient client;
            if (!client.connect(m_server->odbcConnectionString("sa", "brontal", "Sales"))) {
                answers[c] << QStringLiteral("no connection");
                continue;
            }
            answers[c] << answerOf(client.exec(QStringLiteral("SELECT COUNT(*) FROM Customers")));
        }
    });
    for (const QStringList &a : answers)
        QCOMPARE(a, QStringList(Times, QStringLiteral("4")));
}

// master..sysprocesses holds the asking session's own process, @@SPID, however many sessions
// read it at the same time.
void TestSampleStatements::eachSessionSeesItsOwnProcess()
{
    constexpr int Clients = 3, Times = 30;
    std::vector<QStringList> answers(Clients);
    atTheSameTime(Clients, [this, &answers](int c) {
        OdbcTestClient client;
        if (!client.connect(m_server->odbcConnectionString("sa", "brontal", "Sales"))) {
            answers[c] << QStringLiteral("no connection");
            return;
        }
        for (int i = 0; i < Times; ++i)
            answers[c] << answerOf(
                client.exec(QStringLiteral("SELECT COUNT(*) FROM master..sysprocesses WHERE spid = @@SPID")));
    });
    for (const QStringList &a : answers)
        QCOMPARE(a, QStringList(Times, QStringLiteral("1")));
}

BRONTAL_TEST_MAIN(TestSampleStatements)
#include "tst_sample_statements.moc"
