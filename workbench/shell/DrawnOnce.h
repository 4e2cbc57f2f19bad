#pragma once

#include <QHash>

// An image the program draws itself (an icon of a list row, a mark in a grid cell), drawn
// the first time it is asked for and kept for the program's life: lists ask for one per
// row, grids for one per cell on every repaint. Each call site (each draw function type)
// keeps its own table; key tells its images apart. On the GUI thread only.
template <typename Image, typename Draw> Image drawnOnce(int key, Draw draw)
{
    // Never freed: images must not outlive the application object at exit.
    static auto *kept = new QHash<int, Image>;
    auto it = kept->constFind(key);
    if (it == kept->constEnd())
        it = kept->insert(key, draw());
    return *it;
}
