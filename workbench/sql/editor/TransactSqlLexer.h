#pragma once

#include <Qsci/qscilexersql.h>

#include <QByteArray>
#include <QList>
#include <QSet>

class QsciScintilla;

// The SQL highlighter of the editor and the source panes: the styles of Scintilla's SQL lexer
// with the words of Transact-SQL (SQL Server 7.0 and 2000): keywords, functions, data types and
// system procedures. The text is read as the server reads it: a bracketed name ("[a]]b's]",
// "]]" an escaped bracket) is one name, whatever quotes or comment marks it holds, and a
// bracket inside a literal or a comment is text; "#" opens a temporary table's name, not a
// comment, and a backslash escapes nothing. Only the lines from the first changed one on are
// styled, so typing stays instant in a long script. One highlighter serves several editors.
class TTransactSqlLexer : public QsciLexerSQL
{
    Q_OBJECT
public:
    static constexpr int EditorPixelHeight = 12;

    explicit TTransactSqlLexer(QObject *parent = nullptr);

    const char *keywords(int set) const override;
    // Styled here, not by a lexer of Scintilla's.
    const char *lexer() const override;
    int lexerId() const override;
    void setEditor(QsciScintilla *editor) override;

private slots:
    void styleNeeded(int position);

private:
    void styleLines(QsciScintilla *editor, int position) const;
    int wordStyle(QByteArray word) const;

    QList<QPair<QSet<QByteArray>, int>> m_words;
};
