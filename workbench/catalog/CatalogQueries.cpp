#include "workbench/catalog/CatalogQueries.h"

#include "db/Connection.h"
#include "db/ObjectName.h"
#include "workbench/shell/VarNull.h"

#include <QCollator>

#include <algorithm>

namespace
{

QString objectIdLiteral(const db::ObjectName &object)
{
    return QStringLiteral("OBJECT_ID(%1)").arg(object.literal());
}

// The rows of one statement as entries. A statement is read whole before any entry is added,
// so a failing one adds nothing and the entries of those before it stay.
void appendEntries(db::Connection &connection, const QString &sql, QStringList &list, bool withOwner)
{
    QList<db::ObjectName> names;
    readCatalogRows(connection, sql, names);
    for (const db::ObjectName &n : names)
        list += catalogEntry(n.owner, n.name, withOwner);
}

} // namespace

QString procedureListStatement(bool avoidDtProc)
{
    QString sql = QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u where "
                                 "o.type = 'P' and o.uid = u.uid");
    // "_" is a wildcard in LIKE; the bracket makes it the character itself.
    if (avoidDtProc)
        sql += QStringLiteral(" and o.name not like 'dt[_]%'");
    return sql;
}

QString functionListStatement()
{
    return QStringLiteral("select o.name as name, u.name as owner from sysobjects  o (nolock) , sysusers u "
                          "(nolock) where o.uid = u.uid and (o.type = 'FN' or o.type='TF' or o.type='IF')");
}

QStringList tableViewListStatements(quint8 kinds)
{
    static const std::pair<quint8, const char *> statements[] = {
        {TableViewKind::UserTables,
         "select o.name as name, u.name as owner from sysobjects o, sysusers u where o.type = 'U' "
         "and o.uid = u.uid order by name"},
        {TableViewKind::SystemTables,
         "select o.name as name, u.name as owner from sysobjects o, sysusers u where o.type = 'S' "
         "and o.uid = u.uid order by name"},
        {TableViewKind::UserViews,
         "select o.name as name, u.name as owner from sysobjects o, sysusers u where o.type = 'V' "
         "and o.uid = u.uid and o.status > 0"},
        {TableViewKind::SystemViews,
         "select o.name as name, u.name as owner from sysobjects o, sysusers u where o.type = 'V' "
         "and o.uid = u.uid and o.status < 0"},
    };
    QStringList list;
    for (const auto &[kind, sql] : statements) {
        if (kinds & kind)
            list += QLatin1String(sql);
    }
    return list;
}

QString ruleListStatement()
{
    return QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u where o.type "
                          "= 'R' and o.uid = u.uid");
}

QString defaultListStatement()
{
    return QStringLiteral(
        "select o.name as name, u.name as owner from sysobjects o, sysusers u where  o.type = "
        "'D' and o.parent_obj = 0 and o.uid = u.uid");
}

QString triggerListStatement(const db::ObjectName &table)
{
    return QStringLiteral(
               "select s1.name as name ,(select u.name from sysusers u where u.uid=s1.uid) as owner "
               "from sysobjects s1 left join sysobjects s2 on s1.parent_obj = s2.id where s1.type = "
               "'TR' and s2.id = %1")
        .arg(objectIdLiteral(table));
}

QString domainListStatement()
{
    return QStringLiteral(
        "select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS");
}

QString indexListStatement(const db::ObjectName &table, bool withStatistics)
{
    const QString head = QStringLiteral(
        "select si.name as name, case  when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) then 1 "
        "else 0 "
        "end as isstat from sysindexes si left join sysobjects so on so.id = si.id where  si.indid > 0 and  "
        "si.indid < 255 and so.id ");
    const QString objectId = objectIdLiteral(table);
    if (withStatistics)
        return head + QStringLiteral("= ") + objectId;
    return head + QStringLiteral("=") + objectId +
           QStringLiteral("  and((si.status & 8388608)=0) and ((si.status & 32) = 0)");
}

QString catalogEntry(const QString &owner, const QString &name, bool withOwner)
{
    return withOwner ? owner.trimmed() + QLatin1Char('.') + name.trimmed() : name.trimmed();
}

// Whole entries compared without regard to case, in the user's locale.
static QCollator entryCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void sortCatalogList(QStringList &list)
{
    const QCollator collator = entryCollator();
    std::stable_sort(list.begin(), list.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

void sortCatalogRows(QList<db::ObjectName> &names)
{
    const QCollator collator = entryCollator();
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const db::ObjectName &a, const db::ObjectName &b) {
                         return collator.compare(catalogEntry(a.owner, a.name, true),
                                                 catalogEntry(b.owner, b.name, true)) < 0;
                     });
}

void readCatalogRows(db::Connection &Connection, const QString &sql, QList<db::ObjectName> &names)
{
    const db::RecordsetPtr rs = Connection.openQuery(sql);
    if (!rs || !rs->isOpen())
        return;
    for (rs->first(); !rs->eof(); rs->next())
        names += db::ObjectName{VarToStrNull(rs->value(1)), VarToStrNull(rs->value(0))};
    rs->close();
}

QList<db::ObjectName> getTableViewNames(db::Connection &Connection, quint8 Kinds)
{
    QList<db::ObjectName> names;
    for (const QString &sql : tableViewListStatements(Kinds))
        readCatalogRows(Connection, sql, names);
    return names;
}

void GetProcedureList(db::Connection &Connection, QStringList &List, bool AvoidDtProc)
{
    List.clear();
    appendEntries(Connection, procedureListStatement(AvoidDtProc), List, true);
    sortCatalogList(List);
}

void GetFunctionList(db::Connection &Connection, QStringList &List)
{
    List.clear();
    appendEntries(Connection, functionListStatement(), List, true);
    sortCatalogList(List);
}

void GetTableViewList(db::Connection &Connection, QStringList &List, quint8 Kinds, bool WithOwner)
{
    List.clear();
    for (const QString &sql : tableViewListStatements(Kinds))
        appendEntries(Connection, sql, List, WithOwner);
}

void GetRuleList(db::Connection &Connection, QStringList &List)
{
    List.clear();
    appendEntries(Connection, ruleListStatement(), List, true);
}

void GetDefaultList(db::Connection &Connection, QStringList &List)
{
    List.clear();
    appendEntries(Connection, defaultListStatement(), List, true);
}

void GetTriggerList(db::Connection &Connection, QStringList &List, const db::ObjectName &Table,
                    bool WithOwner)
{
    List.clear();
    const QList<db::ObjectName> tables = Table.isEmpty()
                                             ? getTableViewNames(Connection, TableViewKind::UserTables)
                                             : QList<db::ObjectName>{Table};
    for (const db::ObjectName &table : tables)
        appendEntries(Connection, triggerListStatement(table), List, WithOwner);
}
