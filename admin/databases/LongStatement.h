#pragma once

class QString;
class QWidget;
namespace db
{
class Connection;
}

// A statement that may run long (CREATE DATABASE, attach, detach, drop, backup): it runs on a
// worker thread under the wait window with the caption, so that the windows keep painting; the
// window's Stop cancels it on the server. The wait window is modal, so nothing else starts on
// the connection meanwhile. What the statement raises (a stopped one included) is raised here;
// its messages stay in the connection's error collection.
void runStoppable(db::Connection &connection, const QString &sql, int timeoutSeconds, const QString &caption,
                  QWidget *owner);

// The timeout of such a statement: none, however long the server takes.
constexpr int NoCommandTimeout = 0;
