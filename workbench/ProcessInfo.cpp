#include "ProcessInfo.h"

namespace
{

QString columnText(const QHash<QString, QVariant> &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString().trimmed();
}

bool columnNotZero(const QHash<QString, QVariant> &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return !value.isNull() && value.toLongLong() != 0;
}

} // namespace

QString InputBufferStatement(int spid)
{
    return QStringLiteral("DBCC INPUTBUFFER(%1)").arg(spid);
}

QString InputBufferText(const QVariant &eventType, const QVariant &eventInfo)
{
    const QString info = eventInfo.isNull() ? QString() : eventInfo.toString().trimmed();
    if (!info.isEmpty())
        return info;
    return eventType.isNull() ? QString() : eventType.toString().trimmed();
}

QString ProcessInfoStatement(int spid)
{
    return QStringLiteral(
               "select *, case when dbid = 0 then ''  when dbid <> 0 then db_name(dbid) end as dbname, "
               "case waittype when 0 then 0 else 1 end as waittype1  from master.dbo.sysprocesses "
               "where spid = %1")
        .arg(spid);
}

QString ClosedProcessText()
{
    return QStringLiteral("Connection is closed.");
}

QString ProcessInfoText(const QHash<QString, QVariant> &row)
{
    static const std::pair<const char *, const char *> lines[] = {
        {"LoginName:", "loginame"}, {"HostName:", "hostname"},   {"Application:", "program_name"},
        {"Command:", "cmd"},        {"Status:", "status"},       {"DB Name:", "dbname"},
        {"NetLib:", "net_library"}, {"OpenTrans:", "open_tran"}, {"NetAddress:", "net_address"},
    };
    QStringList text;
    for (const auto &[label, column] : lines)
        text += QLatin1String(label) + columnText(row, column);
    if (columnNotZero(row, "blocked"))
        text += QStringLiteral("Blocked by:") + columnText(row, "blocked");
    if (columnNotZero(row, "waittype1")) {
        text += QStringLiteral("Wait Type:") + columnText(row, "lastwaittype");
        text += QStringLiteral("Waiting for:") + columnText(row, "waitresource");
        text += QStringLiteral("WaitType(ms):") + columnText(row, "waittime");
    }
    return text.join(QStringLiteral("\r\n"));
}
