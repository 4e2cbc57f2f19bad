#include "db/Recordset.h"

#include "db/Connection.h"
#include "db/ResultReader.h"
#include "db/Table.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace db
{

namespace
{

const QString ConflictMessage = QStringLiteral(
    "Row cannot be located for updating. Some values may have been changed since it was last read.");

const QString DeletedRowMessage =
    QStringLiteral("Row handle referred to a deleted row or a row marked for deletion.");

// The user's display formats, read once per thread and again when the default locale
// changes: building them for every cell shown costs more than the formatting itself. The
// texts of the days and times shown last are kept too: rows share their dates, and a date
// formatted by a format text costs some microseconds.
class DisplayFormats
{
public:
    QLocale locale;
    QString shortDate;
    QString longTime; // without the time zone
    QString decimalPoint;
    QString minus;

    void setLocale(const QLocale &current)
    {
        locale = current;
        shortDate = current.dateFormat(QLocale::ShortFormat);
        QString time = current.timeFormat(QLocale::LongFormat);
        time.remove(QStringLiteral(" t"));
        time.remove(u't');
        longTime = time.trimmed();
        decimalPoint = current.decimalPoint();
        minus = current.negativeSign();
        m_days.assign(m_days.size(), {});
        m_times.assign(m_times.size(), {});
    }
    QString dateText(qint64 julianDay)
    {
        return kept(m_days, julianDay,
                    [&] { return locale.toString(QDate::fromJulianDay(julianDay), shortDate); });
    }
    QString timeText(int msecOfDay)
    {
        return kept(m_times, msecOfDay,
                    [&] { return locale.toString(QTime::fromMSecsSinceStartOfDay(msecOfDay), longTime); });
    }

private:
    struct Slot {
        qint64 key = -1;
        QString text;
    };
    // The text kept for key in its slot, made anew when the slot holds another key's.
    template <typename Make> static QString kept(std::vector<Slot> &table, qint64 key, Make make)
    {
        Slot &slot = table[size_t(key) % table.size()];
        if (slot.key != key) {
            slot.text = make();
            slot.key = key;
        }
        return slot.text;
    }
    std::vector<Slot> m_days = std::vector<Slot>(4096);
    std::vector<Slot> m_times = std::vector<Slot>(1024);
};

DisplayFormats &displayFormats()
{
    thread_local DisplayFormats formats;
    thread_local bool ready = false;
    const QLocale current;
    if (!ready || current != formats.locale) {
        formats.setLocale(current);
        ready = true;
    }
    return formats;
}

// QString::number(v, 'g', 15) for the usual values without the general conversion: when
// v times 10^k is a whole number below 10^15 for some k up to 6, those digits with the
// point put back are v to fifteen significant digits.
QString numberG15(double v)
{
    static constexpr double Scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    const double a = std::fabs(v);
    if (a >= 1e-4 && a < 1e15) {
        for (int k = 0; k <= 6; ++k) {
            const double scaled = a * Scale[k];
            if (scaled >= 1e15)
                break;
            if (scaled != std::floor(scaled))
                continue;
            // The digits from the last: the decimals (trailing zeros left out), the point,
            // the whole part (at least "0"), the sign.
            char text[32];
            char *p = text + sizeof text;
            quint64 n = quint64(scaled);
            bool any = false;
            for (int i = 0; i < k; ++i, n /= 10) {
                const int digit = int(n % 10);
                if (any || digit) {
                    *--p = char('0' + digit);
                    any = true;
                }
            }
            if (any)
                *--p = '.';
            do {
                *--p = char('0' + n % 10);
                n /= 10;
            } while (n);
            if (v < 0)
                *--p = '-';
            return QString::fromLatin1(p, text + sizeof text - p);
        }
    }
    return QString::number(v, 'g', 15);
}

} // namespace

Recordset::Recordset(QObject *parent) : QObject(parent) {}

Recordset::Recordset(const FieldList &fields, QObject *parent) : QObject(parent)
{
    FieldList named = fields;
    for (FieldInfo &f : named)
        if (f.sourceName.isEmpty())
            f.sourceName = f.name;
    ResultReader::makeUniqueNames(named);
    m_store.setFields(named);
    m_lockType = LockType::Optimistic;
    m_open = true;
    resetView();
}

Recordset::~Recordset() = default;

Connection *Recordset::connection() const
{
    return m_connection.data();
}

void Recordset::setOpenState(bool open, qint64 recordsAffected)
{
    m_open = open;
    m_recordsAffected = recordsAffected;
}

void Recordset::close()
{
    if (!m_open)
        return;
    emit beforeClose();
    emit viewAboutToBeReset();
    m_editState = EditState::Browse;
    m_buffer.clear();
    m_pending.clear();
    m_conflicts.clear();
    m_store.clear();
    m_dead.clear();
    m_view.clear();
    m_open = false;
    m_cur = -1;
    m_bof = m_eof = true;
    emit viewReset();
}

void Recordset::requireOpen() const
{
    if (!m_open)
        throw DbException(QStringLiteral("Operation is not allowed when the object is closed."));
}

void Recordset::requireBrowse(const char *what) const
{
    if (m_editState != EditState::Browse)
        throw DbException(
            QStringLiteral("Cannot %1 while a record is being edited").arg(QLatin1String(what)));
}

// Fields --------------------------------------------------------------------------------

QStringList Recordset::fieldNames() const
{
    QStringList names;
    for (const FieldInfo &f : fieldInfos())
        names << f.name;
    return names;
}

Field Recordset::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DbException(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(this, index);
}

int Recordset::fieldIndex(const QString &name) const
{
    const FieldList &fields = fieldInfos();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Recordset::findField(const QString &name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

Field Recordset::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbException(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

// View ---------------------------------------------------------------------------------

bool Recordset::rowVisible(Bookmark row) const
{
    if (size_t(row) < m_dead.size() && m_dead[size_t(row)])
        return false;
    // A row deleted in batch mode stays in the store until the batch is sent; only the
    // pending-records group shows it, as one of the changes waiting to go.
    const auto it = m_pending.find(row);
    if (it != m_pending.end() && it->second.status == RecordStatus::Deleted &&
        m_filterGroup != FilterGroup::PendingRecords)
        return false;
    if (m_filterGroup == FilterGroup::PendingRecords && it == m_pending.end())
        return false;
    if (m_filtered && m_filterFn && !m_filterFn(*this, row))
        return false;
    return true;
}

void Recordset::sortView()
{
    if (m_sortKeys.isEmpty())
        return;
    m_view.stableSort([&](Bookmark a, Bookmark b) {
        for (const auto &[col, desc] : m_sortKeys) {
            const int c = m_store.compare(a, b, col);
            if (c != 0)
                return desc ? c > 0 : c < 0;
        }
        return false;
    });
}

void Recordset::resetView()
{
    const Bookmark keep = (m_cur >= 0 && size_t(m_cur) < m_view.size()) ? m_view[size_t(m_cur)] : -1;
    emit viewAboutToBeReset();
    const bool all = m_dead.empty() && m_pending.empty() && m_filterGroup == FilterGroup::None &&
                     !(m_filtered && m_filterFn);
    if (all) {
        m_view.setAll(m_store.rowCount());
    } else {
        std::vector<Bookmark> rows;
        for (Bookmark row = 0; row < m_store.rowCount(); ++row)
            if (rowVisible(row))
                rows.push_back(row);
        m_view.assign(std::move(rows));
    }
    sortView();
    int cur = keep >= 0 ? recNoOf(keep) : -1;
    if (cur < 0)
        cur = m_view.empty() ? -1 : 0;
    m_cur = cur;
    m_bof = cur <= 0;
    m_eof = m_view.empty();
    emit viewReset();
    emit currentChanged(m_cur);
}

void Recordset::appendBlocks(const std::vector<RowStore *> &blocks)
{
    int added = 0;
    for (const RowStore *block : blocks)
        added += block->rowCount();
    if (added == 0)
        return;
    const bool plain =
        m_sortKeys.isEmpty() && m_filterGroup == FilterGroup::None && !(m_filtered && m_filterFn);
    if (!plain) {
        for (RowStore *block : blocks)
            m_store.appendStore(std::move(*block));
        resetView();
        return;
    }
    const int first = int(m_view.size());
    const int last = first + added - 1;
    emit rowsAboutToBeAppended(first, last);
    const Bookmark firstRow = m_store.rowCount();
    for (RowStore *block : blocks)
        m_store.appendStore(std::move(*block));
    m_view.appendRange(firstRow, added);
    emit rowsAppended(first, last);
    if (m_cur < 0) {
        m_cur = 0;
        m_bof = true;
        m_eof = false;
        emit currentChanged(m_cur);
    }
}

void Recordset::setFetching(bool on)
{
    if (m_fetching == on)
        return;
    m_fetching = on;
    if (!on)
        m_store.squeeze();
    emit fetchingChanged(on);
}

void Recordset::refreshView()
{
    resetView();
}

void Recordset::setFiltered(bool on)
{
    requireBrowse("filter");
    m_filtered = on;
    resetView();
}

void Recordset::setFilterGroup(FilterGroup group)
{
    requireBrowse("filter");
    m_filterGroup = group;
    resetView();
}

void Recordset::setIndexFieldNames(const QString &names)
{
    setSortKeys(names, u';', false);
    m_indexFieldNames = names;
    resetView();
}

void Recordset::setSort(const QString &sort)
{
    setSortKeys(sort, u',', true);
    m_indexFieldNames.clear();
    resetView();
}

void Recordset::setSortKeys(const QString &text, QChar separator, bool withOrder)
{
    requireBrowse("sort");
    QList<QPair<int, bool>> keys;
    for (const QString &part : text.split(separator, Qt::SkipEmptyParts)) {
        QString name = part.trimmed();
        bool desc = false;
        if (withOrder) {
            if (name.endsWith(u" DESC", Qt::CaseInsensitive)) {
                desc = true;
                name.chop(5);
            } else if (name.endsWith(u" ASC", Qt::CaseInsensitive)) {
                name.chop(4);
            }
            name = name.trimmed();
            if (name.startsWith(u'[') && name.endsWith(u']'))
                name = name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
        }
        if (!name.isEmpty())
            keys.append({field(name).index(), desc});
    }
    m_sortKeys = keys;
}

// Navigation ---------------------------------------------------------------------------

void Recordset::setCurrent(int recNo)
{
    bool dropped = false;
    if (m_editState != EditState::Browse && recNo != m_cur) {
        const Bookmark target = recNo >= 0 && size_t(recNo) < m_view.size() ? m_view[size_t(recNo)] : -1;
        if (m_assigned.contains(true)) {
            post();
        } else if (dropEdit()) {
            dropped = true;
            recNo = target >= 0 ? recNoOf(target) : qMin(recNo, int(m_view.size()) - 1);
        }
    }
    // (The record after a dropped one may have the number it had.)
    const bool changed = recNo != m_cur || dropped;
    m_cur = recNo;
    if (changed)
        emit currentChanged(m_cur);
}

void Recordset::first()
{
    setCurrent(m_view.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.empty();
}

void Recordset::last()
{
    setCurrent(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void Recordset::next()
{
    if (m_cur + 1 < int(m_view.size())) {
        setCurrent(m_cur + 1);
        m_bof = m_eof = false;
    } else {
        releaseEdit();
        m_eof = true;
    }
}

void Recordset::prior()
{
    if (m_cur > 0) {
        setCurrent(m_cur - 1);
        m_bof = m_eof = false;
    } else {
        releaseEdit();
        m_bof = true;
    }
}

void Recordset::moveBy(int distance)
{
    if (m_view.empty())
        return;
    const qint64 target = qint64(m_cur) + distance;
    setCurrent(int(qBound<qint64>(0, target, qint64(m_view.size()) - 1)));
    m_bof = target < 0;
    m_eof = target >= qint64(m_view.size());
}

void Recordset::setRecNo(int recNo)
{
    if (recNo < 0 || recNo >= int(m_view.size()))
        throw DbException(QStringLiteral("Record number %1 out of range").arg(recNo));
    setCurrent(recNo);
    m_bof = m_eof = false;
}

Recordset::Bookmark Recordset::bookmark() const
{
    return (m_cur >= 0 && size_t(m_cur) < m_view.size()) ? m_view[size_t(m_cur)] : -1;
}

int Recordset::recNoOf(Bookmark bookmark) const
{
    // Without a sort the view keeps store order (inserted rows may sit out of it).
    return m_view.indexOf(bookmark, m_sortKeys.isEmpty());
}

bool Recordset::gotoBookmark(Bookmark bookmark)
{
    const int recNo = recNoOf(bookmark);
    if (recNo < 0)
        return false;
    setCurrent(recNo);
    m_bof = m_eof = false;
    return true;
}

// Values -------------------------------------------------------------------------------

bool Recordset::isNull(int col) const
{
    if (m_editState != EditState::Browse)
        return m_buffer.at(col).isNull();
    if (m_cur < 0)
        return true;
    return isNullAt(m_cur, col);
}

QVariant Recordset::value(int col) const
{
    if (col < 0 || col >= fieldCount())
        throw DbException(QStringLiteral("Field index %1 out of range").arg(col));
    if (m_editState != EditState::Browse)
        return m_buffer.at(col);
    if (m_cur < 0)
        return QVariant();
    return valueAt(m_cur, col);
}

bool Recordset::isNullAt(int recNo, int col) const
{
    const Bookmark row = m_view.at(size_t(recNo));
    if (m_editState != EditState::Browse && row == m_editRow)
        return m_buffer.at(col).isNull();
    return m_store.isNull(row, col);
}

QVariant Recordset::valueAt(int recNo, int col) const
{
    const Bookmark row = m_view.at(size_t(recNo));
    if (m_editState != EditState::Browse && row == m_editRow)
        return m_buffer.at(col);
    return m_store.value(row, col);
}

QString Recordset::textAt(int recNo, int col) const
{
    const Bookmark row = m_view.at(size_t(recNo));
    if (m_editState != EditState::Browse && row == m_editRow)
        return bufferStore(col).text(0, 0);
    return m_store.text(row, col);
}

QString Recordset::displayTextAt(int recNo, int col) const
{
    const Bookmark row = m_view.at(size_t(recNo));
    if (m_editState != EditState::Browse && row == m_editRow)
        return localeText(bufferStore(col), 0, 0, fieldInfos()[col].type);
    return localeText(m_store, row, col, fieldInfos()[col].type);
}

// The record being edited is shown as it will look once posted: its buffered value goes
// through the same packing and formatting as the stored rows.
RowStore Recordset::bufferStore(int col) const
{
    RowStore one;
    one.setFields({fieldInfos()[col]});
    one.appendRow();
    one.setValue(0, 0, m_buffer.at(col));
    return one;
}

QString Recordset::localeText(const RowStore &store, int row, int col, DataType type)
{
    if (store.isNull(row, col))
        return QString();
    switch (type) {
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
    case DataType::Decimal: {
        // Floats to fifteen digits, money and decimals with every digit; the locale's decimal
        // point and minus sign.
        const DisplayFormats &f = displayFormats();
        QString t = type == DataType::Single || type == DataType::Float ? numberG15(store.doubleAt(row, col))
                                                                        : store.text(row, col);
        if (f.decimalPoint != u'.')
            t.replace(u'.', f.decimalPoint);
        if (f.minus != u'-')
            t.replace(u'-', f.minus);
        return t;
    }
    case DataType::Bytes:
    case DataType::Blob: {
        // Hex digits without the exact text's "0x".
        QString t = store.text(row, col);
        return t.remove(0, 2).toUpper();
    }
    case DataType::DateTime: {
        DisplayFormats &f = displayFormats();
        qint64 day = 0;
        int msec = 0;
        store.dateTimeAt(row, col, &day, &msec);
        QString text = f.dateText(day);
        if (msec != 0) {
            const QString time = f.timeText(msec);
            text.reserve(text.size() + 1 + time.size());
            text.append(u' ').append(time);
        }
        return text;
    }
    default:
        return store.text(row, col);
    }
}

QVariant Recordset::valueOf(Bookmark bookmark, int col) const
{
    return m_store.value(bookmark, col);
}
bool Recordset::isNullOf(Bookmark bookmark, int col) const
{
    return m_store.isNull(bookmark, col);
}
QString Recordset::displayTextOf(Bookmark bookmark, int col) const
{
    return localeText(m_store, bookmark, col, fieldInfos()[col].type);
}

QVariantList Recordset::rowValues(Bookmark row) const
{
    QVariantList values;
    values.reserve(fieldCount());
    for (int c = 0; c < fieldCount(); ++c)
        values << m_store.value(row, c);
    return values;
}

void Recordset::writeRow(Bookmark row, const QVariantList &values)
{
    for (int c = 0; c < values.size(); ++c)
        m_store.setValue(row, c, values[c]);
}

// Editing ------------------------------------------------------------------------------

bool Recordset::canModify() const
{
    return m_open && m_lockType != LockType::ReadOnly && m_lockType != LockType::Unspecified;
}

void Recordset::edit()
{
    requireOpen();
    if (m_editState != EditState::Browse)
        return;
    if (!canModify())
        throw DbException(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_cur < 0)
        throw DbException(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (recordStatus() == RecordStatus::Deleted)
        throw DbException(DeletedRowMessage);
    emit beforeEdit();
    m_editRow = m_view[size_t(m_cur)];
    m_buffer = rowValues(m_editRow);
    m_assigned = QList<bool>(fieldCount(), false);
    m_editState = EditState::Edit;
}

void Recordset::insert()
{
    startInsert(false);
}

void Recordset::append()
{
    startInsert(true);
}

void Recordset::startInsert(bool atEnd)
{
    requireOpen();
    releaseEdit();
    if (!canModify())
        throw DbException(QStringLiteral("Cannot modify a read-only dataset"));
    emit beforeInsert();
    const Bookmark row = m_store.appendRow();
    const int at = atEnd ? int(m_view.size()) : (m_cur < 0 ? 0 : m_cur);
    emit rowAboutToBeInserted(at);
    m_view.insert(size_t(at), row);
    m_editRow = row;
    m_buffer = QVariantList(fieldCount());
    m_assigned = QList<bool>(fieldCount(), false);
    m_editState = EditState::Insert;
    m_cur = at;
    m_bof = m_eof = false;
    emit rowInserted(at);
    emit currentChanged(at);
}

void Recordset::setValue(int col, const QVariant &value)
{
    if (col < 0 || col >= fieldCount())
        throw DbException(QStringLiteral("Field index %1 out of range").arg(col));
    if (m_editState == EditState::Browse)
        edit();
    const FieldInfo &f = fieldInfos()[col];
    if (f.readOnly)
        throw DbException(QStringLiteral("Field '%1' cannot be modified").arg(f.name));
    m_buffer[col] = convertValue(value, f.type);
    m_assigned[col] = true;
    emit rowChanged(m_cur);
}

void Recordset::post()
{
    if (m_editState == EditState::Browse)
        return;
    emit beforePost();
    const Bookmark row = m_editRow;
    const bool inserting = m_editState == EditState::Insert;
    const auto pending = m_pending.find(row);
    const bool hasChanges = inserting || m_assigned.contains(true);
    if (hasChanges) {
        if (m_lockType == LockType::BatchOptimistic) {
            if (pending == m_pending.end())
                m_pending[row] = {inserting ? RecordStatus::New : RecordStatus::Modified,
                                  inserting ? QVariantList(fieldCount()) : rowValues(row)};
        } else if (m_connection || !m_table.isEmpty()) {
            const QVariantList original = inserting ? QVariantList(fieldCount()) : rowValues(row);
            if (!sendChange(inserting ? RecordStatus::New : RecordStatus::Modified, original, m_buffer,
                            m_assigned))
                throw DbException(ConflictMessage, m_connection ? m_connection->errors() : ErrorList());
        }
        writeRow(row, m_buffer);
    }
    m_editState = EditState::Browse;
    m_buffer.clear();
    m_editRow = -1;
    emit afterPost();
    emit rowChanged(m_cur);
}

void Recordset::markDead(Bookmark row)
{
    if (m_dead.size() < size_t(m_store.rowCount()))
        m_dead.resize(size_t(m_store.rowCount()), false);
    m_dead[size_t(row)] = true;
}

bool Recordset::dropEdit()
{
    const bool inserting = m_editState == EditState::Insert;
    const Bookmark row = m_editRow;
    m_editState = EditState::Browse;
    m_buffer.clear();
    m_editRow = -1;
    if (!inserting)
        return false;
    markDead(row);
    const int at = recNoOf(row);
    if (at >= 0) {
        emit rowAboutToBeRemoved(at);
        m_view.erase(size_t(at));
        emit rowRemoved(at);
    }
    return true;
}

void Recordset::cancel()
{
    if (m_editState == EditState::Browse)
        return;
    // The record after a new one takes its place (a view told of the removal may have moved
    // the current record meanwhile).
    const int at = m_cur;
    if (dropEdit()) {
        m_cur = qMin(at, int(m_view.size()) - 1);
        m_eof = m_view.empty();
        emit currentChanged(m_cur);
    } else {
        emit rowChanged(m_cur);
    }
}

void Recordset::releaseEdit()
{
    if (m_editState == EditState::Browse)
        return;
    if (m_assigned.contains(true))
        post();
    else
        cancel();
}

void Recordset::deleteRecord()
{
    requireOpen();
    if (m_editState == EditState::Insert) {
        cancel();
        return;
    }
    if (m_editState == EditState::Edit)
        cancel();
    if (!canModify())
        throw DbException(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_cur < 0)
        throw DbException(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (recordStatus() == RecordStatus::Deleted)
        throw DbException(DeletedRowMessage);
    emit beforeDelete();
    const Bookmark row = m_view[size_t(m_cur)];
    bool dead = true;
    if (m_lockType == LockType::BatchOptimistic) {
        auto it = m_pending.find(row);
        if (it == m_pending.end()) {
            m_pending[row] = {RecordStatus::Deleted, rowValues(row)};
            dead = false;
        } else if (it->second.status == RecordStatus::New) {
            m_pending.erase(it);
        } else {
            it->second.status = RecordStatus::Deleted;
            dead = false;
        }
    } else if (m_connection || !m_table.isEmpty()) {
        const QVariantList original = rowValues(row);
        if (!sendChange(RecordStatus::Deleted, original, original, {}))
            throw DbException(ConflictMessage, m_connection ? m_connection->errors() : ErrorList());
    }
    if (dead)
        markDead(row);
    const int at = m_cur;
    emit rowAboutToBeRemoved(at);
    m_view.erase(size_t(at));
    emit rowRemoved(at);
    m_cur = qMin(at, int(m_view.size()) - 1);
    m_eof = m_view.empty();
    emit afterDelete();
    emit currentChanged(m_cur);
}

void Recordset::appendRecord(const QVariantList &values)
{
    requireOpen();
    requireBrowse("append");
    const Bookmark row = m_store.appendRow();
    for (int c = 0; c < values.size() && c < fieldCount(); ++c)
        m_store.setValue(row, c, values[c]);
    if (rowVisible(row)) {
        emit rowAboutToBeInserted(int(m_view.size()));
        m_view.push_back(row);
        emit rowInserted(int(m_view.size()) - 1);
        if (m_cur < 0) {
            m_cur = 0;
            m_eof = false;
            emit currentChanged(m_cur);
        }
    }
}

RecordStatus Recordset::recordStatusAt(int recNo) const
{
    const auto it = m_pending.find(m_view.at(size_t(recNo)));
    return it == m_pending.end() ? RecordStatus::Unmodified : it->second.status;
}

RecordStatus Recordset::recordStatus() const
{
    return m_cur < 0 ? RecordStatus::Unmodified : recordStatusAt(m_cur);
}

void Recordset::setUpdateTarget(Connection *connection, const ObjectName &table, const QStringList &keyFields)
{
    m_connection = connection;
    m_table = table;
    m_keyFields = keyFields;
}

bool Recordset::sendChange(RecordStatus status, const QVariantList &original, const QVariantList &current,
                           const QList<bool> &assigned)
{
    if (!m_connection)
        throw DbException(QStringLiteral("The recordset has no connection to write its changes to"));
    if (m_table.isEmpty())
        throw DbException(QStringLiteral("Insufficient base table information for updating or refreshing."));
    const FieldList &fields = fieldInfos();
    const QString target = m_table.quoted();

    auto column = [&](int c) {
        return quoteIdentifier(fields[c].baseColumn.isEmpty() ? fields[c].sourceName : fields[c].baseColumn);
    };
    auto where = [&]() {
        QStringList terms;
        QList<int> cols;
        for (const QString &key : m_keyFields) {
            const int c = fieldIndex(key);
            if (c >= 0)
                cols << c;
        }
        if (cols.isEmpty())
            for (int c = 0; c < fields.size(); ++c)
                if (!fields[c].isBlob())
                    cols << c;
        for (int c : std::as_const(cols)) {
            const QString name = column(c);
            if (original[c].isNull())
                terms << name + QStringLiteral(" IS NULL");
            else
                terms << name + QStringLiteral(" = ") + sqlComparand(original[c], fields[c].type);
        }
        return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    };

    QString sql;
    if (status == RecordStatus::Deleted) {
        sql = QStringLiteral("DELETE FROM ") + target + where();
    } else if (status == RecordStatus::New) {
        QStringList names, values;
        for (int c = 0; c < fields.size(); ++c) {
            const bool set = assigned.isEmpty() ? !current[c].isNull() : assigned.value(c);
            if (set && !fields[c].readOnly) {
                names << column(c);
                values << sqlLiteral(current[c], fields[c].type);
            }
        }
        sql = names.isEmpty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(target, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        for (int c = 0; c < fields.size(); ++c) {
            const bool changed = assigned.isEmpty()
                                     ? compareValues(original[c], current[c], fields[c].type) != 0 ||
                                           original[c].isNull() != current[c].isNull()
                                     : assigned.value(c);
            if (changed && !fields[c].readOnly)
                sets << column(c) + QStringLiteral(" = ") + sqlLiteral(current[c], fields[c].type);
        }
        if (sets.isEmpty())
            return true;
        sql = QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              where();
    }
    const qint64 count = m_connection->executeNoRecords(sql);
    return count != 0;
}

void Recordset::updateBatch()
{
    requireOpen();
    releaseEdit();
    m_conflicts.clear();
    ErrorList problems;
    std::vector<Bookmark> rows;
    for (const auto &entry : m_pending)
        rows.push_back(entry.first);
    std::sort(rows.begin(), rows.end());
    // A lost link ends the batch: the row it was lost on and those after it stay pending, unsent.
    bool lost = false;
    for (Bookmark row : rows) {
        const Pending p = m_pending[row];
        const QVariantList current = rowValues(row);
        bool ok = false;
        try {
            ok = sendChange(p.status, p.original, current, {});
            if (!ok) {
                ErrorEntry e;
                e.description = ConflictMessage;
                e.sqlState = QStringLiteral("01001");
                e.number = ErrorEntry::ErrorNumber;
                e.severity = 16;
                problems << e;
            }
        } catch (const DbException &ex) {
            for (const ErrorEntry &e : ex.errors())
                problems << e;
            if (ex.errors().isEmpty()) {
                ErrorEntry e;
                e.description = ex.message();
                e.number = ErrorEntry::ErrorNumber;
                e.severity = 16;
                problems << e;
            }
            lost = ex.connectionLost() || !m_connection || !m_connection->isOpen();
        }
        if (lost)
            break;
        if (ok) {
            m_pending.erase(row);
            if (p.status == RecordStatus::Deleted)
                markDead(row);
        } else {
            m_conflicts << row;
        }
    }
    resetView();
    if (!problems.isEmpty()) {
        if (m_connection) {
            m_connection->clearErrors();
            m_connection->addErrors(problems);
        }
        if (lost)
            throw DbException(ConnectionLostMessage, problems).setConnectionLost();
        throw DbException(problems.first().description, problems);
    }
}

void Recordset::cancelBatch()
{
    requireOpen();
    if (m_editState != EditState::Browse)
        cancel();
    for (const auto &[row, p] : m_pending) {
        if (p.status == RecordStatus::New) {
            markDead(row);
        } else {
            writeRow(row, p.original);
        }
    }
    m_pending.clear();
    m_conflicts.clear();
    resetView();
}

} // namespace db
