#include "objtools/triggers/TriggerRules.h"

#include <QStringList>

QString TriggerListQuery()
{
    static const QStringList lines{
        QStringLiteral(
            "SELECT S1.name AS NAME, S2.name AS TBLNAME, (select name from sysusers u where u.uid = "
            "s2.uid) as owner,"),
        QStringLiteral("("),
        QStringLiteral("SELECT"),
        QStringLiteral(
            "CASE OBJECTPROPERTY ( S1.id, 'ExecIsInsertTrigger') WHEN 1 THEN 'Insert ' else '' END +"),
        QStringLiteral(
            "CASE OBJECTPROPERTY ( S1.id, 'ExecIsUpdateTrigger') WHEN 1 THEN 'Update ' else '' END +"),
        QStringLiteral(
            "CASE OBJECTPROPERTY ( S1.id, 'ExecIsDeleteTrigger') WHEN 1 THEN 'Delete' else '' END"),
        QStringLiteral(") AS TTYPE,"),
        QStringLiteral("("),
        QStringLiteral("SELECT OBJECTPROPERTY ( S1.id, 'ExecIsTriggerDisabled')"),
        QStringLiteral(") AS DIS"),
        QStringLiteral("FROM sysobjects S1 LEFT JOIN sysobjects S2 ON S1.parent_obj = S2.id"),
        QStringLiteral("WHERE S1.type = 'TR'"),
        QStringLiteral("ORDER BY S2.name"),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool TriggerFilter(const QString &TriggerType, bool Disabled, TriggerState state, const TriggerKinds &kinds)
{
    if (state != TriggerState::All) {
        if (Disabled && state != TriggerState::DisabledOnly)
            return false;
        if (!Disabled && state != TriggerState::EnabledOnly)
            return false;
    }
    return (TriggerType.contains(QLatin1String("Insert")) && kinds.insert) ||
           (TriggerType.contains(QLatin1String("Update")) && kinds.update) ||
           (TriggerType.contains(QLatin1String("Delete")) && kinds.remove);
}

QString TriggerStateStatement(const db::ObjectName &table, const QString &trigger, bool enable)
{
    return QStringLiteral("ALTER TABLE %1 %2 TRIGGER %3")
        .arg(table.quoted(), enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"),
             db::quoteIdentifier(trigger));
}

QString DropTriggerStatement(const db::ObjectName &table, const QString &trigger)
{
    return QStringLiteral("DROP TRIGGER ") + db::ObjectName(table.owner, trigger).quoted();
}
