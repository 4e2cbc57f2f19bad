#pragma once

#include <QString>
#include <QVariant>

namespace db
{

// The type of a field as the data tools see it; one for every SQL Server 7.0/2000 type.
enum class DataType : quint8 {
    Unknown,
    Boolean,    // bit
    Byte,       // tinyint
    SmallInt,   // smallint
    Integer,    // int
    LargeInt,   // bigint
    Single,     // real
    Float,      // float
    Currency,   // money, smallmoney (stored as a count of ten-thousandths)
    Decimal,    // decimal, numeric (stored as its exact text)
    DateTime,   // datetime, smalldatetime
    String,     // char, varchar (stored as UTF-8)
    WideString, // nchar, nvarchar, sql_variant (stored as UTF-16)
    Memo,       // text
    WideMemo,   // ntext
    Bytes,      // binary, varbinary, timestamp
    Blob,       // image
    Guid,       // uniqueidentifier
};

// The server's type name for a column ("int", "nvarchar", "money") mapped to our type.
DataType dataTypeFromSqlName(const QString &typeName);
// The name of a type as the export and the tools write it ("Integer", "WideString").
QString dataTypeName(DataType type);
// Text, ntext and image: left out of text renderings and record searches.
bool isBlobType(DataType type);
bool isStringType(DataType type);
bool isNumericType(DataType type);
// The QVariant type that values of this type are read as.
QMetaType metaTypeOf(DataType type);

// Converts a value to the given type the way an edit of that field would; throws
// DbException when the text cannot be read as the type.
QVariant convertValue(const QVariant &value, DataType type);

// A value as a T-SQL literal: NULL, numbers as numbers, N'text' with quotes doubled,
// 0x... for bytes, '20010203 04:05:06.007' for dates. Never follows the locale.
QString sqlLiteral(const QVariant &value, DataType type);

// Total order of two values of one type (nulls first), used by sorting.
int compareValues(const QVariant &a, const QVariant &b, DataType type);

} // namespace db
