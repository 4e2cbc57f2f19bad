#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
class Recordset;
} // namespace db

// Describing one server process (spid) as text for the monitoring windows.

// The statement that reads a process's last statement.
QString inputBufferStatement(int spid);
// The statement text of an input buffer row, or its event type when the text is blank.
QString inputBufferText(const QVariant &eventType, const QVariant &eventInfo);

// The statement that reads a process's row of the process table (its own execution context's:
// a parallel query has more).
QString processInfoStatement(int spid);
// The text shown when the process has no row.
QString closedProcessText();
// The values of a recordset's current record keyed by lower-case field name, the form the
// monitoring windows' rules read a server row in.
QHash<QString, QVariant> recordValues(const db::Recordset &rs);
// The description of a process from its row, keyed by lower-case column name: nine lines,
// then who blocks it and what it waits for when it is blocked or waiting.
QString processInfoText(const QHash<QString, QVariant> &row);

// Both read off the calling thread, which keeps painting meanwhile.
// The last statement of a process; "Error:" and the message when reading it fails.
QString GetInputBuffer(db::Connection &Connect, int spid);
// The description of a process; "Connection is closed." when it has ended, the message alone
// when reading it fails.
QString GetProcessInfo(db::Connection &Connect, int spid);
