// Source readers, index and statistics texts and SET lines against the stand-in's sample
// server, through the driver: the texts and the statements they were read with.
#include "db/Connection.h"
#include "db/DbError.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/session/StandinSession.h"
#include "workbench/catalog/SourceTexts.h"

#include <QTest>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{
QString indexColumn(const QString &table, int indid, int k)
{
    return QStringLiteral(
               "select INDEX_COL('%1', %2, %3), INDEXKEY_PROPERTY(OBJECT_ID('%1'), %2, %3, 'IsDescending')")
        .arg(table)
        .arg(indid)
        .arg(k);
}
} // namespace

class TestSourceTexts : public QObject
{
    Q_OBJECT

private slots:
    void joinSourceRows_data();
    void joinSourceRows();
    void scriptName_data();
    void scriptName();
    void procedureRowsJoinedAsTheyCome();
    void viewText();
    void triggerText_data();
    void triggerText();
    void ruleAndDefault();
    void missingSourceRaises();
    void indexTexts_data();
    void indexTexts();
    void indexStatements();
    void indexColumnList();
    void failingKeyColumnRaises();
    void setOptionsHeader_data();
    void setOptionsHeader();

private:
    void open(ServerVersion version, const QString &database);
    std::unique_ptr<StandinSession> m_session;
};

void TestSourceTexts::open(ServerVersion version, const QString &database)
{
    m_session.reset();
    m_session = std::make_unique<StandinSession>(SampleServer::scenario(version), database);
}

void TestSourceTexts::joinSourceRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *tag, const QStringList &rows, const QStringList &lines) {
        QTest::newRow(tag) << rows << lines;
    };
    row("rows with their own line ends", {"a\r\n", "b\r\n"}, {"a", "b"});
    row("a line cut across rows", {"CREATE PRO", "CEDURE p\r\n", "AS\r\n"}, {"CREATE PROCEDURE p", "AS"});
    row("inner line ends kept", {"a\r\nb\nc\rd"}, {"a", "b", "c", "d"});
    row("no rows", {}, {});
    row("last line without a break", {"x\r\n", "y"}, {"x", "y"});
    row("empty lines inside", {"a\r\n\r\n", "b\r\n"}, {"a", "", "b"});
}

void TestSourceTexts::joinSourceRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QCOMPARE(JoinSourceRows(rows), lines);
}

void TestSourceTexts::scriptName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const char *name, const char *text) {
        QTest::newRow(tag) << QString(name) << QString(text);
    };
    row("regular", "IX_Orders_Date", "IX_Orders_Date");
    row("with @#$", "_a@b#c$1", "_a@b#c$1");
    row("digit first", "1st", "[1st]");
    row("blank inside", "T1 DROP TABLE x", "[T1 DROP TABLE x]");
    row("bracket inside", "a]b", "[a]]b]");
    row("quote inside", "It's", "[It's]");
    row("reserved word", "Order", "[Order]");
    // A name is written as the server keeps it: blanks and brackets are part of it.
    row("blanks around", "  Name ", "[  Name ]");
    row("bracketed-looking", "[Orders]", "[[Orders]]]");
}

void TestSourceTexts::scriptName()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(ScriptName(name), text);
}

// sp_helptext cuts the long comment line into rows of 255 characters: the rows are joined as
// they come, so the line reads as it was written.
void TestSourceTexts::procedureRowsJoinedAsTheyCome()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QStringList lines{"left over"};
    GetProcSource(m_session->connection, lines, db::ObjectName("dbo", "ListEmployees"), false);
    QCOMPARE(m_session->batches(), QStringList{"sp_helptext '[dbo].[ListEmployees]'"});
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), "CREATE PROCEDURE ListEmployees @DeptID smallint = NULL");
    QCOMPARE(lines.at(1), "AS");
    QCOMPARE(lines.at(2).size(), 296);
    QVERIFY(lines.at(2).startsWith("-- One line longer than a row of sp_helptext"));
    QVERIFY(lines.at(2).endsWith("wherever the server cut them into rows"));
    QCOMPARE(lines.at(3),
             "SELECT EmployeeID, FullName FROM Employees WHERE @DeptID IS NULL OR DeptID = @DeptID");

    GetProcSource(m_session->connection, lines, db::ObjectName("dbo", "ListEmployees"), true);
    QCOMPARE(lines.size(), 4);
}

void TestSourceTexts::viewText()
{
    open(ServerVersion::Sql70, QStringLiteral("Sales"));
    QStringList lines;
    GetViewText(m_session->connection, db::ObjectName("dbo", "vCustomerOrders"), lines);
    QCOMPARE(m_session->batches(), QStringList{"EXEC sp_helptext '[dbo].[vCustomerOrders]'"});
    QCOMPARE(lines, (QStringList{"CREATE VIEW vCustomerOrders", "AS",
                                 "SELECT c.Name, o.OrderID, o.OrderDate, o.Total",
                                 "FROM Customers c JOIN Orders o ON o.CustomerID = c.CustomerID"}));
}

void TestSourceTexts::triggerText_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<db::ObjectName>("trigger");
    QTest::addColumn<db::ObjectName>("table");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("first");
    const auto row = [](const char *tag, const char *db, const db::ObjectName &trigger,
                        const db::ObjectName &table, const char *sent, const char *first) {
        QTest::newRow(tag) << QString(db) << trigger << table << QString(sent) << QString(first);
    };
    row("bare name: the table's owner", "Sales", {"", "trOrders_Insert"}, {"dbo", "Orders"},
        "sp_helptext '[dbo].[trOrders_Insert]'", "CREATE TRIGGER trOrders_Insert ON dbo.Orders FOR INSERT");
    row("owner given: the table unused", "Sales", {"dbo", "trOrders_Delete"}, {"sales", "Customers"},
        "sp_helptext '[dbo].[trOrders_Delete]'", "CREATE TRIGGER trOrders_Delete ON dbo.Orders FOR DELETE");
    row("no table", "HR", {"", "trEmployees_Salary"}, {}, "sp_helptext '[trEmployees_Salary]'",
        "CREATE TRIGGER trEmployees_Salary ON Employees FOR UPDATE");
    row("quote and bracket", "HR", {"", "tr]'x"}, {"O'Brien", "Odd]Name"},
        "sp_helptext '[O''Brien].[tr]]''x]'", "CREATE TRIGGER [tr]]'x] ON [O'Brien].[Odd]]Name] FOR INSERT");
}

void TestSourceTexts::triggerText()
{
    QFETCH(QString, database);
    QFETCH(db::ObjectName, trigger);
    QFETCH(db::ObjectName, table);
    QFETCH(QString, sent);
    QFETCH(QString, first);
    open(ServerVersion::Sql2000, database);
    QStringList lines;
    GetTriggerText(m_session->connection, trigger, table, lines, false);
    QCOMPARE(m_session->batches(), QStringList{sent});
    QCOMPARE(lines.value(0), first);
}

// The rule's source comes in syscomments rows of ten characters; they are joined as they come.
void TestSourceTexts::ruleAndDefault()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QStringList lines{"left over"};
    GetRuleText(lines, db::ObjectName("dbo", "rlPositive"), m_session->connection);
    QCOMPARE(lines, QStringList{"CREATE RULE rlPositive AS @value > 0"});
    GetDefaultText(m_session->connection, db::ObjectName("dbo", "dfNone"), lines);
    QCOMPARE(lines, QStringList{"CREATE DEFAULT dfNone AS 0"});
    GetDefaultText(m_session->connection, db::ObjectName("O'Brien", "d]'"), lines);
    QCOMPARE(lines, QStringList{});
    QCOMPARE(
        m_session->batches(),
        (QStringList{
            "select o.name, cast(c.ctext as varchar(8000)) as stext\r\nfrom sysobjects o inner join "
            "syscomments c on c.id = o.id\r\nwhere o.id = object_id('[dbo].[rlPositive]')",
            "select o.name, cast(c.ctext as char(500)) as stext from sysobjects o inner join syscomments "
            "c on c.id = o.id where o.name = 'dfNone' and type = 'D' and parent_obj = 0 and o.uid = "
            "(select uid from sysusers where name = 'dbo')",
            "select o.name, cast(c.ctext as char(500)) as stext from sysobjects o inner join syscomments "
            "c on c.id = o.id where o.name = 'd]''' and type = 'D' and parent_obj = 0 and o.uid = "
            "(select uid from sysusers where name = 'O''Brien')"}));

    m_session->server.clearCalls();
    GetRuleText(lines, db::ObjectName("O'Brien", "T1 DROP TABLE x]'"), m_session->connection);
    QCOMPARE(lines, QStringList{});
    QCOMPARE(
        m_session->batches(),
        QStringList{
            "select o.name, cast(c.ctext as varchar(8000)) as stext\r\nfrom sysobjects o inner join "
            "syscomments c on c.id = o.id\r\nwhere o.id = object_id('[O''Brien].[T1 DROP TABLE x]]'']')"});
}

// A source that cannot be read raises with the server's message instead of showing nothing.
void TestSourceTexts::missingSourceRaises()
{
    open(ServerVersion::Sql2000, QStringLiteral("Sales"));
    QStringList lines;
    try {
        GetViewText(m_session->connection, db::ObjectName("dbo", "NoSuchView"), lines);
        QFAIL("no exception");
    } catch (const db::DbException &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("does not exist"));
    }
    QCOMPARE(lines, QStringList{});
}

void TestSourceTexts::indexTexts_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<QString>("index");
    QTest::addColumn<db::ObjectName>("table");
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *tag, const char *db, bool stat, const char *index,
                        const db::ObjectName &table, const QStringList &lines) {
        QTest::newRow(tag) << QString(db) << stat << QString(index) << table << lines;
    };
    row("one column", "Sales", false, "IX_Orders_CustomerID", {"dbo", "Orders"},
        {"CREATE NONCLUSTERED INDEX IX_Orders_CustomerID ON [dbo].[Orders] ( CustomerID  );"});
    row("unique clustered", "HR", false, "UQ_Projects_Code", {"dbo", "Projects"},
        {"CREATE UNIQUE CLUSTERED INDEX UQ_Projects_Code ON [dbo].[Projects] ( Code  );"});
    row("descending key", "HR", false, "IX_Projects_Dept", {"dbo", "Projects"},
        {"CREATE NONCLUSTERED INDEX IX_Projects_Dept ON [dbo].[Projects] ( DeptID,Budget DESC  );"});
    row("sixteen keys", "HR", false, "IX_Wide_All", {"dbo", "Wide"},
        {"CREATE NONCLUSTERED INDEX IX_Wide_All ON [dbo].[Wide] ( c01,c02 "
         "DESC,c03,c04,c05,c06,c07,c08,c09,c10,c11,"
         "c12,c13,c14,c15,c16 DESC  );"});
    row("hostile index", "HR", false, "IX ]'x", {"O'Brien", "Odd]Name"},
        {"CREATE NONCLUSTERED INDEX [IX ]]'x] ON [O'Brien].[Odd]]Name] ( [It's]  );"});
    row("missing index", "Sales", false, "IX_None", {"dbo", "Orders"}, {});
    row("automatic statistics", "Sales", true, "_WA_Sys_Country_1D7B6025", {"dbo", "Customers"},
        {"CREATE STATISTICS _WA_Sys_Country_1D7B6025 ON [dbo].[Customers] ( Country  );"});
    row("statistics on two columns", "HR", true, "ST_Wide", {"dbo", "Wide"},
        {"CREATE STATISTICS ST_Wide ON [dbo].[Wide] ( c03,c01  );"});
    row("hostile statistics", "HR", true, "ST ]'x", {"O'Brien", "Odd]Name"},
        {"CREATE STATISTICS [ST ]]'x] ON [O'Brien].[Odd]]Name] ( [It's]  );"});
}

void TestSourceTexts::indexTexts()
{
    QFETCH(QString, database);
    QFETCH(bool, statistics);
    QFETCH(QString, index);
    QFETCH(db::ObjectName, table);
    QFETCH(QStringList, lines);
    open(ServerVersion::Sql2000, database);
    QStringList result{"left over"};
    if (statistics)
        GetStatisticsDDL(m_session->connection, index, table, result);
    else
        GetIndexDDL(m_session->connection, index, table, result);
    QCOMPARE(result, lines);
    QVERIFY(m_session->server.unmatchedCalls().isEmpty());
}

// SQL Server 7.0 has no INDEXKEY_PROPERTY (and no descending keys): after the first refusal the
// connection reads key columns with INDEX_COL alone.
void TestSourceTexts::indexStatements()
{
    open(ServerVersion::Sql70, QStringLiteral("HR"));
    QStringList lines;
    GetIndexDDL(m_session->connection, "IX ]'x", db::ObjectName("O'Brien", "Odd]Name"), lines);
    QCOMPARE(lines, QStringList{"CREATE NONCLUSTERED INDEX [IX ]]'x] ON [O'Brien].[Odd]]Name] ( [It's]  );"});
    const QString table = "[O''Brien].[Odd]]Name]";
    const QString plain = "select INDEX_COL('%1', %2, %3)";
    QCOMPARE(m_session->batches(),
             (QStringList{
                 "select (si.status & 2) as status, si.indid, so.name as relname, si.name as idname, (case  "
                 "when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) then 1 else 0 end) as isstat "
                 "from sysindexes si left join sysobjects so on si.id = so.id where si.name = 'IX ]''x' and "
                 "so.id = OBJECT_ID('[O''Brien].[Odd]]Name]')",
                 indexColumn(table, 2, 1), plain.arg(table).arg(2).arg(1), plain.arg(table).arg(2).arg(2)}));

    m_session->server.clearCalls();
    GetIndexDDL(m_session->connection, "IX_Wide_All", db::ObjectName("dbo", "Wide"), lines);
    QCOMPARE(lines, QStringList{
                        "CREATE NONCLUSTERED INDEX IX_Wide_All ON [dbo].[Wide] ( c01,c02,c03,c04,c05,c06,c07,"
                        "c08,c09,c10,c11,c12,c13,c14,c15,c16  );"});
    QCOMPARE(m_session->batches().size(), 17);
    QCOMPARE(m_session->batches().last(), plain.arg("[dbo].[Wide]").arg(2).arg(16));

    // Sixteen key positions read on 2000, with their order, and no seventeenth.
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    GetIndexDDL(m_session->connection, "IX_Wide_All", db::ObjectName("dbo", "Wide"), lines);
    const QStringList sent = m_session->batches();
    QCOMPARE(sent.size(), 17);
    QCOMPARE(sent.last(), indexColumn("[dbo].[Wide]", 2, 16));
}

void TestSourceTexts::indexColumnList()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QCOMPARE(GetIndexColumnList(m_session->connection, db::ObjectName("dbo", "Wide"), 2, 0), QString());
    QCOMPARE(m_session->batches(), QStringList{});
    QCOMPARE(GetIndexColumnList(m_session->connection, db::ObjectName("dbo", "Wide"), 2, 16),
             "[c01],[c02] "
             "DESC,[c03],[c04],[c05],[c06],[c07],[c08],[c09],[c10],[c11],[c12],[c13],[c14],[c15],[c16] "
             "DESC ");
    QCOMPARE(GetIndexColumnList(m_session->connection, db::ObjectName("O'Brien", "Odd]Name"), 1, 1),
             "[Col]]1] ");
}

void TestSourceTexts::failingKeyColumnRaises()
{
    Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    RuleSet failing;
    failing.add(Rule::regex("(?s)select INDEX_COL\\('\\[dbo\\]\\.\\[Wide\\]', 2, 3\\).*")
                    .reply(Reply().error(8180, "Statement(s) could not be prepared.")));
    scenario.prepend(failing);
    m_session = std::make_unique<StandinSession>(scenario, QStringLiteral("HR"));
    QStringList lines;
    QVERIFY_THROWS_EXCEPTION(db::DbException, GetIndexDDL(m_session->connection, "IX_Wide_All",
                                                          db::ObjectName("dbo", "Wide"), lines));
    QCOMPARE(lines, QStringList{});
}

void TestSourceTexts::setOptionsHeader_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<db::ObjectName>("object");
    QTest::addColumn<bool>("ansiNulls");
    QTest::addColumn<bool>("quotedIdent");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("sent");
    const QString quoted = "select OBJECTPROPERTY ( object_id('%1') , 'ExecIsQuotedIdentOn' )";
    const QString nulls = "select OBJECTPROPERTY ( object_id('%1') , 'ExecIsAnsiNullsOn' )";
    const auto row = [](const char *tag, const char *db, const db::ObjectName &o, bool a, bool q,
                        const char *header, const QStringList &sent) {
        QTest::newRow(tag) << QString(db) << o << a << q << QString(header) << sent;
    };
    row("quoted identifier off", "Sales", {"sales", "AddOrder"}, true, true,
        "SET QUOTED_IDENTIFIER OFF\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n",
        {quoted.arg("[sales].[AddOrder]"), nulls.arg("[sales].[AddOrder]")});
    row("ansi nulls off", "HR", {"dbo", "ListEmployees"}, true, true,
        "SET QUOTED_IDENTIFIER ON\r\nGO\r\nSET ANSI_NULLS OFF\r\nGO\r\n",
        {quoted.arg("[dbo].[ListEmployees]"), nulls.arg("[dbo].[ListEmployees]")});
    row("only ansi nulls", "Sales", {"dbo", "vCustomerOrders"}, true, false, "SET ANSI_NULLS ON\r\nGO\r\n",
        {nulls.arg("[dbo].[vCustomerOrders]")});
    row("missing object", "Sales", {"dbo", "T1 DROP TABLE x"}, true, true,
        "SET QUOTED_IDENTIFIER OFF\r\nGO\r\nSET ANSI_NULLS OFF\r\nGO\r\n",
        {quoted.arg("[dbo].[T1 DROP TABLE x]"), nulls.arg("[dbo].[T1 DROP TABLE x]")});
    row("hostile trigger", "HR", {"O'Brien", "tr]'x"}, false, true, "SET QUOTED_IDENTIFIER ON\r\nGO\r\n",
        {quoted.arg("[O''Brien].[tr]]''x]")});
    row("both off", "Sales", {"dbo", "GetCustomerOrders"}, false, false, "", {});
}

void TestSourceTexts::setOptionsHeader()
{
    QFETCH(QString, database);
    QFETCH(db::ObjectName, object);
    QFETCH(bool, ansiNulls);
    QFETCH(bool, quotedIdent);
    QFETCH(QString, header);
    QFETCH(QStringList, sent);
    open(ServerVersion::Sql2000, database);
    QCOMPARE(GetSetOptionsHeader(m_session->connection, object, ansiNulls, quotedIdent), header);
    QCOMPARE(m_session->batches(), sent);
}

BRONTAL_TEST_MAIN(TestSourceTexts)
#include "tst_source_texts.moc"
