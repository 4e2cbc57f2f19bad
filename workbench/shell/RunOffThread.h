#pragma once

#include "db/Connection.h"

#include <QEventLoop>

#include <functional>

// Runs database work (a long DBCC, a run of small queries) on a worker thread and waits for it
// in a local event loop, so that the windows keep painting meanwhile; user input waits until
// the work has ended. What the work throws is thrown again here, on the calling thread. The
// work must not touch widgets, and QObjects it creates stay its own business. A caller that
// offers a Stop button of its own (which must then keep everything else from starting) passes
// QEventLoop::AllEvents so that the button can be clicked.
void runInWorker(const std::function<void()> &work,
                 QEventLoop::ProcessEventsFlags events = QEventLoop::ExcludeUserInputEvents);

// The same for work on a connection that others share: the connection is held for the worker
// from before the loop starts until the work has ended, so that a timer tick, a window or a
// click that gets its turn meanwhile finds it busy (db::DbException::connectionBusy()) and
// starts nothing on it. Throws that at once, without running the work, when the connection is
// busy already.
void runOnConnection(db::Connection &connection, const std::function<void()> &work,
                     QEventLoop::ProcessEventsFlags events = QEventLoop::ExcludeUserInputEvents);

// One batch run that way: every result (moved to the calling thread) or the data layer's
// DbException with the connection's entries; the results read before a failing statement are
// then in the connection's lastResults(), moved to the calling thread too.
db::Results runOffThread(db::Connection &connection, const QString &sql,
                         int timeoutSeconds = db::Connection::DefaultTimeout);

// Work on a connection of its own, opened with like's connection string and command timeout
// on a worker thread (so that the windows paint) and closed when the work ends. For reads
// that must not disturb the session's connection (another current database, a DBCC).
void runOnOwnConnection(const db::Connection &like, const std::function<void(db::Connection &)> &work);
