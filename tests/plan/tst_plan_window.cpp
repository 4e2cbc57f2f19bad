// The plan window against the sample server: it plans on a connection of its own, with
// SHOWPLAN_ALL on, and never runs the statement.
#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/sql/plan/FrmPlan.h"

#include <QHeaderView>
#include <QShortcut>
#include <QTest>
#include <QTimer>

namespace
{
const QString Sorted = QStringLiteral("SELECT * FROM Customers ORDER BY Name");
const QString Parallel =
    QStringLiteral("SELECT ProductID, SUM(Quantity) AS Sold FROM OrderLines GROUP BY ProductID");
const QString Joined = QStringLiteral("SELECT c.Name, o.OrderID, o.Total FROM Customers c JOIN Orders o ON "
                                      "o.CustomerID = c.CustomerID ORDER BY o.Total DESC");

QStringList column(const QTreeWidget *list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// The captions of the tree, each indented by two blanks a level.
QStringList treeLines(const QTreeWidget *tree)
{
    QStringList lines;
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        lines << QString(level * 2, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}
} // namespace

class TestPlanWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plansWithoutRunning();
    void sortingAndDetails();
    void joinAndNestedLoop();
    void everyStatementOfABatch();
    void estimateAboveIntRange();
    void errorsComeFromThePlanConnection();
    void failedSetStopsTheStatement();
    void blankStatementSendsNothing();
    void numbersAreNeverShared();
    void windowPaintsAndStaysWhileAsking();
    void launchers();
    void nothingIsCutOff_data();
    void nothingIsCutOff();

private:
    QString connectionString() const;
    TFrmPlan *open(const QString &sql);
    // The batches that reached the server on connections other than the session's.
    QStringList planBatches() const;
    QSet<int> planConnections() const;

    Standin::Server m_server;
    TFrmReview *m_window = nullptr;
    int m_sessionId = 0;
    QStringList m_errors;
    db::ErrorList m_entries;
};

void TestPlanWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

QString TestPlanWindow::connectionString() const
{
    return QStringLiteral(
               "Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=Sales;User ID=sa;Password=brontal")
        .arg(m_server.port());
}

void TestPlanWindow::init()
{
    m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
    m_errors.clear();
    m_entries.clear();
    m_window = new TFrmReview;
    // Failures land here instead of the error window; a DbException keeps its entries.
    setAppExceptionHandler([this](QObject *, const std::exception &e) {
        m_errors << ExceptionMessage(e);
        if (const auto *dbe = dynamic_cast<const db::DbException *>(&e))
            m_entries = dbe->errors();
    });
    m_window->resize(900, 700);
    m_window->show();
    m_window->Connect->open(connectionString());
    m_server.clearCalls();
    m_window->Connect->execute(QStringLiteral("EXEC master.dbo.xp_msver ProductVersion"));
    m_sessionId = m_server.calls().value(0).connectionId;
    QVERIFY(m_sessionId > 0);
    m_server.clearCalls();
}

void TestPlanWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    setAppExceptionHandler({});
    // No plan connection is left behind.
    QVERIFY(m_server.waitForConnectionCount(0));
}

TFrmPlan *TestPlanWindow::open(const QString &sql)
{
    TFrmPlan *plan = ShowExecutionPlan(connectionString(), sql);
    plan->resize(800, 600);
    return plan;
}

QStringList TestPlanWindow::planBatches() const
{
    QStringList texts;
    for (const Standin::Call &call : m_server.calls()) {
        if (call.connectionId != m_sessionId)
            texts << call.text;
    }
    return texts;
}

QSet<int> TestPlanWindow::planConnections() const
{
    QSet<int> ids;
    for (const Standin::Call &call : m_server.calls())
        ids.insert(call.connectionId);
    ids.remove(m_sessionId);
    return ids;
}

void TestPlanWindow::plansWithoutRunning()
{
    TFrmPlan *plan = open(Sorted);
    QCOMPARE(plan->seSQL->text(), Sorted);
    QCOMPARE(plan->pgMain->currentWidget(), plan->tsStatement);
    QVERIFY(m_server.calls().isEmpty()); // nothing is asked before "Show >>"

    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    // The statement went only between SET SHOWPLAN_ALL ON and OFF, on a connection of the
    // window's own, which is closed again.
    QCOMPARE(planBatches(), QStringList({"SET SHOWPLAN_ALL ON", Sorted, "SET SHOWPLAN_ALL OFF"}));
    QCOMPARE(planConnections().size(), 1);
    QVERIFY(!plan->cnt.isOpen());
    QVERIFY(m_server.waitForConnectionCount(1));
    QCOMPARE(plan->pgMain->currentWidget(), plan->tsPlan);

    QCOMPARE(treeLines(plan->tv),
             QStringList({"Batch", "  " + Sorted, "    Sort", "      Clustered Index Scan"}));
    // Sorted by own cost, the largest first; the statement row took its children's total.
    QCOMPARE(column(plan->lvRels, ColOperation),
             QStringList({"Clustered Index Scan", "Sort", "Batch", Sorted}));
    QCOMPARE(column(plan->lvRels, ColCost),
             QStringList({"0.0376790000", "0.0124313000", "0.0000000000", "0.0000000000"}));
    QCOMPARE(column(plan->lvRels, ColSubtree),
             QStringList({"0.0376790000", "0.0501103000", "0.0501103000", "0.0501103000"}));
    QCOMPARE(column(plan->lvRels, ColRelative), QStringList({"75.192", "24.808", "0.000", "0.000"}));
    QCOMPARE(plan->SortColumn(), int(ColCost));
    QVERIFY(!plan->lvRels->headerItem()->icon(ColCost).isNull());
    QVERIFY(plan->lvRels->headerItem()->icon(ColIO).isNull());
    QVERIFY(!plan->lvRels->topLevelItem(0)->icon(ColCost).isNull());
}

void TestPlanWindow::sortingAndDetails()
{
    TFrmPlan *plan = open(Sorted);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    plan->show();

    // "CPU" puts the sort first; "Operation" and "Relative Cost" change nothing.
    plan->lvRels->header()->sectionClicked(ColCPU);
    QCOMPARE(plan->SortColumn(), int(ColCPU));
    QCOMPARE(column(plan->lvRels, ColOperation).first(), QStringLiteral("Sort"));
    QVERIFY(!plan->lvRels->headerItem()->icon(ColCPU).isNull());
    QVERIFY(plan->lvRels->headerItem()->icon(ColCost).isNull());
    plan->lvRels->header()->sectionClicked(ColOperation);
    plan->lvRels->header()->sectionClicked(ColRelative);
    QCOMPARE(plan->SortColumn(), int(ColCPU));
    plan->lvRels->header()->sectionClicked(ColIO);
    QCOMPARE(column(plan->lvRels, ColOperation).first(), QStringLiteral("Clustered Index Scan"));

    // A row selects its tree node, which shows its details; a detail row shows its value whole.
    QTreeWidgetItem *scan = plan->lvRels->topLevelItem(0);
    plan->lvRels->itemClicked(scan, 0);
    QCOMPARE(plan->tv->currentItem()->text(0), QStringLiteral("Clustered Index Scan"));
    QCOMPARE(column(plan->lvDtls, 0).mid(0, 4), QStringList({"SubTreeCost", "Cost", "Text", "PhysicalOp"}));
    QCOMPARE(column(plan->lvDtls, 1).mid(0, 3),
             QStringList({"0.0376790000", "0.0380000000",
                          "Clustered Index Scan(OBJECT:([Sales].[dbo].[Customers].[PK_Customers]))"}));
    QCOMPARE(plan->lvDtls->topLevelItem(2)->toolTip(1), plan->lvDtls->topLevelItem(2)->text(1));
    plan->lvDtls->setCurrentItem(plan->lvDtls->topLevelItem(2));
    QCOMPARE(plan->mmText->toPlainText(), plan->lvDtls->topLevelItem(2)->text(1));
    QCOMPARE(m_errors, QStringList());
}

void TestPlanWindow::joinAndNestedLoop()
{
    TFrmPlan *plan = open(Joined);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(treeLines(plan->tv),
             QStringList({"Batch", "  " + Joined, "    Sort", "      Hash Match/Inner Join",
                          "        Clustered Index Scan", "        Clustered Index Scan"}));

    const QString loop =
        QStringLiteral("SELECT o.OrderID, l.ProductID, l.Quantity FROM Orders o JOIN OrderLines l "
                       "ON l.OrderID = o.OrderID WHERE o.OrderID = 10248");
    plan->seSQL->setText(loop);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    // Each build replaces the views.
    QCOMPARE(treeLines(plan->tv), QStringList({"Batch", "  " + loop, "    Nested Loops/Inner Join",
                                               "      Clustered Index Seek", "      Clustered Index Seek"}));
    QCOMPARE(plan->lvRels->topLevelItemCount(), 5);
}

void TestPlanWindow::everyStatementOfABatch()
{
    TFrmPlan *plan = open(Sorted + QStringLiteral("\r\n") + Parallel);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(treeLines(plan->tv),
             QStringList({"Batch", "  " + Sorted, "    Sort", "      Clustered Index Scan", "  " + Parallel,
                          "    Parallelism/Gather Streams", "      Hash Match/Aggregate",
                          "        Parallelism/Repartition Streams", "          Clustered Index Scan"}));
    // The root takes the total of both statements.
    QCOMPARE(plan->Plan().root()->TotalSubTreeCost, 0.0501103 + 2.007);
    plan->tv->setCurrentItem(plan->tv->topLevelItem(0)->child(1)->child(0));
    const QStringList captions = column(plan->lvDtls, 0);
    const QStringList values = column(plan->lvDtls, 1);
    QCOMPARE(values.at(captions.indexOf(QStringLiteral("Parallel"))), QStringLiteral("1"));
    QCOMPARE(values.at(captions.indexOf(QStringLiteral("ID"))), QStringLiteral("2"));
}

// A cross join of two large tables is estimated at ten billion rows, past int's range.
void TestPlanWindow::estimateAboveIntRange()
{
    const QString cross =
        QStringLiteral("SELECT a.OrderID, b.OrderID FROM OrderLines a CROSS JOIN OrderLines b");
    TFrmPlan *plan = open(cross);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QTreeWidgetItem *loop = plan->tv->topLevelItem(0)->child(0)->child(0);
    QCOMPARE(loop->text(0), QStringLiteral("Nested Loops/Inner Join"));
    plan->tv->setCurrentItem(loop);
    const QStringList captions = column(plan->lvDtls, 0);
    const QStringList values = column(plan->lvDtls, 1);
    QCOMPARE(values.at(captions.indexOf(QStringLiteral("EstimateRows"))), QStringLiteral("10000000000"));
    plan->tv->setCurrentItem(loop->child(1));
    QCOMPARE(column(plan->lvDtls, 1).at(captions.indexOf(QStringLiteral("ExecNum"))),
             QStringLiteral("100000"));
}

void TestPlanWindow::errorsComeFromThePlanConnection()
{
    TFrmPlan *plan = open(Sorted);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    const QStringList before = treeLines(plan->tv);
    m_server.clearCalls();

    const QString bad = QStringLiteral("SELECT * FROM Nowhere");
    plan->seSQL->setText(bad);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors.size(), 1);
    // The entries are the plan connection's; the session's collection is untouched.
    QVERIFY(!m_entries.isEmpty());
    QVERIFY2(m_entries.first().description.contains(bad), qPrintable(m_entries.first().description));
    QVERIFY(m_window->Connect->errors().isEmpty());
    // SHOWPLAN_ALL was still set off and the connection closed; the views keep the last plan.
    QCOMPARE(planBatches(), QStringList({"SET SHOWPLAN_ALL ON", bad, "SET SHOWPLAN_ALL OFF"}));
    QVERIFY(!plan->cnt.isOpen());
    QVERIFY(m_server.waitForConnectionCount(1));
    QCOMPARE(treeLines(plan->tv), before);
}

void TestPlanWindow::failedSetStopsTheStatement()
{
    m_server.prependRule(Standin::Rule::exact(QStringLiteral("SET SHOWPLAN_ALL ON"))
                             .reply(Standin::Reply().error(262,
                                                           QStringLiteral("SHOWPLAN permission denied in "
                                                                          "database 'Sales'."),
                                                           14)));
    TFrmPlan *plan = open(Sorted);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_entries.value(0).description.contains(QStringLiteral("SHOWPLAN permission denied")));
    QVERIFY(!planBatches().contains(Sorted));
    QCOMPARE(planBatches().last(), QStringLiteral("SET SHOWPLAN_ALL OFF"));
    QVERIFY(!plan->cnt.isOpen());
    QCOMPARE(plan->tv->topLevelItemCount(), 0);
}

void TestPlanWindow::blankStatementSendsNothing()
{
    TFrmPlan *plan = open(QStringLiteral(" \r\n\t "));
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList{"Nothing to do!!"});
    // F5 says the same instead of planning an empty batch.
    const auto shortcuts = plan->findChildren<QShortcut *>();
    QCOMPARE(shortcuts.size(), 1);
    QCOMPARE(shortcuts.first()->key(), QKeySequence(Qt::Key_F5));
    emit shortcuts.first()->activated();
    QCOMPARE(m_errors, QStringList({"Nothing to do!!", "Nothing to do!!"}));
    QVERIFY(m_server.calls().isEmpty());
    QCOMPARE(plan->pgMain->currentWidget(), plan->tsStatement);

    // F5 with a statement plans it and stays on the page.
    plan->seSQL->setText(Sorted);
    emit shortcuts.first()->activated();
    QCOMPARE(m_errors.size(), 2);
    QCOMPARE(plan->lvRels->topLevelItemCount(), 4);
    QCOMPARE(plan->pgMain->currentWidget(), plan->tsStatement);
}

void TestPlanWindow::numbersAreNeverShared()
{
    QPointer<TFrmPlan> first = open(QString());
    QPointer<TFrmPlan> second = open(QString());
    QCOMPARE(first->windowTitle(), QStringLiteral("Estaimated Execution Plan[0]"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Estaimated Execution Plan[1]"));
    QCOMPARE(second->lblCaption->text(), second->windowTitle());
    QCOMPARE(m_window->miWin->actions().size(), 2);

    // Closing the second frees its number for the next.
    second->close();
    TFrmPlan *third = open(QString());
    QCOMPARE(third->windowTitle(), QStringLiteral("Estaimated Execution Plan[1]"));
    // Closing the first while [1] is open: the next is [0], never a second [1].
    first->close();
    TFrmPlan *fourth = open(QString());
    QCOMPARE(fourth->windowTitle(), QStringLiteral("Estaimated Execution Plan[0]"));
    QStringList menu;
    for (const QAction *item : m_window->miWin->actions())
        menu << item->text();
    QCOMPARE(menu, QStringList({"Estaimated Execution Plan[1]", "Estaimated Execution Plan[0]"}));
    QTRY_VERIFY(first.isNull() && second.isNull());
}

void TestPlanWindow::windowPaintsAndStaysWhileAsking()
{
    // The server takes its time over the last statement; meanwhile the events go on, and a
    // close of the window is refused until the plan is in.
    m_server.prependRule(Standin::Rule::exact(QStringLiteral("SET SHOWPLAN_ALL OFF"))
                             .times(1)
                             .delay(400)
                             .reply(Standin::Reply()));
    QPointer<TFrmPlan> plan = open(Sorted);
    bool closed = true;
    QTimer::singleShot(100, plan, [&] { closed = plan->close(); });
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QVERIFY(!closed);
    QVERIFY(plan);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(plan->lvRels->topLevelItemCount(), 4);
    QVERIFY(plan->close());
    QTRY_VERIFY(plan.isNull());
}

void TestPlanWindow::launchers()
{
    TFrmReview &w = *m_window;
    w.SetToolEntry(w.ExecutionPlan1, [&w](const QString &) {
        ShowExecutionPlan(w.sessionConnection().connectionString(), QString());
    });
    w.SetToolEntry(w.btnPlan, [&w](const QString &text) {
        ShowExecutionPlan(w.sessionConnection().connectionString(), text);
    });
    w.SetConnectedUI(true);

    // "Exec Plan" opens a window with the whole editor text, not trimmed.
    const QString text = QStringLiteral("  ") + Sorted + QStringLiteral("\r\n");
    w.Memo->setText(text);
    w.btnPlanClick();
    auto plans = w.findChildren<TFrmPlan *>();
    QCOMPARE(plans.size(), 1);
    QCOMPARE(plans.first()->seSQL->text(), text);
    QCOMPARE(plans.first()->cnt.connectionString(), w.Connect->connectionString());
    QVERIFY(&plans.first()->cnt != w.Connect);
    QTest::mouseClick(plans.first()->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(planBatches().value(1), text);

    // "Execution Plan" opens one more with an empty editor.
    w.ExecutionPlan1->trigger();
    plans = w.findChildren<TFrmPlan *>();
    QCOMPARE(plans.size(), 2);
    QCOMPARE(
        std::count_if(plans.begin(), plans.end(), [](TFrmPlan *p) { return p->seSQL->text().isEmpty(); }), 1);
}

void TestPlanWindow::nothingIsCutOff_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("a sort") << Sorted;
    QTest::newRow("a join") << Joined;
}

// At the size it opens at, the plan window shows the plan tree and the details of an operator
// (the first row, clicked) whole, and the statement page its button. (The operations list keeps
// a statement's caption from pushing the costs away: its items are not looked at here.)
void TestPlanWindow::nothingIsCutOff()
{
    QFETCH(QString, sql);
    TFrmPlan *plan = ShowExecutionPlan(connectionString(), sql);
    QStringList cut = TextFits::cutOffShown(plan);
    QTest::mouseClick(plan->RxSpeedButton1, Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(plan->pgMain->currentWidget(), plan->tsPlan);
    QTreeWidgetItem *first = plan->lvRels->topLevelItem(0);
    QVERIFY(first);
    QTest::mouseClick(plan->lvRels->viewport(), Qt::LeftButton, {},
                      plan->lvRels->visualItemRect(first).center());
    QCOMPARE(plan->tv->currentItem()->text(0), first->text(0));
    QVERIFY(plan->lvDtls->topLevelItemCount() > 0);
    cut << TextFits::cutOffShown(plan, {plan->lvRels});
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

BRONTAL_TEST_MAIN(TestPlanWindow)
#include "tst_plan_window.moc"
