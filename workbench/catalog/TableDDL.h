#pragma once

#include "db/ObjectName.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace db
{
class Connection;
}

// The creation text of a table and of a user-defined data type (domain), read from the
// catalogue through the connection given. The text is a contract (the script generator writes
// it and the comparison compares it line by line): spacing, brackets, commas and line order
// are kept exactly. A table given without an owner is taken as dbo's. A failing statement
// raises (a DbException with that connection's entries) rather than leaving part of a text.

// The statements, as the routines below send them.
QString IdentityStatement(const db::ObjectName &Table);
QString ColumnsStatement(const db::ObjectName &Table);
QString IsIdentityStatement(const db::ObjectName &Table, const QString &Column);
QString CheckConstraintsStatement(const db::ObjectName &Table);
QString PrimaryKeyStatement(const db::ObjectName &Table);
QString UniqueKeysStatement(const db::ObjectName &Table);
QString ForeignKeysStatement(const db::ObjectName &Table);
QString DomainStatement(const QString &DomainName);
QString DomainRuleStatement(const QString &DomainName);
QString DomainDefaultStatement(const QString &DomainName);

// Clears Lines and writes "CREATE TABLE", "(", the columns, checks, primary key and (when
// WithUnique) the unique keys, ");", then (when WithForeignKeys) the foreign keys.
void GetTableDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                 bool WithForeignKeys, bool WithUnique);
// The parts, each appending to Lines.
void GetColumnsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
bool IsIdentityColumn(db::Connection &Connection, const db::ObjectName &TableName, const QString &ColumnName);
void GetCheckConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
void GetPrimaryKeyDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
void GetUniqueConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
// The foreign keys as ALTER TABLE statements, with ON UPDATE and ON DELETE from SQL Server 2000.
void GetForeignKeysDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
// The sp_addtype call, then the sp_bindrule and sp_bindefault calls of the bound rule and default.
void GetDomainDDL(db::Connection &Connection, const db::ObjectName &DomainName, QStringList &Lines);

// The type text of a column: "VARCHAR(50)", "DECIMAL(10, 2)", "INT", "PHONE".
QString FormatSqlType(const QString &TypeName, int Len, int Scale, int Prec);
// FormatSqlType of four values of a row; NULL reads as 0.
QString FieldTypeText(const QVariant &TypeField, const QVariant &LenField, const QVariant &ScaleField,
                      const QVariant &PrecField);
