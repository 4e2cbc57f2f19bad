#include "workbench/data/print/PrintData.h"

#include "db/Recordset.h"
#include "db/Value.h"

#include <QPainter>
#include <QPrinter>

#include <stdexcept>
#include <vector>

QPrinter &WorkbenchPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

namespace
{

void begin(QPainter &painter, QPrinter &printer)
{
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer could not start the print job.");
}

// Line height: a twentieth of an inch of the printer plus the height of "A".
int lineHeight(const QPrinter &printer, const QFontMetrics &metrics)
{
    return printer.logicalDpiY() / 20 + metrics.boundingRect(QLatin1Char('A')).height();
}

} // namespace

int PrintDataSet(QPrinter &printer, const QString &title, const QStringList &fields, const db::Recordset &rs,
                 const std::function<void(int count)> &printed)
{
    std::vector<int> columns;
    for (const QString &name : fields)
        columns.push_back(rs.field(name).index());

    QPainter painter;
    begin(painter, printer);
    const int pageWidth = painter.viewport().width();
    const int pageHeight = painter.viewport().height();
    QFont font = painter.font();
    const int height = lineHeight(printer, painter.fontMetrics());
    const int letter = painter.fontMetrics().horizontalAdvance(QLatin1Char('A'));
    // The text stands on its line: y is the line's top.
    const int ascent = painter.fontMetrics().ascent();
    int y = 0;
    int pages = 1;

    if (!title.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        bold.setPointSizeF(font.pointSizeF() + 4);
        painter.setFont(bold);
        const int x = pageWidth / 2 - letter * int(title.size() / 2);
        painter.drawText(x, 2 * height + painter.fontMetrics().ascent(), title);
        y += 2 * height;
        painter.setFont(font);
    }
    y += 2 * height;

    const auto header = [&] {
        QFont bold = font;
        bold.setBold(true);
        bold.setUnderline(true);
        painter.setFont(bold);
        int x = 10;
        for (int column : columns) {
            painter.drawText(x, y + ascent, rs.fieldInfos()[column].name);
            x += rs.fieldInfos()[column].displayWidth() * letter;
        }
        y += height;
        painter.setFont(font);
    };
    header();

    int count = 0;
    for (int recNo = 0; recNo < rs.recordCount();) {
        if (y + height <= pageHeight) {
            int x = 10;
            for (int column : columns) {
                // Paper is read by people: the user's forms, but every digit, the whole year
                // and the milliseconds (the edit text).
                painter.drawText(x, y + ascent,
                                 db::editText(rs.valueAt(recNo, column), rs.fieldInfos()[column].type));
                x += rs.fieldInfos()[column].displayWidth() * letter;
            }
            ++recNo;
            ++count;
            if (printed)
                printed(count);
            y += height;
        } else {
            if (!printer.newPage())
                throw std::runtime_error("The printer could not start a new page.");
            ++pages;
            y = 0;
            header();
        }
    }
    painter.end();
    return pages;
}

int PrintStrings(QPrinter &printer, const QStringList &lines, const QFont *font)
{
    QPainter painter;
    begin(painter, printer);
    if (font)
        painter.setFont(QFont(*font, &printer));
    const int pageHeight = painter.viewport().height();
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = metrics.lineSpacing();
    int y = 0;
    int pages = 1;
    for (const QString &line : lines) {
        if (y + height > pageHeight && y > 0) {
            if (!printer.newPage())
                throw std::runtime_error("The printer could not start a new page.");
            ++pages;
            y = 0;
        }
        painter.drawText(0, y + metrics.ascent(), line);
        y += height;
    }
    painter.end();
    return pages;
}
