// The object tree's rules without a server: type codes, dispatch, popup and history.
#include "tests/TestGuard.h"
#include "workbench/catalog/ObjectTypes.h"
#include "workbench/tree/NavHistory.h"
#include "workbench/tree/ObjectTreeRules.h"

#include <QTest>
#include <QTreeWidgetItem>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(TreeNodeKind)
Q_DECLARE_METATYPE(TreeCategory)
Q_DECLARE_METATYPE(TreeTarget)

class TestTreeRules : public QObject
{
    Q_OBJECT

private slots:
    void typeCodes_data();
    void typeCodes();
    void dispatch_data();
    void dispatch();
    void popup_data();
    void popup();
    void categoriesInChildOrder();
    void viewData_data();
    void viewData();
    void historyBackAndForward();
    void historyDropsOldest();
    void historyAppendsAfterBack();
    void historyForgetsDeletedNodes();

private:
    // Stand-ins for tree nodes; the history never looks inside them.
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_items;
    QTreeWidgetItem *node(int i);
};

QTreeWidgetItem *TestTreeRules::node(int i)
{
    while (int(m_items.size()) <= i)
        m_items.push_back(std::make_unique<QTreeWidgetItem>(QStringList{QString::number(m_items.size())}));
    return m_items.at(i).get();
}

void TestTreeRules::typeCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    const auto row = [](const char *tag, const QString &code, const QString &description) {
        QTest::newRow(tag) << code << description;
    };
    // clang-format off
    row("C", "C", "CHECK constraint");
    row("D", "D", "Default or DEFAULT constraint");
    row("F", "F", "FOREIGN KEY constraint");
    row("L", "L", "Log");
    row("FN", "FN", "Scalar function");
    row("IF", "IF", "Inlined table-function");
    row("P", "P", "Stored procedure");
    row("K", "K", "PRIMARY KEY constraint");
    row("RF", "RF", "Replication filter stored procedure");
    row("S", "S", "System table");
    row("TF", "TF", "Table function");
    row("TR", "TR", "Trigger");
    row("U", "U", "User table");
    row("UQ", "UQ", "UNIQUE constraint");
    row("V", "V", "View");
    row("X", "X", "Extended stored procedure");
    row("R", "R", "Rule");
    row("padded char(2)", "U ", "User table");
    row("blanks both sides", "  TR  ", "Trigger");
    row("primary key as sysobjects spells it", "PK", "PRIMARY KEY constraint");
    row("lower case", "u", "N/A");
    row("unknown", "ZZ", "N/A");
    row("empty", "", "N/A");
    // clang-format on
}

void TestTreeRules::typeCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QCOMPARE(XTypeToDescription(code), description);
}

void TestTreeRules::dispatch_data()
{
    using K = TreeNodeKind;
    using C = TreeCategory;
    using T = TreeTarget;
    QTest::addColumn<TreeNodeKind>("kind");
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<TreeTarget>("target");
    QTest::newRow("root") << K::Root << C::Procedures << T::None;
    QTest::newRow("category") << K::Category << C::Tables << T::CategoryList;
    QTest::newRow("procedure") << K::Object << C::Procedures << T::Procedure;
    QTest::newRow("function") << K::Object << C::Functions << T::Procedure;
    QTest::newRow("table") << K::Object << C::Tables << T::Table;
    QTest::newRow("default") << K::Object << C::Defaults << T::Default;
    QTest::newRow("domain") << K::Object << C::Domains << T::Domain;
    QTest::newRow("rule") << K::Object << C::Rules << T::Rule;
    QTest::newRow("view") << K::Object << C::Views << T::View;
    QTest::newRow("indices node") << K::Indices << C::Tables << T::None;
    QTest::newRow("triggers node") << K::Triggers << C::Tables << T::None;
    QTest::newRow("index") << K::Index << C::Views << T::Index;
    QTest::newRow("trigger") << K::Trigger << C::Tables << T::Trigger;
    QTest::newRow("relations") << K::Relations << C::Tables << T::Relations;
    QTest::newRow("dependences") << K::Dependences << C::Rules << T::Dependences;
}

void TestTreeRules::dispatch()
{
    QFETCH(TreeNodeKind, kind);
    QFETCH(TreeCategory, category);
    QFETCH(TreeTarget, target);
    QCOMPARE(treeTarget(kind, category), target);
}

void TestTreeRules::popup_data()
{
    QTest::addColumn<TreeCategory>("category");
    QTest::addColumn<int>("dataValue");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("viewData");
    QTest::addColumn<bool>("execute");
    QTest::newRow("procedure") << TreeCategory::Procedures << ObjectDataPopup << true << false << true;
    QTest::newRow("table") << TreeCategory::Tables << ObjectDataPopup << true << true << false;
    QTest::newRow("view") << TreeCategory::Views << ObjectDataPopup << true << true << false;
    QTest::newRow("function") << TreeCategory::Functions << ObjectDataPlain << false << false << false;
    QTest::newRow("rule") << TreeCategory::Rules << ObjectDataPlain << false << false << false;
    QTest::newRow("statistics entry") << TreeCategory::Tables << 1 << false << false << false;
    QTest::newRow("index or sub-node") << TreeCategory::Tables << 0 << false << false << false;
}

void TestTreeRules::popup()
{
    QFETCH(TreeCategory, category);
    QFETCH(int, dataValue);
    QFETCH(bool, shown);
    QFETCH(bool, viewData);
    QFETCH(bool, execute);
    const auto popup = treePopup(category, dataValue);
    QCOMPARE(popup.has_value(), shown);
    if (popup) {
        QCOMPARE(popup->viewData, viewData);
        QCOMPARE(popup->execute, execute);
    }
}

void TestTreeRules::categoriesInChildOrder()
{
    QStringList captions;
    for (int i = 0; i < treeCategories().size(); ++i) {
        QCOMPARE(int(treeCategories().at(i).category), i);
        captions << treeCategories().at(i).caption;
    }
    QCOMPARE(captions,
             QStringList({"Procedures", "Defaults", "Tables", "Domains", "Rules", "Views", "Functions"}));
    QCOMPARE(treeRootCaption(), QStringLiteral("MSQL Objects"));
}

void TestTreeRules::viewData_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *tag, const QString &owner, const QString &name,
                        const QString &statement) { QTest::newRow(tag) << owner << name << statement; };
    // clang-format off
    row("owner and name", "sales", "OpenOrders", "SELECT TOP 100 * FROM [sales].[OpenOrders]");
    row("no owner", "", "vStaff", "SELECT TOP 100 * FROM [vStaff]");
    row("dot in the name", "dbo", "v.Orders", "SELECT TOP 100 * FROM [dbo].[v.Orders]");
    row("bracket in the name", "dbo", "v]x", "SELECT TOP 100 * FROM [dbo].[v]]x]");
    // clang-format on
}

void TestTreeRules::viewData()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, statement);
    QCOMPARE(viewDataStatement({owner, name}), statement);
}

void TestTreeRules::historyBackAndForward()
{
    NavHistory history;
    QCOMPARE(history.move(-1), nullptr);
    history.record(node(0));
    QCOMPARE(history.move(-1), nullptr);
    QCOMPARE(history.move(1), nullptr);
    history.record(node(1));
    history.record(node(2));
    QCOMPARE(history.index(), 2);
    QCOMPARE(history.move(1), nullptr);
    QCOMPARE(history.move(-1), node(1));
    QCOMPARE(history.move(-1), node(0));
    QCOMPARE(history.move(-1), nullptr);
    QCOMPARE(history.index(), 0);
    QCOMPARE(history.move(1), node(1));
    QCOMPARE(history.current(), node(1));
}

void TestTreeRules::historyDropsOldest()
{
    NavHistory history;
    for (int i = 0; i < 10; ++i)
        history.record(node(i));
    QCOMPARE(history.nodes().size(), NavHistory::MaxLength);
    QCOMPARE(history.nodes().first(), node(1));
    QCOMPARE(history.nodes().last(), node(9));
    QCOMPARE(history.index(), 8);
    for (int i = 0; i < 8; ++i)
        QVERIFY(history.move(-1));
    QCOMPARE(history.current(), node(1));
    QCOMPARE(history.move(-1), nullptr);
}

void TestTreeRules::historyAppendsAfterBack()
{
    NavHistory history;
    history.record(node(0));
    history.record(node(1));
    history.record(node(2));
    history.move(-1);
    history.move(-1);
    history.record(node(3));
    QCOMPARE(history.nodes(), QList<QTreeWidgetItem *>({node(0), node(1), node(2), node(3)}));
    QCOMPARE(history.index(), 3);
    QCOMPARE(history.move(1), nullptr);
    QCOMPARE(history.move(-1), node(2));
}

void TestTreeRules::historyForgetsDeletedNodes()
{
    NavHistory history;
    history.record(node(0));
    history.record(node(1));
    history.record(node(2));
    history.record(node(1));
    history.record(node(3));
    history.move(-1); // on the second entry of node 1
    history.forget(node(1));
    QCOMPARE(history.nodes(), QList<QTreeWidgetItem *>({node(0), node(2), node(3)}));
    QCOMPARE(history.current(), node(2));
    history.forget(node(0));
    QCOMPARE(history.current(), node(2));
    QCOMPARE(history.index(), 0);
    history.forget(node(2)); // the current entry at the front: the next one becomes current
    QCOMPARE(history.current(), node(3));
    history.forget(node(3));
    QCOMPARE(history.current(), nullptr);
    QCOMPARE(history.move(-1), nullptr);
    history.record(node(4));
    QCOMPARE(history.current(), node(4));
}

BRONTAL_TEST_MAIN(TestTreeRules)
#include "tst_tree_rules.moc"
