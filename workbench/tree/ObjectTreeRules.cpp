#include "workbench/tree/ObjectTreeRules.h"

#include "db/ObjectName.h"

QString treeRootCaption()
{
    return QStringLiteral("MSQL Objects");
}

const QList<TreeCategoryInfo> &treeCategories()
{
    using K = TreeNodeKind;
    static const QList<TreeCategoryInfo> categories{
        {TreeCategory::Procedures, QStringLiteral("Procedures"), ObjectDataPopup, {K::Dependences}},
        {TreeCategory::Defaults, QStringLiteral("Defaults"), ObjectDataPlain, {}},
        {TreeCategory::Tables,
         QStringLiteral("Tables"),
         ObjectDataPopup,
         {K::Dependences, K::Indices, K::Triggers, K::Relations}},
        {TreeCategory::Domains, QStringLiteral("Domains"), ObjectDataPlain, {K::Dependences}},
        {TreeCategory::Rules, QStringLiteral("Rules"), ObjectDataPlain, {K::Dependences}},
        {TreeCategory::Views, QStringLiteral("Views"), ObjectDataPopup, {K::Dependences, K::Indices}},
        {TreeCategory::Functions, QStringLiteral("Functions"), ObjectDataPlain, {K::Dependences}},
    };
    return categories;
}

const TreeCategoryInfo &treeCategoryInfo(TreeCategory category)
{
    return treeCategories().at(int(category));
}

QString treeSubNodeCaption(TreeNodeKind kind)
{
    switch (kind) {
    case TreeNodeKind::Dependences:
        return QStringLiteral("Dependences");
    case TreeNodeKind::Indices:
        return QStringLiteral("Indices");
    case TreeNodeKind::Triggers:
        return QStringLiteral("Triggers");
    case TreeNodeKind::Relations:
        return QStringLiteral("Relations");
    default:
        return {};
    }
}

bool treeNodeExpandable(TreeNodeKind kind)
{
    return kind == TreeNodeKind::Indices || kind == TreeNodeKind::Triggers;
}

QString treeObjectCaption(const QString &owner, const QString &name, bool showOwner)
{
    return showOwner ? owner + QLatin1Char('.') + name : name;
}

TreeTarget treeTarget(TreeNodeKind kind, TreeCategory category)
{
    switch (kind) {
    case TreeNodeKind::Root:
    case TreeNodeKind::Indices:
    case TreeNodeKind::Triggers:
        return TreeTarget::None;
    case TreeNodeKind::Category:
        return TreeTarget::CategoryList;
    case TreeNodeKind::Index:
        return TreeTarget::Index;
    case TreeNodeKind::Trigger:
        return TreeTarget::Trigger;
    case TreeNodeKind::Relations:
        return TreeTarget::Relations;
    case TreeNodeKind::Dependences:
        return TreeTarget::Dependences;
    case TreeNodeKind::Object:
        break;
    }
    switch (category) {
    case TreeCategory::Procedures:
    case TreeCategory::Functions:
        return TreeTarget::Procedure;
    case TreeCategory::Tables:
        return TreeTarget::Table;
    case TreeCategory::Defaults:
        return TreeTarget::Default;
    case TreeCategory::Domains:
        return TreeTarget::Domain;
    case TreeCategory::Rules:
        return TreeTarget::Rule;
    case TreeCategory::Views:
        return TreeTarget::View;
    }
    return TreeTarget::None;
}

std::optional<TreePopup> treePopup(TreeCategory category, int dataValue)
{
    if (!(dataValue & ObjectDataPopup))
        return std::nullopt;
    TreePopup popup;
    popup.viewData = category == TreeCategory::Tables || category == TreeCategory::Views;
    popup.execute = category == TreeCategory::Procedures;
    return popup;
}

QString viewDataStatement(const db::ObjectName &view)
{
    return QStringLiteral("SELECT TOP 100 * FROM ") + view.quoted();
}
