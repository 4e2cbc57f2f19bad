#pragma once

// Transact-SQL text as the server's parser first sees it: tokens, the syntax errors that a
// server reports before it runs anything, and a batch cut into its statements.

#include <QList>
#include <QString>
#include <QStringList>

namespace Standin::Sql
{

enum class TokenKind {
    Word,      // an identifier or keyword: letters, digits, _ @ # $ (not a digit first)
    Variable,  // @name or @@name
    Number,    // 12, 1.5, 2e10, $12.50
    Binary,    // 0x0A0B
    String,    // 'text', quotes doubled inside
    NString,   // N'text'
    Bracketed, // [name], "]]" for "]"
    Quoted,    // "name" (a string when QUOTED_IDENTIFIER is off)
    Operator,  // = <> != < > <= >= !< !> + - * / % & | ^ ~ ::
    Punct,     // ( ) , ; . { } and the colon of a label
    Comment,   // -- to the end of the line, or /* */ (nested)
    Invalid    // a character that starts no token
};

struct Token {
    TokenKind kind = TokenKind::Invalid;
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    int line = 1;
    bool closed = true; // a literal, bracketed name or comment that reaches its end mark

    qsizetype size() const { return end - start; }
    // A literal, name or comment whose inside is not made of tokens.
    bool quoted() const
    {
        return kind == TokenKind::String || kind == TokenKind::NString || kind == TokenKind::Bracketed ||
               kind == TokenKind::Quoted || kind == TokenKind::Comment;
    }
};

// Every token of the text, comments included, white space left out. Never fails: an
// unclosed literal runs to the end of the text with closed false.
QList<Token> tokenize(const QString &text);

// The text of a token; a word or keyword as written.
inline QString tokenText(const QString &text, const Token &t)
{
    return text.mid(t.start, t.size());
}

// A name token without its brackets or quotes ("]]" and "\"\"" made single); other tokens
// as written.
QString bareName(const QString &text, const Token &t);
// A string literal's value (without N, quotes undoubled).
QString stringValue(const QString &text, const Token &t);

// True for a word that SQL Server 2000 reserves (any case).
bool isReservedWord(const QString &word);

// A syntax error as the server reports it: number, message and the line it names.
struct SyntaxError {
    int number = 0;
    QString message;
    int line = 1;
};

// The errors a server gives a batch that it cannot parse, before it runs any of it (an
// unclosed literal gives two: 105 and then 170); empty when the batch parses as far as
// this check can tell. Checked: literals, names and comments that are not closed, names
// longer than 128 characters (103), characters that start no token, parentheses that do not
// pair, commas with nothing on one side, and a batch that ends where a statement cannot.
QList<SyntaxError> syntaxErrors(const QString &text);
// The server's syntax error near a token: 156 near a reserved word, else 170 ("Line N: ...").
SyntaxError syntaxErrorNear(const QString &text, const Token &t);
QList<SyntaxError> syntaxErrors(const QString &text, const QList<Token> &tokens);

// The text with one space put between two tokens that touch where a pattern could read them
// as one ("sp_defaultdbN'x'" becomes "sp_defaultdbN 'x'", "1a" becomes "1 a"); otherwise the
// text as it stands.
QString separateTouchingTokens(const QString &text, const QList<Token> &tokens);

// Whether a position of the text lies between two tokens (or in white space), or inside a
// literal, a bracketed name or a comment: a rule may take a part of the text that begins and
// ends at such positions, never one that cuts a word, a number or an operator.
bool isTokenBoundary(const QList<Token> &tokens, qsizetype position);

// The tokens as one line, a single space between any two, comments left out: two texts that
// differ only in white space, comments or letter case of nothing give the same line.
QString canonical(const QString &text, const QList<Token> &tokens);

// The statements of a batch, each a range of the text (white space and ";" between them
// left out). A batch that holds a block (IF, WHILE, BEGIN ... END, a label) or creates a
// procedure, view, trigger or function is one statement. A single statement gives one range.
struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
    int line = 1; // of the text, on which it begins
};
QList<Range> splitStatements(const QString &text, const QList<Token> &tokens);

// The tokens without the comments among them.
QList<Token> withoutComments(const QList<Token> &tokens);
// In tokens without comments: where the statement that begins at tokens[first] ends (the index
// after its last token). It ends before a ";" outside parentheses, before a word that begins
// another statement (not a SELECT that an INSERT or a UNION takes, nor an UPDATE's SET), and
// before a word of the control of flow (see isFlowWord) that is not a CASE's ELSE or END.
qsizetype statementEnd(const QString &text, const QList<Token> &tokens, qsizetype first);
// Whether tokens[k] is IF, WHILE, GOTO, BREAK, CONTINUE, ELSE, END, the BEGIN of a block (not
// BEGIN TRAN) or a label ("name:").
bool isFlowWord(const QString &text, const QList<Token> &tokens, qsizetype k);
bool isLabel(const QString &text, const QList<Token> &tokens, qsizetype k);

// The first word of a statement in upper case (empty when it starts otherwise).
QString firstWord(const QString &text, const QList<Token> &tokens);

} // namespace Standin::Sql
