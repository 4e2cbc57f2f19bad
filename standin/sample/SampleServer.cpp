/*
 * Answers catalogue queries, system procedure calls and shell commands in the manner of SQL
 * Server, out of an in-memory SampleCatalog. A rule pairs a pattern for a statement text with a
 * function that reads the request's captures, looks the names up in the catalogue and builds a
 * Reply. The helpers in SampleRules turn statement templates into patterns, take literals and
 * dotted names apart and find objects as the login would see them. SampleServer::scenario()
 * registers the logins and databases, makes one ServerState and hands it both to the rules and to
 * the SampleEngine, which runs what no rule answers. The catalogue is only read here; what changes
 * while the server runs is kept in that state.
 */
#include "standin/sample/SampleServer.h"
#include "standin/sample/SampleTypes.h"

#include "standin/sample/SampleEngine.h"
#include "standin/sample/SamplePlans.h"
#include "standin/sample/SampleRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace Standin
{

namespace SampleRules
{

using Predicate = std::function<bool(const SampleObject &)>;

// A string literal's text inside a pattern: doubled quotes allowed.
const QString LiteralPattern = QStringLiteral("((?:[^']|'')*)");
const QString DbccCompleted = QStringLiteral(
    "DBCC execution completed. If DBCC printed error messages, contact your system administrator.");

// A whole string literal, 'text' or N'text': the N prefix and the text captured apart.
const QString QuotedLiteralPattern = QStringLiteral("(N?)'((?:[^']|'')*)'");

// A statement text as a pattern: its words as they stand, any white space between them,
// each "%s" a string literal's text captured (inside the template's own quotes) and each "%l"
// a whole literal, 'text' or N'text' (two captures: the N prefix and the text).
QString templatePattern(const QString &text)
{
    // The prefix (?is) ignores letter case and lets "." match line breaks. White space in the
    // template becomes \s*, so it is optional in the statement: "a  = '%s'" turns into
    // a\s*\=\s*N?\' followed by the literal's capture and the closing \'. Captures are numbered in
    // the order of the holes, one for a %s and two for a %l, and the rules rely on that count.
    QString pattern = QStringLiteral("(?is)\\s*");
    static const QRegularExpression holes(QStringLiteral("%[sl]"));
    qsizetype from = 0;
    // White space at the edge of a part gives an empty first or last word, which still adds its
    // \s*. So " and x" after a hole becomes \s*and\s*x, and the gap next to the hole stays
    // flexible.
    const auto words = [&pattern](const QString &part) {
        const QStringList list = part.split(QRegularExpression(QStringLiteral("\\s+")));
        for (qsizetype w = 0; w < list.size(); ++w) {
            if (w > 0)
                pattern += QStringLiteral("\\s*");
            pattern += QRegularExpression::escape(list.at(w));
        }
    };
    // The text between two holes is escaped as plain words, the hole itself becomes a capture, and
    // from moves behind it. What follows the last hole is added after the loop.
    for (QRegularExpressionMatchIterator it = holes.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch hole = it.next();
        words(text.mid(from, hole.capturedStart() - from));
        if (hole.captured() == QLatin1String("%s")) {
            // A literal that the program sends with the N prefix when it holds a name outside
            // the code page.
            if (pattern.endsWith(QLatin1String("\\'")))
                pattern.insert(pattern.size() - 2, QStringLiteral("N?"));
            // By now an opening quote in the template stands escaped as \' at the end of the
            // pattern, which is why the optional N goes in two characters before the end. It is
            // not captured, so a rule with %s cannot tell 'x' from N'x'; a rule that needs to know
            // uses %l.
            pattern += LiteralPattern;
        } else {
            pattern += QuotedLiteralPattern;
        }
        from = hole.capturedEnd();
    }
    words(text.mid(from));
    return pattern + QStringLiteral("\\s*");
}

QString unquote(QString literal)
{
    // The replacement is not scanned again, so each doubled quote yields exactly one: four quotes
    // in a row become two. Calling this twice on the same text would therefore change a name that
    // really holds two quotes together.
    return literal.replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A literal's text (its quotes still doubled) as the server reads it: without the N prefix
// the text is taken in the server's 8-bit code page, where a character outside it becomes "?".
QString codePageText(const QString &prefix, const QString &body)
{
    // Doubled quotes pass through, so the caller still has to run unquote() on the result or hand
    // it to objectId(), which does that itself.
    return prefix.isEmpty() ? Tsql::codePageText(body) : body;
}

QString bracket(QString name)
{
    // Only the closing bracket needs doubling inside a bracketed name: a]b becomes [a]]b], while
    // an opening bracket stays as it is. splitObjectName() reads the result back to the same name.
    return u'[' + name.replace(u']', QStringLiteral("]]")) + u']';
}

Column resultColumn(const SampleDatabase &db, const SampleColumn &c)
{
    // A column's type may be the name of a domain (a user-defined type). The base type, length,
    // precision and scale then come from the domain, while the name and nullability stay the
    // column's own. The lookup goes one step deep: a domain's type is taken as a server type.
    QString typeName = c.type;
    int length = c.length, precision = c.precision, scale = c.scale;
    if (const SampleDomain *d = db.domain(c.type)) {
        typeName = d->type;
        length = d->length;
        precision = d->precision;
        scale = d->scale;
    }
    // VarChar is the starting value and holds if sqlTypeFromName() sets nothing for the name.
    SqlType type = SqlType::VarChar;
    sqlTypeFromName(typeName, &type);
    // Decimal and numeric are described by precision and scale, and the remaining types by length,
    // so the column is built in one of two ways.
    Column column = type == SqlType::Decimal || type == SqlType::Numeric
                        ? Column::decimal(c.name, precision, scale, type)
                        : Column(c.name, type, length);
    column.nullable = c.nullable;
    return column;
}

QString literalAt(const Request &request, int at)
{
    // The index at is that of the N prefix and at + 1 that of the text, the pair of captures that
    // one %l hole or one QuotedLiteralPattern yields. The code page step looks at the prefix, so
    // both are needed even when the prefix is empty.
    return unquote(codePageText(request.captures.value(at), request.captures.value(at + 1)));
}

bool visible(const SampleObject &o, ServerVersion version)
{
    // Objects marked sql2000Only are hidden from a 7.0 server alone. Lookups that bypass
    // ownedObject() and tableByName() have to make this test themselves, as the object lists below
    // do.
    return !(o.sql2000Only && version == ServerVersion::Sql70);
}

const SampleDatabase *currentDatabase(const CatalogPtr &catalog, const Request &request)
{
    // The result can be null, so callers test it before use. The list rules below then answer with
    // their columns and no rows instead of an error.
    return catalog->database(request.database);
}

Columns logSpaceColumns()
{
    return {Column(QStringLiteral("Database Name"), SqlType::NVarChar, 128),
            Column(QStringLiteral("Log Size (MB)"), SqlType::Real),
            Column(QStringLiteral("Log Space Used (%)"), SqlType::Real),
            Column(QStringLiteral("Status"), SqlType::Int)};
}

Columns nameOwnerColumns()
{
    return {Column(QStringLiteral("name"), SqlType::NVarChar, 128),
            Column(QStringLiteral("owner"), SqlType::NVarChar, 128)};
}

Reply noSuchDatabase(const QString &name, const QString &procedure)
{
    return Reply().error(
        15010,
        QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.")
            .arg(name),
        16, 1, 1, procedure);
}

Reply cannotAnswer(const QString &what)
{
    // Meant for a statement that a rule has matched but cannot work out in full. The client gets
    // an error that names the part, which it can tell apart from a list that is merely empty.
    return Reply().error(50000, QStringLiteral("The sample server cannot answer: %1").arg(what), 16);
}

// The parts of a dotted name as OBJECT_ID reads it: [database.][owner.]name, each part bare, in
// brackets with "]]" for "]" or in double quotes with """" for """. A bracketed or quoted part
// keeps its blanks; the blanks around a bare part or a bracket are not part of the name.
QStringList splitObjectName(const QString &text)
{
    // The variable part holds what is settled of the current part, and bare the characters outside
    // brackets and quotes that still need trimming. For db..[my table] the result is "db", "" and
    // "my table"; the empty middle part stands for an owner left out. An empty text gives one
    // empty part, so the list is never empty.
    QStringList parts;
    QString part, bare;
    const auto endBare = [&part, &bare] {
        part += bare.trimmed();
        bare.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            // Blanks before the opening bracket are still in bare. They are trimmed away here,
            // before the bracketed text is added untrimmed.
            endBare();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // A doubled closing character stands for itself: the first is skipped and the second
            // added, so [a]]b] gives a]b. Dots in here are ordinary characters. Without a closing
            // character the part runs to the end of the text.
            for (++i; i < text.size(); ++i) {
                if (text.at(i) == close) {
                    if (i + 1 < text.size() && text.at(i + 1) == close)
                        ++i;
                    else
                        break;
                }
                part += text.at(i);
            }
        } else if (c == QLatin1Char('.')) {
            endBare();
            parts << part;
            part.clear();
        } else {
            bare += c;
        }
    }
    endBare();
    return parts << part;
}

// OBJECT_ID of a name in the current database; an object without owner is looked for under
// the login's user, then under dbo.
const SampleObject *objectId(const CatalogPtr &catalog, const Request &request, const QString &literal)
{
    // The literal comes in with its quotes still doubled. They are undone before the split, since
    // the split knows only brackets, double quotes and dots.
    QStringList parts = splitObjectName(unquote(literal));
    if (parts.size() > 3)
        return nullptr;
    // Taking the database off the front leaves owner and name, so the size test below serves
    // two-part and three-part names alike. For "db..t" the owner is then an empty string, which
    // ownedObject() treats as not given.
    const SampleDatabase *db =
        parts.size() == 3 ? catalog->database(parts.takeFirst()) : currentDatabase(catalog, request);
    if (!db)
        return nullptr;
    return ownedObject(db, request, parts.size() == 2 ? parts.first() : QString(), parts.last());
}

const SampleObject *ownedObject(const SampleDatabase *db, const Request &request, const QString &owner,
                                const QString &name)
{
    if (!db)
        return nullptr;
    // With an owner given, that owner's object is the only candidate. Without one, an object of
    // the login's own user hides an object of the same name that belongs to dbo.
    const SampleObject *found = nullptr;
    if (!owner.isEmpty()) {
        found = db->object(owner, name);
    } else {
        if (const SampleUser *user = db->userOfLogin(request.login))
            found = db->object(user->name, name);
        if (!found)
            found = db->object(QStringLiteral("dbo"), name);
    }
    // The version test applies to the one object found above; the search does not go on after it.
    return found && visible(*found, request.version) ? found : nullptr;
}

// LIKE with %, _ and [...] as the server reads them, letter case ignored.
QRegularExpression likePattern(const QString &like)
{
    // Builds a regular expression piece by piece, so a_[0-9]% becomes a.[0-9].* and has to match
    // the whole name because of the anchoring at the end. Characters without a meaning in LIKE are
    // escaped, which keeps a dot or a plus sign in a name literal.
    QString rx;
    for (qsizetype i = 0; i < like.size(); ++i) {
        const QChar c = like.at(i);
        if (c == QLatin1Char('%')) {
            rx += QStringLiteral(".*");
        } else if (c == QLatin1Char('_')) {
            rx += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            // The search starts two places on, so a "]" directly after the "[" counts as a member
            // of the set and not as its end.
            const qsizetype end = like.indexOf(QLatin1Char(']'), i + 2);
            // A "[" that is not closed makes the whole pattern match nothing: (?!) is a condition
            // that fails at each position.
            if (end < 0)
                return QRegularExpression(QStringLiteral("(?!)"));
            QString set = like.mid(i + 1, end - i - 1);
            const bool negated = set.startsWith(QLatin1Char('^'));
            if (negated)
                set.remove(0, 1);
            // The leading ^ is put back by hand because the members are escaped one by one. A "-"
            // goes in unescaped so that it still forms a range: [^a-c] stays [^a-c].
            rx += QLatin1Char('[') + (negated ? QStringLiteral("^") : QString());
            for (const QChar s : set)
                rx += s == QLatin1Char('-') ? QString(s) : QRegularExpression::escape(QString(s));
            rx += QLatin1Char(']');
            // The loop's own increment then steps past the closing bracket.
            i = end;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), NoCase);
}

QStringList shellWords(const QString &command)
{
    // Splits a command line in the way of the Microsoft C runtime: blanks separate words, double
    // quotes keep blanks inside a word, and backslashes are special only in front of a double
    // quote.
    QStringList words;
    QString word;
    bool quoted = false;
    // Set once a word has begun even if it has no characters yet, so that "" counts as an empty
    // word while a run of blanks adds none.
    bool any = false;
    qsizetype i = 0;
    while (i < command.size()) {
        const QChar c = command.at(i);
        if (c == QLatin1Char('\\')) {
            // A run of n backslashes is read as a whole because its meaning depends on what
            // follows. Before a double quote each pair gives one backslash, and an odd one left
            // over makes the quote an ordinary character: \" gives a quote, and \\" gives one
            // backslash and then a quote that opens or closes. Elsewhere, as in C:\data\x, they
            // stand as written.
            qsizetype n = 0;
            while (i < command.size() && command.at(i) == QLatin1Char('\\')) {
                ++n;
                ++i;
            }
            const bool beforeQuote = i < command.size() && command.at(i) == QLatin1Char('"');
            word += QString(beforeQuote ? n / 2 : n, QLatin1Char('\\'));
            // With an even count the quote is left where it is, and the next turn of the loop
            // takes it as an opening or closing one.
            if (beforeQuote && n % 2 == 1) {
                word += QLatin1Char('"');
                ++i;
            }
            any = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
            ++i;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
            ++i;
        } else {
            word += c;
            ++i;
        }
    }
    // The last word has no blank behind it to end it, so it is added here.
    if (any || !word.isEmpty())
        words << word;
    return words;
}

ServerState makeServerState(const CatalogPtr &catalog)
{
    // The three values have to stand in the order in which ServerState takes them: security,
    // store, monitor.
    return {makeSecurityState(catalog), newDatabaseStore(), makeMonitorState()};
}

} // namespace SampleRules

namespace
{

using namespace SampleRules;

// Splits at a keyword ("and", "or") outside parentheses and string literals.
QStringList splitTopLevel(const QString &text, const QString &keyword)
{
    // The white space on both sides belongs to the separator, so names that merely contain the
    // keyword, such as "band" or "order", do not split the text.
    const QRegularExpression separator(QStringLiteral("\\s+%1\\s+").arg(keyword), NoCase);
    QStringList parts;
    // A part begins at start, and depth counts the open parentheses. Parentheses inside a literal
    // are not counted. A doubled quote flips quoted twice and so leaves it as it was. For "(a or
    // b) or c" only the second "or" splits, giving "(a or b)" and "c".
    int depth = 0;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c.isSpace()) {
            // The match is tied to position i, the first white space of a gap. Without the anchor
            // it would find a keyword further on, perhaps within parentheses.
            const auto m = separator.match(text, i, QRegularExpression::NormalMatch,
                                           QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                parts << text.mid(start, i - start);
                start = m.capturedEnd();
                // One less than the start of the next part, because the loop adds one before it
                // reads again.
                i = start - 1;
            }
        }
    }
    // A text without the keyword comes back whole, so the list holds at least one part.
    parts << text.mid(start);
    return parts;
}

// True when the text is one parenthesised group from its first to its last character.
bool enclosed(const QString &text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return false;
    // Starting and ending with a parenthesis is not enough: in "(a) or (b)" the depth falls to 0
    // at the first ")" with text still to come, so the answer is false. The decrement is part of
    // the last condition and runs only for a ")" outside a literal.
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('('))
            ++depth;
        else if (!quoted && c == QLatin1Char(')') && --depth == 0 && i + 1 < text.size())
            return false;
    }
    return true;
}

bool compareNumbers(qint64 left, const QString &op, qint64 right)
{
    // The operators come from the number pattern in parseAtom(), which admits seven spellings. Six
    // are tested by name and the final return stands for ">=", so an operator added to the pattern
    // needs a test of its own here.
    if (op == QLatin1String("="))
        return left == right;
    if (op == QLatin1String("<>") || op == QLatin1String("!="))
        return left != right;
    if (op == QLatin1String("<"))
        return left < right;
    if (op == QLatin1String(">"))
        return left > right;
    if (op == QLatin1String("<="))
        return left <= right;
    return left >= right;
}

// Declared ahead because the three parsers call each other: parseOr() splits at "or", parseAnd()
// each piece at "and", and parseAtom() goes back to parseOr() for a group in parentheses. That
// makes "and" bind tighter: "a or b and c" is read as a, or else b with c. On failure they return
// false, leave out alone and put the condition they could not read into bad.
bool parseOr(const QString &text, Predicate *out, QString *bad);

// One condition on sysobjects o joined with sysusers u.
bool parseAtom(const QString &term, Predicate *out, QString *bad)
{
    // Removing the blanks matters twice: enclosed() looks at the first and last characters, and
    // the patterns below are checked against the full length.
    const QString t = term.trimmed();
    // One pair of parentheses is taken off for each call, so nested pairs are undone by the
    // recursion.
    if (enclosed(t))
        return parseOr(t.mid(1, t.size() - 2), out, bad);
    // The patterns are static and so are built once, at the first condition parsed, and then
    // shared by later requests.
    static const QRegularExpression type(QStringLiteral("o\\.(x?type)\\s*=\\s*'([^']*)'"), NoCase);
    static const QRegularExpression join(QStringLiteral("(o\\.uid\\s*=\\s*u\\.uid|u\\.uid\\s*=\\s*o\\.uid)"),
                                         NoCase);
    static const QRegularExpression number(
        QStringLiteral("o\\.(status|parent_obj|id)\\s*(<>|!=|<=|>=|=|<|>)\\s*(-?\\d+)"), NoCase);
    static const QRegularExpression like(
        QStringLiteral("o\\.name\\s+(not\\s+)?like\\s+'%1'").arg(LiteralPattern), NoCase);
    static const QRegularExpression name(QStringLiteral("o\\.name\\s*=\\s*'%1'").arg(LiteralPattern), NoCase);
    // The anchor fixes only the start of the match. Each use also compares the matched length with
    // the whole condition, so "o.id = 5 + 1" is refused and not taken as "o.id = 5".
    const auto whole = [&t](const QRegularExpression &rx) {
        return rx.match(t, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    };
    if (auto m = whole(type); m.hasMatch() && m.capturedLength() == t.size()) {
        // The capture is either "xtype", with five letters, or "type", with four, so its length
        // tells which of the two codes to compare.
        const bool x = m.captured(1).size() == 5;
        // Blanks around the code do not count, so 'U ' finds the same objects as 'U'.
        const QString code = m.captured(2).trimmed();
        *out = [x, code](const SampleObject &o) {
            return (x ? o.xtype : o.type()).compare(code, Qt::CaseInsensitive) == 0;
        };
        return true;
    }
    // The join condition is true for each object here, because objectListRule() itself checks that
    // the object's owner is a user of the database.
    if (auto m = whole(join); m.hasMatch() && m.capturedLength() == t.size()) {
        *out = [](const SampleObject &) { return true; };
        return true;
    }
    if (auto m = whole(number); m.hasMatch() && m.capturedLength() == t.size()) {
        // Lower case allows the plain comparisons below, as the pattern accepts the column in any
        // letter case.
        const QString column = m.captured(1).toLower();
        const QString op = m.captured(2);
        const qint64 value = m.captured(3).toLongLong();
        *out = [column, op, value](const SampleObject &o) {
            // The pattern admits three columns, so what is neither status nor id is parent_obj.
            const qint64 left = column == QLatin1String("status") ? o.status
                                : column == QLatin1String("id")   ? o.id
                                                                  : o.parentId;
            return compareNumbers(left, op, value);
        };
        return true;
    }
    if (auto m = whole(like); m.hasMatch() && m.capturedLength() == t.size()) {
        const bool negated = !m.captured(1).isEmpty();
        // The pattern is built once for the condition and then used on each object in turn.
        const QRegularExpression pattern = likePattern(unquote(m.captured(2)));
        *out = [negated, pattern](const SampleObject &o) {
            // Comparing with negated turns the result round for "not like": a name that matches
            // gives true != true, which is false.
            return pattern.match(o.name).hasMatch() != negated;
        };
        return true;
    }
    if (auto m = whole(name); m.hasMatch() && m.capturedLength() == t.size()) {
        const QString value = unquote(m.captured(1));
        *out = [value](const SampleObject &o) { return o.name.compare(value, Qt::CaseInsensitive) == 0; };
        return true;
    }
    *bad = t;
    // The rule shows the trimmed condition in bad to the client through cannotAnswer().
    return false;
}

bool parseAnd(const QString &text, Predicate *out, QString *bad)
{
    // The conditions are collected first and copied into the predicate, which therefore outlives
    // this call. It stops at the first condition that fails.
    QList<Predicate> all;
    for (const QString &part : splitTopLevel(text, QStringLiteral("and"))) {
        Predicate p;
        if (!parseAtom(part, &p, bad))
            return false;
        all << p;
    }
    *out = [all](const SampleObject &o) {
        return std::all_of(all.begin(), all.end(), [&o](const Predicate &p) { return p(o); });
    };
    return true;
}

bool parseOr(const QString &text, Predicate *out, QString *bad)
{
    QList<Predicate> any;
    for (const QString &part : splitTopLevel(text, QStringLiteral("or"))) {
        Predicate p;
        if (!parseAnd(part, &p, bad))
            return false;
        any << p;
    }
    *out = [any](const SampleObject &o) {
        return std::any_of(any.begin(), any.end(), [&o](const Predicate &p) { return p(o); });
    };
    return true;
}

Rule objectListRule(const CatalogPtr &catalog)
{
    // Capture 1 is the text of the where clause and capture 2 the order by, if there is one. The
    // where text is taken lazily (.*?) so that a closing "order by name" goes to capture 2 and not
    // into the conditions.
    return Rule::regex(
               QStringLiteral("(?is)\\s*select\\s+o\\.name\\s+as\\s+name\\s*,\\s*u\\.name\\s+as\\s+owner\\s+"
                              "from\\s+sysobjects\\s+o(?:\\s*\\(nolock\\))?\\s*,\\s*"
                              "sysusers\\s+u(?:\\s*\\(nolock\\))?\\s+where\\s+(.*?)"
                              "(\\s+order\\s+by\\s+(?:o\\.)?name)?\\s*"))
        .respond([catalog](const Request &request) {
            Predicate predicate;
            QString bad;
            if (!parseOr(request.captures.value(1), &predicate, &bad))
                return cannotAnswer(bad);
            const SampleDatabase *db = currentDatabase(catalog, request);
            // These pointers lead into the catalogue's own list, which the captured catalog keeps
            // in place while the request is answered.
            QList<const SampleObject *> found;
            if (db) {
                for (const SampleObject &o : db->objects) {
                    // The owner test plays the part of the join with sysusers: an object whose
                    // owner is not a user of the database is left out.
                    if (visible(o, request.version) && db->userByName(o.owner) && predicate(o))
                        found << &o;
                }
            }
            if (!request.captures.value(2).isEmpty()) {
                // Without an order by the objects stay in the order of the catalogue. The stable
                // sort also keeps that order between names that differ only in letter case.
                std::stable_sort(found.begin(), found.end(),
                                 [](const SampleObject *a, const SampleObject *b) {
                                     return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
                                 });
            }
            Rows rows;
            for (const SampleObject *o : found)
                rows << Row{o->name, o->owner};
            return Reply().resultSet(nameOwnerColumns(), rows);
        });
}

Rule triggerListRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select s1.name as name ,(select u.name from sysusers u where u.uid=s1.uid) as owner "
                   "from sysobjects s1 left join sysobjects s2 on s1.parent_obj = s2.id "
                   "where s1.type = 'TR' and s2.id = OBJECT_ID(%l)")))
        .respond([catalog](const Request &request) {
            // Captures 1 and 2 are the N prefix and the text of the table's name. An unknown table
            // is not an error: the reply has the usual columns and no rows.
            Rows rows;
            if (const SampleObject *table = objectId(
                    catalog, request, codePageText(request.captures.value(1), request.captures.value(2)))) {
                for (const SampleObject &o : currentDatabase(catalog, request)->objects) {
                    if (o.parentId == table->id && o.xtype == QLatin1String("TR"))
                        rows << Row{o.name, o.owner};
                }
            }
            return Reply().resultSet(nameOwnerColumns(), rows);
        });
}

Rule indexListRule(const CatalogPtr &catalog, bool withStatistics)
{
    // One template serves two statements. The shorter one lists statistics too and marks them in
    // isstat; the longer one adds conditions that leave them out. rulesOf() registers both forms.
    QString text = QStringLiteral("select si.name as name, case when ((si.status & 32) > 0) or ((si.status & "
                                  "8388608) > 0) then 1 else 0 "
                                  "end as isstat from sysindexes si left join sysobjects so on so.id = si.id "
                                  "where si.indid > 0 and si.indid < 255 and so.id = OBJECT_ID(%l)");
    if (!withStatistics)
        text += QStringLiteral(" and((si.status & 8388608)=0) and ((si.status & 32) = 0)");
    return Rule::regex(templatePattern(text)).respond([catalog, withStatistics](const Request &request) {
        Rows rows;
        if (const SampleObject *table = objectId(
                catalog, request, codePageText(request.captures.value(1), request.captures.value(2)))) {
            for (const SampleIndex &index : table->indexes) {
                // The two flags stand for the two status bits that the statement tests, and one of
                // them is enough to count as statistics. In the form without statistics the column
                // isstat is therefore 0 in each row.
                const bool isStat = index.status & (SampleIndex::Hypothetical | SampleIndex::AutoStatistics);
                if (withStatistics || !isStat)
                    rows << Row{index.name, isStat ? 1 : 0};
            }
        }
        return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                  Column(QStringLiteral("isstat"), SqlType::Int)},
                                 rows);
    });
}

Rule domainListRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select DOMAIN_NAME as name, DOMAIN_SCHEMA as owner from INFORMATION_SCHEMA.DOMAINS")))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleDatabase *db = currentDatabase(catalog, request)) {
                for (const SampleDomain &d : db->domains)
                    rows << Row{d.name, d.owner};
            }
            return Reply().resultSet(nameOwnerColumns(), rows);
        });
}

Rule productVersionRule()
{
    return Rule::regex(
               QStringLiteral("(?is)\\s*(?:exec(?:ute)?\\s+)?(?:master\\.dbo\\.|master\\.\\.)?xp_msver\\s+"
                              "'?ProductVersion'?\\s*"))
        .respond([](const Request &request) {
            // This Scenario is never served. It is made only because versionString() gives the
            // version text that belongs to its version.
            Scenario server;
            server.version = request.version;
            const int internal = request.version == ServerVersion::Sql70 ? 458752 : 524288;
            return Reply().resultSet(
                {Column(QStringLiteral("Index"), SqlType::SmallInt),
                 Column(QStringLiteral("Name"), SqlType::NVarChar, 128),
                 Column(QStringLiteral("Internal_Value"), SqlType::Int),
                 Column(QStringLiteral("Character_Value"), SqlType::NVarChar, 255)},
                {Row{2, QStringLiteral("ProductVersion"), internal, server.versionString()}});
        });
}

// A database's "ANSI nulls" and "quoted identifier" settings. The databases outside the sample's
// catalogue (master, tempdb, model, msdb and those made while the server runs) keep a new
// database's settings: both off.
Rule databaseOptionRule(const CatalogPtr &catalog, const StorePtr &store)
{
    // The quoted literal pattern goes in at both places marked %1 and brings two captures each
    // time: 1 and 2 for the database, 3 and 4 for the option.
    return Rule::regex(QStringLiteral("(?is)\\s*(?:exec(?:ute)?\\s+)?(?:master\\.dbo\\.)?sp_dboption\\s+"
                                      "@dbname\\s*=\\s*%1\\s*,\\s*@optname\\s*=\\s*%1\\s*")
                           .arg(QuotedLiteralPattern))
        .respond([catalog, store](const Request &request) {
            const QString dbName =
                unquote(codePageText(request.captures.value(1), request.captures.value(2)));
            const QString option =
                unquote(codePageText(request.captures.value(3), request.captures.value(4)));
            // A database of the catalogue answers from its own options and reports through known
            // whether it has the one asked for. Other databases are looked up in the store, which
            // holds those made at run time as well.
            const SampleDatabase *db = catalog->database(dbName);
            bool known = false;
            bool on = false;
            if (db) {
                on = db->option(option, &known);
            } else {
                // The store is shared with the database rules, the storage rules and the engine,
                // so it is read under its mutex. The lock lasts to the end of this branch.
                std::lock_guard lock(store->mutex);
                if (!store->database(dbName))
                    return noSuchDatabase(dbName, QStringLiteral("sp_dboption"));
                // Only these two options are known for such a database. The variable on stays
                // false, so they are reported as OFF.
                for (const char *name : {"ANSI nulls", "quoted identifier"})
                    known = known || option.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
                if (!known)
                    return cannotAnswer(
                        QStringLiteral("the option '%1' of a database outside the sample's").arg(option));
            }
            // Only a database of the catalogue gets here with an unknown option, since the other
            // branch has already returned.
            if (!known) {
                return Reply().error(
                    15011,
                    QStringLiteral("Database option '%1' does not exist. Specify a valid option name.")
                        .arg(option),
                    16, 1, 1, QStringLiteral("sp_dboption"));
            }
            // The option comes back in the client's own spelling, not in that of the catalogue.
            return Reply().resultSet({Column(QStringLiteral("OptionName"), SqlType::VarChar, 35),
                                      Column(QStringLiteral("CurrentSetting"), SqlType::VarChar, 3)},
                                     {Row{option, on ? QStringLiteral("ON") : QStringLiteral("OFF")}});
        });
}

// The foreign-key neighbourhood of a table, as the relation diagram reads it.
Columns oneColumn(const char *name)
{
    return {Column(QString::fromLatin1(name), SqlType::NVarChar, 128)};
}

const SampleObject *tableByName(const CatalogPtr &catalog, const Request &request, const QString &owner,
                                const QString &name)
{
    // Unlike objectId() this takes owner and name apart, both with their quotes still doubled, and
    // does not fall back to dbo: the owner has to fit. Views and other kinds of object give null
    // as well.
    const SampleDatabase *db = currentDatabase(catalog, request);
    const SampleObject *table = db ? db->object(unquote(owner), unquote(name)) : nullptr;
    return table && table->xtype == QLatin1String("U") && visible(*table, request.version) ? table : nullptr;
}

// The constraints of a table (or those that point at it), in the order of their ids.
QList<const SampleObject *> constraintsOf(const SampleDatabase &db, const QStringList &xtypes,
                                          const std::function<bool(const SampleObject &)> &belongs)
{
    // Nothing is sorted here, so the order of ids rests on db.objects being kept in that order.
    // The result points into that list and is valid as long as the database is.
    QList<const SampleObject *> found;
    for (const SampleObject &o : db.objects) {
        if (xtypes.contains(o.xtype) && belongs(o))
            found << &o;
    }
    return found;
}

Rule keyColumnsRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select distinct cu.COLUMN_NAME as name from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu "
                   "left join INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc on cu.CONSTRAINT_NAME = "
                   "tc.CONSTRAINT_NAME where tc.TABLE_NAME = '%s' and tc.TABLE_SCHEMA = '%s' and "
                   "(tc.CONSTRAINT_TYPE = 'PRIMARY KEY' or tc.CONSTRAINT_TYPE = 'FOREIGN KEY')")))
        .respond([catalog](const Request &request) {
            Rows rows;
            // Does the work of "select distinct", ignoring letter case. A column that is part of
            // both the primary key and a foreign key gives one row, at its first place and in its
            // first spelling.
            QStringList seen;
            // The template names the table before its schema, so the owner is capture 2 and the
            // name capture 1.
            if (const SampleObject *table =
                    tableByName(catalog, request, request.captures.value(2), request.captures.value(1))) {
                const auto keys =
                    constraintsOf(*currentDatabase(catalog, request), {"PK", "F"},
                                  [table](const SampleObject &o) { return o.parentId == table->id; });
                for (const SampleObject *key : keys) {
                    for (const QString &column : key->keyColumns) {
                        if (!seen.contains(column, Qt::CaseInsensitive)) {
                            seen << column;
                            rows << Row{column};
                        }
                    }
                }
            }
            return Reply().resultSet(oneColumn("name"), rows);
        });
}

Rule referencedTablesRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select object_name(constid) as idxname, object_name(rkeyid) as name,\r\n"
                   "(select name from sysusers where uid = OBJECTPROPERTY(rkeyid, 'OwnerId')) as owner\r\n"
                   "from sysreferences r (nolock)\r\nwhere fkeyid = object_id('%s')\r\n")))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleObject *table = objectId(catalog, request, request.captures.value(1))) {
                const SampleDatabase &db = *currentDatabase(catalog, request);
                // A foreign key is an object of its own: its parentId is the table that holds it
                // and its referencedId the table it points at. This rule starts from the holding
                // table.
                for (const SampleObject *fk : constraintsOf(
                         db, {"F"}, [table](const SampleObject &o) { return o.parentId == table->id; })) {
                    // Relies on referencedId being the id of an object in the same database.
                    const SampleObject *target = db.object(fk->referencedId);
                    rows << Row{fk->name, target->name, target->owner};
                }
            }
            return Reply().resultSet({Column(QStringLiteral("idxname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("owner"), SqlType::NVarChar, 128)},
                                     rows);
        });
}

Rule referencingTablesRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select OBJECT_NAME(constid) as idxname, OBJECT_NAME(fkeyid) as name,\r\n"
                   "(select name from sysusers where uid = OBJECTPROPERTY(fkeyid, 'OwnerId')) as owner "
                   "from sysreferences\r\nwhere rKeyid = object_id('%s')")))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleObject *table = objectId(catalog, request, request.captures.value(1))) {
                const SampleDatabase &db = *currentDatabase(catalog, request);
                // The opposite direction to referencedTablesRule(): the keys are chosen by the
                // table they point at, and the row names the table that holds them. A table that
                // refers to itself shows up in both lists.
                for (const SampleObject *fk : constraintsOf(
                         db, {"F"}, [table](const SampleObject &o) { return o.referencedId == table->id; })) {
                    // Relies on parentId being the id of an object in the same database.
                    const SampleObject *source = db.object(fk->parentId);
                    rows << Row{fk->name, source->name, source->owner};
                }
            }
            return Reply().resultSet({Column(QStringLiteral("idxname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("owner"), SqlType::NVarChar, 128)},
                                     rows);
        });
}

// The primary or unique key that a foreign key refers to.
Rule uniqueConstraintRule(const CatalogPtr &catalog)
{
    return Rule::regex(templatePattern(QStringLiteral(
                           "select UNIQUE_CONSTRAINT_NAME as name from "
                           "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS where CONSTRAINT_NAME = "
                           "'%s' AND CONSTRAINT_SCHEMA = '%s'")))
        .respond([catalog](const Request &request) {
            Rows rows;
            const SampleDatabase *db = currentDatabase(catalog, request);
            const SampleObject *fk =
                db ? db->object(unquote(request.captures.value(2)), unquote(request.captures.value(1)))
                   : nullptr;
            if (fk && fk->xtype == QLatin1String("F")) {
                // The key has to belong to the referenced table and have the same columns in the
                // same order. A foreign key to (a, b) thus finds a key on (a, b) but not one on
                // (b, a). If a primary and a unique key both fit, the first in the catalogue is
                // named.
                const auto keys = constraintsOf(*db, {"PK", "UQ"}, [fk](const SampleObject &o) {
                    return o.parentId == fk->referencedId && o.keyColumns == fk->referencedColumns;
                });
                if (!keys.isEmpty())
                    rows << Row{keys.first()->name};
            }
            return Reply().resultSet(oneColumn("name"), rows);
        });
}

Rule constraintColumnsRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select cu.COLUMN_NAME as fname from INFORMATION_SCHEMA.KEY_COLUMN_USAGE cu where "
                   "cu.TABLE_NAME = '%s' and cu.TABLE_SCHEMA='%s' and cu.CONSTRAINT_NAME = '%s' order by "
                   "cu.ORDINAL_POSITION")))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleObject *table =
                    tableByName(catalog, request, request.captures.value(2), request.captures.value(1))) {
                // Capture 3 is the constraint's name. It is unquoted here, while tableByName()
                // does this itself for the table and its owner.
                const QString name = unquote(request.captures.value(3));
                const auto keys = constraintsOf(*currentDatabase(catalog, request), {"PK", "UQ", "F"},
                                                [table, &name](const SampleObject &o) {
                                                    return o.parentId == table->id &&
                                                           o.name.compare(name, Qt::CaseInsensitive) == 0;
                                                });
                // The columns follow their order within the key, which stands for
                // ORDINAL_POSITION.
                for (const SampleObject *key : keys) {
                    for (const QString &column : key->keyColumns)
                        rows << Row{column};
                }
            }
            return Reply().resultSet(oneColumn("fname"), rows);
        });
}

// The object comparison's lists: every trigger with its table, every index (automatic
// statistics left out) with its table, each table with its owner.
Columns nameTableOwnerColumns()
{
    return {Column(QStringLiteral("name"), SqlType::NVarChar, 128),
            Column(QStringLiteral("tblname"), SqlType::NVarChar, 128),
            Column(QStringLiteral("owner"), SqlType::NVarChar, 128)};
}

Rule compareTriggerListRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select S1.name as name, S2.name as tblname, (select u.name from sysusers u where u.uid "
                   "= S2.uid) as owner FROM sysobjects S1 LEFT JOIN sysobjects S2 ON S1.parent_obj = S2.id "
                   "WHERE S1.type = 'TR' ORDER BY S2.name")))
        .respond([catalog](const Request &request) {
            // Each trigger is kept together with its table, because the sort and two of the three
            // columns need the table.
            QList<QPair<const SampleObject *, const SampleObject *>> found;
            if (const SampleDatabase *db = currentDatabase(catalog, request)) {
                for (const SampleObject &o : db->objects) {
                    // A trigger whose parent is not in the database has no table to be listed
                    // under and is left out below.
                    const SampleObject *table = db->object(o.parentId);
                    if (o.xtype == QLatin1String("TR") && table && visible(o, request.version))
                        found.append(qMakePair(&o, table));
                }
            }
            // The order is by table name, as the statement asks. Triggers of the same table keep
            // the order of the catalogue because the sort is stable.
            std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
                return a.second->name.compare(b.second->name, Qt::CaseInsensitive) < 0;
            });
            Rows rows;
            for (const auto &[trigger, table] : found)
                rows << Row{trigger->name, table->name, table->owner};
            return Reply().resultSet(nameTableOwnerColumns(), rows);
        });
}

Rule compareIndexListRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select si.name as name, so.name as tblname, (select u.name from sysusers u where u.uid = "
                   "so.uid) as owner from sysindexes si left join sysobjects so on so.id = si.id where "
                   "si.indid > 0 and si.indid < 255 and so.xtype <> 'S' and (si.status & 8388608) = 0 "
                   "order by si.name")))
        .respond([catalog](const Request &request) {
            QList<QPair<const SampleIndex *, const SampleObject *>> found;
            if (const SampleDatabase *db = currentDatabase(catalog, request)) {
                for (const SampleObject &o : db->objects) {
                    // System tables and objects that this server version does not have are passed
                    // over together with their indexes.
                    if (o.xtype == QLatin1String("S") || !visible(o, request.version))
                        continue;
                    for (const SampleIndex &index : o.indexes) {
                        // Only automatic statistics are left out. Hypothetical indexes stay in
                        // this list, whereas indexListRule() counts them as statistics.
                        if (!(index.status & SampleIndex::AutoStatistics))
                            found.append(qMakePair(&index, &o));
                    }
                }
            }
            std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
                return a.first->name.compare(b.first->name, Qt::CaseInsensitive) < 0;
            });
            Rows rows;
            for (const auto &[index, table] : found)
                rows << Row{index->name, table->name, table->owner};
            return Reply().resultSet(nameTableOwnerColumns(), rows);
        });
}

// The comparison's existence queries: a row with the name when the object is there.
Reply existsReply(bool exists, const QString &name)
{
    // An object that is missing still gives a result set with its column but without rows, so the
    // client tells the two cases apart by the row.
    return Reply().resultSet(oneColumn("name"), exists ? Rows{Row{name}} : Rows{});
}

Rule existsByOwnerRule(const CatalogPtr &catalog)
{
    // The captures are 1 the type, 2 the condition on parent_obj, 3 the one on status, 4 the name
    // and 5 the owner. The conditions in 2 and 3 may be absent, and the two literals come from the
    // same %1.
    return Rule::regex(
               QStringLiteral(
                   "(?is)\\s*select\\s+o\\.name(?:\\s+as\\s+name)?\\s+from\\s+sysobjects\\s+o\\s+where\\s+"
                   "o\\.type\\s*=\\s*'(\\w+)'(\\s+and\\s+o\\.parent_obj\\s*=\\s*0)?(\\s+and\\s+o\\."
                   "status\\s*>\\s*0)?\\s+and\\s+(?:o\\.)?name\\s*=\\s*'%1'\\s+and\\s+o\\.uid\\s*=\\s*"
                   "\\(\\s*select\\s+u\\.uid\\s+from\\s+sysusers\\s+u\\s+where\\s+u\\.name\\s*=\\s*'%1'"
                   "\\s*\\)\\s*")
                   .arg(LiteralPattern))
        .respond([catalog](const Request &request) {
            const QString name = unquote(request.captures.value(4));
            const SampleDatabase *db = currentDatabase(catalog, request);
            const SampleObject *o = db ? db->object(unquote(request.captures.value(5)), name) : nullptr;
            // An optional condition is checked only when its capture has text, that is, when the
            // statement contains it. Without "o.status > 0", for example, an object with status 0
            // counts as there.
            const bool exists = o && visible(*o, request.version) &&
                                o->type().compare(request.captures.value(1), Qt::CaseInsensitive) == 0 &&
                                (request.captures.value(2).isEmpty() || o->parentId == 0) &&
                                (request.captures.value(3).isEmpty() || o->status > 0);
            return existsReply(exists, name);
        });
}

Rule existsDomainRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select DOMAIN_NAME as name from INFORMATION_SCHEMA.DOMAINS where DOMAIN_NAME = '%s'")))
        .respond([catalog](const Request &request) {
            const QString name = unquote(request.captures.value(1));
            const SampleDatabase *db = currentDatabase(catalog, request);
            return existsReply(db && db->domain(name), name);
        });
}

Rule existsTriggerRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral("select name from sysobjects o where o.type='TR' and o.name "
                                              "= '%s' and parent_obj = object_id('%s')")))
        .respond([catalog](const Request &request) {
            const QString name = unquote(request.captures.value(1));
            bool exists = false;
            // The text of capture 2 goes in as it stands, since objectId() undoes the doubled
            // quotes itself. The trigger's own name is unquoted above.
            if (const SampleObject *table = objectId(catalog, request, request.captures.value(2))) {
                for (const SampleObject &o : currentDatabase(catalog, request)->objects) {
                    exists = exists || (o.parentId == table->id && o.xtype == QLatin1String("TR") &&
                                        o.name.compare(name, Qt::CaseInsensitive) == 0);
                }
            }
            return existsReply(exists, name);
        });
}

Rule existsIndexRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select si.name as name from sysindexes si left join sysobjects so on so.id = si.id "
                   "where si.indid > 0 and si.indid < 255 and so.xtype <> 'S' and si.name = '%s' and "
                   "si.id = object_id('%s')")))
        .respond([catalog](const Request &request) {
            const QString name = unquote(request.captures.value(1));
            bool exists = false;
            if (const SampleObject *table = objectId(catalog, request, request.captures.value(2))) {
                for (const SampleIndex &index : table->indexes)
                    exists = exists || index.name.compare(name, Qt::CaseInsensitive) == 0;
            }
            return existsReply(exists, name);
        });
}

Rule existsFunctionRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral("select name from dbo.sysobjects where id = object_id(N'%s') "
                                              "and xtype in (N'FN', N'IF', N'TF')")))
        .respond([catalog](const Request &request) {
            const SampleObject *o = objectId(catalog, request, request.captures.value(1));
            // The name may belong to a table or a procedure, so finding an object is not enough;
            // its xtype has to be one of the three the statement lists.
            const bool exists = o && QStringList({"FN", "IF", "TF"}).contains(o->xtype);
            // The name comes from the catalogue here, whereas the other existence rules give back
            // the one they were asked for.
            return existsReply(exists, o ? o->name : QString());
        });
}

// ---- the server's disks and its command shell

Rule fixedDrivesRule(const CatalogPtr &catalog)
{
    // The part (?:dbo)? between the two dots accepts both master.dbo.xp_fixeddrives and
    // master..xp_fixeddrives. The other extended procedures below are matched in the same way.
    return Rule::regex(QStringLiteral("(?is)\\s*(?:exec(?:ute)?\\s+)?master\\.(?:dbo)?\\.xp_fixeddrives\\s*"))
        .respond([catalog](const Request &) {
            Rows rows;
            for (const SampleDrive &d : catalog->disk.drives)
                rows << Row{d.letter, d.mbFree};
            return Reply().resultSet({Column(QStringLiteral("drive"), SqlType::Char, 1),
                                      Column(QStringLiteral("MB free"), SqlType::Int)},
                                     rows);
        });
}

// The folders below a folder down to a depth (0: all), as xp_dirtree lists them.
void dirTree(const SampleDisk &disk, const QString &folder, int depth, int level, Rows &rows)
{
    // A folder is listed directly before its own subfolders, and level tells the client how deep
    // it lies, starting from 1. With depth 2 the folders at level 1 are opened and those at level
    // 2 are listed but not opened.
    for (const QString &name : disk.subfolders(folder)) {
        rows << Row{name, level};
        if (depth == 0 || level < depth)
            dirTree(disk, folder + QLatin1Char('\\') + name, depth, level + 1, rows);
    }
}

Rule dirTreeRule(const CatalogPtr &catalog)
{
    return Rule::regex(QStringLiteral("(?is)\\s*(?:exec(?:ute)?\\s+)?master\\.(?:dbo)?\\.xp_dirtree\\s+N?'%1'"
                                      "\\s*(?:,\\s*(\\d+)\\s*)?")
                           .arg(LiteralPattern))
        .respond([catalog](const Request &request) {
            Rows rows;
            // A missing second argument leaves capture 2 empty, which toInt() turns into 0, and 0
            // lists the folders at all depths.
            dirTree(catalog->disk, unquote(request.captures.value(1)), request.captures.value(2).toInt(), 1,
                    rows);
            return Reply().resultSet({Column(QStringLiteral("subdirectory"), SqlType::NVarChar, 255),
                                      Column(QStringLiteral("depth"), SqlType::Int)},
                                     rows);
        });
}

// What a command run through xp_cmdshell prints and returns.
struct ShellRun {
    // One row of a single column for each line printed. The code is the value that the batch form
    // of xp_cmdshell selects, and it is 0 unless a command sets it.
    Rows lines;
    int code = 0;

    // Returning the object itself lets the lines be chained, as the commands below do.
    ShellRun &line(const QString &text)
    {
        lines << Row{text};
        return *this;
    }
    ShellRun &nullLine()
    {
        // A null value, which the client can tell from an empty line. The commands below end their
        // output with such a row.
        lines << Row{QVariant()};
        return *this;
    }
};

ShellRun runDir(const SampleDisk &disk, const QStringList &words)
{
    ShellRun run;
    // Further words, such as switches after the path, are not looked at. A command without a path
    // gives an empty string here and not an error.
    const QString path = words.value(1);
    QStringList names;
    // The ending \*.* is four characters long, so C:\data\*.* leaves the folder C:\data. Other
    // paths are taken as the name of one file.
    if (path.endsWith(QLatin1String("\\*.*"))) {
        const QString folder = path.left(path.size() - 4);
        if (!disk.hasFolder(folder)) {
            run.code = 1;
            return run.line(QStringLiteral("The system cannot find the path specified.")).nullLine();
        }
        names = disk.filesIn(folder);
    } else if (const SampleFile *file = disk.file(path)) {
        // Only the name behind the last backslash is printed. Without a backslash lastIndexOf()
        // gives -1, and adding 1 keeps the whole path.
        names << file->path.mid(file->path.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    // Reached for a file that does not exist and for a folder that exists but has no files. A
    // folder that does not exist has its own message above.
    if (names.isEmpty()) {
        run.code = 1;
        return run.line(QStringLiteral("File Not Found")).nullLine();
    }
    for (const QString &name : names)
        run.line(name);
    return run.nullLine();
}

// The bulk copy program as SQL Server 2000's bcp prints its work: the login, the table and
// the data file are checked, then the rows are counted off a thousand at a time.
ShellRun runBcp(const SampleCatalog &catalog, const QStringList &words)
{
    ShellRun run;
    // Writes the lines in which bcp reports an error and sets the exit code to 1. The checks below
    // return its result at once, so the first one that fails is the only one shown.
    const auto fail = [&run](const QString &state, int native, const QString &message) {
        run.code = 1;
        return run.line(QStringLiteral("SQLState = %1, NativeError = %2").arg(state).arg(native))
            .line(QStringLiteral("Error = ") + message)
            .nullLine();
    };
    // The words are the program, the table, the direction and the data file, with switches from
    // the fifth on. The value has to follow the letter directly: -Usa stores "sa" under U, while
    // in "-U sa" the value is empty and the separate word is passed over. With fewer words mid(4)
    // is empty, so this may run before the count is checked.
    QMap<QChar, QString> options;
    bool trusted = false;
    for (const QString &w : words.mid(4)) {
        if (w == QLatin1String("-T"))
            trusted = true;
        else if (w.size() >= 2 && w.startsWith(QLatin1Char('-')))
            options.insert(w.at(1), w.mid(2));
    }
    if (words.size() < 4 || words.at(2).compare(QLatin1String("in"), Qt::CaseInsensitive) != 0) {
        run.code = 1;
        return run
            .line(QStringLiteral("usage: bcp {dbtable | query} {in | out | queryout | format} datafile"))
            .nullLine();
    }
    if (!trusted) {
        const QString user = options.value(QLatin1Char('U'));
        // The user name is compared without regard to letter case, the password exactly. With -T
        // this check does not take place.
        const bool known =
            std::any_of(catalog.logins.begin(), catalog.logins.end(), [&](const SampleLogin &l) {
                return l.name.compare(user, Qt::CaseInsensitive) == 0 &&
                       l.password == options.value(QLatin1Char('P'));
            });
        if (!known) {
            return fail(
                QStringLiteral("28000"), 18456,
                QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]Login failed for user '%1'.")
                    .arg(user));
        }
    }
    // The table has to be given in three parts, as in db..t, where the empty owner stands for dbo.
    // The login's own user is not tried, unlike in ownedObject().
    const QStringList parts = splitObjectName(words.at(1));
    const SampleDatabase *db = parts.size() == 3 ? catalog.database(parts.at(0)) : nullptr;
    const SampleObject *table =
        db ? db->object(parts.at(1).isEmpty() ? QStringLiteral("dbo") : parts.at(1), parts.at(2)) : nullptr;
    if (!table || table->xtype != QLatin1String("U")) {
        return fail(QStringLiteral("S0002"), 208,
                    QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name '%1'.")
                        .arg(words.at(1)));
    }
    const SampleFile *file = catalog.disk.file(words.at(3));
    // A negative row count marks a file that cannot be read as bulk data, and it is reported like
    // a file that is missing.
    if (!file || file->rows < 0) {
        return fail(QStringLiteral("S1000"), 0,
                    QStringLiteral("[Microsoft][ODBC SQL Server Driver]Unable to open BCP host data-file"));
    }
    // The switches -F and -L give the first and last row, counted from 1, and the last is capped
    // at the size of the file. A file of 2500 rows with -F501 -L2000 gives 2000 - 501 + 1 = 1500
    // rows. A first row beyond the last gives 0 and not a negative count.
    const qint64 first = qMax<qint64>(1, options.value(QLatin1Char('F'), QStringLiteral("1")).toLongLong());
    const qint64 last = options.contains(QLatin1Char('L'))
                            ? qMin(file->rows, options.value(QLatin1Char('L')).toLongLong())
                            : file->rows;
    const qint64 copied = qMax<qint64>(0, last - first + 1);
    run.nullLine().line(QStringLiteral("Starting copy..."));
    // Only full thousands get a line. With 1500 rows there is one, for 1000, and the other 500
    // show up in the total alone.
    for (qint64 sent = 1000; sent <= copied; sent += 1000)
        run.line(QStringLiteral("1000 rows sent to SQL Server. Total sent: %1").arg(sent));
    // The time is worked out from the row count, not measured, so the output is the same on each
    // run. 1500 rows give 1500 / 100 + 10 = 25 ms and 60000.00 rows per second. The added 10 keeps
    // the divisor above 0 when nothing was copied.
    const qint64 ms = copied / 100 + 10;
    return run.nullLine()
        .line(QStringLiteral("%1 rows copied.").arg(copied))
        .line(QStringLiteral("Network packet size (bytes): 4096"))
        .line(QStringLiteral("Clock Time (ms.): total %1 Avg %2 (%3 rows per sec.)")
                  .arg(ms)
                  .arg(copied ? ms / copied : 0)
                  .arg(double(copied) * 1000.0 / double(ms), 0, 'f', 2))
        .nullLine();
}

ShellRun runCommand(const SampleCatalog &catalog, const QString &command)
{
    const QStringList words = shellWords(command);
    // Lower case is used only to find the program; the message for an unknown one repeats the word
    // as it was typed. An empty command has no first word and ends up there too.
    const QString program = words.value(0).toLower();
    if (program == QLatin1String("dir"))
        return runDir(catalog.disk, words);
    if (program == QLatin1String("bcp"))
        return runBcp(catalog, words);
    ShellRun run;
    run.code = 1;
    return run
        .line(
            QStringLiteral("'%1' is not recognized as an internal or external command,").arg(words.value(0)))
        .line(QStringLiteral("operable program or batch file."))
        .nullLine();
}

// Only a system administrator ("sa" here) may run the command shell.
Reply shellReply(const Request &request, const ShellRun &run, bool withCode)
{
    // The command has been run by the time this is called. That leaves nothing behind, because
    // commands only read the catalogue, and its output is dropped in favour of the error.
    if (request.login.compare(QLatin1String("sa"), Qt::CaseInsensitive) != 0) {
        return Reply().error(
            229,
            QStringLiteral("EXECUTE permission denied on object 'xp_cmdshell', database 'master', "
                           "owner 'dbo'."),
            14);
    }
    Reply reply;
    reply.resultSet({Column(QStringLiteral("output"), SqlType::NVarChar, 255)}, run.lines);
    // The return code follows as a second result set with an unnamed column, and only for a batch
    // that selects it.
    if (withCode)
        reply.resultSet({Column(QString(), SqlType::Int)}, {Row{run.code}});
    return reply;
}

// xp_cmdshell alone, and in the batch that also selects its return code. A data file that
// takes bcp a while has a rule of its own that waits before it answers.
RuleSet cmdShellRules(const CatalogPtr &catalog)
{
    RuleSet set;
    // Serves the rules with a delay, whose pattern covers both forms. Capture 1, the variable of
    // the batch form, is empty when xp_cmdshell is called alone, and this decides whether the
    // return code is sent.
    const auto answer = [catalog](const Request &request) {
        const QString command = unquote(request.captures.value(2));
        return shellReply(request, runCommand(*catalog, command), !request.captures.value(1).isEmpty());
    };
    for (const SampleFile &file : catalog->disk.files) {
        if (file.delayMs <= 0)
            continue;
        // The pattern is matched against the statement, where the command is still inside a string
        // literal. A quote in the path therefore has to be doubled first, and then the whole is
        // escaped. The copy is needed because replace() changes the string it is called on.
        const QString path =
            QRegularExpression::escape(QString(file.path).replace(QStringLiteral("'"), QStringLiteral("''")));
        // Added ahead of the two general rules below, which fit the same commands. The path has to
        // stand in double quotes after "in", and the closing .* takes in the select that ends the
        // batch form.
        set.add(Rule::regex(
                    QStringLiteral(
                        "(?is)\\s*(?:declare\\s+(@\\w+)\\s+int\\s+exec\\s+@\\w+\\s*=\\s*)?"
                        "master\\.(?:dbo)?\\.xp_cmdshell\\s+N?'(bcp\\s+.*?\\s+in\\s+\"%1\"(?:[^']|'')*)'.*")
                        .arg(path))
                    .delay(file.delayMs)
                    .respond(answer));
    }
    // The \1 demands that the variable declared is also the one that is assigned and selected.
    // Because it is a capture, the command is capture 2 here and capture 1 in the rule below.
    set.add(Rule::regex(QStringLiteral("(?is)\\s*declare\\s+(@\\w+)\\s+int\\s+exec(?:ute)?\\s+\\1\\s*=\\s*"
                                       "master\\.(?:dbo)?\\.xp_cmdshell\\s+N?'%1'\\s+select\\s+\\1\\s*")
                            .arg(LiteralPattern))
                .respond([catalog](const Request &request) {
                    return shellReply(request, runCommand(*catalog, unquote(request.captures.value(2))),
                                      true);
                }));
    set.add(Rule::regex(
                QStringLiteral("(?is)\\s*(?:exec(?:ute)?\\s+)?master\\.(?:dbo)?\\.xp_cmdshell\\s+N?'%1'\\s*")
                    .arg(LiteralPattern))
                .respond([catalog](const Request &request) {
                    return shellReply(request, runCommand(*catalog, unquote(request.captures.value(1))),
                                      false);
                }));
    return set;
}

// A table or view as a statement names it: "[owner].[name]" or "[name]".
const SampleObject *namedTable(const SampleDatabase *db, const Request &request, const QString &owner,
                               const QString &name)
{
    const SampleObject *found = ownedObject(db, request, owner, name);
    if (!found)
        return nullptr;
    // Names are shared between kinds of object, so a procedure or a constraint may be found. Only
    // user tables, system tables and views count as tables here.
    const QString &x = found->xtype;
    return x == QLatin1String("U") || x == QLatin1String("S") || x == QLatin1String("V") ? found : nullptr;
}

// The primary key of a table, as sp_pkeys lists it: one row per key column in key order.
Rule primaryKeyRule(const CatalogPtr &catalog)
{
    // The owner is optional. When it is missing its capture is empty, and ownedObject() then looks
    // under the login's user and after that under dbo.
    return Rule::regex(QStringLiteral("(?is)\\s*EXEC(?:UTE)?\\s+sp_pkeys\\s+@table_name\\s*=\\s*N?'%1'"
                                      "(?:\\s*,\\s*@table_owner\\s*=\\s*N?'%1')?\\s*")
                           .arg(LiteralPattern))
        .respond([catalog](const Request &request) {
            const SampleDatabase *db = currentDatabase(catalog, request);
            const QString name = unquote(request.captures.value(1));
            const QString owner = unquote(request.captures.value(2));
            Rows rows;
            if (const SampleObject *table = namedTable(db, request, owner, name)) {
                // The database is not null here, because namedTable() finds nothing without one.
                for (const SampleObject &o : db->objects) {
                    if (o.parentId != table->id || o.xtype != QLatin1String("PK"))
                        continue;
                    // KEY_SEQ counts from 1, hence i + 1. The values of the row have to keep the
                    // order of the columns declared below.
                    for (qsizetype i = 0; i < o.keyColumns.size(); ++i)
                        rows << Row{db->name,           table->owner, table->name,
                                    o.keyColumns.at(i), int(i + 1),   o.name};
                }
            }
            const auto sysname = [](const char *column) {
                return Column(QString::fromLatin1(column), SqlType::NVarChar, 128);
            };
            return Reply().resultSet({sysname("TABLE_QUALIFIER"), sysname("TABLE_OWNER"),
                                      sysname("TABLE_NAME"), sysname("COLUMN_NAME"),
                                      Column(QStringLiteral("KEY_SEQ"), SqlType::SmallInt),
                                      sysname("PK_NAME")},
                                     rows);
        });
}

} // namespace

namespace
{

// The rules of a server whose state its engine shares.
RuleSet rulesOf(const SampleRules::CatalogPtr &catalog, const SampleRules::ServerState &state)
{
    RuleSet set;
    // Both forms of the index list are registered, with and without statistics, as they answer two
    // different statements. The store given to databaseOptionRule() is the one that the database
    // and storage rules receive further down, so they speak of the same databases.
    set.add(productVersionRule())
        .add(databaseOptionRule(catalog, state.store))
        .add(objectListRule(catalog))
        .add(triggerListRule(catalog))
        .add(indexListRule(catalog, true))
        .add(indexListRule(catalog, false))
        .add(domainListRule(catalog))
        .add(keyColumnsRule(catalog))
        .add(referencedTablesRule(catalog))
        .add(referencingTablesRule(catalog))
        .add(uniqueConstraintRule(catalog))
        .add(constraintColumnsRule(catalog))
        .add(compareTriggerListRule(catalog))
        .add(compareIndexListRule(catalog))
        .add(existsByOwnerRule(catalog))
        .add(existsDomainRule(catalog))
        .add(existsTriggerRule(catalog))
        .add(existsIndexRule(catalog))
        .add(existsFunctionRule(catalog))
        .add(fixedDrivesRule(catalog))
        .add(dirTreeRule(catalog))
        .add(primaryKeyRule(catalog));
    set.append(cmdShellRules(catalog));
    set.append(SampleRules::objectTextRules(catalog));
    set.append(SampleRules::objectToolRules(catalog));
    set.append(SampleRules::securityRules(state.security));
    set.append(SampleRules::databaseRules(catalog, state.store, state.security));
    set.append(SampleRules::storageRules(catalog, state.store));
    set.append(SampleRules::monitorRules(catalog, state.monitor));
    set.append(SampleRules::scriptGenRules(catalog, state.security));
    set.append(SamplePlans::rules());
    return set;
}

// What no rule answers runs in the engine; a batch is compiled there before its statements run.
void useEngine(Scenario &s, std::shared_ptr<const SampleCatalog> catalog,
               const SampleRules::ServerState &state)
{
    // Both functions below hold the same engine, so a batch is compiled and run against one state.
    // It lives as long as the Scenario keeps either of them.
    auto engine = std::make_shared<SampleEngine>(std::move(catalog), state);
    s.fallback = [engine](const Request &request) { return engine->run(request); };
    s.compile = [engine](const Request &batch, const QList<BatchStatement> &statements) {
        return engine->compile(batch, statements);
    };
}

} // namespace

Scenario SampleServer::scenario(ServerVersion version)
{
    // The built-in catalogue is not owned by this pointer, so the deleter does nothing; the
    // default one would delete an object that was not made for it.
    return scenario(version, std::shared_ptr<const SampleCatalog>(&SampleCatalog::builtIn(),
                                                                  [](const SampleCatalog *) {}));
}

Scenario SampleServer::scenario(ServerVersion version, std::shared_ptr<const SampleCatalog> shared)
{
    // The catalogue must not be null. The reference is good for this call only, while the rules
    // and the engine keep their own shared pointers.
    const SampleCatalog &catalog = *shared;
    Scenario s;
    s.version = version;
    for (const SampleLogin &login : catalog.logins)
        s.login(login.name, login.password, login.defaultDatabase);
    // The system databases are not part of the catalogue's list and are added by name, so that a
    // client can connect to them or switch to them.
    for (const char *name : {"master", "tempdb", "model", "msdb"})
        s.database(QString::fromLatin1(name));
    for (const SampleDatabase &db : catalog.databases)
        s.database(db.name);
    // What no rule answers runs in the engine that holds the sample tables; its system tables
    // read the users, databases and processes as the rules leave them.
    const SampleRules::ServerState state = SampleRules::makeServerState(shared);
    // Rules and engine have to get the same state; with one each, a database made through a rule
    // would be unknown to the engine. The state is made afresh for each scenario, so servers built
    // from one catalogue do not share their changes.
    s.append(rulesOf(shared, state));
    useEngine(s, shared, state);
    return s;
}

} // namespace Standin
