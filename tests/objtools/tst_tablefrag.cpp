#include "db/Connection.h"
#include "objtools/tablefrag/FrmTblDens.h"
#include "objtools/tablefrag/ShowContig.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmTblDens.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/SQLErrors.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

// DBCC SHOWCONTIG's lines as SQL Server 2000 sends them, one informational message each.
Reply showContig(const QString &table, const QString &scan, const QString &page)
{
    return Reply()
        .info(0, QStringLiteral("DBCC SHOWCONTIG scanning '%1' table...").arg(table), 0)
        .info(0, QStringLiteral("Table: '%1' (1977058079); index ID: 1, database ID: 6").arg(table), 0)
        .info(0, "TABLE level scan performed.", 0)
        .info(0, "- Pages Scanned................................: 1234", 0)
        .info(0, "- Extents Scanned..............................: 156", 0)
        .info(0, "- Extent Switches..............................: 160", 0)
        .info(0, "- Avg. Pages per Extent........................: 7.9", 0)
        .info(0, "- Scan Density [Best Count:Actual Count].......: " + scan, 0)
        .info(0, "- Logical Scan Fragmentation ..................: 0.41%", 0)
        .info(0, "- Extent Scan Fragmentation ...................: 1.28%", 0)
        .info(0, "- Avg. Bytes Free per Page.....................: 316.6", 0)
        .info(0, "- Avg. Page Density (full).....................: " + page, 0)
        .info(2528,
              "DBCC execution completed. If DBCC printed error messages, contact your system administrator.",
              10);
}

TSQLErrors messages(const QStringList &texts)
{
    TSQLErrors list;
    for (const QString &t : texts)
        list.AddError(t, "01000", 0, 0, 0);
    return list;
}

const Columns nameOwner{Column("name", SqlType::NVarChar, 128), Column("owner", SqlType::NVarChar, 128)};

} // namespace

class TestTableFrag : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void values();
    void marking_data();
    void marking();
    void recreateStatement_data();
    void recreateStatement();
    void recreateRefusesHalfTexts();
    void analyseTickedTables();
    void recreateIndex();
    void noClusteredIndex();
    void timeoutFromItsBox();

private:
    TFrmTblDens *open();
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

void TestTableFrag::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTableFrag::init()
{
    Scenario s;
    s.rule(Rule::exact(tableViewListStatements(UserTables).first())
               .reply(Reply().resultSet(nameOwner, {{"Orders", "dbo"}, {"a;b]c", "dbo"}, {"Notes", "o.x"}})));
    s.rule(Rule::exact("DECLARE @ID int SET @ID = OBJECT_ID('[dbo].[Orders]') DBCC SHOWCONTIG (@ID)")
               .reply(showContig("Orders", "90.00% [9:10]", "84.50%")));
    s.rule(Rule::exact("DECLARE @ID int SET @ID = OBJECT_ID('[o.x].[Notes]') DBCC SHOWCONTIG (@ID)")
               .reply(showContig("Notes", "100.00% [9:9]", "50.00%")));
    s.rule(Rule::exact("DECLARE @ID int SET @ID = OBJECT_ID('[dbo].[a;b]]c]') DBCC SHOWCONTIG (@ID)")
               .reply(Reply().done()));
    s.rule(Rule::exact("select name, OrigFillFactor, status & 2 from sysindexes where id = object_id "
                       "('[dbo].[Orders]') and (status & 16) > 0")
               .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128),
                                         Column("OrigFillFactor", SqlType::TinyInt),
                                         Column("unique", SqlType::Int)},
                                        {{"PK;Orders", 90, 2}})));
    s.rule(
        Rule::regex("select c\\.name, INDEXKEY_PROPERTY.*object_id \\('\\[dbo\\]\\.\\[Orders\\]'\\).*")
            .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128), Column("desc", SqlType::Int)},
                                     {{"OrderID", 0}, {"Placed]At", 1}})));
    s.rule(Rule::exact("select name, OrigFillFactor, status & 2 from sysindexes where id = object_id "
                       "('[o.x].[Notes]') and (status & 16) > 0")
               .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128),
                                         Column("OrigFillFactor", SqlType::TinyInt),
                                         Column("unique", SqlType::Int)},
                                        {})));
    s.rule(Rule::regex("CREATE UNIQUE CLUSTERED INDEX .*").reply(Reply().done()));
    m_server = std::make_unique<Server>(s);
    QVERIFY(m_server->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->Connect->open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    m_review->FOpts->ServerVersion = 8;
    m_server->clearCalls();
}

void TestTableFrag::cleanup()
{
    m_review.reset();
    m_server.reset();
}

TFrmTblDens *TestTableFrag::open()
{
    auto *form = new TFrmTblDens(*m_review->Connect, m_review->miTblFrag);
    form->FillTables(true);
    return form;
}

void TestTableFrag::values()
{
    const TSQLErrors list =
        messages({"DBCC SHOWCONTIG scanning 'T' table...", "- Pages Scanned.........: 1234 ",
                  "- Scan Density [Best Count:Actual Count].......: 98.00% [49:50]"});
    QCOMPARE(GetShowContigValue("Pages Scanned", list), QString("1234"));
    QCOMPARE(GetShowContigValue("Scan Density [Best Count:Actual Count]", list), QString("98.00% [49:50]"));
    QCOMPARE(GetShowContigValue("Extent Switches", list), QString());
}

void TestTableFrag::marking_data()
{
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("requireScan");
    QTest::addColumn<bool>("marked");
    const auto row = [](const char *tag, const QString &s, const QString &p, bool r, bool m) {
        QTest::newRow(tag) << s << p << r << m;
    };
    row("low page density", "90.00% [9:10]", "84.50%", true, true);
    row("scan density 100", "100.00% [9:9]", "84.50%", true, false);
    row("at the limit", "90.00% [9:10]", "85.00%", true, false);
    row("scan not required", "100.00% [9:9]", "84.50%", false, true);
    row("empty page density is 0", "90.00% [9:10]", "", true, true);
}

void TestTableFrag::marking()
{
    QFETCH(QString, scan);
    QFETCH(QString, page);
    QFETCH(bool, requireScan);
    QFETCH(bool, marked);
    QCOMPARE(showContigMarked(scan, page, 85, requireScan), marked);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, densityValue("abc"));
}

void TestTableFrag::recreateStatement_data()
{
    QTest::addColumn<bool>("unique");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *tag, bool u, int f, const QString &s) {
        QTest::newRow(tag) << u << f << s;
    };
    row("unique with fill factor", true, 80,
        "CREATE UNIQUE CLUSTERED INDEX [IX;1]]] ON [o.x].[T 1] ([a], [b]]c] DESC) WITH FILLFACTOR = 80, "
        "DROP_EXISTING");
    row("plain", false, 0,
        "CREATE CLUSTERED INDEX [IX;1]]] ON [o.x].[T 1] ([a], [b]]c] DESC) WITH DROP_EXISTING");
}

void TestTableFrag::recreateStatement()
{
    QFETCH(bool, unique);
    QFETCH(int, fill);
    QFETCH(QString, statement);
    ClusteredIndex index{"IX;1]", unique, fill, {{"a", false}, {"b]c", true}}};
    QCOMPARE(RecreateClusteredIndexStatement(db::ObjectName("o.x", "T 1"), index), statement);
}

void TestTableFrag::recreateRefusesHalfTexts()
{
    QVERIFY_THROWS_EXCEPTION(
        std::invalid_argument,
        RecreateClusteredIndexStatement(db::ObjectName("dbo", "T"), {"", false, 0, {{"a", false}}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RecreateClusteredIndexStatement(
                                                        db::ObjectName("dbo", "T"), {"PK_T", false, 0, {}}));
}

void TestTableFrag::analyseTickedTables()
{
    TFrmTblDens *form = open();
    QCOMPARE(form->ui->clbTables->count(), 3);
    QCOMPARE(form->ui->clbTables->item(2)->text(), QString("o.x.Notes"));
    form->ui->clbTables->item(0)->setCheckState(Qt::Checked);
    form->ui->clbTables->item(1)->setCheckState(Qt::Checked);
    form->ui->clbTables->item(2)->setCheckState(Qt::Checked);
    m_server->clearCalls();
    form->btnGoClick();
    QCOMPARE(form->ui->pcMain->currentWidget(), form->ui->tsResult);
    // The table whose statement sent no message gets no row, and lends none of the previous
    // table's messages to the next one.
    QCOMPARE(form->ui->lvFrag->topLevelItemCount(), 2);
    const QTreeWidgetItem *orders = form->ui->lvFrag->topLevelItem(0);
    QCOMPARE(orders->text(0), QString("dbo.Orders"));
    QCOMPARE(orders->text(1), QString("1234"));
    QCOMPARE(orders->text(5), QString("90.00% [9:10]"));
    QCOMPARE(orders->text(8), QString("84.50%"));
    QVERIFY(!orders->icon(0).isNull());
    QVERIFY(form->ui->lvFrag->topLevelItem(1)->icon(0).isNull());
    QVERIFY(!form->ui->btnFix->isEnabled());
    form->ui->lvFrag->topLevelItem(0)->setSelected(true);
    QVERIFY(form->ui->btnFix->isEnabled());
    form->ui->pcMain->setCurrentWidget(form->ui->tsTables);
    QVERIFY(!form->ui->btnFix->isEnabled());
    form->close();
}

void TestTableFrag::recreateIndex()
{
    TFrmTblDens *form = open();
    form->ui->clbTables->item(0)->setCheckState(Qt::Checked);
    form->btnGoClick();
    form->ui->lvFrag->setCurrentItem(form->ui->lvFrag->topLevelItem(0));
    m_server->clearCalls();
    form->btnFixClick();
    QStringList texts;
    for (const Call &call : m_server->calls())
        texts << call.text;
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts[2], QString("CREATE UNIQUE CLUSTERED INDEX [PK;Orders] ON [dbo].[Orders] ([OrderID], "
                               "[Placed]]At] DESC) WITH FILLFACTOR = 90, DROP_EXISTING"));
    QCOMPARE(texts[3],
             QString("DECLARE @ID int SET @ID = OBJECT_ID('[dbo].[Orders]') DBCC SHOWCONTIG (@ID)"));
    QCOMPARE(form->ui->lvFrag->topLevelItemCount(), 1);
    form->close();
}

void TestTableFrag::noClusteredIndex()
{
    TFrmTblDens *form = open();
    form->ui->clbTables->item(2)->setCheckState(Qt::Checked);
    form->btnGoClick();
    form->ui->lvFrag->setCurrentItem(form->ui->lvFrag->topLevelItem(0));
    m_server->clearCalls();
    try {
        form->btnFixClick();
        QFAIL("no exception");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("There is no clustered index for table[o.x.Notes]"));
    }
    QCOMPARE(m_server->calls().size(), 1);
    QCOMPARE(form->ui->lvFrag->topLevelItemCount(), 1);
    form->close();
}

void TestTableFrag::timeoutFromItsBox()
{
    TFrmTblDens *form = open();
    form->ui->clbTables->item(0)->setCheckState(Qt::Checked);
    form->ui->clbTables->item(2)->setCheckState(Qt::Checked);
    form->ui->edTimeOut->setText("x");
    m_server->clearCalls();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, form->btnGoClick());
    QVERIFY(m_server->calls().isEmpty());

    // Notes answers after two seconds: with a timeout of one, the run ends there and keeps
    // the row before it.
    m_server->prependRule(
        Rule::exact("DECLARE @ID int SET @ID = OBJECT_ID('[o.x].[Notes]') DBCC SHOWCONTIG (@ID)")
            .delay(2000)
            .reply(Reply().done()));
    form->ui->edTimeOut->setText("1");
    QVERIFY_THROWS_EXCEPTION(std::exception, form->btnGoClick());
    QCOMPARE(form->ui->lvFrag->topLevelItemCount(), 1);
    QCOMPARE(form->ui->pcMain->currentWidget(), form->ui->tsResult);
    QVERIFY(form->ui->btnAnal->isEnabled());
    form->close();
}

BRONTAL_TEST_MAIN(TestTableFrag)
#include "tst_tablefrag.moc"
