#pragma once

#include <QFont>
#include <QRawFont>
#include <QStyledItemDelegate>

#include <array>

class QTableView;

// Draws the cells of a data grid. A cell of plain text on one line, in a script that needs
// no shaping (Latin, Greek, Cyrillic and common punctuation), has its glyphs looked up and
// drawn directly: the style's way lays the text out and shapes it three times a cell (size,
// elision, drawing), which is nearly all the time a grid's repaint takes. Anything else
// (icons, check boxes, wrapped or right-to-left text, other scripts, glyphs the font lacks)
// is drawn by the style as before. Background, selection and focus frame are the style's.
//
// A cell is edited as text in a one-line editor: the model's edit text (the exact value in
// the user's locale) goes in, and what the user typed goes back to the model as text, to be
// read for the column's type. An editor left as it was gives the model nothing.
class GridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Whether the delegate draws this text itself in font (for the tests).
    bool drawsDirectly(const QString &text, const QFont &font) const;

private:
    // The glyphs of one font, looked up once for the first 256 characters.
    struct Glyphs {
        QFont font;
        QRawFont raw;
        std::array<quint32, 256> index{};
        std::array<qreal, 256> advance{};
        quint32 ellipsis = 0; // "…", or 0 when the font has none (then "...")
        qreal ellipsisAdvance = 0;
        qreal ascent = 0;
        qreal height = 0;
    };
    mutable Glyphs m_glyphs;

    const Glyphs *glyphsFor(const QFont &font) const;
    // The glyphs and their advances for text, or false when the text needs the style.
    bool lookUp(const QString &text, const Glyphs &g, QList<quint32> &glyphs, QList<qreal> &advances) const;
};

// Makes a table view a data grid: a row a line of text, cells that do not wrap, drawn by
// delegate (a GridDelegate of the grid's own when null).
void setUpDataGrid(QTableView *grid, GridDelegate *delegate = nullptr);
