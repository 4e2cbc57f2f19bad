#include "MonitorFixture.h"
#include "admin/AdminTools.h"
#include "admin/monitor/LockRules.h"
#include "admin/monitor/frmLock2.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmNBWind.h"
#include "ui_frmLock2.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/ProcessInfo.h"
#include "workbench/shell/FrmNBWind.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

QStringList nodeTexts(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

QTreeWidgetItem *nodeStarting(const QTreeWidget *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).startsWith(text))
            return tree->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

class TestLocks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resourceTypes_data();
    void resourceTypes();
    void modes_data();
    void modes();
    void statuses_data();
    void statuses();
    void sortFields_data();
    void sortFields();
    void filter_data();
    void filter();
    void counts();
    void nameStatementsQuoteEveryName();

    void opensWithDatabasesOnly();
    void refreshBuildsTreeWithCounts();
    void treeSelectionFiltersGrid();
    void blockedOnly();
    void singleDatabase();
    void noLocksAtAll();
    void sortingByTypeIsByCodeText();
    void resolveNames();
    void spidClickDescribesProcess();
    void nullSpidClickDoesNothing();
    void refreshErrorShownAndWindowStays();
    void killedProcessLosesItsLocks();
    void sql70HasNoApplicationLocks();
    void refreshKeepsPainting();
    void namesMeetInOneCollation();
    void slowNamesKeepPainting();

private:
    TfrmLock2 *open();
    MonitorFixture m_fixture;
};

void TestLocks::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestLocks::init()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql2000, "Sales"));
}

void TestLocks::cleanup()
{
    m_fixture.stop();
    QVERIFY2(m_fixture.unexpected.isEmpty(),
             qPrintable("unexpected boxes: " + m_fixture.unexpected.join(", ")));
}

TfrmLock2 *TestLocks::open()
{
    auto *form = new TfrmLock2(*m_fixture.review->Connect, m_fixture.review->miLockInfo);
    form->LoadDatabaseList();
    m_fixture.server->clearCalls();
    return form;
}

void TestLocks::resourceTypes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *c, const char *t) { QTest::newRow(c) << QString(c) << QString(t); };
    row("1", "NULL");
    row("2", "Database");
    row("3", "File");
    row("4", "Index");
    row("5", "Table");
    row("6", "Page");
    row("7", "Key");
    row("8", "Extent");
    row("9", "RID");
    row("10", "Application");
    row("0", "n/a");
    row("11", "n/a");
    row("-1", "n/a");
    row("x", "n/a");
    row("", "n/a");
}

void TestLocks::resourceTypes()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(lockResourceTypeText(code), text);
}

void TestLocks::modes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *c, const char *t) { QTest::newRow(c) << QString(c) << QString(t); };
    row("0", "NULL");
    row("1", "Sch-S");
    row("2", "Sch-M");
    row("3", "S");
    row("4", "U");
    row("5", "X");
    row("6", "IS");
    row("7", "IU");
    row("8", "IX");
    row("9", "SIU");
    row("10", "SIX");
    row("11", "UIX");
    row("12", "BU");
    row("13", "RangeS_S");
    row("14", "RangeS_U");
    row("15", "RangeI_N");
    row("16", "RangeI_S");
    row("17", "RangeI_U");
    row("18", "RangeI_X");
    row("19", "RangeX_S");
    row("20", "RangeX_U");
    row("21", "RangeX_X");
    row("22", "n/a");
    row("-1", "n/a");
    row("1.5", "n/a");
}

void TestLocks::modes()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(lockModeText(code), text);
}

void TestLocks::statuses_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *c, const char *t) { QTest::newRow(c) << QString(c) << QString(t); };
    row("1", "Granted");
    row("2", "Converting");
    row("3", "Waiting");
    row("0", "n/a");
    row("4", "n/a");
    row("w", "n/a");
}

void TestLocks::statuses()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(lockStatusText(code), text);
}

void TestLocks::sortFields_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sorted");
    const auto row = [](const char *s, const char *t) { QTest::newRow(s) << QString(s) << QString(t); };
    row("strtype", "type");
    row("strstatus", "status");
    row("strmode", "mode");
    row("ObjName", "objid");
    row("IndName", "indid");
    row("spid", "spid");
    row("cnt", "cnt");
}

void TestLocks::sortFields()
{
    QFETCH(QString, shown);
    QFETCH(QString, sorted);
    QCOMPARE(lockSortField(shown), sorted);
}

void TestLocks::filter_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("dbid");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("allAtDatabase");
    QTest::addColumn<bool>("blockedOnly");
    QTest::addColumn<QString>("rowType");
    QTest::addColumn<QString>("rowStatus");
    QTest::addColumn<int>("blockedBy");
    QTest::addColumn<bool>("shown");
    const auto row = [](const char *tag, int l, int d, int t, bool all, bool blocked, const char *rt,
                        const char *rs, int by, bool shown) {
        QTest::newRow(tag) << l << d << t << all << blocked << QString(rt) << QString(rs) << by << shown;
    };
    row("nothing selected", LockFilter::All, 0, 0, false, false, "7", "1", 0, true);
    row("database level lock", LockFilter::Database, 5, 0, false, false, "2", "1", 0, true);
    row("key under database without all", LockFilter::Database, 5, 0, false, false, "7", "1", 0, false);
    row("key under database with all", LockFilter::Database, 5, 0, true, false, "7", "1", 0, true);
    row("other database", LockFilter::Database, 6, 0, true, false, "2", "1", 0, false);
    row("type node", LockFilter::Type, 5, 7, false, false, "7", "1", 0, true);
    row("type node other type", LockFilter::Type, 5, 6, false, false, "7", "1", 0, false);
    row("blocked and waiting", LockFilter::All, 0, 0, false, true, "7", "3", 51, true);
    row("waiting without blocker", LockFilter::All, 0, 0, false, true, "7", "3", 0, false);
    row("blocked but converting", LockFilter::All, 0, 0, false, true, "9", "2", 52, false);
}

void TestLocks::filter()
{
    QFETCH(int, level);
    QFETCH(int, dbid);
    QFETCH(int, type);
    QFETCH(bool, allAtDatabase);
    QFETCH(bool, blockedOnly);
    QFETCH(QString, rowType);
    QFETCH(QString, rowStatus);
    QFETCH(int, blockedBy);
    QFETCH(bool, shown);
    LockRow lock;
    lock.dbid = 5;
    lock.type = rowType;
    lock.status = rowStatus;
    lock.blockedSpid = blockedBy;
    LockFilter f;
    f.level = LockFilter::Level(level);
    f.dbid = dbid;
    f.type = type;
    f.allAtDatabase = allAtDatabase;
    f.blockedOnly = blockedOnly;
    QCOMPARE(lockShown(lock, f), shown);
}

void TestLocks::counts()
{
    LockSet set;
    const auto add = [&set](QVariant dbid, const char *type, int cnt) {
        LockRow row;
        row.dbid = dbid;
        row.type = type;
        row.cnt = cnt;
        set.append(row);
    };
    add(5, "7", 3);
    add(8, "5", 1);
    add(5, "7", 2);
    add(QVariant(), "2", 9); // without a database: not counted
    QCOMPARE(set.total(), 6);
    QCOMPARE(set.databaseCount(5), 5);
    QCOMPARE(set.databaseCount(6), 0);
    QCOMPARE(set.typeCount(5, 7), 5);
    QCOMPARE(set.typeCount(5, 5), 0);
    QCOMPARE(set.databaseCounts().first().first, 5);
    QCOMPARE(set.databaseCounts().last().first, 8);
    QCOMPARE(lockDatabaseImage(0, 0), 0);
    QCOMPARE(lockDatabaseImage(5, 6), 8);
    QCOMPARE(lockDatabaseNodeText("Q]a'rter", 0), QString("Q]a'rter [0]"));
    QCOMPARE(lockTypeNodeText(10, 3), QString("Application[3]"));
    // Names are cut to 20 characters; an unresolved one shows its number.
    LockRow row;
    row.dbid = 5;
    row.objid = 77;
    row.indid = 2;
    QCOMPARE(set.text(row, "ObjName"), QString("77"));
    set.setObjectNames({{{5, 77}, "dbo.ABCDEFGHIJKLMNOPQRSTUVWXYZ"}});
    set.setIndexNames({{{5, 77, 2}, "IX_short"}});
    QCOMPARE(set.text(row, "ObjName"), QString("dbo.ABCDEFGHIJKLMNOP"));
    QCOMPARE(set.text(row, "IndName"), QString("IX_short"));
}

void TestLocks::nameStatementsQuoteEveryName()
{
    // Owners come from each database's own users; on a 2000 server the names come in the
    // collation of the connection's database, on 7.0 (one collation, no COLLATE) as they are.
    const QList<LockDatabase> dbs{{5, "Sales"}, {8, "Q]a'rter"}, {7, "日本語"}};
    QCOMPARE(
        lockObjectNamesStatement(dbs, 8),
        QString("select db_id('Sales') as dbid, o.id as objid, (u.name + '.' + o.name) COLLATE "
                "database_default as objname from [Sales]..sysobjects o join [Sales]..sysusers u on "
                "u.uid = o.uid where o.xtype = 'U'\r\nUNION\r\n"
                "select db_id('Q]a''rter') as dbid, o.id as objid, (u.name + '.' + o.name) COLLATE "
                "database_default as objname from [Q]]a'rter]..sysobjects o join [Q]]a'rter]..sysusers u "
                "on u.uid = o.uid where o.xtype = 'U'\r\nUNION\r\n"
                "select db_id(N'日本語') as dbid, o.id as objid, (u.name + '.' + o.name) COLLATE "
                "database_default as objname from [日本語]..sysobjects o join [日本語]..sysusers u on "
                "u.uid = o.uid where o.xtype = 'U'"));
    QCOMPARE(lockObjectNamesStatement({{8, "Q]a'rter"}}, 7),
             QString("select db_id('Q]a''rter') as dbid, o.id as objid, (u.name + '.' + o.name) as objname "
                     "from [Q]]a'rter]..sysobjects o join [Q]]a'rter]..sysusers u on u.uid = o.uid where "
                     "o.xtype = 'U'"));
    QCOMPARE(
        lockIndexNamesStatement({{8, "Q]a'rter"}}, 8),
        QString("select  db_id('Q]a''rter') as dbid, id as tblid, indid as idxid, name COLLATE "
                "database_default as idxname from [Q]]a'rter]..sysindexes with(nolock) where indid < 255"));
    QCOMPARE(lockIndexNamesStatement({{8, "Q]a'rter"}}, 7),
             QString("select  db_id('Q]a''rter') as dbid, id as tblid, indid as idxid, name as idxname from "
                     "[Q]]a'rter]..sysindexes with(nolock) where indid < 255"));
    QCOMPARE(lockObjectNamesStatement({}, 8), QString());
}

void TestLocks::opensWithDatabasesOnly()
{
    m_fixture.installTools();
    m_fixture.review->RunTool(m_fixture.review->miLockInfo);
    auto *form = m_fixture.review->findChild<TfrmLock2 *>();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Lock Info"));
    QVERIFY(!m_fixture.review->miLockInfo->isEnabled());
    QCOMPARE(m_fixture.server->callTexts(), QStringList({lockDatabasesStatement()}));
    QStringList names;
    for (int i = 0; i < form->ui->cbDBs->count(); ++i)
        names << form->ui->cbDBs->itemText(i);
    QCOMPARE(names, QStringList({"<All>", "HR", "master", "model", "msdb", "Q'x]DB", "Q]a'rter", "Sales",
                                 "tempdb", "日本語"}));
    QCOMPARE(form->ui->cbDBs->currentIndex(), 0);
    QCOMPARE(form->ui->tvObj->topLevelItemCount(), 0);
    QCOMPARE(form->ui->dbgMain->rowCount(), 0);
    form->close();
}

void TestLocks::refreshBuildsTreeWithCounts()
{
    TfrmLock2 *form = open();
    form->ui->btnRefr->click();
    QCOMPARE(m_fixture.server->callTexts(), QStringList({locksStatement()}));
    QCOMPARE(nodeTexts(form->ui->tvObj),
             QStringList({"HR [0]", "master [0]", "model [0]", "msdb [1]", "Q'x]DB [0]", "Q]a'rter [5]",
                          "Sales [17]", "tempdb [1]", "日本語 [2]"}));
    QCOMPARE(form->Locks().total(), 26);
    const QTreeWidgetItem *sales = nodeStarting(form->ui->tvObj, "Sales");
    QCOMPARE(childTexts(sales), QStringList({"File[0]", "Index[0]", "Table[3]", "Page[2]", "Key[7]",
                                             "Extent[0]", "RID[0]", "Application[1]"}));
    // The first node is selected: only its database-level locks, of which HR has none.
    QCOMPARE(form->ui->tvObj->currentItem(), form->ui->tvObj->topLevelItem(0));
    QCOMPARE(form->ui->dbgMain->rowCount(), 0);
    form->close();
}

void TestLocks::treeSelectionFiltersGrid()
{
    TfrmLock2 *form = open();
    form->RefreshLocks();
    QTreeWidgetItem *sales = nodeStarting(form->ui->tvObj, "Sales");
    form->ui->tvObj->setCurrentItem(sales);
    QTableWidget *grid = form->ui->dbgMain;
    QCOMPARE(gridColumn(grid, 0), QStringList({"51", "52", "57", "61"}));
    QCOMPARE(gridColumn(grid, 6), QStringList({"Database", "Database", "Database", "Database"}));
    QCOMPARE(gridColumn(grid, 7), QStringList({"Session", "Session", "Session", "Session"}));
    form->ui->cbAllInfo->click();
    QCOMPARE(grid->rowCount(), 14);
    form->ui->tvObj->setCurrentItem(sales->child(4)); // Key
    QCOMPARE(gridColumn(grid, 0), QStringList({"51", "51", "52", "57"}));
    QCOMPARE(gridColumn(grid, 2), QStringList({"Granted", "Granted", "Waiting", "Waiting"}));
    QCOMPARE(gridColumn(grid, 3), QStringList({"X", "RangeS_U", "S", "S"}));
    QCOMPARE(gridColumn(grid, 1), QStringList({"0", "0", "51", "51"}));
    QCOMPARE(gridColumn(grid, 8), QStringList({"3", "4", "1", "1"}));
    // Process 57 runs in four execution contexts: each of its locks is counted once.
    QCOMPARE(gridColumn(grid, 9), QStringList({"3", "2", "1", "1"}));
    QVERIFY(grid->item(0, 0)->font().underline());
    QVERIFY(!grid->item(2, 0)->icon().isNull());
    QVERIFY(m_fixture.server->callTexts() == QStringList({locksStatement()})); // filtering reads nothing
    form->close();
}

void TestLocks::blockedOnly()
{
    TfrmLock2 *form = open();
    form->RefreshLocks();
    form->ui->cbAllInfo->setChecked(true);
    form->ui->cbBlocked->click();
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales"));
    QCOMPARE(gridColumn(form->ui->dbgMain, 0), QStringList({"52", "57"}));
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Q]a'rter"));
    QCOMPARE(gridColumn(form->ui->dbgMain, 0), QStringList({"53"}));
    QCOMPARE(gridColumn(form->ui->dbgMain, 6), QStringList({"Table"}));
    form->close();
}

void TestLocks::singleDatabase()
{
    TfrmLock2 *form = open();
    form->ui->cbDBs->setCurrentIndex(form->ui->cbDBs->findText("Q]a'rter"));
    form->RefreshLocks();
    QCOMPARE(nodeTexts(form->ui->tvObj), QStringList({"Q]a'rter"}));
    QTreeWidgetItem *root = form->ui->tvObj->topLevelItem(0);
    QVERIFY(root->isExpanded());
    QCOMPARE(root->data(0, TfrmLock2::NumberRole).toInt(), 11);
    QCOMPARE(childTexts(root), QStringList({"File[1]", "Index[0]", "Table[1]", "Page[0]", "Key[0]",
                                            "Extent[1]", "RID[1]", "Application[0]"}));
    QCOMPARE(gridColumn(form->ui->dbgMain, 0), QStringList({"53"})); // its database-level lock
    form->close();
}

void TestLocks::noLocksAtAll()
{
    m_fixture.server->prependRule(
        Rule::exact(locksStatement())
            .reply(Reply().resultSet({Column("spid", SqlType::SmallInt), Column("dbid", SqlType::SmallInt),
                                      Column("type", SqlType::TinyInt), Column("cnt", SqlType::Int)},
                                     {})));
    TfrmLock2 *form = open();
    form->RefreshLocks();
    for (const QString &text : nodeTexts(form->ui->tvObj))
        QVERIFY2(text.endsWith(" [0]"), qPrintable(text));
    QCOMPARE(form->ui->tvObj->topLevelItemCount(), 9);
    QVERIFY(form->Loaded());
    form->close();
}

void TestLocks::sortingByTypeIsByCodeText()
{
    TfrmLock2 *form = open();
    form->RefreshLocks();
    form->ui->cbAllInfo->setChecked(true);
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales"));
    form->dbgMainTitleBtnClick(6); // "Type"
    QCOMPARE(form->SortField(), QString("strtype"));
    QStringList types = gridColumn(form->ui->dbgMain, 6);
    types.removeDuplicates();
    QCOMPARE(types, QStringList({"Application", "Database", "Table", "Page", "Key"}));
    QVERIFY(!form->ui->dbgMain->horizontalHeaderItem(6)->icon().isNull());
    QVERIFY(form->ui->dbgMain->horizontalHeaderItem(0)->icon().isNull());
    form->dbgMainTitleBtnClick(9); // "Num locks", as numbers
    QCOMPARE(gridColumn(form->ui->dbgMain, 9).last(), QString("3"));
    QVERIFY(form->ui->dbgMain->horizontalHeaderItem(6)->icon().isNull());
    form->close();
}

void TestLocks::resolveNames()
{
    TfrmLock2 *form = open();
    form->RefreshLocks();
    form->ui->cbAllInfo->setChecked(true);
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Q]a'rter"));
    QTableWidget *grid = form->ui->dbgMain;
    QCOMPARE(gridColumn(grid, 4), QStringList({"0", "1205579333", "1205579333", "0", "1205579333"}));
    m_fixture.server->clearCalls();
    form->ui->btnNames->click();
    const QList<LockDatabase> dbs{{7, "Sales"}, {11, "Q]a'rter"}, {4, "msdb"}, {2, "tempdb"}, {10, "日本語"}};
    QCOMPARE(m_fixture.server->callTexts(),
             QStringList({lockObjectNamesStatement(dbs, 8), lockIndexNamesStatement(dbs, 8)}));
    QVERIFY(m_fixture.server->callTexts().first().contains("db_id('Q]a''rter') as dbid"));
    QVERIFY(m_fixture.server->callTexts().first().contains("from [Q]]a'rter]..sysobjects"));
    QCOMPARE(gridColumn(grid, 4),
             QStringList({"0", "o'brien]x.Ledger]'s", "o'brien]x.Ledger]'s", "0", "o'brien]x.Ledger]'s"}));
    QCOMPARE(gridColumn(grid, 5), QStringList({"0", "0", "IX_Ledger_a_very_lon", "0", "PK_Ledger]'s"}));
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales")->child(4)); // Key
    QCOMPARE(gridColumn(grid, 4), QStringList({"dbo.Orders", "dbo.Customers", "dbo.Orders", "dbo.Orders"}));
    QCOMPARE(gridColumn(grid, 5), QStringList({"PK_Orders", "IX_Customers_City", "PK_Orders", "PK_Orders"}));

    // A refresh keeps the names.
    form->RefreshLocks();
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales")->child(4));
    QCOMPARE(gridColumn(grid, 4).first(), QString("dbo.Orders"));
    form->close();
}

void TestLocks::spidClickDescribesProcess()
{
    TfrmLock2 *form = open();
    form->RefreshLocks();
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales")->child(4)); // Key
    m_fixture.server->clearCalls();
    QString shown;
    {
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            if (auto *note = qobject_cast<TFrmNBWind *>(box))
                shown = note->ui()->mmText->toPlainText();
            return 0;
        });
        form->dbgMainCellClick(2, 0);
        form->dbgMainCellClick(2, 3); // another column: nothing
    }
    QCOMPARE(m_fixture.server->callTexts(), QStringList({processInfoStatement(52)}));
    QVERIFY2(shown.startsWith("LoginName:hr\nHostName:WS-BEN\n"), qPrintable(shown));
    QVERIFY2(shown.contains("Blocked by:51\nWait Type:LCK_M_S\n"), qPrintable(shown));
    form->close();
}

void TestLocks::nullSpidClickDoesNothing()
{
    m_fixture.server->prependRule(
        Rule::exact(locksStatement())
            .reply(Reply().resultSet({Column("spid", SqlType::SmallInt), Column("dbid", SqlType::SmallInt),
                                      Column("type", SqlType::TinyInt), Column("cnt", SqlType::Int)},
                                     {{QVariant(), 7, 2, 1}})));
    TfrmLock2 *form = open();
    form->RefreshLocks();
    form->ui->tvObj->setCurrentItem(nodeStarting(form->ui->tvObj, "Sales"));
    QCOMPARE(form->ui->dbgMain->rowCount(), 1);
    m_fixture.server->clearCalls();
    form->dbgMainCellClick(0, 0); // a box would fail the test in cleanup
    QVERIFY(m_fixture.server->callTexts().isEmpty());
    form->close();
}

void TestLocks::refreshErrorShownAndWindowStays()
{
    TfrmLock2 *form = open();
    m_fixture.server->prependRule(
        Rule::exact(locksStatement())
            .reply(Reply().error(229, "SELECT permission denied on object 'syslockinfo'.", 14)));
    const QStringList errors = errorWindowsDuring([&] { form->ui->btnRefr->click(); }).value(0);
    QVERIFY2(errors.contains("SELECT permission denied on object 'syslockinfo'."),
             qPrintable(errors.join('|')));
    QCOMPARE(form->ui->tvObj->topLevelItemCount(), 0);
    QCOMPARE(form->ui->dbgMain->rowCount(), 0);
    QVERIFY(form->ui->btnRefr->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    form->close();
}

void TestLocks::killedProcessLosesItsLocks()
{
    m_fixture.review->Connect->executeNoRecords("KILL 53");
    TfrmLock2 *form = open();
    form->RefreshLocks();
    QVERIFY(nodeTexts(form->ui->tvObj).contains("Q]a'rter [0]"));
    form->close();
}

void TestLocks::sql70HasNoApplicationLocks()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql70, "Sales"));
    TfrmLock2 *form = open();
    form->RefreshLocks();
    QCOMPARE(childTexts(nodeStarting(form->ui->tvObj, "Sales")).last(), QString("Application[0]"));
    QVERIFY(nodeTexts(form->ui->tvObj).contains("Sales [16]"));
    form->close();
}

void TestLocks::refreshKeepsPainting()
{
    m_fixture.server->prependRule(
        Rule::exact(locksStatement())
            .delay(400)
            .reply(Reply().resultSet({Column("spid", SqlType::SmallInt), Column("dbid", SqlType::SmallInt),
                                      Column("type", SqlType::TinyInt), Column("cnt", SqlType::Int)},
                                     {{51, 7, 2, 1}})));
    TfrmLock2 *form = open();
    const int ticks = ticksDuring([&] { form->RefreshLocks(); });
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(nodeTexts(form->ui->tvObj).contains("Sales [1]"));
    form->close();
}

void TestLocks::namesMeetInOneCollation()
{
    // 日本語 has another collation than Sales: without one collation for the names the UNION
    // fails (446) on a 2000 server; USER_NAME(uid) would read the owner among the users of the
    // connection's database (Sales' uid 5 is "sales", the ledger's owner is o'brien]x).
    const QString before = "select db_id('Sales') as dbid, id as objid, USER_NAME(uid)+'.'+name as objname "
                           "from [Sales]..sysobjects "
                           "where  xtype = 'U'\r\nUNION\r\nselect db_id(N'日本語') as dbid, id as objid, "
                           "USER_NAME(uid)+'.'+name "
                           "as objname from [日本語]..sysobjects where  xtype = 'U'";
    try {
        m_fixture.review->Connect->execute(before);
        QFAIL("the names of two collations met");
    } catch (const db::DbException &e) {
        QVERIFY2(e.message().contains("Cannot resolve collation conflict for UNION operation."),
                 qPrintable(e.message()));
    }
    const QList<LockDatabase> dbs{{7, "Sales"}, {10, "日本語"}, {11, "Q]a'rter"}};
    QStringList names;
    const db::RecordsetPtr rs = m_fixture.review->Connect->openQuery(lockObjectNamesStatement(dbs, 8));
    for (rs->first(); !rs->eof(); rs->next())
        names << rs->value(2).toString();
    QVERIFY(names.contains("dbo.日本語"));
    QVERIFY(names.contains("o'brien]x.Ledger]'s"));
    QVERIFY(names.contains("sales.Customers"));
    // 7.0 has one collation and no COLLATE.
    QVERIFY(m_fixture.start(ServerVersion::Sql70, "Sales"));
    QVERIFY(m_fixture.review->Connect->openQuery(lockObjectNamesStatement(dbs, 7)));
    QVERIFY_THROWS_EXCEPTION(db::DbException,
                             m_fixture.review->Connect->execute(lockIndexNamesStatement(dbs, 8)));
}

void TestLocks::slowNamesKeepPainting()
{
    // The database list and the names are read off the window's thread.
    m_fixture.server->prependRule(Rule::exact(lockDatabasesStatement())
                                      .delay(400)
                                      .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128),
                                                                Column("dbid", SqlType::SmallInt)},
                                                               {{"Sales", 7}})));
    auto *form = new TfrmLock2(*m_fixture.review->Connect, m_fixture.review->miLockInfo);
    QVERIFY2(ticksDuring([&] { form->LoadDatabaseList(); }) >= 5, "the list froze the program");
    QCOMPARE(form->ui->cbDBs->count(), 2);
    form->RefreshLocks();
    m_fixture.server->prependRule(Rule::regex("(?s)select db_id.*")
                                      .delay(400)
                                      .reply(Reply().resultSet({Column("dbid", SqlType::SmallInt)}, {})));
    QVERIFY2(ticksDuring([&] { form->ui->btnNames->click(); }) >= 10, "the names froze the program");
    form->close();
}

BRONTAL_TEST_MAIN(TestLocks)
#include "tst_locks.moc"
