#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The rules of the Error Logs window: its statements, the entries of its list of logs, the
// splitting of a log's lines into entries and the list's order.

QString enumErrorLogsStatement();
// One log: the current one (0) with nothing after the procedure but a blank, an archive by its
// number.
QString readErrorLogStatement(int archive);

// A log's entry in the list: "Current" or "Archive #n", its date and, when the server gives it,
// its size.
QString errorLogListText(int archive, const QVariant &date, const QVariant *size);

// One entry of a log: date, source and message; marked when the message reports an error.
struct ErrorLogEntry {
    QString date;
    QString source;
    QString message;
    bool error = false;
};

// Whether a line continues the entry before it (by its form, or by the server's flag).
bool continuesEntry(const QString &line, const QVariant &continuation);
// Takes one row of the reply: a new entry, or the rest of the last one.
void parseErrorLogRow(QList<ErrorLogEntry> &entries, const QVariant &line, const QVariant &continuation);
ErrorLogEntry errorLogEntry(const QString &line);

// The list's order: newest date first by the date's text, or by source ascending.
bool errorLogLessThan(int column, const ErrorLogEntry &a, const ErrorLogEntry &b);
// Only the date and source columns sort.
inline bool errorLogSortable(int column)
{
    return column == 0 || column == 1;
}
