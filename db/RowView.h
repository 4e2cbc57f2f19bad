#pragma once

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace db
{

// The rows a recordset shows, as store rows (bookmarks) in view order. While they are every
// row of the store in store order, as a result is while it arrives, they are only counted;
// the first change of order or membership writes them out.
class RowView
{
public:
    size_t size() const { return m_plain ? size_t(m_count) : m_rows.size(); }
    bool empty() const { return size() == 0; }
    int operator[](size_t i) const { return m_plain ? int(i) : m_rows[i]; }
    int at(size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("row out of view");
        return (*this)[i];
    }

    // Store rows 0 to count - 1, in order.
    void setAll(int count)
    {
        m_plain = true;
        m_count = count;
        m_rows = std::vector<int>();
    }
    void clear() { setAll(0); }
    void assign(std::vector<int> &&rows)
    {
        m_plain = false;
        m_count = 0;
        m_rows = std::move(rows);
    }
    // Store rows first to first + count - 1 join at the end.
    void appendRange(int first, int count)
    {
        if (m_plain && first == m_count) {
            m_count += count;
            return;
        }
        writeOut();
        // Room grows by half again, not to the row: a growing result is not copied every block.
        if (m_rows.capacity() < m_rows.size() + size_t(count))
            m_rows.reserve(
                std::max(m_rows.size() + size_t(count), m_rows.capacity() + m_rows.capacity() / 2));
        for (int k = 0; k < count; ++k)
            m_rows.push_back(first + k);
    }
    void push_back(int row) { insert(size(), row); }
    void insert(size_t at, int row)
    {
        if (m_plain && at == size_t(m_count) && row == m_count) {
            ++m_count;
            return;
        }
        writeOut();
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), row);
    }
    void erase(size_t at)
    {
        writeOut();
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(at));
    }
    // The place of a store row, or -1. ordered: the rows stand in store order, but for rows
    // inserted out of it.
    int indexOf(int row, bool ordered) const
    {
        if (m_plain)
            return row >= 0 && row < m_count ? row : -1;
        if (ordered) {
            const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row);
            if (it != m_rows.end() && *it == row)
                return int(it - m_rows.begin());
        }
        const auto it = std::find(m_rows.begin(), m_rows.end(), row);
        return it == m_rows.end() ? -1 : int(it - m_rows.begin());
    }
    template <typename Less> void stableSort(Less less)
    {
        writeOut();
        std::stable_sort(m_rows.begin(), m_rows.end(), less);
    }

private:
    bool m_plain = true;
    int m_count = 0;
    std::vector<int> m_rows;

    void writeOut()
    {
        if (!m_plain)
            return;
        m_rows.resize(size_t(m_count));
        std::iota(m_rows.begin(), m_rows.end(), 0);
        m_plain = false;
        m_count = 0;
    }
};

} // namespace db
