#include "standin/StandinServer.h"

#include "standin/StandinConnection.h"

#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Standin
{

// A connection's thread has a stack of a known size, whatever the process's default for
// threads: how deep reading a statement may go on it is bounded where statements are read.
constexpr uint ConnectionStackBytes = 16 * 1024 * 1024;

struct Server::Impl : ConnectionHost {
    struct Served {
        std::shared_ptr<Connection> connection;
        std::unique_ptr<QThread> thread;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::shared_ptr<const Scenario> scenarioNow;
    QList<Call> calls;
    CallObserver observer;
    std::list<Served> served;
    int openConnections = 0;
    int nextId = 1;
    Limits limits;
    std::atomic<qint64> buffered{0};

    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    quint16 port = 0;
    std::thread acceptThread;
    bool running = false;

    std::shared_ptr<const Scenario> currentScenario() const override
    {
        std::lock_guard lock(mutex);
        return scenarioNow;
    }

    void record(const Call &call) override
    {
        CallObserver observe;
        {
            std::lock_guard lock(mutex);
            calls.append(call);
            observe = observer;
        }
        changed.notify_all();
        if (observe)
            observe(call);
    }

    bool reserveBuffer(qint64 bytes) override
    {
        const qint64 most = currentLimits().maxBufferedBytes;
        qint64 now = buffered.load();
        do {
            if (now + bytes > most)
                return false;
        } while (!buffered.compare_exchange_weak(now, now + bytes));
        return true;
    }

    void releaseBuffer(qint64 bytes) override { buffered -= bytes; }

    void changeDatabases(const QString &name, bool added) override
    {
        std::lock_guard lock(mutex);
        if (scenarioNow->databases.isEmpty())
            return; // every database exists already
        auto next = std::make_shared<Scenario>(*scenarioNow);
        next->databases.removeIf(
            [&name](const QString &d) { return d.compare(name, Qt::CaseInsensitive) == 0; });
        if (added)
            next->databases.append(name);
        scenarioNow = next;
    }

    Limits currentLimits() const
    {
        std::lock_guard lock(mutex);
        return limits;
    }

    void acceptLoop();
    void reapFinished();
};

void Server::Impl::reapFinished()
{
    // Joins the threads of connections that have ended; called with the mutex unlocked.
    std::list<Served> done;
    {
        std::lock_guard lock(mutex);
        for (auto it = served.begin(); it != served.end();) {
            if (it->connection->finished()) {
                auto next = std::next(it);
                done.splice(done.end(), served, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (Served &s : done)
        s.thread->wait();
}

void Server::Impl::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int r = ::poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        reapFinished();
        if (r <= 0 || !(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex);
        auto connection = std::make_shared<Connection>(this, fd, nextId++, limits);
        ++openConnections;
        std::unique_ptr<QThread> thread(QThread::create([this, connection] {
            connection->run();
            {
                std::lock_guard lock(mutex);
                --openConnections;
            }
            changed.notify_all();
        }));
        thread->setStackSize(ConnectionStackBytes);
        thread->start();
        served.push_back({connection, std::move(thread)});
    }
}

Server::Server(const Scenario &scenario) : d(std::make_unique<Impl>())
{
    d->scenarioNow = std::make_shared<const Scenario>(scenario);
}

Server::~Server()
{
    stop();
}

bool Server::start(quint16 port, QString *error)
{
    if (d->running)
        return true;
    auto fail = [&](const char *what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    };
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->listenFd < 0)
        return fail("socket");
    const int one = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0)
        return fail("bind");
    if (::listen(d->listenFd, 64) < 0)
        return fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    d->port = ntohs(address.sin_port);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0)
        return fail("pipe");
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    d->running = true;
    d->acceptThread = std::thread([this] { d->acceptLoop(); });
    return true;
}

void Server::stop()
{
    if (!d->running)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(d->wakeWrite, &byte, 1);
    d->acceptThread.join();
    ::close(d->listenFd);
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    d->listenFd = d->wakeRead = d->wakeWrite = -1;
    std::list<Impl::Served> all;
    {
        std::lock_guard lock(d->mutex);
        all.swap(d->served);
    }
    for (Impl::Served &s : all)
        s.connection->shutdown();
    for (Impl::Served &s : all)
        s.thread->wait();
    d->running = false;
    d->port = 0;
}

bool Server::isRunning() const
{
    return d->running;
}

quint16 Server::port() const
{
    return d->port;
}

QString Server::odbcConnectionString(const QString &user, const QString &password, const QString &database,
                                     const QString &tdsVersion) const
{
    // Values with a separator or brace in them are braced; plain ones stay as they are.
    auto braced = [](QString value) {
        if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
            !value.contains(QLatin1Char('}')) && value.trimmed() == value)
            return value;
        return QLatin1Char('{') + value.replace(QLatin1String("}"), QLatin1String("}}")) + QLatin1Char('}');
    };
    // The driver manager misreads a braced value at the very end, so a plain key closes the string.
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;UID=%2;PWD=%3")
                    .arg(d->port)
                    .arg(braced(user), braced(password));
    if (!database.isEmpty())
        s += QStringLiteral(";DATABASE=%1").arg(braced(database));
    s += QStringLiteral(";TDS_Version=%1").arg(tdsVersion);
    return s;
}

void Server::setScenario(const Scenario &scenario)
{
    auto next = std::make_shared<const Scenario>(scenario);
    std::lock_guard lock(d->mutex);
    d->scenarioNow = next;
}

Scenario Server::scenario() const
{
    return *d->currentScenario();
}

void Server::addRule(const Rule &rule)
{
    std::lock_guard lock(d->mutex);
    auto next = std::make_shared<Scenario>(*d->scenarioNow);
    next->rules.add(rule);
    d->scenarioNow = next;
}

void Server::prependRule(const Rule &rule)
{
    std::lock_guard lock(d->mutex);
    auto next = std::make_shared<Scenario>(*d->scenarioNow);
    RuleSet first;
    first.add(rule);
    next->rules.prepend(first);
    d->scenarioNow = next;
}

QList<Call> Server::calls() const
{
    std::lock_guard lock(d->mutex);
    return d->calls;
}

QStringList Server::callTexts() const
{
    QStringList texts;
    for (const Call &c : calls())
        texts.append(c.text);
    return texts;
}

QList<Call> Server::unmatchedCalls() const
{
    QList<Call> out;
    for (const Call &c : calls()) {
        if (!c.matched)
            out.append(c);
    }
    return out;
}

void Server::clearCalls()
{
    std::lock_guard lock(d->mutex);
    d->calls.clear();
}

bool Server::waitForCalls(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->calls.size() >= count; });
}

void Server::setCallObserver(CallObserver observer)
{
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

void Server::setLimits(const Limits &limits)
{
    std::lock_guard lock(d->mutex);
    d->limits = limits;
}

Limits Server::limits() const
{
    return d->currentLimits();
}

qint64 Server::bufferedBytes() const
{
    return d->buffered.load();
}

int Server::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    return d->openConnections;
}

bool Server::waitForConnectionCount(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->openConnections == count; });
}

} // namespace Standin
