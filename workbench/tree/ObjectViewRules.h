#pragma once

#include "db/ObjectName.h"
#include "workbench/tree/ObjectTreeRules.h"

#include <QString>
#include <QStringList>

// The statements and texts of the object pages: dependencies, domain usage, trigger state and
// switch, drops and index rebuilds, and the SET lines around a source. Names enter statements
// only bracketed or as literals, so no name can add a statement.

// The objects the object uses (down) or that use it (up), by name and owner.
QString DependenciesStatement(bool down, const db::ObjectName &object);
// The table columns of a domain.
QString DomainUsageStatement(const QString &domainName);
// The caption of one domain usage row: "owner.table(column)".
QString DomainUsageCaption(const QString &owner, const QString &table, const QString &column);
QString TriggerStateStatement(const db::ObjectName &trigger);
// ALTER TABLE ... DISABLE or ENABLE TRIGGER ...
QString TriggerSwitchStatement(const db::ObjectName &table, const QString &trigger, bool enable);

// What a drop removes, by the template it is written with.
enum class DropKind : quint8 {
    Table = 0,
    Procedure = 1,
    Trigger = 2,
    View = 3,
    Function = 4,
    Index = 5,
    Default = 6,
    Domain = 7,
    Rule = 8,
    Statistics = 9,
};
// The template of a category's objects.
DropKind categoryDropKind(TreeCategory category);
// Whether the category of a dropped object is refilled afterwards (objects of a category, not
// indexes, statistics or triggers).
bool dropRefillsCategory(DropKind kind);

// The name a drop statement carries: "[owner].[name]"; for an index or statistics entry
// "[owner].[table].[index]"; for a domain a literal of the bare type name.
QString DropName(DropKind kind, const db::ObjectName &object, const QString &part = {});
QString DropStatement(DropKind kind, const QString &name);

QString ReindexMessage(const QString &index, const QString &tableCaption);

// A source wrapped in the object's SET lines, "GO" and the database's SET lines.
QString WrapInSetLines(const QString &header, const QStringList &source, const QString &postfix);
