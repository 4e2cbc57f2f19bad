// Opening a table on the growing fetch: the recordset comes before its rows, stays read-only
// while they arrive, and is written back through its key once the last row is in; a failed
// read and a stop say what they should.
#include "DbTestServer.h"
#include "db/TableFetch.h"
#include "tests/TestGuard.h"

#include <QSignalSpy>
#include <QTest>

using namespace db;
using Standin::Column;
using Standin::SqlType;

namespace
{

const QString Select = QStringLiteral("SELECT TOP 5 * FROM [o'w]].n].[t]]b]");
const QString Keys = QStringLiteral("EXEC sp_pkeys @table_name = N't]b', @table_owner = N'o''w].n'");
const ObjectName Name{QStringLiteral("o'w].n"), QStringLiteral("t]b")};

Standin::Reply keyRows(const QList<QVariantList> &keys)
{
    Standin::Rows rows;
    for (const QVariantList &key : keys)
        rows << Standin::Row{"db", "o'w].n", "t]b", key.value(0), key.value(1), "PK"};
    return Standin::Reply().resultSet(
        {Column("TABLE_QUALIFIER", SqlType::NVarChar, 128), Column("TABLE_OWNER", SqlType::NVarChar, 128),
         Column("TABLE_NAME", SqlType::NVarChar, 128), Column("COLUMN_NAME", SqlType::NVarChar, 128),
         Column("KEY_SEQ", SqlType::SmallInt), Column("PK_NAME", SqlType::NVarChar, 128)},
        rows);
}

} // namespace

Q_DECLARE_METATYPE(db::LockType)

class TestTableFetch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Standin::Scenario scenario;
        scenario.login("sa", "pw");
        scenario.rule(Standin::Rule::exact(Select).reply(
            Standin::Reply().generate({Column("a", SqlType::Int), Column("b", SqlType::VarChar, 10)}, 5)));
        // The key in key order, listed out of order.
        scenario.rule(Standin::Rule::exact(Keys).reply(keyRows({{"b", 2}, {"a", 1}})));
        scenario.rule(Standin::Rule::regex("UPDATE .*").reply(Standin::Reply().rowCount(1)));
        m_server = std::make_unique<Standin::Server>(scenario);
        QString error;
        QVERIFY2(m_server->start(0, &error), qPrintable(error));
        m_conn = std::make_unique<Connection>();
        m_conn->setConnectionString(dbtest::connectionString(m_server->port()));
        m_conn->open();
        m_server->clearCalls();
    }

    void cleanup()
    {
        m_conn.reset();
        m_server.reset();
    }

    void opensThenWritesBackByItsKey_data()
    {
        QTest::addColumn<db::LockType>("lockType");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("writable");
        const auto row = [](const char *tag, LockType type, const QStringList &sent, bool writable) {
            QTest::newRow(tag) << type << sent << writable;
        };
        row("optimistic", LockType::Optimistic, {Select, Keys}, true);
        row("batch", LockType::BatchOptimistic, {Select, Keys}, true);
        row("read-only: no key asked", LockType::ReadOnly, {Select}, false);
    }

    void opensThenWritesBackByItsKey()
    {
        QFETCH(db::LockType, lockType);
        QFETCH(QStringList, sent);
        QFETCH(bool, writable);
        TableFetch fetch(m_conn.get());
        QStringList events;
        RecordsetPtr rows;
        connect(&fetch, &TableFetch::opened, this, [&](const RecordsetPtr &rs) {
            events << QStringLiteral("opened %1 %2").arg(rs->recordCount()).arg(rs->canModify());
            rows = rs;
        });
        QSignalSpy finished(&fetch, &TableFetch::finished);
        fetch.start(Name, 5, lockType);
        QVERIFY(fetch.isRunning());
        QVERIFY(finished.wait(20000));
        QCOMPARE(events, QStringList{"opened 0 0"});
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(rows, fetch.recordset());
        QCOMPARE(rows->recordCount(), 5);
        QVERIFY(!rows->isFetching());
        QCOMPARE(dbtest::texts(*m_server), sent);
        QCOMPARE(rows->canModify(), writable);
        QCOMPARE(rows->lockType(), lockType);
        QCOMPARE(rows->updateTarget(), Name);
        if (!writable)
            return;
        QCOMPARE(rows->fieldInfos()[0].key, true);
        QCOMPARE(rows->fieldInfos()[1].key, true);
        m_server->clearCalls();
        rows->setValue(1, QStringLiteral("x"));
        rows->post();
        if (lockType == LockType::BatchOptimistic)
            rows->updateBatch();
        QCOMPARE(dbtest::texts(*m_server),
                 QStringList{"UPDATE [o'w]].n].[t]]b] SET [b] = 'x' WHERE [a] = 1 AND [b] = 'b 1'"});
    }

    void failureBeforeTheRows()
    {
        TableFetch fetch(m_conn.get());
        QSignalSpy opened(&fetch, &TableFetch::opened);
        QSignalSpy finished(&fetch, &TableFetch::finished);
        fetch.start(ObjectName(QStringLiteral("dbo"), QStringLiteral("gone")), 0, LockType::Optimistic);
        QVERIFY(finished.wait(20000));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(!finished.first().at(1).toString().isEmpty());
        QVERIFY(!fetch.recordset());
        QCOMPARE(dbtest::texts(*m_server), QStringList{"SELECT * FROM [dbo].[gone]"});
    }

    void stopKeepsTheRowsAndSaysNothing()
    {
        m_server->addRule(Standin::Rule::exact("SELECT * FROM [dbo].[big]")
                              .reply(Standin::Reply().generate({Column("a", SqlType::Int)}, 100000000)));
        TableFetch fetch(m_conn.get());
        RecordsetPtr rows;
        connect(&fetch, &TableFetch::opened, this, [&](const RecordsetPtr &rs) { rows = rs; });
        QSignalSpy finished(&fetch, &TableFetch::finished);
        fetch.start(ObjectName(QStringLiteral("dbo"), QStringLiteral("big")), 0, LockType::Optimistic);
        QTRY_VERIFY_WITH_TIMEOUT(rows && rows->recordCount() > 0, 20000);
        fetch.stop();
        QVERIFY(!fetch.isRunning());
        const int kept = rows->recordCount();
        QVERIFY(kept > 0);
        QVERIFY(!rows->isFetching());
        QVERIFY(!rows->canModify());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(rows->recordCount(), kept);
        // The connection is free again.
        m_server->clearCalls();
        QVERIFY(fetch.recordset());
        fetch.start(Name, 5, LockType::ReadOnly);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toBool(), true);
    }

    // Dropping a fetch that has ended leaves alone what runs on the connection after it.
    void droppingAnEndedFetchCancelsNothing()
    {
        m_server->addRule(Standin::Rule::exact("SELECT 2")
                              .delay(500)
                              .reply(Standin::Reply().resultSet({Column("n", SqlType::Int)}, {{2}})));
        auto fetch = std::make_unique<TableFetch>(m_conn.get());
        QSignalSpy finished(fetch.get(), &TableFetch::finished);
        fetch->start(Name, 5, LockType::Optimistic);
        QVERIFY(finished.wait(20000));
        AsyncFetch other(m_conn.get());
        QSignalSpy complete(&other, &AsyncFetch::fetchComplete);
        QSignalSpy failed(&other, &AsyncFetch::fetchFailed);
        other.start(QStringLiteral("SELECT 2"));
        fetch.reset();
        QVERIFY(complete.wait(20000));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!other.wasCancelled());
        QCOMPARE(other.recordset()->recordCount(), 1);
    }

private:
    std::unique_ptr<Standin::Server> m_server;
    std::unique_ptr<Connection> m_conn;
};

BRONTAL_TEST_MAIN(TestTableFetch)
#include "tst_tablefetch.moc"
