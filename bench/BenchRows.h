#pragma once

// The rows the data benchmarks fetch: six mixed columns, every tenth note null.

#include "standin/StandinTypes.h"

#include <QDateTime>

inline Standin::Columns benchColumns()
{
    using Standin::Column;
    using Standin::SqlType;
    return {Column("id", SqlType::Int),           Column("name", SqlType::VarChar, 30),
            Column("created", SqlType::DateTime), Column("amount", SqlType::Float),
            Column("flag", SqlType::Bit),         Column("note", SqlType::NVarChar, 30)};
}

inline QVariant benchValue(qint64 row, int column)
{
    switch (column) {
    case 0:
        return int(row);
    case 1:
        return QStringLiteral("customer %1").arg(row);
    case 2:
        return QDateTime(QDate(2001, 1, 1).addDays(row % 3650), QTime(12, 0), Qt::UTC);
    case 3:
        return row * 0.25;
    case 4:
        return row % 2 == 0;
    default:
        return row % 10 == 0 ? QVariant() : QVariant(QStringLiteral("note %1").arg(row % 1000));
    }
}

// The bytes of a row's values as they travel: 4 + name + 8 + 8 + 1 + 2 per note character.
inline qint64 benchPayload(qint64 row)
{
    qint64 bytes = 4 + QStringLiteral("customer %1").arg(row).size() + 8 + 8 + 1;
    if (row % 10 != 0)
        bytes += 2 * QStringLiteral("note %1").arg(row % 1000).size();
    return bytes;
}
