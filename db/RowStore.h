#pragma once

#include "Field.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace db
{

// Rows of a result set kept packed by column: fixed-width values side by side in one
// array per column, text and bytes in one byte arena per column, nulls in a bit set.
// Values become QVariant only when read.
class RowStore
{
public:
    void setFields(const FieldList &fields);
    const FieldList &fields() const { return m_fields; }
    int columnCount() const { return int(m_cols.size()); }
    int rowCount() const { return m_rows; }
    void clear();
    void reserve(int rows);

    // Appends one row of nulls and returns its index.
    int appendRow();
    bool isNull(int row, int col) const;
    QVariant value(int row, int col) const;
    // A value as text without a locale (numbers with ".", dates ISO); null gives "".
    QString text(int row, int col) const;
    // Sets a value; it is converted to the column's type first.
    void setValue(int row, int col, const QVariant &value);
    void setNull(int row, int col);

    // Raw setters used by the fetch loop; each writes the value of the last row.
    void putFixed(int col, const void *data);
    void putVar(int col, const char *data, qsizetype bytes);
    void putNull(int col);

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
        int width = 0;                // bytes per value when fixed
        std::vector<uint8_t> fixed;   // fixed-width values, row after row
        std::vector<uint64_t> offset; // per row: start in arena (variable columns)
        std::vector<uint32_t> length; // per row: bytes in arena
        std::vector<char> arena;      // text (UTF-8 or UTF-16) and bytes
        std::vector<uint64_t> nulls;  // one bit per row
    };
    FieldList m_fields;
    std::vector<Column> m_cols;
    int m_rows = 0;

    void setNullBit(Column &c, int row, bool null);
    void writeVar(Column &c, int row, const char *data, qsizetype bytes);
    void writeFixed(Column &c, int row, const void *data);
};

} // namespace db
