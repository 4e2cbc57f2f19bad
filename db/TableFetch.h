#pragma once

#include "db/AsyncFetch.h"
#include "db/ObjectName.h"
#include "db/Recordset.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace db
{

// Opens a table or view by name as Table::open does (SELECT TOP n *, then sp_pkeys), but
// on an AsyncFetch, so that a grid shows the first rows as soon as the first block is in.
// opened() hands out the recordset when its fields are known; its rows follow through its
// own signals. While rows arrive the recordset is read-only: edits and write-back wait
// until the fetch has ended, when the key is read and the lock type applied.
//
// stop() (and destroying this object) cancels the fetch, waits for it and keeps the rows
// that arrived; nothing is announced after it.
class TableFetch : public QObject
{
    Q_OBJECT
public:
    explicit TableFetch(Connection *connection, QObject *parent = nullptr);
    ~TableFetch() override;

    // Stops a fetch still running first. Throws when the fetch cannot start (the
    // connection closed or busy).
    void start(const ObjectName &name, int maxRecords, LockType lockType);
    void stop();
    bool isRunning() const { return m_fetch && m_fetch->isRunning(); }
    RecordsetPtr recordset() const { return m_rows; }

signals:
    // The table's recordset, open with its fields and still without rows.
    void opened(const db::RecordsetPtr &recordset);
    // Every row is in and the recordset writable under the lock type (ok), or the read
    // failed: before opened() the table did not open; after it the rows that arrived stay,
    // read-only.
    void finished(bool ok, const QString &message, const db::ErrorList &errors);

private:
    void resultArrived(const RecordsetPtr &recordset);
    void fetchEnded(bool ok, const QString &message, const ErrorList &errors);

    QPointer<Connection> m_conn;
    std::unique_ptr<AsyncFetch> m_fetch;
    RecordsetPtr m_rows;
    ObjectName m_name;
    LockType m_lockType = LockType::Optimistic;
};

} // namespace db
