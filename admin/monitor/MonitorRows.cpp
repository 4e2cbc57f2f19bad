#include "admin/monitor/MonitorRows.h"

QList<QPair<QString, QString>> processDetailRows(const db::Recordset &rs)
{
    QList<QPair<QString, QString>> rows;
    const QStringList names = rs.fieldNames();
    for (int i = 0; i < names.size(); ++i)
        rows.append({names[i].toUpper(), rs.isEmpty() ? QString() : rs.textAt(0, i).trimmed()});
    return rows;
}
