// The relation diagram's layout as plain arithmetic: box sizes, image size, gaps and places.
#include "tests/TestGuard.h"
#include "workbench/tree/RelationScheme.h"

#include <QTest>

class TestRelationLayout : public QObject
{
    Q_OBJECT

private slots:
    void boxSize()
    {
        QCOMPARE(SchemeBoxWidth(92), 100);
        // Two fields: three lines of text and 2 pixels around each.
        QCOMPARE(SchemeBoxHeight(2, 13), 3 * 13 + 2 * 4);
        QCOMPARE(SchemeBoxHeight(0, 13), 13 + 4);
    }

    void imageSize_data()
    {
        QTest::addColumn<int>("parents");
        QTest::addColumn<int>("children");
        QTest::addColumn<QSize>("size");
        const auto row = [](const char *tag, int p, int c, QSize s) { QTest::newRow(tag) << p << c << s; };
        // w = 100, h = 40.
        row("alone", 0, 0, QSize(110, 50));
        row("one parent", 1, 0, QSize(110, 140));
        row("one child", 0, 1, QSize(110, 140));
        row("both", 1, 1, QSize(110, 230));
        row("three parents", 3, 1, QSize(330, 230));
        row("three children", 1, 3, QSize(330, 230));
        row("two and four", 2, 4, QSize(440, 230));
    }
    void imageSize()
    {
        QFETCH(int, parents);
        QFETCH(int, children);
        QFETCH(QSize, size);
        QCOMPARE(SchemeImageSize(parents, children, 100, 40), size);
    }

    void gap_data()
    {
        QTest::addColumn<int>("parents");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("gap");
        const auto row = [](const char *tag, int p, int c, int g) { QTest::newRow(tag) << p << c << g; };
        // w = 100; the image is as wide as the fuller row.
        row("as many", 2, 2, 10);
        row("none", 0, 0, 10);
        row("one parent, three children", 1, 3, 330 - 10 - 100);
        row("two parents, four children", 2, 4, 440 - 10 - 200);
        row("three parents, two children", 3, 2, 330 - 10 - 200);
        row("no parents", 0, 2, 220 - 10 - 100);
    }
    void gap()
    {
        QFETCH(int, parents);
        QFETCH(int, children);
        QFETCH(int, gap);
        const int width = SchemeImageSize(parents, children, 100, 40).width();
        QCOMPARE(SchemeGap(parents, children, 100, width), gap);
    }

    void tableWithoutKeys()
    {
        const SchemeLayout layout = LayoutScheme(0, 0, 100, 40);
        // W = w + 10: one box at (5 + (W - 5 - w) div 2, 5).
        QCOMPARE(layout.size, QSize(110, 50));
        QCOMPARE(layout.main, QPoint(5 + (110 - 5 - 100) / 2, 5));
        QVERIFY(layout.parents.isEmpty() && layout.children.isEmpty());
    }

    void oneParentThreeChildren()
    {
        const SchemeLayout layout = LayoutScheme(1, 3, 100, 40);
        QCOMPARE(layout.parents, QList<QPoint>{QPoint(5, 5)});
        QCOMPARE(layout.main, QPoint(5 + (330 - 10 - 100) / 2, 95));
        // The children sit 10 apart, below the main box.
        QCOMPARE(layout.children, QList<QPoint>({QPoint(5, 185), QPoint(115, 185), QPoint(225, 185)}));
    }

    void threeParentsOneChild()
    {
        const SchemeLayout layout = LayoutScheme(3, 1, 100, 40);
        QCOMPARE(layout.parents, QList<QPoint>({QPoint(5, 5), QPoint(115, 5), QPoint(225, 5)}));
        QCOMPARE(layout.children, QList<QPoint>{QPoint(5, 185)});
    }

    void sparserRowEndsAtTheRightEdge()
    {
        const SchemeLayout layout = LayoutScheme(2, 4, 100, 40);
        // The parents are spread: the last ends 5 pixels from the right edge.
        QCOMPARE(layout.parents.size(), 2);
        QCOMPARE(layout.parents.last().x() + 100, layout.size.width() - 5);
        QCOMPARE(layout.children.at(1).x() - layout.children.at(0).x(), 110);
    }

    void childrenWithoutParents()
    {
        const SchemeLayout layout = LayoutScheme(0, 2, 100, 40);
        QCOMPARE(layout.main, QPoint(5 + (220 - 5 - 100) / 2, 5));
        QCOMPARE(layout.children, QList<QPoint>({QPoint(5, 95), QPoint(115, 95)}));
    }

    void statements()
    {
        const db::ObjectName orders(QStringLiteral("dbo"), QStringLiteral("Orders"));
        QCOMPARE(KeyColumnsSql(orders),
                 QStringLiteral(
                     "select distinct cu.COLUMN_NAME as name from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu "
                     "left join INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc on cu.CONSTRAINT_NAME = "
                     "tc.CONSTRAINT_NAME where tc.TABLE_NAME = 'Orders' and tc.TABLE_SCHEMA = 'dbo' and "
                     "(tc.CONSTRAINT_TYPE = 'PRIMARY KEY' or tc.CONSTRAINT_TYPE = 'FOREIGN KEY')"));
        // Names in literals have their quotes doubled; object_id() gets the bracketed name.
        const db::ObjectName odd(QStringLiteral("o'w"), QStringLiteral("a.b"));
        QCOMPARE(
            ReferencedTablesSql(odd),
            QStringLiteral(
                "select object_name(constid) as idxname, object_name(rkeyid) as name,\r\n"
                "(select name from sysusers where uid = OBJECTPROPERTY(rkeyid, 'OwnerId')) as "
                "owner\r\nfrom sysreferences r (nolock)\r\nwhere fkeyid = object_id('[o''w].[a.b]')\r\n"));
        QCOMPARE(ReferencingTablesSql(orders),
                 QStringLiteral(
                     "select OBJECT_NAME(constid) as idxname, OBJECT_NAME(fkeyid) as name,\r\n"
                     "(select name from sysusers where uid = OBJECTPROPERTY(fkeyid, 'OwnerId')) as owner "
                     "from sysreferences\r\nwhere rKeyid = object_id('[dbo].[Orders]')"));
        QCOMPARE(UniqueConstraintSql(QStringLiteral("FK_x'"), QStringLiteral("dbo")),
                 QStringLiteral(
                     "select UNIQUE_CONSTRAINT_NAME as name from INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS "
                     "where CONSTRAINT_NAME = 'FK_x''' AND CONSTRAINT_SCHEMA = 'dbo'"));
        QCOMPARE(
            ConstraintColumnsSql(odd, QStringLiteral("PK_a")),
            QStringLiteral("select cu.COLUMN_NAME as fname from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu where "
                           "cu.TABLE_NAME = 'a.b' and cu.TABLE_SCHEMA='o''w' and cu.CONSTRAINT_NAME = 'PK_a' "
                           "order by cu.ORDINAL_POSITION"));
    }
};

BRONTAL_TEST_GUILESS_MAIN(TestRelationLayout)
#include "tst_relation_layout.moc"
