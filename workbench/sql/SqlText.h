#pragma once

#include "db/DbError.h"
#include "db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

// The fixed-width text rendering of result sets, and the other texts a run of the editor
// shows. No widgets: the SQL page puts these lines into its text output.

// One column of the result set being written: its width in characters (0 until the header
// fixes it) and whether it is a blob column, which no line shows.
struct TextColumn {
    int width = 0;
    bool blob = false;
};
using TextColumns = QList<TextColumn>;

int WidthMax(int a, int b);
// The width a field asks for before any value is seen: the size of a character or binary
// column (two hex digits a byte), the digits of a number with its sign, the length of a
// date and time.
int FieldDisplayWidth(const db::FieldInfo &field);
// "NULL" for a null value, else the value's display text.
QString CellText(const db::Recordset &rs, int recNo, int col);

// The column list of a recordset, widths 0.
TextColumns MakeTextColumns(const db::Recordset &rs);
// The header: each non-blob column's name padded to the largest of the field's display
// width, the length of its text in the first record and the length of its name (stored as
// the column's width), and one blank.
void FormatTextHeader(const db::Recordset &rs, TextColumns &columns, QString &line);
void FormatTextSeparator(const TextColumns &columns, QString &line);
// One record; values longer than their column are written whole.
void FormatTextRow(const db::Recordset &rs, int recNo, const TextColumns &columns, QString &line);
// Appends a result set: header, dashes, rows, then an empty line, "( n row(s) affected)" and
// an empty line.
void WriteRecordsetAsText(QStringList &lines, const db::Recordset &rs);

// "Row affected:" and the count, with no blank between.
QString RowsAffectedText(qint64 count);
// The informational messages of a run (PRINT, SET SHOWPLAN and the like), one line each in
// the order the server sent them.
QStringList MessageLines(const db::ErrorList &errors);
