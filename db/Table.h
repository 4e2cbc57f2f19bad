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
    // "name", "owner.name" or "[owner].[name]", as a user types it.
    void setTableName(const QString &name);
    QString tableName() const { return m_tableName; }
    // The table by its owner and name held apart, as the catalogue returned them.
    void setTable(const ObjectName &table);
    ObjectName table() const { return m_table; }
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
    QString m_tableName;
    ObjectName m_table;
    int m_maxRecords = 0;
};

// Splits "owner.name", "[own.er].[na]]me]" or "name" into owner and name.
void splitQualifiedName(const QString &text, QString *owner, QString *name);
// "[name]" with "]" doubled.
QString bracketIdentifier(const QString &name);
// "[owner].[name]", or "[name]" without an owner.
QString qualifiedIdentifier(const QString &owner, const QString &name);

} // namespace db
