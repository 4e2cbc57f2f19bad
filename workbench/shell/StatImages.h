#pragma once

#include <QList>
#include <QPixmap>

// The main window's bar images, 32 pixels wide: 0 to 10 show a bar filled to that many
// tenths (PercentToImageIndex picks one); 11 is the mark a sortable list puts on the header of
// its sorted column.
inline constexpr int StatSortMark = 11;
QList<QPixmap> makeStatImages();
