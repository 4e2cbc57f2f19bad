// The catalogue list queries against the stand-in's sample server, through the driver.
#include "db/Connection.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/catalog/CatalogSql.h"
#include "tests/session/StandinSession.h"
#include "workbench/catalog/CatalogQueries.h"

#include <QTest>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)

class TestCatalogServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void procedures_data();
    void procedures();
    void functions_data();
    void functions();
    void tablesAndViews_data();
    void tablesAndViews();
    void rulesAndDefaults_data();
    void rulesAndDefaults();
    void triggersOfOneTable_data();
    void triggersOfOneTable();
    void triggersOfEveryTable();
    void namesOutsideTheCodePage();
    void noTablesSendsNoTriggerQuery();
    void errorKeepsEarlierEntries();

private:
    void open(ServerVersion version);

    std::unique_ptr<StandinSession> m_session;
};

void TestCatalogServer::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCatalogServer::open(ServerVersion version)
{
    m_session.reset();
    m_session = std::make_unique<StandinSession>(SampleServer::scenario(version), QStringLiteral("Sales"));
}

void TestCatalogServer::procedures_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<bool>("avoidDtProc");
    QTest::addColumn<QStringList>("list");

    // "dtsLoadOrders" does not begin with "dt_" and stays.
    const QStringList withoutDt{"dbo.dtsLoadOrders", "dbo.GetCustomerOrders", "sales.AddOrder"};
    const QStringList all{"dbo.dt_getpropertiesbyid", "dbo.dt_verstamp006", "dbo.dtsLoadOrders",
                          "dbo.GetCustomerOrders", "sales.AddOrder"};
    QTest::newRow("7.0, dt_ hidden") << ServerVersion::Sql70 << true << withoutDt;
    QTest::newRow("2000, dt_ hidden") << ServerVersion::Sql2000 << true << withoutDt;
    QTest::newRow("2000, all") << ServerVersion::Sql2000 << false << all;
}

void TestCatalogServer::procedures()
{
    QFETCH(ServerVersion, version);
    QFETCH(bool, avoidDtProc);
    QFETCH(QStringList, list);
    open(version);
    QStringList result{"left over"};
    GetProcedureList(m_session->connection, result, avoidDtProc);
    QCOMPARE(result, list);
    QString sql = Objects + QStringLiteral("o.type = 'P' and o.uid = u.uid");
    if (avoidDtProc)
        sql += QStringLiteral(" and o.name not like 'dt[_]%'");
    QCOMPARE(m_session->batches(), QStringList{sql});
}

void TestCatalogServer::functions_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QStringList>("list");
    const auto row = [](const char *tag, const ServerVersion &version, const QStringList &list) {
        QTest::newRow(tag) << version << list;
    };
    // clang-format off
    row("7.0 has none", ServerVersion::Sql70, QStringList());
    row("2000", ServerVersion::Sql2000, QStringList{"dbo.fnCustomerOrders", "dbo.fnOrderTotal", "sales.fnTopProducts"});
    // clang-format on
}

void TestCatalogServer::functions()
{
    QFETCH(ServerVersion, version);
    QFETCH(QStringList, list);
    open(version);
    QStringList result;
    GetFunctionList(m_session->connection, result);
    QCOMPARE(result, list);
    QCOMPARE(m_session->batches(),
             QStringList{
                 "select o.name as name, u.name as owner from sysobjects  o (nolock) , sysusers u (nolock) "
                 "where o.uid = u.uid and (o.type = 'FN' or o.type='TF' or o.type='IF')"});
}

void TestCatalogServer::tablesAndViews_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<int>("kinds");
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("statements");
    const auto row = [](const char *tag, const ServerVersion &version, const int &kinds,
                        const bool &withOwner, const QStringList &list, const QStringList &statements) {
        QTest::newRow(tag) << version << kinds << withOwner << list << statements;
    };

    const QStringList userTables{"dbo.Customers",  "sales.Customers", "dbo.Indices",
                                 "dbo.OrderLines", "dbo.Orders",      "dbo.Products"};
    for (ServerVersion version : {ServerVersion::Sql70, ServerVersion::Sql2000}) {
        const char *v = version == ServerVersion::Sql70 ? "7.0" : "2000";
        QTest::addRow("%s, nothing", v) << version << 0 << true << QStringList() << QStringList();
        QTest::addRow("%s, user tables and views", v)
            << version << 6 << true << userTables + QStringList{"dbo.vCustomerOrders", "sales.OpenOrders"}
            << QStringList{SqlUserTables, SqlUserViews};
        QTest::addRow("%s, names alone repeat", v)
            << version << 2 << false
            << QStringList{"Customers", "Customers", "Indices", "OrderLines", "Orders", "Products"}
            << QStringList{SqlUserTables};
    }
    // clang-format off
    row("system tables after user tables", ServerVersion::Sql2000, 3, true, userTables + QStringList{"dbo.syscolumns", "dbo.syscomments", "dbo.sysdepends", "dbo.sysindexes", "dbo.sysobjects", "dbo.systypes",    "dbo.sysusers"}, QStringList{SqlUserTables, SqlSystemTables});
    // clang-format on
}

void TestCatalogServer::tablesAndViews()
{
    QFETCH(ServerVersion, version);
    QFETCH(int, kinds);
    QFETCH(bool, withOwner);
    QFETCH(QStringList, list);
    QFETCH(QStringList, statements);
    open(version);
    QStringList result{"left over"};
    GetTableViewList(m_session->connection, result, quint8(kinds), withOwner);
    QCOMPARE(result, list);
    QCOMPARE(m_session->batches(), statements);
}

void TestCatalogServer::rulesAndDefaults_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::newRow("7.0") << ServerVersion::Sql70;
    QTest::newRow("2000") << ServerVersion::Sql2000;
}

void TestCatalogServer::rulesAndDefaults()
{
    QFETCH(ServerVersion, version);
    open(version);
    QStringList rules;
    GetRuleList(m_session->connection, rules);
    QCOMPARE(rules, QStringList{"dbo.rlNotNegative"});
    // Column defaults (DF_...) are constraints of their tables, not listed.
    QStringList defaults;
    GetDefaultList(m_session->connection, defaults);
    QCOMPARE(defaults, (QStringList{"dbo.dfZero", "sales.dfToday"}));
    QCOMPARE(m_session->batches(),
             (QStringList{
                 Objects + "o.type = 'R' and o.uid = u.uid",
                 "select o.name as name, u.name as owner from sysobjects o, sysusers u where  o.type = 'D' "
                 "and o.parent_obj = 0 and o.uid = u.uid"}));
}

void TestCatalogServer::triggersOfOneTable_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<QStringList>("list");
    const auto row = [](const char *tag, const ServerVersion &version, const bool &withOwner,
                        const QStringList &list) { QTest::newRow(tag) << version << withOwner << list; };
    // clang-format off
    row("7.0", ServerVersion::Sql70, true, QStringList{"dbo.trOrders_Insert", "dbo.trOrders_Delete"});
    row("2000, names alone", ServerVersion::Sql2000, false, QStringList{"trOrders_Insert", "trOrders_Delete"});
    // clang-format on
}

void TestCatalogServer::triggersOfOneTable()
{
    QFETCH(ServerVersion, version);
    QFETCH(bool, withOwner);
    QFETCH(QStringList, list);
    open(version);
    QStringList result;
    GetTriggerList(m_session->connection, result, {QStringLiteral("dbo"), QStringLiteral("Orders")},
                   withOwner);
    QCOMPARE(result, list);
    QCOMPARE(m_session->batches(), QStringList{SqlTriggers.arg("[dbo].[Orders]")});
}

void TestCatalogServer::triggersOfEveryTable()
{
    open(ServerVersion::Sql2000);
    QStringList result;
    GetTriggerList(m_session->connection, result, {}, true);
    QCOMPARE(result, (QStringList{"dbo.trIndices_Check", "dbo.trOrders_Insert", "dbo.trOrders_Delete"}));
    QCOMPARE(m_session->batches(),
             (QStringList{SqlUserTables, SqlTriggers.arg("[dbo].[Customers]"),
                          SqlTriggers.arg("[sales].[Customers]"), SqlTriggers.arg("[dbo].[Indices]"),
                          SqlTriggers.arg("[dbo].[OrderLines]"), SqlTriggers.arg("[dbo].[Orders]"),
                          SqlTriggers.arg("[dbo].[Products]")}));
}

// The sample's database 日本語 holds a table of that name: without the N prefix the server
// would read its name as "???" and find neither its triggers nor its indexes.
void TestCatalogServer::namesOutsideTheCodePage()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("日本語"));
    QStringList triggers;
    const db::ObjectName table(QStringLiteral("dbo"), QStringLiteral("日本語"));
    GetTriggerList(session.connection, triggers, table, true);
    QCOMPARE(triggers, QStringList{"dbo.tr日本語"});
    const QString indexes = indexListStatement(table, true);
    const db::RecordsetPtr rs = session.connection.openQuery(indexes);
    QVERIFY(rs && rs->isOpen());
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->textAt(0, 0), QStringLiteral("PK_日本語"));
    QString triggerStatement = SqlTriggers;
    triggerStatement.replace(QStringLiteral("OBJECT_ID('%1')"),
                             QStringLiteral("OBJECT_ID(N'[dbo].[日本語]')"));
    QCOMPARE(session.batches(), (QStringList{triggerStatement, indexes}));
    QVERIFY(indexes.endsWith(QStringLiteral("OBJECT_ID(N'[dbo].[日本語]')")));
}

void TestCatalogServer::noTablesSendsNoTriggerQuery()
{
    Scenario scenario;
    scenario.rule(Rule::exact(SqlUserTables)
                      .reply(Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                                Column(QStringLiteral("owner"), SqlType::NVarChar, 128)})));
    StandinSession session(scenario);
    QStringList result{"left over"};
    GetTriggerList(session.connection, result, {}, true);
    QVERIFY(result.isEmpty());
    QCOMPARE(session.batches(), QStringList{SqlUserTables});
}

void TestCatalogServer::errorKeepsEarlierEntries()
{
    const Columns columns{Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                          Column(QStringLiteral("owner"), SqlType::NVarChar, 128)};
    Scenario scenario;
    scenario.rule(Rule::exact(SqlUserTables).reply(Reply().resultSet(columns, {Row{"  T1 ", " dbo "}})));
    scenario.rule(
        Rule::exact(SqlSystemTables).reply(Reply().error(229, QStringLiteral("SELECT permission denied."))));
    StandinSession session(scenario);
    QStringList result;
    QVERIFY_THROWS_EXCEPTION(db::DbException, GetTableViewList(session.connection, result, 15, true));
    QCOMPARE(result, QStringList{"dbo.T1"});
}

BRONTAL_TEST_GUILESS_MAIN(TestCatalogServer)
#include "tst_catalog_server.moc"
