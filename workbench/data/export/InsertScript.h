#pragma once

#include "db/ObjectName.h"
#include "workbench/data/export/DataExport.h"

#include <QStringList>

class QIODevice;

namespace db
{
class Recordset;
}

// A text as a literal that stays on one line: N'...' with quotes doubled, each line break
// written as CHAR(13) or CHAR(10) joined with "+".
QString lineSafeLiteral(const QString &text);

// One value of a row as the INSERT statement writes it: NULL; 1 or 0 for a Boolean; bytes as
// 0x...; everything else quoted: text as N'...' exactly as stored (blanks and line breaks at
// either end kept), numbers and money with "." decimals, dates as 'yyyyMMdd HH:mm:ss.zzz'. A
// line break inside a text is written as CHAR(13)/CHAR(10) so that every statement stays on
// one line and no line of a value can read as a batch separator ("GO").
QString insertValueText(const db::Recordset &rs, int row, int col);

// INSERT INTO [owner].[table] ([a],[b]) VALUES(...) for every row, in the fields' recordset
// order, one statement a line ended by CR LF.
QString insertStatement(const db::ObjectName &table, const db::Recordset &rs, const QList<int> &columns,
                        int row);

// Writes the rows of the chosen fields as INSERT statements into the device.
bool WriteInsertStatements(const QStringList &Fields, const db::Recordset &DataSet,
                           const db::ObjectName &Table, QIODevice &out, const ExportProgress &progress = {});
