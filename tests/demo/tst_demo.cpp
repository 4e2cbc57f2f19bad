// The demo server prepares a folder of its own: settings that name its server, a FreeTDS
// configuration with that server's entry, and a history file inside the folder.
#include "db/Connection.h"
#include "db/Drivers.h"
#include "tests/TestGuard.h"
#include "workbench/session/AppOpts.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.kill();
            m_demo.waitForFinished();
        }
        qunsetenv("FREETDSCONF");
    }

    void folderOfItsOwn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        startDemo(dir.path());
        if (QTest::currentTestFailed())
            return;

        // The program's settings, where the program looks with XDG_CONFIG_HOME set to the folder.
        QSettings settings(dir.filePath(QStringLiteral("KestrumSoft/BrontalMS.conf")), QSettings::IniFormat);
        TAppOpts opts;
        MainValues values;
        RestoreOptions(settings, opts, values);
        QCOMPARE(opts.Server, QStringLiteral("BrontalDemo"));
        QCOMPARE(opts.DBName, QStringLiteral("Sales"));
        QCOMPARE(opts.UserName, QStringLiteral("sa"));
        QCOMPARE(opts.Password, QStringLiteral("brontal"));
        QCOMPARE(values.HistFile, dir.filePath(QStringLiteral("MSSQLHist.sh")));

        // The FreeTDS configuration, where the program looks with FREETDSCONF set to it: the
        // server list shows the demo's server, and a connection by that name reaches it.
        const QString conf = dir.filePath(QStringLiteral("freetds.conf"));
        QVERIFY(QFileInfo::exists(conf));
        qputenv("FREETDSCONF", QFile::encodeName(conf));
        QCOMPARE(db::defaultFreeTdsConfigFiles().value(0), conf);
        QVERIFY(db::freeTdsConfigServers({conf}).contains(QStringLiteral("BrontalDemo")));
        QVERIFY(db::freeTdsConfigServers().contains(QStringLiteral("BrontalDemo")));
        db::Connection connection;
        connection.setConnectionTimeout(10);
        connection.open(
            QStringLiteral("Data Source=BrontalDemo;Initial Catalog=Sales;User ID=sa;Password=brontal"));
        QVERIFY(connection.isOpen());
        const db::RecordsetPtr rs =
            connection.openQuery(QStringLiteral("select name from sysdatabases\r\norder by name"));
        QVERIFY(rs && rs->isOpen());
        QStringList names;
        for (int row = 0; row < rs->recordCount(); ++row)
            names.append(rs->textAt(row, 0));
        QVERIFY2(names.contains(QStringLiteral("Sales")) && names.contains(QStringLiteral("HR")),
                 qPrintable(names.join(u',')));
    }

    // The folder is the demo's for good: a second run on it keeps what the program stored
    // there in the first (its options, window places, history), and names the server again.
    void folderKeptBetweenRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString conf = dir.filePath(QStringLiteral("KestrumSoft/BrontalMS.conf"));
        startDemo(dir.path());
        if (QTest::currentTestFailed())
            return;
        {
            // What the program saves while the user works: an option and the history.
            QSettings settings(conf, QSettings::IniFormat);
            TAppOpts opts;
            MainValues values;
            RestoreOptions(settings, opts, values);
            opts.AutoDock = !opts.AutoDock;
            opts.DBName = QStringLiteral("HR");
            SaveOptions(settings, opts, values);
            QFile history(values.HistFile);
            QVERIFY(history.open(QIODevice::WriteOnly));
            history.write("SELECT * FROM Customers\r\n");
        }
        const bool autoDock = [&] {
            QSettings settings(conf, QSettings::IniFormat);
            TAppOpts opts;
            MainValues values;
            RestoreOptions(settings, opts, values);
            return opts.AutoDock;
        }();
        m_demo.kill();
        m_demo.waitForFinished();

        startDemo(dir.path());
        if (QTest::currentTestFailed())
            return;
        QSettings settings(conf, QSettings::IniFormat);
        TAppOpts opts;
        MainValues values;
        RestoreOptions(settings, opts, values);
        QCOMPARE(opts.AutoDock, autoDock);
        QCOMPARE(opts.Server, QStringLiteral("BrontalDemo"));
        QCOMPARE(opts.DBName, QStringLiteral("Sales"));
        QCOMPARE(values.HistFile, dir.filePath(QStringLiteral("MSSQLHist.sh")));
        QFile history(values.HistFile);
        QVERIFY(history.open(QIODevice::ReadOnly));
        QCOMPARE(history.readAll(), QByteArray("SELECT * FROM Customers\r\n"));
    }

private:
    // Starts the demo server on the folder and waits for its "ready PORT" line.
    void startDemo(const QString &dir)
    {
        m_demo.start(QStringLiteral(DEMO_SERVER), {QStringLiteral("--config"), dir});
        QVERIFY(m_demo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_demo.canReadLine(), 20000);
        const QByteArray ready = m_demo.readLine().trimmed();
        QVERIFY2(ready.startsWith("ready "), ready.constData());
        QVERIFY(ready.mid(6).toUInt() > 0);
    }

    QProcess m_demo;
};

BRONTAL_TEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
