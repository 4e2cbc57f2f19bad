// The object tree filled from the sample server through the driver: the statements it sends,
// the nodes and catalogue entries it makes, expansion, dispatch, popup and history.
#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/catalog/CatalogSql.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/tree/ObjectTree.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using Standin::ServerVersion;

Q_DECLARE_METATYPE(Standin::ServerVersion)
Q_DECLARE_METATYPE(TreeCategory)
Q_DECLARE_METATYPE(TreeNodeKind)
Q_DECLARE_METATYPE(TreeTarget)

namespace
{

const QString SqlProcedures = Objects + QStringLiteral("o.type = 'P' and o.uid = u.uid");
const QString SqlDefaults = Objects + QStringLiteral(" o.type = 'D' and o.parent_obj = 0 and o.uid = u.uid");
const QString SqlDomains =
    QStringLiteral("select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS");
const QString SqlRules = Objects + QStringLiteral("o.type = 'R' and o.uid = u.uid");
const QString SqlSystemViews = Objects + QStringLiteral("o.type = 'V' and o.uid = u.uid and o.status < 0");
const QString SqlFunctions = QStringLiteral(
    "select o.name as name, u.name as owner from sysobjects  o (nolock) , sysusers u (nolock) where o.uid = "
    "u.uid and (o.type = 'FN' or o.type='TF' or o.type='IF')");
const QString SqlIndexesWithStats = QStringLiteral("select si.name as name, case  when ((si.status & 32) > "
                                                   "0) or ((si.status & 8388608) > 0) then 1 else 0 end "
                                                   "as isstat from sysindexes si left join sysobjects so on "
                                                   "so.id = si.id where  si.indid > 0 and  si.indid < "
                                                   "255 and so.id = OBJECT_ID('%1')");
const QString SqlIndexesWithoutStats =
    QStringLiteral("select si.name as name, case  when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) "
                   "then 1 else 0 end "
                   "as isstat from sysindexes si left join sysobjects so on so.id = si.id where  si.indid > "
                   "0 and  si.indid < "
                   "255 and so.id =OBJECT_ID('%1')  and((si.status & 8388608)=0) and ((si.status & 32) = 0)");

// Every object node as "Category/caption", in tree order.
QStringList objectNodes(const ObjectTree &tree)
{
    QStringList list;
    for (const TreeCategoryInfo &info : treeCategories()) {
        QTreeWidgetItem *category = tree.category(info.category);
        for (int i = 0; i < category->childCount(); ++i)
            list << info.caption + QLatin1Char('/') + category->child(i)->text(0);
    }
    return list;
}

} // namespace

class TestObjectTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refresh_data();
    void refresh();
    void entriesKeepOwnersWhenCaptionsDropThem();
    void expansion_data();
    void expansion();
    void dispatchByRole_data();
    void dispatchByRole();
    void popupForObjectsOnly();
    void historyOverTheTree();
    void refreshForgetsDeletedNodes();
    void refillOfOneCategory();
    void goToTableNode();
    void failedQueryKeepsEarlierCategories();

private:
    Standin::Server m_server;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<QTreeWidget> m_widget;
    std::unique_ptr<TMSObjects> m_objects;
    TAppOpts m_opts;
    std::unique_ptr<ObjectTree> m_tree;
    std::unique_ptr<QAction> m_showSystemTables;
    std::unique_ptr<QAction> m_showStatistics;

    void connectTo(ServerVersion version, const QString &database = QStringLiteral("Sales"));
    QTreeWidgetItem *objectNode(TreeCategory category, const QString &caption) const;
    QTreeWidgetItem *subNode(QTreeWidgetItem *object, TreeNodeKind kind) const;
};

void TestObjectTree::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

void TestObjectTree::init()
{
    m_opts = TAppOpts();
    m_opts.ShowOwner = true;
    m_widget = std::make_unique<QTreeWidget>();
    m_objects = std::make_unique<TMSObjects>();
    m_tree = std::make_unique<ObjectTree>(m_widget.get(), m_objects.get(), &m_opts);
    m_showSystemTables = std::make_unique<QAction>(QStringLiteral("Show System Tables"));
    m_showSystemTables->setCheckable(true);
    m_showStatistics = std::make_unique<QAction>(QStringLiteral("Show Statistics"));
    m_showStatistics->setCheckable(true);
    m_tree->setCheckMarks(m_showSystemTables.get(), m_showStatistics.get());
}

void TestObjectTree::cleanup()
{
    m_tree.reset();
    m_widget.reset();
    m_connection.reset();
}

void TestObjectTree::connectTo(ServerVersion version, const QString &database)
{
    m_server.setScenario(Standin::SampleServer::scenario(version));
    m_connection = std::make_unique<db::Connection>();
    m_connection->open(QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;"
                                      "User ID=sa;Password=brontal")
                           .arg(m_server.port())
                           .arg(database));
    m_tree->setConnection(m_connection.get());
    m_server.clearCalls();
}

QTreeWidgetItem *TestObjectTree::objectNode(TreeCategory category, const QString &caption) const
{
    QTreeWidgetItem *parent = m_tree->category(category);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == caption)
            return parent->child(i);
    }
    return nullptr;
}

QTreeWidgetItem *TestObjectTree::subNode(QTreeWidgetItem *object, TreeNodeKind kind) const
{
    for (int i = 0; object && i < object->childCount(); ++i) {
        if (ObjectTree::kindOf(object->child(i)) == kind)
            return object->child(i);
    }
    return nullptr;
}

void TestObjectTree::refresh_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<bool>("showOwner");
    QTest::addColumn<bool>("avoidDtProc");
    QTest::addColumn<bool>("systemTables");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("nodes");
    const auto row = [](const char *tag, const ServerVersion &version, const bool &showOwner,
                        const bool &avoidDtProc, const bool &systemTables, const QStringList &statements,
                        const QStringList &nodes) {
        QTest::newRow(tag) << version << showOwner << avoidDtProc << systemTables << statements << nodes;
    };

    // clang-format off
    row("2000, owners shown", ServerVersion::Sql2000, true, false, false, QStringList{SqlProcedures, SqlDefaults,  SqlUserTables, SqlDomains, SqlRules,      SqlUserViews, SqlFunctions}, QStringList{"Procedures/dbo.dt_getpropertiesbyid", "Procedures/dbo.dt_verstamp006", "Procedures/dbo.dtsLoadOrders", "Procedures/dbo.GetCustomerOrders", "Procedures/sales.AddOrder", "Defaults/dbo.dfZero", "Defaults/sales.dfToday", "Tables/dbo.Customers", "Tables/sales.Customers", "Tables/dbo.Indices", "Tables/dbo.OrderLines", "Tables/dbo.Orders", "Tables/dbo.Products", "Domains/dbo.Phone", "Domains/dbo.Amount", "Rules/dbo.rlNotNegative", "Views/dbo.vCustomerOrders", "Views/sales.OpenOrders", "Functions/dbo.fnCustomerOrders", "Functions/dbo.fnOrderTotal", "Functions/sales.fnTopProducts"});
    row("7.0, no owners, no dt_ procedures, system tables", ServerVersion::Sql70, false, true, true, QStringList{SqlProcedures + " and o.name not like 'dt[_]%'", SqlDefaults, SqlUserTables, SqlSystemTables, SqlDomains, SqlRules, SqlUserViews, SqlSystemViews, SqlFunctions}, QStringList{"Procedures/dtsLoadOrders", "Procedures/GetCustomerOrders", "Procedures/AddOrder", "Defaults/dfZero", "Defaults/dfToday", "Tables/Customers", "Tables/Customers", "Tables/Indices", "Tables/OrderLines", "Tables/Orders", "Tables/Products", "Tables/syscolumns", "Tables/syscomments", "Tables/sysdepends", "Tables/sysindexes", "Tables/sysobjects", "Tables/systypes", "Tables/sysusers", "Domains/Phone", "Domains/Amount", "Rules/rlNotNegative", "Views/vCustomerOrders", "Views/OpenOrders", "Views/sysconstraints", "Views/syssegments"});
    // clang-format on
}

void TestObjectTree::refresh()
{
    QFETCH(ServerVersion, version);
    QFETCH(bool, showOwner);
    QFETCH(bool, avoidDtProc);
    QFETCH(bool, systemTables);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, nodes);

    connectTo(version);
    m_opts.ShowOwner = showOwner;
    m_opts.AvoidDtProc = avoidDtProc;
    m_showSystemTables->setChecked(systemTables);
    m_tree->RefreshObjectTree();

    QCOMPARE(m_server.callTexts(), statements);
    QCOMPARE(objectNodes(*m_tree), nodes);

    // One catalogue entry per object node, in fill order, each pointing at its node.
    QCOMPARE(m_objects->Count(), nodes.size());
    int index = 0;
    for (const TreeCategoryInfo &info : treeCategories()) {
        QTreeWidgetItem *category = m_tree->category(info.category);
        for (int i = 0; i < category->childCount(); ++i, ++index) {
            TMSObject *entry = m_objects->GetItem(index);
            QCOMPARE(entry->Node, category->child(i));
            QCOMPARE(m_objects->FindByNode(category->child(i)), entry);
            QCOMPARE(entry->Node->text(0),
                     showOwner ? entry->Owner() + QLatin1Char('.') + entry->Name() : entry->Name());
        }
    }
}

void TestObjectTree::entriesKeepOwnersWhenCaptionsDropThem()
{
    connectTo(ServerVersion::Sql2000);
    m_opts.ShowOwner = false;
    m_tree->RefreshObjectTree();
    const TMSObject *view =
        m_objects->FindByNode(objectNode(TreeCategory::Views, QStringLiteral("OpenOrders")));
    QCOMPARE(view->Owner(), QStringLiteral("sales"));
    QCOMPARE(view->Kind, TMSObjKind::View);
    const TMSObject *table = m_objects->FindByNode(m_tree->category(TreeCategory::Tables)->child(1));
    QCOMPARE(table->GetFullName(), QStringLiteral("sales.Customers"));

    // Its indexes are asked for under its owner.
    m_server.clearCalls();
    m_widget->expandItem(subNode(view->Node, TreeNodeKind::Indices));
    QCOMPARE(m_server.callTexts(), QStringList{SqlIndexesWithoutStats.arg("[sales].[OpenOrders]")});
}

void TestObjectTree::expansion_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<QString>("object");
    QTest::addColumn<TreeNodeKind>("kind");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("children");
    const auto row = [](const char *tag, const ServerVersion &version, const TreeCategory &category,
                        const QString &object, const TreeNodeKind &kind, const bool &statistics,
                        const QString &statement, const QStringList &children) {
        QTest::newRow(tag) << version << category << object << kind << statistics << statement << children;
    };

    const auto tables = TreeCategory::Tables;
    // clang-format off
    row("indexes", ServerVersion::Sql2000, tables, "dbo.Customers", TreeNodeKind::Indices, false, SqlIndexesWithoutStats.arg("[dbo].[Customers]"), QStringList{"PK_Customers:0", "IX_Customers_City:0"});
    row("indexes and statistics", ServerVersion::Sql2000, tables, "dbo.Customers", TreeNodeKind::Indices, true, SqlIndexesWithStats.arg("[dbo].[Customers]"), QStringList{"PK_Customers:0", "IX_Customers_City:0", "_WA_Sys_Country_1D7B6025:1"});
    row("statistics on 7.0", ServerVersion::Sql70, tables, "dbo.Products", TreeNodeKind::Indices, true, SqlIndexesWithStats.arg("[dbo].[Products]"), QStringList{"PK_Products:0", "UQ_Products_Title:0", "ST_Products_Price:1"});
    row("triggers", ServerVersion::Sql70, tables, "dbo.Orders", TreeNodeKind::Triggers, false, SqlTriggers.arg("[dbo].[Orders]"), QStringList{"trOrders_Insert:0", "trOrders_Delete:0"});
    row("indexes of a table named Indices", ServerVersion::Sql2000, tables, "dbo.Indices", TreeNodeKind::Indices, false, SqlIndexesWithoutStats.arg("[dbo].[Indices]"), QStringList{"PK_Indices:0"});
    row("triggers of a table named Indices", ServerVersion::Sql2000, tables, "dbo.Indices", TreeNodeKind::Triggers, false, SqlTriggers.arg("[dbo].[Indices]"), QStringList{"trIndices_Check:0"});
    row("view without indexes", ServerVersion::Sql2000, TreeCategory::Views, "dbo.vCustomerOrders", TreeNodeKind::Indices, false, SqlIndexesWithoutStats.arg("[dbo].[vCustomerOrders]"), QStringList{});
    // clang-format on
}

void TestObjectTree::expansion()
{
    QFETCH(ServerVersion, version);
    QFETCH(TreeCategory, category);
    QFETCH(QString, object);
    QFETCH(TreeNodeKind, kind);
    QFETCH(bool, statistics);
    QFETCH(QString, statement);
    QFETCH(QStringList, children);

    connectTo(version);
    m_tree->RefreshObjectTree();
    m_showStatistics->setChecked(statistics);
    QTreeWidgetItem *node = subNode(objectNode(category, object), kind);
    QVERIFY(node);
    QCOMPARE(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Each expansion reads the list again and replaces the children.
    for (int round = 0; round < 2; ++round) {
        m_server.clearCalls();
        m_widget->collapseItem(node);
        m_widget->expandItem(node);
        QCOMPARE(m_server.callTexts(), QStringList{statement});
        QStringList got;
        for (int i = 0; i < node->childCount(); ++i) {
            got << node->child(i)->text(0) + QLatin1Char(':') +
                       QString::number(ObjectTree::dataOf(node->child(i)));
            QCOMPARE(ObjectTree::kindOf(node->child(i)),
                     kind == TreeNodeKind::Indices ? TreeNodeKind::Index : TreeNodeKind::Trigger);
        }
        QCOMPARE(got, children);
    }
}

void TestObjectTree::dispatchByRole_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<TreeTarget>("target");
    const auto row = [](const char *tag, const QString &path, const TreeTarget &target) {
        QTest::newRow(tag) << path << target;
    };
    // clang-format off
    row("root", "", TreeTarget::None);
    row("category", "Tables", TreeTarget::CategoryList);
    row("table named Indices", "Tables/dbo.Indices", TreeTarget::Table);
    row("its Indices node", "Tables/dbo.Indices/Indices", TreeTarget::None);
    row("its index", "Tables/dbo.Indices/Indices/PK_Indices", TreeTarget::Index);
    row("its Triggers node", "Tables/dbo.Indices/Triggers", TreeTarget::None);
    row("its trigger", "Tables/dbo.Indices/Triggers/trIndices_Check", TreeTarget::Trigger);
    row("its relations", "Tables/dbo.Indices/Relations", TreeTarget::Relations);
    row("procedure dependences", "Procedures/sales.AddOrder/Dependences", TreeTarget::Dependences);
    row("procedure", "Procedures/sales.AddOrder", TreeTarget::Procedure);
    row("function", "Functions/dbo.fnOrderTotal", TreeTarget::Procedure);
    row("default", "Defaults/dbo.dfZero", TreeTarget::Default);
    row("domain", "Domains/dbo.Phone", TreeTarget::Domain);
    row("rule", "Rules/dbo.rlNotNegative", TreeTarget::Rule);
    row("view", "Views/sales.OpenOrders", TreeTarget::View);
    // clang-format on
}

void TestObjectTree::dispatchByRole()
{
    QFETCH(QString, path);
    QFETCH(TreeTarget, target);
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    QTreeWidgetItem *node = m_tree->root();
    for (const QString &caption : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (treeNodeExpandable(ObjectTree::kindOf(node)))
            m_widget->expandItem(node);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
            if (node->child(i)->text(0) == caption)
                next = node->child(i);
        }
        QVERIFY2(next, qPrintable(caption));
        node = next;
    }
    QSignalSpy selected(m_tree.get(), &ObjectTree::nodeSelected);
    QSignalSpy changing(m_tree.get(), &ObjectTree::tvSPChanging);
    m_widget->setCurrentItem(m_tree->category(TreeCategory::Rules)); // something else first
    selected.clear();
    changing.clear();
    m_widget->setCurrentItem(node);
    QCOMPARE(changing.size(), 1);
    QCOMPARE(changing.at(0).at(0).value<QTreeWidgetItem *>(), m_tree->category(TreeCategory::Rules));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).value<TreeTarget>(), target);
    QCOMPARE(selected.at(0).at(1).value<QTreeWidgetItem *>(), node);
    QCOMPARE(m_tree->history().current(), node);
}

void TestObjectTree::popupForObjectsOnly()
{
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    QMenu menu;
    TreePopupActions actions;
    QList<QAction *> all;
    for (QAction **slot : {&actions.viewData, &actions.execute, &actions.executeScript, &actions.insertScript,
                           &actions.updateScript, &actions.deleteScript, &actions.drop, &actions.property}) {
        *slot = menu.addAction(QStringLiteral("item"));
        all << *slot;
    }
    m_tree->setPopupMenu(&menu, actions);
    m_widget->resize(400, 900);
    m_widget->show();
    m_widget->expandAll();

    const auto rightClick = [this](QTreeWidgetItem *node) {
        m_widget->scrollToItem(node);
        m_tree->tvSPMouseDown(m_widget->visualItemRect(node).center());
        QCOMPARE(m_widget->currentItem(), node);
    };
    const auto visible = [&all] {
        QList<bool> list;
        for (QAction *a : all)
            list << a->isVisible();
        return list;
    };

    rightClick(objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders")));
    QVERIFY(menu.isVisible());
    QCOMPARE(visible(), QList<bool>({true, false, false, true, true, true, true, true}));
    menu.hide();

    rightClick(objectNode(TreeCategory::Procedures, QStringLiteral("sales.AddOrder")));
    QVERIFY(menu.isVisible());
    QCOMPARE(visible(), QList<bool>({false, true, true, false, false, false, true, true}));
    menu.hide();

    rightClick(objectNode(TreeCategory::Views, QStringLiteral("dbo.vCustomerOrders")));
    QCOMPARE(visible(), QList<bool>({true, false, false, true, true, true, true, true}));
    menu.hide();

    for (QTreeWidgetItem *node :
         {objectNode(TreeCategory::Functions, QStringLiteral("dbo.fnOrderTotal")),
          subNode(objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders")), TreeNodeKind::Triggers)
              ->child(0),
          subNode(objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders")), TreeNodeKind::Relations),
          m_tree->category(TreeCategory::Tables)}) {
        rightClick(node);
        QVERIFY2(!menu.isVisible(), qPrintable(node->text(0)));
    }
}

void TestObjectTree::historyOverTheTree()
{
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    QTreeWidgetItem *a = objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders"));
    QTreeWidgetItem *b = objectNode(TreeCategory::Views, QStringLiteral("sales.OpenOrders"));
    QTreeWidgetItem *c = objectNode(TreeCategory::Rules, QStringLiteral("dbo.rlNotNegative"));
    for (QTreeWidgetItem *node : {a, b, c})
        m_widget->setCurrentItem(node);
    QCOMPARE(m_tree->history().nodes(), QList<QTreeWidgetItem *>({m_tree->root(), a, b, c}));

    QSignalSpy selected(m_tree.get(), &ObjectTree::nodeSelected);
    m_tree->NavigateTree(-1);
    m_tree->NavigateTree(-1);
    QCOMPARE(m_widget->currentItem(), a);
    QCOMPARE(selected.size(), 2); // shown, not recorded again
    QCOMPARE(m_tree->history().nodes().size(), 4);
    m_tree->NavigateTree(1);
    QCOMPARE(m_widget->currentItem(), b);

    // A new selection after going back is appended; forward then has nowhere to go.
    m_widget->setCurrentItem(m_tree->root());
    QCOMPARE(m_tree->history().nodes().last(), m_tree->root());
    m_tree->NavigateTree(1);
    QCOMPARE(m_widget->currentItem(), m_tree->root());
    m_tree->NavigateTree(-1);
    QCOMPARE(m_widget->currentItem(), c);
}

void TestObjectTree::refreshForgetsDeletedNodes()
{
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    QTreeWidgetItem *tables = m_tree->category(TreeCategory::Tables);
    m_widget->setCurrentItem(tables);
    m_widget->setCurrentItem(objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders")));
    QTreeWidgetItem *indexes =
        subNode(objectNode(TreeCategory::Tables, QStringLiteral("dbo.Orders")), TreeNodeKind::Indices);
    m_widget->expandItem(indexes);
    m_widget->setCurrentItem(indexes->child(0));

    m_tree->RefreshObjectTree();
    // Only nodes that still exist are left, and going back lands on them.
    for (QTreeWidgetItem *node : m_tree->history().nodes()) {
        const TreeNodeKind kind = ObjectTree::kindOf(node);
        QVERIFY(kind == TreeNodeKind::Root || kind == TreeNodeKind::Category ||
                node->treeWidget() == m_widget.get());
    }
    QVERIFY(m_tree->history().nodes().contains(tables));
    for (int i = 0; i < NavHistory::MaxLength; ++i)
        m_tree->NavigateTree(-1);
    QCOMPARE(m_widget->currentItem(), m_tree->root());
}

void TestObjectTree::refillOfOneCategory()
{
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    const int count = m_objects->Count();
    m_server.clearCalls();
    m_tree->FillTablesNode();
    QCOMPARE(m_server.callTexts(), QStringList{SqlUserTables});
    QCOMPARE(m_objects->Count(), count);
    // Every entry refers to a node of the tree: the old table entries went with their nodes.
    QTreeWidgetItem *tables = m_tree->category(TreeCategory::Tables);
    int tableEntries = 0;
    for (int i = 0; i < m_objects->Count(); ++i) {
        const TMSObject *entry = m_objects->GetItem(i);
        QCOMPARE(entry->Node->treeWidget(), m_widget.get());
        if (entry->Kind == TMSObjKind::Table) {
            QCOMPARE(entry->Node->parent(), tables);
            ++tableEntries;
        }
    }
    QCOMPARE(tableEntries, tables->childCount());
}

void TestObjectTree::goToTableNode()
{
    connectTo(ServerVersion::Sql2000);
    m_tree->RefreshObjectTree();
    QVERIFY(m_tree->GoToTableNode({"sales", "Customers"}));
    QCOMPARE(m_widget->currentItem(), m_tree->category(TreeCategory::Tables)->child(1));
    QVERIFY(!m_tree->GoToTableNode({"", "Customers"}));          // a table has its owner
    QVERIFY(!m_tree->GoToTableNode({"dbo", "vCustomerOrders"})); // a view, not a table
    QCOMPARE(m_widget->currentItem(), m_tree->category(TreeCategory::Tables)->child(1));

    // The node keeps its owner and name when the caption drops the owner.
    m_opts.ShowOwner = false;
    m_tree->RefreshObjectTree();
    m_widget->setCurrentItem(m_tree->root());
    QVERIFY(m_tree->GoToTableNode({"sales", "Customers"}));
    QCOMPARE(m_widget->currentItem()->text(0), QStringLiteral("Customers"));
    QCOMPARE(ObjectTree::nameOf(m_widget->currentItem()), db::ObjectName("sales", "Customers"));
}

void TestObjectTree::failedQueryKeepsEarlierCategories()
{
    connectTo(ServerVersion::Sql2000);
    Standin::Scenario scenario = Standin::SampleServer::scenario(ServerVersion::Sql2000);
    Standin::RuleSet failing;
    failing.add(Standin::Rule::exact(SqlRules).reply(
        Standin::Reply().error(208, "Invalid object name 'sysobjects'.")));
    scenario.prepend(failing);
    m_server.setScenario(scenario);
    QVERIFY_THROWS_EXCEPTION(db::DbException, m_tree->RefreshObjectTree());
    QVERIFY(m_widget->updatesEnabled());
    QCOMPARE(m_tree->category(TreeCategory::Domains)->childCount(), 2);
    QCOMPARE(m_tree->category(TreeCategory::Rules)->childCount(), 0);
    QCOMPARE(m_tree->category(TreeCategory::Views)->childCount(), 0);
    QCOMPARE(m_objects->Count(), 5 + 2 + 6 + 2);
}

BRONTAL_TEST_MAIN(TestObjectTree)
#include "tst_object_tree.moc"
