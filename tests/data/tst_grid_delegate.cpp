// The data grids' cell painter: which texts it draws glyph by glyph, and that a cell drawn so
// looks as the style draws it (place, elision, selection), or is the style's own drawing.

#include "tests/TestGuard.h"
#include "workbench/data/GridDelegate.h"

#include <QPainter>
#include <QRawFont>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace
{

// The ink of a painted cell: the smallest rectangle holding every pixel that differs
// clearly from the background.
QRect inkBox(const QImage &image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) +
                    qAbs(qBlue(p) - qBlue(background)) >
                120)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

class GridDelegateTest : public QObject
{
    Q_OBJECT

    QTableView m_view;
    QStandardItemModel m_model{1, 1};
    GridDelegate m_grid;
    QStyledItemDelegate m_styled;

    // Paints the cell's text with a delegate into an image of the cell's size.
    QImage paint(QAbstractItemDelegate &delegate, const QString &text, const QSize &size,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool selected = false,
                 bool wrap = false)
    {
        m_model.setData(m_model.index(0, 0), text, Qt::DisplayRole);
        m_model.setData(m_model.index(0, 0), int(alignment), Qt::TextAlignmentRole);
        QStyleOptionViewItem option;
        option.initFrom(&m_view);
        option.widget = &m_view;
        option.rect = QRect(QPoint(0, 0), size);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected)
            option.state |= QStyle::State_Selected;
        option.showDecorationSelected = true;
        option.textElideMode = Qt::ElideRight;
        if (wrap)
            option.features |= QStyleOptionViewItem::WrapText;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(m_view.palette().color(QPalette::Base));
        QPainter painter(&image);
        delegate.paint(&painter, option, m_model.index(0, 0));
        return image;
    }

    QRgb base() const { return m_view.palette().color(QPalette::Base).rgb(); }

private slots:
    void initTestCase()
    {
        m_view.setModel(&m_model);
        m_view.resize(400, 200);
    }

    // Plain scripts are drawn directly where the font has every glyph; anything that needs
    // shaping, another font, or is a control goes to the style.
    void drawsDirectly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("latin") << QStringLiteral("customer 123456") << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("latin-1") << QStringLiteral("Größe: 5 × 3 ½") << true;
        QTest::newRow("cyrillic") << QStringLiteral("Счёт №5") << true;
        QTest::newRow("greek") << QStringLiteral("αβγ") << true;
        QTest::newRow("euro and dash") << QStringLiteral("€ 10 – 20") << true;
        QTest::newRow("combining mark") << QStringLiteral("e\u0301") << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
        QTest::newRow("line break") << QStringLiteral("a\nb") << false;
        QTest::newRow("soft hyphen") << QStringLiteral("ab\u00adcd") << false;
        QTest::newRow("hebrew") << QStringLiteral("שלום") << false;
        QTest::newRow("arabic") << QStringLiteral("مرحبا") << false;
        QTest::newRow("cjk") << QStringLiteral("日本語") << false;
        QTest::newRow("zero width joiner") << QStringLiteral("a\u200db") << false;
        QTest::newRow("surrogate pair") << QString::fromUcs4(U"x\U0001F600") << false;
    }
    void drawsDirectly()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        const QFont font = m_view.font();
        // A glyph the font lacks is looked for in other fonts by the style.
        const QRawFont raw = QRawFont::fromFont(font);
        bool inFont = true;
        for (const QChar c : text)
            inFont = inFont && raw.supportsCharacter(c);
        QCOMPARE(m_grid.drawsDirectly(text, font), plain && inFont);
    }

    // A cell drawn directly has its ink where the style puts it.
    void placedAsTheStyleDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("wrap");
        const int left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
        QTest::newRow("left") << QStringLiteral("customer 12") << 200 << left << false;
        QTest::newRow("right") << QStringLiteral("1234.25") << 200 << right << false;
        QTest::newRow("centred") << QStringLiteral("flag") << 200 << int(Qt::AlignCenter) << false;
        QTest::newRow("elided") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789") << 80 << left
                                << false;
        QTest::newRow("elided, right")
            << QStringLiteral("123456789012345678901234567890") << 80 << right << false;
        // One line high: the style wraps, then elides the rest on the only line it shows.
        QTest::newRow("wrapping, one line") << QStringLiteral("customer 1234567890") << 70 << left << true;
    }
    void placedAsTheStyleDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, alignment);
        QFETCH(bool, wrap);
        QVERIFY(m_grid.drawsDirectly(text, m_view.font()));
        const QSize size(width, 20);
        const QRect direct = inkBox(paint(m_grid, text, size, Qt::Alignment(alignment), false, wrap), base());
        const QRect styled =
            inkBox(paint(m_styled, text, size, Qt::Alignment(alignment), false, wrap), base());
        QVERIFY(!styled.isEmpty());
        // Kerning and hinting may move a glyph edge by a pixel or two; the baseline may not move.
        QVERIFY2(qAbs(direct.left() - styled.left()) <= 2 && qAbs(direct.right() - styled.right()) <= 3 &&
                     qAbs(direct.top() - styled.top()) <= 1 && qAbs(direct.bottom() - styled.bottom()) <= 1,
                 qPrintable(QStringLiteral("direct %1,%2 %3x%4; styled %5,%6 %7x%8")
                                .arg(direct.x())
                                .arg(direct.y())
                                .arg(direct.width())
                                .arg(direct.height())
                                .arg(styled.x())
                                .arg(styled.y())
                                .arg(styled.width())
                                .arg(styled.height())));
        // Never past the cell's text margin.
        QVERIFY(direct.right() < width - 1);
    }

    // A selected cell has the selection's background and the text the selection's colour.
    void selectedCell()
    {
        const QImage image =
            paint(m_grid, QStringLiteral("MMMM"), QSize(120, 20), Qt::AlignLeft | Qt::AlignVCenter, true);
        const QRgb highlight = m_view.palette().color(QPalette::Active, QPalette::Highlight).rgb();
        QCOMPARE(image.pixel(118, 1), highlight);
        const QRect ink = inkBox(image, highlight);
        QVERIFY(!ink.isEmpty());
        const QRgb text = m_view.palette().color(QPalette::Active, QPalette::HighlightedText).rgb();
        // The glyph pixel nearest the text colour is that colour, give or take the edges'
        // antialiasing.
        int nearest = INT_MAX;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                nearest = qMin(nearest, qAbs(qRed(p) - qRed(text)) + qAbs(qGreen(p) - qGreen(text)) +
                                            qAbs(qBlue(p) - qBlue(text)));
            }
        QVERIFY2(nearest <= 60, qPrintable(QString::number(nearest)));
    }

    // What needs the style is the style's drawing, pixel for pixel.
    void styleDrawsTheRest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("cjk") << QStringLiteral("日本語のテキスト") << 20 << false;
        QTest::newRow("combining") << QStringLiteral("Cafe\u0301 noir") << 20 << false;
        QTest::newRow("two lines fit: wrapped") << QStringLiteral("customer 1234567890") << 48 << true;
    }
    void styleDrawsTheRest()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(bool, wrap);
        const QSize size(70, height);
        QCOMPARE(paint(m_grid, text, size, Qt::AlignLeft | Qt::AlignVCenter, false, wrap),
                 paint(m_styled, text, size, Qt::AlignLeft | Qt::AlignVCenter, false, wrap));
    }
};

} // namespace

BRONTAL_TEST_MAIN(GridDelegateTest)
#include "tst_grid_delegate.moc"
