/*
 * Checks how a set of bulk load settings becomes a bcp command line, how that line is wrapped in a
 * T-SQL batch for xp_cmdshell, and how the output that comes back is judged. Most tests are table
 * driven: a row carries a small function that alters a fresh copy of common settings, and the test
 * compares the built text with the expected text. Settings that cannot be put on the command line
 * must raise BcpRefused instead of giving a command. A further group splits the finished line back
 * into arguments to prove that quoting loses nothing. No server is contacted; the output to be
 * judged is made up here.
 */
#include "standin/sample/SampleRules.h"
#include "tests/TestGuard.h"
#include "workbench/bulk/BcpCommand.h"
#include "workbench/server/ServerPath.h"

#include <QTest>

#include <functional>

using Change = std::function<void(BcpSettings &)>;
// QTest keeps column values in QVariant, so the function type has to be registered before
// addColumn and QFETCH can use it. The macro must stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(Change)

namespace
{
// The window's defaults for a load of Sales.dbo.Customers by "sa" on a 7.0 server.
BcpSettings base()
{
    // Fields not set here keep the defaults of BcpSettings, and the expected strings below rely on
    // them: the first row shows them as -CRAW, -c, a tab, a CR LF, -F1 and -m10. Changing a
    // default there changes nearly every expected command here. The server name is filled in
    // although version 7 does not print it, so that a row can switch to version 8 by one
    // assignment.
    BcpSettings s;
    s.database = QStringLiteral("Sales");
    s.table = db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Customers"));
    s.fileName = QStringLiteral("D:\\Data\\customers.txt");
    s.userName = QStringLiteral("sa");
    s.password = QStringLiteral("brontal");
    s.serverVersion = 7;
    s.serverName = QStringLiteral("DBSRV");
    return s;
}

// Output lines as the server sends them; "<NULL>" stands for a NULL line.
ShellOutput output(const QStringList &lines, int code)
{
    // A NULL line is recorded twice: as a null QString in its place among the lines, and in the
    // count nullLines. The bool adds 1 or 0, so {"<NULL>", "a"} gives two lines and a count of 1.
    ShellOutput out;
    for (const QString &line : lines) {
        const bool null = line == QLatin1String("<NULL>");
        out.lines += null ? QString() : line;
        out.nullLines += null;
    }
    out.returnCode = code;
    return out;
}
} // namespace

class TestBcpCommand : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        // Qt Test runs this slot before commandLine and calls that slot once for each row made
        // here. The column names must match the names in QFETCH, and the types must be the same.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("command");
        const auto row = [](const char *tag, const Change &change, const char *command) {
            QTest::newRow(tag) << change << QString::fromUtf8(command);
        };
        // The text is compared exactly, blanks included. The two blanks before -C mark the place
        // of the batch size: with none set the place stays empty, while the "numbers" row has
        // -b5000 there with one blank on either side.
        row(
            "defaults, SQL login, version 7", [](BcpSettings &) {},
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        // The server option comes last and without quotes, and it appears for version 8 but not
        // for version 7.
        row(
            "defaults, version 8 adds the server", [](BcpSettings &s) { s.serverVersion = 8; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10 -SDBSRV");
        // A single -T takes the place of both -U and -P, even though the base settings still hold
        // a user name and a password.
        row(
            "integrated login, version 7", [](BcpSettings &s) { s.integratedSecurity = true; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -T  -CRAW -c -t\"\\t\" -r\"\\r\\n\" "
            "-F1 -m10");
        row(
            "integrated login, version 8",
            [](BcpSettings &s) {
                s.integratedSecurity = true;
                s.serverVersion = 8;
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -T  -CRAW -c -t\"\\t\" -r\"\\r\\n\" "
            "-F1 -m10 -SDBSRV");
        // The hints share one -h option, joined by commas with no blank, in a fixed order: lock,
        // constraints, triggers. A blank between them would split the option into separate
        // arguments.
        row(
            "all three hints",
            [](BcpSettings &s) {
                s.lockTable = s.checkConstraints = s.fireTriggers = true;
                s.serverVersion = 8;
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10 -hTABLOCK,CHECK_CONSTRAINTS,FIRE_TRIGGERS -SDBSRV");
        row(
            "lock table alone", [](BcpSettings &s) { s.lockTable = true; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10 -hTABLOCK");
        // Keeping identity values and nulls are options of their own, -E and -k, and follow the
        // hint list instead of joining it.
        row(
            "constraints, identity and nulls",
            [](BcpSettings &s) { s.checkConstraints = s.keepIdentity = s.keepNulls = true; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10 -hCHECK_CONSTRAINTS -E -k");
        // Zero is a value and not the absence of one: maxErrors = 0 still prints -m0, while the
        // empty optional for the first row drops -F altogether.
        row(
            "numbers",
            [](BcpSettings &s) {
                s.batchSize = 5000;
                s.firstRow = std::nullopt;
                s.lastRow = 200;
                s.maxErrors = 0;
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\" -b5000 -CRAW "
            "-c -t\"\\t\" -r\"\\r\\n\" -L200 -m0");
        row(
            "no numbers",
            [](BcpSettings &s) {
                s.firstRow = std::nullopt;
                s.maxErrors = std::nullopt;
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\"");
        row(
            "CR rows", [](BcpSettings &s) { s.rowTerminator = "{CR}"; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\" -F1 -m10");
        row(
            "CR LF rows, comma fields",
            [](BcpSettings &s) {
                s.rowTerminator = "{CR}{LF}";
                s.fieldTerminator = ",";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\",\" -r\"\\r\\n\" -F1 -m10");
        row(
            "LF rows, bar fields",
            [](BcpSettings &s) {
                s.rowTerminator = "{LF}";
                s.fieldTerminator = "|";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"|\" -r\"\\n\" -F1 -m10");
        row(
            "TAB rows, semicolon fields",
            [](BcpSettings &s) {
                s.rowTerminator = "{TAB}";
                s.fieldTerminator = ";";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\";\" -r\"\\t\" -F1 -m10");
        // The file type becomes one option letter whose case matters: native gives -n here, and
        // Nativewide gives -N further down. The code page is spelled out after -C.
        row(
            "native, OEM",
            [](BcpSettings &s) {
                s.fileType = "native";
                s.codePage = "OEM";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -COEM -n "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        row(
            "widechar, ACP",
            [](BcpSettings &s) {
                s.fileType = "widechar";
                s.codePage = "ACP";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CACP -w "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        row(
            "Nativewide", [](BcpSettings &s) { s.fileType = "Nativewide"; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -N "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        // Inside brackets a closing bracket is written twice, so the name a]b becomes [a]]b]. A
        // single one would end the name early.
        row(
            "owner and name bracketed, ] doubled",
            [](BcpSettings &s) { s.table = db::ObjectName("sales", "a]b"); },
            "bcp Sales.[sales].[a]]b] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        // The quotes go round the whole three-part name, since a blank in any part would otherwise
        // split it into two arguments. Without a blank the name stays unquoted, as in the rows
        // above.
        row(
            "table with a blank is one argument",
            [](BcpSettings &s) { s.table = db::ObjectName("dbo", "Order Details"); },
            "bcp \"Sales.[dbo].[Order Details]\" in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  "
            "-CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        // The database name is bare when it is a plain word such as Sales, and gets brackets when
        // it holds a blank. Owner and table have brackets in either case.
        row(
            "database with a blank", [](BcpSettings &s) { s.database = "Sales Archive"; },
            "bcp \"[Sales Archive].[dbo].[Customers]\" in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\" "
            " -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10");
        // The row terminator here is two characters, a backslash and an n, not a line feed. It
        // passes through unchanged, and bcp itself gives the escape its meaning.
        row(
            "typed terminators",
            [](BcpSettings &s) {
                s.fieldTerminator = "~|~";
                s.rowTerminator = "\\n";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"~|~\" -r\"\\n\" -F1 -m10");
        row(
            "backslashes before a closing quote doubled",
            [](BcpSettings &s) {
                s.userName = "DOMAIN\\";
                s.password = "p\\w\\\\";
                s.fieldTerminator = "\\";
                s.rowTerminator = "{TAB}\\";
            },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\customers.txt\" -U\"DOMAIN\\\\\" "
            "-P\"p\\w\\\\\\\\\"  -CRAW -c -t\"\\\\\" -r\"\\t\\\\\" -F1 -m10");
        // An apostrophe means nothing on the command line and stays single here. It is doubled
        // later, when the line is put into a T-SQL literal.
        row(
            "file with blanks and a quote", [](BcpSettings &s) { s.fileName = "D:\\Data\\O'Brien\\a b.txt"; },
            "bcp Sales.[dbo].[Customers] in \"D:\\Data\\O'Brien\\a b.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c "
            "-t\"\\t\" -r\"\\r\\n\" -F1 -m10");
    }
    // Passing false gives the real password in the text, as the expected commands show.
    void commandLine()
    {
        QFETCH(Change, change);
        QFETCH(QString, command);
        BcpSettings s = base();
        change(s);
        QCOMPARE(BcpCommandLine(s, false), command);
    }

    // The batch stores the return code of xp_cmdshell in @res and selects it, so that the caller
    // can read it after the output lines. The command has to stay one string literal whatever the
    // names and the password contain.
    void statementIsOneLiteral_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("statement");
        const auto row = [](const char *tag, const Change &change, bool masked, const char *statement) {
            QTest::newRow(tag) << change << masked << QString::fromUtf8(statement);
        };
        row(
            "plain", [](BcpSettings &) {}, false,
            "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[Customers] in "
            "\"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10' "
            "select @res");
        // Doubling applies to the finished command, so it reaches the owner name and the password
        // alike: o'neil becomes o''neil.
        row(
            "quotes doubled",
            [](BcpSettings &s) {
                s.table = db::ObjectName("o'neil", "t");
                s.password = "it's";
            },
            false,
            "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[o''neil].[t] in "
            "\"D:\\Data\\customers.txt\" -U\"sa\" -P\"it''s\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10' "
            "select @res");
        // The mask has one asterisk for each character of the password as typed. The value it's
        // gives four, not the five that would result if the quote were doubled before masking.
        row(
            "password masked", [](BcpSettings &s) { s.password = "it's"; }, true,
            "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[Customers] in "
            "\"D:\\Data\\customers.txt\" -U\"sa\" -P\"****\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10' "
            "select @res");
        row(
            "integrated login has nothing to mask", [](BcpSettings &s) { s.integratedSecurity = true; }, true,
            "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[Customers] in "
            "\"D:\\Data\\customers.txt\" -T  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10' select @res");
        // A character outside ASCII turns the literal into a Unicode one with the N prefix.
        // Without it the server would convert the text to a code page that may lack the character.
        // The rows in plain ASCII have no prefix.
        row(
            "name outside ASCII", [](BcpSettings &s) { s.table = db::ObjectName("dbo", "Bestellungen_Ä"); },
            false,
            "declare @res int exec @res=master..xp_cmdshell N'bcp Sales.[dbo].[Bestellungen_Ä] in "
            "\"D:\\Data\\customers.txt\" -U\"sa\" -P\"brontal\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10' "
            "select @res");
    }
    void statementIsOneLiteral()
    {
        QFETCH(Change, change);
        QFETCH(bool, masked);
        QFETCH(QString, statement);
        BcpSettings s = base();
        change(s);
        QCOMPARE(BcpStatement(s, masked), statement);
    }

    // The last check matters as much as the first: it shows that the unmasked form does hold the
    // password, so its absence from the masked form comes from the masking. Seven characters give
    // seven asterisks.
    void maskedFormNeverHoldsThePassword()
    {
        BcpSettings s = base();
        s.password = QStringLiteral("Secr3t!");
        QVERIFY(!BcpStatement(s, true).contains(QLatin1String("Secr3t")));
        QVERIFY(BcpStatement(s, true).contains(QLatin1String("-P\"*******\"")));
        QVERIFY(BcpStatement(s, false).contains(QLatin1String("-P\"Secr3t!\"")));
    }

    // The mapped values are backslash escapes for bcp to interpret, not control characters, so
    // {CR}{LF} becomes four printable characters. The names in braces match in lower case too, and
    // a terminator without braces comes back unchanged.
    void terminators_data()
    {
        QTest::addColumn<QString>("terminator");
        QTest::addColumn<QString>("mapped");
        const auto row = [](const char *tag, const char *terminator, const char *mapped) {
            QTest::newRow(tag) << QString::fromUtf8(terminator) << QString::fromUtf8(mapped);
        };
        row("CR", "{CR}", "\\r");
        row("LF", "{LF}", "\\n");
        row("CR LF", "{CR}{LF}", "\\r\\n");
        row("CR LF lower case", "{cr}{lf}", "\\r\\n");
        row("TAB", "{TAB}", "\\t");
        row("comma", ",", ",");
        row("bar", "|", "|");
    }
    void terminators()
    {
        QFETCH(QString, terminator);
        QFETCH(QString, mapped);
        QCOMPARE(MapBcpTerminator(terminator), mapped);
    }

    // A row gives only a part of the message that must appear, so the wording around it can change
    // without breaking the test.
    void refused_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *tag, const Change &change, const char *message) {
            QTest::newRow(tag) << change << QString::fromUtf8(message);
        };
        // A quote would end the quoted argument, and the text after it would be read by the shell
        // as further words or commands.
        row(
            "quote in the file", [](BcpSettings &s) { s.fileName = "D:\\a\" & calc \".txt"; },
            "The data file name \"D:\\a\" & calc \".txt\" holds the character '\"'");
        // The Windows command shell replaces %NAME% even inside double quotes, so quoting cannot
        // keep a percent sign as it is.
        row(
            "percent in the file", [](BcpSettings &s) { s.fileName = "D:\\%TEMP%\\a.txt"; },
            "holds the character '%'");
        row(
            "ampersand in the file", [](BcpSettings &s) { s.fileName = "D:\\a&b.txt"; },
            "holds the character '&'");
        // The field is set directly, so the owner from the base settings stays. The message names
        // the part at fault, and the next two rows expect the same for the owner and the database.
        row(
            "bar in the table", [](BcpSettings &s) { s.table.name = "a|b"; },
            "The table name \"a|b\" holds the character '|'");
        row(
            "less in the owner", [](BcpSettings &s) { s.table.owner = "a<b"; },
            "The owner name \"a<b\" holds the character '<'");
        row(
            "greater in the database", [](BcpSettings &s) { s.database = "a>b"; },
            "The database name \"a>b\" holds the character '>'");
        row(
            "caret in the table", [](BcpSettings &s) { s.table.name = "a^b"; }, "holds the character '^'");
        // A line break cannot be shown usefully in a message, so it is named in words where other
        // characters are printed themselves.
        row(
            "line break in the file", [](BcpSettings &s) { s.fileName = "a\r\ndel x"; },
            "holds the character 'line break'");
        // For the user name and the password the expected text goes straight from the field's name
        // to "holds a character", with no quoted value between them as there is for the file,
        // table and server names.
        row(
            "quote in the user", [](BcpSettings &s) { s.userName = "sa\" -T \""; },
            "The user name holds a character");
        row(
            "percent in the password", [](BcpSettings &s) { s.password = "50%off"; },
            "The password holds a character");
        // Version 8 is needed here because the server name is part of the command only then.
        row(
            "ampersand in the server",
            [](BcpSettings &s) {
                s.serverName = "x&y";
                s.serverVersion = 8;
            },
            "The server name \"x&y\"");
        // The code page is accepted by name from a list; RAW, OEM and ACP appear in the commands
        // above. A number is refused even if it is made of harmless digits.
        row(
            "code page outside the list", [](BcpSettings &s) { s.codePage = "65001"; },
            "The code page \"65001\" is not one of the list.");
        row(
            "file type outside the list", [](BcpSettings &s) { s.fileType = "x\" & del"; },
            "The data file type");
        row(
            "quote in a typed terminator", [](BcpSettings &s) { s.fieldTerminator = "\" & calc & \""; },
            "The field terminator holds a character");
        row(
            "percent in a typed terminator", [](BcpSettings &s) { s.rowTerminator = "%PATH%"; },
            "The row terminator holds a character");
        // These are a real carriage return and line feed. The typed escape \r\n, which is four
        // characters, is accepted, as argumentsReachBcpExactly shows.
        row(
            "line break in a typed terminator", [](BcpSettings &s) { s.rowTerminator = "\r\n"; },
            "The row terminator holds a character");
        row(
            "negative batch", [](BcpSettings &s) { s.batchSize = -1; },
            "The batch size must not be negative.");
        row(
            "no table", [](BcpSettings &s) { s.table = {}; }, "Choose the table to copy into.");
        // A name made only of a blank counts as no file.
        row(
            "no file", [](BcpSettings &s) { s.fileName = " "; }, "Choose the data file.");
    }
    void refused()
    {
        QFETCH(Change, change);
        QFETCH(QString, message);
        BcpSettings s = base();
        change(s);
        // QFAIL is reached only if no exception came, and it marks the row as failed. Only
        // BcpRefused is caught, so an exception of another type does not pass as a refusal. On a
        // mismatch the full message is printed, since the row holds just a part of it.
        try {
            BcpStatement(s, false);
            QFAIL("the command was built");
        } catch (const BcpRefused &refused) {
            QVERIFY2(refused.message().contains(message), qPrintable(refused.message()));
        }
    }

    // Every value reaches bcp as given: the command line read back as the program's C runtime
    // reads its arguments (as the sample server's bcp does) gives the values themselves.
    void argumentsReachBcpExactly_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("row");
        const auto row = [](const char *tag, const char *user, const char *password, const char *file,
                            const char *field, const char *rowTerminator) {
            QTest::newRow(tag) << QString::fromUtf8(user) << QString::fromUtf8(password)
                               << QString::fromUtf8(file) << QString::fromUtf8(field)
                               << QString::fromUtf8(rowTerminator);
        };
        row("the window's defaults", "sa", "brontal", "D:\\Data\\customers.txt", "{TAB}", "{CR}");
        row("user ending in a backslash", "DOMAIN\\", "brontal", "D:\\x.txt", ",", "{CR}{LF}");
        row("password ending in backslashes", "sa", "pw\\\\", "D:\\x.txt", ";", "|");
        // Backslashes that do not stand before a quote are literal, so the two at the start of a
        // network path must come through without doubling.
        row("backslashes inside", "a\\b", "c\\\\d", "\\\\srv\\share\\a b.txt", "|", "{LF}");
        row("shell characters inside quotes", "sa", "a b&c|d<e>f^g", "D:\\a b.txt", ",", ";");
        row("typed terminators", "sa", "brontal", "D:\\x.txt", "~\\t~", "\\r\\n");
        // A lone backslash is written as two inside the quotes and read back as one. The row
        // terminator maps to \t followed by two backslashes, which are written as four and read
        // back as two.
        row("a backslash alone", "sa", "brontal", "D:\\x.txt", "\\", "{TAB}\\\\");
    }
    void argumentsReachBcpExactly()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QString, row);
        BcpSettings s = base();
        s.userName = user;
        s.password = password;
        s.fileName = file;
        s.fieldTerminator = field;
        s.rowTerminator = row;
        // The line is split by the sample server's own splitter, not by code of the builder under
        // test, so an error in the quoting cannot cancel itself out.
        const QStringList args = Standin::SampleRules::shellWords(BcpCommandLine(s, false));
        QCOMPARE(args.mid(0, 4), (QStringList{"bcp", "Sales.[dbo].[Customers]", "in", file}));
        const auto option = [&args](const char *name) {
            for (const QString &a : args)
                if (a.startsWith(QLatin1String(name)))
                    return a.mid(2);
            return QStringLiteral("<none>");
        };
        QCOMPARE(option("-U"), user);
        QCOMPARE(option("-P"), password);
        // User and password must come back as typed, but terminators are compared in their mapped
        // form, because bcp is given the escape and not the name in braces.
        QCOMPARE(option("-t"), MapBcpTerminator(field));
        QCOMPARE(option("-r"), MapBcpTerminator(row));
    }

    // These characters are refused in a file or table name but accepted in a password, where they
    // must appear unchanged between the quotes. A percent sign is refused in both places.
    void passwordCharactersThatAreSafeInQuotes()
    {
        BcpSettings s = base();
        s.password = QStringLiteral("a&b|c<d>e^f");
        QVERIFY(BcpStatement(s, false).contains(QLatin1String("-P\"a&b|c<d>e^f\"")));
    }

    // A copied count of -1 means that no line gave one, which keeps it apart from a load of 0
    // rows.
    void outcome_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("result");
        const auto row = [](const char *tag, const QStringList &lines, int code, qint64 copied, bool ok,
                            const char *result) {
            QTest::newRow(tag) << lines << code << copied << ok << QString::fromUtf8(result);
        };
        // The count comes from the "rows copied." line, 1200, and not from the progress line that
        // says 1000. The result text lists lines from the last upwards, with a CR LF before each
        // and the NULL lines left out. In this row it ends at the count, and the progress lines
        // above it do not appear.
        row("copied",
            {"<NULL>", "Starting copy...", "1000 rows sent to SQL Server. Total sent: 1000", "<NULL>",
             "1200 rows copied.", "Network packet size (bytes): 4096", "Clock Time (ms.): total 22",
             "<NULL>"},
            0, 1200, true,
            "\r\nClock Time (ms.): total 22\r\nNetwork packet size (bytes): 4096\r\n1200 rows copied.");
        // With no count line both error lines are kept, again in reverse order, so the driver's
        // explanation stands above the SQLState.
        row("file missing",
            {"SQLState = S1000, NativeError = 0",
             "Error = [Microsoft][ODBC SQL Server Driver]Unable to open BCP host data-file", "<NULL>"},
            1, -1, false,
            "\r\nError = [Microsoft][ODBC SQL Server Driver]Unable to open BCP host data-file\r\nSQLState = "
            "S1000, NativeError = 0");
        // Success needs both a return code of 0 and a count. This row has only the count and the
        // next has only the code, and both must fail.
        row("rows copied but a failing code", {"12 rows copied."}, 1, 12, false, "\r\n12 rows copied.");
        row("code 0 without a count", {"usage: bcp"}, 0, -1, false, "\r\nusage: bcp");
        // With no lines the text is empty, without even the leading CR LF.
        row("no output", {}, -1, -1, false, "");
    }
    void outcome()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, code);
        QFETCH(qint64, copied);
        QFETCH(bool, succeeded);
        QFETCH(QString, result);
        const ShellOutput out = output(lines, code);
        QCOMPARE(BcpRowsCopied(out), copied);
        QCOMPARE(BcpSucceeded(out), succeeded);
        QCOMPARE(BcpResultText(out), result);
    }
};

// The class with Q_OBJECT lives in a source file, so the code moc generates for it has to be
// included after the class, as the next line does. Without it the meta-object, and with it the
// list of test slots, would be undefined when linking.
BRONTAL_TEST_GUILESS_MAIN(TestBcpCommand)
#include "tst_bcp_command.moc"
