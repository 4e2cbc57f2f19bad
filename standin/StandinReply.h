#pragma once

// What the stand-in sends back for one request: any sequence of result sets, row counts,
// messages, return status and values, database changes and pauses.

#include "standin/StandinTypes.h"

#include <functional>

namespace Standin
{

// Produces the value of one cell of a generated row; row counts from 1.
using RowGenerator = std::function<QVariant(qint64 row, int column)>;

// How a result set or statement ends.
enum class DoneKind {
    Auto,       // DONE for a SQL batch, DONEINPROC inside an RPC reply
    Done,       // DONE
    DoneInProc, // DONEINPROC
    DoneProc,   // DONEPROC
    None        // no done token (an error can follow the rows)
};

struct ReplyItem {
    enum Kind {
        ResultSet,    // COLMETADATA, ROWs, then a done token with COUNT (per `done`)
        Generate,     // like ResultSet, `count` rows made by `generator` while sending
        Done,         // a done token; COUNT when count >= 0
        Message,      // INFO (severity 0-10) or ERROR (11 and up)
        ReturnStatus, // RETURNSTATUS `number`
        ReturnValue,  // RETURNVALUE `name`, `columns[0]`, `value`
        UseDatabase,  // ENVCHANGE database + INFO 5701; the connection's database follows
        Delay,        // waits `count` milliseconds; an ATTENTION cuts it short
        AddDatabase,  // the server's list of databases gains `text` (nothing is sent)
        DropDatabase, // the server's list of databases loses `text` (nothing is sent)
        NoCount       // SET NOCOUNT: ON (`count` 1) or OFF (0) for the connection from here on
    };
    Kind kind = Done;
    Columns columns;
    Rows rows;
    RowGenerator generator;
    DoneKind done = DoneKind::Auto;
    qint64 count = -1;
    // Message: number, text, severity, state, line, procedure. ReturnStatus: number.
    int number = 0;
    QString text;
    int severity = 0;
    int state = 1;
    int line = 1;
    QString procedure;
    // ReturnValue: name and value; UseDatabase, AddDatabase, DropDatabase: the name in `text`.
    QString name;
    QVariant value;
};

// Builder of a reply. A reply to a SQL batch always ends with a final DONE (added when the
// last item is not one); a reply to an RPC ends with DONEPROC, after RETURNSTATUS (0 unless
// given) and a RETURNVALUE for every output parameter that the reply does not set itself
// (echoing the value sent). An error sets the ERROR bit of the next done token.
//
// Strings in a reply of a regular-expression rule may use the captures: \0 is the whole
// statement, \1 to \9 the groups, \\ a backslash.
class Reply
{
public:
    Reply() = default;

    // COLMETADATA, every row, then a done token with the row count.
    Reply &resultSet(const Columns &columns, const Rows &rows = {}, DoneKind done = DoneKind::Auto);
    // Rows produced while sending: nothing is built in memory. Without a generator, integer
    // columns get the row number and text columns "<name> <row>"; other types NULL.
    Reply &generate(const Columns &columns, qint64 count, RowGenerator generator = {},
                    DoneKind done = DoneKind::Auto);
    // A statement that returns no rows: a done token with COUNT (UPDATE, INSERT, DELETE).
    Reply &rowCount(qint64 count, DoneKind done = DoneKind::Auto);
    // A done token without a count.
    Reply &done(DoneKind done = DoneKind::Done);
    Reply &doneInProc(qint64 count = -1);
    Reply &doneProc(qint64 count = -1);
    // INFO; severity 0 to 10.
    Reply &info(int number, const QString &text, int severity = 0, int state = 1, int line = 1,
                const QString &procedure = {});
    // ERROR; severity 11 and up.
    Reply &error(int number, const QString &text, int severity = 16, int state = 1, int line = 1,
                 const QString &procedure = {});
    Reply &returnStatus(int status);
    Reply &returnValue(const QString &name, const Column &type, const QVariant &value);
    Reply &useDatabase(const QString &name);
    // A database created, attached or renamed to the name, or dropped, detached or renamed
    // away: USE and later logins follow. A scenario that lists no databases is not changed.
    Reply &addDatabase(const QString &name);
    Reply &dropDatabase(const QString &name);
    Reply &delay(int milliseconds);
    // SET NOCOUNT ON or OFF: with it on, the done tokens that follow carry no row count.
    Reply &noCount(bool on);
    Reply &append(const Reply &other);
    Reply &add(const ReplyItem &item);

    const QList<ReplyItem> &items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }
    // Whether an error in the reply to one statement ends the batch (or procedure) it is part
    // of, as a server ends it: most errors of severity 15 and up, a name it cannot find, a
    // deadlock; not one that ends only its statement (a constraint's, which "The statement has
    // been terminated." follows, a transaction statement without its transaction, an arithmetic
    // error, a procedure called that is not there or with its arguments wrong).
    bool endsBatch() const;
    // The reply to one statement that failed ends with a done token of its own, as on a server:
    // one is added when the last item is not one.
    Reply &endFailedStatement(DoneKind done = DoneKind::Done);
    // The errors so far ended an inner scope only (a batch run by EXEC of a string that did not
    // compile): what ends the batch is decided by the items that follow.
    Reply &endScope();

private:
    QList<ReplyItem> m_items;
    qsizetype m_scopeEnd = 0;
};

} // namespace Standin
