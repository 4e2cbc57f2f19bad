#include "workbench/data/viewnote/FieldValue.h"

#include "db/Recordset.h"

namespace
{
bool isBinary(db::DataType type)
{
    return type == db::DataType::Bytes || type == db::DataType::Blob;
}
} // namespace

QByteArray FieldValueBytes(const db::Recordset &rs, const QString &field)
{
    const db::Field f = rs.field(field);
    if (f.isNull())
        return {};
    return isBinary(f.dataType()) ? f.value().toByteArray() : f.value().toString().toUtf8();
}

void SetFieldValueBytes(db::Recordset &rs, const QString &field, const QByteArray &bytes)
{
    const db::Field f = rs.field(field);
    f.setValue(isBinary(f.dataType()) ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes)));
}
