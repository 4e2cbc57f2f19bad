#include "tests/TestGuard.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/SourceTexts.h"

#include <QTest>

class TestCatalogTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixedStatements_data();
    void fixedStatements();
    void tableViewStatements_data();
    void tableViewStatements();
    void objectIdStatements_data();
    void objectIdStatements();
    void catalogEntry_data();
    void catalogEntry();
    void sortIgnoresCase();
};

static const char UserTablesSql[] =
    "select o.name as name, u.name as owner from sysobjects o, sysusers u where "
    "o.type = 'U' and o.uid = u.uid order by name";
static const char SystemTablesSql[] =
    "select o.name as name, u.name as owner from sysobjects o, sysusers u where "
    "o.type = 'S' and o.uid = u.uid order by name";
static const char UserViewsSql[] =
    "select o.name as name, u.name as owner from sysobjects o, sysusers u where "
    "o.type = 'V' and o.uid = u.uid and o.status > 0";
static const char SystemViewsSql[] =
    "select o.name as name, u.name as owner from sysobjects o, sysusers u where "
    "o.type = 'V' and o.uid = u.uid and o.status < 0";

void TestCatalogTexts::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCatalogTexts::fixedStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &sql, const QString &expected) {
        QTest::newRow(tag) << sql << expected;
    };

    // clang-format off
    row("procedures", procedureListStatement(false), "select o.name as name, u.name as owner from sysobjects o, sysusers u " "where o.type = 'P' and o.uid = u.uid");
    row("procedures without dt_", procedureListStatement(true), "select o.name as name, u.name as owner from sysobjects o, " "sysusers u where o.type = 'P' and o.uid = u.uid" " and o.name not like 'dt[_]%'");
    row("functions", functionListStatement(), "select o.name as name, u.name as owner from sysobjects  o (nolock) , sysusers u " "(nolock) where o.uid = u.uid and (o.type = 'FN' or o.type='TF' or o.type='IF')");
    row("rules", ruleListStatement(), "select o.name as name, u.name as owner from sysobjects o, sysusers u where " "o.type = 'R' and o.uid = u.uid");
    row("defaults", defaultListStatement(), "select o.name as name, u.name as owner from sysobjects o, sysusers u where  o.type " "= 'D' and o.parent_obj = 0 and o.uid = u.uid");
    row("domains", domainListStatement(), "select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS");
    // clang-format on
}

void TestCatalogTexts::fixedStatements()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(sql, expected);
}

void TestCatalogTexts::tableViewStatements_data()
{
    QTest::addColumn<int>("kinds");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("user tables") << 2 << QStringList{UserTablesSql};
    QTest::newRow("tables") << 3 << QStringList{UserTablesSql, SystemTablesSql};
    QTest::newRow("user tables and views") << 6 << QStringList{UserTablesSql, UserViewsSql};
    QTest::newRow("views") << 12 << QStringList{UserViewsSql, SystemViewsSql};
    QTest::newRow("user views") << 4 << QStringList{UserViewsSql};
    QTest::newRow("all") << 15 << QStringList{UserTablesSql, SystemTablesSql, UserViewsSql, SystemViewsSql};
    QTest::newRow("bits above 8 ignored") << (16 | 32 | 8) << QStringList{SystemViewsSql};
}

void TestCatalogTexts::tableViewStatements()
{
    QFETCH(int, kinds);
    QFETCH(QStringList, statements);
    QCOMPARE(tableViewListStatements(quint8(kinds)), statements);
}

void TestCatalogTexts::objectIdStatements_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objectId");
    const auto row = [](const char *tag, const QString &owner, const QString &name, const QString &objectId) {
        QTest::newRow(tag) << owner << name << objectId;
    };

    // clang-format off
    row("owner and name", "dbo", "Orders", "OBJECT_ID('[dbo].[Orders]')");
    row("no owner", "", "Orders", "OBJECT_ID('[Orders]')");
    row("quote doubled", "dbo", "O'Brien", "OBJECT_ID('[dbo].[O''Brien]')");
    row("quote in owner", "o'w", "t", "OBJECT_ID('[o''w].[t]')");
    row("bracket and dot", "sales", "a]b.c", "OBJECT_ID('[sales].[a]]b.c]')");
    row("breaking out stays a name", "dbo", "x') drop table t --", "OBJECT_ID('[dbo].[x'') drop table t --]')");
    row("name outside ASCII", "dbo", "日本語", "OBJECT_ID(N'[dbo].[日本語]')");
    row("owner outside ASCII", "sé", "t", "OBJECT_ID(N'[sé].[t]')");
    // clang-format on
}

void TestCatalogTexts::objectIdStatements()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, objectId);
    QCOMPARE(triggerListStatement({owner, name}),
             "select s1.name as name ,(select u.name from sysusers u where u.uid=s1.uid) as owner from "
             "sysobjects s1 "
             "left join sysobjects s2 on s1.parent_obj = s2.id where s1.type = 'TR' and s2.id = " +
                 objectId);
    const QString indexHead = QStringLiteral("select si.name as name, case  when ((si.status & 32) > 0) or "
                                             "((si.status & 8388608) > 0) then 1 else 0 end "
                                             "as isstat from sysindexes si left join sysobjects so on so.id "
                                             "= si.id where  si.indid > 0 and  si.indid < "
                                             "255 and so.id ");
    QCOMPARE(indexListStatement({owner, name}, true), indexHead + "= " + objectId);
    QCOMPARE(indexListStatement({owner, name}, false),
             indexHead + "=" + objectId + "  and((si.status & 8388608)=0) and ((si.status & 32) = 0)");
    // The same literal after the procedure's name, a blank between them (an N prefix glued to the
    // name would call another procedure).
    const QString literal = objectId.mid(int(qstrlen("OBJECT_ID("))).chopped(1);
    QCOMPARE(HelpTextStatement({owner, name}, false), "sp_helptext " + literal);
    QCOMPARE(HelpTextStatement({owner, name}, true), "EXEC sp_helptext " + literal);
}

void TestCatalogTexts::catalogEntry_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withOwner");
    QTest::addColumn<QString>("entry");
    const auto row = [](const char *tag, const QString &owner, const QString &name, const bool &withOwner,
                        const QString &entry) { QTest::newRow(tag) << owner << name << withOwner << entry; };

    // clang-format off
    row("with owner", "dbo", "Orders", true, "dbo.Orders");
    row("without owner", "dbo", "Orders", false, "Orders");
    row("trimmed", " dbo  ", " Order Details ", true, "dbo.Order Details");
    row("empty owner keeps dot", "", "t", true, ".t");
    // clang-format on
}

void TestCatalogTexts::catalogEntry()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(bool, withOwner);
    QFETCH(QString, entry);
    QCOMPARE(::catalogEntry(owner, name, withOwner), entry);
}

void TestCatalogTexts::sortIgnoresCase()
{
    QStringList list{"dbo.zeta", "Sales.alpha", "dbo.Beta", "DBO.alpha", "dbo.beta2"};
    sortCatalogList(list);
    QCOMPARE(list, (QStringList{"DBO.alpha", "dbo.Beta", "dbo.beta2", "dbo.zeta", "Sales.alpha"}));
}

BRONTAL_TEST_GUILESS_MAIN(TestCatalogTexts)
#include "tst_catalogtexts.moc"
