#pragma once

class QTableView;
namespace db
{
class RecordsetModel;
} // namespace db

// Makes a data grid's current row its recordset's current record, both ways: the row the user
// clicks or keys to becomes the current record, and whatever moves the current record (a
// search, a filter or order, a refresh, a row that came or went, the first rows of a read)
// moves the grid's current row there, shown and selected. The commands on the current row then
// act on the row the grid shows. model is the grid's (set before), whatever recordset it shows.
void linkCurrentRow(QTableView *grid, db::RecordsetModel *model);
