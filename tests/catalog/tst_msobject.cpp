#include "tests/TestGuard.h"
#include "workbench/catalog/MSObject.h"

#include <QTest>
#include <QTreeWidgetItem>

#include <stdexcept>

class TestMSObject : public QObject
{
    Q_OBJECT

private slots:
    void splitNames_data();
    void splitNames();
    void bracketName_data();
    void bracketName();
    void makeQuotedName_data();
    void makeQuotedName();
    void quoteQualifiedName_data();
    void quoteQualifiedName();
    void quoteSqlText_data();
    void quoteSqlText();
    void stripSqlComments_data();
    void stripSqlComments();
    void stripLeadingComments_data();
    void stripLeadingComments();

    void fullNameAlwaysHasDot();
    void addQualifiedKeepsOwner();
    void findByNode();
    void findTableOrView_data();
    void findTableOrView();
    void findByName_data();
    void findByName();
    void getItemOutsideRaises();
    void clearEmptiesList();
};

void TestMSObject::splitNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *tag, const QString &text, const QString &owner, const QString &name) {
        QTest::newRow(tag) << text << owner << name;
    };

    // clang-format off
    row("bare name", "Orders", "", "Orders");
    row("owner and name", "dbo.Orders", "dbo", "Orders");
    row("two dots", "db.dbo.Orders", "db", "dbo");
    row("run of dots", "dbo..Orders", "dbo", "Orders");
    row("leading dot", ".Orders", "", "");
    row("leading dot, two words", ".dbo.Orders", "", "Orders");
    row("trailing dot", "dbo.", "dbo", "");
    row("empty", "", "", "");
    row("blanks kept", " my owner . my name ", " my owner ", " my name ");
    row("bracketed parts", "[dbo].[Order Details]", "[dbo]", "[Order Details]");
    // clang-format on
}

void TestMSObject::splitNames()
{
    QFETCH(QString, text);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QCOMPARE(ExtractObjOwner(text), owner);
    QCOMPARE(ExtractObjName(text), name);
}

void TestMSObject::bracketName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &name, const QString &result) {
        QTest::newRow(tag) << name << result;
    };

    // clang-format off
    row("plain", "Orders", "[Orders]");
    row("trimmed", "  Orders \t", "[Orders]");
    row("control characters trimmed", "\r\nOrders\n", "[Orders]");
    row("inner blank kept", "Order Details", "[Order Details]");
    row("already bracketed", "[Orders]", "[Orders]");
    row("bracketed, trimmed", " [Orders] ", "[Orders]");
    row("closing bracket doubled", "a]b", "[a]]b]");
    row("bracketed with doubled bracket", "[a]]b]", "[a]]b]");
    row("bracketed look-alike with lone bracket", "[a]b]", "[[a]]b]]]");
    row("ends with doubled bracket only", "[a]]", "[[a]]]]]");
    row("opening bracket only", "[abc", "[[abc]");
    row("closing bracket only", "abc]", "[abc]]]");
    row("single quote", "O'Brien", "[O'Brien]");
    row("dot inside", "a.b", "[a.b]");
    row("empty", "", "");
    row("all blank", "   ", "");
    row("empty brackets", "[]", "[]");
    row("lone bracket", "]", "[]]]");
    // clang-format on
}

void TestMSObject::bracketName()
{
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(BracketName(name), result);
}

void TestMSObject::makeQuotedName_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &owner, const QString &name, const QString &result) {
        QTest::newRow(tag) << owner << name << result;
    };

    // clang-format off
    row("owner and name", "dbo", "Orders", "[dbo].[Orders]");
    row("no owner", "", "Orders", "[Orders]");
    row("blank owner", "  ", "Orders", "[Orders]");
    row("brackets inside", "a]b", "c]d", "[a]]b].[c]]d]");
    row("dot in name", "dbo", "x.y", "[dbo].[x.y]");
    row("already bracketed", "[dbo]", "[Orders]", "[dbo].[Orders]");
    row("no name", "dbo", "", "[dbo].");
    // clang-format on
}

void TestMSObject::makeQuotedName()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(MakeQuotedName(owner, name), result);
}

void TestMSObject::quoteQualifiedName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &text, const QString &result) {
        QTest::newRow(tag) << text << result;
    };

    // clang-format off
    row("owner.name", "dbo.Orders", "[dbo].[Orders]");
    row("bare name", "Orders", "[Orders]");
    row("already bracketed", "[dbo].[Orders]", "[dbo].[Orders]");
    row("bracket inside", "dbo.a]b", "[dbo].[a]]b]");
    row("blanks around parts", " dbo . Orders ", "[dbo].[Orders]");
    // clang-format on
}

void TestMSObject::quoteQualifiedName()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(QuoteQualifiedName(text), result);
}

void TestMSObject::quoteSqlText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &text, const QString &result) {
        QTest::newRow(tag) << text << result;
    };

    // clang-format off
    row("no quotes", "Orders", "Orders");
    row("one quote", "O'Brien", "O''Brien");
    row("two quotes together", "a''b", "a''''b");
    row("only a quote", "'", "''");
    row("double quote unchanged", "a\"b", "a\"b");
    row("bracketed with quote", "[dbo].[O'Brien]", "[dbo].[O''Brien]");
    row("empty", "", "");
    // clang-format on
}

void TestMSObject::quoteSqlText()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(QuoteSqlText(text), result);
}

void TestMSObject::stripSqlComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &text, const QString &result) {
        QTest::newRow(tag) << text << result;
    };

    // clang-format off
    row("empty", "", "");
    row("no comments", "select 1", "select 1");
    row("empty block comment then statement", "/**/select 1", "select 1");
    row("line comment in literal", "select '--x' as a", "select '--x' as a");
    row("block opener in literal", "select '/*' /* c */ + 'b'", "select '/*'  + 'b'");
    row("comment in double quotes", "select \"--a\" x", "select \"--a\" x");
    row("line comment after statement, CR LF", "select 1 -- one\r\nselect 2", "select 1 \r\nselect 2");
    row("line comment ends at LF", "select 1 -- one\nselect 2", "select 1 \nselect 2");
    row("line comment ends at lone CR", "select 1 -- one\rselect 2", "select 1 \rselect 2");
    row("block comment holding hyphens", "/* -- x */select 1", "select 1");
    row("line comment on last line", "select 1\r\n-- end", "select 1\r\n");
    row("block comment across lines", "a/* x\r\ny */b", "ab");
    row("block comments do not nest", "/* a /* b */ c */", " c */");
    row("unclosed block comment", "select 1 /* open", "select 1 ");
    row("unclosed literal keeps rest", "select 'a -- b", "select 'a -- b");
    row("doubled quote in literal", "select 'it''s' -- c\r\n", "select 'it''s' \r\n");
    row("quote inside comment ignored", "-- it's\r\nselect 'x'", "\r\nselect 'x'");
    row("single hyphen is text", "select 2-1", "select 2-1");
    row("single slash is text", "select 4/2", "select 4/2");
    // A bracketed name is a name: what looks like a comment inside it is part of it.
    row("line comment opener in brackets", "SELECT * FROM [dbo].[--x]", "SELECT * FROM [dbo].[--x]");
    row("block comment in brackets", "SELECT [/*c*/x] FROM t", "SELECT [/*c*/x] FROM t");
    row("doubled closing bracket", "SELECT [a]]--b] -- c\r\nFROM t", "SELECT [a]]--b] \r\nFROM t");
    row("comment after a bracketed name", "SELECT [x] /* c */FROM t", "SELECT [x] FROM t");
    row("bracket inside a literal", "SELECT '[' -- c\r\n", "SELECT '[' \r\n");
    row("bracket inside a comment", "-- [x\r\nSELECT 1", "\r\nSELECT 1");
    // clang-format on
}

void TestMSObject::stripSqlComments()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(StripSqlComments(text), result);
}

void TestMSObject::stripLeadingComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QString &text, const QString &result) {
        QTest::newRow(tag) << text << result;
    };

    const QString create = QStringLiteral("CREATE PROCEDURE p AS -- body\r\nselect 1 /* x */");
    // clang-format off
    row("comments and breaks before CREATE", "\r\n\r\n-- header\r\n/* block\r\n */\r\n\r\n" + create, create);
    row("first line only hyphens", "--\r\n" + create, create);
    row("LF-only lines", "\n-- a\n/* b */\n" + create, create);
    row("lone CR lines", "\r-- a\r/* b */\r" + create, create);
    row("leading blank is a statement character", " " + create, " " + create);
    row("leading tab", "\t-- x\r\nCREATE", "\t-- x\r\nCREATE");
    row("quote is a statement character", "-- a\r\n'x'", "'x'");
    row("only a line comment", "-- nothing here", "");
    row("only comments and breaks", "\r\n/* a */\r\n-- b\r\n", "");
    row("empty", "", "");
    row("text right after block comment", "/* a */CREATE", "CREATE");
    // clang-format on
}

void TestMSObject::stripLeadingComments()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(StripLeadingComments(text), result);
}

void TestMSObject::fullNameAlwaysHasDot()
{
    TMSObjects list;
    QCOMPARE(
        list.AddObject(QStringLiteral("Orders"), QStringLiteral("dbo"), TMSObjKind::Table)->GetFullName(),
        QStringLiteral("dbo.Orders"));
    QCOMPARE(list.AddObject(QStringLiteral("Orders"), QString(), TMSObjKind::Table)->GetFullName(),
             QStringLiteral(".Orders"));
}

void TestMSObject::addQualifiedKeepsOwner()
{
    TMSObjects list;
    TMSObject *entry = list.AddQualified(QStringLiteral("sales.Orders"), TMSObjKind::View);
    QCOMPARE(entry->Owner(), QStringLiteral("sales"));
    QCOMPARE(entry->Name(), QStringLiteral("Orders"));
    QCOMPARE(entry->Kind, TMSObjKind::View);
    QCOMPARE(entry->Node, nullptr);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.GetItem(0), entry);
}

void TestMSObject::findByNode()
{
    QTreeWidgetItem category;
    QTreeWidgetItem first;
    QTreeWidgetItem second;
    TMSObjects list;
    list.AddObject(QStringLiteral("a"), QStringLiteral("dbo"), TMSObjKind::Table)->Node = &first;
    TMSObject *b = list.AddObject(QStringLiteral("b"), QStringLiteral("dbo"), TMSObjKind::View);
    b->Node = &second;
    list.AddObject(QStringLiteral("c"), QStringLiteral("dbo"), TMSObjKind::View)->Node = &second;

    QCOMPARE(list.FindByNode(&second), b);
    try {
        list.FindByNode(&category);
        QFAIL("no exception");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Item not found in collection."));
    }
}

static TMSObjects sampleList()
{
    TMSObjects list;
    list.AddObject(QStringLiteral("Orders"), QStringLiteral("sales"), TMSObjKind::Procedure);  // 0
    list.AddObject(QStringLiteral("ORDERS"), QStringLiteral("sales"), TMSObjKind::Table);      // 1
    list.AddObject(QStringLiteral("Orders"), QStringLiteral("dbo"), TMSObjKind::Table);        // 2
    list.AddObject(QStringLiteral("vOrders"), QStringLiteral("dbo"), TMSObjKind::View);        // 3
    list.AddObject(QStringLiteral("UDT"), QString(), TMSObjKind::Domain);                      // 4
    list.AddObject(QStringLiteral("\u00e9t\u00e9"), QStringLiteral("dbo"), TMSObjKind::Table); // 5
    return list;
}

void TestMSObject::findTableOrView_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index"); // -1: none

    QTest::newRow("bare lower-case name, any owner") << "orders" << 1;
    QTest::newRow("owner given") << "DBO.orders" << 2;
    QTest::newRow("view") << "vorders" << 3;
    QTest::newRow("owner that has none") << "guest.orders" << -1;
    QTest::newRow("domain is not a table") << "udt" << -1;
    QTest::newRow("only ASCII letters fold") << "\u00c9T\u00c9" << -1;
    QTest::newRow("same non-ASCII spelling") << "\u00e9t\u00e9" << 5;
}

void TestMSObject::findTableOrView()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const TMSObjects list = sampleList();
    QCOMPARE(list.FindTableOrView(name), index < 0 ? nullptr : list.GetItem(index));
}

void TestMSObject::findByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("procedure first in list order") << "SALES.orders" << 0;
    QTest::newRow("owner and name") << "dbo.ORDERS" << 2;
    QTest::newRow("bare name needs empty owner") << "orders" << -1;
    QTest::newRow("bare name with empty owner") << "udt" << 4;
    QTest::newRow("leading dot") << ".udt" << -1;
}

void TestMSObject::findByName()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const TMSObjects list = sampleList();
    QCOMPARE(list.FindByName(name), index < 0 ? nullptr : list.GetItem(index));
}

void TestMSObject::getItemOutsideRaises()
{
    const TMSObjects list = sampleList();
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItem(6));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItem(-1));
}

void TestMSObject::clearEmptiesList()
{
    TMSObjects list = sampleList();
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QVERIFY(!list.FindTableOrView(QStringLiteral("orders")));
}

BRONTAL_TEST_MAIN(TestMSObject)
#include "tst_msobject.moc"
