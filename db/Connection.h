#pragma once

#include "db/DbError.h"
#include "db/Recordset.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

namespace db
{

// Every result of one batch, in the order the server sent them. Results without rows
// (INSERT, UPDATE, SET...) are closed recordsets, so a result's position is the same
// as ADO would number it.
class Results
{
public:
    Results() = default;
    explicit Results(QList<RecordsetPtr> list) : m_list(std::move(list)) {}

    int count() const { return int(m_list.size()); }
    bool isEmpty() const { return m_list.isEmpty(); }
    RecordsetPtr at(int index) const { return m_list.at(index); }
    const QList<RecordsetPtr> &all() const { return m_list; }
    void append(RecordsetPtr rs) { m_list.append(std::move(rs)); }
    void removeLast() { m_list.removeLast(); }

    // The walk ADO's NextRecordset makes: current() starts at the first result;
    // nextRecordset() moves on and gives null past the last one. position() is 1-based.
    RecordsetPtr current() const;
    RecordsetPtr nextRecordset();
    int position() const { return m_pos + 1; }
    // The first result that has rows, or null.
    RecordsetPtr firstOpen() const;
    // The sum of the counts the server reported, -1 when none reported one.
    qint64 recordsAffected() const;

private:
    QList<RecordsetPtr> m_list;
    int m_pos = 0;
};

// One session with a server over the FreeTDS ODBC driver. It keeps its own error
// collection, cleared when an execute or open starts and filled from every diagnostic
// of it. Not for use from two threads at once, except cancel().
class Connection : public QObject
{
    Q_OBJECT
public:
    // Timeout value that means "the connection's command timeout".
    static constexpr int DefaultTimeout = -1;

    explicit Connection(QObject *parent = nullptr);
    // Cancels a statement still running on another thread and waits for it to end.
    ~Connection() override;

    // ADO-style text; see ConnectionString. The password is never shown or traced.
    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString &text);
    // Seconds; 0 means no limit, and so does any value too large to wait for.
    int commandTimeout() const { return m_commandTimeout; }
    void setCommandTimeout(int seconds) { m_commandTimeout = seconds; }
    int connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int seconds) { m_connectionTimeout = seconds; }

    // Opens with the connection string; emits beforeConnect first (its handlers may
    // still set the timeouts) and afterConnect once open. Throws DbException.
    void open();
    void open(const QString &connectionString);
    // Closes; a statement still running on another thread is cancelled and waited for.
    void close();

    // An open in two halves, for an open on another thread (AsyncOpen). prepareOpen() closes
    // the connection, emits beforeConnect and gives what the attempt needs; connectLink() makes
    // the attempt and touches no connection, so that any thread may run it; adopt() opens the
    // connection on the link (afterConnect) or throws the attempt's failure. A link that is not
    // adopted is given back with freeLink().
    struct LinkRequest {
        QString connectionString;
        int loginTimeout = 0; // seconds, 0: no limit
    };
    struct Link {
        void *dbc = nullptr; // SQLHDBC, connected; null when the attempt failed
        ErrorList errors;    // the login's diagnostics
        QString message;     // the failure's message
    };
    LinkRequest prepareOpen();
    static Link connectLink(const LinkRequest &request);
    static void freeLink(Link &link);
    void adopt(Link link);
    bool isOpen() const { return m_dbc != nullptr; }
    bool connected() const { return isOpen(); }
    // Closed because the link to the server was found gone, not on request; until the next open.
    bool wasLost() const { return m_lost.load(); }

    // Runs a batch and returns every result, each rowset fetched whole. An error in any
    // statement throws after the results before it have been read.
    Results execute(const QString &sql, int timeoutSeconds = DefaultTimeout);
    // The first result of a batch (ADO's Execute with records), or null when none.
    RecordsetPtr openQuery(const QString &sql, int timeoutSeconds = DefaultTimeout);
    // Runs a batch expecting no rows; rows that come are read and dropped. Returns the
    // sum of the counts the server reported (-1 when none did).
    qint64 executeNoRecords(const QString &sql, int timeoutSeconds = DefaultTimeout);
    // The results read by the last execute, also when it failed part way: the results
    // before the failing statement stay readable here.
    const Results &lastResults() const { return m_lastResults; }
    // Cancels the statement running on this connection; callable from any thread.
    void cancel();
    // A statement runs, or the connection is held for a worker.
    bool isBusy() const { return m_busy.load() || m_holder.load() != nullptr; }

    // The error collection of the last operation.
    const ErrorList &errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }
    // Adds entries of the layer's own (update conflicts) to the collection.
    void addErrors(const ErrorList &entries) { m_errors.append(entries); }
    // Whether the collection holds an error (severity above 10), not only messages.
    bool hasErrors() const;

    // Transactions, sent as BEGIN/COMMIT/ROLLBACK TRANSACTION.
    int beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_transLevel > 0; }
    int transactionLevel() const { return m_transLevel; }

    // The column names of a table or view, in order.
    QStringList fieldNames(const ObjectName &table);

    // For the layer itself: runs a batch with a progress callback per block of rows
    // and a flag that stops the fetch.
    struct FetchHooks {
        std::function<void(const Recordset &)> progress;
        const std::atomic<bool> *stop = nullptr;
        bool keepRows = true;
        bool reserved = false;      // the caller has already marked the connection busy
        Results *partial = nullptr; // receives the results read, also when run() throws
        // Rows as they arrive (see ResultReader): every result as it begins, with its
        // 1-based position among all results, and every block of rows of a recordset.
        // Called on the thread that runs the batch.
        std::function<void(const RecordsetPtr &, int position)> resultBegun;
        std::function<void(const RecordsetPtr &, RowStore &&block)> rowsArrived;
    };
    // Marks the connection busy for a run that another thread is about to start; throws
    // (connectionBusy()) while another statement has it, or while it is held for another
    // thread.
    void reserve();
    // Keeps the connection for the statements of one worker thread, which run one at a time as
    // usual; a statement from any other thread finds it busy until release(). Throws
    // (connectionBusy()) while a statement runs or another thread holds it.
    void holdFor(const QThread *worker);
    void release();
    Results run(const QString &sql, int timeoutSeconds, const FetchHooks &hooks);

    // For the result reader, on the thread that runs the batch: the diagnostics of a
    // statement go to the error collection; whether a cancel was asked for; whether the
    // driver reports the link dead; whether rows are being read (a cancel then waits for
    // the reader to send it between blocks).
    void addStatementDiagnostics(void *stmt);
    bool cancelRequested() const { return m_cancelled.load(); }
    bool linkDead() const;
    void setFetching(bool on);
    // Reads @@TRANCOUNT and takes it as the transaction level; emits the begin or commit
    // event when the level changes (a batch of the user's may begin or end one).
    int syncTransactionLevel();

signals:
    void beforeConnect(db::Connection *connection);
    void afterConnect(db::Connection *connection);
    void afterDisconnect(db::Connection *connection);
    // The link to the server was found gone and the connection closed (after afterDisconnect).
    // Emitted on the thread that ran the statement.
    void connectionLost(db::Connection *connection);
    void beginTransComplete(db::Connection *connection, int level);
    void commitTransComplete(db::Connection *connection);
    void rollbackTransComplete(db::Connection *connection);

private:
    QString m_connectionString;
    int m_commandTimeout = 30;
    int m_connectionTimeout = 15;
    void *m_dbc = nullptr; // SQLHDBC
    std::mutex m_stmtMutex;
    void *m_stmt = nullptr;  // SQLHSTMT of the running statement, for cancel()
    bool m_fetching = false; // rows are being read: the reader cancels by itself
    std::atomic<bool> m_busy{false};
    std::atomic<const QThread *> m_holder{nullptr};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_lost{false};
    ErrorList m_errors;
    Results m_lastResults;
    int m_transLevel = 0;

    void addDiagnostics(short handleType, void *handle, bool atLogin = false);
    [[noreturn]] void fail(const QString &fallbackMessage);
    [[noreturn]] void dropConnection();
    void requireOpen() const;
    // Cancels a statement running on another thread and waits (up to 30 s) for it to end.
    void waitWhileBusy();
    void closeHandles();
};

// Turns a timeout in seconds into what the driver is given: 0 (none) for values of 0 or
// below and for values too large for the driver to count.
int effectiveTimeout(qint64 seconds);

} // namespace db
