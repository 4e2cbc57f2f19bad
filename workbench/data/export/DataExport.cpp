#include "workbench/data/export/DataExport.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace
{

struct Column {
    int index = -1;
    int width = 0;
    bool boolean = false;
};

// The fields written, in order: the names asked for (or all), blobs left out.
QList<Column> columnsOf(const db::Recordset &rs, const std::optional<QStringList> &names)
{
    const QStringList wanted = names ? *names : rs.fieldNames();
    QList<Column> columns;
    for (const QString &name : wanted) {
        const int index = rs.fieldIndex(name);
        if (index < 0)
            throw db::DbException(QStringLiteral("Field '%1' not found").arg(name));
        const db::FieldInfo &info = rs.fieldInfos().at(index);
        if (info.isBlob())
            continue;
        columns.append({index, std::max(info.displayWidth(), int(info.name.size())),
                        info.type == db::DataType::Boolean});
    }
    return columns;
}

// Appends the text, then blanks up to the width; a longer text is written whole.
void appendPadded(QString &line, const QString &text, int width)
{
    line += text;
    if (text.size() < width)
        line.resize(line.size() + (width - text.size()), u' ');
}

// A field of a delimited line. A text that holds a quote, a line break or either terminator
// is written in double quotes with its quotes doubled (its padding inside them), as
// spreadsheets and import tools read such fields; any other text as it stands.
class DelimitedField
{
public:
    DelimitedField(const QString &fieldTerminator, const QString &rowTerminator)
        : m_field(fieldTerminator), m_row(rowTerminator)
    {
    }
    void append(QString &line, const QString &text, int width) const
    {
        if (!needsQuotes(text)) {
            appendPadded(line, text, width);
            return;
        }
        line += u'"';
        for (const QChar c : text) {
            line += c;
            if (c == u'"')
                line += c;
        }
        if (text.size() < width)
            line.resize(line.size() + (width - text.size()), u' ');
        line += u'"';
    }

private:
    bool needsQuotes(const QString &text) const
    {
        for (const QChar c : text) {
            if (c == u'"' || c == u'\r' || c == u'\n')
                return true;
        }
        return (!m_field.isEmpty() && text.contains(m_field)) || (!m_row.isEmpty() && text.contains(m_row));
    }
    const QString &m_field;
    const QString &m_row;
};

bool write(QIODevice &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(out.errorString().toStdString());
    return true;
}

// The text of many lines, encoded and handed to the device in large pieces: a line at a time
// costs more in encoding and writing than the line's values cost to format.
class ChunkedText
{
public:
    explicit ChunkedText(QIODevice &out) : m_out(out) { m_text.reserve(Chunk + Chunk / 4); }
    QString &text() { return m_text; }
    // After each line: writes out what has gathered once it is a piece's worth.
    void lineDone()
    {
        if (m_text.size() >= Chunk)
            flush();
    }
    void flush()
    {
        if (m_text.isEmpty())
            return;
        write(m_out, m_text);
        m_text.resize(0);
    }

private:
    static constexpr qsizetype Chunk = 1 << 16;
    QIODevice &m_out;
    QString m_text;
};

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

std::runtime_error cannotWrite(const QString &path, const QString &reason)
{
    return std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason).toStdString());
}

} // namespace

QString ExpandTerminator(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("{CR}"), QStringLiteral("\r"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("{LF}"), QStringLiteral("\n"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("{TAB}"), QStringLiteral("\t"), Qt::CaseInsensitive);
    return result;
}

bool ExportDataSetDelimited(QIODevice &out, const db::Recordset &rs, const DelimitedExport &options,
                            const ExportProgress &progress)
{
    const QList<Column> columns = columnsOf(rs, options.fields);
    const DelimitedField field(options.fieldTerminator, options.rowTerminator);
    ChunkedText chunks(out);
    QString &text = chunks.text();
    if (options.header) {
        for (const Column &c : columns) {
            field.append(text, rs.fieldInfos().at(c.index).name, c.width);
            text += options.fieldTerminator;
        }
        text += options.rowTerminator;
    }
    static const QString one = QStringLiteral("1");
    static const QString zero = QStringLiteral("0");
    for (int row = 0; row < rs.recordCount(); ++row) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            if (c.boolean && options.boolsAsNumbers && !rs.isNullAt(row, c.index))
                appendPadded(text, rs.valueAt(row, c.index).toBool() ? one : zero, c.width);
            else
                field.append(text, rs.textAt(row, c.index), c.width);
            if (i + 1 < columns.size())
                text += options.fieldTerminator;
        }
        text += options.rowTerminator;
        chunks.lineDone();
        if (progress && !progress(row + 1))
            return false;
    }
    chunks.flush();
    return true;
}

bool ExportDataSetFixedWidth(QIODevice &out, const db::Recordset &rs, const QStringList &fields,
                             const ExportProgress &progress)
{
    const QList<Column> columns =
        columnsOf(rs, fields.isEmpty() ? std::nullopt : std::optional<QStringList>(fields));
    ChunkedText chunks(out);
    QString &text = chunks.text();
    for (const Column &c : columns) {
        appendPadded(text, rs.fieldInfos().at(c.index).name, c.width);
        text += u' ';
    }
    text += QStringLiteral("\r\n");
    for (int row = 0; row < rs.recordCount(); ++row) {
        for (const Column &c : columns) {
            appendPadded(text, rs.textAt(row, c.index), c.width);
            text += u' ';
        }
        text += QStringLiteral("\r\n");
        chunks.lineDone();
        if (progress && !progress(row + 1))
            return false;
    }
    chunks.flush();
    return true;
}

bool ExportRecordsetToHtml(QIODevice &out, const db::Recordset &rs, const ExportProgress &progress)
{
    const QList<Column> columns = columnsOf(rs, std::nullopt);
    QString head =
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head>\r\n"
                       "<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" "
                       "bordercolorlight=\"#000000\">\r\n<tr>");
    for (const Column &c : columns)
        head +=
            QStringLiteral("<th>") + htmlEscaped(rs.fieldInfos().at(c.index).name) + QStringLiteral("</th>");
    write(out, head + QStringLiteral("</tr>\r\n"));
    for (int row = 0; row < rs.recordCount(); ++row) {
        QString line = QStringLiteral("<tr align=\"right\">");
        for (const Column &c : columns)
            line += QStringLiteral("<td>") + htmlEscaped(rs.textAt(row, c.index)) + QStringLiteral("</td>");
        write(out, line + QStringLiteral("</tr>\r\n"));
        if (progress && !progress(row + 1))
            return false;
    }
    write(out, QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    return true;
}

bool writeFileWhole(const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()).toStdString());
    bool complete = false;
    try {
        complete = writer(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!complete) {
        file.cancelWriting();
        return false;
    }
    if (!db::commitWhole(file))
        throw cannotWrite(path, file.errorString());
    return true;
}

void writeBytesWhole(const QString &path, const QByteArray &bytes)
{
    writeFileWhole(path, [&](QIODevice &out) {
        if (out.write(bytes) != bytes.size())
            throw cannotWrite(path, out.errorString());
        return true;
    });
}
