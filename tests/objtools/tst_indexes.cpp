#include "db/Connection.h"
#include "objtools/indexes/FrmIdxs.h"
#include "objtools/indexes/FrmUpdStat.h"
#include "objtools/indexes/IndexRules.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmIdxs.h"
#include "ui_FrmUpdStat.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

const Columns listColumns{Column("name", SqlType::NVarChar, 128), Column("isclust", SqlType::Int),
                          Column("isuniq", SqlType::Int),         Column("ispk", SqlType::Int),
                          Column("isauto", SqlType::Int),         Column("isstat", SqlType::Int),
                          Column("isASON", SqlType::VarChar, 3),  Column("tblname", SqlType::NVarChar, 128),
                          Column("keycnt", SqlType::SmallInt),    Column("indid", SqlType::SmallInt),
                          Column("IsView", SqlType::Int),         Column("Depth", SqlType::Int),
                          Column("modrows", SqlType::Int),        Column("owner", SqlType::NVarChar, 128)};

const Rows listRows{
    {"PK_Customers", 1, 1, 1, 0, 0, "On", "Customers", 1, 1, 0, 2, 5, "dbo"},
    {"IX_Customers_City", 0, 0, 0, 0, 0, "On", "Customers", 1, 2, 0, 1, 5, "dbo"},
    {"_WA_Sys_Country_1D7B6025", 0, 0, 0, 1, 1, "On", "Customers", 1, 3, 0, QVariant(), 5, "dbo"},
    {"ST_Products_Price", 0, 0, 0, 0, 1, "Off", "Products", 1, 2, 0, QVariant(), 0, "dbo"}};

// The image numbers of a column's cells, and whether each has a picture.
QStringList images(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list->topLevelItem(i);
        out << (row->icon(c).isNull() ? QStringLiteral("none")
                                      : QString::number(row->data(c, TFrmIdxs::ImageRole).toInt()));
    }
    return out;
}

Reply statistics(int rows, double density, const QList<QPair<double, QString>> &vector)
{
    Rows densities;
    for (const auto &[d, columns] : vector)
        densities.append({d, 4.0, columns});
    return Reply()
        .resultSet({Column("Updated", SqlType::VarChar, 30), Column("Rows", SqlType::Int),
                    Column("Rows Sampled", SqlType::Int), Column("Steps", SqlType::SmallInt),
                    Column("Density", SqlType::Float), Column("Average key length", SqlType::Real)},
                   {{"Dec 17 2026  8:00AM", rows, rows, 3, density, 4.0}})
        .resultSet({Column("All density", SqlType::Float), Column("Average Length", SqlType::Real),
                    Column("Columns", SqlType::NVarChar, 4000)},
                   densities)
        .resultSet({Column("RANGE_HI_KEY", SqlType::Int), Column("RANGE_ROWS", SqlType::Float)}, {{1, 0.0}});
}

QStringList batches(const Server &server)
{
    QStringList texts;
    for (const Call &call : server.calls())
        texts << call.text;
    return texts;
}

QStringList column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

} // namespace

class TestIndexes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statements();
    void rounding_data();
    void rounding();
    void lowSelectivity_data();
    void lowSelectivity();
    void statisticsCellsAfterFailure();
    void updateOptions_data();
    void updateOptions();
    void generalListAndFilters();
    void rowAndCellImages();
    void dropAsksAndGoesOnAfterAFailure();
    void statisticsPage();
    void statisticsRowSelectsOnlyItsGeneralRow();
    void updateDialogStaysOpenOnFailure();

private:
    TFrmIdxs *open();
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

void TestIndexes::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestIndexes::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    Scenario s = SampleServer::scenario(ServerVersion::Sql2000);
    RuleSet mine;
    mine.add(Rule::exact(IndexListQuery()).reply(Reply().resultSet(listColumns, listRows)));
    mine.add(Rule::exact("DBCC SHOW_STATISTICS ('[dbo].[Customers]',[PK_Customers] )")
                 .reply(statistics(1000, 0.001, {{0.5, "CustomerID"}, {0.25, "CustomerID, Name"}})));
    mine.add(Rule::exact("DBCC SHOW_STATISTICS ('[dbo].[Customers]',[IX_Customers_City] )")
                 .reply(statistics(1000, 0.0025, {{0.0015, "City"}})));
    mine.add(Rule::regex("DBCC SHOW_STATISTICS .*").reply(Reply()));
    mine.add(Rule::regex("select rowmodctr from sysindexes .*")
                 .reply(Reply().resultSet({Column("rowmodctr", SqlType::Int)}, {{7}})));
    mine.add(Rule::regex("(DROP|DBCC DBREINDEX|UPDATE STATISTICS) .*").reply(Reply().done()));
    s.prepend(mine);
    m_server = std::make_unique<Server>(s);
    QVERIFY(m_server->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->Connect->open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    m_review->FOpts->ShowOwner = true;
    m_server->clearCalls();
}

void TestIndexes::cleanup()
{
    m_review.reset();
    m_server.reset();
}

TFrmIdxs *TestIndexes::open()
{
    auto *form = new TFrmIdxs(*m_review->Connect, m_review->miIdx);
    form->Prepare({"dbo.Customers", "dbo.Products"}, 8, true);
    return form;
}

void TestIndexes::statements()
{
    const db::ObjectName hostile("o'x", "T1 DROP TABLE x");
    QCOMPARE(DropIndexStatement(hostile, "IX]1", false),
             QString("DROP INDEX [o'x].[T1 DROP TABLE x].[IX]]1]"));
    QCOMPARE(DropIndexStatement(db::ObjectName("dbo", "T"), "ST", true),
             QString("DROP STATISTICS [dbo].[T].[ST]"));
    QCOMPARE(ReindexStatement(hostile, "IX]1"),
             QString("DBCC DBREINDEX  ( '[o''x].[T1 DROP TABLE x]' , [IX]]1] )"));
    QCOMPARE(IndexDefragStatement(db::ObjectName("dbo", "T"), "IX"),
             QString("DBCC INDEXDEFRAG (0, '[dbo].[T]', [IX])"));
    QCOMPARE(ShowStatisticsStatement(db::ObjectName("dbo", "T"), "IX"),
             QString("DBCC SHOW_STATISTICS ('[dbo].[T]',[IX] )"));
    // Names outside ASCII: the N prefix stands apart from the word before the literal.
    const db::ObjectName national("Zoë", "O'x]");
    QCOMPARE(IndexDefragStatement(national, "IX_Zoë"),
             QString("DBCC INDEXDEFRAG (0, N'[Zoë].[O''x]]]', [IX_Zoë])"));
    QCOMPARE(ShowStatisticsStatement(national, "IX_Zoë"),
             QString("DBCC SHOW_STATISTICS (N'[Zoë].[O''x]]]',[IX_Zoë] )"));
    QCOMPARE(
        RowModCounterStatement(national, "IX_Zoë"),
        QString("select rowmodctr from sysindexes si left join sysobjects so on so.id = si.id  where  so.id "
                "= OBJECT_ID(N'[Zoë].[O''x]]]') and si.name = N'IX_Zoë'"));
    UpdateStatisticsOptions recompile;
    recompile.fullScan = true;
    recompile.recompileProcedures = true;
    QCOMPARE(UpdateStatisticsStatement(national, "IX_Zoë", recompile),
             QString("UPDATE STATISTICS [Zoë].[O'x]]] [IX_Zoë] WITH  FULLSCAN , INDEX \r\n"
                     "EXEC sp_recompile N'[Zoë].[O''x]]]'"));
    QCOMPARE(defragReport("1", "2", "3"),
             QString("Pages scanned:1\r\nPages Pages Moved:2\r\nPages Pages Removed:3"));
    QVERIFY(IndexListQuery().contains("so.xtype <> 'S'\r\norder by  si.name"));
}

void TestIndexes::rounding_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("density");
    QTest::addColumn<int>("expected");
    const auto row = [](const char *tag, int r, double d, int e) { QTest::newRow(tag) << r << d << e; };
    row("half rounds to even below", 5, 0.5, 2);
    row("half rounds to even above", 7, 0.5, 4);
    row("plain", 1000, 0.0016, 2);
    row("zero", 1000, 0.0001, 0);
}

void TestIndexes::rounding()
{
    QFETCH(int, rows);
    QFETCH(double, density);
    QFETCH(int, expected);
    QCOMPARE(predictedRows(rows, density), qint64(expected));
}

void TestIndexes::lowSelectivity_data()
{
    QTest::addColumn<QList<double>>("densities");
    QTest::addColumn<bool>("marked");
    const auto row = [](const char *tag, const QList<double> &d, bool m) { QTest::newRow(tag) << d << m; };
    row("selective enough densities", {0.5, 0.25}, true);
    row("a density of 0.1", {0.5, 0.1}, false);
    row("predicts one row", {0.5, 0.0012}, false);
    row("no vector keeps the mark", {}, true);
}

void TestIndexes::lowSelectivity()
{
    QFETCH(QList<double>, densities);
    QFETCH(bool, marked);
    QList<TDensity> vector;
    for (double d : densities)
        vector.append({d, "c"});
    QCOMPARE(::lowSelectivity(1000, vector), marked);
}

void TestIndexes::statisticsCellsAfterFailure()
{
    TStatInfo failed;
    QCOMPARE(statisticsCells(failed), QStringList({"N/A", "", "", "", "", "", ""}));
    TStatInfo read;
    read.Rows = 1000;
    read.Density = 0.0001;
    read.ModRows = 3;
    read.Updated = "Dec 17 2026";
    QCOMPARE(statisticsCells(read),
             QStringList({"0.0001000000000", "Dec 17 2026", "1000", "0", "0", "1", "3"}));
}

void TestIndexes::updateOptions_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("affect");
    QTest::addColumn<bool>("noRecompute");
    QTest::addColumn<bool>("recompile");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *tag, bool f, const QString &p, int a, bool n, bool r, const QString &s) {
        QTest::newRow(tag) << f << p << a << n << r << s;
    };
    row("full index", true, "100", 0, false, false,
        "UPDATE STATISTICS [dbo].[T] [IX] WITH  FULLSCAN , INDEX ");
    row("sample all norecompute", false, "25", 2, true, false,
        "UPDATE STATISTICS [dbo].[T] WITH SAMPLE 25 PERCENT , ALL , NORECOMPUTE");
    row("columns and recompile", true, "x", 1, false, true,
        "UPDATE STATISTICS [dbo].[T] WITH  FULLSCAN , COLUMNS \r\nEXEC sp_recompile '[dbo].[T]'");
}

void TestIndexes::updateOptions()
{
    QFETCH(bool, full);
    QFETCH(QString, percent);
    QFETCH(int, affect);
    QFETCH(bool, noRecompute);
    QFETCH(bool, recompile);
    QFETCH(QString, statement);
    UpdateStatisticsOptions options;
    options.fullScan = full;
    options.samplePercent = percent;
    options.affect = UpdateStatisticsOptions::Affect(affect);
    options.noRecompute = noRecompute;
    options.recompileProcedures = recompile;
    QCOMPARE(UpdateStatisticsStatement(db::ObjectName("dbo", "T"), "IX", options), statement);
    options.fullScan = false;
    for (const QString &bad : {QString("0"), QString("101"), QString("2.5"), QString("1; DROP TABLE t")}) {
        options.samplePercent = bad;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 UpdateStatisticsStatement(db::ObjectName("dbo", "T"), "IX", options));
    }
}

void TestIndexes::generalListAndFilters()
{
    TFrmIdxs *form = open();
    QVERIFY(m_server->calls().isEmpty());
    QVERIFY(form->ui->btnDefr->isEnabled());
    form->RefreshIndexList();
    QCOMPARE(column(form->ui->lvIdx, 0), QStringList({"IX_Customers_City", "PK_Customers"}));
    QCOMPARE(column(form->ui->lvIdx, 2), QStringList({"0 0 0 0", "1 1 1 0"}));
    QCOMPARE(column(form->ui->lvIdx, 1), QStringList({"dbo.Customers", "dbo.Customers"}));
    QCOMPARE(column(form->ui->lvIdx, 5), QStringList({"[City] ", "[CustomerID] "}));
    form->ui->cbAuto->setChecked(true);
    form->RefreshIndexList();
    QCOMPARE(column(form->ui->lvIdx, 0),
             QStringList({"_WA_Sys_Country_1D7B6025", "IX_Customers_City", "PK_Customers"}));
    QCOMPARE(form->ui->lvIdx->topLevelItem(0)->text(2), QString("0 0 0 1"));
    form->ui->cbUser->setChecked(true);
    form->ui->cbTables->setCurrentText("dbo.Products");
    form->RefreshIndexList();
    QCOMPARE(column(form->ui->lvIdx, 0), QStringList({"ST_Products_Price"}));
    form->close();
}

// Each row shows what it is (an index, automatic or other statistics), each "Table/View" cell
// whether a table or a view, each "Auto Stat" cell whether automatic statistics are on.
void TestIndexes::rowAndCellImages()
{
    Rows rows = listRows;
    rows << Row{"IXv_Orders", 1, 1, 0, 0, 0, "Off", "vOrders", 1, 1, 1, 1, 0, "dbo"};
    m_server->prependRule(Rule::exact(IndexListQuery()).reply(Reply().resultSet(listColumns, rows)));
    TFrmIdxs *form = open();
    form->ui->cbAuto->setChecked(true);
    form->ui->cbUser->setChecked(true);
    form->RefreshIndexList();
    QCOMPARE(column(form->ui->lvIdx, 0), QStringList({"_WA_Sys_Country_1D7B6025", "IX_Customers_City",
                                                      "IXv_Orders", "PK_Customers", "ST_Products_Price"}));
    QCOMPARE(images(form->ui->lvIdx, 0), QStringList({"15", "0", "0", "0", "14"}));
    QCOMPARE(images(form->ui->lvIdx, 1), QStringList({"8", "8", "10", "8", "8"}));
    QCOMPARE(images(form->ui->lvIdx, 4), QStringList({"5", "5", "4", "5", "4"}));
    for (int c : {2, 3, 5})
        QCOMPARE(images(form->ui->lvIdx, c), QStringList(5, QStringLiteral("none")));
    // The pictures differ, as the numbers do.
    const QTreeWidgetItem *view = form->ui->lvIdx->topLevelItem(2);
    const QTreeWidgetItem *table = form->ui->lvIdx->topLevelItem(3);
    QVERIFY(view->icon(1).pixmap(16).toImage() != table->icon(1).pixmap(16).toImage());
    QVERIFY(view->icon(4).pixmap(16).toImage() != table->icon(4).pixmap(16).toImage());
    QVERIFY(form->ui->lvIdx->topLevelItem(0)->icon(0).pixmap(16).toImage() !=
            form->ui->lvIdx->topLevelItem(4)->icon(0).pixmap(16).toImage());
    form->close();
}

void TestIndexes::dropAsksAndGoesOnAfterAFailure()
{
    m_server->prependRule(Rule::exact("DROP INDEX [dbo].[Customers].[IX_Customers_City]")
                              .reply(Reply().error(3723, "An explicit DROP INDEX is not allowed.", 16)));
    TFrmIdxs *form = open();
    form->RefreshIndexList();
    form->ui->lvIdx->selectAll();
    m_server->clearCalls();
    QStringList boxes;
    {
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            boxes << box->windowTitle();
            return int(QMessageBox::Yes);
        });
        form->btnActionClick(false);
    }
    QCOMPARE(boxes.size(), 2); // the question, then the error window
    const QStringList sent = batches(*m_server);
    QCOMPARE(sent.mid(0, 2), QStringList({"DROP INDEX [dbo].[Customers].[IX_Customers_City]",
                                          "DROP INDEX [dbo].[Customers].[PK_Customers]"}));
    QCOMPARE(sent.at(2), IndexListQuery());
    form->close();
}

void TestIndexes::statisticsPage()
{
    TFrmIdxs *form = open();
    form->RefreshIndexList();
    form->ui->pc->setCurrentWidget(form->ui->TsStat);
    form->btnRefreshClick();
    QCOMPARE(column(form->ui->lvStat, 0), QStringList({"IX_Customers_City", "PK_Customers"}));
    const QTreeWidgetItem *pk = form->ui->lvStat->topLevelItem(1);
    QCOMPARE(pk->text(2), QString("0.0010000000000"));
    QCOMPARE(pk->text(4), QString("1000"));
    QCOMPARE(pk->text(7), QString("1"));
    QCOMPARE(pk->text(8), QString("7"));
    QVERIFY(!pk->icon(0).isNull()); // 0.5 and 0.25 of 1000 rows: low selectivity
    QVERIFY(form->ui->lvStat->topLevelItem(0)->icon(0).isNull());
    form->ui->lvStat->setCurrentItem(form->ui->lvStat->topLevelItem(1));
    QCOMPARE(column(form->ui->lvColDens, 1), QStringList({"CustomerID", "CustomerID, Name"}));
    QCOMPARE(column(form->ui->lvColDens, 2), QStringList({"500", "250"}));
    form->close();
}

void TestIndexes::statisticsRowSelectsOnlyItsGeneralRow()
{
    TFrmIdxs *form = open();
    form->RefreshIndexList();
    form->ui->pc->setCurrentWidget(form->ui->TsStat);
    form->btnShowStatClick();
    form->ui->lvStat->setCurrentItem(form->ui->lvStat->topLevelItem(0));
    form->ui->lvStat->setCurrentItem(form->ui->lvStat->topLevelItem(1));
    QCOMPARE(form->ui->lvIdx->selectedItems().size(), 1);
    QCOMPARE(form->ui->lvIdx->selectedItems().first()->text(0), QString("PK_Customers"));
    form->close();
}

void TestIndexes::updateDialogStaysOpenOnFailure()
{
    m_server->prependRule(Rule::regex("UPDATE STATISTICS \\[dbo\\]\\.\\[T\\] WITH SAMPLE .*")
                              .reply(Reply().error(2706, "Table 'T' does not exist.", 16)));
    TFrmUpdStat dialog(*m_review->Connect, db::ObjectName("dbo", "T"), true, "IX");
    dialog.ui->rbSample->setChecked(true);
    QVERIFY(dialog.ui->edPer->isEnabled());
    dialog.ui->edPer->setText("25");
    dialog.ui->rbAffAll->setChecked(true);
    QVERIFY(!dialog.ui->edIdx->isEnabled());
    m_server->clearCalls();
    QVERIFY_THROWS_EXCEPTION(std::exception, dialog.Button1Click());
    QVERIFY(!dialog.Applied());
    dialog.ui->rbFull->setChecked(true);
    QVERIFY(!dialog.ui->edPer->isEnabled());
    dialog.Button1Click();
    QVERIFY(dialog.Applied());
    QCOMPARE(batches(*m_server).last(), QString("UPDATE STATISTICS [dbo].[T] WITH  FULLSCAN , ALL "));
}

BRONTAL_TEST_MAIN(TestIndexes)
#include "tst_indexes.moc"
