// Creation texts of tables and domains against the stand-in's sample server, through the driver:
// the text byte for byte, and the statements it was read with.
#include "db/Connection.h"
#include "db/DbError.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/session/StandinSession.h"
#include "workbench/catalog/TableDDL.h"

#include <QTest>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

const QStringList Orders2000{
    "CREATE TABLE [dbo].[Orders]",
    "(",
    "[OrderID]                           INT IDENTITY(1,1) NOT NULL,",
    "[CustomerID]                        INT NOT NULL,",
    "[OrderDate]                         DATETIME CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()) NOT "
    "NULL,",
    "[Total]                             MONEY NOT NULL,",
    "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] )",
    ");",
    "/*-------- Foreign Keys-----------------*/",
    "ALTER TABLE [dbo].[Orders]",
    "    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY( [CustomerID] )",
    "    REFERENCES [dbo].[Customers] ( [CustomerID] )",
    "    ON UPDATE NO ACTION",
    "    ON DELETE NO ACTION;",
};

// SQL Server 7.0 has no cascades: the semicolon ends the REFERENCES line.
const QStringList Orders70{
    "CREATE TABLE [dbo].[Orders]",
    "(",
    "[OrderID]                           INT IDENTITY(1,1) NOT NULL,",
    "[CustomerID]                        INT NOT NULL,",
    "[OrderDate]                         DATETIME CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()) NOT "
    "NULL,",
    "[Total]                             MONEY NOT NULL,",
    "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] )",
    ");",
    "/*-------- Foreign Keys-----------------*/",
    "ALTER TABLE [dbo].[Orders]",
    "    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY( [CustomerID] )",
    "    REFERENCES [dbo].[Customers] ( [CustomerID] );",
};

// Identity with its own seed and step, a column of a user-defined type (its name as stored, in
// brackets), a computed column, a named default, two checks, a nonclustered primary key, a
// unique constraint (the plain unique index stays out: it is an index), a cascading foreign key.
const QStringList Projects2000{
    "CREATE TABLE [dbo].[Projects]",
    "(",
    "[ProjectID]                         INT IDENTITY(100,5) NOT NULL,",
    "[DeptID]                            SMALLINT NOT NULL,",
    "[Code]                              NCHAR(8) NOT NULL,",
    "[Budget]                            DECIMAL(12, 2) CONSTRAINT [DF_Projects_Budget] DEFAULT (0) NOT "
    "NULL,",
    "[Hours]                             INT NOT NULL,",
    "[Rate]                              [Rate] NOT NULL,",
    "[Cost]                              AS ([Hours] * [Rate]),",
    "[Note]                              VARCHAR(200),",
    "CONSTRAINT [CK_Projects_Budget] CHECK ([Budget] >= 0),",
    "CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0),",
    "CONSTRAINT [PK_Projects] PRIMARY KEY NONCLUSTERED ( [ProjectID] ),",
    "CONSTRAINT [UQ_Projects_Code] UNIQUE CLUSTERED([Code] )",
    ");",
    "/*-------- Foreign Keys-----------------*/",
    "ALTER TABLE [dbo].[Projects]",
    "    ADD CONSTRAINT [FK_Projects_Departments] FOREIGN KEY( [DeptID] )",
    "    REFERENCES [dbo].[Departments] ( [DeptID] )",
    "    ON UPDATE NO ACTION",
    "    ON DELETE CASCADE;",
};

// Without foreign keys and unique keys: the primary key line is the last, without a comma.
const QStringList ProjectsPlain70{
    "CREATE TABLE [dbo].[Projects]",
    "(",
    "[ProjectID]                         INT IDENTITY(100,5) NOT NULL,",
    "[DeptID]                            SMALLINT NOT NULL,",
    "[Code]                              NCHAR(8) NOT NULL,",
    "[Budget]                            DECIMAL(12, 2) CONSTRAINT [DF_Projects_Budget] DEFAULT (0) NOT "
    "NULL,",
    "[Hours]                             INT NOT NULL,",
    "[Rate]                              [Rate] NOT NULL,",
    "[Cost]                              AS ([Hours] * [Rate]),",
    "[Note]                              VARCHAR(200),",
    "CONSTRAINT [CK_Projects_Budget] CHECK ([Budget] >= 0),",
    "CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0),",
    "CONSTRAINT [PK_Projects] PRIMARY KEY NONCLUSTERED ( [ProjectID] )",
    ");",
};

// No constraints: the last column line has no comma. A name longer than the column is followed
// by one blank.
const QStringList Wide{
    "CREATE TABLE [dbo].[Wide]",
    "(",
    "[c01]                               INT NOT NULL,",
    "[c02]                               INT NOT NULL,",
    "[c03]                               INT NOT NULL,",
    "[c04]                               INT NOT NULL,",
    "[c05]                               INT NOT NULL,",
    "[c06]                               INT NOT NULL,",
    "[c07]                               INT NOT NULL,",
    "[c08]                               INT NOT NULL,",
    "[c09]                               INT NOT NULL,",
    "[c10]                               INT NOT NULL,",
    "[c11]                               INT NOT NULL,",
    "[c12]                               INT NOT NULL,",
    "[c13]                               INT NOT NULL,",
    "[c14]                               INT NOT NULL,",
    "[c15]                               INT NOT NULL,",
    "[c16]                               INT NOT NULL,",
    "[AVeryLongColumnNameThatRunsPastTheColumn] INT",
    ");",
};

const QStringList OddName2000{
    "CREATE TABLE [O'Brien].[Odd]]Name]",
    "(",
    "[Col]]1]                            INT NOT NULL,",
    "[It's]                              VARCHAR(10),",
    "CONSTRAINT [CK ]]'x] CHECK ([Col]]1] > 0),",
    "CONSTRAINT [PK ]]'x] PRIMARY KEY CLUSTERED ( [Col]]1] )",
    ");",
};

const QStringList DropTableName2000{
    "CREATE TABLE [hr].[T1 DROP TABLE x]",
    "(",
    "[x]                                 INT",
    ");",
    "/*-------- Foreign Keys-----------------*/",
    "ALTER TABLE [hr].[T1 DROP TABLE x]",
    "    ADD CONSTRAINT [FK ]]'x] FOREIGN KEY( [x] )",
    "    REFERENCES [O'Brien].[Odd]]Name] ( [Col]]1] )",
    "    ON UPDATE CASCADE",
    "    ON DELETE CASCADE;",
};

const QStringList DropTableName70{
    "CREATE TABLE [hr].[T1 DROP TABLE x]",
    "(",
    "[x]                                 INT",
    ");",
    "/*-------- Foreign Keys-----------------*/",
    "ALTER TABLE [hr].[T1 DROP TABLE x]",
    "    ADD CONSTRAINT [FK ]]'x] FOREIGN KEY( [x] )",
    "    REFERENCES [O'Brien].[Odd]]Name] ( [Col]]1] );",
};

// Names outside every 8-bit code page: each statement names the table in an N'' literal, and the
// server answers it.
const QStringList Nihongo2000{
    "CREATE TABLE [dbo].[日本語]",
    "(",
    "[ID]                                INT NOT NULL,",
    "[Note]                              NVARCHAR(40),",
    "CONSTRAINT [PK_日本語] PRIMARY KEY CLUSTERED ( [ID] )",
    ");",
};

} // namespace

class TestTableDDL : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void tableStatements();
    void partsHeldBack();
    void tableWithoutOwnerIsDbos();
    void hostileNamesStayLiterals();
    void namesAsTheServerKeepsThem();
    void failingPartRaises();
    void domains_data();
    void domains();
    void domainStatements();
    void formatSqlType_data();
    void formatSqlType();

private:
    void open(ServerVersion version, const QString &database);
    std::unique_ptr<StandinSession> m_session;
};

void TestTableDDL::open(ServerVersion version, const QString &database)
{
    m_session.reset();
    m_session = std::make_unique<StandinSession>(SampleServer::scenario(version), database);
}

void TestTableDDL::tables_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withKeys");
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *tag, ServerVersion v, const char *db, const char *owner, const char *name,
                        bool keys, const QStringList &lines) {
        QTest::newRow(tag) << v << QString::fromUtf8(db) << QString::fromUtf8(owner)
                           << QString::fromUtf8(name) << keys << lines;
    };
    row("orders 2000", ServerVersion::Sql2000, "Sales", "dbo", "Orders", true, Orders2000);
    row("orders 7.0", ServerVersion::Sql70, "Sales", "dbo", "Orders", true, Orders70);
    row("projects 2000", ServerVersion::Sql2000, "HR", "dbo", "Projects", true, Projects2000);
    row("projects 7.0 without keys", ServerVersion::Sql70, "HR", "dbo", "Projects", false, ProjectsPlain70);
    row("no constraints", ServerVersion::Sql2000, "HR", "dbo", "Wide", true, Wide);
    row("quote and bracket in names", ServerVersion::Sql2000, "HR", "O'Brien", "Odd]Name", true, OddName2000);
    row("statement words in a name 2000", ServerVersion::Sql2000, "HR", "hr", "T1 DROP TABLE x", true,
        DropTableName2000);
    row("statement words in a name 7.0", ServerVersion::Sql70, "HR", "hr", "T1 DROP TABLE x", true,
        DropTableName70);
    row("a name outside the code page", ServerVersion::Sql2000, "日本語", "dbo", "日本語", true, Nihongo2000);
    row("missing table", ServerVersion::Sql2000, "HR", "dbo", "NoSuchTable", true,
        QStringList{"CREATE TABLE [dbo].[NoSuchTable]", "(", ");"});
}

void TestTableDDL::tables()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(bool, withKeys);
    QFETCH(QStringList, lines);
    open(version, database);
    QStringList result{"left over"};
    GetTableDDL(m_session->connection, db::ObjectName(owner, name), result, withKeys, withKeys);
    QCOMPARE(result, lines);
    QVERIFY(m_session->server.unmatchedCalls().isEmpty());
}

void TestTableDDL::tableStatements()
{
    open(ServerVersion::Sql2000, QStringLiteral("Sales"));
    QStringList lines;
    GetTableDDL(m_session->connection, db::ObjectName("dbo", "Orders"), lines, true, true);
    const QString keys =
        "select si.name as name,  (case  when (si.status & 16) > 0 then 1 else 0 end) as isclust, "
        "si.keycnt as keycnt, si.indid as indid from sysindexes si left join sysobjects so on "
        "so.id = si.id where  si.indid > 0 and  si.indid < 255 and so.xtype <> 'S' and so.id = "
        "OBJECT_ID('[dbo].[Orders]') and ";
    const QString property = "select COLUMNPROPERTY( OBJECT_ID('[dbo].[Orders]'),'%1','IsIdentity')";
    const QStringList expected{
        "select IDENT_INCR('[dbo].[Orders]'), IDENT_SEED('[dbo].[Orders]')",
        "select c.id, name, colorder as pos, case isnullable when 0 then 'NO' else 'YES' end as isnull, "
        "(select text from syscomments where id = cdefault and text not like '%create default%' ) as dflt, "
        "object_name(cdefault) as dfltname, (case  when xusertype in (231, 239) then length/2 else length "
        "end) as len, xscale as scale, xprec as pres, type_name(xusertype) as type, (select text from "
        "syscomments where id = c.id and number=c.colorder) as cmpt from syscolumns c (nolock)where id = "
        "object_id('[dbo].[Orders]')",
        property.arg("OrderID"),
        property.arg("CustomerID"),
        property.arg("OrderDate"),
        property.arg("Total"),
        "select cc.CONSTRAINT_NAME as name, cc.CHECK_CLAUSE as src from INFORMATION_SCHEMA.CHECK_CONSTRAINTS "
        "cc "
        "left join INFORMATION_SCHEMA.CONSTRAINT_TABLE_USAGE cu on cu.CONSTRAINT_NAME = cc.CONSTRAINT_NAME "
        "where "
        "cu.TABLE_NAME = 'Orders' and cu.TABLE_SCHEMA = 'dbo'",
        keys + "(si.status & 2048) > 0 ",
        "select INDEX_COL('[dbo].[Orders]', 1, 1), INDEXKEY_PROPERTY(OBJECT_ID('[dbo].[Orders]'), 1, 1, "
        "'IsDescending')",
        keys + "(si.status & 4096) > 0 order by si.name",
        "sp_MStablekeys N'[dbo].[Orders]', null, 8",
    };
    QCOMPARE(m_session->batches(), expected);
}

// The computed columns and checks a caller holds back are left out, the commas still between
// the items that stay, and come back as the statements that add them.
void TestTableDDL::partsHeldBack()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QStringList lines;
    QList<TablePart> held;
    QStringList offered;
    const db::ObjectName projects("dbo", "Projects");
    GetTableDDL(
        m_session->connection, projects, lines, false, false,
        [&offered](const TablePart &part) {
            offered << part.name;
            return part.name == QLatin1String("Cost") || part.name == QLatin1String("CK_Projects_Hours");
        },
        held);
    // Only computed columns and checks are offered.
    QCOMPARE(offered, (QStringList{"Cost", "CK_Projects_Budget", "CK_Projects_Hours"}));
    QStringList expected = ProjectsPlain70;
    expected.removeAll("[Cost]                              AS ([Hours] * [Rate]),");
    expected.removeAll("CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0),");
    QCOMPARE(lines, expected);
    QCOMPARE(held.size(), 2);
    QCOMPARE(AddTablePartStatement(projects, held.at(0)),
             QString("ALTER TABLE [dbo].[Projects] ADD [Cost] AS ([Hours] * [Rate])"));
    QCOMPARE(AddTablePartStatement(projects, held.at(1)),
             QString("ALTER TABLE [dbo].[Projects] ADD CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0)"));
    // The last item of a list keeps no comma when the one after it is held back.
    GetTableDDL(
        m_session->connection, db::ObjectName("O'Brien", "Odd]Name"), lines, false, false,
        [](const TablePart &part) { return part.kind == TablePart::Check; }, held);
    QCOMPARE(lines, (QStringList{"CREATE TABLE [O'Brien].[Odd]]Name]", "(",
                                 "[Col]]1]                            INT NOT NULL,",
                                 "[It's]                              VARCHAR(10),",
                                 "CONSTRAINT [PK ]]'x] PRIMARY KEY CLUSTERED ( [Col]]1] )", ");"}));
    QCOMPARE(AddTablePartStatement(db::ObjectName("O'Brien", "Odd]Name"), held.last()),
             QString("ALTER TABLE [O'Brien].[Odd]]Name] ADD CONSTRAINT [CK ]]'x] CHECK ([Col]]1] > 0)"));
}

void TestTableDDL::tableWithoutOwnerIsDbos()
{
    open(ServerVersion::Sql2000, QStringLiteral("Sales"));
    QStringList lines;
    GetTableDDL(m_session->connection, db::ObjectName(QString(), "Orders"), lines, true, true);
    QCOMPARE(lines, Orders2000);
}

// Every statement names the table inside a literal, its quotes doubled: nothing of a name can
// end the literal or the statement.
void TestTableDDL::hostileNamesStayLiterals()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QStringList lines;
    GetTableDDL(m_session->connection, db::ObjectName("O'Brien", "Odd]Name"), lines, true, true);
    const QStringList sent = m_session->batches();
    QCOMPARE(sent.value(0),
             "select IDENT_INCR('[O''Brien].[Odd]]Name]'), IDENT_SEED('[O''Brien].[Odd]]Name]')");
    QVERIFY(
        sent.contains("select COLUMNPROPERTY( OBJECT_ID('[O''Brien].[Odd]]Name]'),'It''s','IsIdentity')"));
    QVERIFY(sent.contains(
        "select cc.CONSTRAINT_NAME as name, cc.CHECK_CLAUSE as src from "
        "INFORMATION_SCHEMA.CHECK_CONSTRAINTS cc left join "
        "INFORMATION_SCHEMA.CONSTRAINT_TABLE_USAGE cu on cu.CONSTRAINT_NAME = cc.CONSTRAINT_NAME "
        "where cu.TABLE_NAME = 'Odd]Name' and cu.TABLE_SCHEMA = 'O''Brien'"));
    QCOMPARE(sent.last(), "sp_MStablekeys N'[O''Brien].[Odd]]Name]', null, 8");
    QVERIFY(m_session->server.unmatchedCalls().isEmpty());
}

// A name that looks bracketed and one with blanks around it are written as the server keeps
// them.
void TestTableDDL::namesAsTheServerKeepsThem()
{
    auto catalog = std::make_shared<SampleCatalog>(SampleCatalog::builtIn());
    SampleDatabase &sales = *std::find_if(catalog->databases.begin(), catalog->databases.end(),
                                          [](const SampleDatabase &d) { return d.name == "Sales"; });
    SampleObject table;
    for (const SampleObject &o : sales.objects)
        table.id = std::max(table.id, o.id + 1);
    table.name = QStringLiteral("[Orders]");
    table.owner = QStringLiteral("dbo");
    table.xtype = QStringLiteral("U");
    for (const char *name : {" a ", "[b]"}) {
        SampleColumn column;
        column.name = QString::fromLatin1(name);
        column.type = QStringLiteral("int");
        column.nullable = false;
        table.columns << column;
    }
    sales.objects << table;
    sales.buildIndex();
    m_session.reset();
    m_session = std::make_unique<StandinSession>(SampleServer::scenario(ServerVersion::Sql2000, catalog),
                                                 QStringLiteral("Sales"));
    QStringList lines;
    GetTableDDL(m_session->connection, db::ObjectName("dbo", "[Orders]"), lines, true, true);
    QCOMPARE(lines, (QStringList{"CREATE TABLE [dbo].[[Orders]]]", "(",
                                 "[ a ]                               INT NOT NULL,",
                                 "[[b]]]                              INT NOT NULL", ");"}));
    QVERIFY(m_session->batches().contains(
        "select COLUMNPROPERTY( OBJECT_ID('[dbo].[[Orders]]]'),' a ','IsIdentity')"));
}

// A part that fails raises with the server's error rather than leaving a text without it.
void TestTableDDL::failingPartRaises()
{
    Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    RuleSet failing;
    failing.add(
        Rule::regex("(?s)select cc\\.CONSTRAINT_NAME.*")
            .reply(Reply().error(208, "Invalid object name 'INFORMATION_SCHEMA.CHECK_CONSTRAINTS'.")));
    failing.add(Rule::regex("(?s)select o\\.name, \\(select name from sysusers.*tdefault.*")
                    .reply(Reply().error(229, "SELECT permission denied on object 'systypes'.")));
    scenario.prepend(failing);
    m_session = std::make_unique<StandinSession>(scenario, QStringLiteral("HR"));
    QStringList lines;
    QVERIFY_THROWS_EXCEPTION(
        db::DbException,
        GetTableDDL(m_session->connection, db::ObjectName("dbo", "Projects"), lines, true, true));
    QVERIFY_THROWS_EXCEPTION(db::DbException,
                             GetDomainDDL(m_session->connection, db::ObjectName("dbo", "Wage"), lines));
}

void TestTableDDL::domains_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *tag, ServerVersion v, const char *db, const char *owner, const char *name,
                        const QStringList &lines) {
        QTest::newRow(tag) << v << QString(db) << QString(owner) << QString(name) << lines;
    };
    row("varchar, null", ServerVersion::Sql2000, "Sales", "dbo", "Phone",
        {"EXEC sp_addtype N'Phone', N'varchar(24)', N'null'"});
    row("money with rule and default", ServerVersion::Sql70, "Sales", "dbo", "Amount",
        {"EXEC sp_addtype N'Amount', N'money', N'not null'",
         "EXEC sp_bindrule N'[dbo].[rlNotNegative]', N'[Amount]'",
         "EXEC sp_bindefault N'[dbo].[dfZero]', N'[Amount]'"});
    row("nvarchar in characters", ServerVersion::Sql2000, "HR", "dbo", "PersonName",
        {"EXEC sp_addtype N'PersonName', N'nvarchar(50)', N'not null'"});
    row("int without precision", ServerVersion::Sql2000, "HR", "dbo", "Headcount",
        {"EXEC sp_addtype N'Headcount', N'int', N'not null'"});
    row("money without precision", ServerVersion::Sql2000, "HR", "dbo", "Wage",
        {"EXEC sp_addtype N'Wage', N'money', N'null'", "EXEC sp_bindrule N'[dbo].[rlPositive]', N'[Wage]'",
         "EXEC sp_bindefault N'[dbo].[dfNone]', N'[Wage]'"});
    row("text of another owner", ServerVersion::Sql2000, "HR", "hr", "Remark",
        {"EXEC sp_addtype N'Remark', N'text', N'null', 'hr'"});
    row("decimal", ServerVersion::Sql70, "HR", "dbo", "Rate",
        {"EXEC sp_addtype N'Rate', N'decimal(5, 2)', N'not null'"});
    row("missing domain", ServerVersion::Sql2000, "HR", "dbo", "NoSuchType", QStringList{});
}

void TestTableDDL::domains()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    open(version, database);
    QStringList result;
    GetDomainDDL(m_session->connection, db::ObjectName(owner, name), result);
    QCOMPARE(result, lines);
}

void TestTableDDL::domainStatements()
{
    open(ServerVersion::Sql2000, QStringLiteral("HR"));
    QStringList lines;
    GetDomainDDL(m_session->connection, db::ObjectName("dbo", "It's]"), lines);
    QCOMPARE(m_session->batches(),
             QStringList{"select DOMAIN_NAME as name, DATA_TYPE as type, CHARACTER_MAXIMUM_LENGTH as len, "
                         "NUMERIC_PRECISION as prec, NUMERIC_SCALE as scale, allownulls as isnull from "
                         "INFORMATION_SCHEMA.DOMAINS  i left join systypes s on i.DOMAIN_NAME = s.name where "
                         "DOMAIN_NAME = 'It''s]' "});
    lines.clear();
    m_session->server.clearCalls();
    GetDomainDDL(m_session->connection, db::ObjectName("dbo", "Wage"), lines);
    QCOMPARE(m_session->batches().mid(1),
             (QStringList{
                 "select o.name, (select name from sysusers where uid = o.uid)\r\nfrom sysobjects o where "
                 "o.id = (select domain from systypes where name = 'Wage')",
                 "select o.name, (select name from sysusers where uid = o.uid)\r\nfrom sysobjects o where "
                 "o.id = (select tdefault from systypes where name = 'Wage')"}));
}

void TestTableDDL::formatSqlType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("prec");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const char *type, int len, int scale, int prec, const char *text) {
        QTest::newRow(tag) << QString(type) << len << scale << prec << QString(text);
    };
    row("nvarchar", " nvarchar ", 20, 0, 0, "NVARCHAR(20)");
    row("varbinary", "varbinary", 16, 0, 0, "VARBINARY(16)");
    row("decimal", "decimal", 9, 2, 10, "DECIMAL(10, 2)");
    row("numeric", "Numeric", 5, 0, 18, "NUMERIC(18, 0)");
    row("int", "int", 4, 0, 10, "INT");
    row("user type", "Phone", 24, 0, 0, "PHONE");
    row("not a listed word", "varchar2", 10, 0, 0, "VARCHAR2");
}

void TestTableDDL::formatSqlType()
{
    QFETCH(QString, type);
    QFETCH(int, len);
    QFETCH(int, scale);
    QFETCH(int, prec);
    QFETCH(QString, text);
    QCOMPARE(FormatSqlType(type, len, scale, prec), text);
}

BRONTAL_TEST_MAIN(TestTableDDL)
#include "tst_table_ddl.moc"
