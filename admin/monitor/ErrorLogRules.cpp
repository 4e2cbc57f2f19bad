#include "admin/monitor/ErrorLogRules.h"

#include "workbench/shell/VarNull.h"

QString enumErrorLogsStatement()
{
    return QStringLiteral("exec master..xp_enumerrorlogs");
}

QString readErrorLogStatement(int archive)
{
    return QStringLiteral("exec master..xp_readerrorlog ") +
           (archive == 0 ? QString() : QString::number(archive));
}

QString errorLogListText(int archive, const QVariant &date, const QVariant *size)
{
    QString text =
        archive == 0 ? QStringLiteral("Current") : QStringLiteral("Archive #") + QString::number(archive);
    text += QStringLiteral(" [") + VarToStrNull(date) + QLatin1Char(']');
    if (size)
        text += QStringLiteral(" [") + QString::number(size->isNull() ? 0 : size->toLongLong()) +
                QStringLiteral("b]");
    return text;
}

bool continuesEntry(const QString &line, const QVariant &continuation)
{
    if (line.size() > 5 && line.at(4) != QLatin1Char('-'))
        return true;
    return !continuation.isNull() && continuation.toLongLong() > 0;
}

ErrorLogEntry errorLogEntry(const QString &line)
{
    ErrorLogEntry entry;
    entry.date = line.left(22).trimmed();
    entry.source = line.mid(23, 9).trimmed();
    entry.message = line.mid(32).trimmed();
    entry.error = entry.message.contains(QLatin1String("Error:"));
    return entry;
}

void parseErrorLogRow(QList<ErrorLogEntry> &entries, const QVariant &line, const QVariant &continuation)
{
    const QString text = VarToStrNull(line);
    if (continuesEntry(text, continuation) && !entries.isEmpty()) {
        // Only the message grows; the entry keeps the mark it was given.
        entries.last().message += text.trimmed();
        return;
    }
    entries.append(errorLogEntry(text));
}

bool errorLogLessThan(int column, const ErrorLogEntry &a, const ErrorLogEntry &b)
{
    if (column == 0)
        return a.date > b.date;
    return a.source < b.source;
}
