#pragma once

#include "db/Field.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// The whole pages within bytes at p may be taken back by the system while unused; until
// they are, they keep their values.
void markFree(void *p, size_t bytes);
// The room a request of bytes is given: mapped room is whole pages.
size_t roundUp(size_t bytes);
} // namespace podroom

// A growable array of plain values: a million-row fetch neither copies its columns over
// and over nor needs twice their size while growing (see podroom). It may also start in
// room lent to it (a ChunkRoom's): the room is not its own to free, and the first growth
// moves the values to room of its own.
template <typename T> class PodBuffer
{
public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer &) = delete;
    PodBuffer &operator=(const PodBuffer &) = delete;
    PodBuffer(PodBuffer &&o) noexcept : m_data(o.m_data), m_size(o.m_size), m_cap(o.m_cap), m_kind(o.m_kind)
    {
        o.m_data = nullptr;
        o.m_size = o.m_cap = 0;
        o.m_kind = Heap;
    }
    PodBuffer &operator=(PodBuffer &&o) noexcept
    {
        if (this != &o) {
            free();
            m_data = o.m_data;
            m_size = o.m_size;
            m_cap = o.m_cap;
            m_kind = o.m_kind;
            o.m_data = nullptr;
            o.m_size = o.m_cap = 0;
            o.m_kind = Heap;
        }
        return *this;
    }
    ~PodBuffer() { free(); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_cap; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

    // Starts an empty buffer in lent room for n values.
    void borrow(T *room, size_t n)
    {
        Q_ASSERT(m_cap == 0);
        free();
        m_data = room;
        m_size = 0;
        m_cap = n;
        m_kind = Lent;
    }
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
    // As resize, leaving new room as it comes: for values written before they are read.
    void resizeForOverwrite(size_t n)
    {
        grow(n);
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
    bool isLent() const { return m_kind == Lent; }
    // Lent room past the values is no longer held; returns its bytes.
    size_t trimLent()
    {
        Q_ASSERT(m_kind == Lent);
        const size_t bytes = (m_cap - m_size) * sizeof(T);
        m_cap = m_size;
        return bytes;
    }
    // Gives back the room grown ahead of need (lent room stays as it is).
    void squeeze()
    {
        if (m_cap > m_size && m_size > 0 && m_kind != Lent)
            setCapacity(m_size, false);
    }
    void reset()
    {
        free();
        m_data = nullptr;
        m_size = m_cap = 0;
        m_kind = Heap;
    }

private:
    enum Kind : uint8_t { Heap, Mapped, Lent };
    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
    Kind m_kind = Heap;
    void free()
    {
        if (m_kind != Lent)
            podroom::release(m_data, m_cap * sizeof(T), m_kind == Mapped);
    }
    void grow(size_t n)
    {
        if (n > m_cap)
            setCapacity(m_cap == 0 ? n : qMax(n, m_kind == Mapped ? m_cap * 4 : m_cap + m_cap / 2 + 64));
    }
    // Throws std::bad_alloc when growing fails; a failed shrink keeps the room as it is.
    void setCapacity(size_t n, bool growing = true)
    {
        const bool lent = m_kind == Lent;
        bool mapped = m_kind == Mapped;
        // Lent room is left as it is: the values move to room of this buffer's own.
        void *p = podroom::resize(lent ? nullptr : m_data, lent ? 0 : m_cap * sizeof(T), mapped,
                                  n * sizeof(T), lent ? 0 : m_size * sizeof(T), &mapped);
        if (!p) {
            if (growing)
                throw std::bad_alloc();
            return;
        }
        if (lent && m_size)
            std::memcpy(p, static_cast<const void *>(m_data), m_size * sizeof(T));
        m_data = static_cast<T *>(p);
        m_cap = mapped ? podroom::roundUp(n * sizeof(T)) / sizeof(T) : n;
        m_kind = mapped ? Mapped : Heap;
    }
};

// Room for the chunks of one growing result, lent out piece after piece from slabs that
// grow from 64 KB to 32 MB as the result does: a fetch's blocks take their arrays from it
// without a call to the allocator for each, side by side in memory. The room goes when the
// last chunk lent from it does; its slabs, up to SpareBytesKept in all, are kept for the
// rooms of later results. Lent from one thread at a time.
class ChunkRoom
{
public:
    ChunkRoom() = default;
    ChunkRoom(const ChunkRoom &) = delete;
    ChunkRoom &operator=(const ChunkRoom &) = delete;
    ~ChunkRoom();
    // bytes of room on an 8-byte bound; throws std::bad_alloc when the system has none.
    void *take(size_t bytes);
    // The last bytes of the room last taken, at p, are not needed after all.
    void giveBack(void *p, size_t bytes);
    // The bytes taken and not given back, for the tests.
    size_t heldBytes() const;
    // The slabs of rooms gone, kept for later ones (the system may reclaim their pages).
    static constexpr size_t SpareBytesKept = size_t(96) << 20;
    static size_t spareBytes();
    // Gives the kept slabs back to the system (for the tests).
    static void releaseSpare();

private:
    struct Slab {
        char *start = nullptr;
        size_t size = 0;
        size_t used = 0; // when it was left for the next (the last one's is m_used)
    };
    std::vector<Slab> m_slabs;
    size_t m_used = 0; // bytes taken from the last slab
    void addSlab(size_t atLeast);
};

// Rows of a result set kept packed by column: fixed-width values side by side in one
// array per column, text and bytes in one byte arena per column, nulls in a bit set.
// Values become QVariant only when read.
//
// The rows are kept in chunks, each holding a run of rows with arrays of its own: a block
// that a fetch has read joins the store as a chunk of its own (appendStore), so a growing
// result is never copied. Rows appended one by one or in runs go to the last chunk. A row
// is found by division while every chunk but the last holds as many rows (the blocks of
// one fetch), else by halves.
class RowStore
{
    struct Part;
    struct Chunk;

public:
    void setFields(const FieldList &fields);
    const FieldList &fields() const { return m_fields; }
    // Marks a field as part of its base table's primary key.
    void setKeyField(int col, bool key) { m_fields[col].key = key; }
    int columnCount() const { return int(m_shape.size()); }
    int rowCount() const { return m_rows; }
    // Drops every row; the fields stay.
    void clear();
    // Chunks begun from here on take the room of their rows from room (a fetch's blocks
    // share one) as far as it goes; null: from the heap.
    void setChunkRoom(std::shared_ptr<ChunkRoom> room) { m_room = std::move(room); }
    // Makes room for rows in all, ahead of appending them.
    void reserve(int rows);
    // Gives back memory grown ahead of need, once the rows are all in.
    void squeeze();

    // Appends one row of nulls and returns its index.
    int appendRow();
    bool isNull(int row, int col) const
    {
        int at = 0;
        const Part &p = part(row, col, &at);
        return (p.nulls[size_t(at) / 64] >> (at % 64)) & 1;
    }
    QVariant value(int row, int col) const;
    // A value's exact text (exactText in db/Value.h, without building the value); null gives "".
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

    // Takes every row of a store with the same fields (a block of a fetch) as it stands,
    // without copying, and returns the index of the first. The block keeps its fields and
    // is left without rows.
    int appendStore(RowStore &&block);
    // Appends n rows of nulls at once and returns the index of the first. They go to the
    // last chunk, as do rows of appendRow: the put functions find them there at once.
    int appendRows(int n);

    // Writes one column of the rows just appended (appendRows) straight into the last
    // chunk: the fetch loop stores a whole block a column at a time this way, without
    // looking up the chunk for every value. r counts from the first row appended.
    class ColumnWriter
    {
    public:
        ColumnWriter(RowStore &store, int col, int firstRow);
        // Room for bytes more of text or bytes, ahead of putVar. A variable column's values
        // are written in the order of their rows, each once; rows left out stay null.
        void reserveVar(qsizetype bytes);
        // Whether the text of this column takes lent room (a block's first values): then
        // room enough for the longest values may be reserved and what they leave given
        // back (giveBackVar), which spares counting the bytes ahead.
        bool lendsVar() const;
        void giveBackVar();
        void putVar(int r, const char *data, qsizetype bytes)
        {
            const int at = m_at + r;
            Part &p = *m_part;
            if (p.listed || p.arena.size() + size_t(bytes) > UINT32_MAX) {
                writeVar(p, at, m_chunkRows, data, bytes);
                return;
            }
            // The rows after this one are written next: its end is all that is kept.
            endEmptyRows(at);
            p.arena.append(data, size_t(bytes));
            p.offset[size_t(at)] = uint32_t(p.arena.size());
            m_next = at + 1;
            setNullBit(p, at, false);
        }
        // The values of the next n rows, from the first row on, each written once: read(r, v)
        // puts row r's value in v, or returns false for a null. The fetch loop's way: the
        // column's room and null bits are kept at hand for the whole run.
        template <typename T, typename Read> void putFixedRun(int n, Read read)
        {
            Q_ASSERT(!m_var && m_at + n <= m_chunkRows);
            uint8_t *out = m_part->fixed.data() + size_t(m_at) * sizeof(T);
            NullRun nulls(m_part->nulls.data(), m_at);
            for (int r = 0; r < n; ++r) {
                T v;
                const bool present = read(r, v);
                if (present)
                    std::memcpy(out + size_t(r) * sizeof(T), &v, sizeof(T));
                nulls.add(present);
            }
            nulls.finish();
        }
        // As putFixedRun for a variable column: read(r, data, bytes) gives row r's value, or
        // false for a null. Room for the run's values is reserved first (reserveVar).
        template <typename Read> void putVarRun(int n, Read read)
        {
            Q_ASSERT(m_var && m_next == m_at && m_at + n <= m_chunkRows);
            Part &p = *m_part;
            if (p.listed) {
                for (int r = 0; r < n; ++r) {
                    const char *data = nullptr;
                    qsizetype bytes = 0;
                    if (read(r, data, bytes))
                        putVar(r, data, bytes);
                }
                return;
            }
            char *const arena = p.arena.data();
            const size_t room = p.arena.capacity();
            size_t end = p.arena.size();
            uint32_t *const ends = p.offset.data() + m_at;
            NullRun nulls(p.nulls.data(), m_at);
            for (int r = 0; r < n; ++r) {
                const char *data = nullptr;
                qsizetype bytes = 0;
                const bool present = read(r, data, bytes);
                if (present && bytes > 0) {
                    if (Q_UNLIKELY(end + size_t(bytes) > room || end + size_t(bytes) > UINT32_MAX)) {
                        // More than was reserved: the rest one at a time.
                        p.arena.resizeForOverwrite(end);
                        nulls.finish();
                        m_next = m_at + r;
                        putVar(r, data, bytes);
                        for (++r; r < n; ++r)
                            if (read(r, data, bytes))
                                putVar(r, data, bytes);
                        return;
                    }
                    std::memcpy(arena + end, data, size_t(bytes));
                    end += size_t(bytes);
                }
                ends[r] = uint32_t(end);
                nulls.add(present);
            }
            nulls.finish();
            p.arena.resizeForOverwrite(end);
            m_next = m_at + n;
        }
        ~ColumnWriter() { endEmptyRows(m_chunkRows); }
        ColumnWriter(const ColumnWriter &) = delete;
        ColumnWriter &operator=(const ColumnWriter &) = delete;

    private:
        // Clears the null bits of a run of rows a word at a time.
        class NullRun
        {
        public:
            NullRun(uint64_t *words, int at) : m_word(words + at / 64), m_bit(at % 64) {}
            void add(bool present)
            {
                m_clear |= uint64_t(present) << m_bit;
                if (++m_bit == 64) {
                    *m_word++ &= ~m_clear;
                    m_clear = 0;
                    m_bit = 0;
                }
            }
            void finish()
            {
                if (m_clear)
                    *m_word &= ~m_clear;
                m_clear = 0;
            }

        private:
            uint64_t *m_word;
            int m_bit;
            uint64_t m_clear = 0;
        };
        RowStore *m_store;
        Chunk *m_chunk;
        Part *m_part;
        int m_at;        // the first row's place in the chunk
        int m_chunkRows; // rows of the chunk
        int m_next;      // the next row whose value may be written, in the chunk
        bool m_var;      // a variable column
        // Rows from m_next to before end, left out, end where the values so far do.
        void endEmptyRows(int end)
        {
            if (!m_var || m_part->listed)
                return;
            for (; m_next < end; ++m_next)
                m_part->offset[size_t(m_next)] = uint32_t(m_part->arena.size());
        }
    };
    // Raw setters used by the fetch loop; without a row they write the last one.
    void putFixed(int col, const void *data) { putFixedAt(m_rows - 1, col, data); }
    void putVar(int col, const char *data, qsizetype bytes) { putVarAt(m_rows - 1, col, data, bytes); }
    void putFixedAt(int row, int col, const void *data)
    {
        int at = 0;
        Part &p = part(row, col, &at);
        const size_t width = size_t(m_shape[size_t(col)].width);
        std::memcpy(p.fixed.data() + size_t(at) * width, data, width);
        setNullBit(p, at, false);
    }
    void putVarAt(int row, int col, const char *data, qsizetype bytes)
    {
        Chunk &c = m_chunks[chunkIndex(row)];
        writeVar(c.parts[size_t(col)], row - c.first, c.rows, data, bytes);
    }

    // Memory held by the values (capacity), for the benchmark and the tests.
    qint64 bytesUsed() const;
    // How many chunks hold the rows, for the tests.
    int chunkCount() const { return int(m_chunks.size()); }

    // Packed forms used by the fetch loop.
    // A date and time: its Julian day (as QDate counts it, for Gregorian dates after 4800 BC)
    // times the milliseconds of a day, plus its millisecond of that day. Inline and
    // without QDate: the fetch loop packs every value of a date column.
    static qint64 packDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
    {
        const int a = (14 - month) / 12;
        const qint64 y = qint64(year) + 4800 - a;
        const int m = month + 12 * a - 3;
        const qint64 julianDay = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
        return julianDay * 86400000 + ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    }
    // Reads "-123.4567" exactly into ten-thousandths; false when the text is not a number.
    static bool parseCurrency(const char *text, qsizetype length, qint64 *value);

    // The fixed width in bytes of a type's packed value; 0 for text and bytes.
    static int fixedWidth(DataType type);

private:
    struct Shape {
        DataType type = DataType::Unknown;
        int width = 0; // bytes per value when fixed
    };
    // One column's values in one chunk.
    // A variable column's values lie in its arena row after row, as a fetch writes them:
    // offset holds where each row's value ends (its start is where the row before ends).
    // A value written out of that order (an edit) turns the part to listing each row's
    // start in offset and its bytes in length.
    struct Part {
        PodBuffer<uint8_t> fixed;   // fixed-width values, row after row
        PodBuffer<uint32_t> offset; // per row: end (in order) or start (listed) in arena
        PodBuffer<uint32_t> length; // per row, once listed: bytes in arena
        PodBuffer<char> arena;      // text (UTF-8 or UTF-16) and bytes
        PodBuffer<uint64_t> nulls;  // one bit per row
        bool listed = false;        // offset and length list each row's value
    };
    struct Chunk {
        int first = 0; // the store's index of its first row
        int rows = 0;
        std::vector<Part> parts;
        std::shared_ptr<ChunkRoom> room; // that lent room to its parts, if one did
    };
    FieldList m_fields;
    std::shared_ptr<ChunkRoom> m_room;
    std::vector<Shape> m_shape;
    std::vector<Chunk> m_chunks;
    int m_rows = 0;
    int m_even = 0; // rows of every chunk but the last while they all hold as many; else 0

    // A chunk's arena is not let grow past this by appending rows (offsets are 32 bits
    // within a chunk): the next rows start a chunk of their own.
    static constexpr size_t ArenaChunkLimit = size_t(1) << 30;

    size_t chunkIndex(int row) const
    {
        const size_t last = m_chunks.size() - 1;
        if (row >= m_chunks[last].first)
            return last;
        if (m_even > 0)
            return size_t(row / m_even);
        return chunkByHalves(row);
    }
    size_t chunkByHalves(int row) const;
    const Part &part(int row, int col, int *at) const
    {
        const Chunk &c = m_chunks[chunkIndex(row)];
        *at = row - c.first;
        return c.parts[size_t(col)];
    }
    Part &part(int row, int col, int *at)
    {
        Chunk &c = m_chunks[chunkIndex(row)];
        *at = row - c.first;
        return c.parts[size_t(col)];
    }
    // The chunk that appended rows go to: the last, or a new one when there is none or the
    // last one's text has grown large.
    Chunk &tail();
    // A new last chunk follows the present one: an empty one, or one of a block's.
    void startChunk();
    void pushChunk(Chunk &&c);
    // Room for n values in an empty buffer of chunk c: lent by the chunk room when there is one.
    template <typename T> void provide(PodBuffer<T> &buffer, size_t n, Chunk &c)
    {
        if (!m_room || buffer.capacity() != 0 || n == 0) {
            buffer.reserve(buffer.size() + n);
            return;
        }
        buffer.borrow(static_cast<T *>(m_room->take(n * sizeof(T))), n);
        c.room = m_room;
    }

    // Inline: the fetch loop calls these for every value it stores.
    static void setNullBit(Part &p, int at, bool null)
    {
        uint64_t &word = p.nulls[size_t(at) / 64];
        const uint64_t bit = uint64_t(1) << (at % 64);
        word = null ? (word | bit) : (word & ~bit);
    }
    static void writeVar(Part &p, int at, int rows, const char *data, qsizetype bytes)
    {
        // In order: the last row, still empty at the arena's end, takes the next bytes.
        if (!p.listed &&
            !(at == rows - 1 && varStart(p, at) == p.arena.size() && p.offset[size_t(at)] == p.arena.size()))
            listValues(p, rows);
        if (p.arena.size() + size_t(bytes) > UINT32_MAX)
            makeRoom(p, rows, bytes);
        if (p.listed) {
            p.offset[size_t(at)] = uint32_t(p.arena.size());
            p.length[size_t(at)] = uint32_t(bytes);
        }
        p.arena.append(data, size_t(bytes));
        if (!p.listed)
            p.offset[size_t(at)] = uint32_t(p.arena.size());
        setNullBit(p, at, false);
    }
    // Turns a part whose values lie in order to one that lists each row's start and bytes.
    static void listValues(Part &p, int rows);
    // Drops the text of values replaced since the arena was filled; throws when the values
    // still kept leave no room for bytes more.
    static void makeRoom(Part &p, int rows, qsizetype bytes);
    static void writeFixed(Part &p, int width, int at, const void *data)
    {
        std::memcpy(p.fixed.data() + size_t(at) * size_t(width), data, size_t(width));
        setNullBit(p, at, false);
    }
    // Views of one packed value.
    const uint8_t *fixedAt(const Part &p, int col, int at) const
    {
        return p.fixed.data() + size_t(at) * size_t(m_shape[size_t(col)].width);
    }
    static size_t varStart(const Part &p, int at)
    {
        return p.listed ? p.offset[size_t(at)] : (at == 0 ? 0 : p.offset[size_t(at) - 1]);
    }
    static const char *varAt(const Part &p, int at) { return p.arena.data() + varStart(p, at); }
    static qsizetype varLength(const Part &p, int at)
    {
        return qsizetype(p.listed ? p.length[size_t(at)] : p.offset[size_t(at)] - varStart(p, at));
    }
};

} // namespace db
