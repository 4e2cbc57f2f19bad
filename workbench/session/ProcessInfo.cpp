#include "workbench/session/ProcessInfo.h"

#include "db/Connection.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"

namespace
{

QString columnText(const QHash<QString, QVariant> &row, const char *column)
{
    return VarToStrNull(row.value(QLatin1String(column))).trimmed();
}

bool columnNotZero(const QHash<QString, QVariant> &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return !value.isNull() && value.toLongLong() != 0;
}

} // namespace

QString inputBufferStatement(int spid)
{
    return QStringLiteral("DBCC INPUTBUFFER(%1)").arg(spid);
}

QString inputBufferText(const QVariant &eventType, const QVariant &eventInfo)
{
    const QString info = VarToStrNull(eventInfo).trimmed();
    return info.isEmpty() ? VarToStrNull(eventType).trimmed() : info;
}

QString processInfoStatement(int spid)
{
    return QStringLiteral(
               "select *, case when dbid = 0 then ''  when dbid <> 0 then db_name(dbid) end as dbname, "
               "case waittype when 0 then 0 else 1 end as waittype1  from master.dbo.sysprocesses "
               "where spid = %1 and ecid = 0")
        .arg(spid);
}

QString closedProcessText()
{
    return QStringLiteral("Connection is closed.");
}

QString processInfoText(const QHash<QString, QVariant> &row)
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

QString GetInputBuffer(db::Connection &Connect, int spid)
{
    try {
        const db::RecordsetPtr rs = runOffThread(Connect, inputBufferStatement(spid)).firstOpen();
        if (!rs || !rs->isOpen())
            return {};
        const QString text = rs->eof() ? QString() : inputBufferText(rs->value(0), rs->value(2));
        rs->close();
        return text;
    } catch (const std::exception &e) {
        return QStringLiteral("Error:") + ExceptionMessage(e);
    }
}

QHash<QString, QVariant> recordValues(const db::Recordset &rs)
{
    QHash<QString, QVariant> row;
    const QStringList names = rs.fieldNames();
    for (int i = 0; i < names.size(); ++i)
        row.insert(names[i].toLower(), rs.value(i));
    return row;
}

QString GetProcessInfo(db::Connection &Connect, int spid)
{
    try {
        const db::RecordsetPtr rs = runOffThread(Connect, processInfoStatement(spid)).firstOpen();
        if (!rs || !rs->isOpen() || rs->eof())
            return closedProcessText();
        const QHash<QString, QVariant> row = recordValues(*rs);
        rs->close();
        return processInfoText(row);
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    }
}
