#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;

// The rules of the estimated-plan window, without widgets: the plan nodes read from SET
// SHOWPLAN_ALL rows, their tree, their costs, the rows of the operations and details lists,
// and the window numbers.

// One row of SHOWPLAN_ALL output.
class TPlanNode
{
public:
    QTreeWidgetItem *TreeNode = nullptr; // the node of the plan tree that shows it (set by the window)
    QString StmtText;
    int StmtId = 0;
    int NodeId = 0;
    int Parent = 0;
    QString PhysicalOp;
    QString LogicalOp;
    QString Argument;
    QString DefinedValues;
    double EstimateRows = 0; // a whole number, which may pass the range of int
    double EstimateIO = 0;
    double EstimateCPU = 0;
    double AvgRowSize = 0;
    double TotalSubTreeCost = 0;
    QString OutputList;
    QString Warnings;
    QString Type;
    bool Parallel = false;
    double EstimateExecutions = 0; // a whole number, as EstimateRows
    double Cost = 0;               // the operator's own cost
    double RelativeCost = 0;       // percentage within its sibling group

    // "PhysicalOp/LogicalOp", one of them when they are equal or only one is set, else the
    // statement text; cut before its first carriage return.
    QString GetCaption() const;
};

// Reads a plan node from one SHOWPLAN_ALL row; `value` gives a column's value by name (an
// invalid QVariant for NULL). Texts are trimmed, integers rounded from the value, doubles read
// through their text form; NULL or a value that does not convert gives "" or 0.
using ColumnValue = std::function<QVariant(const QString &column)>;
TPlanNode PlanNodeFromRow(const ColumnValue &value);

// The conversions of PlanNodeFromRow. A float (a real column) is read through its shortest
// text. An estimate (rows, executions) is a real column: it is rounded to a whole number,
// whatever its size; an integer outside int's range reads as 0.
int PlanInteger(const QVariant &value);
double PlanEstimate(const QVariant &value);
// An estimate as the details list shows it: its digits, without exponent or decimals.
QString PlanEstimateText(double value);
double PlanDouble(const QVariant &value);

// The plan tree: a "Batch" root and the nodes of every statement under it.
class PlanTree
{
public:
    PlanTree();

    // Empties the tree down to a new "Batch" root (StmtId 0, NodeId 0).
    void clear();
    // Adds the rows of one statement (one result of the batch). Each node hangs under the
    // node of the same statement whose NodeId is its Parent, Parent 0 under "Batch"; a node
    // without a match goes to the top level.
    void addStatement(const QList<TPlanNode> &rows);

    TPlanNode *root() const { return m_topLevel.first(); }
    const QList<TPlanNode *> &topLevel() const { return m_topLevel; }
    QList<TPlanNode *> children(const TPlanNode *node) const;
    TPlanNode *parent(const TPlanNode *node) const;
    // Every node in tree index order: depth first, children in order.
    QList<TPlanNode *> inOrder() const;

    // Costs over the tree under the root, children before their parent (post order): a node
    // whose own subtree cost is 0 takes its children's total; Cost is its own share.
    void CalcCosts();
    // RelativeCost: 100 x the subtree cost over the sum of its sibling group (1 when 0).
    void CalcRelativeCosts();

private:
    struct Entry {
        std::unique_ptr<TPlanNode> node;
        TPlanNode *parent = nullptr;
        QList<TPlanNode *> children;
    };
    std::vector<Entry> m_entries;
    QList<TPlanNode *> m_topLevel;

    Entry &entry(const TPlanNode *node);
    const Entry &entry(const TPlanNode *node) const;
    TPlanNode *add(const TPlanNode &node, TPlanNode *parent);
    void postOrder(TPlanNode *node, const std::function<void(TPlanNode *)> &visit);
    QList<TPlanNode *> siblings(const TPlanNode *node) const;
};

// Delphi's fixed-point number text: rounded to `precision` significant digits and to `digits`
// decimals, written with exactly `digits` decimals; a value with more integer digits than
// `precision` is written in the general scientific form ("1.234568E7").
QString FormatFixed(double value, int precision, int digits, const QLocale &locale = QLocale());

// Columns of the operations list.
enum PlanColumn { ColOperation, ColCost, ColSubtree, ColIO, ColCPU, ColRelative };

// One row of the operations list, with the bar image index of each cost column.
struct PlanOperationRow {
    TPlanNode *node = nullptr;
    QString caption;
    QString cost, subtree, io, cpu, relative;
    int costImage = 0, subtreeImage = 0, ioImage = 0, cpuImage = 0;
};

// The operations list: every node of the tree in index order. "Relative Cost" is the node's
// share of the plan's total own cost; the bars show each cost against its total (1 when 0).
QList<PlanOperationRow> OperationRows(const PlanTree &tree, const QLocale &locale = QLocale());
// True when the column can sort the list ("Cost", "Cost with subtree", "IO", "CPU").
bool IsSortColumn(int column);
// Orders the rows by the column's value, the largest first; equal values keep their order.
void SortOperationRows(QList<PlanOperationRow> &rows, int column);

// The details list of a node: caption and value per property.
QList<QPair<QString, QString>> PlanNodeDetails(const TPlanNode &node, const QLocale &locale = QLocale());
// The statement text from its first letter on (the tree-drawing prefix of SHOWPLAN_ALL left
// out); empty when it holds no letter.
QString PlanText(const QString &stmtText);

// Window numbers: the smallest number that no open window holds.
class PlanNumbers
{
public:
    int take();
    void release(int number);
    bool inUse(int number) const { return m_used.contains(number); }

private:
    QSet<int> m_used;
};

// The window's caption for its number.
QString PlanCaption(int number);
