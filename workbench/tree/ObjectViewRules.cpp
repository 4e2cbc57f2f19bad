#include "workbench/tree/ObjectViewRules.h"

#include "db/ObjectName.h"

QString DependenciesStatement(bool down, const db::ObjectName &object)
{
    const QString text =
        down ? QStringLiteral("select  distinct  s1.name+'.'+o1.name as name, o1.type as deptype \r\n"
                              "from (sysdepends d inner join sysobjects o on o.id = d.id) \r\n"
                              "inner join sysobjects o1 on o1.id = d.depid, sysusers s1\r\n"
                              "where o.name = %1 and o.uid = (select uid from sysusers where name = %2)\r\n"
                              "and s1.uid=o1.uid")
             : QStringLiteral(
                   "select  distinct  s1.name +'.'+o.name  as name, o1.type as deptype\r\n"
                   "from (sysdepends d inner join sysobjects o on o.id = d.id) inner join sysobjects o1 on "
                   "o1.id = d.depid, sysusers s1\r\n"
                   "where o1.name = %1 and o1.uid = (select uid from sysusers where name = %2)\r\n"
                   "and s1.uid = o.uid");
    return text.arg(db::quoteLiteral(object.name), db::quoteLiteral(object.owner));
}

QString DomainUsageStatement(const QString &domainName)
{
    return QStringLiteral("select TABLE_NAME as tname, COLUMN_NAME as cname, TABLE_SCHEMA as owner from "
                          "INFORMATION_SCHEMA.COLUMN_DOMAIN_USAGE where DOMAIN_NAME = %1")
        .arg(db::quoteLiteral(domainName));
}

QString DomainUsageCaption(const QString &owner, const QString &table, const QString &column)
{
    return owner.trimmed() + u'.' + table.trimmed() + u'(' + column.trimmed() + u')';
}

QString TriggerStateStatement(const db::ObjectName &trigger)
{
    return QStringLiteral("declare @id int set @id= object_id(%1) select OBJECTPROPERTY( @id, "
                          "'ExecIsTriggerDisabled')")
        .arg(trigger.literal());
}

QString TriggerSwitchStatement(const db::ObjectName &table, const QString &trigger, bool enable)
{
    return QStringLiteral("ALTER TABLE ") + table.quoted() +
           (enable ? QStringLiteral(" ENABLE ") : QStringLiteral(" DISABLE ")) + QStringLiteral("TRIGGER ") +
           db::quoteIdentifier(trigger);
}

DropKind categoryDropKind(TreeCategory category)
{
    switch (category) {
    case TreeCategory::Tables:
        return DropKind::Table;
    case TreeCategory::Procedures:
        return DropKind::Procedure;
    case TreeCategory::Views:
        return DropKind::View;
    case TreeCategory::Functions:
        return DropKind::Function;
    case TreeCategory::Defaults:
        return DropKind::Default;
    case TreeCategory::Domains:
        return DropKind::Domain;
    case TreeCategory::Rules:
        return DropKind::Rule;
    }
    return DropKind::Table;
}

bool dropRefillsCategory(DropKind kind)
{
    return kind != DropKind::Index && kind != DropKind::Statistics && kind != DropKind::Trigger;
}

QString DropName(DropKind kind, const db::ObjectName &object, const QString &part)
{
    switch (kind) {
    case DropKind::Domain:
        return db::quoteLiteral(object.name);
    case DropKind::Index:
    case DropKind::Statistics:
        return object.quoted() + u'.' + db::quoteIdentifier(part);
    default:
        return object.quoted();
    }
}

QString DropStatement(DropKind kind, const QString &name)
{
    static const char *const templates[] = {
        "DROP TABLE %1", "DROP PROCEDURE %1", "DROP TRIGGER %1", "DROP VIEW %1", "DROP FUNCTION %1",
        "DROP INDEX %1", "DROP DEFAULT %1",   "sp_droptype %1",  "DROP RULE %1", "DROP STATISTICS %1"};
    return QString::fromLatin1(templates[int(kind)]).arg(name);
}

QString ReindexMessage(const QString &index, const QString &tableCaption)
{
    return QStringLiteral("Index [") + index + QStringLiteral("] for table [") + tableCaption +
           QStringLiteral("]  is being rebuilt");
}

QString WrapInSetLines(const QString &header, const QStringList &source, const QString &postfix)
{
    QString text = header;
    for (const QString &line : source)
        text += line + QStringLiteral("\r\n");
    return text + QStringLiteral("GO\r\n") + postfix;
}
