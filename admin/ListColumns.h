#pragma once

// The columns of the administration windows' lists and grids, sized so that their titles and
// texts read whole: a column never narrower than its widest text or its title, the width it was
// given kept as the least. A list or a grid scrolls sideways when its columns outgrow it.

class QAbstractItemView;

// Widens each column that is narrower than its widest text or its title. A last column that
// fills the rest of the list is left to fill it.
void widenColumns(QAbstractItemView *list);
// Widens one column when it is narrower than its widest text or its title (a column whose
// texts change one at a time, widened again as they change).
void widenColumn(QAbstractItemView *list, int column);
// Widens each column that is narrower than its title, whatever its texts (a list of data that
// keeps the widths it was given, the user's to change).
void widenToTitles(QAbstractItemView *list);
// For a list whose last column does not stretch: the last column fills the rest of the list's
// room, or is as wide as its widest text when that is more (the list then scrolls), and never
// narrower than the least that keepLastColumnFilled was given.
void fillLastColumn(QAbstractItemView *list);
// Makes the list's last column one that fillLastColumn sizes, and sizes it again whenever the
// list's room changes.
void keepLastColumnFilled(QAbstractItemView *list, int least = 0);
