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

QString Table::selectStatement() const
{
    const QString top = m_maxRecords > 0 ? QStringLiteral("TOP %1 ").arg(m_maxRecords) : QString();
    return QStringLiteral("SELECT %1* FROM %2").arg(top, m_tableName.quoted());
}

void Table::open()
{
    if (!m_conn)
        throw DbException(QStringLiteral("The table has no connection"));
    if (m_tableName.name.trimmed().isEmpty())
        throw DbException(QStringLiteral("No table name given"));
    if (isOpen())
        close();
    const QString &owner = m_tableName.owner;
    const QString &name = m_tableName.name;
    const RecordsetPtr rs = m_conn->execute(selectStatement()).firstOpen();
    if (!rs)
        throw DbException(QStringLiteral("The table returned no rows"), m_conn->errors());
    QStringList keys;
    if (canModifyLockType()) {
        QString sql =
            QStringLiteral("EXEC sp_pkeys @table_name = %1").arg(sqlLiteral(name, DataType::WideString));
        if (!owner.isEmpty())
            sql += QStringLiteral(", @table_owner = %1").arg(sqlLiteral(owner, DataType::WideString));
        if (const RecordsetPtr pk = m_conn->execute(sql).firstOpen()) {
            const int col = pk->fieldIndex(QStringLiteral("COLUMN_NAME"));
            const int seq = pk->fieldIndex(QStringLiteral("KEY_SEQ"));
            if (col >= 0) {
                if (seq >= 0)
                    pk->setIndexFieldNames(QStringLiteral("KEY_SEQ"));
                for (pk->first(); !pk->eof(); pk->next())
                    keys << pk->value(col).toString();
            }
        }
    }
    m_store = std::move(rs->m_store);
    for (const QString &key : std::as_const(keys))
        if (const int col = fieldIndex(key); col >= 0)
            m_store.setKeyField(col, true);
    setUpdateTarget(m_conn, m_tableName, keys);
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
