// The demo server prepares a folder of its own: settings that name its server, a FreeTDS
// configuration with that server's entry, a history file inside the folder, and the
// environment under which the program writes nothing outside it.
#include "db/Connection.h"
#include "db/Drivers.h"
#include "objtools/scriptgen/FrmScript.h"
#include "platform/ModalBox.h"
#include "platform/XlsxConversation.h"
#include "tests/OpenedUrls.h"
#include "tests/TestGuard.h"
#include "ui_FrmScript.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlHistoryPage.h"
#include "workbench/sql/SqlPage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

#include <signal.h>

namespace
{

// The files under a folder, each with its size and time of change, leaving out one folder in it
// (if one is named).
QStringList filesUnder(const QString &folder, const QString &leftOut)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!leftOut.isEmpty() &&
            (info.absoluteFilePath() == leftOut || info.absoluteFilePath().startsWith(leftOut + u'/')))
            continue;
        files << QStringLiteral("%1 %2 %3")
                     .arg(QDir(folder).relativeFilePath(info.absoluteFilePath()))
                     .arg(info.isDir() ? -1 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

// Sets environment variables for its lifetime and then puts back what was there.
class EnvironmentScope
{
public:
    void set(const QByteArray &name, const QString &value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name,
                           qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentScope()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key(), *it.value());
            else
                qunsetenv(it.key());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

// A user's folders (home, settings, data, caches, temporary files) made under a folder, and
// the environment that names them.
struct UserFolders {
    explicit UserFolders(const QString &root)
    {
        const QDir user(root);
        folders = {{QStringLiteral("HOME"), user.path()},
                   {QStringLiteral("XDG_CONFIG_HOME"), user.filePath(".config")},
                   {QStringLiteral("XDG_DATA_HOME"), user.filePath(".local/share")},
                   {QStringLiteral("XDG_CACHE_HOME"), user.filePath(".cache")},
                   {QStringLiteral("TMPDIR"), user.filePath("tmp")}};
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("FREETDSCONF"));
        for (const auto &[name, folder] : folders) {
            environment.insert(name, folder);
            made = QDir().mkpath(folder) && made;
        }
        // Where scripts/run keeps the demo's folder.
        demo = user.filePath(QStringLiteral(".local/share/brontal-demo"));
        made = QDir().mkpath(demo) && made;
    }

    QList<std::pair<QString, QString>> folders;
    QProcessEnvironment environment;
    QString demo;
    bool made = true;
};

} // namespace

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

    // A run of the demo leaves the user's own folders as they were: the program's settings and
    // history, the script generator's default file and the Excel export's workbook all go into
    // the demo's folder, under the environment the demo server writes there.
    void userFoldersUntouched()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const UserFolders user(home.path());
        QVERIFY(user.made);
        const QString demo = user.demo;
        const QStringList before = filesUnder(home.path(), demo);

        m_demo.setProcessEnvironment(user.environment);
        startDemo(demo);
        if (QTest::currentTestFailed())
            return;

        // The program's own environment: the user's, then what the demo's folder says.
        EnvironmentScope environment;
        for (const auto &[name, folder] : user.folders)
            environment.set(name.toLatin1(), folder);
        QFile demoEnvironment(QDir(demo).filePath(QStringLiteral("environment")));
        QVERIFY(demoEnvironment.open(QIODevice::ReadOnly));
        for (const QByteArray &line : demoEnvironment.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                environment.set(line.left(equals), QString::fromUtf8(line.mid(equals + 1)));
        }

        QString script;
        QString workbook;
        {
            // The start-up: the main window with its stored settings and history, the session
            // connected with the connection string the filled-in popup would send (the popup
            // itself is not driven here).
            TFrmReview review;
            InstallSqlPages(review);
            review.show();
            QVERIFY(QTest::qWaitForWindowExposed(&review));
            QCOMPARE(review.FOpts->Server, QStringLiteral("BrontalDemo"));
            QCOMPARE(review.FHistFile, QDir(demo).filePath(QStringLiteral("MSSQLHist.sh")));
            review.Connect->open(QStringLiteral("Data Source=BrontalDemo;Initial Catalog=Sales;User ID=sa;"
                                                "Password=brontal"));
            review.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("SELECT * FROM Customers"));

            // The script generator, written to its default file.
            OpenedUrls opened;
            QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
            const auto noHandler =
                qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
            ModalBox::ScopedAnswerer answer([&script](QDialog *box) {
                if (auto *form = qobject_cast<TFrmScript *>(box)) {
                    script = form->ui->feFile->text();
                    form->ui->btnGo->click();
                }
                return int(QDialog::Rejected);
            });
            ShowGenScript();
            QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(script)});

            // The Excel export's workbook, made in the temporary folder.
            XlsxConversation excel({}, [&workbook](const QString &path) {
                workbook = path;
                return true;
            });
            QVERIFY(excel.open(QStringLiteral("Excel"), QStringLiteral("System")));
            QVERIFY(excel.execute(QStringLiteral("[FORMULA(\"日本語\", \"R1C1\")]"), true));
            QVERIFY(excel.execute(QStringLiteral("[APP.RESTORE]"), true));
            excel.close();

            review.close(); // settings and history saved
        }
        QVERIFY2(script.startsWith(demo + u'/') && QFileInfo::exists(script), qPrintable(script));
        QVERIFY2(workbook.startsWith(demo + u'/') && QFileInfo(workbook).size() > 0, qPrintable(workbook));
        QSettings settings(QDir(demo).filePath(QStringLiteral("KestrumSoft/BrontalMS.conf")),
                           QSettings::IniFormat);
        QVERIFY(settings.contains(QStringLiteral("Main/Server")));
        QFile history(QDir(demo).filePath(QStringLiteral("MSSQLHist.sh")));
        QVERIFY(history.open(QIODevice::ReadOnly));
        QVERIFY(history.readAll().contains("SELECT * FROM Customers"));
        m_demo.kill();
        m_demo.waitForFinished();

        QCOMPARE(filesUnder(home.path(), demo), before);
    }

    void stoppedBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM; // as scripts/run stops it
        QTest::newRow("SIGINT") << SIGINT;   // Ctrl+C in its terminal
    }

    // The sample server's databases are files in the demo's temporary folder while it runs;
    // stopped by a signal, with a client still connected, the server ends as a program ends
    // and takes them with it. Nothing is left outside the demo's folder.
    void stoppedBySignal()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const UserFolders user(home.path());
        QVERIFY(user.made);
        const QStringList before = filesUnder(home.path(), user.demo);
        m_demo.setProcessEnvironment(user.environment);
        startDemo(user.demo);
        if (QTest::currentTestFailed())
            return;

        // A statement on a sample table builds the sample's databases.
        qputenv("FREETDSCONF", QFile::encodeName(QDir(user.demo).filePath(QStringLiteral("freetds.conf"))));
        db::Connection connection;
        connection.setConnectionTimeout(10);
        connection.open(
            QStringLiteral("Data Source=BrontalDemo;Initial Catalog=Sales;User ID=sa;Password=brontal"));
        const db::RecordsetPtr rs = connection.openQuery(QStringLiteral("SELECT COUNT(*) FROM Customers"));
        QVERIFY(rs && rs->isOpen() && rs->recordCount() == 1);
        QVERIFY(rs->textAt(0, 0).toInt() > 0);
        const QDir temporary(QDir(user.demo).filePath(QStringLiteral("tmp")));
        const QStringList databases =
            temporary.entryList({QStringLiteral("brontal-sample-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(databases.size() == 1, qPrintable(filesUnder(home.path(), {}).join(u'\n')));
        QVERIFY(!QDir(temporary.filePath(databases.first())).isEmpty());

        QVERIFY(::kill(pid_t(m_demo.processId()), signal) == 0);
        QVERIFY(m_demo.waitForFinished(20000));
        QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_demo.exitCode(), 0);

        QVERIFY2(!QFileInfo::exists(temporary.filePath(databases.first())),
                 qPrintable(filesUnder(temporary.path(), {}).join(u'\n')));
        QCOMPARE(filesUnder(home.path(), user.demo), before);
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

BRONTAL_TEST_MAIN(TestDemo)
#include "tst_demo.moc"
