#pragma once

#include "db/Connection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace db
{

// Runs one batch on a worker thread and fetches its rows there, publishing them block by
// block. The connection is busy (its other calls throw) until fetchComplete or
// fetchFailed arrives. cancel() may be called from the GUI thread at any time; destroying
// the connection meanwhile cancels the fetch and waits for it.
//
// Thread rule: every recordset the fetch hands out belongs to the thread that started it
// from the moment resultArrived announces it. The worker reads each block of rows into a
// store of its own and queues it; this object appends the queued blocks to their
// recordsets on its own thread, in order, so a view on a recordset shows the first rows
// as soon as the first block is in and grows while the rest arrives. Blocks that queue up
// while the receiving thread is busy are appended together and announced as one range. A cancel keeps the
// rows already appended. After the first block, rows are appended at most every
// PublishIntervalMs, so that a view is not laid out and painted for every block.
class AsyncFetch : public QObject
{
    Q_OBJECT
public:
    static constexpr int PublishIntervalMs = 100;

    explicit AsyncFetch(Connection *connection, QObject *parent = nullptr);
    ~AsyncFetch() override; // cancels a worker still running and waits for it

    void start(const QString &sql, int timeoutSeconds = Connection::DefaultTimeout);
    // Reads rows and drops them (an execute that expects none); before start().
    void setKeepRows(bool keep) { m_keepRows = keep; }
    void cancel();
    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_stop.load(); }

    // Every result so far (during the run: those announced), and the first with rows.
    Results results() const { return m_results; }
    RecordsetPtr recordset() const { return m_results.firstOpen(); }

signals:
    // fetched: rows so far in the current result; maxProgress: 0 while the total is
    // unknown (a TDS stream does not announce it); lastRow: the last row fetched.
    void fetchProgress(qint64 fetched, qint64 maxProgress, const QVariantList &lastRow);
    // A result began: position is 1-based among all the batch's results (those without
    // rows included, as closed recordsets). An open recordset is still empty; its rows
    // follow through its own signals.
    void resultArrived(int position, const db::RecordsetPtr &recordset);
    void fetchComplete();
    void fetchFailed(const QString &message, const db::ErrorList &errors);

private:
    QPointer<Connection> m_conn;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    bool m_keepRows = true;
    Results m_results;

    // What the worker has read and this thread has not taken yet.
    struct Pending {
        RecordsetPtr recordset;
        int position = 0; // a new result; 0 for a block of rows
        RowStore rows;
    };
    std::mutex m_queueMutex;
    std::vector<Pending> m_queue;
    bool m_drainPosted = false; // a drain is on its way to this thread
    QElapsedTimer m_lastDrain;
    void enqueue(Pending item);
    // On this thread: drains now, or when the interval since the last drain has passed.
    void scheduleDrain();
    // Takes what the worker has queued: announces results, appends rows.
    void drain();
};

} // namespace db
