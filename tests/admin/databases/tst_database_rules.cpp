#include "admin/databases/DatabaseRules.h"
#include "tests/TestGuard.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

// The statement builders and rules of the database windows, without a server.
class TestDatabaseRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void statusText_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, const QVariant &status, const char *text) {
            QTest::newRow(tag) << status << QString::fromUtf8(text);
        };
        row("null", QVariant(), "");
        row("none", 0, "");
        row("ignored bits only", 16 + 8 + 4, "");
        row("read only and single user", 1024 + 4096, "read_only,single_user");
        row("offline and shut down", 512 + 1073741824, "offline,cleanly shutdown");
        row("shut down alone", 1073741824, "cleanly shutdown");
        row("every bit", 32 + 64 + 128 + 256 + 512 + 1024 + 2048 + 4096 + 32768,
            "loading,pre "
            "recovery,recovering,not_recovered,offline,read_only,dbo_use_only,single_user,emergency mode");
    }
    void statusText()
    {
        QFETCH(QVariant, status);
        QFETCH(QString, text);
        QCOMPARE(DBStatusText(status), text);
    }

    void skipped()
    {
        QVERIFY(DatabaseSkipped(1073741824));
        QVERIFY(DatabaseSkipped(512));
        QVERIFY(!DatabaseSkipped(16 + 4096));
        QVERIFY(!DatabaseSkipped(QVariant()));
    }

    void sizeQuery()
    {
        // The catalogue's names in their stored case, as a case-sensitive server wants them.
        QCOMPARE(
            DatabaseSizeQuery("Sales"),
            QString("SELECT 'Sales', str(SUM(convert(dec(15), size))*(select low from master.dbo.spt_values\t"
                    "where type = 'E' and number = 1) / 1048576,10,2)+ ' MB' FROM [Sales].dbo.sysfiles"));
        QCOMPARE(LogSpaceQuery(), QString("DBCC SQLPERF ( LOGSPACE )"));
    }

    // Every statement with a name outside ASCII that holds a quote and a "]": the N prefix
    // stands apart from the word before it, the quote is doubled, the "]" doubled in brackets.
    void namesOutsideAscii_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString n = QStringLiteral("Zoë]O'x");
        const auto row = [](const char *tag, const QString &text, const char *expected) {
            QTest::newRow(tag) << text << QString::fromUtf8(expected);
        };
        row("size", DatabaseSizeQuery(n),
            "SELECT N'Zoë]O''x', str(SUM(convert(dec(15), size))*(select low from "
            "master.dbo.spt_values\twhere "
            "type = 'E' and number = 1) / 1048576,10,2)+ ' MB' FROM [Zoë]]O'x].dbo.sysfiles");
        row("drop", DropDatabaseStatement(n), "DROP DATABASE [Zoë]]O'x]");
        row("detach", DetachDatabaseStatement(n, true), "sp_detach_db N'Zoë]O''x', 'False'");
        row("trim log", TrimLogStatement(n), "BACKUP LOG [Zoë]]O'x] WITH TRUNCATE_ONLY");
        DbFileSpec file;
        file.FNAME = n;
        file.LOC = "D:\\" + n + ".mdf";
        row("new database", CreateDatabaseStatement(n, {file}, {}),
            "CREATE DATABASE [Zoë]]O'x] ON "
            "\r\nPRIMARY\r\n(NAME=[Zoë]]O'x],FILENAME=N'D:\\Zoë]O''x.mdf',SIZE=1, "
            "MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n");
        row("rename list", RenameListQuery(n),
            "select name from sysdatabases where name <> N'Zoë]O''x' order by name");
        row("single user", RenameSteps(n, n).at(0).statement,
            "sp_dboption N'Zoë]O''x' , 'single user', 'true'");
        row("rename", RenameSteps(n, n).at(1).statement, "sp_renamedb N'Zoë]O''x',N'Zoë]O''x'");
        row("multi user", RenameSteps(n, n).at(2).statement,
            "sp_dboption N'Zoë]O''x' , 'single user', 'false'");
        row("offline", OnOffStatement(n, true), "sp_dboption N'Zoë]O''x', 'offline','true' ");
        row("attach", AttachStatement(n, {"D:\\" + n + ".mdf"}),
            "sp_attach_db @dbname= N'Zoë]O''x', @filename1 = N'D:\\Zoë]O''x.mdf'");
        BackupRequest backup;
        backup.database = n;
        backup.path = "D:\\" + n + ".bak";
        backup.name = n;
        row("backup", BackupStatement(backup),
            "BACKUP DATABASE [Zoë]]O'x] TO DISK = N'D:\\Zoë]O''x.bak' WITH  NOINIT,  NOUNLOAD, NAME = "
            "N'Zoë]O''x',  NOSKIP, STATS = 10, NOFORMAT");
        row("media contents", MediaContentsBatch("D:\\" + n + ".bak"),
            "RESTORE LABELONLY FROM DISK=N'D:\\Zoë]O''x.bak'  WITH   NOUNLOAD RESTORE HEADERONLY FROM "
            "DISK=N'D:\\Zoë]O''x.bak' WITH   NOUNLOAD");
    }

    void namesOutsideAscii()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void statements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *tag, const QString &text, const char *expected) {
            QTest::newRow(tag) << text << QString::fromUtf8(expected);
        };
        row("drop", DropDatabaseStatement("Orders"), "DROP DATABASE [Orders]");
        row("drop odd", DropDatabaseStatement("a]'b"), "DROP DATABASE [a]]'b]");
        row("drop bracketed name", DropDatabaseStatement("[x]"), "DROP DATABASE [[x]]]");
        row("detach with statistics", DetachDatabaseStatement("Orders", true),
            "sp_detach_db 'Orders', 'False'");
        row("detach skipping", DetachDatabaseStatement("O'Brien]", false),
            "sp_detach_db 'O''Brien]', 'True'");
        row("detach outside ASCII", DetachDatabaseStatement("日本語", false),
            "sp_detach_db N'日本語', 'True'");
        row("trim log", TrimLogStatement("a]b"), "BACKUP LOG [a]]b] WITH TRUNCATE_ONLY");
        row("rename list", RenameListQuery("O'Brien"),
            "select name from sysdatabases where name <> 'O''Brien' order by name");
        row("offline", OnOffStatement("a'b", true), "sp_dboption 'a''b', 'offline','true' ");
        row("online", OnOffStatement("Orders", false), "sp_dboption 'Orders', 'offline','false' ");
        row("attach", AttachStatement("Old'Orders", {"D:\\O'B\\a.mdf", "D:\\b.ldf"}),
            "sp_attach_db @dbname= 'Old''Orders', @filename1 = 'D:\\O''B\\a.mdf', @filename2 = 'D:\\b.ldf'");
        row("media contents", MediaContentsBatch("C:\\B\\o'k.bak"),
            "RESTORE LABELONLY FROM DISK='C:\\B\\o''k.bak'  WITH   NOUNLOAD RESTORE HEADERONLY FROM "
            "DISK='C:\\B\\o''k.bak' WITH   NOUNLOAD");
    }
    void statements()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void renameSteps()
    {
        const QList<RenameStep> steps = RenameSteps("Old'One", "New]One");
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0).logText, QString("Switching DB into single user mode."));
        QCOMPARE(steps.at(0).statement, QString("sp_dboption 'Old''One' , 'single user', 'true'"));
        QCOMPARE(steps.at(1).logText, QString("Renaming DataBase."));
        QCOMPARE(steps.at(1).statement, QString("sp_renamedb 'Old''One','New]One'"));
        QCOMPARE(steps.at(2).logText, QString("Switching DB into multi user mode."));
        QCOMPARE(steps.at(2).statement, QString("sp_dboption 'New]One' , 'single user', 'false'"));
    }

    void masterConnectionString_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("master");
        const auto row = [](const char *tag, const char *session, const char *master) {
            QTest::newRow(tag) << QString(session) << QString(master);
        };
        // The catalogue key is changed, never the first place where the database's name appears.
        row("provider holds the name", "Provider=SQLOLEDB;Initial Catalog=SQL;Data Source=srv;User ID=sa",
            "Provider=SQLOLEDB;Initial Catalog=master;Data Source=srv;User ID=sa");
        row("user of the same name", "Application Name=B;Initial Catalog=sa;Data Source=srv;User ID=sa",
            "Application Name=B;Initial Catalog=master;Data Source=srv;User ID=sa");
        row("driver string", "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;DATABASE=Sales;UID=sa;PWD={p;w}",
            "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE=master;UID=sa;PWD={p;w}");
    }
    void masterConnectionString()
    {
        QFETCH(QString, session);
        QFETCH(QString, master);
        QCOMPARE(MasterConnectionString(session), master);
    }

    void sorting()
    {
        QVERIFY(DatabaseCellSortsAfter(DbColName, "sales", "HR"));
        QVERIFY(!DatabaseCellSortsAfter(DbColName, "HR", "sales"));
        QVERIFY(DatabaseCellSortsAfter(DbColDbid, "10", "9"));
        QVERIFY(DatabaseCellSortsAfter(DbColSize, "     12.50 ", "      9.00 "));
        // Before Get size every size cell is "?": nothing sorts after anything, and nothing fails.
        QVERIFY(!DatabaseCellSortsAfter(DbColSize, "?", "?"));
        QVERIFY(!DatabaseCellSortsAfter(DbColLogUsed, "?", "12"));
        const QString early = DatabaseDateText(QDateTime(QDate(2019, 6, 30), QTime(23, 59)));
        const QString late = DatabaseDateText(QDateTime(QDate(2024, 3, 11), QTime(9, 14)));
        QVERIFY(DatabaseCellSortsAfter(DbColCreated, late, early));
        QVERIFY(!DatabaseCellSortsAfter(DbColCreated, early, late));
        QVERIFY(!DatabaseCellSortsAfter(DbColCreated, "", late));
        QVERIFY(DatabaseCellSortsAfter(DbColOwner, "sa", "HR"));
    }

    void sizeCell()
    {
        QCOMPARE(SizeCellText("     12.00 MB"), QString("     12.00 "));
        QCOMPARE(SizeCellText("1 mb 2 Mb"), QString("1  2 "));
    }

    void dataFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        const auto row = [](const char *tag, const char *file, const char *folder) {
            QTest::newRow(tag) << QString(file) << QString(folder);
        };
        row("folder", "C:\\DATA\\master.mdf", "C:\\DATA\\");
        row("drive root", "C:\\master.mdf", "C:\\");
        row("drive without backslash", "C:master.mdf", "C:\\");
        row("bare name", "master.mdf", "");
        row("empty", "", "");
    }
    void dataFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QCOMPARE(DataFolderOf(file), folder);
    }

    void fileSpec_data()
    {
        QTest::addColumn<bool>("autoGrow");
        QTest::addColumn<bool>("megabytes");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, bool autoGrow, bool megabytes, bool unlimited,
                            const char *text) {
            QTest::newRow(tag) << autoGrow << megabytes << unlimited << QString(text);
        };
        row("defaults", true, false, true,
            "(NAME=[O]]x],FILENAME='C:\\D\\O''x.mdf',SIZE=3, MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n");
        row("megabytes, restricted", true, true, false,
            "(NAME=[O]]x],FILENAME='C:\\D\\O''x.mdf',SIZE=3, MAXSIZE=2,FILEGROWTH=10MB)\r\n");
        row("no growth", false, true, false,
            "(NAME=[O]]x],FILENAME='C:\\D\\O''x.mdf',SIZE=3, FILEGROWTH=0)\r\n");
    }
    void fileSpec()
    {
        QFETCH(bool, autoGrow);
        QFETCH(bool, megabytes);
        QFETCH(bool, unlimited);
        QFETCH(QString, text);
        DbFileSpec file;
        file.FNAME = "O]x";
        file.LOC = "C:\\D\\O'x.mdf";
        file.SIZE = 3;
        file.AUTOGR = autoGrow;
        file.ISMEG = megabytes;
        file.ISMAX = unlimited;
        QCOMPARE(FileSpecText(file), text);
    }

    void createStatement()
    {
        DbFileSpec data;
        data.FNAME = "Orders_Data";
        data.LOC = "C:\\DATA\\Orders_Data.mdf";
        DbFileSpec log;
        log.FNAME = "Orders_Log";
        log.LOC = "C:\\DATA\\Orders_Log.LDF";
        QCOMPARE(CreateDatabaseStatement("Orders", {data}, {log}),
                 QString("CREATE DATABASE [Orders] ON \r\nPRIMARY\r\n"
                         "(NAME=[Orders_Data],FILENAME='C:\\DATA\\Orders_Data.mdf',SIZE=1, "
                         "MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n"
                         "LOG ON\r\n"
                         "(NAME=[Orders_Log],FILENAME='C:\\DATA\\Orders_Log.LDF',SIZE=1, "
                         "MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n"));

        // Groups that differ in case only are one group, spelled as first met; no log rows, no LOG ON.
        DbFileSpec a = data;
        a.FGROUP = "Hist";
        a.FNAME = "a";
        DbFileSpec b = data;
        b.FGROUP = "HIST";
        b.FNAME = "b";
        DbFileSpec c = data;
        c.FGROUP = "primary";
        c.FNAME = "c";
        c.AUTOGR = false;
        QCOMPARE(
            CreateDatabaseStatement("X", {a, c, b}, {}),
            QString("CREATE DATABASE [X] ON \r\nPRIMARY\r\n"
                    "(NAME=[c],FILENAME='C:\\DATA\\Orders_Data.mdf',SIZE=1, FILEGROWTH=0)\r\n,\r\nFILEGROUP "
                    "[Hist]\r\n"
                    "(NAME=[a],FILENAME='C:\\DATA\\Orders_Data.mdf',SIZE=1, "
                    "MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n,"
                    "(NAME=[b],FILENAME='C:\\DATA\\Orders_Data.mdf',SIZE=1, "
                    "MAXSIZE=UNLIMITED,FILEGROWTH=10%)\r\n"));
    }

    void backupStatement_data()
    {
        QTest::addColumn<bool>("differential");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, bool differential, bool overwrite, const char *name,
                            const char *text) {
            QTest::newRow(tag) << differential << overwrite << QString(name) << QString(text);
        };
        row("complete, appended", false, false, "",
            "BACKUP DATABASE [Orders] TO DISK = N'D:\\B\\o.bak' WITH  NOINIT,  NOUNLOAD, NOSKIP, STATS = 10, "
            "NOFORMAT");
        row("differential, overwriting", true, true, "",
            "BACKUP DATABASE [Orders] TO DISK = N'D:\\B\\o.bak' WITH  INIT,  NOUNLOAD, DIFFERENTIAL, NOSKIP, "
            "STATS = 10, "
            "NOFORMAT");
        row("blank name", false, false, "  ",
            "BACKUP DATABASE [Orders] TO DISK = N'D:\\B\\o.bak' WITH  NOINIT,  NOUNLOAD, NAME = N'  ',  "
            "NOSKIP, STATS = "
            "10, NOFORMAT");
        row("quoted name", false, false, "Sunday's",
            "BACKUP DATABASE [Orders] TO DISK = N'D:\\B\\o.bak' WITH  NOINIT,  NOUNLOAD, NAME = "
            "N'Sunday''s',  NOSKIP, "
            "STATS = 10, NOFORMAT");
    }
    void backupStatement()
    {
        QFETCH(bool, differential);
        QFETCH(bool, overwrite);
        QFETCH(QString, name);
        QFETCH(QString, text);
        BackupRequest request;
        request.database = "Orders";
        request.path = "D:\\B\\o.bak";
        request.name = name;
        request.differential = differential;
        request.overwrite = overwrite;
        QCOMPARE(BackupStatement(request), text);
    }

    void backupHostile()
    {
        BackupRequest request;
        request.database = "a]'b";
        request.path = "D:\\O'B\\x.bak";
        request.description = "it's";
        QCOMPARE(BackupStatement(request),
                 QString("BACKUP DATABASE [a]]'b] TO DISK = N'D:\\O''B\\x.bak' WITH  NOINIT,  "
                         "NOUNLOAD, DESCRIPTION = N'it''s',  NOSKIP, STATS = 10, NOFORMAT"));
    }

    void backupTypes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *code, const char *text) {
            QTest::newRow(code) << QString(code) << QString(text);
        };
        row("1", "Database");
        row("2", "Transaction Log");
        row("4", "File");
        row("5", "Differential Database");
        row("6", "Differential File");
        row("3", "n/a");
        row("", "n/a");
    }
    void backupTypes()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(BackupTypeName(code), text);
    }

    void backupSize()
    {
        QCOMPARE(BackupSizeText(1500000), QString("1464KB"));
        QCOMPARE(BackupSizeText(1023), QString("0KB"));
        // 3 GB does not fit 32 bits; it is shown all the same.
        QCOMPARE(BackupSizeText(3221225472LL), QString("3145728KB"));
    }
};

BRONTAL_TEST_GUILESS_MAIN(TestDatabaseRules)
#include "tst_database_rules.moc"
