#pragma once

#include <QByteArray>
#include <QString>

namespace db
{
class Recordset;
}

// A field's value of the current record as the bytes of a field value file: binary and image
// values as they are, text as UTF-8. Null is no bytes.
QByteArray FieldValueBytes(const db::Recordset &rs, const QString &field);
// Puts file bytes into the field of the record being edited: binary and image fields take
// them unchanged, text fields read them as UTF-8.
void SetFieldValueBytes(db::Recordset &rs, const QString &field, const QByteArray &bytes);
