#pragma once

// The columns of the administration windows' lists and grids, sized so that their titles and
// texts read whole: a column never narrower than its widest text or its title, the width it was
// given kept as the least.

class QTableView;
class QTreeWidget;

// Widens each column that is narrower than its widest text or its title. A last column that
// fills the rest of the list is left to fill it.
void widenColumns(QTreeWidget *list);
void widenColumns(QTableView *grid);
// Widens one column of a grid when it is narrower than its widest text or its title (a column
// whose texts change one at a time, widened again as they change; the grid scrolls sideways
// when its columns outgrow it).
void widenColumn(QTableView *grid, int column);
// Widens each column that is narrower than its title, whatever its texts (a list of data that
// keeps the widths it was given, the user's to change).
void widenToTitles(QTreeWidget *list);
void widenToTitles(QTableView *grid);
// For a list whose last column does not stretch: the last column fills the rest of the list's
// room, or is as wide as its widest text when that is more (the list then scrolls).
void fillLastColumn(QTreeWidget *list);
// Makes the list's last column one that fillLastColumn sizes, and sizes it again whenever the
// list's room changes.
void keepLastColumnFilled(QTreeWidget *list);
