#pragma once

// The bars the space windows draw into grid cells and the small images of their lists.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// A used-space bar: a silver box framed in the highlight colour when selected (else the
// grid's colour), a black frame inside it, the used part in black and the percentage in
// white at its left.
void DrawUsageBar(QPainter &canvas, const QRect &rect, bool selected, double fraction,
                  const QColor &background, const QColor &highlight);

// A value bar of the tables and indexes lists: like the used-space bar, but the used part in
// grey and the given text in black.
void DrawValueBar(QPainter &canvas, const QRect &rect, bool selected, const QString &text, double fraction,
                  const QColor &background, const QColor &highlight);

// The images of the main window's object list that these windows use: 4 an index that is
// not clustered (and a database option that is off), 5 a clustered index (an option that is
// on), 14 a hypothetical index, 15 statistics.
QPixmap storageImage(int index);
