#include "workbench/sql/plan/FrmPlan.h"

#include "db/DbError.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/ReviewRules.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/StatImages.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QShortcut>

namespace
{
// The numbers of the open plan windows.
PlanNumbers &planNumbers()
{
    static PlanNumbers numbers;
    return numbers;
}

// The plan node a tree node or an operations row shows.
TPlanNode *nodeOf(const QTreeWidgetItem *item)
{
    return item ? static_cast<TPlanNode *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

void setNode(QTreeWidgetItem *item, TPlanNode *node)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(node)));
}

// The plan nodes of one statement's SHOWPLAN_ALL rows.
QList<TPlanNode> planNodesOf(db::Recordset &rs)
{
    QList<TPlanNode> rows;
    for (rs.first(); !rs.eof(); rs.next()) {
        rows.append(PlanNodeFromRow([&rs](const QString &column) {
            const db::Field field = rs.findField(column);
            if (!field.isValid() || field.isNull())
                return QVariant();
            // A real column is read as the float the server sent.
            if (field.dataType() == db::DataType::Single)
                return QVariant(float(field.asFloat()));
            return field.value();
        }));
    }
    return rows;
}

// Leaves SHOWPLAN_ALL and closes the plan connection, whatever happened before. A failure here
// is not reported over the failure that brought us here; the connection is closed anyway.
void endPlan(db::Connection &connection)
{
    if (!connection.isOpen())
        return;
    try {
        connection.executeNoRecords(QStringLiteral("SET SHOWPLAN_ALL OFF"));
    } catch (const db::DbException &) {
    }
    connection.close();
}
} // namespace

TFrmPlan::TFrmPlan(const QString &connectionString) : TFrmPlan(connectionString, planNumbers().take()) {}

// The caption carries the window's number; no open window has the same one.
TFrmPlan::TFrmPlan(const QString &connectionString, int number)
    : TToolWindow(PlanCaption(number)), FNumber(number)
{
    setupUi(Body());

    cnt.setConnectionString(connectionString);
    cnt.setCommandTimeout(1000000);

    seSQL->setFont(QFont(QStringLiteral("Courier New"), 10));
    seSQL->setLexer(Workbench()->sqlHighlighter());

    m_images = makeStatImages();
    lvRels->setIconSize(m_images.first().size());
    tv->setIconSize(m_images.first().size());
    lvRels->header()->setSectionsClickable(true);
    lvRels->setMouseTracking(true);
    lvRels->viewport()->setCursor(Qt::PointingHandCursor);
    lvDtls->setColumnWidth(0, 100);
    // The plan tree and the details keep their texts whole, sized to them; they scroll sideways
    // where the texts are longer than the view (the selected value is also shown below).
    tv->header()->setStretchLastSection(false);
    lvDtls->header()->setStretchLastSection(false);
    splPlan->setStretchFactor(0, 1);
    splPlan->setStretchFactor(1, 1);
    pgMain->setCurrentWidget(tsStatement);

    connect(RxSpeedButton1, &QToolButton::clicked, this, guard([this] { RxSpeedButton1Click(); }, this));
    connect(lvRels->header(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { lvRelsColumnClick(column); }, this));
    connect(lvRels, &QTreeWidget::itemClicked, this,
            guard([this](QTreeWidgetItem *item, int) { lvRelsClick(item); }, this));
    connect(tv, &QTreeWidget::currentItemChanged, this,
            guard([this](QTreeWidgetItem *node, QTreeWidgetItem *) { tvChange(node); }, this));
    connect(lvDtls, &QTreeWidget::currentItemChanged, this,
            guard([this](QTreeWidgetItem *item, QTreeWidgetItem *) { lvDtlsSelectItem(item); }, this));
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, guard([this] { tvKeyDown(); }, this));

    resize(700, 520);
}

TFrmPlan::~TFrmPlan()
{
    endPlan(cnt);
    releaseNumber();
}

void TFrmPlan::closeEvent(QCloseEvent *event)
{
    // Nothing is freed under a plan being asked for.
    if (m_building) {
        event->ignore();
        return;
    }
    TToolWindow::closeEvent(event);
    if (event->isAccepted())
        releaseNumber();
}

void TFrmPlan::releaseNumber()
{
    if (m_numberHeld)
        planNumbers().release(FNumber);
    m_numberHeld = false;
}

void TFrmPlan::requireStatement() const
{
    if (seSQL->text().trimmed().isEmpty())
        throw std::runtime_error("Nothing to do!!");
}

void TFrmPlan::RxSpeedButton1Click()
{
    requireStatement();
    const HourGlass wait;
    BuildPlan();
    pgMain->setCurrentWidget(tsPlan);
}

void TFrmPlan::tvKeyDown()
{
    // An empty batch under SHOWPLAN_ALL would leave the views empty without a word.
    requireStatement();
    BuildPlan();
}

void TFrmPlan::BuildPlan()
{
    SetSortColumn(ColCost);
    const QString text = seSQL->text();
    // The conversation runs on a worker while the windows paint; this window cannot be closed
    // meanwhile.
    QList<QList<TPlanNode>> statements;
    m_building = true;
    const auto done = qScopeGuard([this] { m_building = false; });
    runInWorker([this, &text, &statements] {
        cnt.open();
        try {
            cnt.executeNoRecords(QStringLiteral("SET SHOWPLAN_ALL ON"));
            // The statement goes only once the option is known to be on.
            CheckAdoErrors(&cnt);
            const db::Results results = cnt.execute(text);
            for (const db::RecordsetPtr &rs : results.all()) {
                if (rs && rs->isOpen())
                    statements.append(planNodesOf(*rs));
            }
        } catch (...) {
            endPlan(cnt);
            throw;
        }
        endPlan(cnt);
    });

    tv->clear();
    lvRels->clear();
    lvDtls->clear();
    mmText->clear();
    LoadPlanTree(statements);
    FPlan.CalcCosts();
    FPlan.CalcRelativeCosts();
    SetPlanImages();
    FillOperationsList();
    tv->expandAll();
    tv->resizeColumnToContents(0);
}

void TFrmPlan::LoadPlanTree(const QList<QList<TPlanNode>> &statements)
{
    FPlan.clear();
    for (const QList<TPlanNode> &rows : statements)
        FPlan.addStatement(rows);
    // The tree widget mirrors the plan tree.
    const std::function<void(TPlanNode *, QTreeWidgetItem *)> add = [&](TPlanNode *node,
                                                                        QTreeWidgetItem *up) {
        auto *item = up ? new QTreeWidgetItem(up) : new QTreeWidgetItem(tv);
        item->setText(0, node->GetCaption());
        setNode(item, node);
        node->TreeNode = item;
        for (TPlanNode *child : FPlan.children(node))
            add(child, item);
    };
    for (TPlanNode *top : FPlan.topLevel())
        add(top, nullptr);
}

void TFrmPlan::SetPlanImages()
{
    for (TPlanNode *node : FPlan.inOrder())
        node->TreeNode->setIcon(0, m_images.value(PercentToImageIndex(node->RelativeCost)));
}

void TFrmPlan::FillOperationsList()
{
    lvRels->setUpdatesEnabled(false);
    lvRels->clear();
    QList<PlanOperationRow> rows = OperationRows(FPlan);
    SortOperationRows(rows, FSortColumn);
    for (const PlanOperationRow &row : rows) {
        auto *item = new QTreeWidgetItem(lvRels);
        item->setText(ColOperation, row.caption);
        item->setText(ColCost, row.cost);
        item->setText(ColSubtree, row.subtree);
        item->setText(ColIO, row.io);
        item->setText(ColCPU, row.cpu);
        item->setText(ColRelative, row.relative);
        item->setIcon(ColCost, m_images.value(row.costImage));
        item->setIcon(ColSubtree, m_images.value(row.subtreeImage));
        item->setIcon(ColIO, m_images.value(row.ioImage));
        item->setIcon(ColCPU, m_images.value(row.cpuImage));
        for (int c = ColCost; c <= ColRelative; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        setNode(item, row.node);
    }
    for (int c = 0; c <= ColRelative; ++c)
        lvRels->resizeColumnToContents(c);
    // A statement row's caption is the whole statement: it must not push the costs away.
    lvRels->setColumnWidth(ColOperation, std::min(lvRels->columnWidth(ColOperation), 260));
    lvRels->setUpdatesEnabled(true);
}

void TFrmPlan::SetSortColumn(int column)
{
    FSortColumn = column;
    for (int c = ColCost; c <= ColCPU; ++c)
        lvRels->headerItem()->setIcon(c, c == column ? QIcon(m_images.value(StatSortMark)) : QIcon());
    // The rows are placed again by the column.
    if (lvRels->topLevelItemCount() > 0)
        FillOperationsList();
}

void TFrmPlan::lvRelsColumnClick(int column)
{
    if (IsSortColumn(column))
        SetSortColumn(column);
}

void TFrmPlan::lvRelsClick(QTreeWidgetItem *item)
{
    if (TPlanNode *node = nodeOf(item); node && node->TreeNode)
        tv->setCurrentItem(node->TreeNode);
}

void TFrmPlan::tvChange(QTreeWidgetItem *node)
{
    if (TPlanNode *plan = nodeOf(node))
        ShowPlanNodeDetails(*plan);
}

void TFrmPlan::ShowPlanNodeDetails(const TPlanNode &node)
{
    lvDtls->setUpdatesEnabled(false);
    lvDtls->clear();
    for (const auto &[caption, value] : PlanNodeDetails(node)) {
        auto *item = new QTreeWidgetItem(lvDtls, {caption, value});
        item->setToolTip(1, value);
    }
    lvDtls->setColumnWidth(0, std::max(100, static_cast<QAbstractItemView *>(lvDtls)->sizeHintForColumn(0)));
    lvDtls->resizeColumnToContents(1);
    lvDtls->setUpdatesEnabled(true);
}

void TFrmPlan::lvDtlsSelectItem(QTreeWidgetItem *item)
{
    mmText->setPlainText(item ? item->text(1) : QString());
}

TFrmPlan *ShowExecutionPlan(const QString &ConnectionString, const QString &SqlText)
{
    auto *form = new TFrmPlan(ConnectionString);
    if (!SqlText.isEmpty())
        form->seSQL->setText(SqlText);
    form->ShowTool();
    return form;
}
