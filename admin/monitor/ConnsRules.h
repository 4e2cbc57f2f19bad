#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rules of the Connections window: its statements, the texts of a process row, the
// counters shown as values or as changes since the last refresh, the waiting filter and the
// sort order.

// The session's own process number.
QString ownSpidStatement();
// Every process of the server, one row each (not one a context of a parallel query).
QString connectionsStatement();
// Ends a process; the number is the one the list holds for its row.
QString killStatement(int spid);

// The columns of the list, in order.
enum ConnsColumn {
    ColSpid,
    ColBlocking,
    ColIO,
    ColMemory,
    ColCPU,
    ColLogin,
    ColStatus,
    ColNTUser,
    ColHost,
    ColApplication,
    ColCommand,
    ColDBName,
    ColNetLib,
    ConnsColumnCount
};
QStringList connsColumnCaptions(bool delta);

// The state images of a row: the window's own session, a waiting process, or none.
enum ConnsState { NoState = -1, OwnSession = 1, WaitingProcess = 6 };

// One row of the process list as the window shows it. The counters stand in their cells as the
// server gave them; ConnsCounters turns them into changes in delta mode.
struct ConnsRow {
    int spid = 0;
    bool waiting = false;
    QStringList cells; // ConnsColumnCount texts
};

// The cells of a row of the process list, from its values keyed by lower-case column name.
ConnsRow connsRow(const QHash<QString, QVariant> &row);
// "status" alone, or "status / lastwaittype" for a waiting process.
QString statusWaitText(const QVariant &status, const QVariant &wt, const QVariant &lastWaitType);
// Empty without an NT user, else "user/domain".
QString ntUserText(const QVariant &user, const QVariant &domain);
ConnsState connsState(int spid, int ownSpid, bool waiting);

// The counters of the previous refresh, per process number text, for IO, memory and CPU;
// entries are only added or replaced. Totals are running sums of what the cells show.
class ConnsCounters
{
public:
    // Sets the three counter cells of the row (values, or changes in delta mode), adds them to
    // the totals and remembers the values read.
    void apply(ConnsRow &row, bool delta);
    void resetTotals() { m_totals[0] = m_totals[1] = m_totals[2] = 0; }
    // The total of a counter (0 IO, 1 memory, 2 CPU), 1 where it would be 0.
    double total(int counter) const;
    QString previous(int counter, const QString &spid) const { return m_previous[counter].value(spid); }

private:
    QHash<QString, QString> m_previous[3];
    double m_totals[3] = {0, 0, 0};
};

// A counter's cell in delta mode: the change from the previous text (0 when that is missing or
// not a number) to the current one, as the shortest decimal text.
QString counterChange(const QString &previous, const QString &current, double *change);

// Whether a process blocks none of the listed ones (false only for a number that some row's
// "Blocking SPID" cell holds; an empty text and "0" block nobody).
bool BlocksNobody(const QString &spid, const QStringList &blockingCells);
// With "Show only blocked or waiting connections": whether a row stays.
bool keptWhenWaitingOnly(ConnsState state, const QString &spid, const QStringList &blockingCells);

// The bar image of a counter cell against the counter's total.
int counterImage(const QString &cell, double total);

// The list's order: whether row a goes before row b when sorted by the column.
bool connsLessThan(int column, const QString &a, const QString &b, int spidA, int spidB);

// The timer's interval for the text of the interval box: whole seconds, 10 when the text is not
// a whole number; 0 or less means the timer never fires.
int timerIntervalMs(const QString &text);

// The kill action's texts.
QString killQuestion(const QString &spid);
QString killDoneText(const QString &spid);
QString killFailedText(const QString &message);
QString totalConnectionsText(int count);
// The count line after a timed refresh that failed: the list kept, and why it was not read.
QString timedRefreshFailedText(int count, const QString &message);
