#include "workbench/shell/SQLErrors.h"

#include "db/Connection.h"

#include "workbench/shell/TextLines.h"

void TSQLErrors::AddError(const QString &description, const QString &sqlState, qint32 number,
                          qint32 nativeError, int severity)
{
    db::ErrorEntry entry;
    entry.description = description;
    entry.sqlState = sqlState;
    entry.number = number;
    entry.nativeError = nativeError;
    entry.severity = severity;
    AddError(entry);
}

bool CollectAdoErrors(const db::ErrorList &errors, TSQLErrors &list)
{
    list.Clear();
    for (const db::ErrorEntry &e : errors)
        list.AddError(e);
    return !list.IsEmpty();
}

bool CollectAdoErrors(const db::Connection *connection, TSQLErrors &list)
{
    return CollectAdoErrors(connection ? connection->errors() : db::ErrorList{}, list);
}

void CheckAdoErrors(const db::Connection *connection)
{
    if (connection)
        CheckAdoErrors(connection->errors());
}

bool hasServerError(const db::ErrorList &errors)
{
    return std::any_of(errors.begin(), errors.end(), [](const db::ErrorEntry &e) { return e.isError(); });
}

void CheckAdoErrors(const db::ErrorList &errors)
{
    if (hasServerError(errors))
        throw db::DbException(QStringLiteral("Execute SQL Error!"), errors);
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *dbe = dynamic_cast<const db::DbException *>(&e))
        return dbe->message();
    return QString::fromLocal8Bit(e.what());
}

db::ErrorList errorsToShow(const std::exception *e, const db::ErrorList &sessionErrors)
{
    if (const auto *dbe = dynamic_cast<const db::DbException *>(e))
        return dbe->errors();
    return sessionErrors;
}

QList<ErrorRow> errorRows(const QString *message, const TSQLErrors &errors, const QString &note)
{
    QList<ErrorRow> rows;
    if (message)
        rows.append({QStringLiteral("Message"), *message});
    for (int i = 0; i < errors.Count(); ++i) {
        const TSQLError &e = errors.GetError(i);
        rows.append({QStringLiteral("Descr"), e.Description()});
        rows.append({QStringLiteral("SQLState"), e.SQLState()});
        rows.append({QStringLiteral("Number"), QString::number(e.Number())});
        rows.append({QStringLiteral("Native Error"), QString::number(e.NativeError())});
        if (e.line > 0)
            rows.append({QStringLiteral("Line"), QString::number(e.line)});
        if (e.state > 0)
            rows.append({QStringLiteral("State"), QString::number(e.state)});
        if (!e.procedure.isEmpty())
            rows.append({QStringLiteral("Procedure"), e.procedure});
    }
    if (!note.isEmpty())
        rows.append({QStringLiteral("Note"), note});
    return rows;
}

QList<ErrorRow> textErrorRows(const QString &text, const QString &note)
{
    QList<ErrorRow> rows;
    QStringList lines = splitLines(text);
    // A text ending in a line break has no further line after it.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i)
        rows.append({i == 0 ? QStringLiteral("Error") : QString(), lines.at(i)});
    if (!note.isEmpty())
        rows.append({QStringLiteral("Note"), note});
    return rows;
}
