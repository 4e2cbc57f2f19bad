#pragma once

#include "db/Connection.h"

// Runs one long batch (DBCC and the like) on the data layer's worker thread and waits for it
// in a local event loop, so that the windows keep painting meanwhile. Returns every result;
// a failure is thrown as the data layer's DbException with the connection's entries. The
// caller disables the controls that start the work until this returns.
db::Results runOffThread(db::Connection &connection, const QString &sql,
                         int timeoutSeconds = db::Connection::DefaultTimeout);
