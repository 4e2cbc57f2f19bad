#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

namespace db
{
class Recordset;
}

// Writers of a recordset's rows as text, without widgets. Each reads the rows in their shown
// order without moving the current record, writes to the device it is given and calls the
// progress callback after every row with the rows written so far; a callback that returns
// false stops the writer, which then returns false. Blob fields (text, ntext, image) are left
// out of every line. A field name the recordset does not have throws db::DbException. Values
// are written as their exact text (db/Value.h), null as empty text, so that a reader finds
// every digit, the whole year and the milliseconds; the layout is the one described below.

using ExportProgress = std::function<bool(qint64 rows)>;

// "{CR}", "{LF}" and "{TAB}", in any letter case, become their characters; other text stays.
QString ExpandTerminator(const QString &text);

struct DelimitedExport {
    std::optional<QStringList> fields; // none: every field; an empty list writes no field
    QString fieldTerminator = QStringLiteral("\t");
    QString rowTerminator = QStringLiteral("\r\n");
    bool header = false;
    bool boolsAsNumbers = false; // "1"/"0" instead of the shown "True"/"False"
};

// Values padded to the field's width (its display width or its name's length, the larger),
// a field terminator between fields (and after every header name), a row terminator after
// every row. A value or name holding a double quote, a line break or either terminator is
// written in double quotes, its quotes doubled and its padding inside them, so that a reader
// of delimited files finds every row and field; others are written as they are.
bool ExportDataSetDelimited(QIODevice &out, const db::Recordset &rs, const DelimitedExport &options,
                            const ExportProgress &progress = {});
// A header line and a line per row, each field padded to its width and followed by a blank,
// CR LF at the end of each line.
bool ExportDataSetFixedWidth(QIODevice &out, const db::Recordset &rs, const QStringList &fields = {},
                             const ExportProgress &progress = {});
// An HTML page holding one table: a header row with the column titles and a row per record.
// Every cell is escaped and the page declares its character set (UTF-8).
bool ExportRecordsetToHtml(QIODevice &out, const db::Recordset &rs, const ExportProgress &progress = {});

// Writes a file whole or not at all: the writer fills a temporary file that replaces the old
// one only when it returns true; otherwise, or on an error, the old file stays as it was.
// Throws std::runtime_error with the reason when the file cannot be written. Returns false
// when the writer stopped.
bool writeFileWhole(const QString &path, const std::function<bool(QIODevice &)> &writer);
// Writes the bytes as the file's whole content; throws std::runtime_error with the reason when
// they cannot all be written (the old file then stays as it was).
void writeBytesWhole(const QString &path, const QByteArray &bytes);
