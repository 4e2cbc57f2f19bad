// Placeholders while the layer is being written.
#include "AsyncFetch.h"
#include "Command.h"
#include "Connection.h"
#include "Drivers.h"
#include "RecordsetModel.h"
#include "Table.h"
#include "XmlPersist.h"

namespace db
{

[[noreturn]] static void todo()
{
    throw DbException(QStringLiteral("Not available yet"));
}

Recordset::Recordset(QObject *parent) : QObject(parent) {}
Recordset::Recordset(const FieldList &fields, QObject *parent) : QObject(parent)
{
    m_store.setFields(fields);
    m_open = true;
}
Recordset::~Recordset() = default;
void Recordset::close()
{
    m_open = false;
}
QStringList Recordset::fieldNames() const
{
    return {};
}
Field Recordset::field(int index) const
{
    return Field(this, index);
}
Field Recordset::field(const QString &) const
{
    todo();
}
Field Recordset::findField(const QString &) const
{
    return {};
}
int Recordset::fieldIndex(const QString &) const
{
    return -1;
}
void Recordset::setRecNo(int) {}
void Recordset::first() {}
void Recordset::last() {}
void Recordset::next() {}
void Recordset::prior() {}
void Recordset::moveBy(int) {}
Recordset::Bookmark Recordset::bookmark() const
{
    return -1;
}
bool Recordset::gotoBookmark(Bookmark)
{
    return false;
}
int Recordset::recNoOf(Bookmark) const
{
    return -1;
}
bool Recordset::isNull(int) const
{
    return true;
}
QVariant Recordset::value(int) const
{
    return {};
}
bool Recordset::isNullAt(int, int) const
{
    return true;
}
QVariant Recordset::valueAt(int, int) const
{
    return {};
}
QString Recordset::textAt(int, int) const
{
    return {};
}
QString Recordset::displayTextAt(int, int) const
{
    return {};
}
QVariant Recordset::valueOf(Bookmark, int) const
{
    return {};
}
bool Recordset::isNullOf(Bookmark, int) const
{
    return true;
}
bool Recordset::canModify() const
{
    return false;
}
void Recordset::edit()
{
    todo();
}
void Recordset::insert()
{
    todo();
}
void Recordset::append()
{
    todo();
}
void Recordset::setValue(int, const QVariant &)
{
    todo();
}
void Recordset::post()
{
    todo();
}
void Recordset::cancel() {}
void Recordset::deleteRecord()
{
    todo();
}
void Recordset::appendRecord(const QVariantList &)
{
    todo();
}
void Recordset::updateBatch()
{
    todo();
}
void Recordset::cancelBatch() {}
RecordStatus Recordset::recordStatus() const
{
    return RecordStatus::Unmodified;
}
RecordStatus Recordset::recordStatusAt(int) const
{
    return RecordStatus::Unmodified;
}
void Recordset::setUpdateTarget(Connection *, const QString &, const QString &, const QStringList &) {}
void Recordset::setFiltered(bool) {}
void Recordset::setFilterGroup(FilterGroup) {}
void Recordset::setIndexFieldNames(const QString &) {}
void Recordset::setSort(const QString &) {}
void Recordset::refreshView() {}
void Recordset::setOpenState(bool open, qint64 n)
{
    m_open = open;
    m_recordsAffected = n;
}
void Recordset::resetView() {}

RecordsetPtr Results::current() const
{
    return m_pos < m_list.size() ? m_list[m_pos] : nullptr;
}
RecordsetPtr Results::nextRecordset()
{
    ++m_pos;
    return current();
}
RecordsetPtr Results::firstOpen() const
{
    return nullptr;
}
qint64 Results::recordsAffected() const
{
    return -1;
}

Connection::Connection(QObject *parent) : QObject(parent) {}
Connection::~Connection() = default;
void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}
void Connection::open()
{
    todo();
}
void Connection::open(const QString &)
{
    todo();
}
void Connection::close() {}
Results Connection::execute(const QString &, int)
{
    todo();
}
RecordsetPtr Connection::openQuery(const QString &, int)
{
    todo();
}
qint64 Connection::executeNoRecords(const QString &, int)
{
    todo();
}
void Connection::cancel() {}
bool Connection::hasErrors() const
{
    return false;
}
int Connection::beginTrans()
{
    todo();
}
void Connection::commitTrans()
{
    todo();
}
void Connection::rollbackTrans()
{
    todo();
}
QStringList Connection::fieldNames(const QString &)
{
    todo();
}
Results Connection::run(const QString &, int, const FetchHooks &)
{
    todo();
}
int effectiveTimeout(qint64 s)
{
    return s <= 0 ? 0 : int(s);
}

void Table::open()
{
    todo();
}
void Table::requery()
{
    todo();
}
QString Table::selectStatement() const
{
    return {};
}
void splitQualifiedName(const QString &, QString *, QString *) {}
QString bracketIdentifier(const QString &n)
{
    return n;
}
QString qualifiedIdentifier(const QString &, const QString &n)
{
    return n;
}

qint64 Command::execute()
{
    todo();
}
Results Command::open()
{
    todo();
}
void StoredProc::refreshParameters()
{
    todo();
}
Parameter *StoredProc::findParameter(const QString &)
{
    return nullptr;
}
Results StoredProc::open()
{
    todo();
}
void StoredProc::execute()
{
    todo();
}
QString StoredProc::callStatement() const
{
    return {};
}

AsyncFetch::AsyncFetch(Connection *c, QObject *parent) : QObject(parent), m_conn(c) {}
AsyncFetch::~AsyncFetch() = default;
void AsyncFetch::start(const QString &, int)
{
    todo();
}
void AsyncFetch::cancel() {}

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}
RecordsetModel::RecordsetModel(RecordsetPtr rs, QObject *parent)
    : QAbstractTableModel(parent), m_rs(std::move(rs))
{
}
void RecordsetModel::setRecordset(RecordsetPtr rs)
{
    beginResetModel();
    m_rs = std::move(rs);
    endResetModel();
}
int RecordsetModel::rowCount(const QModelIndex &) const
{
    return 0;
}
int RecordsetModel::columnCount(const QModelIndex &) const
{
    return 0;
}
QVariant RecordsetModel::data(const QModelIndex &, int) const
{
    return {};
}
QVariant RecordsetModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}
Qt::ItemFlags RecordsetModel::flags(const QModelIndex &) const
{
    return {};
}
bool RecordsetModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}
void RecordsetModel::sort(int, Qt::SortOrder) {}

void saveRecordsetXml(const Recordset &, QIODevice &)
{
    todo();
}
void saveRecordsetXmlFile(const Recordset &, const QString &)
{
    todo();
}
QByteArray recordsetToXml(const Recordset &)
{
    todo();
}

QStringList installedDrivers()
{
    return {};
}
QString freeTdsDriver()
{
    return QStringLiteral(BRONTAL_FREETDS_DRIVER);
}

} // namespace db
namespace db
{
Connection *Recordset::connection() const
{
    return m_connection.data();
}
void Table::setConnection(Connection *c)
{
    m_conn = c;
}
Connection *Table::tableConnection() const
{
    return m_conn.data();
}
} // namespace db
