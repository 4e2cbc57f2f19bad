#include "db/AsyncOpen.h"

#include <QEventLoop>

#include <atomic>
#include <mutex>
#include <thread>

namespace db
{

namespace
{
std::atomic<int> s_attemptsRunning{0};
} // namespace

// What the caller and the worker share. The worker hands its link over under the lock while
// the caller still wants it, and frees it itself once the caller has let go.
struct AsyncOpen::State {
    std::mutex mutex;
    AsyncOpen *receiver = nullptr; // null once the caller has let go
    bool done = false;
    Connection::Link link;
};

AsyncOpen::AsyncOpen(Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_state(std::make_shared<State>())
{
    m_state->receiver = this;
}

AsyncOpen::~AsyncOpen()
{
    std::lock_guard lock(m_state->mutex);
    m_state->receiver = nullptr;
    // A result that arrived but was never taken is given back here.
    Connection::freeLink(m_state->link);
}

int AsyncOpen::attemptsRunning()
{
    return s_attemptsRunning.load();
}

void AsyncOpen::start()
{
    const Connection::LinkRequest request = m_connection->prepareOpen();
    m_running = true;
    m_cancelled = false;
    m_failure = nullptr;
    ++s_attemptsRunning;
    std::thread([state = m_state, request] {
        Connection::Link link = Connection::connectLink(request);
        {
            std::lock_guard lock(state->mutex);
            if (state->receiver) {
                state->link = std::move(link);
                state->done = true;
                QMetaObject::invokeMethod(state->receiver, "linkReady", Qt::QueuedConnection);
            } else {
                Connection::freeLink(link);
            }
        }
        --s_attemptsRunning;
    }).detach();
}

void AsyncOpen::cancel()
{
    if (!m_running)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->receiver = nullptr;
        Connection::freeLink(m_state->link);
    }
    m_running = false;
    m_cancelled = true;
    emit finished();
}

void AsyncOpen::linkReady()
{
    Connection::Link link;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->receiver || !m_state->done)
            return; // cancelled meanwhile: the link was given back
        link = std::move(m_state->link);
        m_state->link = {};
        m_state->receiver = nullptr;
    }
    m_running = false;
    try {
        if (!m_connection) {
            Connection::freeLink(link);
            throw DbException(QStringLiteral("Operation is not allowed when the object is closed."));
        }
        m_connection->adopt(std::move(link));
    } catch (...) {
        m_failure = std::current_exception();
    }
    emit finished();
}

void AsyncOpen::wait()
{
    if (m_running) {
        QEventLoop loop;
        connect(this, &AsyncOpen::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (m_cancelled)
        throw OpenCancelled();
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace db
