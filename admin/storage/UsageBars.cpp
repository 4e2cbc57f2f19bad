#include "admin/storage/UsageBars.h"

#include "admin/storage/StorageRules.h"
#include "workbench/shell/DrawnOnce.h"

#include <QPainter>
#include <QPainterPath>

namespace
{

const QColor Silver(192, 192, 192);
const QColor Grey(128, 128, 128);

// A box from (l, t) to (r, b), right and bottom edges outside it, outlined and filled.
void box(QPainter &p, int l, int t, int r, int b)
{
    if (r - l < 1 || b - t < 1)
        return;
    if (r - l < 2 || b - t < 2) {
        p.fillRect(QRect(l, t, r - l, b - t), p.brush());
        return;
    }
    p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void drawBar(QPainter &p, const QRect &rect, bool selected, const QColor &background, const QColor &highlight,
             int inset, const QColor &used, int width, const QString &text, const QColor &textColour)
{
    const int l = rect.left(), t = rect.top(), r = rect.right() + 1, b = rect.bottom() + 1;
    p.save();
    p.setClipRect(rect);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(selected ? highlight : background);
    p.setBrush(Silver);
    box(p, l, t, r, b);
    p.setPen(Qt::black);
    box(p, l + inset, t + inset, r - inset, b - inset);
    if (width > 0) {
        p.setPen(used);
        p.setBrush(used);
        box(p, l + inset, t + inset, l + inset + width, b - inset);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(textColour);
    p.drawText(QRect(l + 5, t + 2, qMax(0, r - l - 5), qMax(0, b - t - 2)), Qt::AlignLeft | Qt::AlignTop,
               text);
    p.restore();
}

} // namespace

void DrawUsageBar(QPainter &canvas, const QRect &rect, bool selected, double fraction,
                  const QColor &background, const QColor &highlight)
{
    const int inner = rect.width() - 2;
    drawBar(canvas, rect, selected, background, highlight, 1, Qt::black, usageBarWidth(inner, fraction),
            usagePercentText(fraction), Qt::white);
}

void DrawValueBar(QPainter &canvas, const QRect &rect, bool selected, const QString &text, double fraction,
                  const QColor &background, const QColor &highlight)
{
    const int inner = rect.width() - 2;
    drawBar(canvas, rect, selected, background, highlight, 2, Grey, valueBarWidth(inner, fraction), text,
            Qt::black);
}

static QPixmap drawStorageImage(int index)
{
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    if (index != 4 && index != 5 && index != 14 && index != 15)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 4: // off, not clustered: an empty box
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    case 5: { // on, clustered: a ticked box
        p.setPen(QColor(0x20, 0x50, 0x20));
        p.setBrush(QColor(0xd8, 0xf0, 0xd8));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        QPainterPath tick;
        tick.moveTo(4.5, 8);
        tick.lineTo(7, 11);
        tick.lineTo(12, 4.5);
        p.setPen(QPen(QColor(0x10, 0x70, 0x10), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case 14: // hypothetical: a dashed box
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    case 15: // statistics: three columns
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x60, 0xc0));
        p.drawRect(QRectF(2, 9, 3, 5));
        p.drawRect(QRectF(6.5, 5, 3, 9));
        p.drawRect(QRectF(11, 2, 3, 12));
        break;
    }
    return image;
}

QPixmap storageImage(int index)
{
    return drawnOnce<QPixmap>(index, [index] { return drawStorageImage(index); });
}
