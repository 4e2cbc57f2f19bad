#include "workbench/shell/StatImages.h"

#include <QPainter>
#include <QPolygon>

QList<QPixmap> makeStatImages()
{
    constexpr int width = 32, height = 16;
    QList<QPixmap> images;
    for (int tenths = 0; tenths <= 10; ++tenths) {
        QPixmap bar(width, height);
        bar.fill(Qt::transparent);
        QPainter p(&bar);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::white);
        p.drawRect(0, 3, width - 1, height - 7);
        const int filled = (width - 2) * tenths / 10;
        if (filled > 0)
            p.fillRect(1, 4, filled, height - 8,
                       tenths >= 8 ? QColor(0xc0, 0x30, 0x30) : QColor(0x30, 0x60, 0xc0));
        images.append(bar);
    }
    QPixmap mark(width, height);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawPolygon(QPolygon({QPoint(10, 5), QPoint(22, 5), QPoint(16, 11)}));
    p.end();
    images.append(mark);
    return images;
}
