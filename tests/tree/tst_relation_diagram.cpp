// The relation diagram of a table read from the sample server and drawn on a page.
#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/tree/RelationView.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace
{
QStringList names(const QList<TTableInfo> &tables)
{
    QStringList list;
    for (const TTableInfo &t : tables)
        list << t.Name + QLatin1Char(':') + t.Fields.join(QLatin1Char(','));
    return list;
}
} // namespace

class TestRelationDiagram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(0, &error), qPrintable(error));
        m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
        m_connection.open(m_server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"),
                                                        QStringLiteral("Sales")));
    }
    void init() { m_server.clearCalls(); }

    void readsTheNeighbourhood()
    {
        const TScheme scheme(m_connection, db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Orders")));
        QCOMPARE(scheme.Main.Name, QStringLiteral("dbo.Orders"));
        QCOMPARE(scheme.Main.Fields, QStringList({"OrderID", "CustomerID"}));
        QCOMPARE(names(scheme.Parents), QStringList{"dbo.Customers:CustomerID"});
        QCOMPARE(names(scheme.Children), QStringList{"dbo.OrderLines:OrderID"});
        QCOMPARE(
            m_server.callTexts(),
            QStringList({KeyColumnsSql(scheme.Main.Table), ReferencedTablesSql(scheme.Main.Table),
                         UniqueConstraintSql(QStringLiteral("FK_Orders_Customers"), QStringLiteral("dbo")),
                         ConstraintColumnsSql(scheme.Parents.first().Table, QStringLiteral("PK_Customers")),
                         ReferencingTablesSql(scheme.Main.Table),
                         ConstraintColumnsSql(scheme.Children.first().Table,
                                              QStringLiteral("FK_OrderLines_Orders"))}));
        QVERIFY(m_server.unmatchedCalls().isEmpty());
    }

    void twoParentsInKeyOrder()
    {
        const TScheme scheme(m_connection,
                             db::ObjectName(QStringLiteral("dbo"), QStringLiteral("OrderLines")));
        // Primary key columns first, then the foreign keys', each once.
        QCOMPARE(scheme.Main.Fields, QStringList({"OrderID", "LineNo", "ProductID"}));
        QCOMPARE(names(scheme.Parents), QStringList({"dbo.Orders:OrderID", "dbo.Products:ProductID"}));
        QVERIFY(scheme.Children.isEmpty());
    }

    void drawnOnThePageAndZoomed()
    {
        QWidget page;
        page.resize(600, 400);
        new QVBoxLayout(&page);
        QFont font = page.font();
        font.setPointSize(9);
        page.setFont(font);
        page.show();
        TRelationView *view = ShowRelationDiagram(
            &page, m_connection, db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Orders")));
        QVERIFY(view);
        QCOMPARE(view->parentWidget(), &page);
        const TScheme &scheme = *view->Scheme();
        const QSize before = view->Image->pixmap().size();
        QCOMPARE(before, SchemeImageSize(1, 1, scheme.BoxWidth, scheme.BoxHeight));
        QCOMPARE(scheme.Main.Pos, LayoutScheme(1, 1, scheme.BoxWidth, scheme.BoxHeight).main);
        const QFontMetrics metrics(font);
        QCOMPARE(scheme.BoxWidth, 8 + std::max({metrics.horizontalAdvance(QStringLiteral("dbo.OrderLines")),
                                                metrics.horizontalAdvance(QStringLiteral("dbo.Customers")),
                                                metrics.horizontalAdvance(QStringLiteral("CustomerID"))}));
        // The title bar is grey and the arrow points into the parent box from below.
        const QImage image = view->Image->pixmap().toImage();
        const QPoint title = scheme.Parents.first().Pos + QPoint(2, 1);
        QCOMPARE(QColor(image.pixel(title)), QColor(192, 192, 192));
        const int centre = scheme.Parents.first().Pos.x() + scheme.BoxWidth / 2;
        QCOMPARE(QColor(image.pixel(centre, scheme.Parents.first().Pos.y() + scheme.BoxHeight + 4)),
                 QColor(Qt::black));

        // Zooming the page draws the diagram again, larger; nothing is read again.
        m_server.clearCalls();
        font.setPointSize(18);
        page.setFont(font);
        QVERIFY(view->Image->pixmap().width() > before.width());
        QVERIFY(view->Image->pixmap().height() > before.height());
        QCOMPARE(view->Image->size(), view->Image->pixmap().size());
        QVERIFY(m_server.calls().isEmpty());

        // Another table replaces the diagram; leaving the node frees it.
        QPointer<TRelationView> old = view;
        view = ShowRelationDiagram(&page, m_connection,
                                   db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Indices")));
        QVERIFY(old.isNull());
        QCOMPARE(page.findChildren<TRelationView *>().size(), 1);
        // No keys elsewhere: one box in the middle of an image w + 10 wide.
        const int w = view->Scheme()->BoxWidth;
        QCOMPARE(view->Image->pixmap().width(), w + 10);
        QCOMPARE(view->Scheme()->Main.Pos, QPoint(5 + (w + 10 - 5 - w) / 2, 5));
        ClearRelationDiagram(&page);
        QVERIFY(page.findChildren<TRelationView *>().isEmpty());
    }

    void failingStatementLeavesNoDiagram()
    {
        QWidget page;
        m_server.prependRule(
            Standin::Rule::regex(QStringLiteral("(?s)select object_name\\(constid\\).*"))
                .times(1)
                .reply(Standin::Reply().error(229, QStringLiteral("SELECT permission denied."))));
        bool thrown = false;
        try {
            ShowRelationDiagram(&page, m_connection,
                                db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Orders")));
        } catch (const db::DbException &e) {
            thrown = e.message().contains(QStringLiteral("SELECT permission denied."));
        }
        QVERIFY(thrown);
        QVERIFY(page.findChildren<TRelationView *>().isEmpty());
    }

private:
    Standin::Server m_server;
    db::Connection m_connection;
};

BRONTAL_TEST_MAIN(TestRelationDiagram)
#include "tst_relation_diagram.moc"
