#pragma once

#include "db/Value.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace db
{

class Recordset;

// What a result set says about one of its columns.
struct FieldInfo {
    QString name;       // unique within the recordset (see Recordset::fieldNames)
    QString sourceName; // as the server sent it; may be empty or repeat another
    DataType type = DataType::Unknown;
    QString sqlTypeName; // "int", "varchar", "money" ...
    int size = 0;        // characters for text, bytes for binary, 0 for fixed types
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool readOnly = false; // identity, timestamp and computed columns
    bool autoIncrement = false;
    bool key = false; // part of the primary key of the base table
    QString baseTable;
    QString baseColumn;

    bool isBlob() const { return isBlobType(type); }
    // The width in characters that text renderings give the field at least.
    int displayWidth() const;
};

using FieldList = QList<FieldInfo>;

// One field of a recordset's current record. A light handle: it reads through the
// recordset, so it always shows the current record.
class Field
{
public:
    Field() = default;
    Field(const Recordset *recordset, int index) : m_rs(recordset), m_index(index) {}

    bool isValid() const { return m_rs != nullptr && m_index >= 0; }
    int index() const { return m_index; }
    const FieldInfo &info() const;
    QString name() const { return info().name; }
    DataType dataType() const { return info().type; }
    bool isBlob() const { return info().isBlob(); }
    int displayWidth() const { return info().displayWidth(); }

    bool isNull() const;
    QVariant value() const;
    // The value's exact text (exactText in db/Value.h): null gives empty text.
    QString asString() const;
    // The text the grids show: follows the user's locale for numbers and dates.
    QString displayText() const;
    qint64 asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QByteArray asBytes() const;

    // Sets the value in the current record's edit buffer (the recordset must be editing).
    void setValue(const QVariant &value) const;
    void clear() const { setValue(QVariant()); }

private:
    const Recordset *m_rs = nullptr;
    int m_index = -1;
};

} // namespace db
