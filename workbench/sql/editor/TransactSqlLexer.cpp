#include "workbench/sql/editor/TransactSqlLexer.h"

#include "workbench/sql/editor/EditorRules.h"

#include <Qsci/qsciscintilla.h>

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cctype>
#include <cstring>

namespace
{

// What a line's end leaves open for the next line; kept as the line's state in the editor.
enum OpenPart { InCode, InComment, InLiteral, InQuoted, InName };

bool isWordStart(unsigned char c)
{
    // Bytes of characters outside ASCII belong to names.
    return c >= 0x80 || std::isalpha(c) || c == '_' || c == '@' || c == '#';
}

bool isWordChar(unsigned char c)
{
    return isWordStart(c) || std::isdigit(c) || c == '$';
}

bool isOperator(unsigned char c)
{
    return c != 0 && c < 0x80 && std::strchr("%^&*()-+=|{}]:;<>,/?!.~", c);
}

// The style of a part between delimiters: a block comment, a literal, a double-quoted text or
// a bracketed name.
int partStyle(int part)
{
    switch (part) {
    case InComment:
        return QsciLexerSQL::Comment;
    case InLiteral:
        return QsciLexerSQL::SingleQuotedString;
    case InQuoted:
        return QsciLexerSQL::DoubleQuotedString;
    default:
        return QsciLexerSQL::Identifier;
    }
}

// Where the part that is open at `from` ends (the index after its closing mark), or -1 when
// the line ends inside it. A doubled quote stays inside a literal (it closes it and opens it
// again); a doubled "]" stays inside a name.
qsizetype partEnd(const QByteArray &line, qsizetype from, int part)
{
    if (part == InComment) {
        const qsizetype close = line.indexOf("*/", from);
        return close < 0 ? -1 : close + 2;
    }
    const char closer = part == InLiteral ? '\'' : part == InQuoted ? '"' : ']';
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] != closer)
            continue;
        if (part == InName && i + 1 < line.size() && line[i + 1] == closer)
            ++i;
        else
            return i + 1;
    }
    return -1;
}

} // namespace

TTransactSqlLexer::TTransactSqlLexer(QObject *parent) : QsciLexerSQL(parent)
{
    // A word found in an earlier list keeps that list's style ("left" is a keyword).
    for (const int set : {1, 5, 6, 7}) {
        QSet<QByteArray> words;
        for (const QByteArray &word : QByteArray(keywords(set)).split(' '))
            words.insert(word);
        m_words.append({words, set == 1 ? int(Keyword) : int(KeywordSet5) + set - 5});
    }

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
    for (int style : {Comment, CommentLine})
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

const char *TTransactSqlLexer::lexer() const
{
    return nullptr;
}

int TTransactSqlLexer::lexerId() const
{
    return QsciScintillaBase::SCLEX_CONTAINER;
}

void TTransactSqlLexer::setEditor(QsciScintilla *editor)
{
    QsciLexerSQL::setEditor(editor);
    if (editor)
        connect(editor, &QsciScintillaBase::SCN_STYLENEEDED, this, &TTransactSqlLexer::styleNeeded,
                Qt::UniqueConnection);
}

void TTransactSqlLexer::styleNeeded(int position)
{
    // The editor that asks may be any of those that share this highlighter.
    auto *editor = qobject_cast<QsciScintilla *>(sender());
    if (editor && editor->lexer() == this)
        styleLines(editor, position);
}

int TTransactSqlLexer::wordStyle(QByteArray word) const
{
    word = word.toLower();
    for (const auto &[words, style] : m_words) {
        if (words.contains(word))
            return style;
    }
    return Identifier;
}

// Styles whole lines, from the line of the first unstyled character to the line of
// `position`, each starting in what the line before left open.
void TTransactSqlLexer::styleLines(QsciScintilla *editor, int position) const
{
    const auto send = [editor](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return int(editor->SendScintilla(message, wParam, lParam));
    };
    const int firstLine =
        send(QsciScintillaBase::SCI_LINEFROMPOSITION, send(QsciScintillaBase::SCI_GETENDSTYLED));
    const int lastLine = send(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
    int part = firstLine > 0 ? send(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1) : InCode;
    send(QsciScintillaBase::SCI_STARTSTYLING, send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine));
    const int lines = send(QsciScintillaBase::SCI_GETLINECOUNT);
    for (int l = firstLine; l <= lastLine; ++l) {
        const int start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, l);
        const int end = l + 1 < lines ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, l + 1)
                                      : send(QsciScintillaBase::SCI_GETLENGTH);
        // bytes() adds a terminating zero.
        const QByteArray line = editor->bytes(start, end).left(end - start);
        const auto style = [&send](qsizetype length, int s) {
            send(QsciScintillaBase::SCI_SETSTYLING, length, s);
        };
        qsizetype i = 0;
        while (i < line.size()) {
            const qsizetype from = i;
            if (part == InCode) {
                const unsigned char c = line[i];
                const char next = i + 1 < line.size() ? line[i + 1] : '\0';
                if (c == '-' && next == '-') {
                    style(line.size() - i, CommentLine);
                    break;
                }
                if (c == '/' && next == '*') {
                    part = InComment;
                    i += 2;
                } else if (c == '\'' || c == '"' || c == '[') {
                    part = c == '\'' ? InLiteral : c == '"' ? InQuoted : InName;
                    ++i;
                } else if (isWordStart(c)) {
                    while (i < line.size() && isWordChar(line[i]))
                        ++i;
                    style(i - from, wordStyle(line.mid(from, i - from)));
                    continue;
                } else if (std::isdigit(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(next)))) {
                    // Digits, letters and points (1.5e3, 0x1F), a sign after an exponent's "e".
                    const bool hex = c == '0' && (next == 'x' || next == 'X');
                    ++i;
                    while (i < line.size() &&
                           (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                            (!hex && (line[i] == '+' || line[i] == '-') &&
                             (line[i - 1] == 'e' || line[i - 1] == 'E'))))
                        ++i;
                    style(i - from, Number);
                    continue;
                } else {
                    style(1, isOperator(c) ? Operator : Default);
                    ++i;
                    continue;
                }
            }
            const qsizetype end = partEnd(line, i, part);
            style((end < 0 ? line.size() : end) - from, partStyle(part));
            if (end < 0)
                break;
            part = InCode;
            i = end;
        }
        send(QsciScintillaBase::SCI_SETLINESTATE, l, part);
    }
}
