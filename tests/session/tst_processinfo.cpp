#include "tests/TestGuard.h"
#include "workbench/session/ProcessInfo.h"

#include <QTest>

using Row = QHash<QString, QVariant>;

class TestProcessInfo : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void inputBufferText_data();
    void inputBufferText();
    void processInfoText_data();
    void processInfoText();
};

void TestProcessInfo::statements_data()
{
    QTest::addColumn<int>("spid");
    QTest::addColumn<QString>("inputBuffer");
    QTest::addColumn<QString>("processInfo");

    // The process's own execution context: a parallel query has a row for each of its others.
    const QString info =
        QStringLiteral("select *, case when dbid = 0 then ''  when dbid <> 0 then db_name(dbid) end as "
                       "dbname, case waittype when "
                       "0 then 0 else 1 end as waittype1  from master.dbo.sysprocesses where spid = %1 and "
                       "ecid = 0");
    QTest::newRow("spid 53") << 53 << "DBCC INPUTBUFFER(53)" << info.arg(53);
    QTest::newRow("spid 1") << 1 << "DBCC INPUTBUFFER(1)" << info.arg(1);
    QTest::newRow("negative stays a number") << -7 << "DBCC INPUTBUFFER(-7)" << info.arg(-7);
}

void TestProcessInfo::statements()
{
    QFETCH(int, spid);
    QFETCH(QString, inputBuffer);
    QFETCH(QString, processInfo);
    QCOMPARE(inputBufferStatement(spid), inputBuffer);
    QCOMPARE(processInfoStatement(spid), processInfo);
}

void TestProcessInfo::inputBufferText_data()
{
    QTest::addColumn<QVariant>("eventType");
    QTest::addColumn<QVariant>("eventInfo");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const QVariant &eventType, const QVariant &eventInfo,
                        const QString &text) { QTest::newRow(tag) << eventType << eventInfo << text; };

    // clang-format off
    row("statement", QVariant("Language Event"), QVariant("  select 1\r\n "), "select 1");
    row("blank statement gives event type", QVariant(" RPC Event "), QVariant("   "), "RPC Event");
    row("null statement gives event type", QVariant("No Event"), QVariant(), "No Event");
    row("both null", QVariant(), QVariant(), "");
    // clang-format on
}

void TestProcessInfo::inputBufferText()
{
    QFETCH(QVariant, eventType);
    QFETCH(QVariant, eventInfo);
    QFETCH(QString, text);
    QCOMPARE(::inputBufferText(eventType, eventInfo), text);
}

static Row baseRow()
{
    return Row{
        {"loginame", QStringLiteral("sa                  ")},
        {"hostname", QStringLiteral("WS01    ")},
        {"program_name", QStringLiteral("Brontal[MS SQL]   ")},
        {"cmd", QStringLiteral("AWAITING COMMAND")},
        {"status", QStringLiteral("sleeping  ")},
        {"dbname", QStringLiteral("pubs")},
        {"net_library", QStringLiteral("TCP/IP")},
        {"open_tran", 0},
        {"net_address", QStringLiteral("0050569A1B2C")},
        {"blocked", 0},
        {"waittype1", 0},
        {"lastwaittype", QStringLiteral("MISCELLANEOUS")},
        {"waitresource", QString()},
        {"waittime", 0},
    };
}

static const QString nineLines =
    QStringLiteral("LoginName:sa\r\nHostName:WS01\r\nApplication:Brontal[MS SQL]\r\n"
                   "Command:AWAITING COMMAND\r\nStatus:sleeping\r\nDB Name:pubs\r\n"
                   "NetLib:TCP/IP\r\nOpenTrans:0\r\nNetAddress:0050569A1B2C");

void TestProcessInfo::processInfoText_data()
{
    QTest::addColumn<Row>("row");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const Row &values, const QString &text) {
        QTest::newRow(tag) << values << text;
    };

    row("idle", baseRow(), nineLines);

    Row blockedWaiting = baseRow();
    blockedWaiting["blocked"] = 57;
    blockedWaiting["waittype1"] = 1;
    blockedWaiting["lastwaittype"] = QStringLiteral("LCK_M_S         ");
    blockedWaiting["waitresource"] = QStringLiteral("KEY: 7:1977058079:1 (ab00c1a2f3)");
    blockedWaiting["waittime"] = 4250;
    // clang-format off
    row("blocked and waiting", blockedWaiting, nineLines + "\r\nBlocked by:57\r\nWait Type:LCK_M_S\r\nWaiting for:KEY: 7:1977058079:1 (ab00c1a2f3)\r\nWaitType(ms):4250");
    // clang-format on

    Row blocked = baseRow();
    blocked["blocked"] = 12;
    row("blocked only", blocked, nineLines + "\r\nBlocked by:12");

    Row waiting = baseRow();
    waiting["waittype1"] = 1;
    waiting["waitresource"] = QVariant();
    waiting["waittime"] = 15;
    row("waiting only", waiting,
        nineLines + "\r\nWait Type:MISCELLANEOUS\r\nWaiting for:\r\nWaitType(ms):15");

    Row system = baseRow();
    system["dbname"] = QString();
    system["hostname"] = QVariant();
    system["blocked"] = QVariant();
    QString systemText = nineLines;
    systemText.replace(QStringLiteral("DB Name:pubs"), QStringLiteral("DB Name:"));
    systemText.replace(QStringLiteral("HostName:WS01"), QStringLiteral("HostName:"));
    row("system process without database", system, systemText);
}

void TestProcessInfo::processInfoText()
{
    QFETCH(Row, row);
    QFETCH(QString, text);
    QCOMPARE(::processInfoText(row), text);
    QVERIFY(!::processInfoText(row).endsWith(QStringLiteral("\r\n")));
}

BRONTAL_TEST_GUILESS_MAIN(TestProcessInfo)
#include "tst_processinfo.moc"
