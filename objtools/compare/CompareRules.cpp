#include "objtools/compare/CompareRules.h"

#include "db/Connection.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/catalog/TableDDL.h"
#include "workbench/shell/TextLines.h"
#include "workbench/shell/VarNull.h"

#include <QRegularExpression>

const QStringList &CompareTabCaptions()
{
    static const QStringList captions{
        QStringLiteral("Rules"),   QStringLiteral("Defaults"),   QStringLiteral("Domains"),
        QStringLiteral("Tables"),  QStringLiteral("Procedures"), QStringLiteral("Triggers"),
        QStringLiteral("Indexes"), QStringLiteral("Views"),      QStringLiteral("Functions")};
    return captions;
}

QString CompareItem::caption(bool showOwner) const
{
    if (table.isEmpty())
        return name.caption(showOwner);
    return name.name + QStringLiteral(" -> ") + table.caption(showOwner);
}

QString CompareTriggerListStatement()
{
    return QStringLiteral("select S1.name as name, S2.name as tblname, (select u.name from sysusers u where "
                          "u.uid = S2.uid) as owner\r\n"
                          "FROM sysobjects S1 LEFT JOIN sysobjects S2 ON S1.parent_obj = S2.id\r\n"
                          "WHERE S1.type = 'TR'\r\n"
                          "ORDER BY S2.name");
}

QString CompareIndexListStatement()
{
    return QStringLiteral("select si.name as name, so.name as tblname, (select u.name from sysusers u where "
                          "u.uid = so.uid) as owner\r\n"
                          "from sysindexes si left join sysobjects so on so.id = si.id\r\n"
                          "where  si.indid > 0 and  si.indid < 255 and so.xtype <> 'S' and (si.status & "
                          "8388608) = 0\r\n"
                          "order by  si.name");
}

namespace
{

QList<CompareItem> readItems(db::Connection &connection, const QString &sql)
{
    QList<CompareItem> items;
    const db::RecordsetPtr rs = connection.openQuery(sql);
    if (!rs || !rs->isOpen())
        return items;
    for (rs->first(); !rs->eof(); rs->next()) {
        CompareItem item;
        item.name.name = VarToStrNull(rs->value(QStringLiteral("name")));
        item.table = db::ObjectName(VarToStrNull(rs->value(QStringLiteral("owner"))),
                                    VarToStrNull(rs->value(QStringLiteral("tblname"))));
        items.append(item);
    }
    return items;
}

} // namespace

QList<CompareItem> ReadTriggerItems(db::Connection &Connection)
{
    return readItems(Connection, CompareTriggerListStatement());
}

QList<CompareItem> ReadIndexItems(db::Connection &Connection)
{
    return readItems(Connection, CompareIndexListStatement());
}

QString ExistsStatement(int Kind, const CompareItem &Item)
{
    const QString name = db::quoteLiteral(Item.name.name);
    const QString owner = db::quoteLiteral(Item.name.owner);
    const QString table = Item.table.literal();
    switch (Kind) {
    case CmpRules:
        return QStringLiteral(
                   "select o.name from sysobjects o where  o.type = 'R' and o.name = %1 and o.uid = "
                   "(select u.uid from sysusers u where u.name = %2)")
            .arg(name, owner);
    case CmpDefaults:
        return QStringLiteral("select o.name from sysobjects o where  o.type = 'D' and o.parent_obj = 0 and "
                              "name = %1 and o.uid = (select u.uid from sysusers u where u.name = %2)")
            .arg(name, owner);
    case CmpDomains:
        return QStringLiteral(
                   "select DOMAIN_NAME as name from INFORMATION_SCHEMA.DOMAINS where DOMAIN_NAME = %1")
            .arg(name);
    case CmpTables:
        return QStringLiteral(
                   "select o.name as name from sysobjects o where o.type = 'U' and o.name = %1 and "
                   "o.uid = (select u.uid from sysusers u where u.name = %2)")
            .arg(name, owner);
    case CmpProcedures:
        return QStringLiteral(
                   "select o.name from sysobjects o where o.type = 'P' and o.name = %1 and o.uid = "
                   "(select u.uid from sysusers u where u.name = %2)")
            .arg(name, owner);
    case CmpTriggers:
        return QStringLiteral("select name from sysobjects o where o.type='TR' and o.name = %1 and "
                              "parent_obj = object_id(%2)")
            .arg(name, table);
    case CmpIndexes:
        return QStringLiteral("select si.name as name from sysindexes si left join sysobjects so on so.id = "
                              "si.id where  si.indid > 0 and  si.indid < 255 and so.xtype <> 'S' and si.name "
                              "= %1 and si.id = object_id(%2)")
            .arg(name, table);
    case CmpViews:
        return QStringLiteral(
                   "select o.name from sysobjects o where o.type='V' and o.status >  0 and o.name = "
                   "%1 and o.uid = (select u.uid from sysusers u where u.name = %2)")
            .arg(name, owner);
    case CmpFunctions:
        return QStringLiteral(
                   "select name from dbo.sysobjects where id = object_id(N'%1') and xtype in (N'FN', "
                   "N'IF', N'TF')")
            .arg(db::doubleQuotes(Item.name.quoted()));
    default:
        return {};
    }
}

QStringList NormalizeFormat(const QStringList &Lines)
{
    QStringList kept;
    for (const QString &line : Lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return {};
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    return {kept.join(QStringLiteral("\r\n")).replace(blanks, QStringLiteral(" "))};
}

QStringList NormalizeText(const QStringList &Lines, const CompareOptions &Options)
{
    QStringList lines = Lines;
    if (Options.caseInsensitive) {
        for (QString &line : lines)
            line = line.toUpper();
    }
    if (Options.ignoreComments && !lines.isEmpty())
        lines = splitLines(StripSqlComments(lines.join(QStringLiteral("\r\n"))));
    if (Options.formatInsensitive)
        lines = NormalizeFormat(lines);
    return lines;
}

CompareOutcome CompareTexts(const QStringList &Master, const QStringList &Slave)
{
    const auto empty = [](const QStringList &lines) {
        for (const QString &line : lines) {
            if (!line.trimmed().isEmpty())
                return false;
        }
        return true;
    };
    if (empty(Master) || empty(Slave))
        return CompareOutcome::Unreadable;
    return Master == Slave ? CompareOutcome::Equal : CompareOutcome::Different;
}

QString OutcomeText(CompareOutcome outcome)
{
    switch (outcome) {
    case CompareOutcome::Missing:
        return QStringLiteral("Object does not exist");
    case CompareOutcome::Different:
        return QStringLiteral("Objects don't match");
    case CompareOutcome::Unreadable:
        return QStringLiteral("text not readable");
    case CompareOutcome::Equal:
        break;
    }
    return {};
}

QStringList GetObjectText(db::Connection &Connection, int Kind, const CompareItem &Item)
{
    return ReadTextOrNothing(Connection, [&](QStringList &lines) {
        switch (Kind) {
        case CmpRules:
            GetRuleText(lines, Item.name, Connection);
            break;
        case CmpDefaults:
            GetDefaultText(Connection, Item.name, lines);
            break;
        case CmpDomains:
            GetDomainDDL(Connection, Item.name, lines);
            break;
        case CmpTables:
            GetTableDDL(Connection, Item.name, lines, true, true);
            break;
        case CmpProcedures:
        case CmpFunctions:
            GetProcSource(Connection, lines, Item.name, false);
            break;
        case CmpTriggers:
            GetTriggerText(Connection, Item.name, Item.table, lines, false);
            break;
        case CmpIndexes:
            GetIndexDDL(Connection, Item.name.name, Item.table, lines);
            break;
        case CmpViews:
            GetViewText(Connection, Item.name, lines);
            break;
        default:
            break;
        }
    });
}

QList<bool> MarkUniqueLines(const QStringList &Lines, const QString &OtherText)
{
    QList<bool> marks;
    marks.reserve(Lines.size());
    for (const QString &line : Lines) {
        const QString trimmed = line.trimmed();
        marks.append(!trimmed.isEmpty() && !OtherText.contains(trimmed));
    }
    return marks;
}

QString CompareReport(const QString &MasterServer, const QString &MasterDb, const QString &SlaveServer,
                      const QString &SlaveDb, const QList<CompareResultRow> &Rows)
{
    QStringList lines{QStringLiteral(">>Comparing result"),
                      QStringLiteral(">>Master DB:") + MasterServer + u'/' + MasterDb,
                      QStringLiteral(">>Slave DB:") + SlaveServer + u'/' + SlaveDb, QString(), QString()};
    for (const CompareResultRow &row : Rows) {
        if (row.group) {
            lines << QString() << row.caption;
        } else {
            lines << QStringLiteral("   ") + row.caption.leftJustified(30, u' ') + QStringLiteral(" --> ") +
                         row.reason;
        }
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
