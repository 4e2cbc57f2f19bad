#include "admin/monitor/MonitorImages.h"

#include "workbench/shell/DrawnOnce.h"

#include <QPainter>

namespace
{

QPixmap blank(int width = 16, int height = 16)
{
    QPixmap p(width, height);
    p.fill(Qt::transparent);
    return p;
}

QPixmap disc(const QColor &colour, const QString &letter)
{
    QPixmap p = blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(colour.darker(150));
    g.setBrush(colour);
    g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont font = g.font();
    font.setPixelSize(10);
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return p;
}

// The glyph of a lock's resource type: a small square of its colour with its letter.
void drawTypeGlyph(QPainter &g, int x, int index)
{
    static const QColor colours[] = {{},
                                     QColor(0x60, 0x60, 0xa0),
                                     QColor(0x30, 0x80, 0x30),
                                     QColor(0x80, 0x60, 0x20),
                                     QColor(0x20, 0x70, 0x90),
                                     QColor(0x90, 0x30, 0x90),
                                     QColor(0x50, 0x50, 0x50)};
    static const char letters[] = " DTPKRE";
    g.setPen(colours[index].darker(140));
    g.setBrush(colours[index]);
    g.drawRect(x + 1, 1, 13, 13);
    QFont font = g.font();
    font.setPixelSize(10);
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(QRect(x, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(letters[index])));
}

} // namespace

QIcon monitorStateImage(int state)
{
    if (state == 1)
        return drawnOnce<QIcon>(1, [] { return QIcon(disc(QColor(0x20, 0x90, 0x40), QStringLiteral("M"))); });
    if (state == 6)
        return drawnOnce<QIcon>(6, [] { return QIcon(disc(QColor(0xd0, 0x80, 0x10), QStringLiteral("W"))); });
    return QIcon();
}

QIcon errorEntryImage()
{
    return drawnOnce<QIcon>(0, [] { return QIcon(disc(QColor(0xc0, 0x20, 0x20), QStringLiteral("!"))); });
}

int lockTypeImageIndex(int resourceType)
{
    switch (resourceType) {
    case 2:
        return 1;
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 4;
    case 9:
        return 5;
    case 8:
        return 6;
    default:
        return 0;
    }
}

static QPixmap drawLockSpidImage(bool blocked, int resourceType)
{
    QPixmap p = blank(34, 16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (blocked) {
        g.setPen(QColor(0x90, 0x10, 0x10));
        g.setBrush(QColor(0xe0, 0x20, 0x20));
        g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        g.setPen(QPen(Qt::white, 2));
        g.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
    }
    if (const int index = lockTypeImageIndex(resourceType))
        drawTypeGlyph(g, 18, index);
    return p;
}

QPixmap lockSpidImage(bool blocked, int resourceType)
{
    return drawnOnce<QPixmap>(resourceType * 2 + int(blocked),
                              [blocked, resourceType] { return drawLockSpidImage(blocked, resourceType); });
}
