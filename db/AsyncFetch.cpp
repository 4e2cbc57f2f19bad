#include "db/AsyncFetch.h"

#include <QMetaMethod>
#include <QTimer>

namespace db
{

AsyncFetch::AsyncFetch(Connection *connection, QObject *parent) : QObject(parent), m_conn(connection)
{
    qRegisterMetaType<db::ErrorList>("db::ErrorList");
    qRegisterMetaType<db::RecordsetPtr>("db::RecordsetPtr");
}

AsyncFetch::~AsyncFetch()
{
    if (m_thread) {
        // A fetch that has ended leaves alone whatever runs on the connection now.
        if (m_thread->isRunning())
            cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void AsyncFetch::cancel()
{
    m_stop = true;
    if (m_conn)
        m_conn->cancel();
}

void AsyncFetch::start(const QString &sql, int timeoutSeconds)
{
    if (m_running)
        throw DbException(QStringLiteral("A fetch is already running"));
    if (!m_conn || !m_conn->isOpen())
        throw DbException(QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_conn->reserve(); // busy from now on, before the worker starts
    m_stop = false;
    m_running = true;
    m_results = Results();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
        m_drainPosted = false;
    }
    m_lastDrain.invalidate();

    Connection *conn = m_conn.data();
    QThread *home = thread();
    // What the worker hands back; read only after the thread has finished.
    struct Outcome {
        Results results;
        bool ok = false;
        QString message;
        ErrorList errors;
    };
    auto outcome = std::make_shared<Outcome>();
    m_thread = QThread::create([this, conn, sql, timeoutSeconds, home, outcome] {
        Connection::FetchHooks hooks;
        hooks.stop = &m_stop;
        hooks.reserved = true;
        hooks.keepRows = m_keepRows;
        hooks.resultBegun = [this, home](const RecordsetPtr &rs, int position) {
            rs->moveToThread(home);
            if (rs->isOpen())
                rs->setFetching(true);
            enqueue({rs, position, {}});
        };
        hooks.rowsArrived = [this](const RecordsetPtr &rs, RowStore &&block) {
            enqueue({rs, 0, std::move(block)});
        };
        hooks.partial = &outcome->results;
        try {
            conn->run(sql, timeoutSeconds, hooks);
            outcome->ok = true;
        } catch (const DbException &e) {
            // The connection is not touched again here: it may be going away.
            outcome->message = e.message();
            outcome->errors = e.errors();
        }
        // Each result moved to the receiving thread when it began.
    });
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        drain();
        m_running = false;
        m_results = outcome->results;
        for (const RecordsetPtr &rs : m_results.all())
            if (rs)
                rs->setFetching(false);
        if (outcome->ok)
            emit fetchComplete();
        else
            emit fetchFailed(outcome->message, outcome->errors);
    });
    m_thread->start();
}

void AsyncFetch::enqueue(Pending item)
{
    bool post = false;
    {
        std::lock_guard lock(m_queueMutex);
        post = !m_drainPosted;
        m_drainPosted = true;
        m_queue.push_back(std::move(item));
    }
    if (post)
        QMetaObject::invokeMethod(this, &AsyncFetch::scheduleDrain, Qt::QueuedConnection);
}

void AsyncFetch::scheduleDrain()
{
    const qint64 wait = m_lastDrain.isValid() ? PublishIntervalMs - m_lastDrain.elapsed() : 0;
    if (wait > 0)
        QTimer::singleShot(int(wait), this, &AsyncFetch::drain);
    else
        drain();
}

void AsyncFetch::drain()
{
    std::vector<Pending> items;
    {
        std::lock_guard lock(m_queueMutex);
        items.swap(m_queue);
        m_drainPosted = false;
    }
    if (!items.empty())
        m_lastDrain.start();
    for (size_t i = 0; i < items.size();) {
        Pending &item = items[i];
        if (item.position) {
            m_results.append(item.recordset);
            emit resultArrived(item.position, item.recordset);
            ++i;
            continue;
        }
        // The blocks of one recordset that queued up reach its views as one range.
        std::vector<RowStore *> blocks;
        std::vector<int> counts;
        size_t next = i;
        for (; next < items.size() && !items[next].position && items[next].recordset == item.recordset;
             ++next) {
            blocks.push_back(&items[next].rows);
            counts.push_back(items[next].rows.rowCount());
        }
        const RecordsetPtr rs = item.recordset;
        const int before = rs->store().rowCount();
        rs->appendBlocks(blocks);
        // Progress as the worker read it: once a block, with the block's last row (made
        // only for a receiver: the grids count rows themselves).
        static const QMetaMethod progressSignal = QMetaMethod::fromSignal(&AsyncFetch::fetchProgress);
        if (isSignalConnected(progressSignal)) {
            int end = before;
            for (const int count : counts) {
                end += count;
                const RowStore &store = rs->store();
                QVariantList last;
                for (int c = 0; c < store.columnCount(); ++c)
                    last << store.value(end - 1, c);
                emit fetchProgress(end, 0, last);
            }
        }
        i = next;
    }
}

} // namespace db
