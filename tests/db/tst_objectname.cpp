#include "db/ObjectName.h"
#include "tests/TestGuard.h"

#include <QTest>

using db::ObjectName;

class TestObjectName : public QObject
{
    Q_OBJECT
private slots:
    void quoted_data();
    void quoted();
    void literal_data();
    void literal();
    void caption();
    void parse_data();
    void parse();
};

void TestObjectName::quoted_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &o, const QString &n, const QString &e) {
        QTest::newRow(tag) << o << n << e;
    };
    row("owned", "dbo", "Orders", "[dbo].[Orders]");
    row("no owner", "", "Orders", "[Orders]");
    row("closing bracket doubled", "dbo", "a]b", "[dbo].[a]]b]");
    row("dot and blanks kept inside", "o.x", " T 1 ", "[o.x].[ T 1 ]");
    row("statement text stays one name", "dbo", "T1 DROP TABLE x", "[dbo].[T1 DROP TABLE x]");
    row("quote kept for the literal to double", "dbo", "O'Brien", "[dbo].[O'Brien]");
}

void TestObjectName::quoted()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ObjectName(owner, name).quoted(), expected);
}

void TestObjectName::literal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &t, const QString &e) {
        QTest::newRow(tag) << t << e;
    };
    row("ascii", "Orders", "'Orders'");
    row("quote doubled", "O'Brien", "'O''Brien'");
    row("empty", "", "''");
    row("outside ascii gets N", QString::fromUtf8("日本語"), QString::fromUtf8("N'日本語'"));
    row("latin letter outside ascii", QString::fromUtf8("Müller's"), QString::fromUtf8("N'Müller''s'"));
}

void TestObjectName::literal()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(db::quoteLiteral(text), expected);
    QCOMPARE(ObjectName("dbo", text).literal(), db::quoteLiteral("[dbo].[" + text + "]"));
}

void TestObjectName::caption()
{
    QCOMPARE(ObjectName("dbo", "Orders").caption(), QString("dbo.Orders"));
    QCOMPARE(ObjectName("dbo", "Orders").caption(false), QString("Orders"));
    QCOMPARE(ObjectName("", "Orders").caption(), QString("Orders"));
}

void TestObjectName::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *tag, const QString &t, const QString &o, const QString &n) {
        QTest::newRow(tag) << t << o << n;
    };
    row("plain", "dbo.Orders", "dbo", "Orders");
    row("no owner", "Orders", "", "Orders");
    row("bracketed", "[dbo].[Order Details]", "dbo", "Order Details");
    row("dot inside brackets", "[dbo].[a.b]", "dbo", "a.b");
    row("doubled bracket", "[x].[a]]b]", "x", "a]b");
    row("blanks trimmed", "  dbo . Orders ", "dbo", "Orders");
    row("database part dropped", "Sales.dbo.Orders", "dbo", "Orders");
    // Inside brackets everything is the name: blanks and brackets alike.
    row("blanks inside brackets", " [ dbo ] . [ Orders ] ", " dbo ", " Orders ");
    row("bracketed-looking name", "[dbo].[[Orders]]]", "dbo", "[Orders]");
}

void TestObjectName::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QCOMPARE(ObjectName::parse(text), ObjectName(owner, name));
    QCOMPARE(ObjectName::parse(ObjectName(owner, name).quoted()), ObjectName(owner, name));
}

BRONTAL_TEST_APPLESS_MAIN(TestObjectName)
#include "tst_objectname.moc"
