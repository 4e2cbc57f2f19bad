#pragma once

// The rules of the SQL editor's assistance, without widgets: the Transact-SQL word lists of
// the highlighter, the statement templates, the completion lists and the find.

#include "db/ObjectName.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TMSObjects;
namespace db
{
class Connection;
}

// ---- Transact-SQL words (SQL Server 7.0 and 2000), lower case, blank-separated.
const char *transactSqlKeywords();
const char *transactSqlFunctions();
const char *transactSqlTypes();
const char *transactSqlSystemProcedures();
// Whether the word is one of the highlighter's words (any list), letter case ignored.
bool isTransactSqlWord(const QString &word);

// ---- Statement templates. The object goes in by its quoted owner and name, the columns in
// brackets as the server gave them; columns are passed as a list, so that a name with a comma
// or a blank stays whole.

// "select name as objname from syscolumns where id = OBJECT_ID('...') order by colorder".
QString columnListStatement(const db::ObjectName &object);
// The column (or parameter) names of the object, in column order; a null name as empty text.
QStringList GetColumnList(db::Connection &Connection, const db::ObjectName &object);

QString insertTemplateText(const db::ObjectName &object, const QStringList &columns);
QString updateTemplateText(const db::ObjectName &object, const QStringList &columns);
QString deleteTemplateText(const db::ObjectName &object);

// One row of sp_sproc_columns as the EXEC template reads it.
struct ProcParameter {
    QString name;     // COLUMN_NAME
    int columnType;   // COLUMN_TYPE: 1 input, 2 input/output, 5 return value
    QString typeText; // FormatSqlType of TYPE_NAME, LENGTH, SCALE, PRECISION
};
// "EXEC sp_sproc_columns 'name' " and, with an owner, ", 'owner'".
QString sprocColumnsStatement(const db::ObjectName &object);
QString execTemplateText(const db::ObjectName &object, const QList<ProcParameter> &parameters);

QString BuildInsertTemplate(db::Connection &Connection, const db::ObjectName &object);
QString BuildUpdateTemplate(db::Connection &Connection, const db::ObjectName &object);
QString BuildDeleteTemplate(const db::ObjectName &object);
// Never fails: any failure gives "EXEC " and the name.
QString BuildExecTemplate(db::Connection &Connection, const db::ObjectName &object);

// ---- Completion.

// The entries of the table list that begin with the typed text, letter case ignored, in
// list order; all of them for an empty text.
QStringList matchingEntries(const QStringList &entries, const QString &typed);
// The text before the caret position that completion replaces: back to a character that is
// not part of a name (letters, digits, _ @ # $ .) or to one of the end characters.
QString tokenBefore(const QString &line, int index, const QString &endChars);
// The tables and views of the catalogue named anywhere in the text (words split at TAB, LF,
// CR, blank and ","; highlighter words skipped), each once, in the order first named. A word
// with an owner finds only that owner's object.
QList<db::ObjectName> tablesNamedInText(const QString &text, const TMSObjects &catalog);
// The column names of the tables, in order, each once (letter case ignored).
QStringList mergeFieldNames(const QList<QStringList> &perTable);

// ---- Ctrl+click: the name at a character of a line (letters, digits and _ @ # $ . ), and
// the object-tree caption it is looked for as: upper case, "DBO." before a name without owner.
QString nameAt(const QString &line, int index);
QString objectNodeKey(const QString &word);
