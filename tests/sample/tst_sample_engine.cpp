// Ordinary SQL on the sample tables through the real driver: what no catalogue rule answers
// runs in the sample's engine, with the server's name resolution, column types, row counts,
// messages and errors, and what it changes stays for the server's life.

#include "bench/ProcStatus.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/standin/StandinTestSupport.h"

#include <QTest>

using namespace StandinTest;

namespace
{

// The tests that hold a client of their own and run() both build their connection string here, so
// that a session opened either way differs only in login, password and database.
QString connectionString(const Server &server, const QString &login, const QString &password,
                         const QString &database)
{
    return server.odbcConnectionString(login, password, database);
}

} // namespace

// Checks a sample server end to end through ODBC: a test sends SQL text and compares the rows,
// column descriptions, row counts and messages that come back. Qt Test calls init() before and
// cleanup() after each row of test data, so each row has a server of its own and may change its
// tables freely. Single statements go through run(), which opens a session per call; tests that
// depend on session state or on a series of statements hold an OdbcTestClient instead. Slots
// ending in _data fill the table that the slot of the same name fetches by column name.
class TestSampleEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds init and cleanup by these exact names among the private slots and runs them
    // around each data row; under another name they would count as tests and no server would be
    // started for the others.
    void init();
    void cleanup();
    // The suffix ties this slot to selects(): Qt Test runs it first and then calls selects() once
    // for each row it added. A pair must be renamed together, or the test runs without its data.
    void selects_data();
    void selects();
    void columnTypesAreTheCatalogue();
    void batchOfTwoSelectsAndPrint();
    void updateIsReadBack();
    void insertTakesTheIdentityAndDeleteRemoves();
    void namesResolveAsTheServerDoes();
    void errors_data();
    void errors();
    void noCountDropsTheRowCount();
    void answers_data();
    void answers();
    void moneyTypedIsReadBackExactly();
    void dateArithmeticIsInDays();
    void proceduresRunAsTheCatalogueHasThem();
    void hostileStatementsLeaveTheServerAnswering_data();
    void hostileStatementsLeaveTheServerAnswering();
    void systemTables_data();
    void systemTables();
    void systemTableErrors_data();
    void systemTableErrors();
    void systemTablesFollowTheServer();
    void informationSchemaColumns_data();
    void informationSchemaColumns();

private:
    // The defaults are the administrator in Sales, so a test names a login or a database just
    // where the answer depends on it.
    OdbcOutcome run(const QString &sql, const QString &login = QStringLiteral("sa"),
                    const QString &database = QStringLiteral("Sales"));

    // Owned by the test object and replaced by init(). Code that connects must read the pointer at
    // the time of the call, since updateIsReadBack() swaps the server halfway through.
    std::unique_ptr<Server> m_server;
};

void TestSampleEngine::init()
{
    // The new server is constructed before the assignment destroys the old one, if there is one,
    // and the old one is gone before start() is called. This order matters when init() is called
    // from inside a test.
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    // When Qt Test calls init(), a failure here keeps the test function from running. When a test
    // calls it directly, the failure is recorded but QVERIFY returns from init() alone, and the
    // test goes on.
    QVERIFY(m_server->start());
}

void TestSampleEngine::cleanup()
{
    // This runs after a failed check too, so what one row inserted, updated or killed is gone
    // before the next row starts.
    m_server.reset();
}

// Runs one batch in a session of its own. The client is a local, so variables and SET options do
// not carry over to the next call, and what a later call reads back must have come from the
// server. If the connection fails, the caller gets a default-constructed outcome without the
// connection's diagnostics.
OdbcOutcome TestSampleEngine::run(const QString &sql, const QString &login, const QString &database)
{
    OdbcTestClient client;
    // The administrator has a password of its own; for other logins the login name doubles as the
    // password, so a login used with run() must be set up that way in the scenario.
    const QString password = login == u"sa" ? QStringLiteral("brontal") : login;
    if (!client.connect(connectionString(*m_server, login, password, database)))
        return {};
    return client.exec(sql);
}

// Each row is a database, a batch and the rows expected from it, written as one string per row
// with "|" between the cells and NULL for a null cell. The order of the strings counts, hence the
// ORDER BY where more than one row can come back.
void TestSampleEngine::selects_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    // clang-format off
    QTest::newRow("the first thing a newcomer types") << "Sales" << "SELECT * FROM Customers"
        << QStringList{"1|Alfreds Futterkiste|Berlin|Germany|030-0074321", "2|Ana Trujillo|Mexico D.F.|Mexico|NULL",
                       "3|O'Brien & Sons|Dublin|Ireland|+353 1 555 0101", "4|Around the Horn|London|UK|NULL"};
    // The lower-case 'uk' must drop the customer stored as UK, which it does only if the
    // comparison ignores case. Customers 2, 3 and 4 pass the second condition, 4 falls to the
    // first, and the descending order puts O'Brien before Ana.
    QTest::newRow("WHERE and ORDER BY on unbracketed names") << "Sales"
        << "select Name, City from Customers where Country <> 'uk' and CustomerID > 1 order by Name desc"
        << QStringList{"O'Brien & Sons|Dublin", "Ana Trujillo|Mexico D.F."};
    // Sorting has to come before the cut: the three prices are 18, 19 and 10, so the two highest
    // are kept in descending order. Money is written with four decimals.
    QTest::newRow("TOP") << "Sales" << "SELECT TOP 2 Title, Price FROM dbo.Products ORDER BY Price DESC"
        << QStringList{"Chang|19.0000", "Chai|18.0000"};
    QTest::newRow("owner and brackets") << "Sales" << "SELECT [Title] FROM [dbo].[Products] WHERE [ProductID] = 3"
        << QStringList{"Aniseed Syrup"};
    // Aniseed Syrup sorts before Chai, so a minimum of Chai also shows that the condition removed
    // it before the aggregate ran. That leaves two of the three products.
    QTest::newRow("aggregates") << "Sales" << "SELECT COUNT(*), MIN(Title) FROM Products WHERE Discontinued = 0"
        << QStringList{"2|Chai"};
    // An aggregate without GROUP BY gives one row even when its input is empty, so the expected
    // list holds "0" and is not itself empty.
    QTest::newRow("a join through the view") << "Sales" << "SELECT COUNT(*) FROM vCustomerOrders" << QStringList{"0"};
    // The employee's name mixes Latin and Japanese characters, so the row also checks that Unicode
    // text survives the way from the server through the driver.
    QTest::newRow("join and alias") << "HR"
        << "SELECT e.FullName, d.Title FROM Employees e JOIN Departments d ON d.DeptID = e.DeptID WHERE d.DeptID = 2"
        << QStringList{"Jürgen 日本|Stores"};
    // All four names begin with A or O, so the whole table comes back in order of name. If the
    // brackets were taken as ordinary characters, nothing would match. ORDER BY 1 refers to the
    // first column of the select list.
    QTest::newRow("LIKE with a set") << "Sales" << "SELECT Name FROM Customers WHERE Name LIKE '[AO]%' ORDER BY 1"
        << QStringList{"Alfreds Futterkiste", "Ana Trujillo", "Around the Horn", "O'Brien & Sons"};
    // In a select list, a name followed by = gives the value a column name and is no comparison.
    // LEN('London') is 6.
    QTest::newRow("alias = value, a table-qualified column") << "Sales"
        << "SELECT Who = Customers.Name, LEN(City) AS n FROM Customers WHERE CustomerID = 4"
        << QStringList{"Around the Horn|6"};
    // Database, table and literal are all outside Latin-1. The source text is read as UTF-8, and
    // the N prefix keeps the literal Unicode on the server.
    QTest::newRow("national literal") << "日本語" << "SELECT COUNT(*) FROM 日本語 WHERE Note = N'日本'" << QStringList{"0"};
    // Inside brackets a doubled closing bracket stands for one, so the column is Name]x and the
    // table Pay]Roll's. The apostrophe needs no doubling there because the name is not in quotes.
    QTest::newRow("an awkward name") << "HR" << "SELECT [Name]]x] FROM hr.[Pay]]Roll's] WHERE ID = 1"
        << QStringList{"Ann ]Lee"};
    // The same + adds numbers and joins strings, chosen by the operand types. With no table, one
    // row comes back.
    QTest::newRow("no table at all") << "master" << "SELECT 1 + 1, 'a' + 'b'" << QStringList{"2|ab"};
    // Operators of equal rank group from the left, so the value is (CustomerID + CustomerID) + 1
    // and its first step is the grouped expression. Customers 1 to 4 give 3, 5, 7 and 9. The
    // reverse case, where the grouped expression is no such step, is in errors_data().
    QTest::newRow("a GROUP BY expression that is the first steps of a longer one") << "Sales"
        << "SELECT CustomerID + CustomerID + 1, COUNT(*) FROM Customers GROUP BY CustomerID + CustomerID ORDER BY 1"
        << QStringList{"3|1", "5|1", "7|1", "9|1"};
    // No rows, asked for the columns' sake, of a table, a system table, a view of the information
    // schema or a table with awkward names.
    QTest::newRow("no rows of a table") << "Sales" << "SELECT * FROM Customers WHERE 1 = 0" << QStringList{};
    QTest::newRow("no rows of a system table") << "Sales" << "SELECT * FROM sysobjects WHERE 1 = 0" << QStringList{};
    QTest::newRow("no rows of a view of the information schema") << "Sales"
        << "SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE 1 = 0" << QStringList{};
    QTest::newRow("no rows of an awkward name") << "HR" << "SELECT * FROM hr.[Pay]]Roll's] WHERE 1 = 0" << QStringList{};
    // The counterpart in errors_data() has the blank in front, where it does make a different
    // name.
    QTest::newRow("a trailing blank in brackets does not count") << "Sales" << "SELECT COUNT(*) FROM [dbo].[Customers ]" << QStringList{"4"};
    // clang-format on
}

// Requires exactly one result and no entry among the server's unmatched calls. errors() expects
// one such entry for a statement that fails, so an empty list here shows that the server counted
// the statement as answered.
void TestSampleEngine::selects()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    const OdbcOutcome out = run(sql, QStringLiteral("sa"), database);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    // This check returns from the test when it fails, so first() below is not reached with an
    // empty list.
    QCOMPARE(out.results.size(), 1);
    QCOMPARE(rowsOf(out.results.first()), rows);
    QVERIFY(m_server->unmatchedCalls().isEmpty());
}

// Column descriptions have to come from the declared types and not from the values: the grouped
// query may have no rows at all, and its four columns must still be described in full.
void TestSampleEngine::columnTypesAreTheCatalogue()
{
    const OdbcOutcome out = run(QStringLiteral(
        "SELECT OrderID, OrderDate, Total, COUNT(*) AS n FROM Orders GROUP BY OrderID, OrderDate, Total"));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    const QList<OdbcColumn> columns = out.results.value(0).columns;
    // Guards the indexing below, because operator[] on a list needs an index within its size.
    QCOMPARE(columns.size(), 4);
    QCOMPARE(columns[0].sqlType, SQL_INTEGER);
    QCOMPARE(columns[1].sqlType, SQL_TYPE_TIMESTAMP);
    QCOMPARE(columns[2].sqlType, SQL_DECIMAL); // money: the driver describes it as decimal(19,4)
    QCOMPARE(columns[2].scale, 4);
    QCOMPARE(columns[3].name, QStringLiteral("n"));
    QCOMPARE(columns[3].sqlType, SQL_INTEGER);

    // A column of a user-defined type is described by its base type. The LEFT JOIN makes Code
    // nullable in the result, which must not alter its type.
    const OdbcOutcome text =
        run(QStringLiteral(
                "SELECT d.Title, p.Code FROM Departments d LEFT JOIN Projects p ON p.DeptID = d.DeptID"),
            QStringLiteral("sa"), QStringLiteral("HR"));
    QVERIFY2(!text.failed, qPrintable(diagText(text.diags)));
    QCOMPARE(text.results.value(0).columns.value(0).sqlType, SQL_WVARCHAR); // a domain of nvarchar(50)
    // The driver gives the size in characters, not in the 100 bytes that nvarchar(50) takes.
    QCOMPARE(text.results.value(0).columns.value(0).size, 50u);
    // Code has a fixed width, so it is described as SQL_WCHAR where the variable-width Title is
    // SQL_WVARCHAR.
    QCOMPARE(text.results.value(0).columns.value(1).sqlType, SQL_WCHAR);
}

void TestSampleEngine::batchOfTwoSelectsAndPrint()
{
    // Nothing but line ends separates the three statements, so the server has to find where one
    // stops and the next begins.
    const OdbcOutcome out = run(QStringLiteral("SELECT Name FROM Customers WHERE CustomerID = 1\r\nPRINT "
                                               "'between'\r\nSELECT COUNT(*) FROM Products"));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    // PRINT adds a message but no result, so the two SELECTs are neighbours at index 0 and 1.
    QCOMPARE(out.results.size(), 2);
    QCOMPARE(rowsOf(out.results[0]), QStringList{"Alfreds Futterkiste"});
    QCOMPARE(rowsOf(out.results[1]), QStringList{"3"});
    // An expression without an alias has no column name. It must come back empty, not as the text
    // of the expression.
    QCOMPARE(out.results[1].columns.value(0).name, QString());
    // Messages are compared as number and text; PRINT text carries the number 0.
    QVERIFY(messagesOf(out).contains(QStringLiteral("0 between")));
}

void TestSampleEngine::updateIsReadBack()
{
    const OdbcOutcome update =
        run(QStringLiteral("UPDATE Customers SET City = N'Paris', Phone = NULL WHERE CustomerID = 1"));
    QVERIFY2(!update.failed, qPrintable(diagText(update.diags)));
    // An UPDATE gives a result without columns whose rowCount is the number of rows changed; one
    // customer has this key.
    QCOMPARE(update.results.value(0).rowCount, 1);
    // Another connection, another login, reads what the first wrote.
    const OdbcOutcome read = run(QStringLiteral("SELECT City, Phone FROM dbo.Customers WHERE CustomerID = 1"),
                                 QStringLiteral("sales"));
    // The owner is spelled out in the query because the login sales has a Customers table of its
    // own, which the bare name would find. See namesResolveAsTheServerDoes().
    QCOMPARE(rowsOf(read.results.value(0)), QStringList{"Paris|NULL"});
    // A fresh server starts from the catalogue again.
    init();
    // run() reads m_server at each call, so this connects to the server that init() has just put
    // there. Berlin, and not Paris, shows that the earlier change lived in the old server and not
    // in shared data.
    QCOMPARE(rowsOf(run(QStringLiteral("SELECT City FROM Customers WHERE CustomerID = 1")).results.value(0)),
             QStringList{"Berlin"});
}

// Follows one table through two inserts and a delete in a single session. @@IDENTITY belongs to
// the session, so the INSERT and the SELECT that asks for it must not be split between two run()
// calls.
void TestSampleEngine::insertTakesTheIdentityAndDeleteRemoves()
{
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "HR")));
    // The batch gives two results: index 0 is the INSERT with its row count, index 1 the SELECT.
    // ProjectID, Cost and Budget are left out of the INSERT, so the server has to supply all
    // three: 100 from the identity, 10 * 2.5 = 25.0000 from the computation, and 0.00 for Budget.
    const OdbcOutcome insert = client.exec(
        QStringLiteral("INSERT Projects (DeptID, Code, Hours, Rate) VALUES (1, N'P1', 10, 2.5)\r\n"
                       "SELECT @@IDENTITY, Cost, Budget FROM Projects WHERE Code = 'P1'"));
    QVERIFY2(!insert.failed, qPrintable(diagText(insert.diags)));
    QCOMPARE(insert.results.value(0).rowCount, 1);
    // The identity starts at its seed and the computed column computes.
    QCOMPARE(rowsOf(insert.results.value(1)), QStringList{"100|25.0000|0.00"});
    // A second row is needed to see the identity's step. The keys read back below are 100 and 105,
    // so the step is 5, not 1.
    QCOMPARE(
        client.exec(QStringLiteral("INSERT INTO Projects (DeptID, Code, Hours, Rate) VALUES (2, 'P2', 1, 1)"))
            .results.value(0)
            .rowCount,
        1);
    // The parentheses around the expected list are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces. Lists with one element do without
    // them.
    QCOMPARE(rowsOf(client.exec(QStringLiteral("SELECT ProjectID FROM Projects ORDER BY ProjectID"))
                        .results.value(0)),
             (QStringList{"100", "105"}));
    // Transact-SQL allows DELETE without FROM. Of the two projects one belongs to department 1, so
    // the count is 1 and the other must remain.
    const OdbcOutcome remove = client.exec(QStringLiteral("DELETE Projects WHERE DeptID = 1"));
    QCOMPARE(remove.results.value(0).rowCount, 1);
    QCOMPARE(rowsOf(client.exec(QStringLiteral("SELECT DeptID FROM Projects")).results.value(0)),
             QStringList{"2"});
}

// The same bare name leads to different tables depending on who asks. The row counts tell them
// apart: the table owned by sales is empty and the one owned by dbo has four rows.
void TestSampleEngine::namesResolveAsTheServerDoes()
{
    // The login's user's table first, then dbo's.
    const OdbcOutcome mine = run(QStringLiteral("SELECT COUNT(*) FROM Customers"), QStringLiteral("sales"));
    QCOMPARE(rowsOf(mine.results.value(0)), QStringList{"0"}); // sales.Customers
    const OdbcOutcome dbo = run(QStringLiteral("SELECT COUNT(*) FROM Customers"), QStringLiteral("sa"));
    QCOMPARE(rowsOf(dbo.results.value(0)), QStringList{"4"});
    // A name with database and owner leaves nothing to look up, so the login's own table no longer
    // gets in the way.
    const OdbcOutcome other =
        run(QStringLiteral("SELECT COUNT(*) FROM Sales.dbo.Customers"), QStringLiteral("sales"));
    QCOMPARE(rowsOf(other.results.value(0)), QStringList{"4"});
    // Another user's object is not found by its name alone.
    const OdbcOutcome view = run(QStringLiteral("SELECT * FROM OpenOrders"), QStringLiteral("sa"));
    // The view exists but belongs to sales. The search covers the asking user and dbo, so even the
    // administrator gets error 208 for the bare name.
    QCOMPARE(messagesOf(view), QStringList{"208 Invalid object name 'OpenOrders'."});
}

// Each row gives the messages expected, as "number text", in full and in order. The wording is
// part of the contract, including whether a name appears as table, owner.table or
// database.owner.table.
void TestSampleEngine::errors_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("errors");
    // clang-format off
    QTest::newRow("no such table") << "Sales" << "SELECT * FROM Nope" << QStringList{"208 Invalid object name 'Nope'."};
    // The message gives the name without its brackets, so the blank that made the lookup fail is
    // visible after the dot.
    QTest::newRow("a leading blank in brackets is part of the name") << "Sales" << "SELECT * FROM [dbo].[ Customers]" << QStringList{"208 Invalid object name 'dbo. Customers'."};
    // An owner that is written out is binding. Products exists under dbo, but a name that asks for
    // sales does not fall back to it.
    QTest::newRow("no such owner's table") << "Sales" << "UPDATE [sales].[Products] SET Price = 1" << QStringList{"208 Invalid object name 'sales.Products'."};
    QTest::newRow("no such column") << "Sales" << "SELECT Nope FROM Customers" << QStringList{"207 Invalid column name 'Nope'."};
    // The sample already has a product called Chai. The missing ProductID is no error, since the
    // identity fills it in.
    QTest::newRow("duplicate key") << "Sales" << "INSERT Products (Title, Price) VALUES ('Chai', 1)"
        << QStringList{"2627 Violation of UNIQUE KEY constraint 'UQ_Products_Title'. Cannot insert duplicate key in object 'Products'."};
    // Name is left out, has no default and does not allow NULL. The message names the table with
    // its database and owner, unlike the other constraint messages here.
    QTest::newRow("null into not null") << "Sales" << "INSERT INTO Customers (City) VALUES ('Oslo')"
        << QStringList{"515 Cannot insert the value NULL into column 'Name', table 'Sales.dbo.Customers'; column does not allow nulls. INSERT fails."};
    // City holds 40 characters, so 41 is one too many. Storing into a column fails on overlong
    // text, whereas assigning to a variable cuts it silently; answers_data() has that case.
    QTest::newRow("too long") << "Sales" << "UPDATE Customers SET City = REPLICATE('x', 41) WHERE CustomerID = 1"
        << QStringList{"8152 String or binary data would be truncated."};
    // The -1 breaks the constraint on Hours. For a check, the conflict is reported in the table
    // being written.
    QTest::newRow("check") << "HR" << "INSERT Projects (DeptID, Code, Hours, Rate) VALUES (1, 'X', -1, 1)"
        << QStringList{"547 INSERT statement conflicted with COLUMN CHECK constraint 'CK_Projects_Hours'. The conflict occurred in database 'HR', table 'Projects', column 'Hours'."};
    // DIFFERENCE is a real function of the server, so it is refused with 50000 as not supported.
    // An unknown name would get error 195 instead, as the engine's own functions do in
    // answers_data().
    QTest::newRow("a function of the server's the sample does not run") << "Sales" << "SELECT DIFFERENCE(Name, 'x') FROM Customers"
        << QStringList{"50000 The function DIFFERENCE is not supported by the sample server."};
    // For a foreign key, the message names the referenced table and column, Customers.CustomerID,
    // and not the Orders table that was being written.
    QTest::newRow("foreign key") << "Sales" << "INSERT Orders (CustomerID, Total) VALUES (99, 1)"
        << QStringList{"547 INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'FK_Orders_Customers'. The conflict occurred in database 'Sales', table 'Customers', column 'CustomerID'."};
    // The column list itself is what is wrong: naming the identity column is refused unless the
    // session has turned IDENTITY_INSERT on for that table.
    QTest::newRow("identity by hand") << "Sales" << "INSERT Customers (CustomerID, Name) VALUES (9, 'x')"
        << QStringList{"544 Cannot insert explicit value for identity column in table 'Customers' when IDENTITY_INSERT is set to OFF."};
    QTest::newRow("computed column") << "HR" << "UPDATE Projects SET Cost = 1"
        << QStringList{"271 Column 'Cost' cannot be modified because it is a computed column."};
    // The first word after FROM is the table and the second a valid alias, so the error belongs to
    // the third.
    QTest::newRow("syntax the engine finds") << "Sales" << "SELECT Name FROM Customers Customers Customers"
        << QStringList{"170 Line 1: Incorrect syntax near 'Customers'."};
    QTest::newRow("a statement the sample does not run") << "Sales" << "WAITFOR DELAY '00:00:01'"
        << QStringList{"50000 WAITFOR is not supported by the sample server."};
    // A procedure name that nothing knows gets the server's own error 2812. A known system
    // procedure that the sample does not answer is refused with 50000 instead; see sp_who in
    // answers_data().
    QTest::newRow("a procedure nobody knows") << "Sales" << "EXEC sp_nosuch 1"
        << QStringList{"2812 Could not find stored procedure 'sp_nosuch'."};
    // The value is (CustomerID + 1) + CustomerID. It always equals the grouped expression plus 1,
    // but the server compares expressions by their steps and not by arithmetic, so CustomerID
    // counts as ungrouped.
    QTest::newRow("a GROUP BY expression that is no first steps of the value") << "Sales"
        << "SELECT CustomerID + 1 + CustomerID FROM Customers GROUP BY CustomerID + CustomerID"
        << QStringList{"8120 Column 'Customers.CustomerID' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause."};
    // The sum is worked out from the left: 2147483647 + 1 already leaves the int range, although
    // the final value would fit. Rearranging the constants would hide the error.
    QTest::newRow("a run of operators whose first step overflows") << "Sales" << "SELECT 2147483647 + 1 - 1"
        << QStringList{"8115 Arithmetic overflow error converting expression to data type int."};
    // clang-format on
}

// The error each statement gets (the driver does not pass on the "statement has been
// terminated" that follows some of them).
void TestSampleEngine::errors()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, errors);
    const OdbcOutcome out = run(sql, QStringLiteral("sa"), database);
    QStringList got = messagesOf(out);
    // Taken out so that the expected lists need to name just the error itself, whether or not this
    // notice arrives with it.
    got.removeAll(QStringLiteral("3621 The statement has been terminated."));
    QCOMPARE(got, errors);
    // The failed flag and the messages must agree: a statement that reports an error may not look
    // like a success to the caller.
    QCOMPARE(out.failed, !errors.isEmpty());
    // A statement that ends in an error is recorded once by the server as unmatched, whether the
    // error is the server's own or a refusal by the sample.
    QCOMPARE(m_server->unmatchedCalls().size(), errors.isEmpty() ? 0 : 1);
}

// NOCOUNT is a session option, so the three statements share one client; through run() the SET
// would be lost before the UPDATE that depends on it.
void TestSampleEngine::noCountDropsTheRowCount()
{
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "Sales")));
    // Setting a column to its own value still counts as a change, so all four customers are
    // counted.
    QCOMPARE(client.exec(QStringLiteral("UPDATE Customers SET City = City")).results.value(0).rowCount, 4);
    QVERIFY(!client.exec(QStringLiteral("SET NOCOUNT ON")).failed);
    const OdbcOutcome quiet = client.exec(QStringLiteral("UPDATE Customers SET City = City"));
    QVERIFY2(!quiet.failed, qPrintable(diagText(quiet.diags)));
    // The value -1 is how ODBC says that no row count is available. It differs from 0, which would
    // mean that no row was changed.
    QCOMPARE(quiet.results.value(0).rowCount, -1);
}

// Statements and the answers SQL Server 2000 gives them: the rows (cells joined by "|"), or
// the errors ("number message"). Every class of value rule the sample keeps: exact money and
// decimals, conversions and their errors, type precedence, aggregates, dates, lengths, text
// functions under the sample's case-insensitive collation, LIKE with ESCAPE, and what only the
// embedded engine knows, which a server does not.
void TestSampleEngine::answers_data()
{
    // A row fills either rows or errors and leaves the other empty; an empty errors list is what
    // tells answers() to compare rows.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("errors");
    // The pattern of the sample's own refusals. The rows put in the statement as it appears in the
    // message, so a SET option is quoted with its value.
    const QString refused = QStringLiteral("50000 %1 is not supported by the sample server.");
    // clang-format off
    // Exact numbers.
    QTest::newRow("decimal rounded to its scale") << "Sales" << "SELECT CAST(3.14159 AS decimal(5,2))" << QStringList{"3.14"} << QStringList{};
    // The literal 2.567 has three decimals and ROUND keeps its type, so the value is rounded to
    // two places but still written with three: 2.570.
    QTest::newRow("ROUND keeps the type") << "Sales" << "SELECT ROUND(2.567, 2)" << QStringList{"2.570"} << QStringList{};
    // Eighteen significant digits are more than a double can hold reliably, so a detour through
    // floating point would show in the last places.
    QTest::newRow("money, every digit") << "Sales" << "SELECT CAST(12345678901234.5678 AS money)" << QStringList{"12345678901234.5678"} << QStringList{};
    // Money is a 64-bit count of ten-thousandths, so the largest value is 9223372036854775807 of
    // them. The next row is exactly one step higher and must overflow.
    QTest::newRow("money at its top") << "Sales" << "SELECT CAST(922337203685477.5807 AS money)" << QStringList{"922337203685477.5807"} << QStringList{};
    QTest::newRow("money past its top") << "Sales" << "SELECT CAST(922337203685477.5808 AS money)"
        << QStringList{} << QStringList{"8115 Arithmetic overflow error converting expression to data type money."};
    // Twenty-eight digits before the point and ten after it use the full precision of 38, which is
    // beyond any 64-bit integer or double.
    QTest::newRow("decimal(38,10)") << "Sales" << "SELECT CAST(1234567890123456789012345678.1234567891 AS decimal(38,10))"
        << QStringList{"1234567890123456789012345678.1234567891"} << QStringList{};
    // The result stays at money's four decimals, and the digits after 0.3333 are dropped.
    QTest::newRow("money divided stays money") << "Sales" << "SELECT $1 / $3" << QStringList{"0.3333"} << QStringList{};
    // The three prices are 18, 19 and 10; the sum keeps money's four decimals.
    QTest::newRow("SUM of money") << "Sales" << "SELECT SUM(Price) FROM Products" << QStringList{"47.0000"} << QStringList{};
    // Type precedence and conversion errors.
    QTest::newRow("text + number is a number") << "Sales" << "SELECT '5' + 5" << QStringList{"10"} << QStringList{};
    // A number outranks text, so + is an addition here and the text has to become an int. It does
    // not fall back to joining the two as strings.
    QTest::newRow("text that is no number") << "Sales" << "SELECT 'a' + 1"
        << QStringList{} << QStringList{"245 Syntax error converting the varchar value 'a' to a column of data type int."};
    // The column of a UNION has one type for all its parts. An int outranks varchar, so it is 'x'
    // that gets converted, and fails, rather than 1 becoming text.
    QTest::newRow("UNION takes the higher type") << "Sales" << "SELECT 1 UNION ALL SELECT 'x'"
        << QStringList{} << QStringList{"245 Syntax error converting the varchar value 'x' to a column of data type int."};
    QTest::newRow("CAST of text to int") << "Sales" << "SELECT CAST('x' AS int)"
        << QStringList{} << QStringList{"245 Syntax error converting the varchar value 'x' to a column of data type int."};
    QTest::newRow("int overflow") << "Sales" << "SELECT 2147483647 + 1"
        << QStringList{} << QStringList{"8115 Arithmetic overflow error converting expression to data type int."};
    QTest::newRow("divide by zero") << "Sales" << "SELECT 1 / 0" << QStringList{} << QStringList{"8134 Divide by zero error encountered."};
    // Integer division cuts towards zero: -7 / 2 is -3, where rounding down would give -4.
    QTest::newRow("int divided is int") << "Sales" << "SELECT 7 / 2, 7 % 2, -7 / 2" << QStringList{"3|1|-3"} << QStringList{};
    // Aggregates, lengths, dates, text functions.
    QTest::newRow("AVG of int is int") << "Sales" << "SELECT AVG(CustomerID) FROM Customers" << QStringList{"2"} << QStringList{};
    // DATALENGTH counts bytes, two per Unicode character, so N'ab' gives 4. LEN counts characters
    // and ignores trailing blanks, so 'ab  ' gives 2.
    QTest::newRow("DATALENGTH of Unicode") << "Sales" << "SELECT DATALENGTH(N'ab'), LEN('ab  ')" << QStringList{"4|2"} << QStringList{};
    QTest::newRow("DATEADD") << "Sales" << "SELECT DATEADD(day, 1, '20010203')" << QStringList{"2001-02-04 00:00:00.000"} << QStringList{};
    // DATEDIFF counts the boundaries crossed, not elapsed time. The dates are one day apart, but a
    // month boundary lies between them, so the answer is 1.
    QTest::newRow("DATEDIFF") << "Sales" << "SELECT DATEDIFF(month, '20011231', '20020101')" << QStringList{"1"} << QStringList{};
    QTest::newRow("text to datetime") << "Sales" << "SELECT CAST('2001-02-03' AS datetime)" << QStringList{"2001-02-03 00:00:00.000"} << QStringList{};
    // Style 101 puts the month first, so 02/03/2001 is the third of February and not the second of
    // March.
    QTest::newRow("style 101") << "Sales" << "SELECT CONVERT(datetime, '02/03/2001', 101)" << QStringList{"2001-02-03 00:00:00.000"} << QStringList{};
    QTest::newRow("style 120") << "Sales" << "SELECT CONVERT(datetime, '2001-02-03 04:05:06', 120)" << QStringList{"2001-02-03 04:05:06.000"} << QStringList{};
    // A datetime counts in three-hundredths of a second. The .123 survives because 37 of them are
    // 0.12333; many other millisecond values would come back slightly changed.
    QTest::newRow("style 121") << "Sales" << "SELECT CONVERT(datetime, '2001-02-03 04:05:06.123', 121)" << QStringList{"2001-02-03 04:05:06.123"} << QStringList{};
    QTest::newRow("datetime to text by style") << "Sales" << "SELECT CONVERT(varchar(10), CAST('20010203' AS datetime), 101)" << QStringList{"02/03/2001"} << QStringList{};
    // An explicit conversion to a shorter varchar cuts the text without an error, unlike storing
    // it in a column.
    QTest::newRow("a conversion cuts to its length") << "Sales" << "SELECT CONVERT(varchar(5), 'abcdefgh')" << QStringList{"abcde"} << QStringList{};
    // Three characters from position 2 on, bcd, are replaced by xyz; positions count from 1.
    QTest::newRow("STUFF") << "Sales" << "SELECT STUFF('abcdef', 2, 3, 'xyz')" << QStringList{"axyzef"} << QStringList{};
    QTest::newRow("REPLACE ignores case as the collation does") << "Sales" << "SELECT REPLACE('ABC', 'b', 'x')" << QStringList{"AxC"} << QStringList{};
    // Two things have to hold for the one match: berlin equals Berlin, and the two blanks at the
    // end do not count.
    QTest::newRow("comparison ignores case and trailing blanks") << "Sales" << "SELECT COUNT(*) FROM Customers WHERE City = 'berlin  '" << QStringList{"1"} << QStringList{};
    // The condition uses no column, so it holds for all four customers or for none, and the count
    // acts as a yes or no. Here !% is a literal percent sign and the text has one, which gives 4;
    // the next row has an x in its place and gives 0.
    QTest::newRow("LIKE ESCAPE: the escaped wildcard matches itself") << "Sales"
        << "SELECT COUNT(*) FROM Customers WHERE 'a%b' LIKE 'a!%b' ESCAPE '!'" << QStringList{"4"} << QStringList{};
    QTest::newRow("LIKE ESCAPE: and nothing else") << "Sales"
        << "SELECT COUNT(*) FROM Customers WHERE 'axb' LIKE 'a!%b' ESCAPE '!'" << QStringList{"0"} << QStringList{};
    // Each call cuts its result at 8,000 characters before the next one multiplies it. Without the
    // cut at each step the text would grow to 8,000 cubed, about 512 thousand million characters.
    QTest::newRow("a string result is cut at 8,000") << "Sales"
        << "SELECT LEN(REPLICATE(REPLICATE(REPLICATE('x', 8000), 8000), 8000))" << QStringList{"8000"} << QStringList{};
    // Queries by the server's rules.
    QTest::newRow("JOIN without ON") << "Sales" << "SELECT * FROM Customers c JOIN Orders o WHERE c.CustomerID = 1"
        << QStringList{} << QStringList{"156 Incorrect syntax near the keyword 'WHERE'."};
    // With nothing after the table, the error points to the last word read and has number 170. In
    // the row before, the word in the way is a keyword, which has its own error, 156.
    QTest::newRow("JOIN without ON at the end") << "Sales" << "SELECT * FROM Customers JOIN Orders"
        << QStringList{} << QStringList{"170 Line 1: Incorrect syntax near 'Orders'."};
    // Error 8118 is for a query without any GROUP BY; with one that does not cover the column the
    // number is 8120, as in errors_data().
    QTest::newRow("a column outside GROUP BY") << "Sales" << "SELECT Country, COUNT(*) FROM Customers"
        << QStringList{} << QStringList{"8118 Column 'Customers.Country' is invalid in the select list because it is not contained in an aggregate function and there is no GROUP BY clause."};
    QTest::newRow("GROUP BY") << "Sales" << "SELECT Country, COUNT(*) FROM Customers GROUP BY Country HAVING COUNT(*) > 0 ORDER BY Country"
        << QStringList{"Germany|1", "Ireland|1", "Mexico|1", "UK|1"} << QStringList{};
    // A subquery used as a value may give one row at most, and Customers has four. The error
    // arises while running, as the text itself is valid.
    QTest::newRow("a subquery of more than one row") << "Sales" << "SELECT (SELECT Name FROM Customers)"
        << QStringList{} << QStringList{"512 Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression."};
    QTest::newRow("TOP PERCENT rounds up") << "Sales" << "SELECT TOP 50 PERCENT Name FROM Customers ORDER BY Name"
        << QStringList{"Alfreds Futterkiste", "Ana Trujillo"} << QStringList{};
    // The inner query finds customer 4, again only if 'uk' equals UK.
    QTest::newRow("IN a subquery") << "Sales" << "SELECT Name FROM Customers WHERE CustomerID IN (SELECT CustomerID FROM Customers WHERE Country = 'uk')"
        << QStringList{"Around the Horn"} << QStringList{};
    // The variables live for the batch, so the last SELECT sees both. Assigning six characters to
    // a varchar(3) keeps the first three without an error.
    QTest::newRow("variables") << "Sales" << "DECLARE @n int, @s varchar(3)\r\nSET @n = 41\r\nSELECT @s = 'abcdef'\r\nSELECT @n + 1, @s"
        << QStringList{"42|abc"} << QStringList{};
    // The blanks are part of the name inside the brackets, and the leading one makes it a
    // different name. For an object that is not found OBJECT_ID gives NULL, not an error.
    QTest::newRow("OBJECT_ID keeps the blanks in brackets") << "Sales" << "SELECT OBJECT_ID('[dbo].[ Orders ]')" << QStringList{"NULL"} << QStringList{};
    // Session options: IDENTITY_INSERT as the server keeps it; settings the sample does not keep
    // are refused rather than taken and ignored.
    QTest::newRow("IDENTITY_INSERT") << "Sales"
        << "SET IDENTITY_INSERT Customers ON\r\nINSERT Customers (CustomerID, Name) VALUES (10, 'x')\r\n"
           "SET IDENTITY_INSERT Customers OFF\r\nINSERT Customers (Name) VALUES ('y')\r\n"
           "SELECT CustomerID FROM Customers WHERE CustomerID > 4 ORDER BY 1"
        << QStringList{"10", "11"} << QStringList{};
    // While the option is ON it works both ways: a key may be given, and it also must be given.
    QTest::newRow("IDENTITY_INSERT without the identity column") << "Sales"
        << "SET IDENTITY_INSERT Customers ON\r\nINSERT Customers (Name) VALUES ('x')"
        << QStringList{} << QStringList{"545 Explicit value must be specified for identity column in table 'Customers' when IDENTITY_INSERT is set to ON."};
    // A session can have the option ON for one table at a time. The message gives the table that
    // has it with database and owner, and the one asked for exactly as it was typed, brackets
    // included.
    QTest::newRow("IDENTITY_INSERT on two tables") << "Sales"
        << "SET IDENTITY_INSERT Products ON\r\nSET IDENTITY_INSERT [dbo].[Customers] ON"
        << QStringList{} << QStringList{"8107 IDENTITY_INSERT is already ON for table 'Sales.dbo.Products'. Cannot perform SET operation for table '[dbo].[Customers]'."};
    QTest::newRow("IDENTITY_INSERT of a table without identity") << "Sales" << "SET IDENTITY_INSERT Indices ON"
        << QStringList{} << QStringList{"8106 Table 'Indices' does not have the identity property. Cannot perform SET operation."};
    // Ignoring the option would quietly change what later comparisons with NULL mean, so the OFF
    // form is refused. The ON form is among the accepted options further down.
    QTest::newRow("ANSI_NULLS OFF") << "Sales" << "SET ANSI_NULLS OFF" << QStringList{} << QStringList{refused.arg("SET ANSI_NULLS OFF")};
    QTest::newRow("ROWCOUNT") << "Sales" << "SET ROWCOUNT 5" << QStringList{} << QStringList{refused.arg("SET ROWCOUNT 5")};
    QTest::newRow("DATEFORMAT") << "Sales" << "SET DATEFORMAT dmy" << QStringList{} << QStringList{refused.arg("SET DATEFORMAT dmy")};
    QTest::newRow("XACT_ABORT") << "Sales" << "SET XACT_ABORT ON" << QStringList{} << QStringList{refused.arg("SET XACT_ABORT ON")};
    QTest::newRow("SERIALIZABLE") << "Sales" << "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"
        << QStringList{} << QStringList{refused.arg("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE")};
    // One SET may name several options, separated by commas. The closing SELECT shows that the
    // batch carried on past them.
    QTest::newRow("options the sample keeps") << "Sales"
        << "SET ANSI_NULLS, QUOTED_IDENTIFIER ON\r\nSET TEXTSIZE 2147483647\r\nSET ARITHABORT ON\r\nSELECT 1"
        << QStringList{"1"} << QStringList{};
    // Price has the user-defined type Amount, and its rule asks for a value of at least 0. The
    // rule thus reaches the column through its type, and the conflict is reported for the column.
    QTest::newRow("a rule bound to the column's type") << "Sales" << "UPDATE Products SET Price = -1 WHERE ProductID = 1"
        << QStringList{} << QStringList{"513 A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was terminated. The conflict occurred in database 'Sales', table 'Products', column 'Price'."};
    QTest::newRow("a system procedure the sample does not answer") << "Sales" << "EXEC sp_who"
        << QStringList{} << QStringList{refused.arg("The system procedure sp_who")};
    // What only the embedded engine knows is no function of the server's.
    QTest::newRow("sqlite_version") << "Sales" << "SELECT sqlite_version()" << QStringList{} << QStringList{"195 'sqlite_version' is not a recognized function name."};
    QTest::newRow("printf") << "Sales" << "SELECT printf('%d', 1)" << QStringList{} << QStringList{"195 'printf' is not a recognized function name."};
    // If this call got through to the engine it would ask for a thousand million bytes, so the
    // name has to be rejected before anything is evaluated.
    QTest::newRow("zeroblob") << "Sales" << "SELECT zeroblob(1000000000)" << QStringList{} << QStringList{"195 'zeroblob' is not a recognized function name."};
    QTest::newRow("randomblob") << "Sales" << "SELECT randomblob(10)" << QStringList{} << QStringList{"195 'randomblob' is not a recognized function name."};
    // The engine's dialect has this clause and the server's does not, so its first word must be a
    // syntax error even though the rest of the statement is valid.
    QTest::newRow("RETURNING") << "Sales" << "DELETE Orders WHERE OrderID = 0 RETURNING OrderID"
        << QStringList{} << QStringList{"170 Line 1: Incorrect syntax near 'RETURNING'."};
    // The branch not taken must not give a result; a second one would become the last and
    // answers() would read 2.
    QTest::newRow("IF") << "Sales" << "IF 1 = 1 SELECT 1 ELSE SELECT 2" << QStringList{"1"} << QStringList{};
    // Valid Transact-SQL the sample does not run is refused, never a syntax error.
    QTest::newRow("BREAK outside a loop") << "Sales" << "IF 1 = 1 BREAK" << QStringList{}
        << QStringList{refused.arg("BREAK outside a WHILE loop")};
    // The refusal names the kind of statement and leaves out the rest of its text.
    QTest::newRow("CREATE TABLE") << "Sales" << "CREATE TABLE t (a int)" << QStringList{} << QStringList{refused.arg("CREATE TABLE")};
    QTest::newRow("COMPUTE") << "Sales" << "SELECT Name FROM Customers COMPUTE COUNT(Name)" << QStringList{} << QStringList{refused.arg("COMPUTE")};
    // clang-format on
}

// Compares all messages first and the rows after that. A row that expects data therefore also
// fails on an unexpected message, even if the data is right.
void TestSampleEngine::answers()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, errors);
    const OdbcOutcome out = run(sql, QStringLiteral("sa"), database);
    QStringList got = messagesOf(out);
    got.removeAll(QStringLiteral("3621 The statement has been terminated."));
    QCOMPARE(got, errors);
    if (errors.isEmpty()) {
        QVERIFY(!out.results.isEmpty());
        // The last result is the one compared, since earlier statements in a batch may add results
        // of their own, such as the row counts of the INSERTs in the IDENTITY_INSERT row.
        QCOMPARE(rowsOf(out.results.last()), rows);
    }
}

// A value typed for a money column is kept digit for digit, at the type's edges too.
void TestSampleEngine::moneyTypedIsReadBackExactly()
{
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "Sales")));
    // A value with more digits than a double keeps, the largest money value and the smallest
    // positive one. The order matters, because the sum at the end expects the last of them to be
    // stored.
    for (const QString &value : {QStringLiteral("12345678901234.5678"),
                                 QStringLiteral("922337203685477.5807"), QStringLiteral("0.0001")}) {
        const OdbcOutcome update =
            client.exec(QStringLiteral("UPDATE Products SET Price = %1 WHERE ProductID = 1").arg(value));
        QVERIFY2(!update.failed, qPrintable(diagText(update.diags)));
        const OdbcOutcome read =
            client.exec(QStringLiteral("SELECT Price FROM Products WHERE ProductID = 1"));
        // The text that comes back is compared with the text that was typed, so a single changed
        // digit fails.
        QCOMPARE(rowsOf(read.results.value(0)), QStringList{value});
    }
    const OdbcOutcome sum =
        client.exec(QStringLiteral("SELECT SUM(Price) FROM Products WHERE ProductID = 1"));
    // The loop left 0.0001 in the one row summed. Adding up must keep the smallest step too, not
    // just plain reading.
    QCOMPARE(rowsOf(sum.results.value(0)), QStringList{"0.0001"});
}

// A whole number added to a datetime counts as days, and the result must still be a datetime and
// not a number.
void TestSampleEngine::dateArithmeticIsInDays()
{
    const OdbcOutcome out =
        run(QStringLiteral("SELECT GETDATE() + 1, DATEDIFF(day, GETDATE(), GETDATE() + 1)"));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.value(0).columns.value(0).sqlType, SQL_TYPE_TIMESTAMP);
    // The first 19 characters are the date and the time to the second; the milliseconds after them
    // would not fit the format. Without an AM/PM marker, hh reads hours from 0 to 23.
    const QDateTime tomorrow = QDateTime::fromString(out.results.value(0).rows.value(0).value(0).left(19),
                                                     QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY(tomorrow.isValid());
    // The server runs in this process and reads the same clock. The minute of tolerance allows for
    // the time between the query and this line.
    QVERIFY(qAbs(QDateTime::currentDateTime().addDays(1).secsTo(tomorrow)) < 60);
    QCOMPARE(out.results.value(0).rows.value(0).value(1), QStringLiteral("1"));
}

// The procedure runner's batch on the sample's procedures: their rows, return status and
// output values come from their own text, as a server runs them.
void TestSampleEngine::proceduresRunAsTheCatalogueHasThem()
{
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "Sales")));
    // Gives customer 2 an order, so that the procedure below has one row to return.
    QVERIFY(!client.exec(QStringLiteral("INSERT Orders (CustomerID, Total) VALUES (2, 10.5)")).failed);
    const OdbcOutcome run = client.exec(QStringLiteral(
        "DECLARE @RETURN_VALUE int\r\nEXEC @RETURN_VALUE = [dbo].[GetCustomerOrders] @CustomerID = 2\r\n"
        "SELECT @RETURN_VALUE AS [@RETURN_VALUE]"));
    QVERIFY2(!run.failed, qPrintable(diagText(run.diags)));
    // The procedure's own rows come first, then the SELECT that reads its status. Assigning the
    // status to a variable adds no result.
    QCOMPARE(run.results.size(), 2);
    QCOMPARE(run.results.at(0).columns.size(), 3);
    QCOMPARE(run.results.at(0).rows.size(), 1);
    // The amount was typed as 10.5 and comes back with money's four decimals.
    QCOMPARE(run.results.at(0).rows.at(0).value(2), QStringLiteral("10.5000"));
    // The status reads 0, which is what a procedure that ends normally returns when it sets no
    // other status.
    QCOMPARE(rowsOf(run.results.at(1)), QStringList{"0"});

    // RETURN gives the status; a parameter's default counts when none is passed.
    const OdbcOutcome add =
        client.exec(QStringLiteral("DECLARE @r int\r\nEXEC @r = sales.AddOrder @CustomerID = 3, @Total = "
                                   "7\r\nSELECT @r, (SELECT Total FROM Orders WHERE OrderID = @r)"));
    QVERIFY2(!add.failed, qPrintable(diagText(add.diags)));
    // The status is the key of the order just added, which the subquery uses to find it. The key
    // is not pinned by the test: a row reads like "key|7.0000", and section() takes what follows
    // the first separator.
    QCOMPARE(rowsOf(add.results.last()).value(0).section(u'|', 1), QStringLiteral("7.0000"));

    // A second client is needed because the procedure is called by its bare name, which is looked
    // up in the session's database.
    OdbcTestClient hr;
    QVERIFY(hr.connect(connectionString(*m_server, "sa", "brontal", "HR")));
    const OdbcOutcome list = hr.exec(QStringLiteral("EXEC ListEmployees"));
    QVERIFY2(!list.failed, qPrintable(diagText(list.diags)));
    // With no argument the default applies and the whole list of three comes back; with department
    // 2 in the next call one employee is left.
    QCOMPARE(list.results.value(0).rows.size(), 3);
    QCOMPARE(hr.exec(QStringLiteral("EXEC ListEmployees @DeptID = 2")).results.value(0).rows.size(), 1);
}

// Statements that would take the engine's memory, time or stack: each gets the server's value
// or error (or the sample's clear refusal), the server answers the next statement, and it
// never holds more than a fixed amount of memory.
void TestSampleEngine::hostileStatementsLeaveTheServerAnswering_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("answer"); // the first value of the first row, or the messages
    // The statements are generated because their size is what is being tested; written out, they
    // would run to hundreds of thousands of characters.
    const auto repeated = [](const char *piece, int times) {
        return QString::fromLatin1(piece).repeated(times);
    };
    // Numbers run from 0 to count - 1, and arg() replaces each %1 in the format, so "%1 AS c%1"
    // becomes "7 AS c7" for item 7.
    const auto joined = [](const char *format, int count, const char *separator) {
        QStringList terms;
        for (int i = 0; i < count; ++i)
            terms << QString::fromLatin1(format).arg(i);
        return terms.join(QLatin1String(separator));
    };
    // A CASE in parentheses in a CASE ...: each parenthesis may open a condition or a value.
    const auto nestedCase = [](int depth) {
        // At depth 1 this gives (CASE WHEN (CustomerID) = 1 THEN 1 END). For customer 1 each level
        // yields 1; for the others the CASE has no ELSE and yields NULL, which is not 1 at the
        // next level either. So the count is 1 at whatever depth can be run. A parser that tried
        // both readings of each parenthesis would double its work per level.
        QString sql = QStringLiteral("(CustomerID)");
        for (int i = 0; i < depth; ++i)
            sql = QStringLiteral("(CASE WHEN %1 = 1 THEN 1 END)").arg(sql);
        return QStringLiteral("SELECT COUNT(*) FROM Customers WHERE %1 = 1").arg(sql);
    };
    // Two different answers to depth: this one is the sample's own refusal, while error 191 below
    // is the server's. Which of them a row expects is part of the test.
    const QString tooDeepForTheSample = QStringLiteral("50000 An expression nested this deeply, or a run of "
                                                       "operators this long, is not supported by the sample "
                                                       "server.");
    const QString nestedTooDeeply = QStringLiteral("191 Some part of your SQL statement is nested too "
                                                   "deeply. Rewrite the query or break it up into smaller "
                                                   "queries.");
    // clang-format off
    QTest::newRow("a string of 64,000,000 characters") << "SELECT REPLICATE(REPLICATE('x', 8000), 8000) + REPLICATE('y', 8000)" << QString(8000, u'x');
    // The argument is the largest int. The length has to be cut to 8,000 before any memory is set
    // aside for it.
    QTest::newRow("SPACE of the most") << "SELECT SPACE(2147483647)" << QString(8000, u' ');
    // Unicode text takes two bytes per character, so the same 8,000 bytes hold 4,000 characters.
    QTest::newRow("REPLICATE of the most") << "SELECT REPLICATE(N'x', 2147483647)" << QString(4000, u'x');
    // Nothing is deleted and 8,000 y go in front of 8,000 x. Of the 16,000 characters the first
    // 8,000 stay, all of them y.
    QTest::newRow("STUFF past the length") << "SELECT STUFF(REPLICATE('x', 8000), 1, 0, REPLICATE('y', 8000))" << QString(8000, u'y');
    QTest::newRow("5,000 nested parentheses") << "SELECT " + repeated("(", 5000) + "1" + repeated(")", 5000) << nestedTooDeeply;
    QTest::newRow("ABS nested 2,000 deep") << "SELECT " + repeated("ABS(", 2000) + "-1" + repeated(")", 2000) << nestedTooDeeply;
    // The blank after each sign is needed: two minus signs in a row would start a comment and
    // swallow the rest of the line.
    QTest::newRow("10,000 unary minus signs") << "SELECT " + repeated("- ", 10000) + "1" << nestedTooDeeply;
    QTest::newRow("100,000 NOT") << "SELECT COUNT(*) FROM Customers WHERE " + repeated("NOT ", 100000) + "1 = 0" << nestedTooDeeply;
    // Each IF is the body of the one before it, so this nests statements and not expressions, and
    // must be stopped by a limit on statement depth.
    QTest::newRow("100,000 nested IF") << repeated("IF 1 = 1 ", 100000) + "SELECT 1" << nestedTooDeeply;
    // The condition of a loop must be held to the same depth as a WHERE clause. The loop is never
    // meant to start.
    QTest::newRow("a condition of 100,000 NOT") << "DECLARE @i int\r\nSET @i = 1\r\nWHILE " + repeated("NOT ", 100000) + "@i = 0 SET @i = 0" << nestedTooDeeply;
    // There are 899 operators and 900 ones. A long run such as this must still be worked out,
    // while the 10,000 strings of the next row are refused.
    QTest::newRow("900 additions") << "SELECT " + repeated("1 + ", 899) + "1" << "900";
    QTest::newRow("10,000 strings joined by +") << "SELECT LEN(" + repeated("'a' + ", 9999) + "'a')" << tooDeepForTheSample;
    // The numbers 0 to 999 include the four keys, so all customers match.
    QTest::newRow("1,000 OR terms") << "SELECT COUNT(*) FROM Customers WHERE " + joined("CustomerID = %1", 1000, " OR ") << "4";
    // No key is zero or negative, so all four customers pass each of the terms. The 10,000 terms
    // are accepted here, though as many joined by + are refused above.
    QTest::newRow("10,000 AND terms") << "SELECT COUNT(*) FROM Customers WHERE " + joined("CustomerID <> -%1", 10000, " AND ") << "4";
    QTest::newRow("an IN list of 10,000") << "SELECT COUNT(*) FROM Customers WHERE CustomerID IN (" + joined("%1", 10000, ", ") + ")" << "4";
    // Twenty times the list of the row before is past what is run, and the answer is the server's
    // own out-of-memory error instead of a refusal by the sample.
    QTest::newRow("an IN list of 200,000") << "SELECT COUNT(*) FROM Customers WHERE CustomerID IN (" + joined("%1", 200000, ", ") + ")"
        << "701 There is insufficient system memory to run this query.";
    // The 10,000 generated names all have a number at the end and match nobody. The exact name
    // comes last, so the whole list must have been kept to find the one customer.
    QTest::newRow("an IN list of 10,000 strings") << "SELECT COUNT(*) FROM Customers WHERE Name IN (" + joined("'Ana Trujillo%1'", 10000, ", ") + ", 'Ana Trujillo')" << "1";
    QTest::newRow("a UNION of 501 queries") << joined("SELECT %1", 501, " UNION ALL ")
        << "50000 A UNION of this many queries is not supported by the sample server.";
    // Each column gets a name of its own, so it is the number of columns that is refused and not a
    // duplicate.
    QTest::newRow("2,001 columns") << "SELECT " + joined("%1 AS c%1", 2001, ", ")
        << "50000 A result of this many columns is not supported by the sample server.";
    QTest::newRow("65 tables") << "SELECT COUNT(*) FROM " + joined("Customers c%1", 65, ", ")
        << "50000 A join of this many tables is not supported by the sample server.";
    // The first table has no number and 200 more are joined to it, which makes 201. The condition
    // 1 = 1 would let each join multiply the rows by four, so the query has to be refused before
    // it runs.
    QTest::newRow("201 tables joined by JOIN") << "SELECT COUNT(*) FROM Customers c " + joined("JOIN Customers c%1 ON 1 = 1", 200, " ")
        << "50000 A join of this many tables is not supported by the sample server.";
    // Each item is a different expression, so the list cannot be shortened by dropping repeats.
    QTest::newRow("ORDER BY 2,001 items") << "SELECT Name FROM Customers ORDER BY " + joined("Name + '%1'", 2001, ", ")
        << "50000 An ORDER BY of this many items is not supported by the sample server.";
    QTest::newRow("GROUP BY 2,001 items") << "SELECT COUNT(*) FROM Customers GROUP BY " + joined("Name + '%1'", 2001, ", ")
        << "50000 A GROUP BY of this many items is not supported by the sample server.";
    // There are 200 NULLs and then a 1. The value would be 1, but the number of arguments is
    // checked first.
    QTest::newRow("COALESCE of 201 values") << "SELECT COALESCE(" + repeated("NULL, ", 200) + "1)"
        << "50000 A function call with this many arguments is not supported by the sample server.";
    // The same construction at two depths: 16 levels must give the right count, and 40 must be
    // refused quickly rather than tried.
    QTest::newRow("CASE in parentheses 16 deep") << nestedCase(16) << "1";
    QTest::newRow("CASE in parentheses 40 deep") << nestedCase(40) << tooDeepForTheSample;
    QTest::newRow("REPLACE nested 30 deep") << "SELECT " + repeated("REPLACE(", 30) + "'abc'" + repeated(", 'a', 'b')", 30) << tooDeepForTheSample;
    // clang-format on
}

// Sends one statement and then checks three things: the exact answer, the memory taken at the
// peak, and whether the same session still gets a correct answer to an ordinary query.
void TestSampleEngine::hostileStatementsLeaveTheServerAnswering()
{
    QFETCH(QString, sql);
    QFETCH(QString, answer);
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "Sales")));
    // Taken after connecting, so what the session itself needs is part of the starting point and
    // is not charged to the statement.
    const qint64 residentKb = statusKb("VmRSS:");
    // The peak has to be reset right before the statement. VmHWM is the highest value so far, so
    // an earlier row that took more would otherwise be measured again.
    resetPeak();
    const OdbcOutcome out = client.exec(sql);
    const QStringList messages = messagesOf(out);
    // If there is any message, the messages are the answer; otherwise the first cell of the first
    // row is. A value that came with an unexpected message therefore fails the comparison.
    QCOMPARE(messages.isEmpty() ? out.results.value(0).rows.value(0).value(0) : messages.join(u'\n'), answer);
    // What the statement took of the server's memory (it runs in this process) stays within a
    // fixed bound.
    const qint64 tookKb = statusKb("VmHWM:") - residentKb;
    // Both figures are in kilobytes, so the bound is 512 MB. It is the peak that is compared, so
    // memory taken and given back during the statement counts too.
    QVERIFY2(tookKb < 512 * 1024, qPrintable(QStringLiteral("%1 kB").arg(tookKb)));
    // The count is still four, and it comes over the same connection, so the statement has neither
    // ended the session nor harmed the table.
    const OdbcOutcome next = client.exec(QStringLiteral("SELECT COUNT(*) FROM Customers"));
    QCOMPARE(rowsOf(next.results.value(0)), QStringList{"4"});
}

// What administrators type at the system tables, and what each login reads there: the same
// objects, users, databases and processes that the windows' own statements show.
void TestSampleEngine::systemTables_data()
{
    // The login is a column here, unlike in selects_data(), because some rows depend on which
    // database user the login becomes.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    // Taking a QStringList as its last parameter lets each call write the expected rows as a plain
    // list in braces, and the tag, login and database are decoded as UTF-8 in one place.
    const auto row = [](const char *tag, const char *login, const char *database, const QString &sql,
                        const QStringList &rows) {
        QTest::newRow(tag) << QString::fromUtf8(login) << QString::fromUtf8(database) << sql << rows;
    };
    // The tab characters and the missing blanks belong to the statement's text. STR(..., 10, 2)
    // pads to ten characters, which is why the expected answer has five blanks before 25.00.
    const QString salesSize =
        QStringLiteral("SELECT 'Sales', str(SUM(convert(dec(15), size))*(select low from "
                       "master.dbo.spt_values\twhere type = "
                       "'E' and number = 1) / 1048576,10,2)+ ' MB' FROM [Sales].dbo.sysfiles");
    // clang-format off
    row("user tables by name", "sa", "Sales", "SELECT name FROM sysobjects WHERE xtype = 'U' ORDER BY name",
        {"Customers", "Customers", "Indices", "OrderLines", "Orders", "Products"});
    // The two system views are listed along with the sample's own, because type 'V' does not
    // separate them. The join to sysusers turns the owner's number into a name.
    row("views with their owners", "sa", "Sales",
        "SELECT o.name, u.name FROM sysobjects o JOIN sysusers u ON u.uid = o.uid WHERE o.type = 'V' ORDER BY 1",
        {"OpenOrders|sales", "sysconstraints|dbo", "syssegments|dbo", "vCustomerOrders|dbo"});
    row("system tables of HR", "sa", "HR", "SELECT name FROM sysobjects WHERE xtype = 'S' ORDER BY name",
        {"syscolumns", "sysindexes", "sysobjects", "sysusers"});
    // Lengths are in bytes, so the 80 characters of Title show as 160. Joining on xusertype gives
    // a user-defined type its own name, so Price reads Amount and not money. The subquery works as
    // a value because a single object is called Products.
    row("a table's columns and types", "sa", "Sales",
        "SELECT c.name, t.name, c.length, c.isnullable FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
        "WHERE c.id = (SELECT id FROM sysobjects WHERE name = 'Products') ORDER BY c.colid",
        {"ProductID|int|4|0", "Title|nvarchar|160|0", "Price|Amount|8|0", "Discontinued|bit|1|0"});
    // The test on uid picks dbo's table, as sales owns a Customers too. The range of indid leaves
    // out 0, a table without a clustered index, and 255, its text data. The last name is a column
    // statistic, which is kept in the same system table as the indexes.
    row("a table's indexes", "sa", "Sales",
        "SELECT i.name, i.indid FROM sysindexes i, sysobjects o WHERE o.id = i.id AND o.name = 'Customers' "
        "AND o.uid = 1 AND i.indid BETWEEN 1 AND 254 ORDER BY i.indid",
        {"PK_Customers|1", "IX_Customers_City|2", "_WA_Sys_Country_1D7B6025|3"});
    // Numbers above 256 are the types that users define; the built-in ones lie at or below it.
    row("the domains", "sa", "Sales", "SELECT name, length FROM systypes WHERE xusertype > 256 ORDER BY name",
        {"Amount|8", "Phone|24"});
    // A key is listed with one row per column, pairing the constraint with the referencing table
    // and its column number.
    row("foreign keys and their columns", "sa", "Sales",
        "SELECT f.name, c.name FROM sysforeignkeys k JOIN sysobjects f ON f.id = k.constid "
        "JOIN syscolumns c ON c.id = k.fkeyid AND c.colid = k.fkey ORDER BY f.name",
        {"FK_OrderLines_Orders|OrderID", "FK_OrderLines_Products|ProductID", "FK_Orders_Customers|CustomerID"});
    // The source is kept as it was entered, including the line end, which the comparison needs to
    // match.
    row("a rule's source", "sa", "Sales",
        "SELECT text FROM syscomments WHERE id = (SELECT id FROM sysobjects WHERE name = 'rlNotNegative')",
        {"CREATE RULE rlNotNegative AS @value >= 0\r\n"});
    row("the users who may come in", "sa", "Sales",
        "SELECT name FROM sysusers WHERE issqlrole = 0 AND hasdbaccess = 1 ORDER BY name", {"dbo", "guest", "sales"});
    // A membership is a pair of user numbers, so sysusers is joined twice, once for the member and
    // once for the role.
    row("members of a role", "sa", "Sales",
        "SELECT u.name FROM sysmembers m JOIN sysusers u ON u.uid = m.memberuid "
        "JOIN sysusers g ON g.uid = m.groupuid WHERE g.name = 'order_clerks' ORDER BY 1",
        {"DOM\\clerk", "sales"});
    row("a denied permission", "sa", "Sales",
        "SELECT o.name, p.action FROM sysprotects p JOIN sysobjects o ON o.id = p.id WHERE p.protecttype = 206",
        {"Orders|196"});
    // Sizes are in pages of 8 KB: 1280 of them are 10 MB. Group 0 stands for the log, which
    // belongs to no file group.
    row("the files of a database", "sa", "HR", "SELECT RTRIM(name), size, groupid FROM sysfiles ORDER BY fileid",
        {"HR_Data|1280|1", "HR_Log|128|0"});
    // The first four numbers are the server's own databases. The two dots leave the owner out,
    // which then defaults to dbo in master.
    row("databases from another database", "sa", "Sales",
        "SELECT name, dbid FROM master..sysdatabases WHERE dbid > 4 ORDER BY dbid",
        {"Sales|7", "HR|8", "日本語|9", "Archive|10", "Warehouse|11"});
    // The owner of Archive matches no login, so the LEFT JOIN is what keeps the database in the
    // list, with NULL for the name.
    row("databases and their owners", "sa", "master",
        "SELECT d.name, l.name FROM sysdatabases d LEFT JOIN syslogins l ON l.sid = d.sid WHERE d.dbid >= 7 ORDER BY d.dbid",
        {"Sales|sa", "HR|sa", "日本語|sa", "Archive|NULL", "Warehouse|sa"});
    // The password column is there, as on the server, but reads NULL even for the administrator.
    row("logins without their passwords", "sa", "master",
        "SELECT name, dbname, sysadmin, password FROM master.dbo.syslogins WHERE name IN ('sa', 'viewer') ORDER BY name",
        {"sa|master|1|NULL", "viewer|Sales|0|NULL"});
    // The last column is the process that one is waiting for: 53 waits for 52, which waits for 51.
    // The login name has a fixed width, hence RTRIM.
    row("the processes the connections window shows", "sa", "Sales",
        "SELECT spid, RTRIM(loginame), dbid, blocked FROM master..sysprocesses WHERE spid BETWEEN 51 AND 54 ORDER BY spid",
        {"51|sales|7|0", "52|hr|7|51", "53|o'brien]x|11|52", "54|sa|4|0"});
    // One process number can have several rows, told apart by ecid, so a count of rows is not a
    // count of sessions.
    row("a parallel query's contexts", "sa", "Sales",
        "SELECT ecid FROM master..sysprocesses WHERE spid = 57 ORDER BY ecid", {"0", "1", "2", "3"});
    // The login viewer has no user of its own in Sales, so it comes in as guest. The three rows
    // after this one show what guest can read that way.
    row("guest is the login's user", "viewer", "Sales", "SELECT USER_NAME()", {"guest"});
    row("guest reads the files", "viewer", "Sales", "SELECT RTRIM(name) FROM sysfiles ORDER BY fileid",
        {"Sales_Data", "Sales_Log"});
    row("guest reads the size the databases window asks for", "viewer", "Sales", salesSize,
        {"Sales|     25.00 MB"});
    // The same number of tables as the administrator sees in the first row, with both tables
    // called Customers counted.
    row("guest reads the objects", "viewer", "Sales",
        "SELECT COUNT(*) FROM sysobjects WHERE xtype = 'U'", {"6"});
    row("the information schema's tables", "sa", "Sales",
        "SELECT TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'dbo' ORDER BY TABLE_NAME",
        {"Customers|BASE TABLE", "Indices|BASE TABLE", "OrderLines|BASE TABLE", "Orders|BASE TABLE",
         "Products|BASE TABLE", "sysconstraints|VIEW", "syssegments|VIEW", "vCustomerOrders|VIEW"});
    // Two things at once: the view's names are found in any case, and the database in front
    // decides whose tables are listed, not the session's HR.
    row("another database's information schema, in lower case", "sa", "HR",
        "select table_schema, table_name from sales.information_schema.tables where table_type = 'view' order by 2",
        {"sales|OpenOrders", "dbo|sysconstraints", "dbo|syssegments", "dbo|vCustomerOrders"});
    // For varchar the lengths in characters and in bytes are equal. DOMAIN_NAME is filled just for
    // Phone, which has a user-defined type, while DATA_TYPE still shows the base type.
    row("a table's columns in the information schema", "sa", "Sales",
        "SELECT COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
        "CHARACTER_OCTET_LENGTH, DOMAIN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
        "WHERE TABLE_SCHEMA = 'dbo' AND TABLE_NAME = 'Customers' ORDER BY ORDINAL_POSITION",
        {"CustomerID|1|NULL|NO|int|NULL|NULL|NULL", "Name|2|NULL|NO|varchar|60|60|NULL",
         "City|3|NULL|YES|varchar|40|40|NULL", "Country|4|('USA')|YES|varchar|40|40|NULL",
         "Phone|5|NULL|YES|varchar|24|24|Phone"});
    // The query does not filter by owner, so the Customers row with Note is the table of sales;
    // dbo's has no such column. Title shows 80 characters against 160 bytes. A default bound as an
    // object appears as its whole CREATE DEFAULT text, unlike Country's plain value in the row
    // before.
    row("lengths, precision and a bound default in the information schema", "sa", "Sales",
        "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_DEFAULT, c.CHARACTER_MAXIMUM_LENGTH, c.CHARACTER_OCTET_LENGTH, "
        "c.NUMERIC_PRECISION, c.NUMERIC_SCALE, c.COLLATION_NAME FROM Sales.INFORMATION_SCHEMA.COLUMNS c "
        "WHERE c.COLUMN_NAME IN ('Title', 'Price', 'PriceIndex', 'Note') ORDER BY 1, 2",
        {"Customers|Note|NULL|2147483647|2147483647|NULL|NULL|SQL_Latin1_General_CP1_CI_AS",
         "Indices|PriceIndex|NULL|NULL|NULL|9|3|NULL",
         "Products|Price|CREATE DEFAULT dfZero AS 0\r\n|NULL|NULL|19|4|NULL",
         "Products|Title|NULL|80|160|NULL|NULL|SQL_Latin1_General_CP1_CI_AS"});
    // Two routes to the columns of a system view, one through syscolumns and one through the
    // information schema. Both must know about such views, not just about the sample's tables.
    row("the columns of the system views", "sa", "Sales",
        "SELECT (SELECT COUNT(*) FROM syscolumns c JOIN sysobjects o ON o.id = c.id WHERE o.name = 'sysconstraints'), "
        "(SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'syssegments')",
        {"7|3"});
    row("the information schema's views", "sa", "Sales",
        "SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION, CHECK_OPTION, IS_UPDATABLE "
        "FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'OpenOrders'",
        {"Sales|sales|OpenOrders|CREATE VIEW sales.OpenOrders\r\nAS\r\nSELECT OrderID, CustomerID FROM dbo.Orders "
         "WHERE Total = 0\r\n|NONE|NO"});
    // The rows are ordered by constraint name, so the kinds come in the order of their prefixes:
    // checks, foreign keys, primary keys, unique keys.
    row("the information schema's constraints", "sa", "Sales",
        "SELECT CONSTRAINT_SCHEMA, CONSTRAINT_NAME, TABLE_NAME, CONSTRAINT_TYPE, IS_DEFERRABLE, INITIALLY_DEFERRED "
        "FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME IN ('OrderLines', 'Orders', 'Products') "
        "ORDER BY CONSTRAINT_NAME",
        {"dbo|CK_OrderLines_Quantity|OrderLines|CHECK|NO|NO", "dbo|FK_OrderLines_Orders|OrderLines|FOREIGN KEY|NO|NO",
         "dbo|FK_OrderLines_Products|OrderLines|FOREIGN KEY|NO|NO", "dbo|FK_Orders_Customers|Orders|FOREIGN KEY|NO|NO",
         "dbo|PK_OrderLines|OrderLines|PRIMARY KEY|NO|NO", "dbo|PK_Orders|Orders|PRIMARY KEY|NO|NO",
         "dbo|PK_Products|Products|PRIMARY KEY|NO|NO", "dbo|UQ_Products_Title|Products|UNIQUE|NO|NO"});
    // clang-format on
}

// Works like selects(), with the login taken from the row. The last check holds here too: a system
// table that is read must not be recorded as an unmatched call.
void TestSampleEngine::systemTables()
{
    QFETCH(QString, login);
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    const OdbcOutcome out = run(sql, login, database);
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QCOMPARE(out.results.size(), 1);
    QCOMPARE(rowsOf(out.results.first()), rows);
    QVERIFY(m_server->unmatchedCalls().isEmpty());
}

// The system tables are not changed by hand, and those the sample does not hold are refused
// as such.
void TestSampleEngine::systemTableErrors_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("errors");
    // All three ways of changing a system table end in this one error, whichever table or database
    // is named.
    const QString adHoc = QStringLiteral("259 Ad hoc updates to system catalogs are not enabled. The system "
                                         "administrator must reconfigure SQL "
                                         "Server to allow this.");
    // clang-format off
    QTest::newRow("delete") << "Sales" << "DELETE FROM sysobjects WHERE id = 1" << QStringList{adHoc};
    // The database in front of the name must not offer a way round the refusal.
    QTest::newRow("update in master from another database") << "Sales" << "UPDATE master.dbo.sysdatabases SET status = 0" << QStringList{adHoc};
    QTest::newRow("insert") << "HR" << "INSERT sysusers (uid, name) VALUES (9, 'x')" << QStringList{adHoc};
    QTest::newRow("a table the sample does not hold") << "Sales" << "SELECT * FROM sysdepends"
        << QStringList{"50000 The system table sysdepends is not supported by the sample server."};
    // The message repeats the name as it was typed, with its two dots. The same table name without
    // master in front is answered in Sales.
    QTest::newRow("master's objects") << "Sales" << "SELECT name FROM master..sysobjects"
        << QStringList{"50000 The system table master..sysobjects is not supported by the sample server."};
    // The name is known, but the sample has no tables to describe in msdb, so it is refused and
    // not answered with an empty list.
    QTest::newRow("a database without sample tables") << "msdb" << "SELECT name FROM sysobjects"
        << QStringList{"50000 The system table sysobjects is not supported by the sample server."};
    // The difference between the two errors matters: on the server syslogins exists in master
    // alone, so in Sales it is an unknown name, 208, and not an unsupported table, 50000.
    QTest::newRow("master's own tables are in master alone") << "Sales" << "SELECT * FROM syslogins"
        << QStringList{"208 Invalid object name 'syslogins'."};
    // System tables belong to dbo. With another owner written in front, the name is an ordinary
    // one that does not exist.
    QTest::newRow("another owner's is no system table") << "Sales" << "SELECT * FROM sales.sysobjects"
        << QStringList{"208 Invalid object name 'sales.sysobjects'."};
    QTest::newRow("a view of the information schema the sample does not hold") << "Sales"
        << "SELECT * FROM INFORMATION_SCHEMA.ROUTINES"
        << QStringList{"50000 The view INFORMATION_SCHEMA.ROUTINES is not supported by the sample server."};
    // The message keeps the upper and lower case that was typed, although the view is recognised
    // in any case.
    QTest::newRow("the information schema of a database without sample tables") << "master"
        << "SELECT * FROM information_schema.Tables"
        << QStringList{"50000 The view information_schema.Tables is not supported by the sample server."};
    // A name that is no view of the information schema gets 208; ROUTINES, which is a real one, is
    // refused with 50000 above.
    QTest::newRow("no such view of the information schema") << "Sales" << "SELECT * FROM INFORMATION_SCHEMA.TABLE_NAMES"
        << QStringList{"208 Invalid object name 'INFORMATION_SCHEMA.TABLE_NAMES'."};
    // clang-format on
}

void TestSampleEngine::systemTableErrors()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, errors);
    const OdbcOutcome out = run(sql, QStringLiteral("sa"), database);
    // The whole list is compared, so a second message after the refusal would fail the test.
    QCOMPARE(messagesOf(out), errors);
    QVERIFY(out.failed);
}

// The views of the information schema that the sample holds have the columns and types that
// SQL Server 2000 gives them.
void TestSampleEngine::informationSchemaColumns_data()
{
    // The order of the names is part of the expectation, since SELECT * returns the columns in the
    // order of the view.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("columns");
    // clang-format off
    QTest::newRow("TABLES") << "TABLES" << QStringList{"TABLE_CATALOG nvarchar(128)", "TABLE_SCHEMA nvarchar(128)",
        "TABLE_NAME nvarchar(128)", "TABLE_TYPE varchar(10)"};
    QTest::newRow("VIEWS") << "VIEWS" << QStringList{"TABLE_CATALOG nvarchar(128)", "TABLE_SCHEMA nvarchar(128)",
        "TABLE_NAME nvarchar(128)", "VIEW_DEFINITION nvarchar(4000)", "CHECK_OPTION varchar(7)", "IS_UPDATABLE varchar(2)"};
    QTest::newRow("TABLE_CONSTRAINTS") << "TABLE_CONSTRAINTS" << QStringList{"CONSTRAINT_CATALOG nvarchar(128)",
        "CONSTRAINT_SCHEMA nvarchar(128)", "CONSTRAINT_NAME nvarchar(128)", "TABLE_CATALOG nvarchar(128)",
        "TABLE_SCHEMA nvarchar(128)", "TABLE_NAME nvarchar(128)", "CONSTRAINT_TYPE varchar(11)",
        "IS_DEFERRABLE varchar(2)", "INITIALLY_DEFERRED varchar(2)"};
    QTest::newRow("COLUMNS") << "COLUMNS" << QStringList{"TABLE_CATALOG nvarchar(128)", "TABLE_SCHEMA nvarchar(128)",
        "TABLE_NAME nvarchar(128)", "COLUMN_NAME nvarchar(128)", "ORDINAL_POSITION smallint",
        "COLUMN_DEFAULT nvarchar(4000)", "IS_NULLABLE varchar(3)", "DATA_TYPE nvarchar(128)",
        "CHARACTER_MAXIMUM_LENGTH int", "CHARACTER_OCTET_LENGTH int", "NUMERIC_PRECISION tinyint",
        "NUMERIC_PRECISION_RADIX smallint", "NUMERIC_SCALE tinyint", "DATETIME_PRECISION smallint",
        "CHARACTER_SET_CATALOG varchar(6)", "CHARACTER_SET_SCHEMA varchar(3)", "CHARACTER_SET_NAME nvarchar(128)",
        "COLLATION_CATALOG varchar(6)", "COLLATION_SCHEMA varchar(3)", "COLLATION_NAME nvarchar(128)",
        "DOMAIN_CATALOG nvarchar(128)", "DOMAIN_SCHEMA nvarchar(128)", "DOMAIN_NAME nvarchar(128)"};
    // clang-format on
}

void TestSampleEngine::informationSchemaColumns()
{
    QFETCH(QString, view);
    QFETCH(QStringList, columns);
    // TOP 0 asks for no rows, so the column descriptions have to come from the view's definition.
    const OdbcOutcome out = run(QStringLiteral("SELECT TOP 0 * FROM INFORMATION_SCHEMA.%1").arg(view));
    QVERIFY2(!out.failed, qPrintable(diagText(out.diags)));
    QStringList got;
    for (const OdbcColumn &c : out.results.value(0).columns) {
        // Turns the driver's type codes into the type names used in the expected lists. A code
        // missing from the table is written as its number, so a wrong type shows in the failure
        // report and is not hidden behind an empty name.
        const QHash<int, QString> names{{SQL_WVARCHAR, QStringLiteral("nvarchar")},
                                        {SQL_VARCHAR, QStringLiteral("varchar")},
                                        {SQL_INTEGER, QStringLiteral("int")},
                                        {SQL_SMALLINT, QStringLiteral("smallint")},
                                        {SQL_TINYINT, QStringLiteral("tinyint")}};
        const QString type = names.value(c.sqlType, QString::number(c.sqlType));
        // The length is written for the two text types alone; for the integer types it is fixed by
        // the type and would say nothing. It counts characters, so nvarchar(128) is 128 and not
        // 256.
        got << (c.sqlType == SQL_WVARCHAR || c.sqlType == SQL_VARCHAR
                    ? QStringLiteral("%1 %2(%3)").arg(c.name, type).arg(c.size)
                    : QStringLiteral("%1 %2").arg(c.name, type));
    }
    QCOMPARE(got, columns);
}

// What the users, database and process statements change shows in the system tables at once.
void TestSampleEngine::systemTablesFollowTheServer()
{
    OdbcTestClient client;
    QVERIFY(client.connect(connectionString(*m_server, "sa", "brontal", "Sales")));
    // On failure the diagnostics are returned in place of rows, so the comparison fails and its
    // report shows the reason.
    const auto rows = [&client](const QString &sql) {
        const OdbcOutcome out = client.exec(sql);
        return out.failed ? QStringList{diagText(out.diags)} : rowsOf(out.results.value(0));
    };
    // The user is missing at first, which gives the check after the procedure its meaning. It is
    // also why viewer counts as guest in systemTables_data().
    QCOMPARE(rows("SELECT name FROM sysusers WHERE name = 'viewer'"), QStringList());
    QVERIFY(!client.exec("EXEC sp_grantdbaccess 'viewer'").failed);
    QCOMPARE(rows("SELECT name, hasdbaccess FROM sysusers WHERE name = 'viewer'"), QStringList{"viewer|1"});

    // Process 51 is one of those the scenario starts with, not this test's own session, so ending
    // it leaves the client connected.
    QCOMPARE(rows("SELECT COUNT(*) FROM master..sysprocesses WHERE spid = 51"), QStringList{"1"});
    QVERIFY(!client.exec("KILL 51").failed);
    QCOMPARE(rows("SELECT COUNT(*) FROM master..sysprocesses WHERE spid = 51"), QStringList{"0"});
    // The asking session is among the processes, as itself.
    const QString spid = rows("SELECT @@SPID").value(0);
    // The number of the session is asked from the server and not fixed, as the server assigns it.
    // The database number 7 is Sales, where this client connected.
    QCOMPARE(rows("SELECT RTRIM(loginame), dbid FROM master..sysprocesses WHERE spid = " + spid),
             QStringList{"sa|7"});

    // The statement spreads over several lines and has brackets around the logical name, so the
    // parser has to cope with both before the new database can appear in the list.
    QVERIFY(
        !client
             .exec("CREATE DATABASE [Fresh] ON \r\nPRIMARY\r\n(NAME=[Fresh],FILENAME='D:\\Data\\Fresh.mdf',"
                   "SIZE=1)\r\n")
             .failed);
    // The highest number in use was 11, so the new database gets 12.
    QCOMPARE(rows("SELECT name, dbid FROM master..sysdatabases WHERE name = 'Fresh'"),
             QStringList{"Fresh|12"});
}

// The class has Q_OBJECT and is declared in a source file, so the code that moc generates for it
// has to be included here at the end, where the class is already complete.
BRONTAL_TEST_MAIN(TestSampleEngine)
#include "tst_sample_engine.moc"
