// The editor's rules without widgets: template texts, completion lists, the name under a
// Ctrl+click and script files.
#include "tests/FullDisk.h"
#include "tests/TestGuard.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/sql/ScriptFile.h"
#include "workbench/sql/editor/EditorRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the rules behind the SQL editor by handing plain texts and small lists to free functions
// and comparing the result character for character, line ends and trailing blanks included. Rows
// made in the data slots pass through QVariant into the matching test, and the declaration here
// lets a ProcParameter make that trip. The tests share no state. Only the script file tests touch
// the disk, each in a temporary folder of its own, and one of them runs out of disk space on
// purpose.
Q_DECLARE_METATYPE(ProcParameter)

class TestEditorRules : public QObject
{
    Q_OBJECT
private slots:
    // QTest pairs a test with its rows by name: the slot ending in _data is not run as a test but
    // is called first to fill the table. Rename both together, or the test runs without its rows.
    void insertAndUpdateTemplates_data();
    void insertAndUpdateTemplates();
    void deleteTemplate();
    void execTemplate_data();
    void execTemplate();
    void statements();
    void proposalsMatchTyped_data();
    void proposalsMatchTyped();
    void tokenBeforeCaret_data();
    void tokenBeforeCaret();
    void tablesOfText_data();
    void tablesOfText();
    void fieldsMerged();
    void ctrlClickKey_data();
    void ctrlClickKey();
    void transactSqlWords();
    void decoding_data();
    void decoding();
    void encoding_data();
    void encoding();
    void scriptFileRoundTrip();
    void scriptFileOnAFullDisk_data();
    void scriptFileOnAFullDisk();
};

void TestEditorRules::insertAndUpdateTemplates_data()
{
    QTest::addColumn<db::ObjectName>("object");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("update");
    const auto row = [](const char *tag, const db::ObjectName &object, const QStringList &columns,
                        const char *insert, const char *update) {
        QTest::newRow(tag) << object << columns << QString::fromUtf8(insert) << QString::fromUtf8(update);
    };
    // A column name appears twice: as an identifier in square brackets, and raw between < and > as
    // the place to fill in.
    row("plain", {"dbo", "Orders"}, {"OrderID", "Total"},
        "INSERT INTO [dbo].[Orders]\r\n( [OrderID],[Total] )\r\nVALUES\r\n( <OrderID>,<Total> )",
        "UPDATE [dbo].[Orders]\r\nSET [OrderID] = <OrderID>,\r\n[Total] = <Total>\r\nWHERE <Search "
        "conditions,,>");
    // A closing bracket inside an identifier is doubled, so Note] becomes [Note]]]: the name's own
    // bracket twice, then the one that closes it. The placeholder <Note]> keeps the name as it is.
    // Blanks and commas need no treatment inside the brackets.
    row("blank, comma and bracket", {"hr", "Order ]Notes"}, {"Line, No", "Unit Price", "Note]"},
        "INSERT INTO [hr].[Order ]]Notes]\r\n( [Line, No],[Unit Price],[Note]]] )\r\nVALUES\r\n"
        "( <Line, No>,<Unit Price>,<Note]> )",
        "UPDATE [hr].[Order ]]Notes]\r\nSET [Line, No] = <Line, No>,\r\n[Unit Price] = <Unit Price>,\r\n"
        "[Note]]] = <Note]>\r\nWHERE <Search conditions,,>");
    // Names come from the server: blanks and brackets are part of them.
    row("bracketed-looking and blank names", {"dbo", "[Orders]"}, {" a ", "[b]"},
        "INSERT INTO [dbo].[[Orders]]]\r\n( [ a ],[[b]]] )\r\nVALUES\r\n( < a >,<[b]> )",
        "UPDATE [dbo].[[Orders]]]\r\nSET [ a ] = < a >,\r\n[[b]]] = <[b]>\r\nWHERE <Search conditions,,>");
    // An empty owner drops its brackets and the dot, giving [t] and not [].[t]. Without columns
    // the frame of the statement stays, down to the two blanks between the parentheses.
    row("no owner, no columns", {"", "t"}, {}, "INSERT INTO [t]\r\n(  )\r\nVALUES\r\n(  )",
        "UPDATE [t]\r\nSET \r\nWHERE <Search conditions,,>");
}

void TestEditorRules::insertAndUpdateTemplates()
{
    // QFETCH finds a column by the variable's name and type, so both have to agree with the
    // addColumn call.
    QFETCH(db::ObjectName, object);
    QFETCH(QStringList, columns);
    QFETCH(QString, insert);
    QFETCH(QString, update);
    QCOMPARE(insertTemplateText(object, columns), insert);
    QCOMPARE(updateTemplateText(object, columns), update);
}

void TestEditorRules::deleteTemplate()
{
    // The apostrophe stays single because the name stands in brackets here, not in a string
    // literal; only the closing bracket is doubled.
    QCOMPARE(BuildDeleteTemplate({"O'Brien", "Odd]Name"}),
             QStringLiteral("DELETE FROM [O'Brien].[Odd]]Name]\r\nWHERE <Search conditions,,>"));
}

void TestEditorRules::execTemplate_data()
{
    QTest::addColumn<QList<ProcParameter>>("parameters");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const QList<ProcParameter> &parameters, const char *text) {
        QTest::newRow(tag) << parameters << QString::fromUtf8(text);
    };
    // The number decides the parameter's place in the text: in these rows 5 takes the result in
    // front of the procedure name, 1 is passed plainly, and 2 is passed with OUT and selected
    // afterwards.
    const ProcParameter ret{"@RETURN_VALUE", 5, "int"};
    // With no parameters there is no DECLARE and no SELECT, but the leading line break and the
    // blank after the name remain.
    row("nothing", {}, "\r\nEXEC [dbo].[p] ");
    row("return value only", {ret},
        "DECLARE\r\n\t@RETURN_VALUE int\r\nEXEC @RETURN_VALUE=[dbo].[p]\r\nSELECT @RETURN_VALUE");
    // All three are declared, yet only @a and @b are passed as arguments, and the final SELECT
    // lists the return value and @b but not the input @a.
    row("input and output", {ret, {"@a", 1, "int"}, {"@b", 2, "varchar(10)"}},
        "DECLARE\r\n\t@RETURN_VALUE int,\r\n\t@a int,\r\n\t@b varchar(10)\r\n"
        "EXEC @RETURN_VALUE=[dbo].[p] @a, @b OUT\r\nSELECT @RETURN_VALUE,@b");
    // Nothing is left to select, so the SELECT line goes. Two blanks stand before @a here, against
    // one when there is a return value.
    row("inputs without return value", {{"@a", 1, "int"}, {"@b", 1, "money"}},
        "DECLARE\r\n\t@a int,\r\n\t@b money\r\nEXEC [dbo].[p]  @a, @b");
}

void TestEditorRules::execTemplate()
{
    QFETCH(QList<ProcParameter>, parameters);
    QFETCH(QString, text);
    QCOMPARE(execTemplateText({"dbo", "p"}, parameters), text);
}

void TestEditorRules::statements()
{
    // The name is quoted in two layers: first as a bracketed identifier, then as a string literal
    // for OBJECT_ID.
    QCOMPARE(columnListStatement({"hr", "Order ]Notes"}),
             QStringLiteral("select name as objname from syscolumns where id = OBJECT_ID('[hr].[Order "
                            "]]Notes]') order by colorder"));
    // Both layers show: the bracket layer turns Odd]Name into [Odd]]Name], the literal layer turns
    // O'Brien into O''Brien. Leaving out the second would end the literal in the middle of the
    // name.
    QCOMPARE(columnListStatement({"O'Brien", "Odd]Name"}),
             QStringLiteral(
                 "select name as objname from syscolumns where id = OBJECT_ID('[O''Brien].[Odd]]Name]') "
                 "order by colorder"));
    // These arguments are plain names and not identifiers, so they get no brackets. The procedure
    // comes first and the owner second.
    QCOMPARE(sprocColumnsStatement({"O'Brien", "p'1"}),
             QStringLiteral("EXEC sp_sproc_columns 'p''1' , 'O''Brien'"));
    // An empty owner is left out altogether, since '' would be an argument of its own; the blank
    // after the first one stays.
    QCOMPARE(sprocColumnsStatement({"", "p"}), QStringLiteral("EXEC sp_sproc_columns 'p' "));
    // Both names contain ë and get the N prefix, without which SQL Server converts a literal to a
    // code page and may lose characters. The closing bracket is not doubled, as there are no
    // brackets around it.
    QCOMPARE(sprocColumnsStatement({"Zoë", "Zoë]O'x"}),
             QStringLiteral("EXEC sp_sproc_columns N'Zoë]O''x' , N'Zoë'"));
}

void TestEditorRules::proposalsMatchTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("matching");
    const auto row = [](const char *tag, const char *typed, const QStringList &matching) {
        QTest::newRow(tag) << QString::fromUtf8(typed) << matching;
    };
    // Empty input matches the whole list and keeps its order.
    row("nothing typed", "", {"dbo.Customers", "sales.Customers", "dbo.Orders", "Odd"});
    row("owner", "dbo.", {"dbo.Customers", "dbo.Orders"});
    // The typed text is compared with owner and name together, so SALES.c tells sales.Customers
    // from dbo.Customers.
    row("case ignored", "SALES.c", {"sales.Customers"});
    row("unowned", "od", {"Odd"});
    row("none", "x", {});
}

void TestEditorRules::proposalsMatchTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, matching);
    QCOMPARE(matchingEntries({"dbo.Customers", "sales.Customers", "dbo.Orders", "Odd"}, typed), matching);
}

void TestEditorRules::tokenBeforeCaret_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("endChars");
    QTest::addColumn<QString>("token");
    const auto row = [](const char *tag, const char *line, const char *endChars, const char *token) {
        QTest::newRow(tag) << QString::fromUtf8(line) << QString::fromUtf8(endChars)
                           << QString::fromUtf8(token);
    };
    // The dot is not among the end characters for tables, so owner and name come back as one
    // token.
    row("table after blank", "select * from dbo.Or", "[]()", "dbo.Or");
    row("table after bracket", "exec(dbo.x", "[]()", "dbo.x");
    // For fields the dot is an end character, so the alias before it is cut off and only Tot
    // remains.
    row("field after dot", "where o.Tot", "()[].", "Tot");
    row("field right after dot", "where o.", "()[].", "");
    row("tab", "a\tb", "[]()", "b");
    row("after the minus that opened the list", "select * from -", "[]()", "");
    // Neither the equals sign nor the minus of the row above is in endChars; both end a token
    // anyway, as do blank and tab.
    row("after an operator", "where x=dbo.O", "[]()", "dbo.O");
}

void TestEditorRules::tokenBeforeCaret()
{
    QFETCH(QString, line);
    QFETCH(QString, endChars);
    QFETCH(QString, token);
    // The caret is put at the end of the line, so the token runs from the last separator to the
    // end.
    QCOMPARE(tokenBefore(line, int(line.size()), endChars), token);
}

void TestEditorRules::tablesOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<db::ObjectName>>("tables");
    const auto row = [](const char *tag, const char *text, const QList<db::ObjectName> &tables) {
        QTest::newRow(tag) << QString::fromUtf8(text) << tables;
    };
    // Both dbo and sales own a Customers table; dbo is added to the catalog first and wins for a
    // bare name.
    row("unowned finds the first owner", "select * from Customers", {{"dbo", "Customers"}});
    row("owned finds its owner", "select * from sales.Customers", {{"sales", "Customers"}});
    // Comma, tab and line break all separate words. The three spellings give one table, spelled as
    // in the catalog, and the x is dropped because no object has that name.
    row("case ignored, each once", "orders,ORDERS\tOrders\r\nx", {{"dbo", "Orders"}});
    // The result follows the text and not the catalog, where Orders is added before vOpen.
    row("views too, in order named", "select * from vOpen o join Orders",
        {{"sales", "vOpen"}, {"dbo", "Orders"}});
    // A name with an owner does not fall back to dbo.Orders when that owner has no such table.
    row("another owner is not found", "select * from guest.Orders", {});
    row("keywords and procedures skipped", "exec GetOrders select", {});
    // The parenthesis counts as part of the word, so "Orders)" is looked up whole and matches
    // nothing.
    row("a word with a bracket is not a name", "from Orders)", {});
}

void TestEditorRules::tablesOfText()
{
    QFETCH(QString, text);
    QFETCH(QList<db::ObjectName>, tables);
    TMSObjects catalog;
    catalog.AddObject("Customers", "dbo", TMSObjKind::Table);
    catalog.AddObject("Customers", "sales", TMSObjKind::Table);
    catalog.AddObject("Orders", "dbo", TMSObjKind::Table);
    catalog.AddObject("vOpen", "sales", TMSObjKind::View);
    catalog.AddObject("GetOrders", "dbo", TMSObjKind::Procedure);
    // A table named like a keyword: without it, the row with "select" would pass just because
    // nothing of that name exists.
    catalog.AddObject("Select", "dbo", TMSObjKind::Table);
    QCOMPARE(tablesNamedInText(text, catalog), tables);
}

void TestEditorRules::fieldsMerged()
{
    // Names are compared without regard to case and the first spelling stays, so customerid adds
    // nothing to CustomerID. An empty list is harmless.
    QCOMPARE(mergeFieldNames({{"OrderID", "CustomerID"}, {"customerid", "Name"}, {}}),
             QStringList({"OrderID", "CustomerID", "Name"}));
}

void TestEditorRules::ctrlClickKey_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    const auto row = [](const char *tag, const char *line, int index, const char *key) {
        QTest::newRow(tag) << QString::fromUtf8(line) << index << QString::fromUtf8(key);
    };
    // Index 16 is the t in authors, which starts at 14. The key is in capitals, and a name without
    // an owner gets DBO.
    row("unowned", "select * from authors where", 16, "DBO.AUTHORS");
    // Index 8 lies in the owner's part, and still owner and name are both taken.
    row("owned", "exec sales.AddOrder 1", 8, "SALES.ADDORDER");
    // The line has 11 characters, so index 11 is just past the last letter and must still find the
    // word.
    row("at the end of the word", "from Orders", 11, "DBO.ORDERS");
    // Index 2 touches no word's end, and the key is empty, not a bare "DBO.".
    row("on a blank", "a  b", 2, "");
}

void TestEditorRules::ctrlClickKey()
{
    QFETCH(QString, line);
    QFETCH(int, index);
    QFETCH(QString, key);
    QCOMPARE(objectNodeKey(nameAt(line, index)), key);
}

void TestEditorRules::transactSqlWords()
{
    // Functions, types, system procedures, global variables and table hints count as words of the
    // language too, not just statements.
    for (const char *word : {"SELECT", "getdate", "varchar", "sp_helptext", "@@IDENTITY", "nolock"})
        QVERIFY2(isTransactSqlWord(QString::fromLatin1(word)), word);
    for (const char *word : {"Orders", "dbo.Orders", ""})
        QVERIFY2(!isTransactSqlWord(QString::fromLatin1(word)), word);
}

void TestEditorRules::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const QByteArray &bytes, const QString &text) {
        QTest::newRow(tag) << bytes << text;
    };
    row("ascii", "select 1\r\n", "select 1\r\n");
    row("utf-8", "select 'caf\xC3\xA9 \xE2\x82\xAC'", QStringLiteral("select 'caf\u00E9 \u20AC'"));
    row("utf-8 with byte-order mark", "\xEF\xBB\xBFselect 1", "select 1");
    // E9 followed by a blank is not valid UTF-8, so the bytes are read as Windows-1252, where 80
    // is the euro sign and 93 and 94 are curly quotes.
    row("windows-1252", "select 'caf\xE9 \x80 \x93x\x94'\r\n",
        QStringLiteral("select 'caf\u00E9 \u20AC \u201Cx\u201D'\r\n"));
    // C3 A9 alone would be a valid é, but the lone E9 after it breaks the text. The fallback then
    // applies to all the bytes, giving three characters and no mixture.
    row("broken utf-8 read as windows-1252", "\xC3\xA9\xE9", QStringLiteral("\u00C3\u00A9\u00E9"));
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    row("utf-16 little-endian with mark", QByteArray("\xFF\xFEs\0\xE9\0\xAC\x20\r\0\n\0", 12),
        QStringLiteral("s\u00E9\u20AC\r\n"));
    row("utf-16 big-endian with mark", QByteArray("\xFE\xFF\0s\0\xE9\x20\xAC\0\r\0\n", 12),
        QStringLiteral("s\u00E9\u20AC\r\n"));
    // The units D83D and DE00 form one character, U+1F600.
    row("utf-16 surrogate pair", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6), QStringLiteral("\U0001F600"));
}

void TestEditorRules::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeScriptText(bytes), text);
}

void TestEditorRules::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *tag, const QString &text, const QByteArray &bytes) {
        QTest::newRow(tag) << text << bytes;
    };
    // A lone \n, a lone \r and the pair \r\n each become one \r\n; the pair must not turn into two
    // line ends.
    row("line ends", "a\nb\rc\r\nd\n\n", "a\r\nb\r\nc\r\nd\r\n\r\n");
    row("utf-8 without byte-order mark", QStringLiteral("caf\u00E9"), "caf\xC3\xA9");
    row("empty", "", "");
}

void TestEditorRules::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeScriptText(text), bytes);
}

void TestEditorRules::scriptFileRoundTrip()
{
    QTemporaryDir dir;
    // The bytes are already UTF-8 with \r\n line ends, the form the writer produces, so reading
    // and writing must give them back unchanged.
    const QByteArray bytes("-- caf\xC3\xA9\r\nselect [Unit Price]\r\n\tfrom [hr].[Order ]]Notes]\r\n\r\n");
    const QString path = dir.filePath("in.sql");
    QFile in(path);
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    in.close();
    // The folder sub does not exist yet; the writer has to create it.
    const QString out = dir.filePath("sub/out.sql");
    writeScriptFile(out, readScriptFile(path));
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, readScriptFile(dir.filePath("missing.sql")));
    // A folder in place of a file must throw as well, not read as an empty script.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, readScriptFile(dir.path()));
}

void TestEditorRules::scriptFileOnAFullDisk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");
    QTest::newRow("a line") << QStringLiteral("select 1") << 0;
    // The text is 900,000 characters, far above the room of 65,536, so the failure comes part way
    // through and not at the first byte.
    QTest::newRow("a megabyte") << QStringLiteral("select 1\n").repeated(100000) << 64 * 1024;
}

// A script written to a disk that fills up: the file keeps what it held, and the failure is
// thrown with the file's name.
void TestEditorRules::scriptFileOnAFullDisk()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.sql");
    writeScriptFile(path, QStringLiteral("select 'old'"));
    QString error;
    try {
        // Lives only inside the try block, so the disk is usable again, after a throw too, when
        // the checks below read the file.
        FullDisk full(room);
        QVERIFY(full.isSet());
        writeScriptFile(path, text);
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    // Also fails when nothing was thrown, since the error is then still empty.
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(readScriptFile(path), QStringLiteral("select 'old'"));
    // Hidden files are listed too, so that a temporary file left behind under a dotted name would
    // show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.sql"}));
}

// The moc file is included below because the Q_OBJECT class is declared in this .cpp and no header
// brings in its meta-object code.
BRONTAL_TEST_GUILESS_MAIN(TestEditorRules)
#include "tst_editor_rules.moc"
