#include "admin/ListColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace
{

// The header's property that holds the least width of a filled last column.
constexpr char LeastLastWidth[] = "leastLastColumnWidth";

// The header over a list's or a grid's columns; null for a view without columns.
QHeaderView *columnHeader(const QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<const QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

// What the column needs to show, when the header shows, its title and, unless only titles
// count, its widest text.
int wantedWidth(const QAbstractItemView *view, const QHeaderView *header, int column, bool titlesOnly)
{
    const int texts = titlesOnly ? 0 : view->sizeHintForColumn(column);
    return qMax(texts, header->isHidden() ? 0 : header->sectionSizeHint(column));
}

void widenSection(const QAbstractItemView *view, QHeaderView *header, int column, bool titlesOnly)
{
    if (header->isSectionHidden(column) || (column == header->count() - 1 && header->stretchLastSection()))
        return;
    const int wanted = wantedWidth(view, header, column, titlesOnly);
    if (header->sectionSize(column) < wanted)
        header->resizeSection(column, wanted);
}

void widen(const QAbstractItemView *view, bool titlesOnly)
{
    if (QHeaderView *header = columnHeader(view)) {
        for (int c = 0; c < header->count(); ++c)
            widenSection(view, header, c, titlesOnly);
    }
}

// Fills a list's last column again when its viewport's size changes.
class LastColumnFiller : public QObject
{
public:
    explicit LastColumnFiller(QAbstractItemView *list) : QObject(list), m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_list->viewport())
            fillLastColumn(m_list);
        return false;
    }

private:
    QAbstractItemView *m_list;
};

} // namespace

void widenColumns(QAbstractItemView *list)
{
    widen(list, false);
}

void widenColumn(QAbstractItemView *list, int column)
{
    if (QHeaderView *header = columnHeader(list); header && column >= 0 && column < header->count())
        widenSection(list, header, column, false);
}

void widenToTitles(QAbstractItemView *list)
{
    widen(list, true);
}

void fillLastColumn(QAbstractItemView *list)
{
    QHeaderView *header = columnHeader(list);
    const int last = header ? header->count() - 1 : -1;
    if (last < 0)
        return;
    int others = 0;
    for (int c = 0; c < last; ++c) {
        if (!header->isSectionHidden(c))
            others += header->sectionSize(c);
    }
    const int width = std::max({wantedWidth(list, header, last, false), list->viewport()->width() - others,
                                header->property(LeastLastWidth).toInt()});
    if (header->sectionSize(last) != width)
        header->resizeSection(last, width);
}

void keepLastColumnFilled(QAbstractItemView *list, int least)
{
    QHeaderView *header = columnHeader(list);
    if (!header)
        return;
    header->setStretchLastSection(false);
    header->setProperty(LeastLastWidth, least);
    new LastColumnFiller(list);
}
