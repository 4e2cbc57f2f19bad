#include "db/RowStore.h"

#include "db/DbError.h"

#include <QDateTime>
#include <QUuid>

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace db
{

namespace podroom
{

#ifdef __linux__

namespace
{

size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

void *mapRoom(size_t bytes)
{
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

} // namespace

size_t roundUp(size_t bytes)
{
    const size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

void *resize(void *p, size_t oldBytes, bool oldMapped, size_t newBytes, size_t keepBytes, bool *mapped)
{
    if (newBytes >= MappedBytes) {
        void *q = nullptr;
        if (oldMapped) {
            q = mremap(p, roundUp(oldBytes), roundUp(newBytes), MREMAP_MAYMOVE);
            return q == MAP_FAILED ? nullptr : q;
        }
        q = mapRoom(roundUp(newBytes));
        if (!q)
            return nullptr;
        if (keepBytes)
            std::memcpy(q, p, keepBytes);
        std::free(p);
        *mapped = true;
        return q;
    }
    if (!oldMapped)
        return std::realloc(p, newBytes);
    void *q = std::malloc(newBytes);
    if (!q)
        return nullptr;
    std::memcpy(q, p, keepBytes);
    munmap(p, roundUp(oldBytes));
    *mapped = false;
    return q;
}

void release(void *p, size_t bytes, bool mapped)
{
    if (mapped)
        munmap(p, roundUp(bytes));
    else
        std::free(p);
}

#else

size_t roundUp(size_t bytes)
{
    return bytes;
}

void *resize(void *p, size_t, bool, size_t newBytes, size_t, bool *)
{
    return std::realloc(p, newBytes);
}

void release(void *p, size_t, bool)
{
    std::free(p);
}

#endif

} // namespace podroom

namespace
{

constexpr qint64 MsecsPerDay = 86400000;

// Dates are packed as Julian day times milliseconds per day plus milliseconds of day.
qint64 packQDateTime(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MsecsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime unpackDateTime(qint64 v)
{
    qint64 day = v / MsecsPerDay;
    qint64 ms = v % MsecsPerDay;
    if (ms < 0) {
        ms += MsecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

template <typename T> T load(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QString currencyText(qint64 v)
{
    const bool neg = v < 0;
    const quint64 a = neg ? quint64(-(v + 1)) + 1 : quint64(v);
    QString t = QString::number(a / 10000) + u'.' + QStringLiteral("%1").arg(a % 10000, 4, 10, QChar(u'0'));
    return neg ? u'-' + t : t;
}

} // namespace

qint64 RowStore::packDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDate(year, month, day).toJulianDay() * MsecsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 +
           msec;
}

bool RowStore::parseCurrency(const char *text, qsizetype length, qint64 *value)
{
    qsizetype i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    qint64 whole = 0;
    int digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i++] - '0');
        ++digits;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            if (fracDigits < 4) {
                frac = frac * 10 + (text[i] - '0');
                ++fracDigits;
            }
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    const qint64 v = whole * 10000 + frac;
    *value = neg ? -v : v;
    return true;
}

int RowStore::fixedWidth(DataType type)
{
    switch (type) {
    case DataType::Boolean:
    case DataType::Byte:
        return 1;
    case DataType::SmallInt:
        return 2;
    case DataType::Integer:
    case DataType::Single:
        return 4;
    case DataType::LargeInt:
    case DataType::Float:
    case DataType::Currency:
    case DataType::DateTime:
        return 8;
    case DataType::Guid:
        return 16;
    default:
        return 0;
    }
}

void RowStore::setFields(const FieldList &fields)
{
    m_fields = fields;
    m_cols.clear();
    m_cols.resize(size_t(fields.size()));
    for (int i = 0; i < fields.size(); ++i) {
        m_cols[size_t(i)].type = fields[i].type;
        m_cols[size_t(i)].width = fixedWidth(fields[i].type);
    }
    m_rows = 0;
}

void RowStore::clear()
{
    for (Column &c : m_cols) {
        c.fixed.reset();
        c.offset.reset();
        c.length.reset();
        c.arena.reset();
        c.nulls.reset();
    }
    m_rows = 0;
}

void RowStore::reserve(int rows)
{
    for (Column &c : m_cols) {
        if (c.width)
            c.fixed.reserve(size_t(rows) * size_t(c.width));
        else {
            c.offset.reserve(size_t(rows));
            c.length.reserve(size_t(rows));
        }
        c.nulls.reserve(size_t(rows) / 64 + 1);
    }
}

void RowStore::squeeze()
{
    for (Column &c : m_cols) {
        c.fixed.squeeze();
        c.offset.squeeze();
        c.length.squeeze();
        c.arena.squeeze();
        c.nulls.squeeze();
    }
}

int RowStore::appendRows(int n)
{
    const int first = m_rows;
    m_rows += n;
    for (Column &c : m_cols) {
        if (c.width) {
            c.fixed.resize(size_t(m_rows) * size_t(c.width));
        } else {
            const uint64_t end = c.arena.size();
            c.offset.reserve(size_t(m_rows));
            c.length.resize(size_t(m_rows));
            for (int i = 0; i < n; ++i)
                c.offset.push_back(end);
        }
        // The new rows start null, a word of bits at a time; bits past the last row stay clear.
        c.nulls.resize((size_t(m_rows) + 63) / 64);
        for (int row = first; row < m_rows;) {
            const int bit = row % 64;
            const int n = qMin(64 - bit, m_rows - row);
            const uint64_t ones = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
            c.nulls[size_t(row) / 64] |= ones << bit;
            row += n;
        }
    }
    return first;
}

int RowStore::appendStore(const RowStore &block)
{
    const int first = m_rows;
    const int n = block.m_rows;
    if (n == 0)
        return first;
    if (block.m_cols.size() != m_cols.size())
        throw DbException(QStringLiteral("A block of rows with other fields cannot be appended"));
    m_rows += n;
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column &c = m_cols[i];
        const Column &b = block.m_cols[i];
        if (c.width) {
            c.fixed.append(b.fixed.data(), size_t(n) * size_t(c.width));
        } else {
            const uint64_t base = c.arena.size();
            c.offset.reserve(size_t(m_rows));
            for (int r = 0; r < n; ++r)
                c.offset.push_back(base + b.offset[size_t(r)]);
            c.length.append(b.length.data(), size_t(n));
            c.arena.append(b.arena.data(), b.arena.size());
        }
        // The block's null bits start at bit 0; here they start wherever the rows so far
        // end, usually inside a word.
        c.nulls.resize((size_t(m_rows) + 63) / 64);
        const int shift = first % 64;
        const size_t at = size_t(first) / 64;
        const size_t words = (size_t(n) + 63) / 64;
        for (size_t w = 0; w < words; ++w) {
            uint64_t bits = b.nulls[w];
            const int valid = int(qMin<size_t>(64, size_t(n) - w * 64));
            if (valid < 64)
                bits &= (uint64_t(1) << valid) - 1;
            c.nulls[at + w] |= bits << shift;
            if (shift && at + w + 1 < c.nulls.size())
                c.nulls[at + w + 1] |= bits >> (64 - shift);
        }
    }
    return first;
}

int RowStore::appendRow()
{
    const int row = m_rows++;
    for (Column &c : m_cols) {
        if (c.width)
            c.fixed.resize(c.fixed.size() + size_t(c.width));
        else {
            c.offset.push_back(c.arena.size());
            c.length.push_back(0);
        }
        if (size_t(row) / 64 >= c.nulls.size())
            c.nulls.push_back(0);
        c.nulls[size_t(row) / 64] |= uint64_t(1) << (row % 64);
    }
    return row;
}

bool RowStore::isNull(int row, int col) const
{
    const Column &c = m_cols[size_t(col)];
    return (c.nulls[size_t(row) / 64] >> (row % 64)) & 1;
}

void RowStore::setNull(int row, int col)
{
    setNullBit(m_cols[size_t(col)], row, true);
}

QVariant RowStore::value(int row, int col) const
{
    if (isNull(row, col))
        return QVariant(metaTypeOf(m_cols[size_t(col)].type));
    const Column &c = m_cols[size_t(col)];
    const uint8_t *p = c.width ? c.fixed.data() + size_t(row) * size_t(c.width) : nullptr;
    const char *v = c.width ? nullptr : c.arena.data() + c.offset[size_t(row)];
    const qsizetype n = c.width ? 0 : qsizetype(c.length[size_t(row)]);
    switch (c.type) {
    case DataType::Boolean:
        return bool(*p);
    case DataType::Byte:
        return int(*p);
    case DataType::SmallInt:
        return int(load<qint16>(p));
    case DataType::Integer:
        return load<qint32>(p);
    case DataType::LargeInt:
        return qlonglong(load<qint64>(p));
    case DataType::Single:
        return double(load<float>(p));
    case DataType::Float:
        return load<double>(p);
    case DataType::Currency:
        return double(load<qint64>(p)) / 10000.0;
    case DataType::DateTime:
        return unpackDateTime(load<qint64>(p));
    case DataType::Guid: {
        const QUuid id = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(p), 16));
        return id.toString(QUuid::WithBraces).toUpper();
    }
    case DataType::Decimal:
        return QByteArray::fromRawData(v, n).toDouble();
    case DataType::WideString:
    case DataType::WideMemo:
        return QString(reinterpret_cast<const QChar *>(v), n / 2);
    case DataType::Bytes:
    case DataType::Blob:
        return QByteArray(v, n);
    default:
        return QString::fromUtf8(v, n);
    }
}

namespace
{

template <typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareUtf8(const char *a, qsizetype na, const char *b, qsizetype nb)
{
    const qsizetype n = qMin(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = uchar(a[i]), y = uchar(b[i]);
        if (x >= 0x80 || y >= 0x80) // beyond ASCII: let Qt fold the case
            return QString::compare(QString::fromUtf8(a + i, na - i), QString::fromUtf8(b + i, nb - i),
                                    Qt::CaseInsensitive);
        const uchar fx = (x >= 'A' && x <= 'Z') ? uchar(x + 32) : x;
        const uchar fy = (y >= 'A' && y <= 'Z') ? uchar(y + 32) : y;
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return threeWay(na, nb);
}

} // namespace

int RowStore::compare(int rowA, int rowB, int col) const
{
    const bool nullA = isNull(rowA, col), nullB = isNull(rowB, col);
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    const Column &c = m_cols[size_t(col)];
    if (c.width) {
        const uint8_t *pa = c.fixed.data() + size_t(rowA) * size_t(c.width);
        const uint8_t *pb = c.fixed.data() + size_t(rowB) * size_t(c.width);
        switch (c.type) {
        case DataType::Boolean:
        case DataType::Byte:
            return threeWay(*pa, *pb);
        case DataType::SmallInt:
            return threeWay(load<qint16>(pa), load<qint16>(pb));
        case DataType::Integer:
            return threeWay(load<qint32>(pa), load<qint32>(pb));
        case DataType::Single:
            return threeWay(load<float>(pa), load<float>(pb));
        case DataType::Float:
            return threeWay(load<double>(pa), load<double>(pb));
        case DataType::Guid:
            return std::memcmp(pa, pb, 16);
        default:
            return threeWay(load<qint64>(pa), load<qint64>(pb)); // bigint, money, dates
        }
    }
    const char *a = c.arena.data() + c.offset[size_t(rowA)];
    const char *b = c.arena.data() + c.offset[size_t(rowB)];
    const qsizetype na = qsizetype(c.length[size_t(rowA)]), nb = qsizetype(c.length[size_t(rowB)]);
    switch (c.type) {
    case DataType::Decimal:
        return threeWay(QByteArray(a, na).toDouble(), QByteArray(b, nb).toDouble());
    case DataType::WideString:
    case DataType::WideMemo:
        return QStringView(reinterpret_cast<const QChar *>(a), na / 2)
            .compare(QStringView(reinterpret_cast<const QChar *>(b), nb / 2), Qt::CaseInsensitive);
    case DataType::Bytes:
    case DataType::Blob: {
        const int r = std::memcmp(a, b, size_t(qMin(na, nb)));
        return r != 0 ? r : threeWay(na, nb);
    }
    default:
        return compareUtf8(a, na, b, nb);
    }
}

QString RowStore::text(int row, int col) const
{
    if (isNull(row, col))
        return QString();
    const Column &c = m_cols[size_t(col)];
    switch (c.type) {
    case DataType::Decimal:
        return QString::fromLatin1(c.arena.data() + c.offset[size_t(row)], qsizetype(c.length[size_t(row)]));
    case DataType::Currency:
        return currencyText(load<qint64>(c.fixed.data() + size_t(row) * 8));
    case DataType::Boolean:
        return c.fixed[size_t(row)] ? QStringLiteral("True") : QStringLiteral("False");
    case DataType::Single:
        return QString::number(load<float>(c.fixed.data() + size_t(row) * 4), 'g', 7);
    case DataType::Float:
        return QString::number(load<double>(c.fixed.data() + size_t(row) * 8), 'g', 15);
    case DataType::DateTime: {
        const QDateTime dt = unpackDateTime(load<qint64>(c.fixed.data() + size_t(row) * 8));
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case DataType::Bytes:
    case DataType::Blob:
        return QString::fromLatin1(value(row, col).toByteArray().toHex().toUpper());
    // The rest as value(row, col).toString() gives them, without the QVariant.
    case DataType::Byte:
        return QString::number(int(c.fixed[size_t(row)]));
    case DataType::SmallInt:
        return QString::number(load<qint16>(c.fixed.data() + size_t(row) * 2));
    case DataType::Integer:
        return QString::number(load<qint32>(c.fixed.data() + size_t(row) * 4));
    case DataType::LargeInt:
        return QString::number(load<qint64>(c.fixed.data() + size_t(row) * 8));
    case DataType::WideString:
    case DataType::WideMemo:
        return QString(reinterpret_cast<const QChar *>(c.arena.data() + c.offset[size_t(row)]),
                       qsizetype(c.length[size_t(row)]) / 2);
    default:
        if (!c.width)
            return QString::fromUtf8(c.arena.data() + c.offset[size_t(row)],
                                     qsizetype(c.length[size_t(row)]));
        return value(row, col).toString();
    }
}

double RowStore::doubleAt(int row, int col) const
{
    const Column &c = m_cols[size_t(col)];
    if (c.type == DataType::Single)
        return double(load<float>(c.fixed.data() + size_t(row) * 4));
    return load<double>(c.fixed.data() + size_t(row) * 8);
}

void RowStore::dateTimeAt(int row, int col, qint64 *julianDay, int *msecOfDay) const
{
    const qint64 v = load<qint64>(m_cols[size_t(col)].fixed.data() + size_t(row) * 8);
    qint64 day = v / MsecsPerDay;
    qint64 ms = v % MsecsPerDay;
    if (ms < 0) {
        ms += MsecsPerDay;
        --day;
    }
    *julianDay = day;
    *msecOfDay = int(ms);
}

void RowStore::setValue(int row, int col, const QVariant &value)
{
    Column &c = m_cols[size_t(col)];
    if (value.isNull() || !value.isValid()) {
        setNullBit(c, row, true);
        return;
    }
    const QVariant v = convertValue(value, c.type);
    switch (c.type) {
    case DataType::Boolean:
    case DataType::Byte: {
        const uint8_t b = uint8_t(v.toInt());
        writeFixed(c, row, &b);
        break;
    }
    case DataType::SmallInt: {
        const qint16 s = qint16(v.toInt());
        writeFixed(c, row, &s);
        break;
    }
    case DataType::Integer: {
        const qint32 i = v.toInt();
        writeFixed(c, row, &i);
        break;
    }
    case DataType::LargeInt: {
        const qint64 l = v.toLongLong();
        writeFixed(c, row, &l);
        break;
    }
    case DataType::Single: {
        const float f = v.toFloat();
        writeFixed(c, row, &f);
        break;
    }
    case DataType::Float: {
        const double d = v.toDouble();
        writeFixed(c, row, &d);
        break;
    }
    case DataType::Currency: {
        const qint64 m = qRound64(v.toDouble() * 10000.0);
        writeFixed(c, row, &m);
        break;
    }
    case DataType::DateTime: {
        const qint64 t = packQDateTime(v.toDateTime());
        writeFixed(c, row, &t);
        break;
    }
    case DataType::Guid: {
        const QByteArray b = QUuid(v.toString()).toRfc4122();
        writeFixed(c, row, b.constData());
        break;
    }
    case DataType::Decimal: {
        // Keep the exact text when one is given.
        const QByteArray t = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLatin1()
                                                                  : QByteArray::number(v.toDouble(), 'g', 17);
        writeVar(c, row, t.constData(), t.size());
        break;
    }
    case DataType::WideString:
    case DataType::WideMemo: {
        const QString s = v.toString();
        writeVar(c, row, reinterpret_cast<const char *>(s.constData()), s.size() * 2);
        break;
    }
    case DataType::Bytes:
    case DataType::Blob: {
        const QByteArray b = v.toByteArray();
        writeVar(c, row, b.constData(), b.size());
        break;
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        writeVar(c, row, b.constData(), b.size());
        break;
    }
    }
}

qint64 RowStore::bytesUsed() const
{
    qint64 total = 0;
    for (const Column &c : m_cols)
        total += qint64(c.fixed.capacity() + c.offset.capacity() * 8 + c.length.capacity() * 4 +
                        c.arena.capacity() + c.nulls.capacity() * 8);
    return total;
}

} // namespace db
