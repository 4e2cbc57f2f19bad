#include "workbench/tree/ObjectTree.h"

#include "db/Connection.h"
#include "db/Recordset.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

namespace
{

TMSObjKind entryKind(TreeCategory category)
{
    switch (category) {
    case TreeCategory::Procedures:
        return TMSObjKind::Procedure;
    case TreeCategory::Defaults:
        return TMSObjKind::Default;
    case TreeCategory::Tables:
        return TMSObjKind::Table;
    case TreeCategory::Domains:
        return TMSObjKind::Domain;
    case TreeCategory::Rules:
        return TMSObjKind::Rule;
    case TreeCategory::Views:
        return TMSObjKind::View;
    case TreeCategory::Functions:
        return TMSObjKind::Function;
    }
    return TMSObjKind::Procedure;
}

// Holds back the tree's repainting while it is rebuilt, also when a query fails half-way.
class UpdatesHeld
{
public:
    explicit UpdatesHeld(QWidget *widget) : m_widget(widget), m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesHeld() { m_widget->setUpdatesEnabled(m_was); }

private:
    QWidget *m_widget;
    bool m_was;
};

} // namespace

ObjectTree::ObjectTree(QTreeWidget *tree, TMSObjects *objects, const TAppOpts *opts, QObject *parent)
    : ObjectTree(tree, parent)
{
    setCatalogue(objects, opts);
}

void ObjectTree::setCatalogue(TMSObjects *objects, const TAppOpts *opts)
{
    m_objects = objects;
    m_opts = opts;
}

ObjectTree::ObjectTree(QTreeWidget *tree, QObject *parent) : QObject(parent), m_tree(tree)
{
    m_tree->clear();
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_root = new QTreeWidgetItem(m_tree, {treeRootCaption()});
    m_root->setData(0, TreeRoleKind, int(TreeNodeKind::Root));
    for (const TreeCategoryInfo &info : treeCategories()) {
        QTreeWidgetItem *node = new QTreeWidgetItem(m_root, {info.caption});
        node->setData(0, TreeRoleKind, int(TreeNodeKind::Category));
        node->setData(0, TreeRoleCategory, int(info.category));
        m_categories << node;
    }
    m_root->setExpanded(true);
    m_history.record(m_root);

    connect(m_tree, &QTreeWidget::itemExpanded, this,
            guard([this](QTreeWidgetItem *node) { tvSPExpanding(node); }));
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            guard([this](QTreeWidgetItem *node, QTreeWidgetItem *previous) { tvSPChange(node, previous); }));
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            guard([this](const QPoint &pos) { tvSPMouseDown(pos); }));
    m_tree->installEventFilter(this);
}

void ObjectTree::setCheckMarks(QAction *showSystemTables, QAction *showStatistics)
{
    m_showSystemTables = showSystemTables;
    m_showStatistics = showStatistics;
}

void ObjectTree::setPopupMenu(QMenu *menu, const TreePopupActions &actions)
{
    m_popup = menu;
    m_popupActions = actions;
}

QTreeWidgetItem *ObjectTree::category(TreeCategory category) const
{
    return m_categories.at(int(category));
}

TreeNodeKind ObjectTree::kindOf(const QTreeWidgetItem *node)
{
    return TreeNodeKind(node->data(0, TreeRoleKind).toInt());
}

TreeCategory ObjectTree::categoryOf(const QTreeWidgetItem *node)
{
    return TreeCategory(node->data(0, TreeRoleCategory).toInt());
}

int ObjectTree::dataOf(const QTreeWidgetItem *node)
{
    return node->data(0, TreeRoleData).toInt();
}

db::ObjectName ObjectTree::nameOf(const QTreeWidgetItem *node)
{
    return node->data(0, TreeRoleName).value<db::ObjectName>();
}

QTreeWidgetItem *ObjectTree::objectNodeOf(QTreeWidgetItem *node)
{
    for (; node; node = node->parent()) {
        const TreeNodeKind kind = kindOf(node);
        if (kind == TreeNodeKind::Object)
            return node;
        if (kind == TreeNodeKind::Root || kind == TreeNodeKind::Category)
            return nullptr;
    }
    return nullptr;
}

TMSObject *ObjectTree::objectOf(QTreeWidgetItem *node) const
{
    return m_objects->FindByNode(objectNodeOf(node));
}

QTreeWidgetItem *ObjectTree::addNode(QTreeWidgetItem *parent, const QString &caption, TreeNodeKind kind,
                                     TreeCategory category)
{
    auto *node = new QTreeWidgetItem(parent, {caption});
    node->setData(0, TreeRoleKind, int(kind));
    node->setData(0, TreeRoleCategory, int(category));
    return node;
}

void ObjectTree::deleteChildren(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> below{node};
    for (qsizetype i = 0; i < below.size(); ++i) {
        for (int c = 0; c < below.at(i)->childCount(); ++c) {
            below << below.at(i)->child(c);
            m_history.forget(below.at(i)->child(c));
        }
    }
    qDeleteAll(node->takeChildren());
}

QList<db::ObjectName> ObjectTree::readCategory(TreeCategory category) const
{
    const bool system = m_showSystemTables && m_showSystemTables->isChecked();
    QStringList statements;
    bool sorted = false; // procedures and functions are listed as their owner.name entries sort
    switch (category) {
    case TreeCategory::Procedures:
        statements = {procedureListStatement(m_opts->AvoidDtProc)};
        sorted = true;
        break;
    case TreeCategory::Defaults:
        statements = {defaultListStatement()};
        break;
    case TreeCategory::Tables:
        statements = tableViewListStatements(system ? UserTables | SystemTables : UserTables);
        break;
    case TreeCategory::Domains:
        statements = {domainListStatement()};
        break;
    case TreeCategory::Rules:
        statements = {ruleListStatement()};
        break;
    case TreeCategory::Views:
        statements = tableViewListStatements(system ? UserViews | SystemViews : UserViews);
        break;
    case TreeCategory::Functions:
        statements = {functionListStatement()};
        sorted = true;
        break;
    }
    QList<db::ObjectName> rows;
    for (const QString &sql : statements)
        readCatalogRows(*m_connection, sql, rows);
    if (sorted)
        sortCatalogRows(rows);
    return rows;
}

void ObjectTree::endFill()
{
    if (--m_filling > 0 || !m_selectionMoved)
        return;
    m_selectionMoved = false;
    tvSPChange(m_tree->currentItem(), nullptr);
}

void ObjectTree::RefreshObjectTree()
{
    ++m_filling;
    const struct Done {
        ObjectTree *tree;
        ~Done() { tree->endFill(); }
    } done{this};
    UpdatesHeld held(m_tree);
    m_objects->Clear();
    for (const TreeCategoryInfo &info : treeCategories())
        FillCategory(info.category);
}

void ObjectTree::FillCategory(TreeCategory category)
{
    ++m_filling;
    const struct Done {
        ObjectTree *tree;
        ~Done() { tree->endFill(); }
    } done{this};
    HourGlass wait;
    UpdatesHeld held(m_tree);
    const TreeCategoryInfo &info = treeCategoryInfo(category);
    const TMSObjKind kind = entryKind(category);
    QTreeWidgetItem *parent = this->category(category);
    m_objects->RemoveKind(kind);
    deleteChildren(parent);

    const bool showOwner = m_opts->ShowOwner;
    for (const db::ObjectName &entry : readCategory(category)) {
        QTreeWidgetItem *node = addNode(parent, treeObjectCaption(entry.owner, entry.name, showOwner),
                                        TreeNodeKind::Object, category);
        node->setData(0, TreeRoleData, info.dataValue);
        node->setData(0, TreeRoleName, QVariant::fromValue(entry));
        for (TreeNodeKind sub : info.subNodes) {
            QTreeWidgetItem *subNode = addNode(node, treeSubNodeCaption(sub), sub, category);
            if (treeNodeExpandable(sub))
                subNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        m_objects->AddObject(entry, kind)->Node = node;
    }
}

void ObjectTree::tvSPExpanding(QTreeWidgetItem *node)
{
    const TreeNodeKind kind = kindOf(node);
    if (!treeNodeExpandable(kind))
        return;
    HourGlass wait;
    deleteChildren(node);
    const TMSObject *object = objectOf(node);
    const TreeNodeKind childKind =
        kind == TreeNodeKind::Indices ? TreeNodeKind::Index : TreeNodeKind::Trigger;
    const TreeCategory category = categoryOf(node);
    if (kind == TreeNodeKind::Indices) {
        const bool statistics = m_showStatistics && m_showStatistics->isChecked();
        const db::RecordsetPtr rs = m_connection->openQuery(indexListStatement(object->ObjName, statistics));
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next()) {
                addNode(node, rs->value(QStringLiteral("name")).toString(), childKind, category)
                    ->setData(0, TreeRoleData, rs->value(QStringLiteral("isstat")).toInt());
            }
        }
    } else {
        QList<db::ObjectName> triggers;
        readCatalogRows(*m_connection, triggerListStatement(object->ObjName), triggers);
        for (const db::ObjectName &trigger : triggers)
            addNode(node, trigger.name, childKind, category);
    }
}

void ObjectTree::tvSPChange(QTreeWidgetItem *node, QTreeWidgetItem *previous)
{
    if (m_filling > 0) {
        m_selectionMoved = true;
        return;
    }
    emit tvSPChanging(previous);
    if (!node)
        return;
    emit nodeSelected(treeTarget(kindOf(node), categoryOf(node)), node);
    if (!m_navBusy)
        NavigateTree(0, node);
}

void ObjectTree::NavigateTree(int Direction, QTreeWidgetItem *Node)
{
    if (Direction == 0) {
        m_history.record(Node);
        return;
    }
    QTreeWidgetItem *target = m_history.move(Direction);
    if (!target)
        return;
    m_navBusy = true;
    try {
        m_tree->setCurrentItem(target);
    } catch (...) {
        m_navBusy = false;
        throw;
    }
    m_navBusy = false;
}

bool ObjectTree::GoToTableNode(const db::ObjectName &Table)
{
    QTreeWidgetItem *tables = category(TreeCategory::Tables);
    for (int i = 0; i < tables->childCount(); ++i) {
        QTreeWidgetItem *node = tables->child(i);
        if (nameOf(node) == Table) {
            m_tree->setCurrentItem(node);
            m_tree->scrollToItem(node);
            return true;
        }
    }
    return false;
}

void ObjectTree::tvSPMouseDown(const QPoint &pos)
{
    QTreeWidgetItem *node = m_tree->itemAt(pos);
    if (!node)
        return;
    m_tree->setCurrentItem(node);
    const std::optional<TreePopup> popup = treePopup(categoryOf(node), dataOf(node));
    if (!popup || !m_popup)
        return;
    const auto show = [](QAction *action, bool visible) {
        if (action)
            action->setVisible(visible);
    };
    show(m_popupActions.viewData, popup->viewData);
    show(m_popupActions.insertScript, popup->viewData);
    show(m_popupActions.updateScript, popup->viewData);
    show(m_popupActions.deleteScript, popup->viewData);
    show(m_popupActions.execute, popup->execute);
    show(m_popupActions.executeScript, popup->execute);
    show(m_popupActions.drop, true);
    show(m_popupActions.property, true);
    m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
}

bool ObjectTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        guard([this] { RefreshObjectTree(); }, m_tree)();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
