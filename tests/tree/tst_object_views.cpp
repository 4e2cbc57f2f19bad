// The object pages of the main window: selecting a node of the object tree shows its view, read
// from the stand-in's sample server; the toolbar's drop, rebuild and trigger buttons and the
// popup's items send exactly the statements recorded here.
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/catalog/CatalogSql.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/tree/ObjectTree.h"
#include "workbench/tree/ObjectViewRules.h"
#include "workbench/tree/ObjectViews.h"
#include "workbench/tree/RelationView.h"

#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace
{

// Every modal box that comes up, answered with the given button.
struct Boxes {
    QStringList seen;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            seen << QStringLiteral("error:") + error->Rows().value(0).second;
            return int(QDialog::Rejected);
        }
        seen << static_cast<QMessageBox *>(box)->text();
        return int(answer);
    }};
};

} // namespace

class TestObjectViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statements_data();
    void statements();
    void procedureShowsItsSource();
    void setLinesAroundTheSource();
    void refreshUnderASelectedObject();
    void unreadableSourceReachesTheErrorHandler();
    void tableAndOtherTexts_data();
    void tableAndOtherTexts();
    void categoryList();
    void indexAndStatistics();
    void triggerSwitch();
    void dependencies();
    void relationDiagram();
    void domainUsage();
    void zoom();
    void dropAsksFirst_data();
    void dropAsksFirst();
    void dropPaths_data();
    void dropPaths();
    void dropFromCategoryList();
    void failingDropShowsTheError();
    void rebuildIndex_data();
    void rebuildIndex();
    void failingRebuildSaysError();
    void popupItemsPassTheEntrysName();
    void namesAsTheServerKeepsThem_data();
    void namesAsTheServerKeepsThem();

private:
    void open(const QString &database, bool showOwner = true);
    // The sample server, answering one statement with an error.
    void failOn(const QString &sql, int number, const QString &message);
    QTreeWidgetItem *objectNode(TreeCategory category, const QString &caption) const;
    QTreeWidgetItem *subNode(QTreeWidgetItem *object, TreeNodeKind kind, const QString &caption = {});
    QString source() const { return m_window->mmProcSrc->text(); }

    Standin::Server m_server;
    TFrmReview *m_window = nullptr;
    QStringList m_errors;
};

void TestObjectViews::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

void TestObjectViews::init()
{
    m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
    m_window = new TFrmReview;
    setAppExceptionHandler(
        [this](QObject *, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    m_window->resize(900, 700);
    m_window->show();
    m_window->SetActivePage(m_window->tsProcs);
    m_window->FOpts->AvoidDtProc = false;
}

void TestObjectViews::cleanup()
{
    delete m_window;
    m_window = nullptr;
    setAppExceptionHandler({});
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.unmatchedCalls().size(), 0);
}

void TestObjectViews::open(const QString &database, bool showOwner)
{
    m_window->FOpts->ShowOwner = showOwner;
    m_window->Connect->open(
        QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;User "
                       "ID=sa;Password=brontal")
            .arg(m_server.port())
            .arg(database));
    m_window->RefreshObjectTree();
    m_server.clearCalls();
}

void TestObjectViews::failOn(const QString &sql, int number, const QString &message)
{
    Standin::Scenario scenario = Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000);
    Standin::RuleSet failing;
    failing.add(Standin::Rule::exact(sql).reply(Standin::Reply().error(number, message)));
    scenario.prepend(failing);
    m_server.setScenario(scenario);
}

QTreeWidgetItem *TestObjectViews::objectNode(TreeCategory category, const QString &caption) const
{
    QTreeWidgetItem *parent = m_window->FTree->category(category);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == caption)
            return parent->child(i);
    }
    return nullptr;
}

QTreeWidgetItem *TestObjectViews::subNode(QTreeWidgetItem *object, TreeNodeKind kind, const QString &caption)
{
    for (int i = 0; i < object->childCount(); ++i) {
        QTreeWidgetItem *sub = object->child(i);
        if (ObjectTree::kindOf(sub) != kind)
            continue;
        if (caption.isEmpty())
            return sub;
        m_window->tvSP->expandItem(object);
        m_window->tvSP->collapseItem(sub);
        m_window->tvSP->expandItem(sub);
        for (int c = 0; c < sub->childCount(); ++c) {
            if (sub->child(c)->text(0) == caption)
                return sub->child(c);
        }
    }
    return nullptr;
}

void TestObjectViews::statements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const QString &sql, const char *expected) {
        QTest::newRow(tag) << sql << QString(expected);
    };
    const db::ObjectName odd("O'Brien", "Odd]Name");
    row("drop table", DropStatement(DropKind::Table, DropName(DropKind::Table, {"hr", "T1 DROP TABLE x"})),
        "DROP TABLE [hr].[T1 DROP TABLE x]");
    row("drop index", DropStatement(DropKind::Index, DropName(DropKind::Index, odd, "IX ]'x")),
        "DROP INDEX [O'Brien].[Odd]]Name].[IX ]]'x]");
    row("drop statistics", DropStatement(DropKind::Statistics, DropName(DropKind::Statistics, odd, "ST")),
        "DROP STATISTICS [O'Brien].[Odd]]Name].[ST]");
    row("drop type", DropStatement(DropKind::Domain, DropName(DropKind::Domain, {"hr", "It's"})),
        "sp_droptype 'It''s'");
    row("drop type outside ASCII",
        DropStatement(DropKind::Domain, DropName(DropKind::Domain, {"hr", "Zoë]O'x"})),
        "sp_droptype N'Zoë]O''x'");
    row("drop function", DropStatement(DropKind::Function, DropName(DropKind::Function, {"dbo", "f"})),
        "DROP FUNCTION [dbo].[f]");
    row("reindex", ReindexStatement(odd, "IX ]'x"),
        "DBCC DBREINDEX  ( '[O''Brien].[Odd]]Name]' , [IX ]]'x] )");
    row("trigger off", TriggerSwitchStatement(odd, "tr]'x", false),
        "ALTER TABLE [O'Brien].[Odd]]Name] DISABLE TRIGGER [tr]]'x]");
    // Names the server listed are used as they stand, blanks and brackets included.
    row("drop index of odd names",
        DropStatement(DropKind::Index, DropName(DropKind::Index, {"dbo", " [Orders] "}, "[IX]")),
        "DROP INDEX [dbo].[ [Orders]] ].[[IX]]]");
    row("trigger of odd names", TriggerSwitchStatement({"dbo", "[Orders]"}, " tr ", true),
        "ALTER TABLE [dbo].[[Orders]]] ENABLE TRIGGER [ tr ]");
    row("view data of an odd name", viewDataStatement({"dbo", " v "}), "SELECT TOP 100 * FROM [dbo].[ v ]");
    row("trigger state", TriggerStateStatement({"O'Brien", "tr]'x"}),
        "declare @id int set @id= object_id('[O''Brien].[tr]]''x]') select OBJECTPROPERTY( @id, "
        "'ExecIsTriggerDisabled')");
    row("dependencies down", DependenciesStatement(true, {"O'Brien", "v"}),
        "select  distinct  s1.name+'.'+o1.name as name, o1.type as deptype \r\nfrom (sysdepends d inner join "
        "sysobjects o on o.id = d.id) \r\ninner join sysobjects o1 on o1.id = d.depid, sysusers s1\r\nwhere "
        "o.name = "
        "'v' and o.uid = (select uid from sysusers where name = 'O''Brien')\r\nand s1.uid=o1.uid");
    row("domain usage", DomainUsageStatement("It's"),
        "select TABLE_NAME as tname, COLUMN_NAME as cname, TABLE_SCHEMA as owner from "
        "INFORMATION_SCHEMA.COLUMN_DOMAIN_USAGE where DOMAIN_NAME = 'It''s'");
}

void TestObjectViews::statements()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(sql, expected);
}

void TestObjectViews::procedureShowsItsSource()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "dbo.GetCustomerOrders"));
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsProc);
    QCOMPARE(m_server.callTexts(), QStringList{"sp_helptext '[dbo].[GetCustomerOrders]'"});
    QCOMPARE(source(),
             "CREATE PROCEDURE GetCustomerOrders @CustomerID int\r\nAS\r\nSELECT OrderID, OrderDate, Total "
             "FROM Orders WHERE CustomerID = @CustomerID -- newest first\r\nORDER BY OrderDate DESC");
    QVERIFY(w.btnProcExec->isVisible());
    QVERIFY(w.btnDrop->isVisible());
    QVERIFY(!w.btnEnable->isVisible());

    // A table hides the Execute button again.
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Tables, "dbo.Orders"));
    QVERIFY(!w.btnProcExec->isVisible());
    QVERIFY(w.btnDrop->isVisible());
    QVERIFY(source().startsWith("CREATE TABLE [dbo].[Orders]\r\n(\r\n[OrderID] "));
}

void TestObjectViews::setLinesAroundTheSource()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.FOpts->ANSIandQI = true;
    w.FDbSetPostfix = "SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n";
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "sales.AddOrder"));
    QCOMPARE(source(),
             "SET QUOTED_IDENTIFIER OFF\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n"
             "CREATE PROCEDURE sales.AddOrder @CustomerID int, @Total money\r\nAS\r\n"
             "INSERT dbo.Orders (CustomerID, Total) VALUES (@CustomerID, @Total)\r\nRETURN @@IDENTITY\r\n"
             "GO\r\nSET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
    QCOMPARE(
        m_server.callTexts(),
        (QStringList{"sp_helptext '[sales].[AddOrder]'",
                     "select OBJECTPROPERTY ( object_id('[sales].[AddOrder]') , 'ExecIsQuotedIdentOn' )",
                     "select OBJECTPROPERTY ( object_id('[sales].[AddOrder]') , 'ExecIsAnsiNullsOn' )"}));
}

// A source the server will not give reaches the application's handler, and the viewer does not
// go on showing the object selected before.
void TestObjectViews::unreadableSourceReachesTheErrorHandler()
{
    failOn("sp_helptext '[sales].[AddOrder]'", 229, "EXECUTE permission denied on object 'sp_helptext'.");
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "dbo.GetCustomerOrders"));
    QVERIFY(!source().isEmpty());
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "sales.AddOrder"));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().contains("EXECUTE permission denied"));
    QCOMPARE(source(), QString());
    m_errors.clear();
}

// Rebuilding the tree deletes the selected node: the selection that takes its place is shown once
// the nodes and their entries are complete, not half-way.
void TestObjectViews::refreshUnderASelectedObject()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "dbo.GetCustomerOrders"));
    m_server.clearCalls();
    w.RefreshObjectTree();
    QCOMPARE(m_errors, QStringList());
    QTreeWidgetItem *current = w.tvSP->currentItem();
    QVERIFY(current);
    QCOMPARE(w.FTree->history().nodes().last(), current);
    if (ObjectTree::kindOf(current) == TreeNodeKind::Object)
        QVERIFY(!source().isEmpty());
}

void TestObjectViews::tableAndOtherTexts_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const char *db, TreeCategory category, const char *caption,
                        const char *text) {
        QTest::newRow(tag) << QString(db) << category << QString(caption) << QString(text);
    };
    row("view", "Sales", TreeCategory::Views, "sales.OpenOrders",
        "CREATE VIEW sales.OpenOrders\r\nAS\r\nSELECT OrderID, CustomerID FROM dbo.Orders WHERE Total = 0");
    row("default", "Sales", TreeCategory::Defaults, "sales.dfToday", "CREATE DEFAULT dfToday AS getdate()");
    row("rule", "HR", TreeCategory::Rules, "dbo.rlPositive", "CREATE RULE rlPositive AS @value > 0");
    row("domain", "HR", TreeCategory::Domains, "dbo.Wage",
        "EXEC sp_addtype N'Wage', N'money', N'null'\r\nEXEC sp_bindrule N'[dbo].[rlPositive]', N'[Wage]'\r\n"
        "EXEC sp_bindefault N'[dbo].[dfNone]', N'[Wage]'");
    row("hostile table", "HR", TreeCategory::Tables, "O'Brien.Odd]Name",
        "CREATE TABLE [O'Brien].[Odd]]Name]\r\n(\r\n[Col]]1]                            INT NOT NULL,\r\n"
        "[It's]                              VARCHAR(10),\r\nCONSTRAINT [CK ]]'x] CHECK ([Col]]1] > 0),\r\n"
        "CONSTRAINT [PK ]]'x] PRIMARY KEY CLUSTERED ( [Col]]1] )\r\n);");
}

void TestObjectViews::tableAndOtherTexts()
{
    QFETCH(QString, database);
    QFETCH(TreeCategory, category);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    open(database);
    QTreeWidgetItem *node = objectNode(category, caption);
    QVERIFY(node);
    m_window->tvSP->setCurrentItem(node);
    QCOMPARE(source(), text);
    QVERIFY(m_window->btnDrop->isVisible());
    QVERIFY(!m_window->btnProcExec->isVisible());
}

void TestObjectViews::categoryList()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(w.FTree->category(TreeCategory::Defaults));
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsCommon);
    QCOMPARE(w.lvCommon->topLevelItemCount(), 2);
    QCOMPARE(w.lvCommon->topLevelItem(1)->text(0), "dfToday");
    QCOMPARE(w.lvCommon->topLevelItem(1)->text(1), "sales");
    QCOMPARE(w.sbTotal->currentMessage(), " Total Items:2");
    QVERIFY(!w.lvCommon->topLevelItem(0)->icon(0).pixmap(16).isNull());
    QVERIFY(w.btnDrop->isVisible());

    // A double click selects the row's node.
    emit w.lvCommon->itemDoubleClicked(w.lvCommon->topLevelItem(1), 0);
    QCOMPARE(w.tvSP->currentItem(), objectNode(TreeCategory::Defaults, "sales.dfToday"));

    w.tvSP->setCurrentItem(w.FTree->category(TreeCategory::Functions));
    QCOMPARE(w.lvCommon->topLevelItemCount(), 3);
    open("HR", false);
    w.tvSP->setCurrentItem(w.FTree->root());
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsNone);
    w.tvSP->setCurrentItem(w.FTree->category(TreeCategory::Functions));
    QCOMPARE(w.lvCommon->topLevelItemCount(), 0);
    QCOMPARE(w.sbTotal->currentMessage(), " Total Items:0");
    w.tvSP->setCurrentItem(w.FTree->category(TreeCategory::Tables));
    QCOMPARE(w.lvCommon->topLevelItem(0)->text(1), QString()); // owners hidden
}

void TestObjectViews::indexAndStatistics()
{
    open("HR");
    TFrmReview &w = *m_window;
    w.mipStat->setChecked(true);
    QTreeWidgetItem *table = objectNode(TreeCategory::Tables, "O'Brien.Odd]Name");
    QTreeWidgetItem *index = subNode(table, TreeNodeKind::Indices, "IX ]'x");
    QVERIFY(index);
    w.tvSP->setCurrentItem(index);
    QCOMPARE(source(), "CREATE NONCLUSTERED INDEX [IX ]]'x] ON [O'Brien].[Odd]]Name] ( [It's]  );");
    QVERIFY(w.btnIdxRebuild->isVisible());
    QVERIFY(w.btnDrop->isVisible());

    QTreeWidgetItem *statistics = subNode(table, TreeNodeKind::Indices, "ST ]'x");
    w.tvSP->setCurrentItem(statistics);
    QCOMPARE(source(), "CREATE STATISTICS [ST ]]'x] ON [O'Brien].[Odd]]Name] ( [It's]  );");
    QVERIFY(!w.btnIdxRebuild->isVisible()); // statistics cannot be rebuilt
    QVERIFY(w.btnDrop->isVisible());
}

void TestObjectViews::triggerSwitch()
{
    open("Sales");
    TFrmReview &w = *m_window;
    QTreeWidgetItem *trigger =
        subNode(objectNode(TreeCategory::Tables, "dbo.Indices"), TreeNodeKind::Triggers, "trIndices_Check");
    m_server.clearCalls();
    w.tvSP->setCurrentItem(trigger);
    QCOMPARE(w.btnEnable->text(), "Make Enable");
    QVERIFY(w.btnEnable->isVisible());
    QVERIFY(
        source().startsWith("CREATE TRIGGER trIndices_Check ON dbo.Indices FOR INSERT, UPDATE\r\nAS\r\n"));
    QCOMPARE(
        m_server.callTexts(),
        (QStringList{"declare @id int set @id= object_id('[dbo].[trIndices_Check]') select OBJECTPROPERTY( "
                     "@id, 'ExecIsTriggerDisabled')",
                     "sp_helptext '[dbo].[trIndices_Check]'"}));
    m_server.clearCalls();
    w.btnEnable->click();
    QCOMPARE(m_server.callTexts().value(0), "ALTER TABLE [dbo].[Indices] ENABLE TRIGGER [trIndices_Check]");
    QCOMPARE(w.btnEnable->text(), "Make Disable");
    m_server.clearCalls();
    w.btnEnable->click();
    QCOMPARE(m_server.callTexts().value(0), "ALTER TABLE [dbo].[Indices] DISABLE TRIGGER [trIndices_Check]");
    QCOMPARE(w.btnEnable->text(), "Make Enable");
}

void TestObjectViews::dependencies()
{
    open("Sales");
    TFrmReview &w = *m_window;
    QTreeWidgetItem *view = objectNode(TreeCategory::Views, "dbo.vCustomerOrders");
    w.tvSP->setCurrentItem(subNode(view, TreeNodeKind::Dependences));
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsDep);
    QVERIFY(w.btnDeps->isVisible());
    QVERIFY(!w.btnDrop->isVisible());
    QCOMPARE(w.tvDeps->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w.tvDeps->topLevelItem(0);
    QCOMPARE(root->text(0), "dbo.vCustomerOrders");
    QVERIFY(!root->icon(0).pixmap(16).isNull());
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), "dbo.Customers");
    QCOMPARE(root->child(1)->text(0), "dbo.Orders");

    // Expanding a dependency reads what it uses in turn; Orders uses nothing.
    m_server.clearCalls();
    w.tvDeps->expandItem(root->child(1));
    QCOMPARE(m_server.callTexts().size(), 1);
    QCOMPARE(root->child(1)->childCount(), 0);

    // Up: the objects that use the view; none. Twice returns to Down with the same root.
    w.btnDeps->click();
    QCOMPARE(w.btnDeps->text(), "Up dependencies");
    QCOMPARE(w.tvDeps->topLevelItem(0)->childCount(), 0);
    w.btnDeps->click();
    QCOMPARE(w.btnDeps->text(), "Down dependencies");
    QCOMPARE(w.tvDeps->topLevelItem(0)->text(0), "dbo.vCustomerOrders");
    QCOMPARE(w.tvDeps->topLevelItem(0)->childCount(), 2);

    // A click on a dependency selects its node in the tree.
    emit w.tvDeps->itemClicked(w.tvDeps->topLevelItem(0)->child(1), 0);
    QCOMPARE(w.tvSP->currentItem(), objectNode(TreeCategory::Tables, "dbo.Orders"));

    // The objects that use Orders.
    w.tvSP->setCurrentItem(
        subNode(objectNode(TreeCategory::Tables, "dbo.Orders"), TreeNodeKind::Dependences));
    w.btnDeps->click();
    QStringList users;
    for (int i = 0; i < w.tvDeps->topLevelItem(0)->childCount(); ++i)
        users << w.tvDeps->topLevelItem(0)->child(i)->text(0);
    QCOMPARE(users, (QStringList{"dbo.vCustomerOrders", "dbo.GetCustomerOrders", "sales.AddOrder"}));
}

// The Relations node shows the table's diagram; leaving it frees the diagram, and zooming the
// pages draws it again larger.
void TestObjectViews::relationDiagram()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(subNode(objectNode(TreeCategory::Tables, "dbo.Orders"), TreeNodeKind::Relations));
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsRel);
    const auto views = w.tsRel->findChildren<TRelationView *>();
    QCOMPARE(views.size(), 1);
    QVERIFY(views.first()->Scheme());
    const int width = views.first()->Image->pixmap().width();
    QVERIFY(width > 0);
    w.ZoomIn1->trigger();
    w.ZoomIn1->trigger();
    QVERIFY(views.first()->Image->pixmap().width() > width);
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Tables, "dbo.Orders"));
    QVERIFY(w.tsRel->findChildren<TRelationView *>().isEmpty());
}

void TestObjectViews::domainUsage()
{
    open("Sales");
    TFrmReview &w = *m_window;
    w.tvSP->setCurrentItem(
        subNode(objectNode(TreeCategory::Domains, "dbo.Amount"), TreeNodeKind::Dependences));
    QTreeWidgetItem *root = w.tvDeps->topLevelItem(0);
    QCOMPARE(root->text(0), "dbo.Amount");
    QStringList uses;
    for (int i = 0; i < root->childCount(); ++i)
        uses << root->child(i)->text(0);
    QCOMPARE(uses, (QStringList{"dbo.Products(Price)", "dbo.OrderLines(UnitPrice)"}));
    QVERIFY(m_server.callTexts().contains(
        "select TABLE_NAME as tname, COLUMN_NAME as cname, TABLE_SCHEMA as owner "
        "from INFORMATION_SCHEMA.COLUMN_DOMAIN_USAGE where DOMAIN_NAME = 'Amount'"));
}

void TestObjectViews::zoom()
{
    open("Sales");
    TFrmReview &w = *m_window;
    const int size = w.PgCtrlObj->font().pointSize();
    QVERIFY(w.ZoomIn1->isEnabled());
    w.ZoomIn1->trigger();
    w.ZoomIn1->trigger();
    QCOMPARE(w.PgCtrlObj->font().pointSize(), size + 2);
    QCOMPARE(w.lvCommon->font().pointSize(), size + 2);
    w.ZoomOut1->trigger();
    QCOMPARE(w.PgCtrlObj->font().pointSize(), size + 1);
    QCOMPARE(w.PgCtrlObj->font().family(), "Courier New");
}

void TestObjectViews::dropAsksFirst_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("sent");
    const auto row = [](const char *tag, bool popup, TreeCategory category, const char *caption,
                        const char *question, const char *sent) {
        QTest::newRow(tag) << popup << category << QString(caption) << QString(question) << QString(sent);
    };
    row("toolbar", false, TreeCategory::Tables, "dbo.Orders", "Do you really want to drop <[dbo].[Orders]>?",
        "DROP TABLE [dbo].[Orders]");
    row("popup", true, TreeCategory::Procedures, "dbo.GetCustomerOrders",
        "Do you really want to drop <[dbo].[GetCustomerOrders]>?",
        "DROP PROCEDURE [dbo].[GetCustomerOrders]");
}

// No sends nothing; Yes sends the drop.
void TestObjectViews::dropAsksFirst()
{
    QFETCH(bool, popup);
    QFETCH(TreeCategory, category);
    QFETCH(QString, caption);
    QFETCH(QString, question);
    QFETCH(QString, sent);
    open("Sales");
    TFrmReview &w = *m_window;
    Boxes boxes;
    const auto drop = [&] {
        if (popup)
            w.mipDrop->trigger();
        else
            w.btnDrop->click();
    };
    QVERIFY(w.mipDrop->isEnabled());
    boxes.answer = QMessageBox::No;
    w.tvSP->setCurrentItem(objectNode(category, caption));
    m_server.clearCalls();
    drop();
    QCOMPARE(boxes.seen, QStringList{question});
    QCOMPARE(m_server.callTexts(), QStringList());
    boxes.answer = QMessageBox::Yes;
    drop();
    QCOMPARE(m_server.callTexts().value(0), sent);
}

void TestObjectViews::dropPaths_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("sub"); // TreeNodeKind of the node below the object, or -1 for the object
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("sent");
    const auto row = [](const char *tag, const char *db, TreeCategory category, const char *object, int sub,
                        const char *caption, const char *question, const QStringList &sent) {
        QTest::newRow(tag) << QString(db) << category << QString(object) << sub << QString(caption)
                           << QString(question) << sent;
    };
    const int none = -1;
    const int indices = int(TreeNodeKind::Indices);
    const int triggers = int(TreeNodeKind::Triggers);
    const QString odd = SqlTriggers.arg("[O''Brien].[Odd]]Name]");
    row("table of statement words", "HR", TreeCategory::Tables, "hr.T1 DROP TABLE x", none, "",
        "Do you really want to drop <[hr].[T1 DROP TABLE x]>?",
        {"DROP TABLE [hr].[T1 DROP TABLE x]", SqlUserTables});
    row("view", "Sales", TreeCategory::Views, "sales.OpenOrders", none, "",
        "Do you really want to drop <[sales].[OpenOrders]>?",
        {"DROP VIEW [sales].[OpenOrders]", SqlUserViews});
    row("domain by its bare name", "HR", TreeCategory::Domains, "hr.Remark", none, "",
        "Do you really want to drop <[hr].[Remark]>?",
        {"sp_droptype 'Remark'",
         "select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS"});
    row("rule", "HR", TreeCategory::Rules, "dbo.rlPositive", none, "",
        "Do you really want to drop <[dbo].[rlPositive]>?",
        {"DROP RULE [dbo].[rlPositive]", Objects + "o.type = 'R' and o.uid = u.uid"});
    row("trigger of another owner", "HR", TreeCategory::Tables, "O'Brien.Odd]Name", triggers, "tr]'x",
        "Do you really want to drop <[O'Brien].[tr]]'x]>?", {"DROP TRIGGER [O'Brien].[tr]]'x]", odd});
    row("index", "HR", TreeCategory::Tables, "O'Brien.Odd]Name", indices, "IX ]'x",
        "Do you really want to drop <[O'Brien].[Odd]]Name].[IX ]]'x]>?",
        {"DROP INDEX [O'Brien].[Odd]]Name].[IX ]]'x]"});
    row("statistics", "HR", TreeCategory::Tables, "O'Brien.Odd]Name", indices, "ST ]'x",
        "Do you really want to drop <[O'Brien].[Odd]]Name].[ST ]]'x]>?",
        {"DROP STATISTICS [O'Brien].[Odd]]Name].[ST ]]'x]"});
}

void TestObjectViews::dropPaths()
{
    QFETCH(QString, database);
    QFETCH(TreeCategory, category);
    QFETCH(QString, object);
    QFETCH(int, sub);
    QFETCH(QString, caption);
    QFETCH(QString, question);
    QFETCH(QStringList, sent);
    open(database);
    TFrmReview &w = *m_window;
    w.mipStat->setChecked(true);
    Boxes boxes;
    QTreeWidgetItem *node = objectNode(category, object);
    QVERIFY(node);
    if (sub >= 0)
        node = subNode(node, TreeNodeKind(sub), caption);
    QVERIFY(node);
    w.tvSP->setCurrentItem(node);
    m_server.clearCalls();
    w.btnDrop->click();
    QCOMPARE(boxes.seen, QStringList{question});
    const QStringList calls = m_server.callTexts();
    QCOMPARE(calls.mid(0, sent.size()), sent);
    // The parent is selected afterwards: the category, or the Indices or Triggers node.
    const TreeNodeKind selected = ObjectTree::kindOf(w.tvSP->currentItem());
    QCOMPARE(selected, sub >= 0 ? TreeNodeKind(sub) : TreeNodeKind::Category);
}

void TestObjectViews::dropFromCategoryList()
{
    open("Sales");
    TFrmReview &w = *m_window;
    Boxes boxes;
    w.tvSP->setCurrentItem(w.FTree->category(TreeCategory::Tables));
    w.lvCommon->topLevelItem(4)->setSelected(true); // Orders
    w.lvCommon->topLevelItem(0)->setSelected(true); // Customers
    m_server.clearCalls();
    w.btnDrop->click();
    QCOMPARE(boxes.seen, QStringList{"Do you want to drop selected objects?"});
    QCOMPARE(m_server.callTexts(),
             (QStringList{"DROP TABLE [dbo].[Customers]", "DROP TABLE [dbo].[Orders]", SqlUserTables}));
    QCOMPARE(w.PgCtrlObj->currentWidget(), w.tsCommon);
    QCOMPARE(w.lvCommon->topLevelItemCount(), 6);
}

void TestObjectViews::failingDropShowsTheError()
{
    failOn("DROP VIEW [dbo].[vCustomerOrders]", 3729,
           "Cannot DROP VIEW 'vCustomerOrders' because it is being referenced by object 'x'.");
    open("Sales");
    TFrmReview &w = *m_window;
    Boxes boxes;
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Views, "dbo.vCustomerOrders"));
    m_server.clearCalls();
    w.btnDrop->click();
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY(boxes.seen.at(1).startsWith("error:"));
    // The category is refilled all the same, and the view is still in it.
    QCOMPARE(m_server.callTexts(), (QStringList{"DROP VIEW [dbo].[vCustomerOrders]", SqlUserViews}));
    QVERIFY(objectNode(TreeCategory::Views, "dbo.vCustomerOrders"));
}

void TestObjectViews::rebuildIndex_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *tag, const char *db, const char *table, const char *index,
                        const char *sent, const char *message) {
        QTest::newRow(tag) << QString(db) << QString(table) << QString(index) << QString(sent)
                           << QString(message);
    };
    row("owner-qualified table", "Sales", "dbo.Orders", "IX_Orders_CustomerID",
        "DBCC DBREINDEX  ( '[dbo].[Orders]' , [IX_Orders_CustomerID] )",
        "Index [IX_Orders_CustomerID] for table [dbo.Orders]  is being rebuilt");
    row("quote and bracket", "HR", "O'Brien.Odd]Name", "IX ]'x",
        "DBCC DBREINDEX  ( '[O''Brien].[Odd]]Name]' , [IX ]]'x] )",
        "Index [IX ]'x] for table [O'Brien.Odd]Name]  is being rebuilt");
}

void TestObjectViews::rebuildIndex()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(QString, sent);
    QFETCH(QString, message);
    open(database);
    TFrmReview &w = *m_window;
    Boxes boxes;
    QTreeWidgetItem *node = subNode(objectNode(TreeCategory::Tables, table), TreeNodeKind::Indices, index);
    w.tvSP->setCurrentItem(node);
    m_server.clearCalls();
    w.btnIdxRebuild->click();
    QCOMPARE(m_server.callTexts().value(0), sent);
    QCOMPARE(boxes.seen, QStringList{message});
    QVERIFY(w.btnIdxRebuild->isVisible()); // the index view is shown again
}

void TestObjectViews::failingRebuildSaysError()
{
    failOn("DBCC DBREINDEX  ( '[dbo].[Orders]' , [IX_Orders_CustomerID] )", 1105,
           "Could not allocate space for object 'Orders' in database 'Sales'.");
    open("Sales");
    TFrmReview &w = *m_window;
    Boxes boxes;
    w.tvSP->setCurrentItem(subNode(objectNode(TreeCategory::Tables, "dbo.Orders"), TreeNodeKind::Indices,
                                   "IX_Orders_CustomerID"));
    w.btnIdxRebuild->click();
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.first().startsWith("Error:"));
    QVERIFY(boxes.seen.first().contains("Could not allocate space"));
    QCOMPARE(source(), "CREATE NONCLUSTERED INDEX IX_Orders_CustomerID ON [dbo].[Orders] ( CustomerID  );");
}

void TestObjectViews::popupItemsPassTheEntrysName()
{
    open("Sales", false);
    TFrmReview &w = *m_window;
    QStringList opened;
    w.SetToolEntry(w.mipExecute, [&](const QString &name) { opened << name; });
    w.SetToolEntry(w.Property1, [&](const QString &name) { opened << name; });
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Procedures, "AddOrder"));
    w.mipExecuteClick();
    w.Property1Click();
    QCOMPARE(opened, (QStringList{"[sales].[AddOrder]", "[sales].[AddOrder]"}));

    // The text reads back as the entry's owner and name, whatever they hold.
    open("HR", false);
    opened.clear();
    w.tvSP->setCurrentItem(objectNode(TreeCategory::Tables, "Odd]Name"));
    w.Property1Click();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(opened, QStringList{"[O'Brien].[Odd]]Name]"});
    QCOMPARE(db::ObjectName::parse(opened.first()), db::ObjectName("O'Brien", "Odd]Name"));
}

// Tables whose names look bracketed or have blanks around them are other tables than Orders:
// what is sent about them names them as the server keeps them.
void TestObjectViews::namesAsTheServerKeepsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("sent");
    QTest::newRow("bracketed-looking") << "[Orders]"
                                       << "Do you really want to drop <[dbo].[[Orders]]]>?"
                                       << "DROP TABLE [dbo].[[Orders]]]";
    QTest::newRow("blanks around") << " Orders "
                                   << "Do you really want to drop <[dbo].[ Orders ]>?"
                                   << "DROP TABLE [dbo].[ Orders ]";
}

void TestObjectViews::namesAsTheServerKeepsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, question);
    QFETCH(QString, sent);
    auto catalog = std::make_shared<Standin::SampleCatalog>(Standin::SampleCatalog::builtIn());
    Standin::SampleDatabase &sales =
        *std::find_if(catalog->databases.begin(), catalog->databases.end(),
                      [](const Standin::SampleDatabase &d) { return d.name == "Sales"; });
    int id = 0;
    for (const Standin::SampleObject &o : sales.objects)
        id = std::max(id, o.id);
    for (const QString &odd : {QStringLiteral("[Orders]"), QStringLiteral(" Orders ")}) {
        Standin::SampleObject table;
        table.id = ++id;
        table.name = odd;
        table.owner = QStringLiteral("dbo");
        table.xtype = QStringLiteral("U");
        Standin::SampleColumn column;
        column.name = QStringLiteral("x");
        column.type = QStringLiteral("int");
        table.columns << column;
        sales.objects << table;
    }
    sales.buildIndex();
    m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000, catalog));
    open("Sales");
    TFrmReview &w = *m_window;
    QTreeWidgetItem *tables = w.FTree->category(TreeCategory::Tables);
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < tables->childCount() && !node; ++i) {
        if (w.FObjects->FindByNode(tables->child(i))->ObjName == db::ObjectName("dbo", name))
            node = tables->child(i);
    }
    QVERIFY(node);
    w.tvSP->setCurrentItem(node);

    // The popup's Property passes a text that reads back as the same owner and name.
    QStringList opened;
    w.SetToolEntry(w.Property1, [&](const QString &text) { opened << text; });
    w.Property1Click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(db::ObjectName::parse(opened.first()), db::ObjectName("dbo", name));

    Boxes boxes;
    m_server.clearCalls();
    w.btnDrop->click();
    QCOMPARE(boxes.seen, QStringList{question});
    QCOMPARE(m_server.callTexts().value(0), sent);
}

BRONTAL_TEST_MAIN(TestObjectViews)
#include "tst_object_views.moc"
