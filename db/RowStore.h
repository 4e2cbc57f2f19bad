#pragma once

#include "db/Field.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace db
{

// Room for a PodBuffer. Small room comes from malloc; room of MappedBytes or more is
// mapped from the system on its own and grown with mremap, which moves the pages instead of
// copying them. (realloc remaps only the blocks that malloc mapped itself, and malloc stops
// mapping blocks of the sizes it has seen freed: the store of a second large result would be
// copied every time it grows, and need its old and new room at once.) Room that was reserved
// but never written takes no memory, so mapped room grows four times at a step: fewer moves.
namespace podroom
{
constexpr size_t MappedBytes = size_t(1) << 20;
// Gives room of newBytes holding the first keepBytes of p (room of oldBytes, mapped or not);
// null when there is none. p is given back when the room moved.
void *resize(void *p, size_t oldBytes, bool oldMapped, size_t newBytes, size_t keepBytes, bool *mapped);
void release(void *p, size_t bytes, bool mapped);
// The room a request of bytes is given: mapped room is whole pages.
size_t roundUp(size_t bytes);
} // namespace podroom

// A growable array of plain values: a million-row fetch neither copies its columns over
// and over nor needs twice their size while growing (see podroom).
template <typename T> class PodBuffer
{
public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer &) = delete;
    PodBuffer &operator=(const PodBuffer &) = delete;
    PodBuffer(PodBuffer &&o) noexcept
        : m_data(o.m_data), m_size(o.m_size), m_cap(o.m_cap), m_mapped(o.m_mapped)
    {
        o.m_data = nullptr;
        o.m_size = o.m_cap = 0;
        o.m_mapped = false;
    }
    PodBuffer &operator=(PodBuffer &&o) noexcept
    {
        if (this != &o) {
            podroom::release(m_data, m_cap * sizeof(T), m_mapped);
            m_data = o.m_data;
            m_size = o.m_size;
            m_cap = o.m_cap;
            m_mapped = o.m_mapped;
            o.m_data = nullptr;
            o.m_size = o.m_cap = 0;
            o.m_mapped = false;
        }
        return *this;
    }
    ~PodBuffer() { podroom::release(m_data, m_cap * sizeof(T), m_mapped); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_cap; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

    void reserve(size_t n)
    {
        if (n > m_cap)
            setCapacity(n);
    }
    void resize(size_t n)
    {
        grow(n);
        if (n > m_size)
            std::memset(static_cast<void *>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    void push_back(const T &v)
    {
        grow(m_size + 1);
        m_data[m_size++] = v;
    }
    void append(const T *p, size_t n)
    {
        if (n == 0)
            return;
        grow(m_size + n);
        std::memcpy(static_cast<void *>(m_data + m_size), p, n * sizeof(T));
        m_size += n;
    }
    // Gives back the room grown ahead of need.
    void squeeze()
    {
        if (m_cap > m_size && m_size > 0)
            setCapacity(m_size, false);
    }
    void reset()
    {
        podroom::release(m_data, m_cap * sizeof(T), m_mapped);
        m_data = nullptr;
        m_size = m_cap = 0;
        m_mapped = false;
    }

private:
    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
    bool m_mapped = false;
    void grow(size_t n)
    {
        if (n > m_cap)
            setCapacity(qMax(n, m_mapped ? m_cap * 4 : m_cap + m_cap / 2 + 64));
    }
    // Throws std::bad_alloc when growing fails; a failed shrink keeps the room as it is.
    void setCapacity(size_t n, bool growing = true)
    {
        bool mapped = m_mapped;
        void *p =
            podroom::resize(m_data, m_cap * sizeof(T), m_mapped, n * sizeof(T), m_size * sizeof(T), &mapped);
        if (!p) {
            if (growing)
                throw std::bad_alloc();
            return;
        }
        m_data = static_cast<T *>(p);
        m_cap = mapped ? podroom::roundUp(n * sizeof(T)) / sizeof(T) : n;
        m_mapped = mapped;
    }
};

// Rows of a result set kept packed by column: fixed-width values side by side in one
// array per column, text and bytes in one byte arena per column, nulls in a bit set.
// Values become QVariant only when read.
class RowStore
{
public:
    void setFields(const FieldList &fields);
    const FieldList &fields() const { return m_fields; }
    // Marks a field as part of its base table's primary key.
    void setKeyField(int col, bool key) { m_fields[col].key = key; }
    int columnCount() const { return int(m_cols.size()); }
    int rowCount() const { return m_rows; }
    void clear();
    void reserve(int rows);
    // Gives back memory grown ahead of need, once the rows are all in.
    void squeeze();

    // Appends one row of nulls and returns its index.
    int appendRow();
    bool isNull(int row, int col) const;
    QVariant value(int row, int col) const;
    // A value as text without a locale (numbers with ".", dates ISO); null gives "".
    QString text(int row, int col) const;
    // A value that is not null, read as it is packed: a real or float column's as a double;
    // a date and time column's as its (Julian) day and its millisecond of that day.
    double doubleAt(int row, int col) const;
    void dateTimeAt(int row, int col, qint64 *julianDay, int *msecOfDay) const;
    // Orders two rows by one column without building values: nulls first, text without
    // regard to case. Negative, zero or positive.
    int compare(int rowA, int rowB, int col) const;
    // Sets a value; it is converted to the column's type first.
    void setValue(int row, int col, const QVariant &value);
    void setNull(int row, int col);

    // Appends every row of a store with the same fields (a block of a fetch), values and
    // nulls as they are, and returns the index of the first.
    int appendStore(const RowStore &block);
    // Appends n rows of nulls at once and returns the index of the first.
    int appendRows(int n);
    // Writes a value of a fixed-width column whose width is sizeof(T), as its bytes stand.
    template <typename T> void putFixedValue(int row, int col, const T &value)
    {
        Column &c = m_cols[size_t(col)];
        Q_ASSERT(c.width == int(sizeof(T)));
        std::memcpy(c.fixed.data() + size_t(row) * sizeof(T), &value, sizeof(T));
        setNullBit(c, row, false);
    }
    // Makes room for bytes more of text or bytes in a variable column, ahead of writing them.
    void reserveVar(int col, qsizetype bytes)
    {
        PodBuffer<char> &arena = m_cols[size_t(col)].arena;
        arena.reserve(arena.size() + size_t(bytes));
    }
    // Raw setters used by the fetch loop; without a row they write the last one.
    void putFixed(int col, const void *data) { putFixedAt(m_rows - 1, col, data); }
    void putVar(int col, const char *data, qsizetype bytes) { putVarAt(m_rows - 1, col, data, bytes); }
    void putFixedAt(int row, int col, const void *data) { writeFixed(m_cols[size_t(col)], row, data); }
    void putVarAt(int row, int col, const char *data, qsizetype bytes)
    {
        writeVar(m_cols[size_t(col)], row, data, bytes);
    }

    // Memory held by the values (capacity), for the benchmark and the tests.
    qint64 bytesUsed() const;

    // Packed forms used by the fetch loop.
    static qint64 packDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
    // Reads "-123.4567" exactly into ten-thousandths; false when the text is not a number.
    static bool parseCurrency(const char *text, qsizetype length, qint64 *value);

    // The fixed width in bytes of a type's packed value; 0 for text and bytes.
    static int fixedWidth(DataType type);

private:
    struct Column {
        DataType type = DataType::Unknown;
        int width = 0;              // bytes per value when fixed
        PodBuffer<uint8_t> fixed;   // fixed-width values, row after row
        PodBuffer<uint64_t> offset; // per row: start in arena (variable columns)
        PodBuffer<uint32_t> length; // per row: bytes in arena
        PodBuffer<char> arena;      // text (UTF-8 or UTF-16) and bytes
        PodBuffer<uint64_t> nulls;  // one bit per row
    };
    FieldList m_fields;
    std::vector<Column> m_cols;
    int m_rows = 0;

    // Inline: the fetch loop calls these for every value it stores.
    static void setNullBit(Column &c, int row, bool null)
    {
        uint64_t &word = c.nulls[size_t(row) / 64];
        const uint64_t bit = uint64_t(1) << (row % 64);
        word = null ? (word | bit) : (word & ~bit);
    }
    static void writeVar(Column &c, int row, const char *data, qsizetype bytes)
    {
        c.offset[size_t(row)] = c.arena.size();
        c.length[size_t(row)] = uint32_t(bytes);
        c.arena.append(data, size_t(bytes));
        setNullBit(c, row, false);
    }
    static void writeFixed(Column &c, int row, const void *data)
    {
        std::memcpy(c.fixed.data() + size_t(row) * size_t(c.width), data, size_t(c.width));
        setNullBit(c, row, false);
    }
};

} // namespace db
