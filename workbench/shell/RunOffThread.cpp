#include "workbench/shell/RunOffThread.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void runInWorker(const std::function<void()> &work, QEventLoop::ProcessEventsFlags events)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(events);
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

db::Results runOffThread(db::Connection &connection, const QString &sql, int timeoutSeconds)
{
    db::Results results;
    QThread *home = QThread::currentThread();
    runInWorker([&] {
        results = connection.execute(sql, timeoutSeconds);
        for (const db::RecordsetPtr &rs : results.all()) {
            if (rs)
                rs->moveToThread(home);
        }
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
