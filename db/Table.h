#pragma once

#include "db/ObjectName.h"
#include "db/Recordset.h"

namespace db
{

class Connection;

// A table or view opened directly by name, with a row limit, its primary key read from
// the server so that edits can be written back.
class Table : public Recordset
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr) : Recordset(parent) { setLockType(LockType::Optimistic); }

    void setConnection(Connection *connection);
    Connection *tableConnection() const;
    // The table by owner and name; an empty owner leaves the choice to the server.
    void setTableName(const ObjectName &name) { m_tableName = name; }
    ObjectName tableName() const { return m_tableName; }
    // 0 means every row.
    void setMaxRecords(int count) { m_maxRecords = count; }
    int maxRecords() const { return m_maxRecords; }

    void open();
    // Re-reads the rows, keeping the current record where it can.
    void requery();

    // The statement that reads the rows, as open() sends it.
    QString selectStatement() const;

private:
    QPointer<Connection> m_conn;
    bool canModifyLockType() const
    {
        return lockType() != LockType::ReadOnly && lockType() != LockType::Unspecified;
    }
    ObjectName m_tableName;
    int m_maxRecords = 0;
};

} // namespace db
