#include "workbench/sql/plan/PlanRules.h"

#include "workbench/shell/ReviewRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

QString TPlanNode::GetCaption() const
{
    QString caption;
    if (!PhysicalOp.isEmpty() && !LogicalOp.isEmpty())
        caption = PhysicalOp == LogicalOp ? PhysicalOp : PhysicalOp + QLatin1Char('/') + LogicalOp;
    else if (!PhysicalOp.isEmpty())
        caption = PhysicalOp;
    else if (!LogicalOp.isEmpty())
        caption = LogicalOp;
    else
        caption = StmtText;
    const qsizetype cr = caption.indexOf(QLatin1Char('\r'));
    return cr < 0 ? caption : caption.left(cr);
}

// ---- reading rows

int PlanInteger(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > 2147483647.0)
        return 0;
    // Halves go to the even neighbour, as the variant cast rounds.
    return int(std::nearbyint(number));
}

double PlanEstimate(const QVariant &value)
{
    // Halves go to the even neighbour, as the variant cast rounds.
    return std::nearbyint(PlanDouble(value));
}

QString PlanEstimateText(double value)
{
    // The shortest digits that read back to the value, filled with zeros to its size: a real's
    // ten billion is "10000000000", and no digits show that the value never had.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const QString text = QString::fromLatin1(buffer, end - buffer); // "-3.4028235e+38"
    const qsizetype e = text.indexOf(u'e');
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(mantissa.size() - point - 1);
    if (exponent < decimals)
        return QString::number(value, 'f', 0);
    QString digits = mantissa;
    digits.remove(u'.');
    return digits + QString(exponent - decimals, u'0');
}

double PlanDouble(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    // Through the text form, so that a real column reads as the digits the server sent and
    // not as the float's binary tail (0.0112613, not 0.0112613001838).
    QString text;
    if (value.typeId() == QMetaType::Float) {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.toFloat()).ptr;
        text = QString::fromLatin1(buffer, end - buffer);
    } else {
        text = value.toString().trimmed();
    }
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(number) ? number : 0;
}

TPlanNode PlanNodeFromRow(const ColumnValue &value)
{
    const auto text = [&value](const char *column) {
        const QVariant v = value(QString::fromLatin1(column));
        return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
    };
    const auto integer = [&value](const char *column) {
        return PlanInteger(value(QString::fromLatin1(column)));
    };
    const auto real = [&value](const char *column) { return PlanDouble(value(QString::fromLatin1(column))); };
    TPlanNode node;
    node.StmtText = text("StmtText");
    node.StmtId = integer("StmtID");
    node.NodeId = integer("NodeId");
    node.Parent = integer("Parent");
    node.PhysicalOp = text("PhysicalOp");
    node.LogicalOp = text("LogicalOp");
    node.Argument = text("Argument");
    node.DefinedValues = text("DefinedValues");
    node.EstimateRows = PlanEstimate(value(QStringLiteral("EstimateRows")));
    node.EstimateIO = real("EstimateIO");
    node.EstimateCPU = real("EstimateCPU");
    node.AvgRowSize = real("AvgRowSize");
    node.TotalSubTreeCost = real("TotalSubTreeCost");
    node.OutputList = text("OutputList");
    node.Warnings = text("Warnings");
    node.Type = text("Type");
    node.Parallel = integer("Parallel") != 0;
    node.EstimateExecutions = PlanEstimate(value(QStringLiteral("EstimateExecutions")));
    return node;
}

// ---- the tree

PlanTree::PlanTree()
{
    clear();
}

void PlanTree::clear()
{
    m_entries.clear();
    m_topLevel.clear();
    TPlanNode batch;
    batch.StmtText = QStringLiteral("Batch");
    add(batch, nullptr);
}

TPlanNode *PlanTree::add(const TPlanNode &node, TPlanNode *parent)
{
    Entry e;
    e.node = std::make_unique<TPlanNode>(node);
    e.parent = parent;
    TPlanNode *added = e.node.get();
    m_entries.push_back(std::move(e));
    if (parent)
        entry(parent).children.append(added);
    else
        m_topLevel.append(added);
    return added;
}

void PlanTree::addStatement(const QList<TPlanNode> &rows)
{
    // Node ids start again with every statement, so a parent is looked for among the nodes of
    // the same statement only, after the root.
    QList<TPlanNode *> statement;
    for (const TPlanNode &row : rows) {
        TPlanNode *parent = row.Parent == root()->NodeId ? root() : nullptr;
        for (qsizetype i = 0; i < statement.size() && !parent; ++i) {
            if (statement.at(i)->NodeId == row.Parent)
                parent = statement.at(i);
        }
        statement.append(add(row, parent));
    }
}

PlanTree::Entry &PlanTree::entry(const TPlanNode *node)
{
    return const_cast<Entry &>(std::as_const(*this).entry(node));
}

const PlanTree::Entry &PlanTree::entry(const TPlanNode *node) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [node](const Entry &e) { return e.node.get() == node; });
    Q_ASSERT(found != m_entries.end());
    return *found;
}

QList<TPlanNode *> PlanTree::children(const TPlanNode *node) const
{
    return entry(node).children;
}

TPlanNode *PlanTree::parent(const TPlanNode *node) const
{
    return entry(node).parent;
}

QList<TPlanNode *> PlanTree::inOrder() const
{
    QList<TPlanNode *> order;
    const std::function<void(TPlanNode *)> walk = [&](TPlanNode *node) {
        order.append(node);
        for (TPlanNode *child : children(node))
            walk(child);
    };
    for (TPlanNode *top : m_topLevel)
        walk(top);
    return order;
}

void PlanTree::postOrder(TPlanNode *node, const std::function<void(TPlanNode *)> &visit)
{
    for (TPlanNode *child : children(node))
        postOrder(child, visit);
    visit(node);
}

QList<TPlanNode *> PlanTree::siblings(const TPlanNode *node) const
{
    const TPlanNode *up = parent(node);
    return up ? children(up) : m_topLevel;
}

void PlanTree::CalcCosts()
{
    postOrder(root(), [this](TPlanNode *node) {
        const QList<TPlanNode *> kids = children(node);
        double sum = 0;
        for (const TPlanNode *child : kids)
            sum += child->TotalSubTreeCost;
        if (node->TotalSubTreeCost == 0 && sum != 0 && !kids.isEmpty())
            node->TotalSubTreeCost = sum;
        node->Cost = std::fabs(node->TotalSubTreeCost - sum);
    });
}

void PlanTree::CalcRelativeCosts()
{
    postOrder(root(), [this](TPlanNode *node) {
        const QList<TPlanNode *> group = siblings(node);
        double sum = 0;
        for (const TPlanNode *s : group)
            sum += s->TotalSubTreeCost;
        if (sum == 0)
            sum = 1;
        for (TPlanNode *s : group)
            s->RelativeCost = 100 * s->TotalSubTreeCost / sum;
    });
}

// ---- number texts

QString FormatFixed(double value, int precision, int digits, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QString::number(value);
    digits = std::clamp(digits, 0, 18);
    precision = std::clamp(precision, 1, 18);
    char buffer[400];
    const int exponent = value == 0 ? 0 : int(std::floor(std::log10(std::fabs(value))));
    QString text;
    if (exponent >= precision) {
        // The general form: the significant digits without trailing zeros, "E" and the
        // exponent.
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        QString mantissa = QString::fromLatin1(buffer);
        const qsizetype e = mantissa.indexOf(QLatin1Char('e'));
        const int power = mantissa.mid(e + 1).toInt();
        mantissa.truncate(e);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0')))
                mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.')))
                mantissa.chop(1);
        }
        text = mantissa + QLatin1Char('E') + QString::number(power);
    } else {
        const int shown = std::min(digits, precision - 1 - exponent);
        std::snprintf(buffer, sizeof buffer, "%.*f", std::max(shown, 0), value);
        text = QString::fromLatin1(buffer);
        static const QRegularExpression negativeZero(QStringLiteral("^-[0.]*$"));
        if (negativeZero.match(text).hasMatch())
            text.remove(0, 1); // no "-0.000"
        if (digits > 0) {
            if (!text.contains(QLatin1Char('.')))
                text += QLatin1Char('.');
            const qsizetype decimals = text.size() - text.indexOf(QLatin1Char('.')) - 1;
            text += QString(digits - decimals, QLatin1Char('0'));
        }
    }
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

// ---- the lists

QList<PlanOperationRow> OperationRows(const PlanTree &tree, const QLocale &locale)
{
    QList<PlanOperationRow> rows;
    double totalCost = 0;
    double totalIO = 0;
    double totalCPU = 0;
    for (TPlanNode *node : tree.inOrder()) {
        PlanOperationRow row;
        row.node = node;
        row.caption = node->GetCaption();
        row.cost = FormatFixed(node->Cost, 7, 10, locale);
        row.subtree = FormatFixed(node->TotalSubTreeCost, 7, 10, locale);
        row.io = FormatFixed(node->EstimateIO, 7, 10, locale);
        row.cpu = FormatFixed(node->EstimateCPU, 7, 10, locale);
        rows.append(row);
        totalCost += node->Cost;
        totalIO += node->EstimateIO;
        totalCPU += node->EstimateCPU;
    }
    if (totalCost == 0)
        totalCost = 1;
    if (totalIO == 0)
        totalIO = 1;
    if (totalCPU == 0)
        totalCPU = 1;
    for (PlanOperationRow &row : rows) {
        const TPlanNode &n = *row.node;
        row.costImage = PercentToImageIndex(100 * n.Cost / totalCost);
        row.subtreeImage = PercentToImageIndex(n.TotalSubTreeCost != 0
                                                   ? 100 * (n.TotalSubTreeCost - n.Cost) / n.TotalSubTreeCost
                                                   : 100 * n.Cost);
        row.ioImage = PercentToImageIndex(100 * n.EstimateIO / totalIO);
        row.cpuImage = PercentToImageIndex(100 * n.EstimateCPU / totalCPU);
        row.relative = FormatFixed(100 * n.Cost / totalCost, 5, 3, locale);
    }
    return rows;
}

bool IsSortColumn(int column)
{
    return column >= ColCost && column <= ColCPU;
}

namespace
{
double sortValue(const TPlanNode &node, int column)
{
    switch (column) {
    case ColCost:
        return node.Cost;
    case ColSubtree:
        return node.TotalSubTreeCost;
    case ColIO:
        return node.EstimateIO;
    default:
        return node.EstimateCPU;
    }
}
} // namespace

void SortOperationRows(QList<PlanOperationRow> &rows, int column)
{
    if (!IsSortColumn(column))
        return;
    std::stable_sort(rows.begin(), rows.end(),
                     [column](const PlanOperationRow &a, const PlanOperationRow &b) {
                         return sortValue(*a.node, column) > sortValue(*b.node, column);
                     });
}

QString PlanText(const QString &stmtText)
{
    for (qsizetype i = 0; i < stmtText.size(); ++i) {
        if (stmtText.at(i).isLetter())
            return stmtText.mid(i);
    }
    return QString();
}

QList<QPair<QString, QString>> PlanNodeDetails(const TPlanNode &n, const QLocale &locale)
{
    const auto number = [](qint64 v) { return QString::number(v); };
    return {
        {QStringLiteral("SubTreeCost"), FormatFixed(n.TotalSubTreeCost, 8, 10, locale)},
        {QStringLiteral("Cost"), FormatFixed(n.Cost, 2, 10, locale)},
        {QStringLiteral("Text"), PlanText(n.StmtText)},
        {QStringLiteral("PhysicalOp"), n.PhysicalOp},
        {QStringLiteral("LogicalOp"), n.LogicalOp},
        {QStringLiteral("Argument"), n.Argument},
        {QStringLiteral("DefinedValues"), n.DefinedValues},
        {QStringLiteral("EstimateRows"), PlanEstimateText(n.EstimateRows)},
        {QStringLiteral("EstimateIO"), FormatFixed(n.EstimateIO, 7, 10, locale)},
        {QStringLiteral("EstimateCPU"), FormatFixed(n.EstimateCPU, 7, 10, locale)},
        {QStringLiteral("AvgRowSize"), FormatFixed(n.AvgRowSize, 8, 10, locale)},
        {QStringLiteral("OutputList"), n.OutputList},
        {QStringLiteral("Warnings"), n.Warnings},
        {QStringLiteral("StmtType"), n.Type},
        {QStringLiteral("Parallel"), n.Parallel ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ExecNum"), PlanEstimateText(n.EstimateExecutions)},
        {QStringLiteral("ID"), number(n.StmtId)},
        {QStringLiteral("NodeID"), number(n.NodeId)},
        {QStringLiteral("Parent"), number(n.Parent)},
    };
}

// ---- window numbers

int PlanNumbers::take()
{
    int number = 0;
    while (m_used.contains(number))
        ++number;
    m_used.insert(number);
    return number;
}

void PlanNumbers::release(int number)
{
    m_used.remove(number);
}

QString PlanCaption(int number)
{
    return QStringLiteral("Estaimated Execution Plan[%1]").arg(number);
}
