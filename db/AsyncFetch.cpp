#include "db/AsyncFetch.h"

namespace db
{

AsyncFetch::AsyncFetch(Connection *connection, QObject *parent) : QObject(parent), m_conn(connection)
{
    qRegisterMetaType<db::ErrorList>("db::ErrorList");
}

AsyncFetch::~AsyncFetch()
{
    if (m_thread) {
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
        hooks.progress = [this](const Recordset &rs) {
            const RowStore &store = rs.store();
            QVariantList last;
            if (store.rowCount() > 0)
                for (int c = 0; c < store.columnCount(); ++c)
                    last << store.value(store.rowCount() - 1, c);
            emit fetchProgress(store.rowCount(), 0, last);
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
        for (const RecordsetPtr &rs : outcome->results.all())
            if (rs)
                rs->moveToThread(home);
    });
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        m_running = false;
        m_results = outcome->results;
        if (outcome->ok)
            emit fetchComplete();
        else
            emit fetchFailed(outcome->message, outcome->errors);
    });
    m_thread->start();
}

} // namespace db
