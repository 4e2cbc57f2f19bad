#include "tests/TestGuard.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/Scrambler.h"

#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestAppOpts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstRunDefaults();
    void saveThenRestore();
    void showOwnerRoundTrip_data();
    void showOwnerRoundTrip();
    void emptyValuesKeepStoredOnes();
    void credentialsNeverInClear();
    void bareHistoryFileNameReplaced();
    void corruptValuesFallBack_data();
    void corruptValuesFallBack();
    void flagsReadAsOne_data();
    void flagsReadAsOne();
    void settingsFileOwnerOnly();
    void placementRoundTrip();
    void firstRunPlacement_data();
    void firstRunPlacement();
    void historyFileInFolder_data();
    void historyFileInFolder();

private:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("BrontalMS.ini")); }

    QTemporaryDir m_dir;
    QString m_defaultHist;
};

void TestAppOpts::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_defaultHist = DefaultHistoryFolder() + QStringLiteral("MSSQLHist.sh");
    QVERIFY(m_defaultHist.startsWith(QLatin1Char('/')));
    QVERIFY(m_defaultHist.endsWith(QStringLiteral("/KestrumSoft/BrontalMS/MSSQLHist.sh")));
}

void TestAppOpts::init()
{
    QFile::remove(iniPath());
}

void TestAppOpts::firstRunDefaults()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);

    QCOMPARE(values.HistFile, m_defaultHist);
    QCOMPARE(opts.UserName, QString());
    QCOMPARE(opts.Password, QString());
    QCOMPARE(opts.Server, QString());
    QCOMPARE(opts.DBName, QString());
    QCOMPARE(opts.CmdTimeOut, 10);
    QCOMPARE(opts.ConTimeOut, 10);
    QCOMPARE(opts.ConType, quint8(0));
    QCOMPARE(opts.OleProv, QStringLiteral("SQLOLEDB"));
    QCOMPARE(opts.AvoidDtProc, true);
    QCOMPARE(opts.AutoDock, false);
    QCOMPARE(opts.ANSIandQI, false);
    QCOMPARE(opts.ShowOwner, true);
    QCOMPARE(values.MaxRecords, QStringLiteral("0"));
    QCOMPARE(values.maxRecordCount(), 0);
}

static TAppOpts sampleOpts()
{
    TAppOpts opts;
    opts.UserName = QStringLiteral("sa");
    opts.Password = QStringLiteral("p;a'ss\u00e9");
    opts.Server = QStringLiteral("127.0.0.1,1433");
    opts.DBName = QStringLiteral("Nor'wind");
    opts.IntegratedSecurity = true;
    opts.CmdTimeOut = 30;
    opts.ConTimeOut = 15;
    opts.ConType = 1;
    opts.OleProv = QStringLiteral("FreeTDS");
    opts.AvoidDtProc = false;
    opts.AutoDock = true;
    opts.ANSIandQI = true;
    opts.ServerVersion = 8;
    opts.ShowOwner = true;
    return opts;
}

void TestAppOpts::saveThenRestore()
{
    const TAppOpts saved = sampleOpts();
    MainValues values;
    values.HistFile = m_dir.filePath(QStringLiteral("hist/MSSQLHist.sh"));
    values.MaxRecords = QStringLiteral("500");
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        SaveOptions(settings, saved, values);
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    TAppOpts opts;
    MainValues restored;
    RestoreOptions(settings, opts, restored);

    QCOMPARE(restored.HistFile, values.HistFile);
    QCOMPARE(restored.MaxRecords, QStringLiteral("500"));
    QCOMPARE(restored.maxRecordCount(), 500);
    QCOMPARE(opts.UserName, saved.UserName);
    QCOMPARE(opts.Password, saved.Password);
    QCOMPARE(opts.Server, saved.Server);
    QCOMPARE(opts.DBName, saved.DBName);
    QCOMPARE(opts.CmdTimeOut, 30);
    QCOMPARE(opts.ConTimeOut, 15);
    QCOMPARE(opts.ConType, quint8(1));
    QCOMPARE(opts.OleProv, saved.OleProv);
    QCOMPARE(opts.AvoidDtProc, false);
    QCOMPARE(opts.AutoDock, true);
    QCOMPARE(opts.ANSIandQI, true);
    // Session facts are not stored.
    QCOMPARE(opts.IntegratedSecurity, false);
    QCOMPARE(opts.ServerVersion, 0);
    QCOMPARE(opts.ShowOwner, true);
    QCOMPARE(settings.value(QStringLiteral("Main/ShowOwner")).toString(), QStringLiteral("1"));
}

void TestAppOpts::showOwnerRoundTrip_data()
{
    QTest::addColumn<bool>("saved");
    const auto row = [](const char *tag, bool saved) { QTest::newRow(tag) << saved; };
    row("owners hidden", false);
    row("owners shown", true);
}

void TestAppOpts::showOwnerRoundTrip()
{
    QFETCH(bool, saved);
    TAppOpts opts = sampleOpts();
    opts.ShowOwner = saved;
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        SaveOptions(settings, opts, MainValues{m_defaultHist, QStringLiteral("0")});
    }
    // Read back into options that start the other way round.
    QSettings settings(iniPath(), QSettings::IniFormat);
    TAppOpts restored;
    restored.ShowOwner = !saved;
    MainValues values;
    RestoreOptions(settings, restored, values);
    QCOMPARE(restored.ShowOwner, saved);
    QCOMPARE(settings.value(QStringLiteral("Main/ShowOwner")).toInt(), saved ? 1 : 0);
}

void TestAppOpts::emptyValuesKeepStoredOnes()
{
    MainValues values;
    values.HistFile = m_defaultHist;
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        SaveOptions(settings, sampleOpts(), values);
        TAppOpts cleared = sampleOpts();
        cleared.UserName.clear();
        cleared.Password.clear();
        cleared.Server.clear();
        cleared.DBName.clear();
        SaveOptions(settings, cleared, values);
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    TAppOpts opts;
    MainValues restored;
    RestoreOptions(settings, opts, restored);
    QCOMPARE(opts.UserName, QStringLiteral("sa"));
    QCOMPARE(opts.Password, QString());
    QCOMPARE(opts.Server, QStringLiteral("127.0.0.1,1433"));
    QCOMPARE(opts.DBName, QStringLiteral("Nor'wind"));
}

void TestAppOpts::credentialsNeverInClear()
{
    TAppOpts opts = sampleOpts();
    opts.UserName = QStringLiteral("someLogin");
    opts.Password = QStringLiteral("TopSecret");
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        SaveOptions(settings, opts, MainValues{m_defaultHist, QStringLiteral("0")});
    }
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("someLogin"));
    QVERIFY(!content.contains("TopSecret"));

    QSettings settings(iniPath(), QSettings::IniFormat);
    const ScramblerKeys keys = readScramblerKeys(settings);
    QCOMPARE(settings.value(QStringLiteral("Main/UserName")).toString(),
             encodeText(keys.userName, QStringLiteral("someLogin")));
    QCOMPARE(settings.value(QStringLiteral("Main/Password")).toString(),
             encodeText(keys.password, QStringLiteral("TopSecret")));
}

void TestAppOpts::bareHistoryFileNameReplaced()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Main/Sql History"), QStringLiteral("MyHistory.sql"));
    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);
    QCOMPARE(values.HistFile, m_defaultHist);
}

void TestAppOpts::corruptValuesFallBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    const auto row = [](const char *tag, const QString &name, const QString &stored) {
        QTest::newRow(tag) << name << stored;
    };

    // clang-format off
    row("timeout not a number", "CmdTimeOut", "ten");
    row("timeout negative", "ConTimeOut", "-5");
    row("timeout with text after", "CmdTimeOut", "10s");
    row("connect type out of range", "ConType", "7");
    row("connect type text", "ConType", "async");
    row("max records text", "MaxRecords", "all");
    row("user name not digits", "UserName", "sa");
    row("user name short group", "UserName", "1234");
    row("password group above 255", "Password", "999");
    row("password with sign", "Password", "-12");
    row("password not UTF-8", "Password", EncodeString(0x3C, QByteArray("\xff\xfe")));
    // clang-format on
}

void TestAppOpts::corruptValuesFallBack()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QSettings settings(iniPath(), QSettings::IniFormat);
    writeScramblerKeys(settings, {0xA5, 0x3C});
    settings.setValue(QStringLiteral("Main/Server"), QStringLiteral("srv"));
    settings.setValue(QStringLiteral("Main/") + name, stored);

    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);
    QCOMPARE(opts.CmdTimeOut, 10);
    QCOMPARE(opts.ConTimeOut, 10);
    QCOMPARE(opts.ConType, quint8(0));
    QCOMPARE(values.MaxRecords, QStringLiteral("0"));
    QCOMPARE(opts.UserName, QString());
    QCOMPARE(opts.Password, QString());
    QCOMPARE(opts.Server, QStringLiteral("srv")); // the rest still reads
}

void TestAppOpts::flagsReadAsOne_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("flag");

    QTest::newRow("integer 1") << QVariant(1) << true;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
    QTest::newRow("integer 0") << QVariant(0) << false;
    QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
    QTest::newRow("integer 2") << QVariant(2) << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
}

void TestAppOpts::flagsReadAsOne()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, flag);
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        for (const char *name : {"Main/AvoidDtProc", "Main/AutoDock", "Main/ANSIandQI"})
            settings.setValue(QLatin1String(name), stored);
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    TAppOpts opts;
    MainValues values;
    RestoreOptions(settings, opts, values);
    QCOMPARE(opts.AvoidDtProc, flag);
    QCOMPARE(opts.AutoDock, flag);
    QCOMPARE(opts.ANSIandQI, flag);
}

void TestAppOpts::settingsFileOwnerOnly()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    SaveOptions(settings, sampleOpts(), MainValues{m_defaultHist, QStringLiteral("0")});
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(iniPath()) & (others | QFile::ReadOwner | QFile::WriteOwner),
             QFile::ReadOwner | QFile::WriteOwner);

    // Saving again keeps it so.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    SaveOptions(settings, sampleOpts(), MainValues{m_defaultHist, QStringLiteral("0")});
    QVERIFY(!(QFile::permissions(iniPath()) & QFile::ReadOther));
}

void TestAppOpts::placementRoundTrip()
{
    QWidget window;
    window.setGeometry(40, 60, 320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        SavePlacement(settings, &window);
    }
    QWidget other;
    QSettings settings(iniPath(), QSettings::IniFormat);
    RestorePlacement(settings, &other);
    QCOMPARE(other.size(), QSize(320, 240));

    // Nothing stored: the first run's placement on the window's screen.
    QFile::remove(iniPath());
    QSettings empty(iniPath(), QSettings::IniFormat);
    QWidget first;
    first.resize(111, 99);
    RestorePlacement(empty, &first);
    const QRect available = first.screen()->availableGeometry();
    QCOMPARE(first.geometry(), ::firstRunPlacement(available, QSize(0, 0)));
    QVERIFY(first.width() > 111);
}

void TestAppOpts::firstRunPlacement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("placement");
    const auto row = [](const char *tag, QRect a, QSize m, QRect p) { QTest::newRow(tag) << a << m << p; };
    row("large screen", QRect(0, 0, 1600, 1000), QSize(700, 400), QRect(200, 125, 1200, 750));
    row("screen with a panel", QRect(0, 32, 1280, 768), QSize(700, 400), QRect(160, 128, 960, 576));
    row("small screen keeps the minimum", QRect(0, 0, 800, 600), QSize(700, 500), QRect(50, 50, 700, 500));
    row("minimum larger than the screen", QRect(0, 0, 640, 480), QSize(900, 500), QRect(0, 0, 640, 480));
    row("second screen", QRect(1920, 0, 1920, 1080), QSize(700, 400), QRect(2160, 135, 1440, 810));
}

void TestAppOpts::firstRunPlacement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QFETCH(QRect, placement);
    QCOMPARE(::firstRunPlacement(available, minimum), placement);
}

void TestAppOpts::historyFileInFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    const auto row = [](const char *tag, const QString &folder, const QString &file) {
        QTest::newRow(tag) << folder << file;
    };

    // clang-format off
    row("folder without slash", "/home/u/hist", "/home/u/hist/MSSQLHist.sh");
    row("folder with slash", "/home/u/hist/", "/home/u/hist/MSSQLHist.sh");
    row("root", "/", "/MSSQLHist.sh");
    row("empty is the default folder", "", "");
    // clang-format on
}

void TestAppOpts::historyFileInFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QCOMPARE(HistoryFileInFolder(folder), file.isEmpty() ? m_defaultHist : file);
}

BRONTAL_TEST_MAIN(TestAppOpts)
#include "tst_appopts.moc"
