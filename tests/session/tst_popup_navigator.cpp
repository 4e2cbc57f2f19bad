#include "tests/TestGuard.h"
#include "workbench/session/DbNavigator.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

Q_DECLARE_METATYPE(NavigatorMove)

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    // Each move from a current row of a grid: where it goes (-1: disabled, nowhere).
    void target_data()
    {
        QTest::addColumn<NavigatorMove>("move");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("target");
        using M = NavigatorMove;
        QTest::newRow("first from the middle") << M::First << 2 << 5 << 0;
        QTest::newRow("prior from the middle") << M::Prior << 2 << 5 << 1;
        QTest::newRow("next from the middle") << M::Next << 2 << 5 << 3;
        QTest::newRow("last from the middle") << M::Last << 2 << 5 << 4;
        QTest::newRow("first at the first") << M::First << 0 << 5 << -1;
        QTest::newRow("prior at the first") << M::Prior << 0 << 5 << -1;
        QTest::newRow("next at the last") << M::Next << 4 << 5 << -1;
        QTest::newRow("last at the last") << M::Last << 4 << 5 << -1;
        QTest::newRow("single row") << M::Next << 0 << 1 << -1;
        QTest::newRow("empty grid") << M::First << -1 << 0 << -1;
        QTest::newRow("no current row, first") << M::First << -1 << 3 << 0;
        QTest::newRow("no current row, next") << M::Next << -1 << 3 << 0;
        QTest::newRow("no current row, prior") << M::Prior << -1 << 3 << -1;
        QTest::newRow("no current row, last") << M::Last << -1 << 3 << 2;
    }

    void target()
    {
        QFETCH(NavigatorMove, move);
        QFETCH(int, row);
        QFETCH(int, rows);
        QFETCH(int, target);
        QCOMPARE(navigatorTarget(move, row, rows), target);
        QCOMPARE(navigatorEnabled(move, row, rows), target >= 0);
    }

    void movesTheGridAndFollowsIt()
    {
        QStandardItemModel model(3, 2);
        QTableView grid;
        grid.setModel(&model);
        TDbNavigator nav;
        for (auto move :
             {NavigatorMove::First, NavigatorMove::Prior, NavigatorMove::Next, NavigatorMove::Last})
            QVERIFY(!nav.Button(move)->isEnabled());

        nav.SetDataSource(&grid);
        grid.setCurrentIndex(model.index(1, 1));
        nav.Button(NavigatorMove::Last)->click();
        QCOMPARE(grid.currentIndex(), model.index(2, 1));
        QVERIFY(!nav.Button(NavigatorMove::Next)->isEnabled());
        QVERIFY(nav.Button(NavigatorMove::Prior)->isEnabled());

        // A row added by the grid's data enables Next again.
        model.appendRow({new QStandardItem, new QStandardItem});
        QVERIFY(nav.Button(NavigatorMove::Next)->isEnabled());
        nav.Button(NavigatorMove::First)->click();
        QCOMPARE(grid.currentIndex().row(), 0);

        nav.SetDataSource(nullptr);
        QVERIFY(!nav.Button(NavigatorMove::Last)->isEnabled());
        nav.Move(NavigatorMove::Last);
        QCOMPARE(grid.currentIndex().row(), 0);
    }
};

BRONTAL_TEST_MAIN(TestNavigator)
#include "tst_popup_navigator.moc"
