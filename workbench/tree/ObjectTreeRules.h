#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

// What a node of the object tree is. Every item carries it under TreeRoleKind; the tree acts
// on it and never on an item's caption, so an object named "Indices" or "Tables" is an
// object like any other.
enum class TreeNodeKind { Root, Category, Object, Dependences, Indices, Triggers, Relations, Index, Trigger };

// The categories below the root, in the order of their child index.
enum class TreeCategory { Procedures, Defaults, Tables, Domains, Rules, Views, Functions };

// What selecting a node shows on the object pages.
enum class TreeTarget {
    None,
    CategoryList,
    Procedure,
    Table,
    Index,
    Trigger,
    Relations,
    Default,
    Domain,
    Rule,
    View,
    Dependences
};

// Item data roles of the tree. TreeRoleCategory is set on category nodes and on everything
// below them; TreeRoleData holds the node's data value (ObjectDataPopup or ObjectDataPlain on
// object nodes, the isstat column on index nodes).
constexpr int TreeRoleKind = Qt::UserRole + 1;
constexpr int TreeRoleCategory = Qt::UserRole + 2;
constexpr int TreeRoleData = Qt::UserRole + 3;
// The db::ObjectName of an object node: its entry's owner and name as the catalogue returned
// them, whatever the caption shows.
constexpr int TreeRoleName = Qt::UserRole + 4;

// Data values of object nodes: the flag of nodes that offer the popup menu, and the value of
// the other object nodes.
constexpr int ObjectDataPopup = 32;
constexpr int ObjectDataPlain = 1;

struct TreeCategoryInfo {
    TreeCategory category;
    QString caption;
    int dataValue;
    QList<TreeNodeKind> subNodes; // in the order they are added below each object
};

QString treeRootCaption();
const QList<TreeCategoryInfo> &treeCategories();
const TreeCategoryInfo &treeCategoryInfo(TreeCategory category);
// "Dependences", "Indices", "Triggers", "Relations"; empty for other kinds.
QString treeSubNodeCaption(TreeNodeKind kind);
// Indices and Triggers sub-nodes are filled each time they expand.
bool treeNodeExpandable(TreeNodeKind kind);

// The caption of an object node: owner.name while owners are shown, the name alone otherwise.
QString treeObjectCaption(const QString &owner, const QString &name, bool showOwner);

// What the selection of a node shows. `category` is the category the node lies in.
TreeTarget treeTarget(TreeNodeKind kind, TreeCategory category);

// Which items of the tree's popup menu a node offers; nothing for nodes without the popup
// flag in their data value. "Drop..." and "Property" are always shown.
struct TreePopup {
    bool viewData = false; // "&View data", with the Insert, Update and Delete Script items
    bool execute = false;  // "Execute" and "Execute script"
    friend bool operator==(const TreePopup &, const TreePopup &) = default;
};
std::optional<TreePopup> treePopup(TreeCategory category, int dataValue);

// The statement that "&View data" runs for a view: its first hundred rows, the view named by
// its owner and name in brackets.
QString viewDataStatement(const db::ObjectName &view);
