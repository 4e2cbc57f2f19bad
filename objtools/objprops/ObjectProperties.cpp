#include "objtools/objprops/ObjectProperties.h"

#include "db/Connection.h"
#include "db/ObjectName.h"
#include "workbench/shell/VarNull.h"

const QStringList &ObjectPropertyNames()
{
    static const QStringList names =
        QStringLiteral(
            "CnstIsClustKey CnstIsColumn CnstIsDeleteCascade CnstIsNonclustKey CnstIsNotTrusted "
            "CnstIsNotRepl "
            "CnstIsUpdateCascade ExecIsAfterTrigger ExecIsAnsiNullsOn ExecIsDeleteTrigger "
            "ExecIsFirstDeleteTrigger "
            "ExecIsFirstInsertTrigger ExecIsFirstUpdateTrigger ExecIsInsertTrigger ExecIsInsteadOfTrigger "
            "ExecIsLastDeleteTrigger ExecIsLastInsertTrigger ExecIsLastUpdateTrigger ExecIsQuotedIdentOn "
            "ExecIsStartup "
            "ExecIsTriggerDisabled ExecIsUpdateTrigger HasAfterTrigger HasInsertTrigger HasInsteadOfTrigger "
            "HasUpdateTrigger IsAnsiNullsOn IsCheckCnst IsConstraint IsDefault IsDefaultCnst IsDeterministic "
            "IsExecuted "
            "IsExtendedProc IsForeignKey IsIndexed IsIndexable IsInlineFunction IsMSShipped IsPrimaryKey "
            "IsProcedure "
            "IsQuotedIdentOn IsReplProc IsRule IsScalarFunction IsSchemaBound IsSystemTable IsTable "
            "IsTableFunction "
            "IsTrigger IsUniqueCnst IsUserTable IsView OwnerId TableDeleteTrigger TableDeleteTriggerCount "
            "TableFullTextBackgroundUpdateIndexOn TableFulltextCatalogId TableFullTextChangeTrackingOn "
            "TableFulltextKeyColumn TableFullTextPopulateStatus TableHasActiveFulltextIndex "
            "TableHasCheckCnst "
            "TableHasClustIndex TableHasDefaultCnst TableHasDeleteTrigger TableHasForeignKey "
            "TableHasForeignRef "
            "TableHasIdentity TableHasIndex TableHasInsertTrigger TableHasNonclustIndex TableHasPrimaryKey "
            "TableHasRowGuidCol TableHasTextImage TableHasTimestamp TableHasUniqueCnst TableHasUpdateTrigger "
            "TableInsertTrigger TableInsertTriggerCount TableIsFake TableIsPinned TableTextInRowLimit "
            "TableUpdateTrigger TableUpdateTriggerCount")
            .split(u' ');
    return names;
}

QString ObjectTreeStatement()
{
    // Owner and name apart, so that a name holding "." or "]" is still addressed whole.
    return QStringLiteral(
        "select (select u.name from sysusers u where u.uid = o.uid) as owner, o.name, o.id, "
        "o.type from sysobjects o with(nolock) order by o.type");
}

QString ObjectPropertyByIdStatement(qint64 objectId, const QString &property)
{
    return QStringLiteral("select OBJECTPROPERTY(%1, %2)").arg(objectId).arg(db::quoteLiteral(property));
}

QList<PropertyValue> readObjectProperties(db::Connection &connection, qint64 objectId)
{
    QList<PropertyValue> values;
    for (const QString &name : ObjectPropertyNames()) {
        PropertyValue value{name, QString(), true};
        const db::RecordsetPtr rs = connection.openQuery(ObjectPropertyByIdStatement(objectId, name));
        if (rs && rs->isOpen() && !rs->isEmpty()) {
            rs->first();
            const QString text = VarToStrNull(rs->value(0));
            value.empty = text.trimmed().isEmpty();
            value.value = value.empty ? QString() : text;
        }
        values << value;
    }
    return values;
}

int findNextObject(const QStringList &texts, const QList<bool> &isObject, int start, const QString &text)
{
    const int count = int(texts.size());
    if (count == 0 || text.isEmpty())
        return -1;
    const QString wanted = text.toUpper();
    const int from = start < 0 ? 0 : start;
    for (int step = 1; step <= count; ++step) {
        const int i = (from + step) % count;
        if (i == from && step == count && start >= 0)
            break; // back at the selected node, which is not examined
        if (isObject.value(i) && texts[i].toUpper().startsWith(wanted))
            return i;
    }
    return -1;
}
