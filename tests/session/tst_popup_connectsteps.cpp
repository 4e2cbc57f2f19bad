#include "tests/TestGuard.h"
#include "workbench/session/ConnectSequence.h"

#include <QTest>

#include <stdexcept>

namespace
{

// A main window that logs every step and fails on the step it is told to.
class FakeHost : public ConnectHost
{
public:
    QStringList log;
    QString failAt;
    SessionFacts facts;
    QString caption = QStringLiteral("before");
    bool open = false;

    void step(const QString &name)
    {
        log.append(name);
        if (name == failAt)
            throw std::runtime_error(("failed: " + name).toStdString());
    }

    QString BuildConnectionString(const QString &db, const QString &server, bool integrated,
                                  const QString &user, const QString &password) override
    {
        log.append("build");
        return QStringList{db, server, integrated ? "1" : "0", user, password}.join('|');
    }
    void OpenSession(const QString &connectionString) override
    {
        step("open " + connectionString);
        open = true;
    }
    void CloseSession() noexcept override
    {
        log.append("close");
        open = false;
    }
    QString CurrentDatabase() override
    {
        step("current database");
        return "deflt";
    }
    void FillTableList() override { step("tables"); }
    int GetServerMajorVersion() override
    {
        step("version");
        return 8;
    }
    void EnableTableList() override { step("enable"); }
    void RefreshObjectTree() override { step("tree"); }
    QString GetPostfix() override
    {
        step("postfix " + facts.DBName);
        return "SET ANSI_NULLS ON\r\nGO\r\n";
    }
    void CloseAllWindows() override { step("closewindows"); }
    void DisableTableControls() noexcept override { log.append("disable"); }
    SessionFacts Facts() const override { return facts; }
    void SetFacts(const SessionFacts &f) noexcept override { facts = f; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString &c) noexcept override
    {
        log.append("caption " + c);
        caption = c;
    }
};

ConnectFields sampleFields()
{
    ConnectFields f;
    f.Server = "srv";
    f.DBName = "pubs";
    f.UserName = "sa";
    f.Password = "pw";
    return f;
}

SessionFacts previousFacts()
{
    SessionFacts f;
    f.Server = "old";
    f.DBName = "olddb";
    f.UserName = "olduser";
    f.Password = "oldpw";
    f.ServerVersion = 7;
    f.DbSetPostfix = "old postfix";
    return f;
}

const QStringList FullConnect = {"close",
                                 "build",
                                 "open pubs|srv|0|sa|pw",
                                 "tables",
                                 "version",
                                 "enable",
                                 "tree",
                                 "caption srv.pubs.sa - Brontal[MS SQL]",
                                 "postfix pubs",
                                 "closewindows"};

} // namespace

class TestConnectSteps : public QObject
{
    Q_OBJECT

private slots:
    void connectRunsEveryStepInOrder()
    {
        FakeHost host;
        host.facts = previousFacts();
        std::exception_ptr failure;
        QCOMPARE(RunConnect(host, sampleFields(), "winuser", &failure), ConnectResult::Connected);
        QVERIFY(!failure);
        QCOMPARE(host.log, FullConnect);
        QVERIFY(host.open);
        SessionFacts expected{"srv", "pubs", "sa", "pw", false, 8, "SET ANSI_NULLS ON\r\nGO\r\n"};
        QCOMPARE(host.facts, expected);
    }

    void caption_data()
    {
        QTest::addColumn<bool>("integrated");
        QTest::addColumn<QString>("caption");
        QTest::newRow("login") << false << "srv.pubs.sa - Brontal[MS SQL]";
        QTest::newRow("integrated shows the account") << true << "srv.pubs.winuser - Brontal[MS SQL]";
    }

    void caption()
    {
        QFETCH(bool, integrated);
        QFETCH(QString, caption);
        ConnectFields f = sampleFields();
        f.IntegratedSecurity = integrated;
        QCOMPARE(ConnectedCaption(f, "winuser"), caption);
    }

    void rawStringStillTakesFieldsForCaptionAndFacts()
    {
        FakeHost host;
        ConnectFields f = sampleFields();
        f.UseRawString = true;
        f.RawString = "Provider=SQLOLEDB;Data Source=elsewhere";
        QCOMPARE(RunConnect(host, f, "winuser", nullptr), ConnectResult::Connected);
        QVERIFY(!host.log.contains("build"));
        QVERIFY(host.log.contains("open Provider=SQLOLEDB;Data Source=elsewhere"));
        QCOMPARE(host.caption, QStringLiteral("srv.pubs.sa - Brontal[MS SQL]"));
        QCOMPARE(host.facts.Server, QStringLiteral("srv"));
        QCOMPARE(host.facts.Password, QStringLiteral("pw"));
    }

    // No database named: the one the server opened is read first, and the steps, the caption
    // and the facts name it. Reading it fails like any step after the open.
    void noDatabaseNamedTakesTheServers_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::newRow("connected") << QString();
        QTest::newRow("reading it fails") << "current database";
    }

    void noDatabaseNamedTakesTheServers()
    {
        QFETCH(QString, failAt);
        FakeHost host;
        host.facts = previousFacts();
        host.failAt = failAt;
        ConnectFields f = sampleFields();
        f.DBName.clear();
        if (!failAt.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunConnect(host, f, "winuser", nullptr));
            QCOMPARE(host.log, (QStringList{"close", "build", "open |srv|0|sa|pw", "current database",
                                            "close", "disable", "close", "caption BrontalMS"}));
            QCOMPARE(host.facts, previousFacts());
            return;
        }
        QCOMPARE(RunConnect(host, f, "winuser", nullptr), ConnectResult::Connected);
        QCOMPARE(host.log, (QStringList{"close", "build", "open |srv|0|sa|pw", "current database", "tables",
                                        "version", "enable", "tree", "caption srv.deflt.sa - Brontal[MS SQL]",
                                        "postfix deflt", "closewindows"}));
        SessionFacts expected{"srv", "deflt", "sa", "pw", false, 8, "SET ANSI_NULLS ON\r\nGO\r\n"};
        QCOMPARE(host.facts, expected);
    }

    void integratedStoresTheFlag()
    {
        FakeHost host;
        ConnectFields f = sampleFields();
        f.IntegratedSecurity = true;
        QCOMPARE(RunConnect(host, f, "winuser", nullptr), ConnectResult::Connected);
        QVERIFY(host.log.contains("open pubs|srv|1|sa|pw"));
        QVERIFY(host.facts.IntegratedSecurity);
        QCOMPARE(host.facts.UserName, QStringLiteral("sa"));
    }

    void refusedOpenChangesNothingElse()
    {
        FakeHost host;
        host.facts = previousFacts();
        host.failAt = "open pubs|srv|0|sa|pw";
        std::exception_ptr failure;
        QCOMPARE(RunConnect(host, sampleFields(), "winuser", &failure), ConnectResult::OpenFailed);
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString(e.what()), QStringLiteral("failed: open pubs|srv|0|sa|pw"));
        }
        QCOMPARE(host.log, FullConnect.mid(0, 3));
        QCOMPARE(host.caption, QStringLiteral("before"));
        QCOMPARE(host.facts, previousFacts());
        QVERIFY(!host.open);
    }

    // Whatever step after the open fails, the program ends up disconnected: session
    // closed, facts as before, table controls off, caption "BrontalMS", tool windows
    // left alone, and the failure raised for the error window.
    void failureAfterOpenUndoesTheConnect_data()
    {
        QTest::addColumn<QString>("failAt");
        for (const char *step : {"tables", "version", "enable", "tree", "postfix pubs"})
            QTest::newRow(qPrintable(step)) << step;
    }

    void failureAfterOpenUndoesTheConnect()
    {
        QFETCH(QString, failAt);
        FakeHost host;
        host.facts = previousFacts();
        host.failAt = failAt;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunConnect(host, sampleFields(), "winuser", nullptr));
        const int failed = int(host.log.indexOf(failAt));
        QVERIFY(failed > 2);
        QCOMPARE(host.log.mid(0, failed + 1), FullConnect.mid(0, failed + 1));
        QCOMPARE(host.log.mid(failed + 1), (QStringList{"close", "disable", "close", "caption BrontalMS"}));
        QVERIFY(!host.open);
        QCOMPARE(host.facts, previousFacts());
        QCOMPARE(host.caption, QStringLiteral("BrontalMS"));
        QVERIFY(!host.log.contains("closewindows"));
    }

    void disconnect()
    {
        FakeHost host;
        host.open = true;
        host.facts = previousFacts();
        RunDisconnect(host);
        QCOMPARE(host.log, (QStringList{"disable", "close", "caption BrontalMS"}));
        QVERIFY(!host.open);
        QCOMPARE(host.facts, previousFacts());
    }
};

BRONTAL_TEST_GUILESS_MAIN(TestConnectSteps)
#include "tst_popup_connectsteps.moc"
