#include "db/RecordsetModel.h"

namespace db
{

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<db::ErrorList>("db::ErrorList");
}

RecordsetModel::RecordsetModel(RecordsetPtr recordset, QObject *parent) : RecordsetModel(parent)
{
    setRecordset(std::move(recordset));
}

void RecordsetModel::setRecordset(RecordsetPtr recordset)
{
    beginResetModel();
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_rs = std::move(recordset);
    link();
    endResetModel();
}

void RecordsetModel::link()
{
    if (!m_rs)
        return;
    Recordset *rs = m_rs.get();
    m_links << connect(rs, &Recordset::viewAboutToBeReset, this, [this] { beginResetModel(); });
    m_links << connect(rs, &Recordset::viewReset, this, [this] { endResetModel(); });
    m_links << connect(rs, &Recordset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    m_links << connect(rs, &Recordset::rowAboutToBeInserted, this,
                       [this](int row) { beginInsertRows({}, row, row); });
    m_links << connect(rs, &Recordset::rowInserted, this, [this] { endInsertRows(); });
    m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this,
                       [this](int row) { beginRemoveRows({}, row, row); });
    m_links << connect(rs, &Recordset::rowRemoved, this, [this] { endRemoveRows(); });
    // Rows of a fetch still running arrive block by block.
    m_links << connect(rs, &Recordset::rowsAboutToBeAppended, this,
                       [this](int first, int last) { beginInsertRows({}, first, last); });
    m_links << connect(rs, &Recordset::rowsAppended, this, [this] { endInsertRows(); });
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rs || !m_rs->isOpen() ? 0 : m_rs->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rs || !m_rs->isOpen() ? 0 : m_rs->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rs || index.row() >= m_rs->recordCount())
        return QVariant();
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (m_rs->isNullAt(row, col))
            return m_nullText;
        return m_rs->displayTextAt(row, col);
    case Qt::EditRole:
        return m_rs->valueAt(row, col);
    case Qt::TextAlignmentRole:
        if (isNumericType(m_rs->fieldInfos()[col].type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case RecordStatusRole:
        return int(m_rs->recordStatusAt(row));
    case IsNullRole:
        return m_rs->isNullAt(row, col);
    case BookmarkRole:
        return m_rs->bookmarkAt(row);
    default:
        return QVariant();
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_rs)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section < m_rs->fieldCount() ? m_rs->fieldInfos()[section].name : QVariant();
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_rs && m_rs->canModify() && !m_rs->fieldInfos()[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_rs || !m_rs->canModify())
        return false;
    bool sending = false;
    const bool wasBrowsing = m_rs->state() == EditState::Browse;
    try {
        if (m_rs->recNo() != index.row() || m_rs->state() == EditState::Browse)
            m_rs->setRecNo(index.row());
        m_rs->setValue(index.column(), value);
        // A new record is written once it is complete, when the user leaves it; an edit of
        // an existing one at once.
        sending = true;
        if (m_rs->state() != EditState::Insert)
            m_rs->post();
        return true;
    } catch (const DbException &e) {
        // A record the server refused (a conflict, an error) keeps what the user typed,
        // shown in the grid, to be corrected and sent again or dropped with Esc. A value the
        // field cannot take is dropped when it began the edit.
        if (!sending && wasBrowsing)
            m_rs->cancel();
        emit editFailed(e.message(), e.errors());
        return false;
    }
}

void RecordsetModel::sort(int column, Qt::SortOrder order)
{
    if (!m_rs || column < 0 || column >= m_rs->fieldCount())
        return;
    QString name = m_rs->fieldInfos()[column].name;
    name.replace(u']', QStringLiteral("]]"));
    m_rs->setSort(QStringLiteral("[%1]%2").arg(name, order == Qt::DescendingOrder ? QStringLiteral(" DESC")
                                                                                  : QString()));
}

} // namespace db
