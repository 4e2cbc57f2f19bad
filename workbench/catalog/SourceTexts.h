#pragma once

#include "db/ObjectName.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace db
{
class Connection;
}

// The texts of one database object: the stored source of rules, views, procedures, functions,
// triggers and defaults, the creation statements of indexes and statistics, the key-column
// list of an index and the SET lines of an object's settings. Each routine reads through the
// connection it is given, so a caller may pass a connection to another server. A failing
// statement raises (a DbException with that connection's entries): no routine hands back part
// of a text as if it were the whole.

// The text without the characters up to the blank (blanks and control characters) at its ends.
QString TrimText(const QString &Text);

// A name the server listed as a generated text writes it: as it stands when it is a regular
// identifier (a letter or "_" first, then letters, digits, "_", "@", "#", "$"; not a reserved
// word), otherwise whole in brackets (db::quoteIdentifier), blanks and brackets included.
QString ScriptName(const QString &Name);

// The text of source rows joined as they come (no line break added at a row boundary), as the
// lines of a text: a line break ending the last row opens no empty last line.
QStringList JoinSourceRows(const QStringList &Rows);

// The statements, as the routines below send them.
QString HelpTextStatement(const db::ObjectName &ObjName, bool WithExec);
QString RuleTextStatement(const db::ObjectName &ObjName);
QString DefaultTextStatement(const db::ObjectName &ObjName);
QString IndexInfoStatement(const QString &IndexName, const db::ObjectName &Table);
// Key position `Position` (1-based) of an index: its column name, and (WithOrder) whether it is
// descending. A server without INDEXKEY_PROPERTY (SQL Server 7.0, where no key is descending) is
// asked for the name alone.
QString IndexColumnStatement(const db::ObjectName &Table, int IndexId, int Position, bool WithOrder = true);
QString ObjectPropertyStatement(const db::ObjectName &ObjName, const QString &Property);

// The highest key position an index can have.
constexpr int MaxIndexKeys = 16;

// The rule's source, trimmed.
void GetRuleText(QStringList &Lines, const db::ObjectName &ObjName, db::Connection &Connection);
// The sp_helptext rows of a view ("EXEC sp_helptext '...'"), of a procedure or function
// ("sp_helptext '...'", with the wait window while ShowProgress), of a trigger: a trigger named
// without an owner belongs to its table's owner.
void GetViewText(db::Connection &Connection, const db::ObjectName &ObjName, QStringList &Lines,
                 bool ShowProgress = false);
void GetProcSource(db::Connection &Connection, QStringList &Lines, const db::ObjectName &ObjName,
                   bool ShowProgress = false);
void GetTriggerText(db::Connection &Connection, const db::ObjectName &TriggerName,
                    const db::ObjectName &TableName, QStringList &Lines, bool ShowProgress = false);
// The name a trigger's source is read under.
db::ObjectName TriggerSourceName(const db::ObjectName &TriggerName, const db::ObjectName &TableName);
// The stand-alone default's source, trimmed (its first 500 characters).
void GetDefaultText(db::Connection &Connection, const db::ObjectName &QualifiedName, QStringList &Lines);

// One CREATE INDEX or CREATE STATISTICS line with every key column (descending ones marked);
// Lines stay empty when the table has no such index.
void GetIndexDDL(db::Connection &Connection, const QString &IndexName, const db::ObjectName &TableName,
                 QStringList &Lines);
void GetStatisticsDDL(db::Connection &Connection, const QString &StatName, const db::ObjectName &TableName,
                      QStringList &Lines);
// The bracketed key columns of an index, each followed by ",", the last comma made a blank:
// "[a],[b] DESC ". Empty for KeyCount 0, which sends nothing.
QString GetIndexColumnList(db::Connection &Connection, const db::ObjectName &TableName, int IndexId,
                           int KeyCount);

// The key columns of an index, each followed by ",", the last comma made a blank, descending
// ones marked " DESC": bracketed, or each as a generated text writes a name (ScriptName).
QString IndexKeyColumns(db::Connection &Connection, const db::ObjectName &TableName, int IndexId,
                        int KeyCount, bool Bracketed);

// DBCC DBREINDEX of one index: the table as a literal, the index in brackets.
QString ReindexStatement(const db::ObjectName &Table, const QString &Index);

// The SET QUOTED_IDENTIFIER and SET ANSI_NULLS lines (each followed by "GO") that recreate the
// object's settings; empty with both flags off.
QString GetSetOptionsHeader(db::Connection &Connection, const db::ObjectName &ObjName, bool WithAnsiNulls,
                            bool WithQuotedIdent);

// Runs a source reader for a caller that goes through many objects (the comparison, the find):
// a server that refuses one object's text (sp_helptext of an encrypted object) gives no lines
// for it; a failure with the connection gone reaches the caller.
QStringList ReadTextOrNothing(db::Connection &Connection, const std::function<void(QStringList &)> &Reader);
