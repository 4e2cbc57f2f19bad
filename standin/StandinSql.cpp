#include "standin/StandinSql.h"

#include "db/ReservedWords.h"

#include <QSet>

#include <algorithm>

namespace Standin::Sql
{

namespace
{

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$' || c.isMark();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a literal or name that ends at `close` (doubled inside), from the character after
// its opening mark; returns where it ends and whether the mark was found.
qsizetype readQuoted(const QString &text, qsizetype i, QChar close, int *line, bool *closed)
{
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == close) {
            if (i + 1 < n && text.at(i + 1) == close) {
                i += 2;
                continue;
            }
            *closed = true;
            return i + 1;
        }
        if (c == u'\n')
            ++*line;
        ++i;
    }
    *closed = false;
    return n;
}

// Words after which a statement cannot end.
bool cannotEnd(const QString &upper)
{
    static const QSet<QString> words = {"AND",    "OR",   "NOT",    "WHERE",   "FROM", "JOIN",    "BY",
                                        "SELECT", "INTO", "VALUES", "LIKE",    "IN",   "BETWEEN", "HAVING",
                                        "UNION",  "SET",  "EXEC",   "EXECUTE", "AS",   "INSERT",  "UPDATE",
                                        "DELETE", "IS",   "ESCAPE", "THEN",    "WHEN", "CASE",    "ELSE"};
    return words.contains(upper);
}

// Words that cannot follow a comma.
bool clauseWord(const QString &upper)
{
    static const QSet<QString> words = {"FROM", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTO"};
    return words.contains(upper);
}

} // namespace

SyntaxError syntaxErrorNear(const QString &text, const Token &t)
{
    const QString shown =
        t.kind == TokenKind::Word || t.kind == TokenKind::Variable ? tokenText(text, t) : bareName(text, t);
    if (t.kind == TokenKind::Word && isReservedWord(shown))
        return {156, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(shown), t.line};
    return {170, QStringLiteral("Line %1: Incorrect syntax near '%2'.").arg(t.line).arg(shown), t.line};
}

namespace
{

bool isPunct(const QString &text, const Token &t, char16_t c)
{
    return t.kind == TokenKind::Punct && text.at(t.start) == QChar(c);
}

QString upperWord(const QString &text, const Token &t)
{
    return t.kind == TokenKind::Word ? tokenText(text, t).toUpper() : QString();
}

} // namespace

QList<Token> withoutComments(const QList<Token> &tokens)
{
    QList<Token> out;
    out.reserve(tokens.size());
    for (const Token &t : tokens) {
        if (t.kind != TokenKind::Comment)
            out << t;
    }
    return out;
}

namespace
{

bool wordLike(TokenKind k)
{
    return k == TokenKind::Word || k == TokenKind::Variable || k == TokenKind::Number ||
           k == TokenKind::Binary;
}

bool literalLike(TokenKind k)
{
    return k == TokenKind::String || k == TokenKind::NString || k == TokenKind::Quoted ||
           k == TokenKind::Bracketed;
}

} // namespace

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    const qsizetype n = text.size();
    int line = 1;
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.start = i;
        t.line = line;
        const QChar next = at(i + 1);
        if (c == u'-' && next == u'-') {
            t.kind = TokenKind::Comment;
            i += 2;
            while (i < n && text.at(i) != u'\n' && text.at(i) != u'\r')
                ++i;
        } else if (c == u'/' && next == u'*') {
            t.kind = TokenKind::Comment;
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (text.at(i) == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (text.at(i) == u'*' && at(i + 1) == u'/') {
                    --depth;
                    i += 2;
                } else {
                    if (text.at(i) == u'\n')
                        ++line;
                    ++i;
                }
            }
            t.closed = depth == 0;
        } else if (c == u'\'') {
            t.kind = TokenKind::String;
            i = readQuoted(text, i + 1, u'\'', &line, &t.closed);
        } else if ((c == u'N' || c == u'n') && next == u'\'') {
            t.kind = TokenKind::NString;
            i = readQuoted(text, i + 2, u'\'', &line, &t.closed);
        } else if (c == u'[') {
            t.kind = TokenKind::Bracketed;
            i = readQuoted(text, i + 1, u']', &line, &t.closed);
        } else if (c == u'"') {
            t.kind = TokenKind::Quoted;
            i = readQuoted(text, i + 1, u'"', &line, &t.closed);
        } else if (c == u'0' && (next == u'x' || next == u'X')) {
            t.kind = TokenKind::Binary;
            i += 2;
            while (i < n && isHexDigit(text.at(i)))
                ++i;
        } else if (isDigit(c) || (c == u'.' && isDigit(next)) ||
                   (c == u'$' && (isDigit(next) || (next == u'.' && isDigit(at(i + 2)))))) {
            t.kind = TokenKind::Number;
            if (c == u'$')
                ++i;
            while (i < n && isDigit(text.at(i)))
                ++i;
            if (i < n && text.at(i) == u'.') {
                ++i;
                while (i < n && isDigit(text.at(i)))
                    ++i;
            }
            if (c != u'$' && i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
                qsizetype k = i + 1;
                if (k < n && (text.at(k) == u'+' || text.at(k) == u'-'))
                    ++k;
                if (k < n && isDigit(text.at(k))) {
                    i = k;
                    while (i < n && isDigit(text.at(i)))
                        ++i;
                }
            }
        } else if (c == u'@') {
            t.kind = TokenKind::Variable;
            ++i;
            while (i < n && isWordChar(text.at(i)))
                ++i;
        } else if (isWordStart(c)) {
            t.kind = TokenKind::Word;
            ++i;
            while (i < n && isWordChar(text.at(i)))
                ++i;
        } else {
            static const char16_t *const twoChar[] = {u"<>", u"!=", u"!<", u"!>", u">=", u"<=", u"::"};
            const QString pair = text.mid(i, 2);
            bool found = false;
            for (const char16_t *op : twoChar) {
                if (pair == QStringView(op)) {
                    t.kind = TokenKind::Operator;
                    i += 2;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (QStringLiteral("=<>+-*/%&|^~").contains(c))
                    t.kind = TokenKind::Operator;
                else if (QStringLiteral("(),;.{}:").contains(c))
                    t.kind = TokenKind::Punct;
                else
                    t.kind = TokenKind::Invalid;
                ++i;
            }
        }
        t.end = i;
        tokens << t;
    }
    return tokens;
}

QString bareName(const QString &text, const Token &t)
{
    switch (t.kind) {
    case TokenKind::String:
    case TokenKind::NString:
        return stringValue(text, t);
    case TokenKind::Bracketed:
        return text.mid(t.start + 1, t.size() - (t.closed ? 2 : 1))
            .replace(QStringLiteral("]]"), QStringLiteral("]"));
    case TokenKind::Quoted:
        return text.mid(t.start + 1, t.size() - (t.closed ? 2 : 1))
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    default:
        return tokenText(text, t);
    }
}

QString stringValue(const QString &text, const Token &t)
{
    const qsizetype open = t.kind == TokenKind::NString ? 2 : 1;
    return text.mid(t.start + open, t.size() - open - (t.closed ? 1 : 0))
        .replace(QStringLiteral("''"), QStringLiteral("'"));
}

bool isReservedWord(const QString &word)
{
    return db::isReservedWord(word);
}

QList<SyntaxError> syntaxErrors(const QString &text)
{
    return syntaxErrors(text, tokenize(text));
}

QList<SyntaxError> syntaxErrors(const QString &text, const QList<Token> &all)
{
    // A name is at most 128 characters (a bracketed or quoted one without its marks).
    constexpr qsizetype MaxName = 128;
    for (const Token &t : all) {
        const bool named = t.kind == TokenKind::Word || t.kind == TokenKind::Variable ||
                           t.kind == TokenKind::Bracketed || t.kind == TokenKind::Quoted;
        if (named && t.closed && t.size() > MaxName) {
            const QString name = bareName(text, t);
            if (name.size() > MaxName)
                return {
                    {103,
                     QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is %2.")
                         .arg(name.left(MaxName))
                         .arg(MaxName),
                     t.line}};
        }
        if (t.closed)
            continue;
        if (t.kind == TokenKind::Comment)
            return {{113, QStringLiteral("Missing end comment mark '*/'."), t.line}};
        const QString rest = text.mid(t.start + (t.kind == TokenKind::NString ? 2 : 1));
        return {{105, QStringLiteral("Unclosed quotation mark before the character string '%1'.").arg(rest),
                 t.line},
                {170, QStringLiteral("Line %1: Incorrect syntax near '%2'.").arg(t.line).arg(rest), t.line}};
    }
    const QList<Token> tokens = withoutComments(all);
    int depth = 0;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens.at(k);
        if (t.kind == TokenKind::Invalid)
            return {syntaxErrorNear(text, t)};
        if (isPunct(text, t, u'(')) {
            ++depth;
        } else if (isPunct(text, t, u')')) {
            if (--depth < 0)
                return {syntaxErrorNear(text, t)};
        } else if (isPunct(text, t, u',')) {
            const bool first =
                k == 0 || isPunct(text, tokens.at(k - 1), u'(') || isPunct(text, tokens.at(k - 1), u',');
            if (first || k + 1 == tokens.size())
                return {syntaxErrorNear(text, t)};
            const Token &after = tokens.at(k + 1);
            if (isPunct(text, after, u')') || clauseWord(upperWord(text, after)))
                return {syntaxErrorNear(text, after)};
        }
    }
    if (tokens.isEmpty())
        return {};
    const Token &last = tokens.last();
    const bool open = depth > 0;
    // INSERT ... DEFAULT VALUES ends with VALUES.
    const bool defaultValues = tokens.size() > 1 && upperWord(text, last) == u"VALUES" &&
                               upperWord(text, tokens.at(tokens.size() - 2)) == u"DEFAULT";
    const bool dangling = (last.kind == TokenKind::Operator && text.at(last.start) != u'*') ||
                          isPunct(text, last, u'.') || (cannotEnd(upperWord(text, last)) && !defaultValues);
    if (open || dangling)
        return {syntaxErrorNear(text, last)};
    return {};
}

QString separateTouchingTokens(const QString &text, const QList<Token> &tokens)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype k = 1; k < tokens.size(); ++k) {
        const Token &a = tokens.at(k - 1);
        const Token &b = tokens.at(k);
        if (a.end != b.start)
            continue;
        const bool apart = (wordLike(a.kind) && (wordLike(b.kind) || literalLike(b.kind))) ||
                           (literalLike(a.kind) && (wordLike(b.kind) || b.kind == TokenKind::NString));
        if (!apart)
            continue;
        if (out.isEmpty())
            out.reserve(text.size() + 8);
        out += QStringView(text).mid(copied, b.start - copied);
        out += u' ';
        copied = b.start;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

bool isTokenBoundary(const QList<Token> &tokens, qsizetype position)
{
    // The last token that starts before the position.
    auto it = std::upper_bound(tokens.begin(), tokens.end(), position,
                               [](qsizetype p, const Token &t) { return p <= t.start; });
    if (it == tokens.begin())
        return true;
    const Token &t = *(it - 1);
    return position >= t.end || t.quoted();
}

QString canonical(const QString &text, const QList<Token> &tokens)
{
    QString out;
    out.reserve(text.size());
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Comment)
            continue;
        if (!out.isEmpty())
            out += u' ';
        out += QStringView(text).mid(t.start, t.size());
    }
    return out;
}

namespace
{

// BEGIN of a block, not of a transaction.
bool beginsBlock(const QString &text, const QList<Token> &tokens, qsizetype k)
{
    if (upperWord(text, tokens.at(k)) != u"BEGIN")
        return false;
    const QString next = k + 1 < tokens.size() ? upperWord(text, tokens.at(k + 1)) : QString();
    return next != u"TRAN" && next != u"TRANSACTION" && next != u"DISTRIBUTED";
}

} // namespace

bool isLabel(const QString &text, const QList<Token> &tokens, qsizetype k)
{
    return tokens.at(k).kind == TokenKind::Word && k + 1 < tokens.size() &&
           isPunct(text, tokens.at(k + 1), u':');
}

bool isFlowWord(const QString &text, const QList<Token> &tokens, qsizetype k)
{
    static const QSet<QString> flow = {"IF", "WHILE", "GOTO", "BREAK", "CONTINUE", "ELSE", "END"};
    return flow.contains(upperWord(text, tokens.at(k))) || beginsBlock(text, tokens, k) ||
           isLabel(text, tokens, k);
}

qsizetype statementEnd(const QString &text, const QList<Token> &tokens, qsizetype first)
{
    static const QSet<QString> starters = {
        "SELECT", "INSERT",   "UPDATE",  "DELETE",   "PRINT",   "DECLARE",    "SET",
        "EXEC",   "EXECUTE",  "USE",     "TRUNCATE", "DROP",    "GRANT",      "REVOKE",
        "DENY",   "BACKUP",   "RESTORE", "DBCC",     "KILL",    "RAISERROR",  "RETURN",
        "COMMIT", "ROLLBACK", "SAVE",    "BEGIN",    "WAITFOR", "CHECKPOINT", "RECONFIGURE",
        "CREATE", "ALTER",    "OPEN",    "FETCH",    "CLOSE",   "DEALLOCATE"};
    static const QSet<QString> permissions = {"GRANT", "REVOKE", "DENY"};
    const QString head = upperWord(text, tokens.at(first));
    bool sourceSeen = false; // INSERT: its VALUES, SELECT or EXEC has come
    bool setSeen = false;    // UPDATE: its SET has come
    int depth = 0;
    int cases = 0; // CASE expressions open: their ELSE and END are no block's
    for (qsizetype k = first; k < tokens.size(); ++k) {
        const Token &t = tokens.at(k);
        const QString word = upperWord(text, t);
        if (k > first && depth == 0) {
            if (isPunct(text, t, u';'))
                return k;
            if (isFlowWord(text, tokens, k) && !((word == u"ELSE" || word == u"END") && cases > 0))
                return k;
            bool starts = !word.isEmpty() && starters.contains(word);
            const QString prev = upperWord(text, tokens.at(k - 1));
            if (starts && permissions.contains(head))
                starts = !(word == u"SELECT" || word == u"INSERT" || word == u"UPDATE" || word == u"DELETE" ||
                           word == u"EXEC" || word == u"EXECUTE");
            // A SET option ends with its ON: what follows begins a statement of its own.
            if (starts && (prev == u"UNION" || prev == u"ALL" || prev == u"EXCEPT" || prev == u"INTERSECT" ||
                           prev == u"FOR" || (prev == u"ON" && head != u"SET")))
                starts = false;
            if (head == u"INSERT" && !sourceSeen &&
                (word == u"SELECT" || word == u"EXEC" || word == u"EXECUTE" || word == u"VALUES" ||
                 word == u"DEFAULT")) {
                sourceSeen = true;
                starts = false;
            }
            if (head == u"UPDATE" && !setSeen && word == u"SET") {
                setSeen = true;
                starts = false;
            }
            if (head == u"ALTER" || head == u"CREATE")
                starts = starts && word != u"SET";
            if (starts)
                return k;
        }
        if (word == u"CASE")
            ++cases;
        else if (word == u"END" && cases > 0)
            --cases;
        if (isPunct(text, t, u'('))
            ++depth;
        else if (isPunct(text, t, u')'))
            --depth;
    }
    return tokens.size();
}

QList<Range> splitStatements(const QString &text, const QList<Token> &all)
{
    const QList<Token> tokens = withoutComments(all);
    if (tokens.isEmpty())
        return {};
    const Range whole{tokens.first().start, tokens.last().end, tokens.first().line};
    static const QSet<QString> modules = {"PROC",     "PROCEDURE", "VIEW", "TRIGGER",
                                          "FUNCTION", "DEFAULT",   "RULE"};
    for (qsizetype k = 0; k + 1 < tokens.size(); ++k) {
        const QString word = upperWord(text, tokens.at(k));
        if ((word == u"CREATE" || word == u"ALTER") && modules.contains(upperWord(text, tokens.at(k + 1))))
            return {whole};
    }
    QList<Range> ranges;
    for (qsizetype k = 0; k < tokens.size();) {
        if (isPunct(text, tokens.at(k), u';')) {
            ++k;
            continue;
        }
        if (isFlowWord(text, tokens, k))
            return {whole};
        const qsizetype end = statementEnd(text, tokens, k);
        ranges << Range{tokens.at(k).start, tokens.at(end - 1).end, tokens.at(k).line};
        k = end;
    }
    if (ranges.size() <= 1)
        return {whole};
    return ranges;
}

QString firstWord(const QString &text, const QList<Token> &tokens)
{
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Comment)
            continue;
        return upperWord(text, t);
    }
    return {};
}

} // namespace Standin::Sql
