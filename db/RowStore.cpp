#include "db/RowStore.h"

#include "db/DbError.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <mutex>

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

void markFree(void *p, size_t bytes)
{
    const uintptr_t page = pageSize();
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_FREE);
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

void markFree(void *, size_t) {}

#endif

} // namespace podroom

namespace
{

constexpr size_t FirstSlabBytes = size_t(64) << 10;
constexpr size_t LastSlabBytes = size_t(32) << 20;

// The slabs of results that have gone, kept for the next result: a query run again or the
// next one over a big result finds its room without the system handing out (and zeroing)
// fresh pages, a page fault every 4 KB. Their pages are marked free meanwhile, so that the
// system takes them back when it runs short; until it does, they are used as they are.
class SpareSlabs
{
public:
    static SpareSlabs &instance()
    {
        // Never destroyed: rooms may go while statics are being destroyed at exit.
        static SpareSlabs *const spare = new SpareSlabs;
        return *spare;
    }
    // A slab of exactly size bytes, or null.
    char *take(size_t size)
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_slabs.rbegin(); it != m_slabs.rend(); ++it)
            if (it->second == size) {
                char *start = it->first;
                m_slabs.erase(std::next(it).base());
                m_bytes -= size;
                return start;
            }
        return nullptr;
    }
    void give(char *start, size_t size)
    {
        // Only the slabs of the usual sizes: one made to measure for a long value would
        // seldom fit another.
        const bool usual = size >= FirstSlabBytes && size <= LastSlabBytes && (size & (size - 1)) == 0;
        if (usual) {
            std::lock_guard lock(m_lock);
            if (m_bytes + size <= ChunkRoom::SpareBytesKept) {
                podroom::markFree(start, size);
                m_slabs.emplace_back(start, size);
                m_bytes += size;
                return;
            }
        }
        std::free(start);
    }
    size_t bytes()
    {
        std::lock_guard lock(m_lock);
        return m_bytes;
    }
    void release()
    {
        std::lock_guard lock(m_lock);
        for (const auto &[start, size] : m_slabs)
            std::free(start);
        m_slabs.clear();
        m_bytes = 0;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<char *, size_t>> m_slabs;
    size_t m_bytes = 0;
};

} // namespace

ChunkRoom::~ChunkRoom()
{
    for (const Slab &slab : m_slabs)
        SpareSlabs::instance().give(slab.start, slab.size);
}

size_t ChunkRoom::spareBytes()
{
    return SpareSlabs::instance().bytes();
}

void ChunkRoom::releaseSpare()
{
    SpareSlabs::instance().release();
}

size_t ChunkRoom::heldBytes() const
{
    size_t total = m_used;
    for (size_t i = 0; i + 1 < m_slabs.size(); ++i)
        total += m_slabs[i].used;
    return total;
}

void ChunkRoom::addSlab(size_t atLeast)
{
    // Slabs double up to the largest, in sizes a later room can take again; a piece larger
    // than the largest slab gets one made to measure.
    size_t size = m_slabs.empty() ? FirstSlabBytes : qMin(LastSlabBytes, m_slabs.back().size * 2);
    while (size < atLeast && size < LastSlabBytes)
        size *= 2;
    size = qMax(size, atLeast);
    if (!m_slabs.empty())
        m_slabs.back().used = m_used;
    Slab slab;
    slab.start = SpareSlabs::instance().take(size);
    if (!slab.start)
        slab.start = static_cast<char *>(std::malloc(size));
    if (!slab.start)
        throw std::bad_alloc();
    slab.size = size;
    m_slabs.push_back(slab);
    m_used = 0;
}

void ChunkRoom::giveBack(void *p, size_t bytes)
{
    if (m_slabs.empty())
        return;
    const Slab &last = m_slabs.back();
    const uintptr_t q = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(last.start);
    if (q < start || q > start + m_used)
        return;
    // Only the end of the last piece taken goes back; the next piece starts on 8 bytes.
    const size_t at = size_t(q - start);
    if (((at + bytes + 7) & ~size_t(7)) == m_used)
        m_used = (at + 7) & ~size_t(7);
}

void *ChunkRoom::take(size_t bytes)
{
    bytes = (bytes + 7) & ~size_t(7);
    if (m_slabs.empty() || m_slabs.back().size - m_used < bytes)
        addSlab(bytes);
    void *p = m_slabs.back().start + m_used;
    m_used += bytes;
    return p;
}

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

// A decimal's text as the driver or an edit left it, in its exact form: "0.5" for ".5",
// "1" for "+1", "0.00" for "-0.00". The driver's own text needs nothing done.
QString decimalText(const char *v, qsizetype n)
{
    const QByteArrayView t(v, n);
    const QByteArrayView digits = t.startsWith('-') ? t.sliced(1) : t;
    bool plain = !digits.isEmpty() && digits[0] >= '0' && digits[0] <= '9' &&
                 !(digits.size() > 1 && digits[0] == '0' && digits[1] != '.') && !digits.endsWith('.');
    // "-0.00" is zero.
    if (plain && digits.size() != t.size())
        plain = std::any_of(digits.begin(), digits.end(), [](char c) { return c >= '1' && c <= '9'; });
    return plain ? QString::fromLatin1(v, n) : exactText(QString::fromLatin1(v, n), DataType::Decimal);
}

} // namespace

bool RowStore::parseCurrency(const char *text, qsizetype length, qint64 *value)
{
    qsizetype i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    // Unsigned, so that the least money (-922337203685477.5808) is read without overflow.
    quint64 whole = 0;
    int digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + quint64(text[i++] - '0');
        ++digits;
    }
    quint64 frac = 0;
    int fracDigits = 0;
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            if (fracDigits < 4) {
                frac = frac * 10 + quint64(text[i] - '0');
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
    const quint64 v = whole * 10000 + frac;
    *value = qint64(neg ? quint64(0) - v : v);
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
    m_shape.assign(size_t(fields.size()), Shape());
    for (int i = 0; i < fields.size(); ++i)
        m_shape[size_t(i)] = {fields[i].type, fixedWidth(fields[i].type)};
    clear();
}

void RowStore::clear()
{
    m_chunks.clear();
    m_rows = 0;
    m_even = 0;
}

size_t RowStore::chunkByHalves(int row) const
{
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), row,
                                     [](int r, const Chunk &c) { return r < c.first; });
    return size_t(it - m_chunks.begin()) - 1;
}

void RowStore::pushChunk(Chunk &&c)
{
    if (!m_chunks.empty()) {
        // The last chunk is one of the rest from now on.
        const int rows = m_chunks.back().rows;
        if (m_chunks.size() == 1)
            m_even = rows;
        else if (m_even != rows)
            m_even = 0;
    }
    c.first = m_rows;
    m_rows += c.rows;
    m_chunks.push_back(std::move(c));
}

void RowStore::startChunk()
{
    Chunk c;
    c.parts.resize(m_shape.size());
    pushChunk(std::move(c));
}

RowStore::Chunk &RowStore::tail()
{
    if (m_chunks.empty())
        startChunk();
    else if (m_chunks.back().rows > 0) {
        for (const Part &p : m_chunks.back().parts)
            if (p.arena.size() >= ArenaChunkLimit) {
                startChunk();
                break;
            }
    }
    return m_chunks.back();
}

void RowStore::reserve(int rows)
{
    Chunk &c = tail();
    const size_t n = size_t(qMax(0, rows - c.first));
    for (size_t i = 0; i < m_shape.size(); ++i) {
        Part &p = c.parts[i];
        if (m_shape[i].width)
            p.fixed.reserve(n * size_t(m_shape[i].width));
        else {
            p.offset.reserve(n);
            if (p.listed)
                p.length.reserve(n);
        }
        p.nulls.reserve((n + 63) / 64);
    }
}

RowStore::ColumnWriter::ColumnWriter(RowStore &store, int col, int firstRow)
{
    Chunk &c = store.m_chunks.back();
    Q_ASSERT(firstRow >= c.first && firstRow <= c.first + c.rows);
    m_store = &store;
    m_chunk = &c;
    m_part = &c.parts[size_t(col)];
    m_at = firstRow - c.first;
    m_chunkRows = c.rows;
    m_next = m_at;
    m_var = store.m_shape[size_t(col)].width == 0;
}

void RowStore::ColumnWriter::reserveVar(qsizetype bytes)
{
    PodBuffer<char> &arena = m_part->arena;
    if (arena.size() + size_t(bytes) > UINT32_MAX)
        makeRoom(*m_part, m_chunkRows, bytes);
    m_store->provide(arena, size_t(bytes), *m_chunk);
}

bool RowStore::ColumnWriter::lendsVar() const
{
    return m_store->m_room && m_part->arena.capacity() == 0;
}

void RowStore::ColumnWriter::giveBackVar()
{
    PodBuffer<char> &arena = m_part->arena;
    if (!arena.isLent())
        return;
    const size_t bytes = arena.trimLent();
    m_chunk->room->giveBack(arena.data() + arena.size(), bytes);
}

void RowStore::squeeze()
{
    for (Chunk &c : m_chunks)
        for (Part &p : c.parts) {
            p.fixed.squeeze();
            p.offset.squeeze();
            p.length.squeeze();
            p.arena.squeeze();
            p.nulls.squeeze();
        }
}

int RowStore::appendRows(int n)
{
    const int first = m_rows;
    if (n <= 0)
        return first;
    Chunk &c = tail();
    const int from = c.rows; // in the chunk
    const int to = from + n;
    for (size_t i = 0; i < m_shape.size(); ++i) {
        Part &p = c.parts[i];
        if (from == 0) {
            // A new chunk: its arrays are made to measure, in lent room when there is some.
            if (m_shape[i].width)
                provide(p.fixed, size_t(n) * size_t(m_shape[i].width), c);
            else
                provide(p.offset, size_t(n), c);
            provide(p.nulls, (size_t(n) + 63) / 64, c);
        }
        // Values of null rows are never read: their room is left as it comes.
        if (m_shape[i].width) {
            p.fixed.resizeForOverwrite(size_t(to) * size_t(m_shape[i].width));
        } else if (p.listed) {
            p.offset.resizeForOverwrite(size_t(to));
            p.length.resizeForOverwrite(size_t(to));
        } else {
            // Empty values at the arena's end, until written.
            p.offset.resizeForOverwrite(size_t(to));
            std::fill(p.offset.data() + from, p.offset.data() + to, uint32_t(p.arena.size()));
        }
        // The new rows start null, a word of bits at a time; bits past the last row stay clear.
        p.nulls.resize((size_t(to) + 63) / 64);
        for (int row = from; row < to;) {
            const int bit = row % 64;
            const int k = qMin(64 - bit, to - row);
            const uint64_t ones = k == 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
            p.nulls[size_t(row) / 64] |= ones << bit;
            row += k;
        }
    }
    c.rows = to;
    m_rows += n;
    return first;
}

int RowStore::appendRow()
{
    return appendRows(1);
}

int RowStore::appendStore(RowStore &&block)
{
    const int first = m_rows;
    if (block.m_rows == 0)
        return first;
    if (block.m_shape.size() != m_shape.size())
        throw DbException(QStringLiteral("A block of rows with other fields cannot be appended"));
    // An empty last chunk (room reserved, no rows yet) gives way to the block's.
    if (!m_chunks.empty() && m_chunks.back().rows == 0)
        m_chunks.pop_back();
    for (Chunk &c : block.m_chunks)
        if (c.rows > 0)
            pushChunk(std::move(c));
    block.clear();
    return first;
}

void RowStore::listValues(Part &p, int rows)
{
    PodBuffer<uint32_t> starts, lengths;
    starts.resizeForOverwrite(size_t(rows));
    lengths.resizeForOverwrite(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        starts[size_t(r)] = uint32_t(varStart(p, r));
        lengths[size_t(r)] = uint32_t(varLength(p, r));
    }
    p.offset = std::move(starts);
    p.length = std::move(lengths);
    p.listed = true;
}

void RowStore::makeRoom(Part &p, int rows, qsizetype bytes)
{
    if (!p.listed)
        listValues(p, rows);
    size_t kept = 0;
    for (int r = 0; r < rows; ++r)
        if (!((p.nulls[size_t(r) / 64] >> (r % 64)) & 1))
            kept += p.length[size_t(r)];
    if (kept + size_t(bytes) > UINT32_MAX)
        throw DbException(QStringLiteral("Not enough room for the values of this column"));
    PodBuffer<char> arena;
    arena.reserve(kept + size_t(bytes));
    for (int r = 0; r < rows; ++r) {
        if ((p.nulls[size_t(r) / 64] >> (r % 64)) & 1)
            continue;
        const uint32_t at = uint32_t(arena.size());
        arena.append(p.arena.data() + p.offset[size_t(r)], p.length[size_t(r)]);
        p.offset[size_t(r)] = at;
    }
    p.arena = std::move(arena);
}

void RowStore::setNull(int row, int col)
{
    int at = 0;
    Part &p = part(row, col, &at);
    setNullBit(p, at, true);
}

QVariant RowStore::value(int row, int col) const
{
    const DataType type = m_shape[size_t(col)].type;
    int at = 0;
    const Part &c = part(row, col, &at);
    if ((c.nulls[size_t(at) / 64] >> (at % 64)) & 1)
        return QVariant(metaTypeOf(type));
    const bool fixed = m_shape[size_t(col)].width != 0;
    const uint8_t *p = fixed ? fixedAt(c, col, at) : nullptr;
    const char *v = fixed ? nullptr : varAt(c, at);
    const qsizetype n = fixed ? 0 : varLength(c, at);
    switch (type) {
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
        return exactMoneyText(load<qint64>(p));
    case DataType::DateTime:
        return unpackDateTime(load<qint64>(p));
    case DataType::Guid: {
        const QUuid id = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(p), 16));
        return id.toString(QUuid::WithBraces).toUpper();
    }
    case DataType::Decimal:
        return decimalText(v, n);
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
    int atA = 0, atB = 0;
    const Part &partA = part(rowA, col, &atA);
    const Part &partB = part(rowB, col, &atB);
    const Shape &shape = m_shape[size_t(col)];
    if (shape.width) {
        const uint8_t *pa = fixedAt(partA, col, atA);
        const uint8_t *pb = fixedAt(partB, col, atB);
        switch (shape.type) {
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
    const char *a = varAt(partA, atA);
    const char *b = varAt(partB, atB);
    const qsizetype na = varLength(partA, atA), nb = varLength(partB, atB);
    switch (shape.type) {
    case DataType::Decimal:
        return compareDecimalText(QByteArrayView(a, na), QByteArrayView(b, nb));
    case DataType::WideString:
    case DataType::WideMemo:
        return QStringView(reinterpret_cast<const QChar *>(a), na / 2)
            .compare(QStringView(reinterpret_cast<const QChar *>(b), nb / 2), Qt::CaseInsensitive);
    case DataType::Bytes:
    case DataType::Blob: {
        // An empty value may have no room at all: its pointer is null.
        const qsizetype n = qMin(na, nb);
        const int r = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
        return r != 0 ? r : threeWay(na, nb);
    }
    default:
        return compareUtf8(a, na, b, nb);
    }
}

QString RowStore::text(int row, int col) const
{
    int at = 0;
    const Part &c = part(row, col, &at);
    if ((c.nulls[size_t(at) / 64] >> (at % 64)) & 1)
        return QString();
    const Shape &shape = m_shape[size_t(col)];
    const uint8_t *p = shape.width ? fixedAt(c, col, at) : nullptr;
    switch (shape.type) {
    case DataType::Decimal:
        return decimalText(varAt(c, at), varLength(c, at));
    case DataType::Currency:
        return exactMoneyText(load<qint64>(p));
    case DataType::Boolean:
        return *p ? QStringLiteral("True") : QStringLiteral("False");
    case DataType::Single:
        return exactSingleText(load<float>(p));
    case DataType::Float:
        return exactFloatText(load<double>(p));
    case DataType::DateTime: {
        qint64 day = 0;
        int msec = 0;
        dateTimeAt(row, col, &day, &msec);
        return exactDateTimeText(day, msec);
    }
    case DataType::Bytes:
    case DataType::Blob:
        return exactBytesText(QByteArrayView(varAt(c, at), varLength(c, at)));
    // The rest as value(row, col).toString() gives them, without the QVariant.
    case DataType::Byte:
        return QString::number(int(*p));
    case DataType::SmallInt:
        return QString::number(load<qint16>(p));
    case DataType::Integer:
        return QString::number(load<qint32>(p));
    case DataType::LargeInt:
        return QString::number(load<qint64>(p));
    case DataType::WideString:
    case DataType::WideMemo:
        return QString(reinterpret_cast<const QChar *>(varAt(c, at)), varLength(c, at) / 2);
    default:
        if (!shape.width)
            return QString::fromUtf8(varAt(c, at), varLength(c, at));
        return value(row, col).toString();
    }
}

double RowStore::doubleAt(int row, int col) const
{
    int at = 0;
    const Part &c = part(row, col, &at);
    if (m_shape[size_t(col)].type == DataType::Single)
        return double(load<float>(fixedAt(c, col, at)));
    return load<double>(fixedAt(c, col, at));
}

void RowStore::dateTimeAt(int row, int col, qint64 *julianDay, int *msecOfDay) const
{
    int at = 0;
    const Part &p = part(row, col, &at);
    const qint64 v = load<qint64>(fixedAt(p, col, at));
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
    Chunk &chunk = m_chunks[chunkIndex(row)];
    const int at = row - chunk.first;
    const int rows = chunk.rows;
    Part &c = chunk.parts[size_t(col)];
    const Shape &shape = m_shape[size_t(col)];
    if (value.isNull() || !value.isValid()) {
        setNullBit(c, at, true);
        return;
    }
    const QVariant v = convertValue(value, shape.type);
    switch (shape.type) {
    case DataType::Boolean:
    case DataType::Byte: {
        const uint8_t b = uint8_t(v.toInt());
        writeFixed(c, shape.width, at, &b);
        break;
    }
    case DataType::SmallInt: {
        const qint16 s = qint16(v.toInt());
        writeFixed(c, shape.width, at, &s);
        break;
    }
    case DataType::Integer: {
        const qint32 i = v.toInt();
        writeFixed(c, shape.width, at, &i);
        break;
    }
    case DataType::LargeInt: {
        const qint64 l = v.toLongLong();
        writeFixed(c, shape.width, at, &l);
        break;
    }
    case DataType::Single: {
        const float f = v.toFloat();
        writeFixed(c, shape.width, at, &f);
        break;
    }
    case DataType::Float: {
        const double d = v.toDouble();
        writeFixed(c, shape.width, at, &d);
        break;
    }
    case DataType::Currency: {
        // The exact text's digits, never through a double.
        const QByteArray t = v.toString().toLatin1();
        qint64 m = 0;
        parseCurrency(t.constData(), t.size(), &m);
        writeFixed(c, shape.width, at, &m);
        break;
    }
    case DataType::DateTime: {
        const qint64 t = packQDateTime(v.toDateTime());
        writeFixed(c, shape.width, at, &t);
        break;
    }
    case DataType::Guid: {
        const QByteArray b = QUuid(v.toString()).toRfc4122();
        writeFixed(c, shape.width, at, b.constData());
        break;
    }
    case DataType::Decimal: {
        const QByteArray t = v.toString().toLatin1();
        writeVar(c, at, rows, t.constData(), t.size());
        break;
    }
    case DataType::WideString:
    case DataType::WideMemo: {
        const QString s = v.toString();
        writeVar(c, at, rows, reinterpret_cast<const char *>(s.constData()), s.size() * 2);
        break;
    }
    case DataType::Bytes:
    case DataType::Blob: {
        const QByteArray b = v.toByteArray();
        writeVar(c, at, rows, b.constData(), b.size());
        break;
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        writeVar(c, at, rows, b.constData(), b.size());
        break;
    }
    }
}

qint64 RowStore::bytesUsed() const
{
    qint64 total = 0;
    for (const Chunk &chunk : m_chunks)
        for (const Part &c : chunk.parts)
            total += qint64(c.fixed.capacity() + c.offset.capacity() * 4 + c.length.capacity() * 4 +
                            c.arena.capacity() + c.nulls.capacity() * 8);
    return total;
}

} // namespace db
