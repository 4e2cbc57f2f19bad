#include "tests/TestGuard.h"
#include "workbench/server/ServerPath.h"

#include <QTest>

class TestServerPath : public QObject
{
    Q_OBJECT

private slots:
    void joinPath_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("path");
        const auto row = [](const char *tag, const char *drive, const QStringList &parts, const char *path) {
            QTest::newRow(tag) << QString::fromUtf8(drive) << parts << QString::fromUtf8(path);
        };
        row("drive alone", "C", {}, "C:");
        row("one folder", "D", {"Data"}, "D:\\Data");
        row("file", "D", {"Data", "Import", "a b.txt"}, "D:\\Data\\Import\\a b.txt");
    }
    void joinPath()
    {
        QFETCH(QString, drive);
        QFETCH(QStringList, parts);
        QFETCH(QString, path);
        QCOMPARE(JoinServerPath(drive, parts), path);
    }

    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QStringList>("folders");
        const auto row = [](const char *tag, const char *path, const char *drive,
                            const QStringList &folders) {
            QTest::newRow(tag) << QString::fromUtf8(path) << QString::fromUtf8(drive) << folders;
        };
        row("file under the root", "D:\\Data\\a.txt", "D", {"Data"});
        row("folder without trailing backslash", "d:\\Data\\Import", "d", {"Data"});
        row("folder with trailing backslash", "C:\\Data\\Import\\", "C", {"Data", "Import"});
        row("drive root", "C:\\", "C", {});
        row("no drive", "Data\\a.txt", "", {});
        row("workstation path", "/home/user/a.txt", "", {});
        row("doubled backslash", "C:\\Data\\\\x\\a.txt", "C", {"Data", "x"});
    }
    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QFETCH(QStringList, folders);
        QCOMPARE(ServerPathDrive(path), drive);
        QCOMPARE(ServerPathFolders(path), folders);
    }

    void fileMask_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("matches");
        const auto row = [](const char *tag, const char *name, const char *mask, bool matches) {
            QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(mask) << matches;
        };
        row("all", "readme", "*.*", true);
        row("empty mask", "readme", "", true);
        row("extension", "orders.txt", "*.txt", true);
        row("extension any case", "ORDERS.TXT", "*.txt", true);
        row("other extension", "orders.doc", "*.txt", false);
        row("extension is a suffix", "orders.txt.bak", "*.txt", false);
        row("question mark", "a1.bak", "a?.bak", true);
        row("question mark needs one", "a.bak", "a?.bak", false);
        row("brackets are text", "[x].txt", "[x].txt", true);
        row("star in the middle", "Sales_log.ldf", "S*log.ldf", true);
    }
    void fileMask()
    {
        QFETCH(QString, name);
        QFETCH(QString, mask);
        QFETCH(bool, matches);
        QCOMPARE(MatchesFileMask(name, mask), matches);
    }

    void shellCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unsafe");
        QTest::addColumn<QString>("quotedUnsafe");
        const auto row = [](const char *tag, const QString &text, const QString &unsafe,
                            const QString &quoted) { QTest::newRow(tag) << text << unsafe << quoted; };
        row("plain", "D:\\Data\\a b.txt", "", "");
        row("single quote", "O'Brien", "", "");
        row("double quote", "a\"b", "\"", "\"");
        row("percent", "%PATH%", "%", "%");
        row("ampersand", "a&b", "&", "");
        row("bar", "a|b", "|", "");
        row("less", "a<b", "<", "");
        row("greater", "a>b", ">", "");
        row("caret", "a^b", "^", "");
        row("line break", "a\nb", "\n", "\n");
        row("carriage return", "a\rb", "\r", "\r");
    }
    void shellCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, unsafe);
        QFETCH(QString, quotedUnsafe);
        const QChar c = ShellUnsafeCharacter(text);
        QCOMPARE(c.isNull() ? QString() : QString(c), unsafe);
        const QChar q = QuotedShellUnsafeCharacter(text);
        QCOMPARE(q.isNull() ? QString() : QString(q), quotedUnsafe);
    }

    void statements()
    {
        QCOMPARE(FixedDrivesStatement(), QStringLiteral("master..xp_fixeddrives"));
        QCOMPARE(DirTreeStatement(QStringLiteral("C:")), QStringLiteral("master..xp_dirtree 'C:', 1"));
        QCOMPARE(DirTreeStatement(QStringLiteral("D:\\O'Brien")),
                 QStringLiteral("master..xp_dirtree 'D:\\O''Brien', 1"));
        QCOMPARE(CmdShellStatement(FileListCommand(QStringLiteral("D:\\O'Brien"))),
                 QStringLiteral(
                     "declare @res int exec @res=master..xp_cmdshell 'dir \"D:\\O''Brien\\*.*\" /A-D /B' "
                     "select @res"));
        QCOMPARE(FileExistsCommand(QStringLiteral("D:\\a.txt")), QStringLiteral("dir \"D:\\a.txt\" /A-D /B"));
        // A path outside the server's code page keeps its characters.
        QCOMPARE(DirTreeStatement(QStringLiteral("D:\\Données")),
                 QStringLiteral("master..xp_dirtree N'D:\\Données', 1"));
        QCOMPARE(CmdShellStatement(FileListCommand(QStringLiteral("D:\\Zoë]O'x"))),
                 QStringLiteral(
                     "declare @res int exec @res=master..xp_cmdshell N'dir \"D:\\Zoë]O''x\\*.*\" /A-D /B' "
                     "select @res"));
    }

    // The listing's folder stands inside double quotes, where cmd.exe reads & | < > ^ as text:
    // those folders are listed as they are named. "%" is read even there, so that folder is not.
    void fileListOfAFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("statement"); // empty: not listed
        const auto row = [](const char *tag, const char *folder, const char *statement) {
            QTest::newRow(tag) << QString::fromUtf8(folder) << QString::fromUtf8(statement);
        };
        const char *const none = "";
        row("ampersand and quote", "D:\\Data\\O'Brien & Sons",
            "declare @res int exec @res=master..xp_cmdshell 'dir \"D:\\Data\\O''Brien & Sons\\*.*\" /A-D /B' "
            "select @res");
        row("bar, less, greater, caret", "D:\\a|b<c>d^e",
            "declare @res int exec @res=master..xp_cmdshell 'dir \"D:\\a|b<c>d^e\\*.*\" /A-D /B' select "
            "@res");
        row("percent", "D:\\100% Done", none);
        row("variable", "D:\\%windir%", none);
    }
    void fileListOfAFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, statement);
        const QString refusal = FileListRefusal(folder);
        if (statement.isEmpty()) {
            QCOMPARE(refusal, QStringLiteral("The files are not listed: the folder's name holds '%', which "
                                             "the server's command shell would read as more than text."));
        } else {
            QCOMPARE(refusal, QString());
            QCOMPARE(CmdShellStatement(FileListCommand(folder)), statement);
        }
    }

    void listing()
    {
        ShellOutput out;
        out.lines = {QStringLiteral("a.txt"), QStringLiteral("B.TXT"), QStringLiteral("c.doc"), QString()};
        out.nullLines = {false, false, false, true};
        out.returnCode = 0;
        QCOMPARE(FilesOfListing(out, QStringLiteral("*.txt")), QStringList({"a.txt", "B.TXT"}));
        QCOMPARE(FilesOfListing(out, QStringLiteral("*.*")), QStringList({"a.txt", "B.TXT", "c.doc"}));
        // A failed listing adds nothing, whatever it printed.
        out.returnCode = 1;
        QVERIFY(FilesOfListing(out, QStringLiteral("*.*")).isEmpty());
        ShellOutput none;
        none.lines = {QStringLiteral("File Not Found"), QString()};
        none.nullLines = {false, true};
        none.returnCode = 0;
        QVERIFY(FilesOfListing(none, QStringLiteral("*.*")).isEmpty());
    }

    void driveCaption()
    {
        QCOMPARE((ServerDrive{QStringLiteral("C"), QStringLiteral("10240")}).caption(),
                 QStringLiteral("C (10240MB)"));
    }
};

BRONTAL_TEST_GUILESS_MAIN(TestServerPath)
#include "tst_server_path.moc"
