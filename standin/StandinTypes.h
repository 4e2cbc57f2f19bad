#pragma once

// Column and parameter types that the stand-in server can put on the wire.

#include <QList>
#include <QString>
#include <QVariant>

namespace Standin
{

enum class SqlType {
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Real,
    Float,
    Money,
    SmallMoney,
    Decimal,
    Numeric,
    DateTime,
    SmallDateTime,
    Char,
    VarChar,
    NChar,
    NVarChar,
    Text,
    NText,
    Image,
    Binary,
    VarBinary,
    UniqueIdentifier,
    Timestamp
};

// The server's name of a type ("int", "nvarchar", "uniqueidentifier").
QString sqlTypeName(SqlType type);
// Reads a type name as the server spells it, any case; false when unknown.
bool sqlTypeFromName(const QString &name, SqlType *type);

// One column of a result set (or the type of a return value).
//
// size: characters for char/varchar/nchar/nvarchar, bytes for binary/varbinary. Left at 0, a
// result set takes the widest value it sends (at least 1); generated rows and return values
// take 255 for varchar/varbinary, 4000 for nvarchar and 1 for the fixed-length types. Longer
// values are cut to the size. precision/scale: decimal and numeric (default 18, 0).
//
// Values are QVariants: a null or invalid QVariant is NULL. A QString is accepted for
// every type and read as the server would read a literal ("12.5", "2001-02-03 04:05:06.123",
// "0x0A0B" for binary, a GUID text); numbers, bool, QDateTime, QByteArray, QUuid are taken as
// they are.
struct Column {
    QString name;
    SqlType type = SqlType::Int;
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = true;

    Column() = default;
    Column(const QString &name, SqlType type, int size = 0) : name(name), type(type), size(size) {}
    static Column decimal(const QString &name, int precision, int scale, SqlType type = SqlType::Decimal);
};

using Columns = QList<Column>;
using Row = QVariantList;
using Rows = QList<Row>;

// A parameter of an RPC request as the client sent it.
struct Param {
    QString name; // "@p1"; empty when sent by position
    Column type;  // type as declared by the client (name left empty)
    QVariant value;
    bool output = false;
};

} // namespace Standin
