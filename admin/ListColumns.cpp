#include "admin/ListColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

namespace
{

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

void widen(const QAbstractItemView *view, QHeaderView *header, bool titlesOnly)
{
    for (int c = 0; c < header->count(); ++c)
        widenSection(view, header, c, titlesOnly);
}

// Fills a list's last column again when its viewport's size changes.
class LastColumnFiller : public QObject
{
public:
    explicit LastColumnFiller(QTreeWidget *list) : QObject(list), m_list(list)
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
    QTreeWidget *m_list;
};

} // namespace

void widenColumns(QTreeWidget *list)
{
    widen(list, list->header(), false);
}

void widenColumns(QTableView *grid)
{
    widen(grid, grid->horizontalHeader(), false);
}

void widenColumn(QTableView *grid, int column)
{
    widenSection(grid, grid->horizontalHeader(), column, false);
}

void widenToTitles(QTreeWidget *list)
{
    widen(list, list->header(), true);
}

void widenToTitles(QTableView *grid)
{
    widen(grid, grid->horizontalHeader(), true);
}

void fillLastColumn(QTreeWidget *list)
{
    QHeaderView *header = list->header();
    const int last = header->count() - 1;
    if (last < 0)
        return;
    int others = 0;
    for (int c = 0; c < last; ++c) {
        if (!header->isSectionHidden(c))
            others += header->sectionSize(c);
    }
    const int width = qMax(wantedWidth(list, header, last, false), list->viewport()->width() - others);
    if (header->sectionSize(last) != width)
        header->resizeSection(last, width);
}

void keepLastColumnFilled(QTreeWidget *list)
{
    list->header()->setStretchLastSection(false);
    new LastColumnFiller(list);
}
