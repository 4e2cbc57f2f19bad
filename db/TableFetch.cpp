#include "db/TableFetch.h"

#include "db/Table.h"

namespace db
{

TableFetch::TableFetch(Connection *connection, QObject *parent) : QObject(parent), m_conn(connection)
{
    qRegisterMetaType<db::RecordsetPtr>("db::RecordsetPtr");
    qRegisterMetaType<db::ErrorList>("db::ErrorList");
}

TableFetch::~TableFetch()
{
    stop();
}

void TableFetch::stop()
{
    if (!m_fetch)
        return;
    // The worker is cancelled and waited for; what it queued goes with it.
    m_fetch.reset();
    if (m_rows)
        m_rows->setFetching(false);
}

void TableFetch::start(const ObjectName &name, int maxRecords, LockType lockType)
{
    stop();
    m_rows.reset();
    if (!m_conn)
        throw DbException(QStringLiteral("The table has no connection"));
    if (name.name.trimmed().isEmpty())
        throw DbException(QStringLiteral("No table name given"));
    m_name = name;
    m_lockType = lockType;
    auto fetch = std::make_unique<AsyncFetch>(m_conn);
    connect(fetch.get(), &AsyncFetch::resultArrived, this,
            [this](int, const RecordsetPtr &rs) { resultArrived(rs); });
    connect(fetch.get(), &AsyncFetch::fetchComplete, this, [this] { fetchEnded(true, {}, {}); });
    connect(fetch.get(), &AsyncFetch::fetchFailed, this,
            [this](const QString &message, const ErrorList &errors) { fetchEnded(false, message, errors); });
    fetch->start(Table::selectStatement(name, maxRecords));
    m_fetch = std::move(fetch);
}

void TableFetch::resultArrived(const RecordsetPtr &recordset)
{
    if (m_rows || !recordset || !recordset->isOpen())
        return;
    // Read-only until every row is in.
    recordset->setLockType(LockType::ReadOnly);
    m_rows = recordset;
    emit opened(m_rows);
}

void TableFetch::fetchEnded(bool ok, const QString &message, const ErrorList &errors)
{
    // The fetch has wound up; it is dropped after this handler returns.
    if (AsyncFetch *done = m_fetch.release())
        done->deleteLater();
    if (!ok) {
        emit finished(false, message, errors);
        return;
    }
    if (!m_rows) {
        emit finished(false, QStringLiteral("The table returned no rows"),
                      m_conn ? m_conn->errors() : ErrorList());
        return;
    }
    try {
        const QStringList keys =
            Table::writableLockType(m_lockType) ? Table::readPrimaryKeys(*m_conn, m_name) : QStringList();
        Table::setWriteBack(*m_rows, m_conn, m_name, keys, m_lockType);
    } catch (const DbException &e) {
        emit finished(false, e.message(), e.errors());
        return;
    }
    emit finished(true, {}, {});
}

} // namespace db
