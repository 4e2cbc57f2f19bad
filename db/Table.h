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
    QString selectStatement() const { return selectStatement(m_tableName, m_maxRecords); }

    // The pieces of open(), for a caller that reads the rows another way (TableFetch).
    static QString selectStatement(const ObjectName &name, int maxRecords);
    // The primary key's field names in key order, read with sp_pkeys.
    static QStringList readPrimaryKeys(Connection &connection, const ObjectName &name);
    // Edits of the rows go to that table through its key fields, under the lock type.
    static void setWriteBack(Recordset &rows, Connection *connection, const ObjectName &name,
                             const QStringList &keys, LockType lockType);
    static bool writableLockType(LockType type)
    {
        return type != LockType::ReadOnly && type != LockType::Unspecified;
    }

private:
    QPointer<Connection> m_conn;
    ObjectName m_tableName;
    int m_maxRecords = 0;
};

} // namespace db
