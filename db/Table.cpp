#include "db/Table.h"

#include "db/Connection.h"

namespace db
{

void Table::setConnection(Connection *connection)
{
    m_conn = connection;
}
Connection *Table::tableConnection() const
{
    return m_conn.data();
}

QString Table::selectStatement(const ObjectName &name, int maxRecords)
{
    const QString top = maxRecords > 0 ? QStringLiteral("TOP %1 ").arg(maxRecords) : QString();
    return QStringLiteral("SELECT %1* FROM %2").arg(top, name.quoted());
}

QStringList Table::readPrimaryKeys(Connection &connection, const ObjectName &name)
{
    QString sql =
        QStringLiteral("EXEC sp_pkeys @table_name = %1").arg(sqlLiteral(name.name, DataType::WideString));
    if (!name.owner.isEmpty())
        sql += QStringLiteral(", @table_owner = %1").arg(sqlLiteral(name.owner, DataType::WideString));
    QStringList keys;
    if (const RecordsetPtr pk = connection.execute(sql).firstOpen()) {
        const int col = pk->fieldIndex(QStringLiteral("COLUMN_NAME"));
        const int seq = pk->fieldIndex(QStringLiteral("KEY_SEQ"));
        if (col >= 0) {
            if (seq >= 0)
                pk->setIndexFieldNames(QStringLiteral("KEY_SEQ"));
            for (pk->first(); !pk->eof(); pk->next())
                keys << pk->value(col).toString();
        }
    }
    return keys;
}

void Table::setWriteBack(Recordset &rows, Connection *connection, const ObjectName &name,
                         const QStringList &keys, LockType lockType)
{
    for (const QString &key : keys)
        if (const int col = rows.fieldIndex(key); col >= 0)
            rows.m_store.setKeyField(col, true);
    rows.setUpdateTarget(connection, name, keys);
    rows.setLockType(lockType);
}

void Table::open()
{
    if (!m_conn)
        throw DbException(QStringLiteral("The table has no connection"));
    if (m_tableName.name.trimmed().isEmpty())
        throw DbException(QStringLiteral("No table name given"));
    if (isOpen())
        close();
    const RecordsetPtr rs = m_conn->execute(selectStatement()).firstOpen();
    if (!rs)
        throw DbException(QStringLiteral("The table returned no rows"), m_conn->errors());
    const QStringList keys =
        writableLockType(lockType()) ? readPrimaryKeys(*m_conn, m_tableName) : QStringList();
    m_store = std::move(rs->m_store);
    setWriteBack(*this, m_conn, m_tableName, keys, lockType());
    setOpenState(true, -1);
    resetView();
    if (!indexFieldNames().isEmpty())
        setIndexFieldNames(indexFieldNames());
    emit afterOpen();
}

void Table::requery()
{
    const Bookmark keep = bookmark();
    open();
    if (keep >= 0)
        gotoBookmark(keep);
}

} // namespace db
