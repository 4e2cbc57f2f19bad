#include "workbench/shell/RunOffThread.h"

#include "db/AsyncFetch.h"

#include <QEventLoop>

db::Results runOffThread(db::Connection &connection, const QString &sql, int timeoutSeconds)
{
    db::AsyncFetch fetch(&connection);
    QEventLoop loop;
    bool failed = false;
    QString message;
    db::ErrorList errors;
    QObject::connect(&fetch, &db::AsyncFetch::fetchComplete, &loop, &QEventLoop::quit);
    QObject::connect(&fetch, &db::AsyncFetch::fetchFailed, &loop,
                     [&](const QString &why, const db::ErrorList &entries) {
                         failed = true;
                         message = why;
                         errors = entries;
                         loop.quit();
                     });
    fetch.start(sql, timeoutSeconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failed)
        throw db::DbException(message, errors);
    return fetch.results();
}
