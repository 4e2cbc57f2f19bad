// The object tools' statements answered by the sample server through the driver: the trigger
// list, the object tree and properties, the index list and statistics, DBCC SHOWCONTIG, the
// clustered index, the extents and the extended procedures.
#include "db/Connection.h"
#include "objtools/extsp/ExtSPRules.h"
#include "objtools/indexes/ExtentMap.h"
#include "objtools/indexes/IndexRules.h"
#include "objtools/objprops/ObjectProperties.h"
#include "objtools/tablefrag/ShowContig.h"
#include "objtools/triggers/TriggerRules.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/shell/SQLErrors.h"

#include <QTest>

using namespace Standin;

class TestSampleTools : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void triggers();
    void objectTreeAndProperties();
    void indexesAndStatistics();
    void showContigAndClusteredIndex();
    void extents();
    void extendedProcedures();

private:
    QStringList column(const db::RecordsetPtr &rs, int col) const;
    std::unique_ptr<Server> m_server;
    db::Connection m_connection;
};

void TestSampleTools::init()
{
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(m_server->start());
    m_connection.open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
}

void TestSampleTools::cleanup()
{
    m_connection.close();
    m_server.reset();
}

QStringList TestSampleTools::column(const db::RecordsetPtr &rs, int col) const
{
    QStringList values;
    for (rs->first(); !rs->eof(); rs->next())
        values << rs->value(col).toString().trimmed();
    return values;
}

void TestSampleTools::triggers()
{
    const db::RecordsetPtr rs = m_connection.openQuery(TriggerListQuery());
    QVERIFY(rs && rs->recordCount() > 0);
    QVERIFY(column(rs, 0).contains("trOrders_Insert"));
    const int row = int(column(rs, 0).indexOf("trOrders_Insert"));
    rs->setRecNo(row);
    QCOMPARE(rs->value(1).toString(), QString("Orders"));
    QCOMPARE(rs->value(2).toString(), QString("dbo"));
    QCOMPARE(rs->value(3).toString(), QString("Insert "));
    QVERIFY(TriggerFilter(rs->value(3).toString(), rs->value(4).toInt() == 1, TriggerState::All, {}));
}

void TestSampleTools::objectTreeAndProperties()
{
    const db::RecordsetPtr tree = m_connection.openQuery(ObjectTreeStatement());
    QVERIFY(tree && tree->recordCount() > 5);
    const int orders = int(column(tree, 1).indexOf("Orders"));
    QVERIFY(orders >= 0);
    tree->setRecNo(orders);
    QCOMPARE(tree->value(0).toString(), QString("dbo"));
    QCOMPARE(tree->value(3).toString(), QString("U "));
    const QList<PropertyValue> values = readObjectProperties(m_connection, tree->value(2).toLongLong());
    QCOMPARE(values.size(), ObjectPropertyNames().size());
    for (const PropertyValue &v : values) {
        if (v.name == "IsUserTable")
            QCOMPARE(v.value, QString("1"));
        if (v.name == "IsView")
            QCOMPARE(v.value, QString("0"));
        if (v.name == "CnstIsClustKey")
            QVERIFY(v.empty);
    }
}

void TestSampleTools::indexesAndStatistics()
{
    const db::RecordsetPtr list = m_connection.openQuery(IndexListQuery());
    QVERIFY(list && list->recordCount() > 0);
    QVERIFY(column(list, 0).contains("IX_Orders_OrderDate"));
    const db::Results stats =
        m_connection.execute(ShowStatisticsStatement(db::ObjectName("dbo", "Orders"), "IX_Orders_OrderDate"));
    QCOMPARE(stats.count(), 3);
    QCOMPARE(column(stats.at(1), 2), QStringList({"OrderDate", "OrderDate, CustomerID"}));
    QVERIFY_THROWS_EXCEPTION(db::DbException, m_connection.execute(ShowStatisticsStatement(
                                                  db::ObjectName("dbo", "Orders"), "nope")));
}

void TestSampleTools::showContigAndClusteredIndex()
{
    m_connection.executeNoRecords(ShowContigStatement(db::ObjectName("dbo", "Orders")));
    TSQLErrors messages;
    QVERIFY(CollectAdoErrors(&m_connection, messages));
    QCOMPARE(GetShowContigValue("Pages Scanned", messages), QString("64"));
    QVERIFY(GetShowContigValue("Avg. Page Density (full)", messages).endsWith("%"));
    const db::RecordsetPtr index =
        m_connection.openQuery(ClusteredIndexStatement(db::ObjectName("dbo", "Orders")));
    QCOMPARE(index->recordCount(), 1);
    const db::RecordsetPtr keys =
        m_connection.openQuery(ClusteredKeysStatement(db::ObjectName("dbo", "Orders"), 8));
    QVERIFY(keys->recordCount() >= 1);
}

void TestSampleTools::extents()
{
    const db::RecordsetPtr rs = m_connection.openQuery(
        ExtentInfoStatement("Sales", db::ObjectName("dbo", "Orders"), "IX_Orders_OrderDate"));
    QVERIFY(rs && rs->recordCount() > 0);
    ExtentData data;
    for (rs->first(); !rs->eof(); rs->next())
        QVERIFY(data.addExtent(
            {rs->value(1).toInt(), rs->value(2).toInt(), rs->value(3).toInt(), rs->value(0).toInt()}));
    data.finish();
    QVERIFY(data.Complete);
}

void TestSampleTools::extendedProcedures()
{
    const db::RecordsetPtr rs = m_connection.openQuery("sp_helpextendedproc");
    QVERIFY(column(rs, 0).contains("xp_cmdshell"));
    m_connection.executeNoRecords(extSPDropStatement("xp_old"));
    m_connection.executeNoRecords(extSPUnloadStatement("xpstar"));
    // The batch ends back in the database it names: here another one than where it started.
    m_connection.executeNoRecords(extSPRegisterBatch({"xp_hello"}, "C:\\x\\xp_demo.dll", "HR"));
    m_connection.openQuery("sp_helpextendedproc");
    QCOMPARE(m_server->calls().last().database, QString("HR"));
}

BRONTAL_TEST_MAIN(TestSampleTools)
#include "tst_sample_tools.moc"
