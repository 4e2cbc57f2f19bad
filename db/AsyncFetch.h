#pragma once

#include "db/Connection.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace db
{

// Runs one batch on a worker thread and fetches its rows there, reporting progress per
// block. The connection is busy (its other calls throw) until fetchComplete or
// fetchFailed arrives. cancel() may be called from the GUI thread at any time; destroying
// the connection meanwhile cancels the fetch and waits for it.
class AsyncFetch : public QObject
{
    Q_OBJECT
public:
    explicit AsyncFetch(Connection *connection, QObject *parent = nullptr);
    ~AsyncFetch() override; // cancels and waits for the worker

    void start(const QString &sql, int timeoutSeconds = Connection::DefaultTimeout);
    void cancel();
    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_stop.load(); }

    // After completion: every result, and the first with rows.
    Results results() const { return m_results; }
    RecordsetPtr recordset() const { return m_results.firstOpen(); }

signals:
    // fetched: rows so far in the current result; maxProgress: 0 while the total is
    // unknown (a TDS stream does not announce it); lastRow: the last row fetched.
    void fetchProgress(qint64 fetched, qint64 maxProgress, const QVariantList &lastRow);
    void fetchComplete();
    void fetchFailed(const QString &message, const db::ErrorList &errors);

private:
    QPointer<Connection> m_conn;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    Results m_results;
};

} // namespace db
