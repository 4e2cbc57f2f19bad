// The plan window's rules without widgets: reading SHOWPLAN_ALL rows, the tree, the costs, the
// list and detail texts and the window numbers.
#include "tests/TestGuard.h"
#include "workbench/sql/plan/PlanRules.h"

#include <QTest>

#include <limits>

namespace
{
// A plan row with the fields the tree and the costs look at.
TPlanNode planRow(int nodeId, int parent, const QString &op, double subtree, double io = 0, double cpu = 0)
{
    TPlanNode n;
    n.StmtText = op;
    n.NodeId = nodeId;
    n.Parent = parent;
    n.PhysicalOp = op;
    n.LogicalOp = op;
    n.TotalSubTreeCost = subtree;
    n.EstimateIO = io;
    n.EstimateCPU = cpu;
    return n;
}

// One statement: its row (cost 0, as some statements come), a sort and two scans under it.
QList<TPlanNode> sortedScan()
{
    TPlanNode statement = planRow(1, 0, QString(), 0);
    statement.StmtText = QStringLiteral("SELECT * FROM t ORDER BY a");
    statement.PhysicalOp.clear();
    statement.LogicalOp.clear();
    return {statement, planRow(2, 1, QStringLiteral("Sort"), 0.75, 0.1, 0.2),
            planRow(3, 2, QStringLiteral("Table Scan"), 0.375, 0.25, 0.05),
            planRow(4, 2, QStringLiteral("Index Scan"), 0.125, 0.09, 0.01)};
}

QStringList captionsOf(const QList<TPlanNode *> &nodes)
{
    QStringList list;
    for (const TPlanNode *n : nodes)
        list << n->GetCaption();
    return list;
}
} // namespace

class TestPlanRules : public QObject
{
    Q_OBJECT

private slots:
    void formatFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, double v, int p, int d, const char *t) {
            QTest::newRow(tag) << v << p << d << QString::fromLatin1(t);
        };
        row("zero", 0.0, 7, 10, "0.0000000000");
        row("seven digits, padded", 0.0112613, 7, 10, "0.0112613000");
        row("rounded to seven digits", 0.11978326, 7, 10, "0.1197833000");
        row("rounded up at the seventh digit", 0.0000125456789, 7, 10, "0.0000125457");
        row("decimals cut before the digits", 0.000000000123, 7, 10, "0.0000000001");
        row("two digits for the node cost", 2.007, 2, 10, "2.0000000000");
        row("two digits, small", 0.018921261, 2, 10, "0.0190000000");
        row("eight digits", 0.11978326, 8, 10, "0.1197832600");
        row("relative cost", 45.6789, 5, 3, "45.679");
        row("relative cost of everything", 100.0, 5, 3, "100.000");
        row("relative cost of nothing", 0.0, 5, 3, "0.000");
        row("integer part fills the precision", 1234567.0, 7, 10, "1234567.0000000000");
        row("more integer digits than the precision", 12345678.0, 7, 10, "1.234568E7");
        row("negative", -0.5, 5, 3, "-0.500");
        row("negative rounding to zero", -0.00001, 5, 3, "0.000");
    }
    void formatFixed()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(int, digits);
        QFETCH(QString, text);
        QCOMPARE(FormatFixed(value, precision, digits, QLocale::c()), text);
    }

    void formatFixedFollowsTheLocale()
    {
        QCOMPARE(FormatFixed(45.6789, 5, 3, QLocale(QLocale::German)), QStringLiteral("45,679"));
    }

    void integers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("integer");
        const auto row = [](const char *tag, const QVariant &v, int i) { QTest::newRow(tag) << v << i; };
        row("null", QVariant(), 0);
        row("int", QVariant(42), 42);
        row("fraction up", QVariant(2.6), 3);
        row("fraction down", QVariant(2.4), 2);
        row("half to even, down", QVariant(2.5), 2);
        row("half to even, up", QVariant(3.5), 4);
        row("real", QVariant(float(830.0f)), 830);
        row("text", QVariant(QStringLiteral("12")), 12);
        row("not a number", QVariant(QStringLiteral("abc")), 0);
        row("too large", QVariant(1e12), 0);
    }
    void integers()
    {
        QFETCH(QVariant, value);
        QFETCH(int, integer);
        QCOMPARE(PlanInteger(value), integer);
    }

    // Estimates are reals that may pass int's range: they are shown whole, never as 0.
    void estimates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, const QVariant &v, const char *t) {
            QTest::newRow(tag) << v << t;
        };
        row("null", QVariant(), "0");
        row("fraction", QVariant(2.6f), "3");
        row("half to even", QVariant(2.5), "2");
        row("int's largest", QVariant(2147483647.0), "2147483647");
        row("above int", QVariant(3.0e9f), "3000000000");
        row("ten billion", QVariant(1.0e10f), "10000000000");
        row("largest real", QVariant(std::numeric_limits<float>::max()),
            "340282350000000000000000000000000000000");
        row("text", QVariant(QStringLiteral("4294967296")), "4294967296");
        row("not a number", QVariant(QStringLiteral("abc")), "0");
    }
    void estimates()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(PlanEstimateText(PlanEstimate(value)), text);
    }

    void doublesThroughText()
    {
        // A real column gives the digits the server sent, not the float's binary tail.
        QCOMPARE(PlanDouble(QVariant(0.0112613f)), 0.0112613);
        QCOMPARE(PlanDouble(QVariant(1.5)), 1.5);
        QCOMPARE(PlanDouble(QVariant()), 0.0);
        QCOMPARE(PlanDouble(QVariant(QStringLiteral("x"))), 0.0);
    }

    void rowReadByColumnName()
    {
        const QVariantMap row{{"StmtText", "  |--Sort(ORDER BY:([a] ASC))  "},
                              {"StmtId", 1},
                              {"NodeId", 2},
                              {"Parent", 1},
                              {"PhysicalOp", "Sort"},
                              {"LogicalOp", "Sort"},
                              {"EstimateRows", 2.6},
                              {"EstimateIO", 0.0112613f},
                              {"TotalSubtreeCost", 0.5},
                              {"Parallel", 1},
                              {"EstimateExecutions", 1.0}};
        const TPlanNode n = PlanNodeFromRow([&row](const QString &column) {
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                    return it.value();
            }
            return QVariant();
        });
        QCOMPARE(n.StmtText, QStringLiteral("|--Sort(ORDER BY:([a] ASC))"));
        QCOMPARE(n.StmtId, 1);
        QCOMPARE(n.NodeId, 2);
        QCOMPARE(n.EstimateRows, 3.0);
        QCOMPARE(n.EstimateIO, 0.0112613);
        QCOMPARE(n.TotalSubTreeCost, 0.5);
        QCOMPARE(n.Argument, QString());
        QCOMPARE(n.EstimateCPU, 0.0);
        QVERIFY(n.Parallel);
        QCOMPARE(n.EstimateExecutions, 1.0);
        QCOMPARE(n.Cost, 0.0);
    }

    void captions_data()
    {
        QTest::addColumn<QString>("physical");
        QTest::addColumn<QString>("logical");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        const auto row = [](const char *tag, const char *p, const char *l, const char *t, const char *c) {
            QTest::newRow(tag) << QString::fromLatin1(p) << QString::fromLatin1(l) << QString::fromLatin1(t)
                               << QString::fromLatin1(c);
        };
        row("different", "Hash Match", "Inner Join", "x", "Hash Match/Inner Join");
        row("equal", "Sort", "Sort", "x", "Sort");
        row("physical only", "Sort", "", "x", "Sort");
        row("logical only", "", "Aggregate", "x", "Aggregate");
        row("neither", "", "", "SELECT 1", "SELECT 1");
        row("cut at CR", "", "", "SELECT 1\r\nFROM t", "SELECT 1");
    }
    void captions()
    {
        QFETCH(QString, physical);
        QFETCH(QString, logical);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        TPlanNode n;
        n.PhysicalOp = physical;
        n.LogicalOp = logical;
        n.StmtText = text;
        QCOMPARE(n.GetCaption(), caption);
    }

    void treeAndCosts()
    {
        PlanTree tree;
        tree.addStatement(sortedScan());
        QCOMPARE(captionsOf(tree.inOrder()),
                 QStringList({"Batch", "SELECT * FROM t ORDER BY a", "Sort", "Table Scan", "Index Scan"}));
        TPlanNode *statement = tree.children(tree.root()).value(0);
        QVERIFY(statement);
        QCOMPARE(tree.parent(statement), tree.root());

        tree.CalcCosts();
        tree.CalcRelativeCosts();
        const QList<TPlanNode *> all = tree.inOrder();
        // The statement and the root take their children's total; a node's cost is its own share.
        QCOMPARE(all.at(0)->TotalSubTreeCost, 0.75);
        QCOMPARE(all.at(1)->TotalSubTreeCost, 0.75);
        QCOMPARE(all.at(1)->Cost, 0.0);
        QCOMPARE(all.at(2)->Cost, 0.25);
        QCOMPARE(all.at(3)->Cost, 0.375);
        // Relative to the sibling group.
        QCOMPARE(all.at(3)->RelativeCost, 75.0);
        QCOMPARE(all.at(4)->RelativeCost, 25.0);
        QCOMPARE(all.at(2)->RelativeCost, 100.0);
        QCOMPARE(all.at(0)->RelativeCost, 100.0);
    }

    void everyStatementOfABatchHangsUnderBatch()
    {
        // Node ids start again with each statement: the second statement's nodes must not hang
        // under the first one's.
        PlanTree tree;
        tree.addStatement(sortedScan());
        tree.addStatement(
            {planRow(1, 0, QStringLiteral("Second"), 0), planRow(2, 1, QStringLiteral("Scan"), 2.0)});
        const QList<TPlanNode *> statements = tree.children(tree.root());
        QCOMPARE(statements.size(), 2);
        QCOMPARE(captionsOf(tree.children(statements.at(1))), QStringList{"Scan"});
        QCOMPARE(tree.children(statements.at(0)).size(), 1);
        tree.CalcCosts();
        QCOMPARE(tree.root()->TotalSubTreeCost, 2.75);
    }

    void nodeWithoutParentGoesToTheTop()
    {
        PlanTree tree;
        tree.addStatement({planRow(5, 9, QStringLiteral("Lost"), 1.0)});
        QCOMPARE(captionsOf(tree.topLevel()), QStringList({"Batch", "Lost"}));
        tree.CalcCosts();
        tree.CalcRelativeCosts();
        QCOMPARE(tree.root()->TotalSubTreeCost, 0.0);
    }

    void operationRows()
    {
        PlanTree tree;
        tree.addStatement(sortedScan());
        tree.CalcCosts();
        tree.CalcRelativeCosts();
        const QList<PlanOperationRow> rows = OperationRows(tree, QLocale::c());
        QCOMPARE(rows.size(), 5);
        // Total own cost 0.75: the table scan has half of it.
        const PlanOperationRow &scan = rows.at(3);
        QCOMPARE(scan.caption, QStringLiteral("Table Scan"));
        QCOMPARE(scan.cost, QStringLiteral("0.3750000000"));
        QCOMPARE(scan.subtree, QStringLiteral("0.3750000000"));
        QCOMPARE(scan.io, QStringLiteral("0.2500000000"));
        QCOMPARE(scan.cpu, QStringLiteral("0.0500000000"));
        QCOMPARE(scan.relative, QStringLiteral("50.000"));
        QCOMPARE(scan.costImage, 5);
        QCOMPARE(scan.subtreeImage, 0); // no children: nothing of its subtree is theirs
        QCOMPARE(scan.ioImage, 5);      // 0.25 of 0.44 total IO
        QCOMPARE(scan.cpuImage, 1);     // 0.05 of 0.26
        const PlanOperationRow &sort = rows.at(2);
        QCOMPARE(sort.relative, QStringLiteral("33.333"));
        QCOMPARE(sort.subtreeImage, 6); // two thirds of its subtree are below it
    }

    void zeroTotalShowsZeroShares()
    {
        PlanTree tree;
        tree.addStatement({planRow(1, 0, QStringLiteral("A"), 0), planRow(2, 1, QStringLiteral("B"), 0)});
        tree.CalcCosts();
        tree.CalcRelativeCosts();
        for (const PlanOperationRow &row : OperationRows(tree, QLocale::c())) {
            QCOMPARE(row.relative, QStringLiteral("0.000"));
            QCOMPARE(row.costImage, 0);
            QCOMPARE(row.ioImage, 0);
            QCOMPARE(row.cpuImage, 0);
        }
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("order");
        const auto row = [](const char *tag, int c, const QStringList &o) { QTest::newRow(tag) << c << o; };
        const QString stmt = QStringLiteral("SELECT * FROM t ORDER BY a");
        const QStringList tree{"Batch", stmt, "Sort", "Table Scan", "Index Scan"};
        row("cost", ColCost, {"Table Scan", "Sort", "Index Scan", "Batch", stmt});
        row("subtree", ColSubtree, tree);
        row("io", ColIO, {"Table Scan", "Sort", "Index Scan", "Batch", stmt});
        row("cpu", ColCPU, {"Sort", "Table Scan", "Index Scan", "Batch", stmt});
        row("operation does nothing", ColOperation, tree);
        row("relative cost does nothing", ColRelative, tree);
    }
    void sorting()
    {
        QFETCH(int, column);
        QFETCH(QStringList, order);
        PlanTree tree;
        tree.addStatement(sortedScan());
        tree.CalcCosts();
        tree.CalcRelativeCosts();
        QList<PlanOperationRow> rows = OperationRows(tree, QLocale::c());
        SortOperationRows(rows, column);
        QStringList names;
        for (const PlanOperationRow &r : rows)
            names << r.caption;
        QCOMPARE(names, order);
        QCOMPARE(IsSortColumn(column), column >= ColCost && column <= ColCPU);
    }

    void details()
    {
        TPlanNode n = planRow(3, 2, QStringLiteral("Clustered Index Scan"), 0.037679, 0.0375, 0.000179);
        n.StmtText =
            QStringLiteral("|--Clustered Index Scan(OBJECT:([Sales].[dbo].[Customers].[PK_Customers]))");
        n.StmtId = 1;
        n.Cost = 0.037679;
        n.EstimateRows = 91;
        n.AvgRowSize = 163;
        n.Type = QStringLiteral("PLAN_ROW");
        n.EstimateExecutions = 1;
        const auto rows = PlanNodeDetails(n, QLocale::c());
        QStringList lines;
        for (const auto &[caption, value] : rows)
            lines << caption + QLatin1Char('=') + value;
        QCOMPARE(lines,
                 QStringList({"SubTreeCost=0.0376790000", "Cost=0.0380000000",
                              "Text=Clustered Index Scan(OBJECT:([Sales].[dbo].[Customers].[PK_Customers]))",
                              "PhysicalOp=Clustered Index Scan", "LogicalOp=Clustered Index Scan",
                              "Argument=", "DefinedValues=", "EstimateRows=91", "EstimateIO=0.0375000000",
                              "EstimateCPU=0.0001790000", "AvgRowSize=163.0000000000",
                              "OutputList=", "Warnings=", "StmtType=PLAN_ROW", "Parallel=0", "ExecNum=1",
                              "ID=1", "NodeID=3", "Parent=2"}));
    }

    void planText_data()
    {
        QTest::addColumn<QString>("stmtText");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, const char *s, const char *t) {
            QTest::newRow(tag) << QString::fromLatin1(s) << QString::fromLatin1(t);
        };
        row("statement", "SELECT 1", "SELECT 1");
        row("tree drawing", "       |--Sort(ORDER BY:([a] ASC))", "Sort(ORDER BY:([a] ASC))");
        row("no letter", "  |--", "");
        row("empty", "", "");
    }
    void planText()
    {
        QFETCH(QString, stmtText);
        QFETCH(QString, text);
        QCOMPARE(PlanText(stmtText), text);
    }

    void windowNumbers()
    {
        PlanNumbers numbers;
        QCOMPARE(numbers.take(), 0);
        QCOMPARE(numbers.take(), 1);
        QCOMPARE(numbers.take(), 2);
        // Closing the first leaves 1 and 2 open: the next window must not be numbered 2 again.
        numbers.release(0);
        QCOMPARE(numbers.take(), 0);
        QCOMPARE(numbers.take(), 3);
        numbers.release(3);
        QCOMPARE(numbers.take(), 3);
        QCOMPARE(PlanCaption(1), QStringLiteral("Estaimated Execution Plan[1]"));
    }
};

BRONTAL_TEST_GUILESS_MAIN(TestPlanRules)
#include "tst_plan_rules.moc"
