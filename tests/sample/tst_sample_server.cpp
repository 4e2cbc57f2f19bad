// The sample server's answers, asked of its rules directly (no wire): what each catalogue
// statement returns in each database and version; and, on the wire, where its logins land and
// how it takes a client's session set-up.
#include "standin/StandinServer.h"
#include "standin/sample/SampleRules.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/standin/RawTdsClient.h"

#include <QTest>

using namespace Standin;

// Runs SQL text against the rules of a sample scenario and compares the replies as plain strings.
// Most tests build a scenario for one server version, let answer() pick the reply as the server
// would, and let rowsOf() flatten its first decisive item into a list. Two tests start a real
// Server instead and read the tokens it sends to a raw client. Table-driven tests come in pairs:
// the _data function fills the rows and the function of the same name fetches one row per run. The
// metatype declaration lets ServerVersion be a column of those tables.
Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

// The text stops after "where " so that a test can append its own conditions, starting with the
// type filter and the join to sysusers.
const QString Objects =
    QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u where ");
// The quotes around %1 belong to the template, and arg() inserts the name unchanged. A quote
// inside a name must therefore be doubled by the caller, as in dbo.O''Brien.
const QString Triggers = QStringLiteral(
    "select s1.name as name ,(select u.name from sysusers u where u.uid=s1.uid) as owner from sysobjects s1 "
    "left "
    "join sysobjects s2 on s1.parent_obj = s2.id where s1.type = 'TR' and s2.id = OBJECT_ID('%1')");
// The isstat column is 1 when either status bit is set, so a row such as "PK_Customers|0" is an
// index and "ST_Products_Price|1" is statistics. Only indid 1 to 254 is asked for.
const QString IndexesWithStats = QStringLiteral("select si.name as name, case  when ((si.status & 32) > 0) "
                                                "or ((si.status & 8388608) > 0) then 1 else 0 end "
                                                "as isstat from sysindexes si left join sysobjects so on "
                                                "so.id = si.id where  si.indid > 0 and  si.indid < "
                                                "255 and so.id = OBJECT_ID('%1')");
// The last two conditions demand that both status bits are clear, so the isstat cell of a row
// found this way is 0. The spacing also differs from the statement above, for example no blank
// before OBJECT_ID.
const QString IndexesWithoutStats =
    QStringLiteral("select si.name as name, case  when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) "
                   "then 1 else 0 end "
                   "as isstat from sysindexes si left join sysobjects so on so.id = si.id where  si.indid > "
                   "0 and  si.indid < "
                   "255 and so.id =OBJECT_ID('%1')  and((si.status & 8388608)=0) and ((si.status & 32) = 0)");

// The reply of the first rule that takes the statement, as the server would pick it, else
// the engine's.
Reply answer(const Scenario &scenario, const QString &sql, const QString &database, const QString &login)
{
    // The version is taken from the scenario and not from the caller, so the request cannot
    // disagree with the rules it is tried against.
    Request request;
    request.text = sql;
    request.database = database;
    request.login = login;
    request.version = scenario.version;
    // Order decides: the first rule that both applies and matches ends the search, so a broad rule
    // placed early hides a narrower one behind it.
    for (const Rule &rule : scenario.rules.rules()) {
        // A new list for every rule keeps whatever a failed match may have captured out of the
        // next attempt.
        QStringList captures;
        if (!rule.applies(request) || !rule.matches(request, &captures))
            continue;
        // The responder receives nothing but the request, so the captures have to be stored in it
        // before the call.
        request.captures = captures;
        return rule.responder() ? rule.responder()(request) : rule.cannedReply();
    }
    // The fallback may decline by returning an empty optional; the statement then ends in the "no
    // rule" error below.
    if (scenario.fallback) {
        if (const std::optional<Reply> reply = scenario.fallback(request))
            return *reply;
    }
    return Reply().error(0, QStringLiteral("no rule"));
}

// Each row of the first result set as its cells joined by "|", or the error's text.
QStringList rowsOf(const Reply &reply)
{
    // Items are read in order and the first decisive one wins: an error or a result set. Whatever
    // follows it is not looked at, so a batch that returns two result sets is checked by its first
    // one alone.
    for (const ReplyItem &item : reply.items()) {
        // Severity 10 and below is informational in SQL Server, so such messages are passed over
        // and the search goes on to the result set behind them.
        if (item.kind == ReplyItem::Message && item.severity > 10)
            return {QStringLiteral("error: ") + item.text};
        if (item.kind == ReplyItem::ResultSet) {
            QStringList rows;
            for (const Row &row : item.rows) {
                QStringList cells;
                // Binary cells are written as hex, so the bytes 0A 0B 0C become "0x0A0B0C";
                // toString() would try to read them as text. A null cell turns into empty text,
                // which makes it look the same as an empty string.
                for (const QVariant &cell : row)
                    cells << (cell.typeId() == QMetaType::QByteArray
                                  ? QStringLiteral("0x") +
                                        QString::fromLatin1(cell.toByteArray().toHex().toUpper())
                                  : cell.toString());
                rows << cells.join(QLatin1Char('|'));
            }
            // A result set without rows returns an empty list here. That differs from "no result"
            // below, which stands for a reply with neither an error nor a result set, as TRUNCATE
            // TABLE gives on success.
            return rows;
        }
    }
    return {QStringLiteral("no result")};
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data is not a test itself: it is called first to fill the table for the slot it is
// named after, so the two names must stay in step.
class TestSampleServer : public QObject
{
    Q_OBJECT

private slots:
    void catalogueLoads();
    void answers_data();
    void answers();
    void databaseAnswers_data();
    void databaseAnswers();
    void columnsOfATableNamedOutsideTheCodePage();
    void namesAsObjectIdReadsThem_data();
    void namesAsObjectIdReadsThem();
    void unknownConditionIsAnError();
    void serverDisk_data();
    void serverDisk();
    void loginLandsInItsDefaultDatabase_data();
    void loginLandsInItsDefaultDatabase();
    void sessionSetUpIsTaken();
};

void TestSampleServer::catalogueLoads()
{
    const SampleCatalog &catalog = SampleCatalog::builtIn();
    // The catalogue holds fewer databases than the server lists: the sysdatabases row further down
    // expects eight names besides Sales, among them master, tempdb and the offline Archive.
    QCOMPARE(catalog.databases.size(), 3);
    // Lower case on purpose matters here: the other tests write "Sales", so finding it this way
    // shows that the lookup disregards case.
    const SampleDatabase *sales = catalog.database(QStringLiteral("sales"));
    // QVERIFY returns from the test function when it fails, which keeps a null pointer from being
    // used in the lines below.
    QVERIFY(sales);
    const SampleObject *orders = sales->object(QStringLiteral("dbo"), QStringLiteral("Orders"));
    QVERIFY(orders);
    QCOMPARE(orders->columns.size(), 4);
    const SampleObject *fk = sales->object(QStringLiteral("dbo"), QStringLiteral("FK_Orders_Customers"));
    QVERIFY(fk);
    // A foreign key has two links: parentId is the table that carries the constraint (Orders) and
    // referencedId the table it points to (Customers).
    QCOMPARE(fk->parentId, orders->id);
    QCOMPARE(fk->referencedId, sales->object(QStringLiteral("dbo"), QStringLiteral("Customers"))->id);
    const SampleObject *pk = sales->object(QStringLiteral("dbo"), QStringLiteral("PK_Orders"));
    // The two codes differ in detail: in sysobjects, type K covers both primary key and unique
    // constraints, while xtype tells them apart as PK and UQ. Queries may filter on either, so
    // both must hold.
    QCOMPARE(pk->type(), QStringLiteral("K"));
    QCOMPARE(pk->xtype, QStringLiteral("PK"));
    QCOMPARE(orders->indexes.first().indid, 1);
    const SampleObject *employees =
        catalog.database(QStringLiteral("HR"))->object(QStringLiteral("dbo"), QStringLiteral("Employees"));
    QCOMPARE(employees->indexes.size(), 2);
    // The list itself is kept in indid order, with the clustered index at position 0 and number 1,
    // so code that walks the indexes need not sort them.
    QCOMPARE(employees->indexes.at(0).name, QStringLiteral("IX_Employees_DeptID"));
    QCOMPARE(employees->indexes.at(0).indid, 1);
    QCOMPARE(employees->indexes.at(1).indid, 2);

    // A table that has an owner but no name must make the whole load fail. The return value
    // reports the failure and the error text says which key was absent.
    SampleCatalog broken;
    QString error;
    QVERIFY(!SampleCatalog::fromJson(R"({"databases":[{"name":"X","tables":[{"owner":"dbo"}]}]})", &broken,
                                     &error));
    QCOMPARE(error, QStringLiteral("missing \"name\""));
}

void TestSampleServer::answers_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    // The values are streamed in the order of the addColumn calls above, and their types must
    // agree with those columns or Qt Test stops with an assertion. Plain literals become QString
    // by UTF-8, which is how the Japanese names arrive intact.
    const auto row = [](const char *tag, const ServerVersion &version, const QString &database,
                        const QString &sql, const QStringList &rows) {
        QTest::newRow(tag) << version << database << sql << rows;
    };

    const auto v2000 = ServerVersion::Sql2000;
    const auto v70 = ServerVersion::Sql70;
    const QString procs = Objects + QStringLiteral("o.type = 'P' and o.uid = u.uid");
    // This statement has its own wording, with (nolock) hints, two blanks after sysobjects and
    // three function types joined by "or", so it is written out in full and not built from
    // Objects.
    const QString functions =
        QStringLiteral("select o.name as name, u.name as owner from sysobjects  o (nolock) , "
                       "sysusers u (nolock) where o.uid = u.uid and (o.type = 'FN' or "
                       "o.type='TF' or o.type='IF')");

    // clang-format off
    row("version 2000", v2000, "master", "EXEC master.dbo.xp_msver ProductVersion", QStringList{"2|ProductVersion|524288|8.00.2039"});
    // The third cell is the major version times 65536: 7 * 65536 = 458752 here, and 8 * 65536 =
    // 524288 for version 8 above.
    row("version 7.0", v70, "Sales", "EXEC master.dbo.xp_msver ProductVersion", QStringList{"2|ProductVersion|458752|7.00.1063"});
    row("ansi nulls on", v2000, "Sales", "sp_dboption @dbname='Sales', @optname='ANSI nulls'", QStringList{"ANSI nulls|ON"});
    row("quoted identifier off", v2000, "Sales", "sp_dboption @dbname='Sales', @optname='quoted identifier'", QStringList{"quoted identifier|OFF"});
    // The request comes from Sales but asks about HR: the @dbname argument decides which
    // database's option is returned, not the current database.
    row("other database's option", v70, "Sales", "sp_dboption @dbname='HR', @optname='ANSI nulls'", QStringList{"ANSI nulls|OFF"});
    row("master keeps a new database's settings", v2000, "master", "sp_dboption @dbname='master', @optname='ANSI nulls'", QStringList{"ANSI nulls|OFF"});
    row("so does tempdb", v70, "master", "sp_dboption @dbname='tempdb', @optname='quoted identifier'", QStringList{"quoted identifier|OFF"});
    // The doubled quote in the literal is one quote in the name, and the message prints the name
    // in that single form.
    row("option of a missing database", v2000, "Sales", "sp_dboption @dbname='No''Such', @optname='ANSI nulls'", QStringList{ "error: The database 'No'Such' does not exist. Use sp_helpdb to show available databases."});

    row("procedures", v2000, "Sales", procs, QStringList{"GetCustomerOrders|dbo", "AddOrder|sales", "dtsLoadOrders|dbo", "dt_verstamp006|dbo", "dt_getpropertiesbyid|dbo"});
    // In a LIKE pattern "_" stands for any one character, so 'dt_%' also matches dtsLoadOrders,
    // where "s" fills that place. Three of the five procedures are dropped, not just the two whose
    // names begin with "dt_".
    row("procedures, dt_% as a pattern", v2000, "Sales", procs + " and o.name not like 'dt_%'", QStringList{"GetCustomerOrders|dbo", "AddOrder|sales"});
    // Inside brackets "_" is an ordinary character, so only dt_verstamp006 and
    // dt_getpropertiesbyid are dropped and dtsLoadOrders stays.
    row("procedures, dt[_]% escaped", v2000, "Sales", procs + " and o.name not like 'dt[_]%'", QStringList{"GetCustomerOrders|dbo", "AddOrder|sales", "dtsLoadOrders|dbo"});
    row("procedures of HR", v70, "HR", procs, QStringList{"ListEmployees|dbo"});
    row("functions 2000", v2000, "Sales", functions, QStringList{"fnOrderTotal|dbo", "fnCustomerOrders|dbo", "fnTopProducts|sales"});
    // The same database has three functions on 2000. Version 7.0 answers with an empty result set,
    // not with an error, as user-defined functions came with 2000.
    row("functions 7.0", v70, "Sales", functions, QStringList{});
    row("user tables by name", v2000, "Sales", Objects + "o.type = 'U' and o.uid = u.uid order by name", QStringList{"Customers|dbo",  "Customers|sales", "Indices|dbo", "OrderLines|dbo", "Orders|dbo",      "Products|dbo"});
    row("system tables by name", v70, "HR", Objects + "o.type = 'S' and o.uid = u.uid order by name", QStringList{"syscolumns|dbo", "sysindexes|dbo", "sysobjects|dbo", "sysusers|dbo"});
    // The sign of status separates the views: above zero for the user's own, below zero for the
    // system's, as the next row shows.
    row("user views", v2000, "Sales", Objects + "o.type = 'V' and o.uid = u.uid and o.status > 0", QStringList{"vCustomerOrders|dbo", "OpenOrders|sales"});
    row("system views", v2000, "Sales", Objects + "o.type = 'V' and o.uid = u.uid and o.status < 0", QStringList{"sysconstraints|dbo", "syssegments|dbo"});
    row("rules", v2000, "Sales", Objects + "o.type = 'R' and o.uid = u.uid", QStringList{"rlNotNegative|dbo"});
    // A parent_obj of 0 keeps only defaults created on their own; a default constraint has type D
    // as well but carries its table as parent. The extra blank before o.type gives two blanks
    // after "where", which the rule must accept.
    row("stand-alone defaults", v2000, "Sales", Objects + " o.type = 'D' and o.parent_obj = 0 and o.uid = u.uid", QStringList{"dfZero|dbo", "dfToday|sales"});
    row("no objects in master", v2000, "master", procs, QStringList{});
    row("domains", v2000, "Sales", "select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS", QStringList{"Phone|dbo", "Amount|dbo"});

    row("triggers of dbo.Orders", v2000, "Sales", Triggers.arg("dbo.Orders"), QStringList{"trOrders_Insert|dbo", "trOrders_Delete|dbo"});
    row("triggers, bracketed name", v70, "Sales", Triggers.arg("[dbo].[Indices]"), QStringList{"trIndices_Check|dbo"});
    row("triggers, name without owner", v2000, "HR", Triggers.arg("Employees"), QStringList{"trEmployees_Salary|dbo"});
    row("triggers of a missing table", v2000, "Sales", Triggers.arg("dbo.O''Brien"), QStringList{});
    // Without the N prefix a name outside the code page reaches the server as "???".
    row("triggers, national literal", v2000, "日本語", QString(Triggers).replace("'%1'", "N'[dbo].[日本語]'"), QStringList{"tr日本語|dbo"});
    row("triggers, name outside the code page in a plain literal", v2000, "日本語", Triggers.arg("[dbo].[日本語]"), QStringList{});
    row("option of a database named outside the code page", v2000, "Sales", "sp_dboption @dbname=N'日本語', @optname='quoted identifier'", QStringList{"quoted identifier|ON"});
    row("same name in a plain literal", v2000, "Sales", "sp_dboption @dbname='日本語', @optname='quoted identifier'", QStringList{"error: The database '?\?\?' does not exist. Use sp_helpdb to show available databases."});
    // Statistics appear in sysindexes next to the real indexes, so this list has one entry more
    // than the next row's, which filters them out for the same table.
    row("indexes with statistics", v2000, "Sales", IndexesWithStats.arg("dbo.Customers"), QStringList{"PK_Customers|0", "IX_Customers_City|0", "_WA_Sys_Country_1D7B6025|1"});
    row("indexes without statistics", v2000, "Sales", IndexesWithoutStats.arg("[dbo].[Customers]"), QStringList{"PK_Customers|0", "IX_Customers_City|0"});
    row("statistics by hand", v70, "Sales", IndexesWithStats.arg("dbo.Products"), QStringList{"PK_Products|0", "UQ_Products_Title|0", "ST_Products_Price|1"});
    // The clustered index comes first, as sysindexes is read in indid order, wherever the
    // table declared it.
    row("clustered index declared after the key", v70, "HR", IndexesWithoutStats.arg("[dbo].[Employees]"), QStringList{"IX_Employees_DeptID|0", "PK_Employees|0"});
    // Two tables are called Customers. The owner in the name selects the one meant, and its index
    // list shares nothing with that of dbo.Customers.
    row("indexes of the other owner's table", v2000, "Sales", IndexesWithoutStats.arg("sales.Customers"), QStringList{"IX_sales_Customers|0"});

    // The table view's reads: rows by owner and name, the primary key in key order.
    row("first rows of a table", v2000, "Sales", "SELECT TOP 2 * FROM [dbo].[Products]",
        {"1|Chai|18.0000|false", "2|Chang|19.0000|false"});
    row("every row of a table", v70, "Sales", "SELECT * FROM [dbo].[Indices]",
        {"2001-01-01 00:00:00.000|101.250", "2001-02-01 00:00:00.000|99.875"});
    // Inside brackets "]]" is one closing bracket, so the table is Pay]Roll's. The decimal cell
    // has 28 digits, more than a double can hold, so it must not pass through one on its way to
    // text. The second row has a key and six cells that come out empty.
    row("a name with a bracket and a quote", v2000, "HR", "SELECT TOP 100 * FROM [hr].[Pay]]Roll's]",
        {"1|Ann ]Lee|it's|0x0A0B0C|2001-02-03 04:05:06.123|123456789012345678.0123456789|12.5000",
         "2||||||"});
    // Reading a view succeeds with an empty result set, while the unknown name in the next row is
    // an error; the two must not be confused.
    row("a view has no rows", v2000, "Sales", "SELECT TOP 100 * FROM [sales].[OpenOrders]", {});
    row("no such table", v2000, "Sales", "SELECT TOP 100 * FROM [dbo].[Nope]",
        {"error: Invalid object name 'dbo.Nope'."});
    row("primary key in key order", v2000, "Sales",
        "EXEC sp_pkeys @table_name = N'OrderLines', @table_owner = N'dbo'",
        {"Sales|dbo|OrderLines|OrderID|1|PK_OrderLines", "Sales|dbo|OrderLines|LineNo|2|PK_OrderLines"});
    // The same table as in the SELECT above, but here its name is a string argument: the bracket
    // stays single and the quote is the character that is doubled.
    row("primary key of an awkward name", v2000, "HR",
        "EXEC sp_pkeys @table_name = N'Pay]Roll''s', @table_owner = N'hr'",
        {"HR|hr|Pay]Roll's|ID|1|PK_PayRoll"});
    row("a table without a primary key", v2000, "Sales",
        "EXEC sp_pkeys @table_name = N'Customers', @table_owner = N'sales'", {});

    // The procedure runner's and the templates' parameter lists, and the statistics windows'
    // updates.
    row("parameters of a procedure", v2000, "Sales",
        "EXEC sp_sproc_columns @procedure_name = N'AddOrder', @procedure_owner = N'sales'",
        {"Sales|sales|AddOrder;1|@RETURN_VALUE|5|4|int|10|4|0|10|0|||4|||0|NO|56",
         "Sales|sales|AddOrder;1|@CustomerID|1|4|int|10|4|0|10|1|||4|||1|YES|56",
         "Sales|sales|AddOrder;1|@Total|1|3|money|19|21|4|10|1|||3|||2|YES|60"});
    // The arguments may also be given by position, with a blank before the comma. The return value
    // comes first as ordinal 0, and the declared parameters follow from 1.
    row("parameters, by position", v70, "HR", "EXEC sp_sproc_columns 'ListEmployees' , 'dbo'",
        {"HR|dbo|ListEmployees;1|@RETURN_VALUE|5|4|int|10|4|0|10|0|||4|||0|NO|56",
         "HR|dbo|ListEmployees;1|@DeptID|1|5|smallint|5|2|0|10|1|||5|||1|YES|52"});
    // A function differs from a procedure in two ways: its name carries ";0" in place of ";1", and
    // there is no @RETURN_VALUE row. The owner is left out here, and the trailing blank must not
    // disturb the match.
    row("parameters of a function", v2000, "Sales", "EXEC sp_sproc_columns 'fnCustomerOrders' ",
        {"Sales|dbo|fnCustomerOrders;0|@CustomerID|1|4|int|10|4|0|10|1|||4|||1|YES|56"});
    row("parameters of no procedure", v2000, "Sales", "EXEC sp_sproc_columns @procedure_name = N'Nope'", {});
    // Success leaves neither rows nor an error, hence "no result". The doubled blanks and the
    // option list with its trailing blank are part of what the rule has to accept.
    row("update statistics of an index", v2000, "Sales",
        "UPDATE STATISTICS [dbo].[Customers] [IX_Customers_City] WITH  FULLSCAN , INDEX ", {"no result"});
    row("update statistics of a table", v2000, "Sales",
        "UPDATE STATISTICS [dbo].[Customers] WITH SAMPLE 25 PERCENT , ALL , NORECOMPUTE", {"no result"});
    // This message repeats the table name as it was written, brackets included, whereas the failed
    // SELECT above reports 'dbo.Nope' without them.
    row("update statistics of no table", v2000, "Sales", "UPDATE STATISTICS [dbo].[Nope]",
        {"error: Table '[dbo].[Nope]' does not exist."});
    row("update statistics of no index", v2000, "Sales", "UPDATE STATISTICS [dbo].[Customers] [Nope]",
        {"error: Could not locate statistics 'Nope' in the system catalogs."});
    // clang-format on
}

void TestSampleServer::answers()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    const Scenario scenario = SampleServer::scenario(version);
    // The login is fixed to sa, so these rows do not cover what other logins may do; serverDisk()
    // has a login column for that.
    QCOMPARE(rowsOf(answer(scenario, sql, database, QStringLiteral("sa"))), rows);
}

// The databases, their sizes, backups and registry values, by version.
void TestSampleServer::databaseAnswers_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    // There is no database column: databaseAnswers() asks everything from master, so statements
    // that concern another database name it themselves.
    const auto row = [](const char *tag, ServerVersion version, const QString &sql, const QStringList &rows) {
        QTest::newRow(tag) << version << sql << rows;
    };
    const auto v2000 = ServerVersion::Sql2000;
    const auto v70 = ServerVersion::Sql70;
    const QString backupDir = QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Backup");
    // clang-format off
    row("last backup folder on 2000", v2000, "master..xp_regread N'HKEY_CURRENT_USER', N'Software\\Microsoft\\MSSQLServer', N'LastBackupFileDir'", {"LastBackupFileDir|" + backupDir});
    row("no last backup folder on 7.0", v70, "master..xp_regread N'HKEY_CURRENT_USER', N'Software\\Microsoft\\MSSQLServer', N'LastBackupFileDir'", {"error: RegQueryValueEx() returned error 2, 'The system cannot find the file specified.'"});
    row("data root", v70, "master..xp_regread N'HKEY_LOCAL_MACHINE', N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLDataRoot'", {"SQLDataRoot|C:\\Program Files\\Microsoft SQL Server\\MSSQL"});
    row("master's file", v2000, "select filename from master..sysdatabases where name = 'master'", {"C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data\\master.mdf"});
    // The order disregards case: Warehouse comes after tempdb, while a comparison by character
    // code would put it before master. The offline Archive is still listed, although reading its
    // files fails in the next row.
    row("names but one", v2000, "select name from sysdatabases where name <> 'Sales' order by name", {"Archive", "HR", "master", "model", "msdb", "tempdb", "Warehouse", "日本語"});
    row("size of an offline database", v2000, "SELECT 'Archive', str(SUM(convert(dec(15), size))*(select low from master.dbo.spt_values\twhere type = 'E' and number = 1) / 1048576,10,2)+ ' MB' FROM [Archive].dbo.sysfiles", {"error: Database 'Archive' cannot be opened because it is offline."});
    // str(..., 10, 2) pads on the left to ten characters, so 11.00 is preceded by five blanks. The
    // tab inside the statement is part of the text the rule has to match.
    row("size of one", v2000, "SELECT 'HR', str(SUM(convert(dec(15), size))*(select low from master.dbo.spt_values\twhere type = 'E' and number = 1) / 1048576,10,2)+ ' MB' FROM [HR].dbo.sysfiles", {"HR|     11.00 MB"});
    // The name differs from the existing database only in case and is still refused. The message
    // repeats it as the statement spelled it.
    row("create over an existing one", v2000, "CREATE DATABASE [sales] ON \r\nPRIMARY\r\n(NAME=[x],FILENAME='D:\\x.mdf',SIZE=1)\r\n", {"error: Database 'sales' already exists."});
    // File paths are compared without regard to case too, so a new database cannot take a file
    // that another one already uses under a different spelling.
    row("create over a file in use", v2000, "CREATE DATABASE [New] ON \r\nPRIMARY\r\n(NAME=[x],FILENAME='d:\\data\\warehouse.MDF',SIZE=1)\r\n", {"error: Cannot create file 'd:\\data\\warehouse.MDF' because it already exists."});
    row("rename outside single user", v2000, "sp_renamedb 'HR','People'", {"error: The database could not be exclusively locked to perform the operation."});
    row("detach a system database", v2000, "sp_detach_db 'msdb', 'True'", {"error: System databases master, model, msdb, and tempdb cannot be detached."});
    // The batch holds two RESTORE statements, but rowsOf() stops at the first result set, so only
    // the label is compared here and not the header list. The 2000 label ends in one more cell
    // than the 7.0 label in the next row.
    row("media label on 2000", v2000, "RESTORE LABELONLY FROM DISK='" + backupDir + "\\Sales.bak'  WITH   NOUNLOAD RESTORE HEADERONLY FROM DISK='" + backupDir + "\\Sales.bak' WITH   NOUNLOAD", {"Sales backups|6f9619ff-8b86-d011-b42d-00c04fc964ff|1|1|0c5ab2e1-7d43-4f1a-9b1e-2f1d6c0e8a51|1|1|Weekly set|Microsoft SQL Server|4608|2026-12-13T02:00:00.000|1"});
    row("media label on 7.0", v70, "RESTORE LABELONLY FROM DISK='" + backupDir + "\\Sales.bak'  WITH   NOUNLOAD RESTORE HEADERONLY FROM DISK='" + backupDir + "\\Sales.bak' WITH   NOUNLOAD", {"Sales backups|6f9619ff-8b86-d011-b42d-00c04fc964ff|1|1|0c5ab2e1-7d43-4f1a-9b1e-2f1d6c0e8a51|1|1|Weekly set|Microsoft SQL Server|4608|2026-12-13T02:00:00.000"});
    // Each role flag of syslogins is the login's own membership; bulkadmin is a column from 2000 on.
    row("server roles of logins", v2000, "SELECT name, sysadmin, serveradmin, dbcreator, bulkadmin FROM master..syslogins WHERE name IN ('sa', 'hr') ORDER BY name", {"hr|0|0|0|1", "sa|1|0|0|0"});
    // The column is refused as unknown on 7.0 and not returned as 0, so a client must choose its
    // column list by server version.
    row("no bulkadmin on 7.0", v70, "SELECT name, bulkadmin FROM master..syslogins WHERE name = 'hr'", {"error: Invalid column name 'bulkadmin'."});
    row("not a backup file", v2000, "RESTORE LABELONLY FROM DISK='D:\\x.bak'  WITH   NOUNLOAD RESTORE HEADERONLY FROM DISK='D:\\x.bak' WITH   NOUNLOAD", {"error: Cannot open backup device 'D:\\x.bak'. Device error or device off line. See the SQL Server error log for more details."});
    // clang-format on
}

void TestSampleServer::databaseAnswers()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    const Scenario scenario = SampleServer::scenario(version);
    QCOMPARE(rowsOf(answer(scenario, sql, QStringLiteral("master"), QStringLiteral("sa"))), rows);
}

// A name in OBJECT_ID: brackets and double quotes keep the blanks inside them, the blanks
// outside are not part of the name, and trailing blanks never count when names are compared.
void TestSampleServer::namesAsObjectIdReadsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("findsOrders");
    // The parts and the search result are separate columns because they can disagree:
    // "[dbo].[Orders ]" is split with its trailing blank kept, yet it still finds Orders.
    const auto row = [](const char *tag, const QString &name, const QStringList &parts, bool found) {
        QTest::newRow(tag) << name << parts << found;
    };
    // clang-format off
    row("owner and name", "dbo.Orders", {"dbo", "Orders"}, true);
    row("bracketed", "[dbo].[Orders]", {"dbo", "Orders"}, true);
    row("blanks inside the brackets", "[dbo].[ Orders ]", {"dbo", " Orders "}, false);
    row("a leading blank inside the brackets", "[ dbo].[Orders]", {" dbo", "Orders"}, false);
    row("a trailing blank inside the brackets", "[dbo].[Orders ]", {"dbo", "Orders "}, true);
    row("blanks outside the brackets", " [dbo] . [Orders] ", {"dbo", "Orders"}, true);
    row("blanks around bare parts", " dbo . Orders ", {"dbo", "Orders"}, true);
    // Only blanks at the ends of a bare part are cut off. One in the middle stays in the name, so
    // nothing called "Ord ers" is found.
    row("a blank inside a bare part", "dbo.Ord ers", {"dbo", "Ord ers"}, false);
    row("double quotes", "\"dbo\".\" Orders\"", {"dbo", " Orders"}, false);
    row("double quotes, no blank", "\"dbo\".\"Orders\"", {"dbo", "Orders"}, true);
    row("database, owner and name", "Sales.dbo.Orders", {"Sales", "dbo", "Orders"}, true);
    // The omitted owner stays in the list as an empty part. Without it the database name would
    // slip into the owner's place.
    row("database without owner", "[Sales]..[Orders]", {"Sales", "", "Orders"}, true);
    // A doubled "]" or double quote inside its own marks is one character of the name. The row
    // checks the splitting; there is no such table to find.
    row("doubled closing marks", "[a]]b].\"c\"\"d\"", {"a]b", "c\"d"}, false);
    // clang-format on
}

void TestSampleServer::namesAsObjectIdReadsThem()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QFETCH(bool, findsOrders);
    // The splitter is checked on its own first, then through OBJECT_ID in a whole statement, so a
    // failure shows whether splitting or comparing went wrong.
    QCOMPARE(SampleRules::splitObjectName(name), parts);
    const Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    const QStringList triggers = rowsOf(answer(scenario, Triggers.arg(name), "Sales", "sa"));
    // Finding Orders is seen through its two triggers. The parentheses around the braced list are
    // needed because the preprocessor would otherwise take its comma as a separator between macro
    // arguments.
    QCOMPARE(triggers,
             findsOrders ? (QStringList{"trOrders_Insert|dbo", "trOrders_Delete|dbo"}) : QStringList());
}

// The program names a table outside the code page with an N'' literal; the table's column
// query finds it so.
void TestSampleServer::columnsOfATableNamedOutsideTheCodePage()
{
    const Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    // Unlike in Triggers, %1 has no quotes around it here, so the caller supplies the complete
    // literal together with its N prefix.
    const QString columns = QStringLiteral(
        "select c.id, name, colorder as pos, case isnullable when 0 then 'NO' else 'YES' end as isnull, "
        "(select "
        "text from syscomments where id = cdefault and text not like '%create default%' ) as dflt, "
        "object_name(cdefault) as dfltname, (case  "
        "when "
        "xusertype in (231, 239) then length/2 else length end) as len, xscale as scale, xprec as pres, "
        "type_name(xusertype) as type, (select text from syscomments where id = c.id and number=c.colorder) "
        "as "
        "cmpt from syscolumns c (nolock)where id = object_id(%1)");
    const QStringList found = rowsOf(
        answer(scenario, columns.arg("N'[dbo].[日本語]'"), QStringLiteral("日本語"), QStringLiteral("sa")));
    // The size is checked first, as found.at() below needs both rows to exist.
    QCOMPARE(found.size(), 2);
    // Only the name, position and nullability cells are compared. The object id in front is left
    // out, so the test does not depend on how ids are given out.
    QVERIFY2(found.at(0).contains(QLatin1String("|ID|1|NO|")), qPrintable(found.at(0)));
    QVERIFY2(found.at(1).contains(QLatin1String("|Note|2|YES|")), qPrintable(found.at(1)));
}

void TestSampleServer::unknownConditionIsAnError()
{
    // The condition on o.type is one the server knows, and the message names only the one it does
    // not. An ignored condition would return too many tables, and the test would not notice.
    const Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    const QStringList rows = rowsOf(
        answer(scenario, Objects + "o.type = 'U' and o.crdate > 0", QStringLiteral("Sales"), QString()));
    QCOMPARE(rows, QStringList{"error: The sample server cannot answer: o.crdate > 0"});
}

void TestSampleServer::loginLandsInItsDefaultDatabase_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    // The login name doubles as the row's tag, so each login can appear only once without giving
    // two rows the same tag.
    const auto row = [](const char *login, const char *password, const char *database) {
        QTest::newRow(login) << QString(login) << QString(password) << QString(database);
    };
    row("sa", "brontal", "master");
    row("sales", "sales", "Sales");
    row("hr", "hr", "HR");
}

void TestSampleServer::loginLandsInItsDefaultDatabase()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, database);
    // The server has to be started before its port is asked for, and it lives until the end of the
    // function, so every row gets a server of its own.
    Server server(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(server.start());
    StandinTest::RawClient raw;
    // The login names no database.
    const QByteArray reply = StandinTest::logIn(raw, server.port(), login, password, QString());
    QList<StandinTest::RawToken> tokens;
    QString error;
    QVERIFY2(StandinTest::parseTokens(reply, &tokens, &error), qPrintable(error));
    // value(0) returns a default token when the list is empty, so an empty reply fails the
    // comparison and does not trip an index assertion. The database change must be the very first
    // token.
    QCOMPARE(tokens.value(0).type, uchar(0xE3)); // ENVCHANGE: database
    QCOMPARE(tokens.value(0).envType, 1);
    QCOMPARE(tokens.value(0).text, database);
}

void TestSampleServer::sessionSetUpIsTaken()
{
    Server server(SampleServer::scenario(ServerVersion::Sql70));
    QVERIFY(server.start());
    StandinTest::RawClient raw;
    // 0xAD is the LOGINACK token of TDS. The reply is searched for that byte without being parsed,
    // which is enough to go on with the session.
    QVERIFY(StandinTest::logIn(raw, server.port(), "sales", "sales", QString()).contains(char(0xAD)));
    const QString setUp =
        QStringLiteral("SET TEXTSIZE 2147483647\nSET ANSI_NULLS ON\nSET QUOTED_IDENTIFIER ON\n"
                       "SET CONCAT_NULL_YIELDS_NULL ON\nSET ANSI_WARNINGS ON");
    // Packet type 0x01 is a SQL batch in TDS, and its text travels as UTF-16. All five SET
    // statements go out in one batch.
    QVERIFY(raw.send(StandinTest::packet(0x01, StandinTest::utf16(setUp))));
    QList<StandinTest::RawToken> tokens;
    QString error;
    QVERIFY2(StandinTest::parseTokens(raw.readMessage(), &tokens, &error), qPrintable(error));
    // One empty DONE, no error.
    QCOMPARE(tokens.size(), 1);
    // 0xFD is the DONE token. A status of 0 means that neither the error bit nor the more-results
    // bit is set, so the five statements are answered as one.
    QCOMPARE(tokens[0].type, uchar(0xFD));
    QCOMPARE(tokens[0].status, 0);
    // The login is not counted as a call: after a login and one batch the list has one entry. That
    // entry holds the whole batch unsplit, with the login's default database although the client
    // named none.
    const QList<Call> calls = server.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, setUp);
    QCOMPARE(calls[0].database, QStringLiteral("Sales"));
    QVERIFY(calls[0].matched);
}

void TestSampleServer::serverDisk_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");
    const auto row = [](const char *tag, const char *login, const char *sql, const QStringList &rows) {
        QTest::newRow(tag) << QString::fromUtf8(login) << QString::fromUtf8(sql) << rows;
    };
    // The two places are filled one after the other: arg("S0002") takes %1 and arg(208) then takes
    // %2.
    const QString copyFailed = QStringLiteral("SQLState = %1, NativeError = %2");
    row("drives", "sa", "master..xp_fixeddrives", {"C|10240", "D|51200"});
    // A depth of 1 stops at the direct subfolders, so Data is listed but not the Import folder
    // inside it, which the bcp row below reads from.
    row("folders of a drive", "sa", "master..xp_dirtree 'D:', 1", {"Data|1", "Empty|1"});
    // Without a depth the whole tree is returned, and the number counts levels from the folder
    // asked for: MSSQL is 2, and Backup and Data below it are both 3.
    row("folders all the way down", "sa", "EXEC master.dbo.xp_dirtree 'C:\\Program Files'",
        {"Microsoft SQL Server|1", "MSSQL|2", "Backup|3", "Data|3"});
    row("folder with a quote", "sa", "master..xp_dirtree 'D:\\Data\\O''Brien & Sons', 1", {});
    // A missing drive gives the same empty list as a folder without subfolders, so a client cannot
    // tell the two apart by this call.
    row("no such drive", "sa", "master..xp_dirtree 'Q:', 1", {});
    // The shell's output ends with one empty row, here and in the other shell rows that run. A
    // reader of the list must drop it so as not to show a nameless file.
    row("files of a folder", "sa", "master..xp_cmdshell 'dir \"D:\\Data\\*.*\" /A-D /B'",
        {"customers.txt", "Orders Archive.TXT", "orders.txt", "readme.doc", ""});
    row("folder without files", "sa", "master..xp_cmdshell 'dir \"D:\\Empty\\*.*\" /A-D /B'",
        {"File Not Found", ""});
    // A missing folder and an empty one give different texts, and both arrive as ordinary output
    // rows, not as server errors.
    row("no such folder", "sa", "master..xp_cmdshell 'dir \"D:\\Nope\\*.*\" /A-D /B'",
        {"The system cannot find the path specified.", ""});
    // The path is matched without regard to case, and the answer shows the name as the disk stores
    // it.
    row("one file", "sa", "master..xp_cmdshell 'dir \"d:\\data\\ORDERS.txt\" /A-D /B'", {"orders.txt", ""});
    // -F and -L are both inclusive: rows 2 to 10 are 10 - 2 + 1 = 9 rows. Nine rows in 10 ms give
    // the 900 rows per second in the last line.
    row("rows in a range", "sa",
        "master..xp_cmdshell 'bcp Sales.[dbo].[Customers] in \"D:\\Data\\Import\\products.txt\" -T -F2 -L10'",
        {"", "Starting copy...", "", "9 rows copied.", "Network packet size (bytes): 4096",
         "Clock Time (ms.): total 10 Avg 1 (900.00 rows per sec.)", ""});
    row("no such table", "sa",
        "master..xp_cmdshell 'bcp Sales.[dbo].[Nope] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"'",
        {copyFailed.arg("S0002").arg(208),
         "Error = [Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'Sales.[dbo].[Nope]'.",
         ""});
    // The table exists, so the refusal comes from the user name and password on the bcp command
    // line, not from the session's login, which is sa.
    row("a login the server refuses", "sa",
        "master..xp_cmdshell 'bcp Sales.[dbo].[Orders] in \"D:\\Data\\customers.txt\" -U\"hr\" -P\"x\"'",
        {copyFailed.arg("28000").arg(18456),
         "Error = [Microsoft][ODBC SQL Server Driver][SQL Server]Login failed for user 'hr'.", ""});
    row("another program", "sa", "master..xp_cmdshell 'del D:\\Data\\orders.txt'",
        {"'del' is not recognized as an internal or external command,", "operable program or batch file.",
         ""});
    // The same command works for sa above. For another login it ends in a server error before any
    // shell output.
    row("the shell is for sa only", "sales", "master..xp_cmdshell 'dir \"D:\\Data\\*.*\" /A-D /B'",
        {"error: EXECUTE permission denied on object 'xp_cmdshell', database 'master', owner 'dbo'."});
    row("truncate a table", "sa", "TRUNCATE TABLE [dbo].[OrderLines]", {"no result"});
    // The foreign key blocks the statement on the referenced table. OrderLines in the row above is
    // truncated without complaint.
    row("truncate a table a foreign key references", "sa", "TRUNCATE TABLE [dbo].[Orders]",
        {"error: Cannot truncate table 'dbo.Orders' because it is being referenced by a FOREIGN KEY "
         "constraint."});
    row("truncate no such table", "sa", "TRUNCATE TABLE [dbo].[Nope]",
        {"error: Cannot find the object '[dbo].[Nope]', because it does not exist or you do not have "
         "permission."});
}

void TestSampleServer::serverDisk()
{
    QFETCH(QString, login);
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    // The login comes from the row and is passed on to the rules, since the answer may depend on
    // it. The version is fixed at 2000 and the current database is Sales.
    const Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    QCOMPARE(rowsOf(answer(scenario, sql, QStringLiteral("Sales"), login)), rows);
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included at the end, after the class is complete.
BRONTAL_TEST_MAIN(TestSampleServer)
#include "tst_sample_server.moc"
