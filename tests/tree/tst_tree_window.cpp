// The object tree as the main window wires it: its session connection, menu toggles, popup
// menu and the way to a table's node.
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/tree/ObjectTree.h"

#include <QMenu>
#include <QMessageBox>
#include <QTest>

class TestTreeWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshFillsTvSP();
    void menuToggles();
    void popupOverTvSP();
    void goToTableNode();
    void backAndForwardButtons();
    void f5Refreshes();

private:
    Standin::Server m_server;
    TFrmReview *m_window = nullptr;
    QStringList m_errors;
};

void TestTreeWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
    m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
}

void TestTreeWindow::init()
{
    m_window = new TFrmReview;
    setAppExceptionHandler(
        [this](QObject *, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    m_window->resize(900, 900);
    m_window->show();
    m_window->SetActivePage(m_window->tsProcs);
    m_window->FOpts->ShowOwner = true;
    m_window->FOpts->AvoidDtProc = false;
    m_window->Connect->open(
        QStringLiteral(
            "Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=Sales;User ID=sa;Password=brontal")
            .arg(m_server.port()));
    m_window->RefreshObjectTree();
    m_server.clearCalls();
}

void TestTreeWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    setAppExceptionHandler({});
    QCOMPARE(m_errors, QStringList());
}

void TestTreeWindow::refreshFillsTvSP()
{
    TFrmReview &w = *m_window;
    QCOMPARE(w.tvSP->topLevelItemCount(), 1);
    QTreeWidgetItem *root = w.tvSP->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("MSQL Objects"));
    QCOMPARE(w.FTree->history().nodes(), QList<QTreeWidgetItem *>{root});
    QCOMPARE(w.FTree->category(TreeCategory::Tables)->child(0)->text(0), QStringLiteral("dbo.Customers"));
    QCOMPARE(w.FObjects->Count(), 21);
    QCOMPARE(w.FObjects->GetItem(0)->Node->treeWidget(), w.tvSP);
}

void TestTreeWindow::menuToggles()
{
    TFrmReview &w = *m_window;
    QVERIFY(w.mipSysSP->isEnabled());
    w.mipSysSP->trigger();
    QCOMPARE(m_server.callTexts().size(), 7); // the whole tree read again
    QCOMPARE(w.FObjects->Count(), 21);

    QVERIFY(w.mipStat->isEnabled());
    w.mipStat->trigger();
    QVERIFY(w.mipStat->isChecked());
    m_server.clearCalls();
    QTreeWidgetItem *customers = w.FTree->category(TreeCategory::Tables)->child(0);
    QTreeWidgetItem *indexes = customers->child(1);
    QCOMPARE(ObjectTree::kindOf(indexes), TreeNodeKind::Indices);
    w.tvSP->expandItem(indexes);
    QCOMPARE(indexes->childCount(), 3); // the automatic statistics too
    QVERIFY(m_server.callTexts().value(0).startsWith(QStringLiteral("select si.name as name")));

    w.mipSysTbl->setChecked(true);
    m_server.clearCalls();
    w.RefreshObjectTree();
    QCOMPARE(m_server.callTexts().size(), 9); // system tables and system views as well
}

void TestTreeWindow::popupOverTvSP()
{
    TFrmReview &w = *m_window;
    QTreeWidgetItem *orders = nullptr;
    QTreeWidgetItem *tables = w.FTree->category(TreeCategory::Tables);
    for (int i = 0; i < tables->childCount(); ++i) {
        if (tables->child(i)->text(0) == QLatin1String("dbo.Orders"))
            orders = tables->child(i);
    }
    QVERIFY(orders);
    w.tvSP->expandItem(w.FTree->root());
    w.tvSP->expandItem(tables);
    w.tvSP->scrollToItem(orders);
    emit w.tvSP->customContextMenuRequested(w.tvSP->visualItemRect(orders).center());
    QCOMPARE(w.tvSP->currentItem(), orders);
    QVERIFY(w.ppmTree->isVisible());
    QVERIFY(w.mipViewData->isVisible());
    QVERIFY(!w.mipExecute->isVisible());
    QVERIFY(w.mipDrop->isVisible());
    w.ppmTree->hide();

    QTreeWidgetItem *relations = orders->child(3);
    QCOMPARE(ObjectTree::kindOf(relations), TreeNodeKind::Relations);
    w.tvSP->expandItem(orders);
    emit w.tvSP->customContextMenuRequested(w.tvSP->visualItemRect(relations).center());
    QCOMPARE(w.tvSP->currentItem(), relations);
    QVERIFY(!w.ppmTree->isVisible());
}

void TestTreeWindow::goToTableNode()
{
    TFrmReview &w = *m_window;
    QStringList shown;
    const ModalBox::ScopedAnswerer answerer([&shown](QDialog *box) {
        shown << static_cast<QMessageBox *>(box)->text();
        return int(QMessageBox::Ok);
    });
    w.SetActivePage(w.tsTbl);
    QVERIFY(w.GoToTableNode({"dbo", "Indices"}));
    QCOMPARE(w.tvSP->currentItem()->text(0), QStringLiteral("dbo.Indices"));
    QCOMPARE(ObjectTree::kindOf(w.tvSP->currentItem()), TreeNodeKind::Object);
    QCOMPARE(w.ActivePage(), ReviewPage::Objects);
    QCOMPARE(shown, QStringList());

    w.SetActivePage(w.tsTbl);
    QVERIFY(!w.GoToTableNode({"dbo", "NoSuchTable"}));
    QCOMPARE(shown, QStringList{"Source code is inaccessible!"});
    QCOMPARE(w.ActivePage(), ReviewPage::Table);
    QCOMPARE(w.tvSP->currentItem()->text(0), QStringLiteral("dbo.Indices"));
}

void TestTreeWindow::backAndForwardButtons()
{
    TFrmReview &w = *m_window;
    QTreeWidgetItem *rules = w.FTree->category(TreeCategory::Rules);
    QTreeWidgetItem *views = w.FTree->category(TreeCategory::Views);
    w.tvSP->setCurrentItem(rules);
    w.tvSP->setCurrentItem(views);
    w.btnBack->click();
    QCOMPARE(w.tvSP->currentItem(), rules);
    w.btnBack->click();
    QCOMPARE(w.tvSP->currentItem(), w.FTree->root());
    w.btnBack->click();
    QCOMPARE(w.tvSP->currentItem(), w.FTree->root());
    w.btnForward->click();
    w.btnForward->click();
    QCOMPARE(w.tvSP->currentItem(), views);
}

void TestTreeWindow::f5Refreshes()
{
    TFrmReview &w = *m_window;
    w.tvSP->setFocus();
    QTest::keyClick(w.tvSP, Qt::Key_F5);
    QCOMPARE(m_server.callTexts().size(), 7);
    QCOMPARE(w.FObjects->Count(), 21);
}

BRONTAL_TEST_MAIN(TestTreeWindow)
#include "tst_tree_window.moc"
