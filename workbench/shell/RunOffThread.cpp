#include "workbench/shell/RunOffThread.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>

#include <exception>
#include <memory>

namespace
{

void runWorker(const std::function<void()> &work, QEventLoop::ProcessEventsFlags events, db::Connection *held)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Taken here, on the calling thread, before the loop lets anything else run.
    if (held)
        held->holdFor(worker.get());
    const auto release = qScopeGuard([held] {
        if (held)
            held->release();
    });
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(events);
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void runInWorker(const std::function<void()> &work, QEventLoop::ProcessEventsFlags events)
{
    runWorker(work, events, nullptr);
}

void runOnConnection(db::Connection &connection, const std::function<void()> &work,
                     QEventLoop::ProcessEventsFlags events)
{
    runWorker(work, events, &connection);
}

db::Results runOffThread(db::Connection &connection, const QString &sql, int timeoutSeconds)
{
    db::Results results;
    QThread *home = QThread::currentThread();
    const auto bringHome = [home](const db::Results &read) {
        for (const db::RecordsetPtr &rs : read.all()) {
            if (rs)
                rs->moveToThread(home);
        }
    };
    runOnConnection(connection, [&] {
        try {
            results = connection.execute(sql, timeoutSeconds);
        } catch (...) {
            bringHome(connection.lastResults());
            throw;
        }
        bringHome(results);
    });
    return results;
}

void runOnOwnConnection(const db::Connection &like, const std::function<void(db::Connection &)> &work)
{
    const QString connectionString = like.connectionString();
    const int timeout = like.commandTimeout();
    runInWorker([&] {
        db::Connection own;
        own.setConnectionString(connectionString);
        own.setCommandTimeout(timeout);
        own.open();
        work(own);
    });
}
