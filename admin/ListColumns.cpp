#include "admin/ListColumns.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

namespace
{

// What the column needs to show its widest text and, when the header shows, its title.
int wantedWidth(QTreeWidget *list, int column)
{
    QHeaderView *header = list->header();
    const int texts = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(column);
    return qMax(texts, header->isHidden() ? 0 : header->sectionSizeHint(column));
}

} // namespace

void widenColumns(QTreeWidget *list)
{
    QHeaderView *header = list->header();
    const int last = header->count() - 1;
    for (int c = 0; c <= last; ++c) {
        if (header->isSectionHidden(c) || (c == last && header->stretchLastSection()))
            continue;
        const int wanted = wantedWidth(list, c);
        if (header->sectionSize(c) < wanted)
            header->resizeSection(c, wanted);
    }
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
    const int width = qMax(wantedWidth(list, last), list->viewport()->width() - others);
    if (header->sectionSize(last) != width)
        header->resizeSection(last, width);
}
