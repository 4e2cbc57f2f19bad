#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
namespace db
{
class Recordset;
}

// The printer the workbench prints on, chosen with "Print Setup...".
QPrinter &WorkbenchPrinter();

// Prints the recordset as text columns: the title (when not empty) in bold, a bold underlined
// header of the fields' names repeated at the top of every page, a line per record with each
// field's text at its column (a field is as wide as its display width in letters "A"). The
// current record does not move. `printed` is called with the count after every record.
// Returns the number of pages.
int PrintDataSet(QPrinter &printer, const QString &title, const QStringList &fields, const db::Recordset &rs,
                 const std::function<void(int count)> &printed = {});

// Prints text lines one per line, in the font given (the printer's default when none), with
// page breaks where a page is full. Returns the number of pages (an empty list prints one
// empty page).
int PrintStrings(QPrinter &printer, const QStringList &lines, const QFont *font = nullptr);
