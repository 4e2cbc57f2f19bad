#pragma once

#include <QString>
#include <QStringList>

// Rules of the main window, kept apart from its widgets.

// The bar image (0 to 10) that shows a percentage.
int PercentToImageIndex(double percent);

// The main window's pages, in their order.
enum class ReviewPage { Table, Sql, SqlHistory, Objects, DockSite };

// Which RecordSet items are enabled: the export items and Extended View when the page shows
// data, Search and Filter only for the table view's data.
struct RecordsetMenuState {
    bool hasData = false;   // miOutputto, miToXls, miToXml, miToHTML, miInsert, ExtView1
    bool tableData = false; // miSearch, miRange
};
RecordsetMenuState recordsetMenus(ReviewPage page, bool tableHasRows, bool queryHasRows);

// The user may switch pages only while connected.
inline bool canChangePage(bool connected)
{
    return connected;
}

// The object tree's "Property" item acts on nodes two levels below a root or deeper.
inline bool isObjectNodeLevel(int level)
{
    return level >= 2;
}
