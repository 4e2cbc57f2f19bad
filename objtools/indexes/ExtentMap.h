#pragma once

#include "db/ObjectName.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the extent map window reads and draws, without widgets.

// One row of "dbcc extentinfo".
struct ExtentRow {
    int PageNum = 0;
    int PgAlloc = 0;
    int ExtSize = 0;
    int FileID = 0;
};

// The extents of one index or statistics entry and the map of its pages.
struct ExtentData {
    std::vector<ExtentRow> Rows; // in page order once complete
    double FTotalPages = 0;
    double FExtentCount = 0;
    double FFillSum = 0;
    int FFirstPage = 0;
    int FLastPage = 0;
    std::vector<std::uint8_t> FCells; // a cell image index per page from FFirstPage to FLastPage
    bool Complete = false;            // the load ran to its end
    QString Failure;                  // why it did not, for the totals strip

    // Adds one row. A row whose extent size is 0 cannot be averaged: it ends the load there
    // (the row is kept, the figures stop before it) and false is returned.
    bool addExtent(const ExtentRow &row);
    // Sorts the rows, sizes the map (at least 1601 pages) and builds its cells.
    void finish();
    // Marks a load that ended early.
    void fail(const QString &why);

    int pageCount() const { return FLastPage - FFirstPage + 1; }
    // Rows of the map, the last one possibly short.
    int mapRows() const { return (pageCount() + 79) / 80; }
};

// The statement that reads the extents of an index or statistics entry of a table.
QString ExtentInfoStatement(const QString &dbName, const db::ObjectName &table, const QString &entryName);

// Cell images: 0 a page outside every extent; 1 a one-page extent; 2 the first page of a
// larger extent; 3 an allocated page inside one; 4 an allocated last page; 5 an unallocated
// last page; 6 an unallocated page inside an extent.
void BuildExtentCells(const std::vector<ExtentRow> &rows, int firstPage, int lastPage,
                      std::vector<std::uint8_t> &cells);

// "###,###,###,##0" and "##0.000%" as the totals strip shows them (the "%" is a literal).
QString formatExtentCount(double value);
QString formatExtentAverage(double value);
// The label of a map row: first and last page, zero-padded to the width of the map's last page.
QString extentRowLabel(int firstOfRow, int lastOfRow, int lastPage);
