#include "workbench/sql/editor/TransactSqlLexer.h"

#include "workbench/sql/editor/EditorRules.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

TTransactSqlLexer::TTransactSqlLexer(QObject *parent) : QsciLexerSQL(parent)
{
    // "#" opens a temporary table's name, not a comment; a backslash escapes nothing.
    setHashComments(false);
    setBackslashEscapes(false);
    setFoldComments(true);

    // Courier New 12 pixels high. The editor sizes its styles in points only (a font sized
    // in pixels has no point size and came out a pixel or two high): the points that make
    // 12 pixels on this screen.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    font.setPointSizeF(EditorPixelHeight * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0));
    setDefaultFont(font);
    setFont(font);
    QFont bold = font;
    bold.setBold(true);
    setFont(bold, Keyword);

    const QColor navy(0x00, 0x00, 0x80);
    const QColor purple(0x80, 0x00, 0x80);
    for (int style : {Comment, CommentLine, CommentDoc, CommentLineHash})
        setColor(navy, style);
    for (int style : {SingleQuotedString, DoubleQuotedString})
        setColor(Qt::red, style);
    setColor(Qt::black, Keyword);
    setColor(purple, KeywordSet5); // functions
    setColor(Qt::darkBlue, KeywordSet6);
    setColor(Qt::darkRed, KeywordSet7); // system procedures
    setColor(Qt::darkGreen, Number);
}

const char *TTransactSqlLexer::keywords(int set) const
{
    switch (set) {
    case 1:
        return transactSqlKeywords();
    case 5:
        return transactSqlFunctions();
    case 6:
        return transactSqlTypes();
    case 7:
        return transactSqlSystemProcedures();
    default:
        return nullptr;
    }
}
