#include "objtools/indexes/ExtentMap.h"
#include "objtools/indexes/FrmIdxDefrag.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmIdxDefrag.h"

#include <QTest>

using namespace Standin;

namespace
{

std::vector<std::uint8_t> cellsOf(const std::vector<ExtentRow> &rows, int first, int last)
{
    std::vector<std::uint8_t> cells;
    BuildExtentCells(rows, first, last, cells);
    return cells;
}

const Columns extentColumns{Column("file_id", SqlType::SmallInt), Column("page_id", SqlType::Int),
                            Column("pg_alloc", SqlType::Int),     Column("ext_size", SqlType::Int),
                            Column("obj_id", SqlType::Int),       Column("index_id", SqlType::Int)};

const QString statement =
    "declare @id int select @id=indid from sysindexes where name = 'PK_Orders' and id = "
    "OBJECT_ID('[dbo].[Orders]') dbcc extentinfo ('Sales', '[dbo].[Orders]', @id )";

} // namespace

class TestExtentMap : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void smallMapGrows();
    void fill_data();
    void fill();
    void zeroSizeEndsTheLoad();
    void labels();
    void statementQuotes();
    void loadFromServer();
    void failedLoadSaysSo();
    void noRows();
};

void TestExtentMap::cells_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("alloc");
    QTest::addColumn<QList<int>>("expected");
    const auto row = [](const char *tag, int n, int a, const QList<int> &e) {
        QTest::newRow(tag) << n << a << e;
    };
    row("one page", 1, 1, {1});
    row("eight of eight", 8, 8, {2, 3, 3, 3, 3, 3, 3, 4});
    row("five of eight", 8, 5, {2, 3, 3, 3, 3, 6, 6, 5});
    row("two of two", 2, 2, {2, 4});
    row("one of two", 2, 1, {2, 5});
}

void TestExtentMap::cells()
{
    QFETCH(int, size);
    QFETCH(int, alloc);
    QFETCH(QList<int>, expected);
    const auto all = cellsOf({{100, alloc, size, 1}}, 99, 99 + size + 1);
    QList<int> got;
    for (size_t i = 1; i <= size_t(size); ++i)
        got << all[i];
    QCOMPARE(got, expected);
    QCOMPARE(int(all.front()), 0);
    QCOMPARE(int(all.back()), 0);
}

void TestExtentMap::smallMapGrows()
{
    ExtentData data;
    QVERIFY(data.addExtent({80, 8, 8, 1}));
    QVERIFY(data.addExtent({48, 8, 8, 2}));
    data.finish();
    QCOMPARE(data.FFirstPage, 48);
    QCOMPARE(data.FLastPage, 48 + 1600);
    QCOMPARE(data.pageCount(), 1601);
    QCOMPARE(data.mapRows(), 21);
    QCOMPARE(data.Rows.front().PageNum, 48);
    QVERIFY(data.Complete);
    // Pages outside the map are never marked, whatever the rows say.
    const auto cells = cellsOf({{10, 8, 8, 1}, {1000, 8, 8, 1}}, 12, 1001);
    QCOMPARE(int(cells.front()), 3);
    QCOMPARE(int(cells.back()), 3);
    QCOMPARE(int(cells.size()), 990);
}

void TestExtentMap::fill_data()
{
    QTest::addColumn<int>("alloc");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("average");
    const auto row = [](const char *tag, int a, const QString &f, const QString &avg) {
        QTest::newRow(tag) << a << f << avg;
    };
    row("full", 8, "100.000%", "8.000%");
    row("half", 4, "50.000%", "4.000%");
}

void TestExtentMap::fill()
{
    QFETCH(int, alloc);
    QFETCH(QString, fill);
    QFETCH(QString, average);
    ExtentData data;
    for (int i = 0; i < 3; ++i)
        data.addExtent({8 * i, alloc, 8, 1});
    data.finish();
    QCOMPARE(formatExtentAverage(data.FFillSum / data.FExtentCount * 100), fill);
    QCOMPARE(formatExtentAverage(data.FTotalPages / data.FExtentCount), average);
    QCOMPARE(formatExtentCount(1234567), QString("1,234,567"));
}

void TestExtentMap::zeroSizeEndsTheLoad()
{
    ExtentData data;
    QVERIFY(data.addExtent({8, 8, 8, 1}));
    QVERIFY(!data.addExtent({16, 0, 0, 1}));
    QCOMPARE(data.FExtentCount, 1.0);
    QCOMPARE(int(data.Rows.size()), 2);
    QVERIFY(data.Failure.contains("size 0 at page 16"));
}

void TestExtentMap::labels()
{
    QCOMPARE(extentRowLabel(80, 159, 12345), QString("00080:00159"));
    QCOMPARE(extentRowLabel(0, 79, 1600), QString("0000:0079"));
}

void TestExtentMap::statementQuotes()
{
    QCOMPARE(ExtentInfoStatement("Sales", db::ObjectName("dbo", "Orders"), "PK_Orders"), statement);
    QCOMPARE(ExtentInfoStatement("O'Db", db::ObjectName("o", "T]1"), "IX'1"),
             QString("declare @id int select @id=indid from sysindexes where name = 'IX''1' and id = "
                     "OBJECT_ID('[o].[T]]1]') dbcc extentinfo ('O''Db', '[o].[T]]1]', @id )"));
}

void TestExtentMap::loadFromServer()
{
    Scenario s;
    s.rule(Rule::exact(statement).reply(
        Reply()
            .resultSet(extentColumns, {{1, 96, 5, 8, 1, 1}, {1, 88, 1, 1, 1, 1}, {2, 80, 8, 8, 1, 1}})
            .info(2528, "DBCC execution completed.", 10)));
    Server server(s);
    QVERIFY(server.start());
    TfrmIdxDefrag form(db::ObjectName("dbo", "Orders"), "PK_Orders");
    form.LoadExtents(server.odbcConnectionString("sa", "brontal", "Sales"), "Sales");
    QCOMPARE(form.windowTitle(), QString("dbo.Orders.PK_Orders"));
    QCOMPARE(form.ui->RxDBGrid1->model()->rowCount(), 3);
    QCOMPARE(form.ui->RxDBGrid1->model()->index(0, 0).data().toInt(), 80);
    QCOMPARE(form.ui->stTotPages->text(), QString("14"));
    QCOMPARE(form.ui->stTotExt->text(), QString("3"));
    QCOMPARE(form.ui->stAvg->text(), QString("4.667%"));
    QCOMPARE(form.ui->stAvgFill->text(), QString("87.500%"));
    QVERIFY(form.ui->lblFailure->isHidden());
    const ExtentData &data = form.Data();
    QCOMPARE(data.FFirstPage, 80);
    QCOMPARE(int(data.FCells[8]), 1);
    QCOMPARE(int(data.FCells[16 + 7]), 5);
    QCOMPARE(form.pb->height(), (1601 / 80 + 1) * 10 + 20);
    QCOMPARE(server.calls().last().text, statement);
}

void TestExtentMap::failedLoadSaysSo()
{
    Scenario s;
    s.rule(Rule::exact(statement).reply(
        Reply().error(2501, "Could not find a table or object named 'Orders'.", 16)));
    Server server(s);
    QVERIFY(server.start());
    TfrmIdxDefrag form(db::ObjectName("dbo", "Orders"), "PK_Orders");
    form.LoadExtents(server.odbcConnectionString("sa", "brontal", "Sales"), "Sales");
    QCOMPARE(form.ui->RxDBGrid1->model()->rowCount(), 0);
    QCOMPARE(form.ui->stTotPages->text(), QString("0"));
    QVERIFY(!form.ui->lblFailure->isHidden());
    QVERIFY(form.ui->lblFailure->text().startsWith("The extents could not be read: "));
    QVERIFY(form.ui->lblFailure->text().contains("Could not find a table or object named 'Orders'."));
    QVERIFY(form.Data().FCells.empty());
}

void TestExtentMap::noRows()
{
    Scenario s;
    s.rule(Rule::exact(statement).reply(Reply().resultSet(extentColumns, {})));
    Server server(s);
    QVERIFY(server.start());
    TfrmIdxDefrag form(db::ObjectName("dbo", "Orders"), "PK_Orders");
    form.LoadExtents(server.odbcConnectionString("sa", "brontal", "Sales"), "Sales");
    QCOMPARE(form.ui->stTotPages->text(), QString("0"));
    QCOMPARE(form.ui->stAvg->text(), QString("0"));
    QCOMPARE(form.Data().FFirstPage, 0);
    QCOMPARE(int(form.Data().FCells.size()), 1601);
    QVERIFY(form.ui->lblFailure->isHidden());
}

BRONTAL_TEST_MAIN(TestExtentMap)
#include "tst_extentmap.moc"
