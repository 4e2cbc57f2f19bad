#include "workbench/sql/SqlText.h"

int WidthMax(int a, int b)
{
    return a > b ? a : b;
}

int FieldDisplayWidth(const db::FieldInfo &field)
{
    using db::DataType;
    switch (field.type) {
    case DataType::Boolean:
        return 5; // "False"
    case DataType::Byte:
        return 3;
    case DataType::SmallInt:
        return 6;
    case DataType::Integer:
        return 10;
    case DataType::LargeInt:
        return 20;
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
        return 10;
    case DataType::Decimal:
        return (field.precision > 0 ? field.precision : field.size) + 2; // sign and point
    case DataType::DateTime:
        return 18;
    case DataType::Guid:
        return 38;
    case DataType::Bytes:
        return field.size * 2;
    case DataType::String:
    case DataType::WideString:
        return field.size;
    default:
        return 0;
    }
}

namespace
{

bool isBlob(db::DataType type)
{
    return type == db::DataType::Memo || type == db::DataType::WideMemo || type == db::DataType::Blob;
}

void appendPadded(QString &line, const QString &text, int width)
{
    line += text;
    for (int n = int(text.size()); n < width; ++n)
        line += u' ';
    line += u' ';
}

} // namespace

QString CellText(const db::Recordset &rs, int recNo, int col)
{
    return rs.isNullAt(recNo, col) ? QStringLiteral("NULL") : rs.displayTextAt(recNo, col);
}

TextColumns MakeTextColumns(const db::Recordset &rs)
{
    TextColumns columns;
    for (const db::FieldInfo &f : rs.fieldInfos())
        columns.append({0, isBlob(f.type)});
    return columns;
}

void FormatTextHeader(const db::Recordset &rs, TextColumns &columns, QString &line)
{
    line.clear();
    const db::FieldList &fields = rs.fieldInfos();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].blob)
            continue;
        const int current = rs.isEmpty() ? 0 : int(CellText(rs, 0, c).size());
        const int width =
            WidthMax(WidthMax(FieldDisplayWidth(fields[c]), current), int(fields[c].name.size()));
        columns[c].width = width;
        appendPadded(line, fields[c].name, width);
    }
}

void FormatTextSeparator(const TextColumns &columns, QString &line)
{
    line.clear();
    for (const TextColumn &column : columns) {
        if (column.blob)
            continue;
        line += QString(column.width, u'-');
        line += u' ';
    }
}

void FormatTextRow(const db::Recordset &rs, int recNo, const TextColumns &columns, QString &line)
{
    line.clear();
    for (int c = 0; c < columns.size(); ++c)
        if (!columns[c].blob)
            appendPadded(line, CellText(rs, recNo, c), columns[c].width);
}

void WriteRecordsetAsText(QStringList &lines, const db::Recordset &rs)
{
    TextColumns columns = MakeTextColumns(rs);
    int count = 0;
    const auto closing = [&] {
        lines << QString() << QStringLiteral("( %1 row(s) affected)").arg(count) << QString();
    };
    try {
        QString line;
        FormatTextHeader(rs, columns, line);
        lines << line;
        FormatTextSeparator(columns, line);
        lines << line;
        for (int recNo = 0; recNo < rs.recordCount(); ++recNo) {
            FormatTextRow(rs, recNo, columns, line);
            lines << line;
            ++count;
        }
    } catch (...) {
        closing();
        throw;
    }
    closing();
}

QString RowsAffectedText(qint64 count)
{
    return QStringLiteral("Row affected:") + QString::number(count);
}

QStringList MessageLines(const db::ErrorList &errors)
{
    QStringList lines;
    for (const db::ErrorEntry &e : errors)
        if (!e.isError())
            lines << e.description;
    return lines;
}
