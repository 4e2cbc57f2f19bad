#include "DbTestServer.h"
#include "db/AsyncFetch.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "db/ResultReader.h"
#include "db/Table.h"
#include "tests/TestGuard.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace db;
using Standin::Column;
using Standin::Reply;
using Standin::Rule;
using Standin::SqlType;

Q_DECLARE_METATYPE(Standin::SqlType)
Q_DECLARE_METATYPE(db::DataType)

class TestServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openRunsEventsInOrder();
    void loginRefused();
    void configuredServerName();
    void serverUnreachable();
    void connectionTimeout();
    void everyResultInOrder();
    void messagesBetweenResults();
    void textSentUnchanged();
    void valuesOfEveryType_data();
    void valuesOfEveryType();
    void longValues();
    void informationalMessagesKept();
    void messageOrderAcrossBatch();
    void longMessagesKeptWhole_data();
    void longMessagesKeptWhole();
    void errorRaisedWithCollection();
    void thirdStatementFails();
    void errorAfterSomeRows();
    void executeNoRecordsCounts();
    void commandTimeout();
    void cancelFromAnotherThread();
    void cancelBeforeTheStatementStarts();
    void serverClosesMidResult();
    void serverGoneBetweenStatements();
    void tableOpenAndImmediateUpdate();
    void decimalEditSentExactly();
    void immediateConflictKeepsEdit();
    void batchUpdateConflictAndResend();
    void noKeyUsesOriginalValues();
    void namesAndValuesQuoted();
    void storedProcedure();
    void callStatements_data();
    void callStatements();
    void tdsVersionSevenZero();
    void unknownProcedure();
    void asyncFetchProgress();
    void asyncFetchCancel();
    void asyncFetchNullsAcrossUnevenBlocks();
    void asyncFetchAnnouncesEveryResult();
    void connectionDestroyedDuringFetch();
    void fetchIntoModel_data();
    void fetchIntoModel();
    void transactions();
    void fieldNamesOfTable();
    void escapingExceptionFailsOnlyItsFunction();

private:
    std::unique_ptr<Standin::Server> m_server;
    std::unique_ptr<Connection> m_conn;
    void connect();
    // "SELECT 1" answers one row with 1, to show the connection still works.
    void answerSelectOne();
    // Opens table on the test connection.
    void openTable(Table &table, const ObjectName &name);
};

void TestServer::init()
{
    Standin::Scenario scenario;
    scenario.login("sa", "pw");
    m_server = std::make_unique<Standin::Server>(scenario);
    QString error;
    QVERIFY2(m_server->start(0, &error), qPrintable(error));
    m_conn = std::make_unique<Connection>();
    m_conn->setConnectionTimeout(5);
    m_conn->setCommandTimeout(10);
}

void TestServer::cleanup()
{
    m_conn.reset();
    if (m_server)
        m_server->stop();
    m_server.reset();
}

void TestServer::connect()
{
    m_conn->open(dbtest::connectionString(m_server->port()));
    QVERIFY(m_conn->isOpen());
    m_server->clearCalls();
}

void TestServer::answerSelectOne()
{
    m_server->addRule(Rule::exact("SELECT 1").reply(Reply().resultSet({Column("x", SqlType::Int)}, {{1}})));
}

void TestServer::openTable(Table &table, const ObjectName &name)
{
    table.setConnection(m_conn.get());
    table.setTableName(name);
    table.open();
}

void TestServer::openRunsEventsInOrder()
{
    guardTest([&] {
        QStringList events;
        QObject::connect(m_conn.get(), &Connection::beforeConnect, [&](Connection *c) {
            events << "before";
            c->setCommandTimeout(7); // handlers may still set the timeouts
        });
        QObject::connect(m_conn.get(), &Connection::afterConnect,
                         [&](Connection *c) { events << (c->isOpen() ? "after:open" : "after:closed"); });
        QObject::connect(m_conn.get(), &Connection::afterDisconnect,
                         [&](Connection *c) { events << (c->isOpen() ? "gone:open" : "gone:closed"); });
        m_conn->open(dbtest::connectionString(m_server->port()));
        QCOMPARE(m_conn->commandTimeout(), 7);
        // The login's database and language messages are not kept.
        for (const ErrorEntry &e : m_conn->errors())
            QVERIFY2(e.nativeError != 5701 && e.nativeError != 5703, qPrintable(e.description));
        m_conn->close();
        QCOMPARE(events, QStringList({"before", "after:open", "gone:closed"}));
        QVERIFY(!m_conn->isOpen());
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->execute("SELECT 1"));
    });
}

void TestServer::configuredServerName()
{
    guardTest([&] {
        // A name from the FreeTDS configuration reaches the host and port written there.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString confPath = dir.filePath("freetds.conf");
        QFile conf(confPath);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(
            QStringLiteral("[global]\n\ttds version = 7.1\n[Sample]\n\thost = 127.0.0.1\n\tport = %1\n")
                .arg(m_server->port())
                .toUtf8());
        conf.close();
        const QByteArray previous = qgetenv("FREETDSCONF");
        qputenv("FREETDSCONF", QFile::encodeName(confPath));
        auto restore = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("FREETDSCONF");
            else
                qputenv("FREETDSCONF", previous);
        });
        m_conn->open(QStringLiteral(
            "Provider=SQLOLEDB;Initial Catalog=pubs;Data Source=sample;User ID=sa;Password=pw"));
        QVERIFY(m_conn->isOpen());
        QCOMPARE(m_server->connectionCount(), 1);
    });
}

void TestServer::loginRefused()
{
    guardTest([&] {
        QSignalSpy after(m_conn.get(), &Connection::afterConnect);
        try {
            m_conn->open(dbtest::connectionString(m_server->port(), "wrong"));
            QFAIL("login accepted");
        } catch (const DbException &e) {
            QVERIFY(!e.errors().isEmpty());
            // The message is the server's, not the driver's "Unable to connect to data source".
            QCOMPARE(e.message(), QStringLiteral("Login failed for user 'sa'."));
            bool found = false;
            for (const ErrorEntry &entry : e.errors())
                if (entry.nativeError == 18456) {
                    found = true;
                    QCOMPARE(entry.number, ErrorEntry::ErrorNumber);
                    QVERIFY(entry.severity > 10);
                    QVERIFY2(!entry.description.startsWith('['), qPrintable(entry.description));
                    QVERIFY(entry.description.contains("Login failed"));
                }
            QVERIFY(found);
            QCOMPARE(m_conn->errors().size(), e.errors().size());
            // The password appears in no message.
            for (const ErrorEntry &entry : e.errors())
                QVERIFY(!entry.description.contains("wrong"));
        }
        QVERIFY(!m_conn->isOpen());
        QCOMPARE(after.count(), 0);
    });
}

void TestServer::serverUnreachable()
{
    guardTest([&] {
        const quint16 port = m_server->port();
        m_server->stop();
        m_conn->setConnectionTimeout(3);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->open(dbtest::connectionString(port)));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!m_conn->isOpen());
        QVERIFY(!m_conn->errors().isEmpty());
        QVERIFY(m_conn->hasErrors());
        for (const ErrorEntry &e : m_conn->errors())
            QVERIFY2(!e.description.startsWith('['), qPrintable(e.description));
    });
}

void TestServer::connectionTimeout()
{
    guardTest([&] {
        // A server that takes the connection and never answers the login.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        m_conn->setConnectionTimeout(2);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->open(dbtest::connectionString(silent.serverPort())));
        QVERIFY2(timer.elapsed() >= 1500 && timer.elapsed() < 8000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!m_conn->isOpen());
        QVERIFY(m_conn->hasErrors());
    });
}

void TestServer::everyResultInOrder()
{
    guardTest([&] {
        const QString sql = "SELECT id FROM a\r\nUPDATE b SET x = 1\r\nSELECT name FROM c";
        m_server->addRule(
            Rule::exact(sql).reply(Reply()
                                       .resultSet({Column("id", SqlType::Int)}, {{1}, {2}})
                                       .rowCount(4)
                                       .resultSet({Column("name", SqlType::VarChar, 10)}, {{"x"}})));
        connect();
        Results results = m_conn->execute(sql);
        QCOMPARE(m_server->callTexts(), QStringList({sql}));
        QCOMPARE(results.count(), 3);
        QVERIFY(results.at(0)->isOpen());
        QCOMPARE(results.at(0)->recordCount(), 2);
        QVERIFY(!results.at(1)->isOpen());
        QCOMPARE(results.at(1)->recordsAffected(), 4);
        QVERIFY(results.at(2)->isOpen());
        QCOMPARE(results.at(2)->field("NAME").asString(), QString("x"));
        // The walk numbers results as they came.
        QCOMPARE(results.current(), results.at(0));
        QCOMPARE(results.nextRecordset(), results.at(1));
        QCOMPARE(results.position(), 2);
        QCOMPARE(results.nextRecordset(), results.at(2));
        QVERIFY(!results.nextRecordset());
        QCOMPARE(results.firstOpen(), results.at(0));
        QVERIFY(m_conn->errors().isEmpty());
    });
}

void TestServer::messagesBetweenResults()
{
    guardTest([&] {
        const QString sql = "SELECT 1\nPRINT 'half way'\nSELECT 2\nPRINT 'done'";
        m_server->addRule(Rule::exact(sql).reply(Reply()
                                                     .resultSet({Column("a", SqlType::Int)}, {{1}})
                                                     .info(0, "half way")
                                                     .done()
                                                     .resultSet({Column("b", SqlType::Int)}, {})
                                                     .info(0, "done")));
        connect();
        Results results = m_conn->execute(sql);
        // A PRINT is no result of its own; an empty rowset is an open recordset.
        QCOMPARE(results.count(), 2);
        QCOMPARE(results.at(0)->value(0).toInt(), 1);
        QVERIFY(results.at(1)->isOpen());
        QCOMPARE(results.at(1)->recordCount(), 0);
        results.at(1)->first();
        QVERIFY(results.at(1)->eof() && results.at(1)->bof());
        QCOMPARE(m_conn->errors().size(), 2);
        QCOMPARE(m_conn->errors()[0].description, QString("half way"));
        QCOMPARE(m_conn->errors()[1].description, QString("done"));
        QVERIFY(!m_conn->hasErrors());
    });
}

void TestServer::textSentUnchanged()
{
    guardTest([&] {
        const QString sql = "SELECT '?', ':name', {fn now()}, \"{d '2001-01-01'}\" -- ? :x";
        m_server->addRule(Rule::exact(sql).reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
        connect();
        const RecordsetPtr rs = m_conn->openQuery(sql);
        QCOMPARE(m_server->callTexts(), QStringList({sql}));
        QCOMPARE(rs->fieldNames(), QStringList({"COLUMN1"}));
        QCOMPARE(rs->field(0).asInteger(), 1);
    });
}

void TestServer::valuesOfEveryType_data()
{
    QTest::addColumn<SqlType>("sqlType");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const SqlType &sqlType, const int &size, const QVariant &sent,
                        const DataType &type, const QVariant &value, const QString &text) {
        QTest::newRow(tag) << sqlType << size << sent << type << value << text;
    };
    const QDateTime dt(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC);
    // clang-format off
    row("bit", SqlType::Bit, 0, QVariant(true), DataType::Boolean, QVariant(true), "True");
    row("tinyint", SqlType::TinyInt, 0, QVariant(255), DataType::Byte, QVariant(255), "255");
    row("smallint", SqlType::SmallInt, 0, QVariant(-5), DataType::SmallInt, QVariant(-5), "-5");
    row("int", SqlType::Int, 0, QVariant(123456), DataType::Integer, QVariant(123456), "123456");
    row("bigint", SqlType::BigInt, 0, QVariant(Q_INT64_C(-9000000000)), DataType::LargeInt, QVariant(Q_INT64_C(-9000000000)), "-9000000000");
    row("real", SqlType::Real, 0, QVariant(0.25), DataType::Single, QVariant(0.25), "0.25");
    row("float", SqlType::Float, 0, QVariant(1.5e300), DataType::Float, QVariant(1.5e300), "1.5E+300");
    row("money", SqlType::Money, 0, QVariant("-1234.5678"), DataType::Currency, QVariant("-1234.5678"), "-1234.5678");
    row("smallmoney", SqlType::SmallMoney, 0, QVariant("2.5"), DataType::Currency, QVariant("2.5000"), "2.5000");
    row("decimal", SqlType::Decimal, 0, QVariant("12345678901234.5678"), DataType::Decimal, QVariant("12345678901234.5678"), "12345678901234.5678");
    row("decimal below one", SqlType::Decimal, 0, QVariant("-0.5"), DataType::Decimal, QVariant("-0.5000"), "-0.5000");
    row("money least", SqlType::Money, 0, QVariant("-922337203685477.5808"), DataType::Currency, QVariant("-922337203685477.5808"), "-922337203685477.5808");
    row("datetime", SqlType::DateTime, 0, QVariant(dt), DataType::DateTime, QVariant(dt), "2001-02-03 04:05:06.007");
    row("smalldatetime", SqlType::SmallDateTime, 0, QVariant("2001-02-03 04:05:00"), DataType::DateTime, QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5), Qt::UTC)), "2001-02-03 04:05:00.000");
    row("char", SqlType::Char, 5, QVariant("ab"), DataType::String, QVariant("ab   "), "ab   ");
    row("varchar", SqlType::VarChar, 30, QVariant(QString::fromUtf8("Grüße 'x' [y]")), DataType::String, QVariant(QString::fromUtf8("Grüße 'x' [y]")), QString::fromUtf8("Grüße 'x' [y]"));
    row("varchar empty", SqlType::VarChar, 30, QVariant(""), DataType::String, QVariant(""), "");
    row("nvarchar", SqlType::NVarChar, 30, QVariant(QString::fromUtf8("日本語 Ωμέγα")), DataType::WideString, QVariant(QString::fromUtf8("日本語 Ωμέγα")), QString::fromUtf8("日本語 Ωμέγα"));
    row("varbinary", SqlType::VarBinary, 10, QVariant(QByteArray("\x00\x7f\xff", 3)), DataType::Bytes, QVariant(QByteArray("\x00\x7f\xff", 3)), "0x007fff");
    row("varbinary empty", SqlType::VarBinary, 10, QVariant(QByteArray("")), DataType::Bytes, QVariant(QByteArray("")), "0x");
    row("nvarchar empty", SqlType::NVarChar, 30, QVariant(""), DataType::WideString, QVariant(""), "");
    row("uniqueidentifier", SqlType::UniqueIdentifier, 0, QVariant("6F9619FF-8B86-D011-B42D-00C04FC964FF"), DataType::Guid, QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // clang-format on
}

void TestServer::valuesOfEveryType()
{
    guardTest([&] {
        QFETCH(SqlType, sqlType);
        QFETCH(int, size);
        QFETCH(QVariant, sent);
        QFETCH(DataType, type);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        Column column("v", sqlType, size);
        if (sqlType == SqlType::Decimal)
            column = Column::decimal("v", 18, 4);
        m_server->addRule(Rule::exact("SELECT v").reply(Reply().resultSet({column}, {{sent}, {QVariant()}})));
        connect();
        const RecordsetPtr rs = m_conn->openQuery("SELECT v");
        QVERIFY(rs);
        QCOMPARE(rs->field(0).dataType(), type);
        QCOMPARE(rs->recordCount(), 2);
        if (type == DataType::Single)
            QCOMPARE(rs->value(0).toDouble(), value.toDouble());
        else
            QCOMPARE(rs->value(0), value);
        QCOMPARE(rs->field(0).asString(), text);
        QVERIFY(!rs->field(0).isNull());
        rs->next();
        QVERIFY(rs->field(0).isNull());
        QVERIFY(rs->value(0).isNull());
    });
}

void TestServer::longValues()
{
    guardTest([&] {
        const QString longText = QString("abc'[]").repeated(50000);
        const QString wide = QString::fromUtf8("Жжж").repeated(40000);
        const QByteArray bytes(200000, '\x5a');
        m_server->addRule(
            Rule::exact("SELECT blobs")
                .reply(Reply().resultSet({Column("id", SqlType::Int), Column("t", SqlType::Text),
                                          Column("n", SqlType::NText), Column("i", SqlType::Image)},
                                         {{1, longText, wide, bytes},
                                          {2, QVariant(), QVariant(), QVariant()},
                                          {3, "", "", QByteArray()}})));
        connect();
        const RecordsetPtr rs = m_conn->openQuery("SELECT blobs");
        QCOMPARE(rs->recordCount(), 3);
        QCOMPARE(rs->field("t").dataType(), DataType::Memo);
        QVERIFY(rs->field("t").isBlob());
        QCOMPARE(rs->value(1).toString(), longText);
        QCOMPARE(rs->value(2).toString(), wide);
        QCOMPARE(rs->value(3).toByteArray(), bytes);
        rs->next();
        QVERIFY(rs->isNull(1) && rs->isNull(2) && rs->isNull(3));
        QCOMPARE(rs->value(0).toInt(), 2);
        rs->next();
        QCOMPARE(rs->value(0).toInt(), 3);
        // Empty long values are empty, not null.
        QVERIFY(!rs->isNull(1) && !rs->isNull(2) && !rs->isNull(3));
        QCOMPARE(rs->field("t").asString(), QString(""));
        QCOMPARE(rs->field("n").asString(), QString(""));
        QCOMPARE(rs->value(3).toByteArray(), QByteArray());
    });
}

void TestServer::informationalMessagesKept()
{
    guardTest([&] {
        const QString sql = "DECLARE @ID int SET @ID = OBJECT_ID('dbo.t') DBCC SHOWCONTIG (@ID)";
        m_server->addRule(Rule::exact(sql).reply(
            Reply()
                .info(0, "DBCC SHOWCONTIG scanning 't' table...")
                .info(0, "- Pages Scanned................................: 1234")
                .info(0, "- Scan Density [Best Count:Actual Count].......: 98.00% [49:50]")
                .info(2528,
                      "DBCC execution completed. If DBCC printed error messages, contact your system "
                      "administrator.",
                      10)));
        connect();
        m_conn->executeNoRecords(sql);
        const ErrorList &errors = m_conn->errors();
        QCOMPARE(errors.size(), 4);
        QCOMPARE(errors[1].description, QString("- Pages Scanned................................: 1234"));
        QCOMPARE(errors[2].description,
                 QString("- Scan Density [Best Count:Actual Count].......: 98.00% [49:50]"));
        QCOMPARE(errors[3].nativeError, 2528);
        for (const ErrorEntry &e : errors) {
            QCOMPARE(e.number, 0);
            QVERIFY(e.severity <= 10);
            QVERIFY(!e.isError());
        }
        QVERIFY(!m_conn->hasErrors());
    });
}

void TestServer::messageOrderAcrossBatch()
{
    guardTest([&] {
        // Readers of DBCC output look lines up by their order in the collection, so the
        // messages must stay as the server sent them, across every statement of the batch.
        const QString sql = "SET NOCOUNT OFF UPDATE t SET a = 1 DBCC SHOWCONTIG (1) SELECT 1";
        const QStringList lines = {
            "DBCC SHOWCONTIG scanning 't' table...",
            "Table: 't' (1); index ID: 1, database ID: 7",
            "TABLE level scan performed.",
            "- Pages Scanned................................: 1234",
            "- Extents Scanned..............................: 160",
            "- Extent Switches..............................: 159",
            "- Avg. Pages per Extent........................: 7.7",
            "- Scan Density [Best Count:Actual Count].......: 96.88% [155:160]",
            "- Logical Scan Fragmentation ..................: 0.24%",
            "- Extent Scan Fragmentation ...................: 1.25%",
            "- Avg. Bytes Free per Page.....................: 25.4",
            "- Avg. Page Density (full).....................: 99.69%",
        };
        Reply reply;
        reply.info(0, "first").rowCount(3);
        for (const QString &line : lines)
            reply.info(0, line);
        reply.info(
            2528,
            "DBCC execution completed. If DBCC printed error messages, contact your system administrator.",
            10);
        reply.done();
        reply.info(0, "between");
        reply.resultSet({Column("n", SqlType::Int)}, {{1}});
        reply.info(0, "last");
        m_server->addRule(Rule::exact(sql).reply(reply));
        connect();
        const Results results = m_conn->execute(sql);
        QStringList expected = QStringList{"first"} + lines;
        expected
            << "DBCC execution completed. If DBCC printed error messages, contact your system administrator."
            << "between"
            << "last";
        QStringList got;
        for (const ErrorEntry &e : m_conn->errors())
            got << e.description;
        QCOMPARE(got, expected);
        QVERIFY(!m_conn->hasErrors());
    });
}

// PRINT carries up to 8,000 characters, an error up to 400: every message reaches the
// collection whole.
void TestServer::longMessagesKeptWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("error");
    for (const int length : {1023, 1024, 4095, 4096, 8000})
        QTest::addRow("print of %d", length) << length << false;
    QTest::addRow("error of 400") << 400 << true;
}

void TestServer::longMessagesKeptWhole()
{
    QFETCH(int, length);
    QFETCH(bool, error);
    guardTest([&] {
        QString text;
        while (text.size() < length)
            text += QStringLiteral("%1 caf\u00E9 ").arg(text.size());
        text.truncate(length - 1);
        text += u'|';
        const QString sql = QStringLiteral("PRINT @long");
        m_server->addRule(
            Rule::exact(sql).reply(error ? Reply().error(50000, text, 16) : Reply().info(0, text)));
        connect();
        try {
            m_conn->executeNoRecords(sql);
            QVERIFY(!error);
        } catch (const DbException &e) {
            QVERIFY(error);
            QCOMPARE(e.message().size(), text.size());
            QCOMPARE(e.message(), text);
        }
        QCOMPARE(m_conn->errors().size(), 1);
        QCOMPARE(m_conn->errors().first().description.size(), text.size());
        QCOMPARE(m_conn->errors().first().description, text);
    });
}

void TestServer::errorRaisedWithCollection()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT * FROM nosuch")
                              .reply(Reply()
                                         .info(0, "before")
                                         .error(208, "Invalid object name 'nosuch'.", 16, 3, 7, "myproc")));
        m_server->addRule(
            Rule::exact("SELECT 2").reply(Reply().resultSet({Column("x", SqlType::Int)}, {{2}})));
        connect();
        try {
            m_conn->execute("SELECT * FROM nosuch");
            QFAIL("no exception");
        } catch (const DbException &e) {
            QCOMPARE(e.message(), QString("Invalid object name 'nosuch'."));
            // Both are kept; within one reply the driver lists the error first.
            QCOMPARE(e.errors().size(), 2);
            QCOMPARE(e.errors()[1].description, QString("before"));
            QCOMPARE(e.errors()[1].number, 0);
            QCOMPARE(e.errors()[1].severity, 0);
            const ErrorEntry &err = e.errors()[0];
            QCOMPARE(err.nativeError, 208);
            QCOMPARE(err.number, ErrorEntry::ErrorNumber);
            QCOMPARE(err.severity, 16);
            QCOMPARE(err.line, 7);
            QVERIFY(!err.sqlState.isEmpty());
        }
        QVERIFY(m_conn->hasErrors());
        // The next execute starts a fresh collection.
        m_conn->execute("SELECT 2");
        QVERIFY(m_conn->errors().isEmpty());
    });
}

void TestServer::thirdStatementFails()
{
    guardTest([&] {
        const QString sql = "SELECT 1\nUPDATE t SET a = 1\nSELECT * FROM missing\nSELECT 4";
        m_server->addRule(Rule::exact(sql).reply(Reply()
                                                     .resultSet({Column("a", SqlType::Int)}, {{1}})
                                                     .rowCount(2)
                                                     .error(208, "Invalid object name 'missing'.")
                                                     .resultSet({Column("d", SqlType::Int)}, {{4}})));
        connect();
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->execute(sql));
        const Results &kept = m_conn->lastResults();
        QVERIFY(kept.count() >= 2);
        QVERIFY(kept.at(0)->isOpen());
        QCOMPARE(kept.at(0)->value(0).toInt(), 1);
        QCOMPARE(kept.at(1)->recordsAffected(), 2);
        QVERIFY(m_conn->hasErrors());
        QVERIFY(m_conn->isOpen());
    });
}

void TestServer::errorAfterSomeRows()
{
    guardTest([&] {
        m_server->addRule(
            Rule::exact("SELECT CAST(x AS int) FROM t")
                .reply(
                    Reply()
                        .resultSet({Column("x", SqlType::Int)}, {{1}, {2}}, Standin::DoneKind::None)
                        .error(8115, "Arithmetic overflow error converting expression to data type int.")));
        answerSelectOne();
        connect();
        try {
            m_conn->execute("SELECT CAST(x AS int) FROM t");
            QFAIL("no error");
        } catch (const DbException &e) {
            QCOMPARE(e.errors().size(), 1);
            QCOMPARE(e.errors().first().nativeError, 8115);
        }
        // The rows that came before the error are kept.
        QCOMPARE(m_conn->lastResults().count(), 1);
        QCOMPARE(m_conn->lastResults().at(0)->recordCount(), 2);
        QVERIFY(m_conn->isOpen());
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
    });
}

void TestServer::executeNoRecordsCounts()
{
    guardTest([&] {
        const QString sql = "UPDATE a SET x = 1\nUPDATE b SET y = 2";
        m_server->addRule(Rule::exact(sql).reply(Reply().rowCount(3).rowCount(4)));
        m_server->addRule(
            Rule::exact("SELECT x").reply(Reply().resultSet({Column("x", SqlType::Int)}, {{1}, {2}})));
        connect();
        QCOMPARE(m_conn->executeNoRecords(sql), 7);
        QCOMPARE(m_conn->executeNoRecords("SELECT x"), 2);
    });
}

void TestServer::commandTimeout()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("WAITFOR DELAY '00:00:05'").delay(5000).reply(Reply().rowCount(0)));
        answerSelectOne();
        connect();
        QElapsedTimer timer;
        timer.start();
        try {
            m_conn->execute("WAITFOR DELAY '00:00:05'", 1);
            QFAIL("no timeout");
        } catch (const DbException &e) {
            QVERIFY(!e.errors().isEmpty());
            QCOMPARE(e.errors().first().sqlState, QString("HYT00"));
        }
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(m_conn->isOpen());
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
        // Huge values mean no limit and do not overflow.
        QCOMPARE(effectiveTimeout(0), 0);
        QCOMPARE(effectiveTimeout(-5), 0);
        QCOMPARE(effectiveTimeout(100000), 100000);
        QCOMPARE(effectiveTimeout(Q_INT64_C(1) << 40), 0);
        QCOMPARE(effectiveTimeout(INT_MAX), 0);
        QCOMPARE(m_conn->openQuery("SELECT 1", INT_MAX)->value(0).toInt(), 1);
    });
}

void TestServer::cancelFromAnotherThread()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("WAITFOR DELAY '00:00:08'").delay(8000).reply(Reply().rowCount(0)));
        answerSelectOne();
        connect();
        QElapsedTimer timer;
        timer.start();
        std::thread canceller([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_conn->cancel();
        });
        bool thrown = false;
        try {
            m_conn->execute("WAITFOR DELAY '00:00:08'", 0);
        } catch (const DbException &) {
            thrown = true;
        }
        canceller.join();
        QVERIFY(thrown);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(m_conn->isOpen());
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
    });
}

void TestServer::cancelBeforeTheStatementStarts()
{
    guardTest([&] {
        // A worker's run is announced with reserve(); a cancel that comes before the statement
        // exists still stops it, and nothing is sent.
        m_server->addRule(Rule::exact("WAITFOR DELAY '00:00:08'").delay(8000).reply(Reply().rowCount(0)));
        answerSelectOne();
        connect();
        QElapsedTimer timer;
        timer.start();
        m_conn->reserve();
        m_conn->cancel();
        Connection::FetchHooks hooks;
        hooks.reserved = true;
        bool thrown = false;
        try {
            m_conn->run("WAITFOR DELAY '00:00:08'", 0, hooks);
        } catch (const DbException &e) {
            thrown = e.message() == QLatin1String("Operation cancelled");
        }
        QVERIFY(thrown);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(m_server->callTexts().isEmpty());
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
    });
}

void TestServer::serverClosesMidResult()
{
    guardTest([&] {
        m_server->addRule(
            Rule::exact("SELECT big")
                .reply(Reply().generate({Column("id", SqlType::Int), Column("name", SqlType::VarChar, 40)},
                                        50000000)));
        connect();
        QSignalSpy gone(m_conn.get(), &Connection::afterDisconnect);
        std::thread stopper([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_server->stop();
        });
        try {
            m_conn->execute("SELECT big");
            stopper.join();
            QFAIL("no error");
        } catch (const DbException &e) {
            stopper.join();
            QCOMPARE(e.message(), QStringLiteral("The connection to the server was lost."));
            QVERIFY(e.connectionLost());
            QVERIFY(!e.errors().isEmpty());
        }
        QVERIFY(!m_conn->isOpen());
        QCOMPARE(gone.count(), 1);
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->execute("SELECT 1"));
    });
}

// The server goes away while the connection is idle: the next statement finds the link gone,
// says so in the layer's own words, and the connection is closed once.
void TestServer::serverGoneBetweenStatements()
{
    guardTest([&] {
        answerSelectOne();
        connect();
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
        QSignalSpy gone(m_conn.get(), &Connection::afterDisconnect);
        m_server->stop();
        QSignalSpy lost(m_conn.get(), &Connection::connectionLost);
        try {
            m_conn->execute("SELECT 1");
            QFAIL("no error");
        } catch (const DbException &e) {
            QCOMPARE(e.message(), QStringLiteral("The connection to the server was lost."));
            QVERIFY(e.connectionLost());
            QVERIFY(!e.errors().isEmpty()); // the driver's own diagnostics stay with it
        }
        QVERIFY(!m_conn->isOpen());
        QCOMPARE(gone.count(), 1);
        QCOMPARE(lost.count(), 1);
        // Afterwards the closed connection says so, and is not lost a second time.
        try {
            m_conn->execute("SELECT 1");
            QFAIL("no error");
        } catch (const DbException &e) {
            QCOMPARE(e.message(), QStringLiteral("Operation is not allowed when the object is closed."));
            QVERIFY(!e.connectionLost());
        }
        QCOMPARE(lost.count(), 1);
    });
}

namespace
{

Reply authorsReply()
{
    Column id("au_id", SqlType::VarChar, 11);
    id.nullable = false;
    return Reply().resultSet({id, Column("au_lname", SqlType::VarChar, 40), Column("contract", SqlType::Bit)},
                             {{"172-32-1176", "White", true}, {"213-46-8915", "Green", false}});
}

Reply pkeyReply(const QStringList &columns)
{
    Standin::Rows rows;
    int seq = 1;
    for (const QString &c : columns)
        rows << Standin::Row{"pubs", "dbo", "authors", c, seq++, "UPKCL_auidind"};
    return Reply().resultSet(
        {Column("TABLE_QUALIFIER", SqlType::NVarChar, 128), Column("TABLE_OWNER", SqlType::NVarChar, 128),
         Column("TABLE_NAME", SqlType::NVarChar, 128), Column("COLUMN_NAME", SqlType::NVarChar, 128),
         Column("KEY_SEQ", SqlType::SmallInt), Column("PK_NAME", SqlType::NVarChar, 128)},
        rows);
}

// Rows enough that a fetch is still running whenever a test acts on it.
Reply endlessReply()
{
    return Reply().generate({Column("id", SqlType::Int), Column("v", SqlType::VarChar, 50)}, 100000000);
}

} // namespace

void TestServer::tableOpenAndImmediateUpdate()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT TOP 100 * FROM [dbo].[authors]").reply(authorsReply()));
        m_server->addRule(Rule::exact("EXEC sp_pkeys @table_name = N'authors', @table_owner = N'dbo'")
                              .reply(pkeyReply({"au_id"})));
        m_server->addRule(Rule::regex("(UPDATE|INSERT|DELETE) .*").reply(Reply().rowCount(1)));
        connect();
        Table table;
        table.setConnection(m_conn.get());
        table.setTableName({"dbo", "authors"});
        table.setMaxRecords(100);
        QSignalSpy opened(&table, &Recordset::afterOpen);
        table.open();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(table.recordCount(), 2);
        QCOMPARE(table.lockType(), LockType::Optimistic);
        QVERIFY(table.field("au_id").info().key);
        QVERIFY(!table.field("au_lname").info().key);
        table.edit();
        table.setValue("au_lname", "O'Leary");
        table.setValue("contract", false);
        table.post();
        table.append();
        table.setValue("au_id", "111-11-1111");
        table.setValue("au_lname", QString::fromUtf8("Müller"));
        table.post();
        table.first();
        table.next();
        table.deleteRecord();
        QCOMPARE(
            m_server->callTexts(),
            QStringList({"SELECT TOP 100 * FROM [dbo].[authors]",
                         "EXEC sp_pkeys @table_name = N'authors', @table_owner = N'dbo'",
                         "UPDATE [dbo].[authors] SET [au_lname] = 'O''Leary', [contract] = 0 WHERE [au_id] = "
                         "'172-32-1176'",
                         QString::fromUtf8("INSERT INTO [dbo].[authors] ([au_id], [au_lname]) VALUES "
                                           "('111-11-1111', N'Müller')"),
                         "DELETE FROM [dbo].[authors] WHERE [au_id] = '213-46-8915'"}));
        QCOMPARE(table.recordCount(), 2);
        table.first();
        QCOMPARE(table.value("au_lname").toString(), QString("O'Leary"));
        QCOMPARE(table.pendingCount(), 0);
    });
}

void TestServer::decimalEditSentExactly()
{
    guardTest([&] {
        Column id("id", SqlType::Int);
        id.nullable = false;
        m_server->addRule(
            Rule::exact("SELECT * FROM [prices]")
                .reply(Reply().resultSet({id, Column::decimal("amount", 38, 4)}, {{1, "2.5000"}})));
        m_server->addRule(Rule::exact("EXEC sp_pkeys @table_name = N'prices'").reply(pkeyReply({"id"})));
        m_server->addRule(Rule::regex("UPDATE .*").reply(Reply().rowCount(1)));
        connect();
        Table table;
        openTable(table, {"", "prices"});
        // Typed text with more digits than a double holds reaches the server unrounded.
        table.field("amount").setValue("12345678901234567.1234");
        QCOMPARE(table.field("amount").asString(), QString("12345678901234567.1234"));
        table.post();
        QCOMPARE(m_server->callTexts().value(2),
                 QString("UPDATE [prices] SET [amount] = 12345678901234567.1234 WHERE [id] = 1"));
        QCOMPARE(table.field("amount").asString(), QString("12345678901234567.1234"));
    });
}

void TestServer::immediateConflictKeepsEdit()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT * FROM [authors]").reply(authorsReply()));
        m_server->addRule(Rule::exact("EXEC sp_pkeys @table_name = N'authors'").reply(pkeyReply({"au_id"})));
        m_server->addRule(Rule::regex("UPDATE .*").reply(Reply().rowCount(0)));
        connect();
        Table table;
        openTable(table, {"", "authors"});
        table.setValue("au_lname", "Black");
        QVERIFY_THROWS_EXCEPTION(DbException, table.post());
        QCOMPARE(table.state(), EditState::Edit);
        table.cancel();
        QCOMPARE(table.value("au_lname").toString(), QString("White"));
    });
}

void TestServer::batchUpdateConflictAndResend()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT * FROM [authors]").reply(authorsReply()));
        m_server->addRule(Rule::exact("EXEC sp_pkeys @table_name = N'authors'").reply(pkeyReply({"au_id"})));
        const QString first = "UPDATE [authors] SET [au_lname] = 'Grey' WHERE [au_id] = '172-32-1176'";
        const QString second = "UPDATE [authors] SET [au_lname] = 'Brown' WHERE [au_id] = '213-46-8915'";
        m_server->addRule(Rule::exact(first).reply(Reply().rowCount(1)));
        m_server->addRule(Rule::exact(second).times(1).reply(Reply().rowCount(0)));
        m_server->addRule(Rule::exact(second).reply(Reply().rowCount(1)));
        connect();
        Table table;
        table.setLockType(LockType::BatchOptimistic);
        openTable(table, {"", "authors"});
        m_server->clearCalls();
        table.setValue("au_lname", "Grey");
        table.post();
        table.next();
        table.setValue("au_lname", "Brown");
        table.post();
        QVERIFY(m_server->callTexts().isEmpty()); // nothing is sent before updateBatch
        QCOMPARE(table.pendingCount(), 2);
        try {
            table.updateBatch();
            QFAIL("no conflict reported");
        } catch (const DbException &e) {
            QCOMPARE(e.errors().size(), 1);
            QVERIFY(e.message().startsWith("Row cannot be located for updating"));
            QCOMPARE(m_conn->errors().size(), 1);
        }
        QCOMPARE(m_server->callTexts(), QStringList({first, second}));
        QCOMPARE(table.pendingCount(), 1);
        QCOMPARE(table.conflicts().size(), 1);
        table.last();
        QCOMPARE(table.recordStatus(), RecordStatus::Modified);
        // Sent again, the pending change goes through.
        m_server->clearCalls();
        table.updateBatch();
        QCOMPARE(m_server->callTexts(), QStringList({second}));
        QCOMPARE(table.pendingCount(), 0);
        QVERIFY(table.conflicts().isEmpty());
    });
}

void TestServer::noKeyUsesOriginalValues()
{
    guardTest([&] {
        m_server->addRule(
            Rule::exact("SELECT * FROM [dbo].[log]")
                .reply(Reply().resultSet({Column("msg", SqlType::VarChar, 20), Column("n", SqlType::Int),
                                          Column("body", SqlType::Text)},
                                         {{"a", QVariant(), "x"}})));
        m_server->addRule(
            Rule::exact("EXEC sp_pkeys @table_name = N'log', @table_owner = N'dbo'").reply(pkeyReply({})));
        m_server->addRule(Rule::regex("UPDATE .*").reply(Reply().rowCount(1)));
        connect();
        Table table;
        openTable(table, {"dbo", "log"});
        table.setValue("n", 5);
        table.post();
        QCOMPARE(m_server->callTexts().last(),
                 QString("UPDATE [dbo].[log] SET [n] = 5 WHERE [msg] = 'a' AND [n] IS NULL"));
    });
}

void TestServer::namesAndValuesQuoted()
{
    guardTest([&] {
        const QString select = "SELECT * FROM [o]]wn].[ta'b.le]";
        m_server->addRule(Rule::exact(select).reply(Reply().resultSet(
            {Column("i]d", SqlType::Int), Column(QString::fromUtf8("имя"), SqlType::NVarChar, 20)},
            {{1, "x"}})));
        m_server->addRule(Rule::exact("EXEC sp_pkeys @table_name = N'ta''b.le', @table_owner = N'o]wn'")
                              .reply(pkeyReply({"i]d"})));
        m_server->addRule(Rule::regex("UPDATE .*").reply(Reply().rowCount(1)));
        connect();
        Table table;
        openTable(table, {"o]wn", "ta'b.le"});
        table.setValue(1, QString::fromUtf8("'; DROP TABLE x -- ]"));
        table.post();
        QCOMPARE(m_server->callTexts().last(),
                 QString::fromUtf8(
                     "UPDATE [o]]wn].[ta'b.le] SET [имя] = N'''; DROP TABLE x -- ]' WHERE [i]]d] = 1"));
    });
}

void TestServer::storedProcedure()
{
    guardTest([&] {
        const QString refresh =
            "EXEC sp_sproc_columns @procedure_name = N'GetTotal', @procedure_owner = N'dbo'";
        m_server->addRule(Rule::exact(refresh).reply(Reply().resultSet(
            {Column("COLUMN_NAME", SqlType::NVarChar, 128), Column("COLUMN_TYPE", SqlType::SmallInt),
             Column("TYPE_NAME", SqlType::NVarChar, 128), Column("PRECISION", SqlType::Int),
             Column("LENGTH", SqlType::Int), Column("SCALE", SqlType::SmallInt)},
            {{"@RETURN_VALUE", 5, "int", 10, 4, 0},
             {"@id", 1, "int", 10, 4, 0},
             {"@name", 1, "varchar", 20, 20, QVariant()},
             {"@total", 2, "decimal", 10, 12, 2}})));
        const QString call =
            "DECLARE @RETURN_VALUE int, @total decimal(10,2)\r\n"
            "SET @total = N'1.5'\r\n"
            "EXEC @RETURN_VALUE = [dbo].[GetTotal] @id = N'7', @name = NULL, @total = @total OUTPUT\r\n"
            "SELECT @RETURN_VALUE AS [@RETURN_VALUE], @total AS [@total]";
        m_server->addRule(Rule::exact(call).reply(
            Reply()
                .resultSet({Column("x", SqlType::Int)}, {{1}, {2}})
                .resultSet({Column("@RETURN_VALUE", SqlType::Int), Column::decimal("@total", 10, 2)},
                           {{3, "8.25"}})));
        connect();
        StoredProc proc(m_conn.get());
        proc.setProcedureName({"dbo", "GetTotal"});
        proc.refreshParameters();
        QCOMPARE(proc.parameters().size(), 4);
        QCOMPARE(proc.parameters()[0].direction, ParameterDirection::ReturnValue);
        QCOMPARE(proc.parameters()[3].direction, ParameterDirection::InputOutput);
        proc.findParameter("@id")->value = QString("7");
        proc.findParameter("total")->value = QString("1.5");
        QCOMPARE(proc.callStatement(), call);
        Results results = proc.open();
        QCOMPARE(results.count(), 1); // the outputs' row is not one of the procedure's results
        QCOMPARE(results.at(0)->recordCount(), 2);
        QCOMPARE(proc.parameters()[0].value.toInt(), 3);
        QCOMPARE(proc.parameters()[3].value.toDouble(), 8.25);
        QVERIFY(proc.parameters()[2].value.isNull());
        QCOMPARE(m_server->callTexts(), QStringList({refresh, call}));
    });
}

Q_DECLARE_METATYPE(QList<db::Parameter>)

void TestServer::callStatements_data()
{
    QTest::addColumn<ObjectName>("name");
    QTest::addColumn<QList<Parameter>>("params");
    QTest::addColumn<QString>("call");
    auto param = [](const QString &name, ParameterDirection dir, const QString &type, int size,
                    QVariant value) {
        Parameter p;
        p.name = name;
        p.direction = dir;
        p.sqlTypeName = type;
        p.type = dataTypeFromSqlName(type);
        p.size = size;
        p.precision = size;
        p.value = value;
        return p;
    };
    const auto row = [](const char *tag, const ObjectName &name, const QList<Parameter> &params,
                        const char *call) { QTest::newRow(tag) << name << params << QString(call); };
    const Parameter returnValue = param("@RETURN_VALUE", ParameterDirection::ReturnValue, "int", 4, {});
    const QList<Parameter> quoted{param("@s", ParameterDirection::Input, "nvarchar", 10, QString("it's")),
                                  param("@n", ParameterDirection::Input, "int", 4, 5),
                                  param("@o", ParameterDirection::Output, "varchar", 30, {})};
    // clang-format off
    row("no parameters", {"", "p"}, {}, "EXEC [p]");
    row("return value only", {"dbo", "p"}, {returnValue}, "DECLARE @RETURN_VALUE int\r\nEXEC @RETURN_VALUE = [dbo].[p]\r\nSELECT @RETURN_VALUE AS [@RETURN_VALUE]");
    row("quotes in values, typed value", {"we]ird", "p'q"}, quoted, "DECLARE @o varchar(30)\r\nEXEC [we]]ird].[p'q] @s = N'it''s', @n = 5, @o = @o OUTPUT\r\nSELECT @o AS [@o]");
    // clang-format on
}

void TestServer::callStatements()
{
    guardTest([&] {
        QFETCH(ObjectName, name);
        QFETCH(QList<Parameter>, params);
        QFETCH(QString, call);
        StoredProc proc;
        proc.setProcedureName(name);
        proc.parameters() = params;
        QCOMPARE(proc.callStatement(), call);
    });
}

void TestServer::tdsVersionSevenZero()
{
    guardTest([&] {
        m_server->addRule(
            Rule::exact("SELECT n")
                .reply(Reply().resultSet({Column("n", SqlType::NVarChar, 10)}, {{QString::fromUtf8("Ωμ")}})));
        m_conn->open(dbtest::connectionString(m_server->port()) + ";TDS Version=7.0");
        QCOMPARE(m_conn->openQuery("SELECT n")->value(0).toString(), QString::fromUtf8("Ωμ"));
    });
}

void TestServer::unknownProcedure()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("EXEC sp_sproc_columns @procedure_name = N'nope'")
                              .reply(Reply().resultSet({Column("COLUMN_NAME", SqlType::NVarChar, 128),
                                                        Column("COLUMN_TYPE", SqlType::SmallInt)})));
        connect();
        StoredProc proc(m_conn.get());
        proc.setProcedureName({"", "nope"});
        QVERIFY_THROWS_EXCEPTION(DbException, proc.refreshParameters());
        QVERIFY(proc.parameters().isEmpty());
    });
}

void TestServer::asyncFetchProgress()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("master..xp_cmdshell 'bcp'")
                              .reply(Reply().generate({Column("output", SqlType::NVarChar, 255)}, 20000)));
        connect();
        AsyncFetch fetch(m_conn.get());
        QSignalSpy progress(&fetch, &AsyncFetch::fetchProgress);
        QSignalSpy complete(&fetch, &AsyncFetch::fetchComplete);
        QSignalSpy failed(&fetch, &AsyncFetch::fetchFailed);
        fetch.start("master..xp_cmdshell 'bcp'", 100000);
        QVERIFY(fetch.isRunning());
        QVERIFY_THROWS_EXCEPTION(DbException, m_conn->execute("SELECT 1")); // busy meanwhile
        QVERIFY(complete.wait(20000));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!fetch.isRunning());
        QVERIFY(progress.count() >= 1);
        const QList<QVariant> lastSignal = progress.last();
        QCOMPARE(lastSignal[0].toLongLong(), 20000);
        QCOMPARE(lastSignal[2].toList().first().toString(), QString("output 20000"));
        const RecordsetPtr rs = fetch.recordset();
        QVERIFY(rs);
        QCOMPARE(rs->recordCount(), 20000);
        QCOMPARE(rs->thread(), thread());
        rs->last();
        QCOMPARE(rs->value(0).toString(), QString("output 20000"));
    });
}

void TestServer::asyncFetchCancel()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT endless").reply(endlessReply()));
        answerSelectOne();
        connect();
        AsyncFetch fetch(m_conn.get());
        QSignalSpy failed(&fetch, &AsyncFetch::fetchFailed);
        QObject::connect(&fetch, &AsyncFetch::fetchProgress, &fetch, [&fetch] { fetch.cancel(); });
        fetch.start("SELECT endless");
        QVERIFY(failed.wait(20000));
        QVERIFY(fetch.wasCancelled());
        QVERIFY(!fetch.isRunning());
        QVERIFY(m_conn->isOpen());
        QCOMPARE(m_conn->openQuery("SELECT 1")->value(0).toInt(), 1);
    });
}

// A wide row makes blocks of a few hundred rows, so each block after the first starts
// inside a 64-row group of null bits when the rows go into one store: no value may turn
// NULL, no NULL may turn into a value, whether a block's column has nulls or none (stored
// at once), read as blocks are published or straight into the recordset.
void TestServer::asyncFetchNullsAcrossUnevenBlocks()
{
    const int rows = 2500;
    const auto isNullAt = [](qint64 row) { return row % 3 == 0 || row % 64 == 7; };
    const auto sparseNullAt = [](qint64 row) { return row >= 1000 && row < 1010; };
    m_server->addRule(
        Rule::exact("SELECT wide")
            .reply(Reply().generate({Column("n", SqlType::Int), Column("wide", SqlType::VarChar, 1000),
                                     Column("sparse", SqlType::Float)},
                                    rows, [isNullAt, sparseNullAt](qint64 row, int column) -> QVariant {
                                        if (column == 0)
                                            return isNullAt(row) ? QVariant() : QVariant(int(row));
                                        if (column == 2)
                                            return sparseNullAt(row) ? QVariant() : QVariant(row * 0.5);
                                        return row % 5 == 0 ? QVariant()
                                                            : QVariant(QStringLiteral("w%1").arg(row));
                                    })));
    connect();
    FieldInfo wide;
    wide.type = DataType::String;
    wide.size = 1000;
    FieldInfo n;
    n.type = DataType::Integer;
    FieldInfo sparse;
    sparse.type = DataType::Float;
    const BindPlan plan = BindPlan::make({n, wide, sparse});
    QVERIFY(plan.blockRows > 64 && plan.blockRows % 64 != 0);
    QVERIFY(plan.blockRows < SQLULEN(rows) / 3);

    const auto check = [&](const RecordsetPtr &rs) {
        QVERIFY(rs);
        QCOMPARE(rs->recordCount(), rows);
        QVERIFY(!rs->isFetching());
        for (int r = 0; r < rows; ++r) {
            const qint64 row = r + 1;
            QCOMPARE(rs->isNullAt(r, 0), isNullAt(row));
            if (!isNullAt(row))
                QCOMPARE(rs->valueAt(r, 0).toInt(), int(row));
            QCOMPARE(rs->isNullAt(r, 1), row % 5 == 0);
            if (row % 5 != 0)
                QCOMPARE(rs->valueAt(r, 1).toString(), QStringLiteral("w%1").arg(row));
            QCOMPARE(rs->isNullAt(r, 2), sparseNullAt(row));
            if (!sparseNullAt(row))
                QCOMPARE(rs->valueAt(r, 2).toDouble(), row * 0.5);
        }
    };

    AsyncFetch fetch(m_conn.get());
    QSignalSpy complete(&fetch, &AsyncFetch::fetchComplete);
    QSignalSpy progress(&fetch, &AsyncFetch::fetchProgress);
    fetch.start("SELECT wide");
    QVERIFY(complete.wait(20000));
    QVERIFY(progress.count() >= 1);
    check(fetch.recordset());
    if (QTest::currentTestFailed())
        return;
    check(m_conn->openQuery("SELECT wide"));
}

void TestServer::asyncFetchAnnouncesEveryResult()
{
    m_server->addRule(Rule::exact("UPDATE t SET a = 1 WHERE 1=0; SELECT 1")
                          .reply(Reply().rowCount(0).resultSet({Column("n", SqlType::Int)}, {{1}})));
    connect();
    AsyncFetch fetch(m_conn.get());
    QSignalSpy arrived(&fetch, &AsyncFetch::resultArrived);
    QSignalSpy complete(&fetch, &AsyncFetch::fetchComplete);
    fetch.start("UPDATE t SET a = 1 WHERE 1=0; SELECT 1");
    QVERIFY(complete.wait(20000));
    QCOMPARE(arrived.count(), 2);
    QCOMPARE(arrived[0][0].toInt(), 1);
    const RecordsetPtr first = arrived[0][1].value<RecordsetPtr>();
    QVERIFY(first && !first->isOpen());
    QCOMPARE(first->recordsAffected(), 0);
    QCOMPARE(arrived[1][0].toInt(), 2);
    const RecordsetPtr second = arrived[1][1].value<RecordsetPtr>();
    QVERIFY(second && second->isOpen());
    QCOMPARE(second->recordCount(), 1);
    QCOMPARE(fetch.results().count(), 2);
    QCOMPARE(fetch.results().at(1), second);
}

void TestServer::connectionDestroyedDuringFetch()
{
    guardTest([&] {
        m_server->addRule(Rule::exact("SELECT endless").reply(endlessReply()));
        connect();
        AsyncFetch fetch(m_conn.get());
        QSignalSpy progress(&fetch, &AsyncFetch::fetchProgress);
        QSignalSpy failed(&fetch, &AsyncFetch::fetchFailed);
        fetch.start("SELECT endless");
        QVERIFY(progress.wait(20000));
        QElapsedTimer timer;
        timer.start();
        m_conn.reset(); // cancels the fetch and waits for the worker
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(failed.wait(20000));
        QVERIFY(!fetch.isRunning());
    });
}

void TestServer::fetchIntoModel_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("complete") << "complete";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("model goes first") << "model goes first";
}

// A model on a fetch's recordset, as every grid has, ends with every row the recordset holds,
// announced in order and with their values: when the result is complete, when the user
// cancels, and when the grid is closed first.
void TestServer::fetchIntoModel()
{
    QFETCH(QString, ending);
    guardTest([&] {
        const int rows = 60000;
        m_server->addRule(Rule::exact("SELECT many")
                              .reply(Reply().generate(
                                  {Column("id", SqlType::Int), Column("v", SqlType::VarChar, 50)}, rows)));
        m_server->addRule(Rule::exact("SELECT endless").reply(endlessReply()));
        connect();
        AsyncFetch fetch(m_conn.get());
        auto model = std::make_unique<RecordsetModel>();
        new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model.get());
        QList<QPair<int, int>> announced;
        QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(),
                         [&announced](const QModelIndex &, int first, int last) {
                             announced.append({first, last});
                         });
        QObject::connect(&fetch, &AsyncFetch::resultArrived, model.get(),
                         [&model](int, const RecordsetPtr &rs) { model->setRecordset(rs); });
        QSignalSpy complete(&fetch, &AsyncFetch::fetchComplete);
        QSignalSpy failed(&fetch, &AsyncFetch::fetchFailed);
        fetch.start(ending == "complete" ? "SELECT many" : "SELECT endless");
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() >= 1024, 20000);
        if (ending == "cancel") {
            fetch.cancel();
        } else if (ending == "model goes first") {
            model.reset();
            fetch.cancel();
        }
        QTRY_COMPARE_WITH_TIMEOUT(complete.count() + failed.count(), 1, 20000);
        QCOMPARE(complete.count(), ending == "complete" ? 1 : 0);
        const RecordsetPtr rs = fetch.recordset();
        QVERIFY(rs);
        QVERIFY(!rs->isFetching());
        if (ending == "complete")
            QCOMPARE(rs->recordCount(), rows);
        if (!model)
            return;
        QCOMPARE(model->rowCount(), rs->recordCount());
        // One range after another from the first row to the last.
        QVERIFY(!announced.isEmpty());
        int next = 0;
        for (const auto &range : std::as_const(announced)) {
            QCOMPARE(range.first, next);
            next = range.second + 1;
        }
        QCOMPARE(next, rs->recordCount());
        for (int r : {0, 511, 512, rs->recordCount() / 2, rs->recordCount() - 1}) {
            QCOMPARE(model->data(model->index(r, 0)).toString(), QString::number(r + 1));
            QCOMPARE(model->data(model->index(r, 1)).toString(), QStringLiteral("v %1").arg(r + 1));
        }
    });
}

void TestServer::transactions()
{
    guardTest([&] {
        m_server->addRule(Rule::regex("(BEGIN|COMMIT|ROLLBACK) TRANSACTION").reply(Reply().done()));
        connect();
        QSignalSpy begun(m_conn.get(), &Connection::beginTransComplete);
        QSignalSpy committed(m_conn.get(), &Connection::commitTransComplete);
        QSignalSpy rolledBack(m_conn.get(), &Connection::rollbackTransComplete);
        QCOMPARE(m_conn->beginTrans(), 1);
        QVERIFY(m_conn->inTransaction());
        QCOMPARE(begun.count(), 1);
        QCOMPARE(begun.first()[1].toInt(), 1);
        m_conn->commitTrans();
        QVERIFY(!m_conn->inTransaction());
        QCOMPARE(committed.count(), 1);
        m_conn->beginTrans();
        m_conn->rollbackTrans();
        QCOMPARE(rolledBack.count(), 1);
        QCOMPARE(m_server->callTexts(), QStringList({"BEGIN TRANSACTION", "COMMIT TRANSACTION",
                                                     "BEGIN TRANSACTION", "ROLLBACK TRANSACTION"}));
    });
}

void TestServer::fieldNamesOfTable()
{
    guardTest([&] {
        m_server->addRule(
            Rule::exact("SELECT * FROM [dbo].[titles] WHERE 1 = 0")
                .reply(Reply().resultSet({Column("title_id", SqlType::VarChar, 6),
                                          Column("title", SqlType::VarChar, 80), Column("", SqlType::Int)})));
        connect();
        QCOMPARE(m_conn->fieldNames({"dbo", "titles"}), QStringList({"title_id", "title", "COLUMN1"}));
    });
}

BRONTAL_TEST_GUILESS_MAIN(TestServer)
void TestServer::escapingExceptionFailsOnlyItsFunction()
{
    // Recorded as this function's failure (expected here), and the program goes on; without
    // the guard QtTest would abort and no later function would run.
    QEXPECT_FAIL("", "the body throws on purpose", Abort);
    guardTest([] { throw DbException(QStringLiteral("thrown on purpose")); });
}

#include "tst_server.moc"
