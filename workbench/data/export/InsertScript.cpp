#include "workbench/data/export/InsertScript.h"

#include "db/DbError.h"
#include "db/Recordset.h"

#include <stdexcept>

QString lineSafeLiteral(const QString &text)
{
    QStringList parts;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty())
            parts << QStringLiteral("N'") + current + u'\'';
        current.clear();
    };
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            flush();
            parts << (c == u'\r' ? QStringLiteral("CHAR(13)") : QStringLiteral("CHAR(10)"));
        } else {
            current += c;
            if (c == u'\'')
                current += c;
        }
    }
    flush();
    return parts.isEmpty() ? QStringLiteral("N''") : parts.join(u'+');
}

QString insertValueText(const db::Recordset &rs, int row, int col)
{
    if (rs.isNullAt(row, col))
        return QStringLiteral("NULL");
    const db::DataType type = rs.fieldInfos().at(col).type;
    switch (type) {
    case db::DataType::Boolean:
        return rs.valueAt(row, col).toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case db::DataType::Bytes:
    case db::DataType::Blob:
        return QStringLiteral("0x") + QString::fromLatin1(rs.valueAt(row, col).toByteArray().toHex());
    case db::DataType::DateTime:
        return u'\'' + rs.valueAt(row, col).toDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss.zzz")) +
               u'\'';
    case db::DataType::Byte:
    case db::DataType::SmallInt:
    case db::DataType::Integer:
    case db::DataType::LargeInt:
    case db::DataType::Single:
    case db::DataType::Float:
    case db::DataType::Currency:
    case db::DataType::Decimal:
    case db::DataType::Guid:
        return u'\'' + rs.textAt(row, col) + u'\'';
    default:
        return lineSafeLiteral(rs.textAt(row, col));
    }
}

QString insertStatement(const db::ObjectName &table, const db::Recordset &rs, const QList<int> &columns,
                        int row)
{
    QStringList names;
    QStringList values;
    for (int col : columns) {
        names << db::quoteIdentifier(rs.fieldInfos().at(col).name);
        values << insertValueText(rs, row, col);
    }
    return QStringLiteral("INSERT INTO ") + table.quoted() + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") VALUES(") + values.join(u',') + u')';
}

bool WriteInsertStatements(const QStringList &Fields, const db::Recordset &DataSet,
                           const db::ObjectName &Table, QIODevice &out, const ExportProgress &progress)
{
    // The fields in the recordset's order, whatever order they were chosen in.
    QList<int> columns;
    for (const QString &name : Fields) {
        const int index = DataSet.fieldIndex(name);
        if (index < 0)
            throw db::DbException(QStringLiteral("Field '%1' not found").arg(name));
        columns << index;
    }
    std::sort(columns.begin(), columns.end());
    for (int row = 0; row < DataSet.recordCount(); ++row) {
        const QByteArray line =
            (insertStatement(Table, DataSet, columns, row) + QStringLiteral("\r\n")).toUtf8();
        if (out.write(line) != line.size())
            throw std::runtime_error(out.errorString().toStdString());
        if (progress && !progress(row + 1))
            return false;
    }
    return true;
}
