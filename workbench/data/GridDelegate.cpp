#include "workbench/data/GridDelegate.h"

#include <QApplication>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <cmath>

namespace
{

// Characters drawn glyph by glyph: scripts without shaping and their punctuation. Controls,
// the soft hyphen, combining marks, format and direction marks and everything else go to
// the style's text layout.
bool plainChar(char16_t c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xad)
        return false;
    if (c < 0x0300)
        return true; // Latin, Latin-1, Latin Extended, IPA, spacing modifiers
    if (c >= 0x0370 && c <= 0x03ff)
        return c != 0x0374 && c != 0x0375; // Greek
    if (c >= 0x0400 && c <= 0x052f)
        return c < 0x0483 || c > 0x0489; // Cyrillic, without its combining marks
    if (c >= 0x2010 && c <= 0x2027)
        return true;                                  // dashes, quotes, bullets, the ellipsis
    return c == 0x20ac || c == 0x2116 || c == 0x2122; // euro, numero, trade mark
}

} // namespace

const GridDelegate::Glyphs *GridDelegate::glyphsFor(const QFont &font) const
{
    if (m_glyphs.raw.isValid() && m_glyphs.font == font)
        return &m_glyphs;
    Glyphs g;
    g.font = font;
    // Spacing and case changes are the text layout's work.
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase)
        return nullptr;
    g.raw = QRawFont::fromFont(font);
    if (!g.raw.isValid())
        return nullptr;
    std::array<QChar, 256> chars;
    for (int c = 0; c < 256; ++c)
        chars[size_t(c)] = QChar(c);
    int found = 256;
    if (!g.raw.glyphIndexesForChars(chars.data(), 256, g.index.data(), &found) || found != 256)
        return nullptr;
    std::array<QPointF, 256> advances;
    if (!g.raw.advancesForGlyphIndexes(g.index.data(), advances.data(), 256))
        return nullptr;
    for (size_t c = 0; c < 256; ++c)
        g.advance[c] = advances[c].x();
    const QChar ellipsis(0x2026);
    int one = 1;
    if (g.raw.glyphIndexesForChars(&ellipsis, 1, &g.ellipsis, &one) && g.ellipsis) {
        QPointF advance;
        g.raw.advancesForGlyphIndexes(&g.ellipsis, &advance, 1);
        g.ellipsisAdvance = advance.x();
    } else {
        g.ellipsis = 0;
        g.ellipsisAdvance = 3 * g.advance['.'];
    }
    g.ascent = g.raw.ascent();
    g.height = std::ceil(g.raw.ascent() + g.raw.descent());
    m_glyphs = std::move(g);
    return &m_glyphs;
}

bool GridDelegate::lookUp(const QString &text, const Glyphs &g, QList<quint32> &glyphs,
                          QList<qreal> &advances) const
{
    const qsizetype n = text.size();
    glyphs.resize(n);
    advances.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!plainChar(c))
            return false;
        if (c < 256) {
            glyphs[i] = g.index[c];
            advances[i] = g.advance[c];
        } else {
            int one = 1;
            QPointF advance;
            if (!g.raw.glyphIndexesForChars(text.constData() + i, 1, &glyphs[i], &one))
                return false;
            g.raw.advancesForGlyphIndexes(&glyphs[i], &advance, 1);
            advances[i] = advance.x();
        }
        // A glyph the font lacks is found in another font by the text layout.
        if (glyphs[i] == 0)
            return false;
    }
    return true;
}

bool GridDelegate::drawsDirectly(const QString &text, const QFont &font) const
{
    const Glyphs *g = glyphsFor(font);
    QList<quint32> glyphs;
    QList<qreal> advances;
    return g && lookUp(text, *g, glyphs, advances);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const auto byStyle = [&] { style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); };

    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    if ((opt.features & extras) || opt.direction != Qt::LeftToRight || (opt.state & QStyle::State_Editing))
        return byStyle();
    const Glyphs *g = glyphsFor(opt.font);
    QList<quint32> glyphs;
    QList<qreal> advances;
    if (!g || !lookUp(opt.text, *g, glyphs, advances))
        return byStyle();

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    qreal width = 0;
    for (const qreal a : std::as_const(advances))
        width += a;
    const qreal room = textRect.width();
    bool clip = false;
    if (width > room) {
        // Too wide for one line. Where a second line fits, the style wraps (where the text
        // may break); where only one does, it elides the whole text on it, as here.
        if ((opt.features & QStyleOptionViewItem::WrapText) && textRect.height() >= 2 * g->height)
            return byStyle();
        if (opt.textElideMode == Qt::ElideRight) {
            qsizetype keep = 0;
            qreal kept = 0;
            while (keep < advances.size() && kept + advances[keep] + g->ellipsisAdvance <= room)
                kept += advances[keep++];
            glyphs.resize(keep);
            advances.resize(keep);
            const int dots = g->ellipsis ? 1 : 3;
            for (int i = 0; i < dots; ++i) {
                glyphs.append(g->ellipsis ? g->ellipsis : g->index['.']);
                advances.append(g->ellipsisAdvance / dots);
            }
            width = kept + g->ellipsisAdvance;
        } else if (opt.textElideMode == Qt::ElideNone) {
            clip = true;
        } else {
            return byStyle();
        }
    }

    // The background and the selection, as the style paints them.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    if (!glyphs.isEmpty()) {
        QPalette::ColorGroup group =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QPalette::ColorRole role =
            (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        qreal x = textRect.left();
        const Qt::Alignment horizontal = opt.displayAlignment & Qt::AlignHorizontal_Mask;
        const qreal shown = qMin(width, room);
        if (horizontal & Qt::AlignRight)
            x = textRect.right() + 1 - shown;
        else if (horizontal & Qt::AlignHCenter)
            x = textRect.left() + (room - shown) / 2;
        int top = textRect.top();
        const Qt::Alignment vertical = opt.displayAlignment & Qt::AlignVertical_Mask;
        if (vertical & Qt::AlignBottom)
            top = textRect.bottom() + 1 - int(g->height);
        else if (!(vertical & Qt::AlignTop))
            top += (textRect.height() - int(g->height)) / 2;

        QList<QPointF> positions(glyphs.size());
        qreal at = 0;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            positions[i] = QPointF(at, 0);
            at += advances[i];
        }
        QGlyphRun run;
        run.setRawFont(g->raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(opt.font.underline());
        run.setStrikeOut(opt.font.strikeOut());
        run.setOverline(opt.font.overline());
        if (clip) {
            painter->save();
            painter->setClipRect(opt.rect, Qt::IntersectClip);
        }
        const QPen pen = painter->pen();
        painter->setPen(opt.palette.color(group, role));
        painter->drawGlyphRun(QPointF(x, top + g->ascent), run);
        painter->setPen(pen);
        if (clip)
            painter->restore();
    }

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

namespace
{
// The text an editor was given, as the editor holds it.
constexpr const char *ShownText = "shownText";
} // namespace

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return QStyledItemDelegate::setEditorData(editor, index);
    // The row read again while the user types keeps what was typed.
    if (line->property(ShownText).isValid() && line->text() != line->property(ShownText).toString())
        return;
    line->setText(index.data(Qt::EditRole).toString());
    line->setProperty(ShownText, line->text());
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return QStyledItemDelegate::setModelData(editor, model, index);
    if (line->text() == line->property(ShownText).toString())
        return;
    model->setData(index, line->text(), Qt::EditRole);
}

void setUpDataGrid(QTableView *grid, GridDelegate *delegate)
{
    grid->setItemDelegate(delegate ? delegate : new GridDelegate(grid));
    grid->setWordWrap(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
}
