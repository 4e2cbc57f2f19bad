#pragma once

#include "workbench/tree/NavHistory.h"
#include "workbench/tree/ObjectTreeRules.h"

#include <QAction>
#include <QObject>
#include <QPointer>

class QMenu;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class TAppOpts;
class TMSObject;
class TMSObjects;
enum class TMSObjKind : quint8;

namespace db
{
class Connection;
struct ObjectName;
} // namespace db

// The items of the tree's popup menu that depend on the node.
struct TreePopupActions {
    QAction *viewData = nullptr;
    QAction *execute = nullptr;
    QAction *executeScript = nullptr;
    QAction *insertScript = nullptr;
    QAction *updateScript = nullptr;
    QAction *deleteScript = nullptr;
    QAction *drop = nullptr;
    QAction *property = nullptr;
};

// The object tree of the "MSSQL Objects" page: fills the given tree widget with the current
// database's objects below the root and its seven categories, keeps one catalogue entry per
// object node, fills index and trigger nodes when they expand, dispatches selections and
// keeps the back and forward history. The main window wires its views to the signals.
class ObjectTree : public QObject
{
    Q_OBJECT

public:
    // Builds the fixed part of the tree (root and categories) in the widget, replacing what it
    // holds, and seeds the history with the root.
    explicit ObjectTree(QTreeWidget *tree, QObject *parent = nullptr);
    ObjectTree(QTreeWidget *tree, TMSObjects *objects, const TAppOpts *opts, QObject *parent = nullptr);

    // The catalogue that keeps one entry per object node, and the options read at each fill
    // (ShowOwner, AvoidDtProc). Both must be set before the first fill.
    void setCatalogue(TMSObjects *objects, const TAppOpts *opts);

    // The connection the lists are read from; the session's connection.
    void setConnection(db::Connection *connection) { m_connection = connection; }
    // The check marks read at the next fill of tables and views ("Show System Tables") and
    // at the next expansion of an Indices node ("Show Statistics").
    void setCheckMarks(QAction *showSystemTables, QAction *showStatistics);
    // The popup menu shown on a right click over a procedure, table or view.
    void setPopupMenu(QMenu *menu, const TreePopupActions &actions);

    QTreeWidget *widget() const { return m_tree; }
    QTreeWidgetItem *root() const { return m_root; }
    QTreeWidgetItem *category(TreeCategory category) const;
    const NavHistory &history() const { return m_history; }

    static TreeNodeKind kindOf(const QTreeWidgetItem *node);
    static TreeCategory categoryOf(const QTreeWidgetItem *node);
    static int dataOf(const QTreeWidgetItem *node);
    // The owner and name stored on an object node; empty on other nodes.
    static db::ObjectName nameOf(const QTreeWidgetItem *node);
    // The object node a node belongs to (itself, or the one above a sub-node); nullptr for
    // the root and the categories.
    static QTreeWidgetItem *objectNodeOf(QTreeWidgetItem *node);
    // The catalogue entry of an object node or of the object above a sub-node; throws
    // "Item not found in collection." when there is none.
    TMSObject *objectOf(QTreeWidgetItem *node) const;

    // Rebuilds every category, emptying the catalogue first.
    void RefreshObjectTree();
    // Each rebuilds one category, and drops that category's old catalogue entries.
    void FillProceduresNode() { FillCategory(TreeCategory::Procedures); }
    void FillDefaultsNode() { FillCategory(TreeCategory::Defaults); }
    void FillTablesNode() { FillCategory(TreeCategory::Tables); }
    void FillDomainsNode() { FillCategory(TreeCategory::Domains); }
    void FillRulesNode() { FillCategory(TreeCategory::Rules); }
    void FillViewsNode() { FillCategory(TreeCategory::Views); }
    void FillFunctionsNode() { FillCategory(TreeCategory::Functions); }
    void FillCategory(TreeCategory category);

    // Direction 0 records the node; -1 goes back and 1 forward, selecting the node there.
    void NavigateTree(int Direction, QTreeWidgetItem *Node = nullptr);
    // Selects the first table node of that owner and name; false when there is none.
    bool GoToTableNode(const db::ObjectName &Table);

    // Handlers of the tree widget; connected by the constructor.
    void tvSPExpanding(QTreeWidgetItem *node);
    void tvSPChange(QTreeWidgetItem *node, QTreeWidgetItem *previous);
    void tvSPMouseDown(const QPoint &pos);

signals:
    // Before a new selection is shown: the node being left (may be null).
    void tvSPChanging(QTreeWidgetItem *leaving);
    // The selection to show and what it shows.
    void nodeSelected(TreeTarget target, QTreeWidgetItem *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_tree;
    TMSObjects *m_objects = nullptr;
    const TAppOpts *m_opts = nullptr;
    db::Connection *m_connection = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    QList<QTreeWidgetItem *> m_categories;
    QPointer<QAction> m_showSystemTables;
    QPointer<QAction> m_showStatistics;
    QPointer<QMenu> m_popup;
    TreePopupActions m_popupActions;
    NavHistory m_history;
    bool m_navBusy = false;
    // While categories are rebuilt, a selection that moves (its node deleted) is shown once the
    // rebuild is done: the nodes and entries in between are half made.
    int m_filling = 0;
    bool m_selectionMoved = false;
    void endFill();

    QList<db::ObjectName> readCategory(TreeCategory category) const;
    // Deletes the children of a node, forgetting them and everything below them first.
    void deleteChildren(QTreeWidgetItem *node);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, TreeNodeKind kind,
                             TreeCategory category);
};
