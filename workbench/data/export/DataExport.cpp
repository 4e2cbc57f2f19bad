#include "workbench/data/export/DataExport.h"

#include "db/DbError.h"
#include "db/Recordset.h"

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

QString padded(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

bool write(QIODevice &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(out.errorString().toStdString());
    return true;
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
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
    if (options.header) {
        QString line;
        for (const Column &c : columns)
            line += padded(rs.fieldInfos().at(c.index).name, c.width) + options.fieldTerminator;
        write(out, line + options.rowTerminator);
    }
    for (int row = 0; row < rs.recordCount(); ++row) {
        QString line;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            QString text;
            if (c.boolean && options.boolsAsNumbers && !rs.isNullAt(row, c.index))
                text = rs.valueAt(row, c.index).toBool() ? QStringLiteral("1") : QStringLiteral("0");
            else
                text = rs.displayTextAt(row, c.index);
            line += padded(text, c.width);
            if (i + 1 < columns.size())
                line += options.fieldTerminator;
        }
        write(out, line + options.rowTerminator);
        if (progress && !progress(row + 1))
            return false;
    }
    return true;
}

bool ExportDataSetFixedWidth(QIODevice &out, const db::Recordset &rs, const QStringList &fields,
                             const ExportProgress &progress)
{
    const QList<Column> columns =
        columnsOf(rs, fields.isEmpty() ? std::nullopt : std::optional<QStringList>(fields));
    QString header;
    for (const Column &c : columns)
        header += padded(rs.fieldInfos().at(c.index).name, c.width) + u' ';
    write(out, header + QStringLiteral("\r\n"));
    for (int row = 0; row < rs.recordCount(); ++row) {
        QString line;
        for (const Column &c : columns)
            line += padded(rs.displayTextAt(row, c.index), c.width) + u' ';
        write(out, line + QStringLiteral("\r\n"));
        if (progress && !progress(row + 1))
            return false;
    }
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
            line += QStringLiteral("<td>") + htmlEscaped(rs.displayTextAt(row, c.index)) +
                    QStringLiteral("</td>");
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
    if (!file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()).toStdString());
    return true;
}
