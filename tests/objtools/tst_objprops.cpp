#include "db/Connection.h"
#include "objtools/objprops/FrmObjProp.h"
#include "objtools/objprops/ObjectProperties.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmObjProp.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

QStringList props(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'=' + list->topLevelItem(i)->text(1);
    return out;
}

} // namespace

class TestObjProps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void propertyNames();
    void find_data();
    void find();
    void treeGroupedAndSorted();
    void propertiesByIdForHostileNames();
    void onlyNotEmpty();
    void findInWindow();

private:
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

void TestObjProps::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestObjProps::init()
{
    Scenario s;
    const Columns tree{Column("owner", SqlType::NVarChar, 128), Column("name", SqlType::NVarChar, 128),
                       Column("id", SqlType::Int), Column("type", SqlType::Char, 2)};
    s.rule(Rule::exact(ObjectTreeStatement())
               .reply(Reply().resultSet(tree, {{"dbo", "spOrders", 11, "P "},
                                               {"dbo", "a.b]c", 12, "U "},
                                               {"dbo", "Orders", 13, "U "},
                                               {"sales", "orders2", 14, "U "},
                                               {"dbo", "vOrders", 15, "V "}})));
    // IsUserTable answers 1; OwnerId NULL (no permission); every other property NULL.
    s.rule(Rule::regex("select OBJECTPROPERTY\\((\\d+), 'IsUserTable'\\)")
               .reply(Reply().resultSet({Column("", SqlType::Int)}, {{1}})));
    s.rule(Rule::regex("select OBJECTPROPERTY\\((\\d+), '(\\w+)'\\)")
               .reply(Reply().resultSet({Column("", SqlType::Int)}, {{QVariant()}})));
    m_server = std::make_unique<Server>(s);
    QVERIFY(m_server->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->Connect->open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    m_server->clearCalls();
}

void TestObjProps::cleanup()
{
    m_review.reset();
    m_server.reset();
}

void TestObjProps::propertyNames()
{
    QCOMPARE(ObjectPropertyNames().size(), 85);
    QCOMPARE(ObjectPropertyNames().first(), QString("CnstIsClustKey"));
    QCOMPARE(ObjectPropertyNames().last(), QString("TableUpdateTriggerCount"));
    QCOMPARE(ObjectPropertyByIdStatement(12, "IsTable"), QString("select OBJECTPROPERTY(12, 'IsTable')"));
}

void TestObjProps::find_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found");
    const auto row = [](const char *tag, int s, const QString &t, int f) {
        QTest::newRow(tag) << s << t << f;
    };
    // 0 "Stored procedure", 1 dbo.spOrders, 2 "User table", 3 dbo.a, 4 dbo.Orders, 5 sales.orders2
    row("none selected", -1, "dbo.ord", 4);
    row("from the match, wraps to itself never", 4, "dbo.ord", -1);
    row("wraps around", 5, "DBO.SP", 1);
    row("owner part needed", -1, "ord", -1);
    row("type nodes never match", -1, "User", -1);
    row("last node only match", 1, "sales.", 5);
}

void TestObjProps::find()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(int, found);
    const QStringList texts{"Stored procedure", "dbo.spOrders", "User table", "dbo.a",
                            "dbo.Orders",       "sales.orders2"};
    const QList<bool> isObject{false, true, false, true, true, true};
    QCOMPARE(findNextObject(texts, isObject, start, text), found);
    QCOMPARE(findNextObject({}, {}, -1, "x"), -1);
}

void TestObjProps::treeGroupedAndSorted()
{
    TFrmObjProp form(*m_review->Connect, m_review->miObjPros);
    form.LoadObjectTree();
    QCOMPARE(form.ui->tvObjs->topLevelItemCount(), 3);
    const QTreeWidgetItem *tables = form.ui->tvObjs->topLevelItem(1);
    QCOMPARE(tables->text(0), QString("User table"));
    QCOMPARE(tables->childCount(), 3);
    QCOMPARE(tables->child(0)->text(0), QString("dbo.a.b]c"));
    QCOMPARE(tables->child(2)->text(0), QString("sales.orders2"));
}

void TestObjProps::propertiesByIdForHostileNames()
{
    TFrmObjProp form(*m_review->Connect, m_review->miObjPros);
    form.LoadObjectTree();
    m_server->clearCalls();
    QVERIFY(form.SelectObject(db::ObjectName("dbo", "a.b]c")));
    QCOMPARE(form.ui->edID->text(), QString("12"));
    QCOMPARE(m_server->calls().size(), 85);
    QCOMPARE(m_server->calls().first().text, QString("select OBJECTPROPERTY(12, 'CnstIsClustKey')"));
    QCOMPARE(form.ui->lvProps->topLevelItemCount(), 85);
    QVERIFY(props(form.ui->lvProps).contains("IsUserTable=1"));
    QVERIFY(props(form.ui->lvProps).contains("OwnerId="));
    QVERIFY(!form.SelectObject(db::ObjectName("DBO", "orders")));
}

void TestObjProps::onlyNotEmpty()
{
    TFrmObjProp form(*m_review->Connect, m_review->miObjPros);
    form.LoadObjectTree();
    form.ui->cbEmp->setChecked(true);
    QVERIFY(form.SelectObject(db::ObjectName("dbo", "Orders")));
    QCOMPARE(props(form.ui->lvProps), QStringList({"IsUserTable=1"}));
}

void TestObjProps::findInWindow()
{
    TFrmObjProp form(*m_review->Connect, m_review->miObjPros);
    form.LoadObjectTree();
    form.ui->edText->setText("dbo.ord");
    form.btnFindClick();
    QCOMPARE(form.ui->tvObjs->currentItem()->text(0), QString("dbo.Orders"));
    form.ui->edText->setText("nothing");
    QString shown;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) {
        shown = box->windowTitle();
        return 0;
    });
    form.btnFindClick();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(form.ui->tvObjs->currentItem()->text(0), QString("dbo.Orders"));
}

BRONTAL_TEST_MAIN(TestObjProps)
#include "tst_objprops.moc"
