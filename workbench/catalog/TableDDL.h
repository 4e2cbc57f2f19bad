#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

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

// A computed column or a check constraint of a table: a part that a script may leave out of
// the creation text and add with ALTER TABLE once the function it calls exists.
struct TablePart {
    enum Kind { ComputedColumn, Check };
    Kind kind = ComputedColumn;
    QString name;
    QString text; // the expression or the check clause, as the catalogue holds it
};
// Picks the parts to leave out.
using TablePartFilter = std::function<bool(const TablePart &)>;

// The unique key a foreign key refers to: the referenced table and the key's index.
struct ForeignKeyTarget {
    db::ObjectName table;
    QString key;
};

// Clears Lines and writes "CREATE TABLE", "(", the columns, checks, primary key and (when
// WithUnique) the UNIQUE constraints, ");", then (when WithForeignKeys) the foreign keys.
void GetTableDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                 bool WithForeignKeys, bool WithUnique);
// The same without the computed columns and checks that HoldBack picks; those are appended to
// HeldBack in the order the table holds them.
void GetTableDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                 bool WithForeignKeys, bool WithUnique, const TablePartFilter &HoldBack,
                 QList<TablePart> &HeldBack);
// "ALTER TABLE [owner].[table] ADD [column] AS expression", or "... ADD CONSTRAINT [name] CHECK
// clause": the statement that adds a part left out of the creation text.
QString AddTablePartStatement(const db::ObjectName &Table, const TablePart &Part);
// The parts, each appending to Lines.
void GetColumnsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
bool IsIdentityColumn(db::Connection &Connection, const db::ObjectName &TableName, const QString &ColumnName);
void GetCheckConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
void GetPrimaryKeyDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
void GetUniqueConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines);
// The foreign keys as ALTER TABLE statements, with ON UPDATE and ON DELETE from SQL Server 2000;
// with Targets, the keys they refer to, one a foreign key.
void GetForeignKeysDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                       QList<ForeignKeyTarget> *Targets = nullptr);
// The sp_addtype call, then the sp_bindrule and sp_bindefault calls of the bound rule and default.
void GetDomainDDL(db::Connection &Connection, const db::ObjectName &DomainName, QStringList &Lines);

// The type text of a system type: "VARCHAR(50)", "DECIMAL(10, 2)", "INT". A column of a
// user-defined type is written with the type's name as stored, in brackets ("[Phone]").
QString FormatSqlType(const QString &TypeName, int Len, int Scale, int Prec);
// FormatSqlType of four values of a row; NULL reads as 0.
QString FieldTypeText(const QVariant &TypeField, const QVariant &LenField, const QVariant &ScaleField,
                      const QVariant &PrecField);
