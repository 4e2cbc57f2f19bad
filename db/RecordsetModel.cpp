#include "db/RecordsetModel.h"

namespace db
{

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<db::ErrorList>("db::ErrorList");
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, &RecordsetModel::announceRows);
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
    m_unannounced = 0;
    m_announceTimer.stop();
    m_firstShown.invalidate();
    m_lastShown.invalidate();
    link();
    endResetModel();
}

void RecordsetModel::link()
{
    if (!m_rs)
        return;
    Recordset *rs = m_rs.get();
    m_links << connect(rs, &Recordset::viewAboutToBeReset, this, [this] {
        beginResetModel();
        m_unannounced = 0;
        m_announceTimer.stop();
    });
    m_links << connect(rs, &Recordset::viewReset, this, [this] { endResetModel(); });
    m_links << connect(rs, &Recordset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // A row that comes or goes on its own finds the views with every row before it.
    m_links << connect(rs, &Recordset::rowAboutToBeInserted, this, [this](int row) {
        announceRows();
        beginInsertRows({}, row, row);
    });
    m_links << connect(rs, &Recordset::rowInserted, this, [this] { endInsertRows(); });
    m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this, [this](int row) {
        announceRows();
        beginRemoveRows({}, row, row);
    });
    m_links << connect(rs, &Recordset::rowRemoved, this, [this] { endRemoveRows(); });
    // Rows of a fetch still running arrive block by block.
    m_links << connect(rs, &Recordset::rowsAboutToBeAppended, this, &RecordsetModel::rowsAboutToArrive);
    m_links << connect(rs, &Recordset::rowsAppended, this, &RecordsetModel::rowsArrived);
    // A current record on a row held back is shown with the rows before it.
    m_links << connect(rs, &Recordset::currentChanged, this, [this](int recNo) {
        if (recNo >= rowCount())
            announceRows();
    });
    m_links << connect(rs, &Recordset::fetchingChanged, this, [this](bool fetching) {
        m_firstShown.invalidate();
        if (!fetching)
            announceRows();
    });
}

qint64 RecordsetModel::announceInterval() const
{
    return qBound(qint64(AnnounceIntervalMs), m_firstShown.elapsed(), qint64(MaxAnnounceIntervalMs));
}

void RecordsetModel::rowsAboutToArrive(int first, int last)
{
    m_appendNow = !m_rs->isFetching() || !m_firstShown.isValid() ||
                  (m_unannounced == 0 && m_lastShown.elapsed() >= announceInterval());
    if (m_appendNow) {
        m_announceTimer.stop();
        beginInsertRows({}, first - m_unannounced, last);
    }
}

void RecordsetModel::rowsArrived(int first, int last)
{
    if (m_appendNow) {
        m_appendNow = false;
        m_unannounced = 0;
        endInsertRows();
        if (m_rs->isFetching() && !m_firstShown.isValid())
            m_firstShown.start();
        m_lastShown.start();
        return;
    }
    m_unannounced += last - first + 1;
    if (!m_announceTimer.isActive())
        m_announceTimer.start(int(qMax<qint64>(0, announceInterval() - m_lastShown.elapsed())));
}

void RecordsetModel::announceRows()
{
    m_announceTimer.stop();
    if (m_unannounced == 0)
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + m_unannounced - 1);
    m_unannounced = 0;
    endInsertRows();
    m_lastShown.start();
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rs || !m_rs->isOpen() ? 0 : qMax(0, m_rs->recordCount() - m_unannounced);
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
        // The text an editor shows and reads back: the exact value in the user's locale.
        return editText(m_rs->valueAt(row, col), m_rs->fieldInfos()[col].type);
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
        // Text is what the user typed, read for the field's type; other values go as they are.
        const QVariant typed = value.typeId() == QMetaType::QString
                                   ? valueFromText(value.toString(), m_rs->fieldInfos()[index.column()])
                                   : value;
        if (m_rs->recNo() != index.row() || m_rs->state() == EditState::Browse)
            m_rs->setRecNo(index.row());
        m_rs->setValue(index.column(), typed);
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
