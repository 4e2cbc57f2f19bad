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

// A growable array of plain values kept with malloc/realloc: large blocks grow in place
// (the C library remaps their pages), so a million-row fetch neither copies its columns
// over and over nor needs twice their size while growing.
template <typename T> class PodBuffer
{
public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer &) = delete;
    PodBuffer &operator=(const PodBuffer &) = delete;
    PodBuffer(PodBuffer &&o) noexcept : m_data(o.m_data), m_size(o.m_size), m_cap(o.m_cap)
    {
        o.m_data = nullptr;
        o.m_size = o.m_cap = 0;
    }
    PodBuffer &operator=(PodBuffer &&o) noexcept
    {
        if (this != &o) {
            std::free(m_data);
            m_data = o.m_data;
            m_size = o.m_size;
            m_cap = o.m_cap;
            o.m_data = nullptr;
            o.m_size = o.m_cap = 0;
        }
        return *this;
    }
    ~PodBuffer() { std::free(m_data); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_cap; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

    void reserve(size_t n)
    {
        if (n <= m_cap)
            return;
        T *p = static_cast<T *>(std::realloc(static_cast<void *>(m_data), n * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        m_data = p;
        m_cap = n;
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
        if (m_cap > m_size && m_size > 0) {
            if (T *p = static_cast<T *>(std::realloc(static_cast<void *>(m_data), m_size * sizeof(T)))) {
                m_data = p;
                m_cap = m_size;
            }
        }
    }
    void reset()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_cap = 0;
    }

private:
    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
    void grow(size_t n)
    {
        if (n > m_cap)
            reserve(qMax(n, m_cap + m_cap / 2 + 64));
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
    // A date and time value's date and time of day, without building a QDateTime; false
    // for null.
    bool dateTimeAt(int row, int col, QDate *date, QTime *time) const;
    // A value as text without a locale (numbers with ".", dates ISO); null gives "".
    QString text(int row, int col) const;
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

    void setNullBit(Column &c, int row, bool null);
    void writeVar(Column &c, int row, const char *data, qsizetype bytes);
    void writeFixed(Column &c, int row, const void *data);
};

} // namespace db
