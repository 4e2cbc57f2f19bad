#pragma once

#include "db/DbError.h"

#include <QList>
#include <QPair>
#include <QString>

#include <exception>

namespace db
{
class Connection;
}

// One entry of a connection's error collection: the entry itself (severity, line, state and
// procedure included), read through the names the error reports use.
class TSQLError : public db::ErrorEntry
{
public:
    TSQLError() = default;
    TSQLError(const db::ErrorEntry &entry) : db::ErrorEntry(entry) {}

    const QString &Description() const { return description; }
    const QString &SQLState() const { return sqlState; }
    qint32 Number() const { return number; }
    qint32 NativeError() const { return nativeError; }
};

// The entries of one connection's error collection, first to last.
class TSQLErrors
{
public:
    void AddError(const QString &description, const QString &sqlState, qint32 number, qint32 nativeError,
                  int severity = 0);
    void AddError(const db::ErrorEntry &entry) { m_items.append(TSQLError(entry)); }
    const TSQLError &GetError(int index) const { return m_items.at(index); }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void Clear() { m_items.clear(); }

private:
    QList<TSQLError> m_items;
};

// Copies a connection's error collection into the list (cleared first); true when the list
// holds at least one entry afterwards. Informational entries are copied too.
bool CollectAdoErrors(const db::ErrorList &errors, TSQLErrors &list);
bool CollectAdoErrors(const db::Connection *connection, TSQLErrors &list);

// Raises "Execute SQL Error!" when the collection holds an error. Informational messages
// ("DBCC execution completed...") are not failures; when an error is raised they travel
// with it and are shown beside it.
void CheckAdoErrors(const db::ErrorList &errors);
void CheckAdoErrors(const db::Connection *connection);
bool hasServerError(const db::ErrorList &errors);

// The message an exception shows in the error window.
QString ExceptionMessage(const std::exception &e);

// The entries shown for an exception: those it carries from its own connection, else the
// session connection's.
db::ErrorList errorsToShow(const std::exception *e, const db::ErrorList &sessionErrors);

// The rows of the error window: a caption and a value each. An entry shows "Descr", "SQLState",
// "Number" and "Native Error", then "Line", "State" and "Procedure" where the server gave them.
using ErrorRow = QPair<QString, QString>;
QList<ErrorRow> errorRows(const QString *message, const TSQLErrors &errors, const QString &note);
QList<ErrorRow> textErrorRows(const QString &text, const QString &note);
