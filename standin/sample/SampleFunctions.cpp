/*
 * Gives SQLite the server's operators, conversions, LIKE, built-in functions, sums and collations,
 * as functions whose names start with t_. SQLite's values do not carry the server's types, so a
 * call passes type codes beside its values; the callbacks decode both, compute with the shared
 * type code and return a value or an error text of a fixed form. functionError turns that text
 * back into the server's number, severity, state and message, so its pattern and engineMessage
 * must change together. What is read from constant arguments is cached per thread, while a running
 * sum lives in SQLite's aggregate memory. registerFunctions has to run on a connection before any
 * statement there uses these names.
 */
#include "standin/sample/SampleFunctions.h"

#include "standin/StandinWire.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <sqlite3.h>

namespace Standin::Tsql
{

namespace
{

// ---- values and errors between the engine and the functions ------------------------------

void fail(sqlite3_context *context, const Error &e)
{
    // SQLite passes on only a text, so the number, severity and state travel inside it. It copies
    // the text, so the local array may go afterwards.
    const QByteArray text = engineMessage(e).toUtf8();
    sqlite3_result_error(context, text.constData(), int(text.size()));
}

QString textOf(sqlite3_value *v)
{
    // The text is asked for before its size: the first call may convert the value to UTF-16, and
    // the size in bytes must be that of the converted form. Two bytes make one QChar.
    const void *p = sqlite3_value_text16(v);
    return p ? QString(reinterpret_cast<const QChar *>(p), sqlite3_value_bytes16(v) / 2) : QString();
}

QVariant valueOf(sqlite3_value *v)
{
    // An SQL NULL falls to the default and becomes an invalid QVariant, which stands for NULL in
    // the rest of the code.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return textOf(v);
    case SQLITE_BLOB: {
        const int size = sqlite3_value_bytes(v);
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), size);
    }
    default:
        return {};
    }
}

void setResult(sqlite3_context *context, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        sqlite3_result_int64(context, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_result_double(context, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take a copy, which it needs because the array ends with
        // this block.
        sqlite3_result_blob64(context, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    // Besides strings, this carries dates and exact numbers, which the functions here hand over as
    // text so that no digit is lost in a double.
    default: {
        const QString s = v.toString();
        sqlite3_result_text16(context, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    }
}

// A value as the engine keeps it (setResult, then valueOf).
QVariant stored(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Must stay in step with setResult and valueOf: runFunction relies on it to give the next
    // operator the same kind of value that a nested call would have received.
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return v;
    default:
        return v.toString();
    }
}

void deliver(sqlite3_context *context, const Result<QVariant> &r)
{
    if (const Error *e = std::get_if<Error>(&r))
        fail(context, *e);
    else
        setResult(context, std::get<QVariant>(r));
}

// Runs a function's body so that no exception leaves it.
template <typename Body> void guarded(sqlite3_context *context, Body &&body) noexcept
{
    // SQLite is C code, and an exception must not pass through its frames. bad_alloc comes first
    // because it is itself a std::exception and has an SQLite error of its own.
    try {
        body();
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "Unexpected failure in an engine function", -1);
    }
}

// What the functions read from their constant arguments (type codes, LIKE patterns, which
// function t_call calls) is kept by each connection's thread, by the argument's text, not with
// the statement (sqlite3_set_auxdata): the engine searches what a statement keeps in a list on
// every call, so that each call in a statement with many calls would take longer the longer the
// statement. At most Kept values are kept of each kind (the types the codes name are fewer).
constexpr qsizetype Kept = 4096;

// The reference points into the cache and holds until the next insertion, which may move or clear
// the entries. Callers copy what they need or finish with it before they look up anything else.
template <typename T> T &kept(QHash<QString, T> &cache, const QString &key, const std::function<T()> &make)
{
    const auto found = cache.find(key);
    if (found != cache.end())
        return *found;
    // The whole cache goes at once: with 4096 entries held, the next new key empties it and starts
    // again. This bounds the memory when a statement builds its patterns from row values.
    if (cache.size() >= Kept)
        cache.clear();
    // The key may be the engine's own text (QString::fromRawData): kept as a copy of its own.
    return *cache.insert(QString(key.unicode(), key.size()), make());
}

// The text of an argument as it stands in the engine, not copied: good until the next call.
QString rawText(sqlite3_value *v)
{
    const void *p = sqlite3_value_text16(v);
    return p ? QString::fromRawData(static_cast<const QChar *>(p), sqlite3_value_bytes16(v) / 2) : QString();
}

// The type whose code is argument i. A code that names no type is a fault of the statement's
// writer: an engine error, not a server's.
struct BadTypeCode {
    QString code;
};

// Returned by value, because a callback holds several types at once and a later lookup may clear
// the cache. A code that does not parse is cached too, as an empty optional.
Type typeArg(sqlite3_context *, sqlite3_value **argv, int i)
{
    thread_local QHash<QString, std::optional<Type>> types;
    const QString code = rawText(argv[i]);
    const std::optional<Type> &t =
        kept<std::optional<Type>>(types, code, [&] { return Type::fromCode(code); });
    // The code is copied for the exception, since the raw text belongs to the engine.
    if (!t)
        throw BadTypeCode{QString(code.unicode(), code.size())};
    return *t;
}

// Runs a body that reads type codes: a bad code becomes an engine error.
template <typename Body> void typed(sqlite3_context *context, Body &&body) noexcept
{
    // BadTypeCode is not a std::exception, so it is caught here, where the code can still be
    // named; guarded alone would give its general message. The text lacks the "T-SQL error"
    // prefix, so functionError does not take it for a server error.
    guarded(context, [&] {
        try {
            body();
        } catch (const BadTypeCode &bad) {
            const QByteArray text = QStringLiteral("Unknown type code '%1'").arg(bad.code).toUtf8();
            sqlite3_result_error(context, text.constData(), int(text.size()));
        }
    });
}

// ---- LIKE -----------------------------------------------------------------------------------

struct PatternToken {
    // Any stands for %, One for _ and Set for a bracketed list. For a Literal, ch is already
    // folded, and so are the bounds of a Set; tokenMatches folds just the value's character.
    enum Kind { Any, One, Set, Literal } kind = Literal;
    QChar ch;
    bool negated = false;
    QList<std::pair<QChar, QChar>> ranges; // bounds in the collation's order
};

QChar fold(QChar c)
{
    return c.toCaseFolded();
}

// Turns a pattern into tokens: a%%[^0-9] gives the literal a, one Any and a negated Set with the
// range 0 to 9.
QList<PatternToken> compilePattern(QStringView pattern, std::optional<QChar> escape)
{
    QList<PatternToken> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        PatternToken t;
        // Tested before the wildcards, so that an escaped one becomes a literal: with the escape
        // character !, the pattern 10!% is the three literals 1, 0 and %. An escape character at
        // the very end has nothing to escape and is read like any other character.
        if (escape && c == *escape && i + 1 < pattern.size()) {
            t.ch = fold(pattern[++i]);
        } else if (c == u'%') {
            // Two % in a row match what one matches.
            if (!tokens.isEmpty() && tokens.back().kind == PatternToken::Any)
                continue;
            t.kind = PatternToken::Any;
        } else if (c == u'_') {
            // The search for the closing bracket starts two characters on, so that []] is a set
            // holding a closing bracket. A [ with no closing bracket after it falls through and is
            // a literal.
            t.kind = PatternToken::One;
        } else if (c == u'[' && pattern.indexOf(u']', i + 2) > i) {
            const qsizetype close = pattern.indexOf(u']', i + 2);
            QStringView inside = pattern.mid(i + 1, close - i - 1);
            t.kind = PatternToken::Set;
            // A ^ that stands alone in the brackets is an ordinary member, not a negation of
            // nothing.
            if (inside.startsWith(u'^') && inside.size() > 1) {
                t.negated = true;
                inside = inside.mid(1);
            }
            for (qsizetype j = 0; j < inside.size(); ++j) {
                // A hyphen makes a range only between two characters: [a-c] is one range, while
                // [a-] has the members a and hyphen.
                if (j + 2 < inside.size() && inside[j + 1] == u'-') {
                    t.ranges.append({fold(inside[j]), fold(inside[j + 2])});
                    j += 2;
                } else {
                    t.ranges.append({fold(inside[j]), fold(inside[j])});
                }
            }
            i = close;
        } else {
            t.ch = fold(c);
        }
        tokens.append(t);
    }
    return tokens;
}

bool tokenMatches(const PatternToken &t, QChar c)
{
    const QChar f = fold(c);
    switch (t.kind) {
    case PatternToken::One:
        return true;
    case PatternToken::Literal:
        return f == t.ch;
    case PatternToken::Set: {
        bool in = false;
        // Both bounds belong to the range, and the order is the collation's, not that of the code
        // points. A range written backwards holds nothing.
        for (const auto &[low, high] : t.ranges)
            in = in || (compareCharacters(low, f) <= 0 && compareCharacters(f, high) <= 0);
        return in != t.negated;
    }
    // An Any has no single character to match; matches() deals with it before it asks here.
    default:
        return false;
    }
}

// Walks both sides at once and remembers just the last % seen. On a mismatch that % takes one
// character more and matching resumes after it; an earlier % need not be tried again. With %bd on
// abcbd, the b first fits at index 1, d fails on c, and the % grows until b fits at index 3 and d
// at 4. There is no recursion, so a long value does not use up the stack.
bool matches(QStringView value, const QList<PatternToken> &tokens)
{
    qsizetype v = 0, p = 0, starP = -1, starV = -1;
    const qsizetype n = value.size(), m = tokens.size();
    while (v < n) {
        if (p < m && tokens[p].kind == PatternToken::Any) {
            starP = p++;
            starV = v;
        } else if (p < m && tokenMatches(tokens[p], value[v])) {
            ++v;
            ++p;
        } else if (starP >= 0) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    // The value is used up; a % left at the end of the pattern may match nothing at all.
    while (p < m && tokens[p].kind == PatternToken::Any)
        ++p;
    return p == m;
}

// A pattern compiled once a statement when it is a constant (the engine keeps it with the
// pattern's argument).
struct CompiledPattern {
    QString pattern;
    std::optional<QChar> escape;
    QList<PatternToken> tokens;
};

// The reference points into this thread's cache and holds until the next pattern is looked up. The
// leading E or - keeps a pattern with an escape character apart from one without, whatever
// characters the pattern itself begins with.
const QList<PatternToken> &patternTokens(const QString &pattern, std::optional<QChar> escape)
{
    thread_local QHash<QString, CompiledPattern> patterns;
    // Whether there is an escape character, which, then the pattern.
    const QString key = (escape ? QStringLiteral("E") + *escape : QStringLiteral("-")) + pattern;
    return kept<CompiledPattern>(patterns, key,
                                 [&] {
                                     return CompiledPattern{pattern, escape, compilePattern(pattern, escape)};
                                 })
        .tokens;
}

// v LIKE pattern: trailing blanks of the value count only when the comparison is Unicode.
bool like(QStringView value, const QList<PatternToken> &pattern, bool unicode)
{
    // So 'abc  ' LIKE 'abc' holds for varchar, but not when one side is nvarchar.
    if (!unicode) {
        while (!value.isEmpty() && value.back() == u' ')
            value.chop(1);
    }
    return matches(value, pattern);
}

// ---- the arguments of a built-in function ---------------------------------------------------

struct Arg {
    QVariant value;
    Type type;
    bool part = false; // a date part: its canonical name as the value
    bool isNull() const { return !value.isValid() || value.isNull(); }
};

// For callbacks that return nothing and so cannot use TRY; the error is written only on failure.
template <typename T> bool failed(const Result<T> &r, Error *e)
{
    if (const Error *x = std::get_if<Error>(&r)) {
        *e = *x;
        return true;
    }
    return false;
}

// Declares name with the value of expr, or returns the error from the enclosing function. It
// expands to several statements, so it needs a block of its own after an if, and the function
// around it must return a type that an Error converts to.
#define TRY(name, expr)                                                                                      \
    auto name##Result = (expr);                                                                              \
    if (const Error *name##Error = std::get_if<Error>(&name##Result))                                        \
        return *name##Error;                                                                                 \
    auto name = std::get<0>(std::move(name##Result));

// An argument converted to a type and read.
template <typename T, typename Read> Result<T> argumentAs(const Arg &a, const Type &to, Read read)
{
    // The value is read after a conversion that succeeded, but that value may still be NULL;
    // callers deal with NULL arguments before they come here.
    const Result<QVariant> r = convert(a.value, a.type, to);
    if (const Error *e = std::get_if<Error>(&r))
        return *e;
    return read(std::get<QVariant>(r));
}

// A string keeps its full length, while a number or date goes through varchar(8000).
Result<QString> textArg(const Arg &a)
{
    if (a.type.isString())
        return a.value.toString();
    return argumentAs<QString>(a, Type::varchar(8000), [](const QVariant &v) { return v.toString(); });
}

// The value is checked against the range of int but returned in 64 bits, so sums such as start +
// length - 1 cannot overflow.
Result<qint64> integerArg(const Arg &a)
{
    return argumentAs<qint64>(a, Type::of(SqlType::Int), [](const QVariant &v) { return v.toLongLong(); });
}

Result<double> floatArg(const Arg &a)
{
    return argumentAs<double>(a, Type::of(SqlType::Float), [](const QVariant &v) { return v.toDouble(); });
}

// Must not be called with NULL: the converted value is read as a date without a further check.
Result<DateTime> dateArg(const Arg &a)
{
    return argumentAs<DateTime>(a, Type::of(SqlType::DateTime),
                                [](const QVariant &v) { return *DateTime::fromText(v.toString()); });
}

// A string result as the result type holds it: the code page, cut to the length.
QVariant textResult(QString s, const Type &result)
{
    // The code page comes before the cut, so the length is measured on the text as it will be
    // kept. Large types are not cut here; capOf bounds them while a function builds its text.
    if (!result.isUnicode())
        s = codePageText(s);
    if (result.isString() && !result.isLarge() && s.size() > result.length)
        s.truncate(result.length);
    return s;
}

// The most characters a string result of the type may have.
qsizetype capOf(const Type &result)
{
    // Large types have no declared length, so they stop at 16 * 1024 * 1024 = 16,777,216
    // characters. This keeps REPLICATE or SPACE with a huge count from using up the memory.
    return result.isLarge() ? qsizetype(16) * 1024 * 1024 : result.length;
}

Error domainError()
{
    return error(3623, QStringLiteral("A domain error occurred."));
}

Error invalidLength(const QString &function)
{
    return error(536, QStringLiteral("Invalid length parameter passed to the %1 function.").arg(function));
}

// Functions pass NAN to report an argument outside their domain (3623); an infinite result is an
// overflow. NaN has to be tested first, since it is not finite either.
Result<QVariant> floatValue(double v)
{
    if (std::isnan(v))
        return domainError();
    if (!std::isfinite(v))
        return overflowError(Type::of(SqlType::Float));
    return v;
}

// ---- mathematical functions -------------------------------------------------------------------

Result<QVariant> absOrSign(const Arg &x, const Type &result, bool sign)
{
    // (v > 0) - (v < 0) gives 1, 0 or -1. It is made a double again so that the result stays a
    // float to the engine.
    if (x.type.isApprox()) {
        const double v = x.value.toDouble();
        return sign ? double((v > 0) - (v < 0)) : std::fabs(v);
    }
    if (x.type.isInteger()) {
        const qint64 v = x.value.toLongLong();
        if (sign)
            return qint64((v > 0) - (v < 0));
        // 0 - v in the type: the negative end of its range has no positive twin (8115).
        return v < 0 ? compute(u'-', qint64(0), result, v, result, result) : QVariant(v);
    }
    std::optional<Decimal> d = Decimal::fromText(x.value.toString());
    if (!d)
        return QVariant();
    // The sign of an exact number keeps the scale of the result type: for -2.50 it is -1 at scale
    // 2.
    if (sign) {
        const int s = d->isZero() ? 0 : (d->negative ? -1 : 1);
        d = Decimal::fromInteger(s).withScale(result.scale);
    } else {
        d->negative = false;
    }
    return d->text();
}

Result<QVariant> ceilingOrFloor(const Arg &x, const Type &result, bool ceiling)
{
    if (x.type.isApprox())
        return ceiling ? std::ceil(x.value.toDouble()) : std::floor(x.value.toDouble());
    if (x.type.isInteger())
        return x.value.toLongLong();
    const std::optional<Decimal> d = Decimal::fromText(x.value.toString());
    if (!d)
        return QVariant();
    // Takes the whole part without rounding, then compares it with the number to see whether a
    // fraction was dropped.
    Decimal whole = *d->withScale(0, false);
    const bool fraction = Decimal::compare(*whole.withScale(d->scale), *d) != 0;
    // The whole part is cut toward zero, so it is one short only when the wanted direction leads
    // away from zero: CEILING(2.3) becomes 3 and FLOOR(-2.3) becomes -3, while CEILING(-2.3) stays
    // -2 and FLOOR(2.3) stays 2.
    if (fraction && ceiling != d->negative) {
        whole.magnitude += 1;
        // Set again because a whole part of zero need not carry the minus sign: FLOOR(-0.3) is -1.
        whole.negative = d->negative;
    }
    const std::optional<Decimal> out = whole.withScale(result.scale);
    if (!out)
        return overflowError(result);
    return out->text();
}

// n may be at most 38: 10 to the 38th still fits in 128 bits, the next power does not. roundValue
// keeps to this.
unsigned __int128 power10(int n)
{
    unsigned __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Rounds to length decimals, or to tens, hundreds and so on when length is negative. A float is
// scaled, rounded and scaled back; integers and exact numbers are worked out on their digits, so
// nothing is lost in a double.
Result<QVariant> roundValue(const Arg &x, qint64 length, bool truncate, const Type &result)
{
    if (x.type.isApprox()) {
        const double v = x.value.toDouble();
        // Past the digits a float has, nothing is left to round, or everything is.
        if (length > 308)
            return v;
        if (length < -308)
            return 0.0;
        const double scale = std::pow(10.0, double(length));
        const double shifted = v * scale;
        // std::round takes halves away from zero, as the exact branch does: 2.5 gives 3 and -2.5
        // gives -3.
        return floatValue((truncate ? std::trunc(shifted) : std::round(shifted)) / scale);
    }
    Decimal d = x.type.isInteger() ? Decimal::fromInteger(x.value.toLongLong())
                                   : Decimal::fromText(x.value.toString()).value_or(Decimal());
    // No digits stand past the wanted place. An integer has scale 0, so a length of 0 or more
    // leaves it as it is.
    if (length >= d.scale)
        return x.value;
    const qint64 drop = d.scale - length;
    // A decimal has at most 38 digits, so none would be left, and power10 could not hold the
    // power.
    if (drop > 38) {
        d.magnitude = 0;
    } else {
        // ROUND(123.456, 1) has the magnitude 123456 at scale 3 and drops 2 digits: p is 100, q
        // 1234, r 56. Twice 56 is at least 100, so q becomes 1235 and the magnitude 123500, which
        // is 123.500. The scale stays; the dropped digits become zeros.
        const unsigned __int128 p = power10(int(drop));
        unsigned __int128 q = d.magnitude / p;
        const unsigned __int128 r = d.magnitude % p;
        // r is below 10 to the 38th, so doubling it stays within 128 bits.
        if (!truncate && r * 2 >= p)
            ++q;
        d.magnitude = q * p;
    }
    // Adding 0 brings the value into the result type through compute, which matters because
    // rounding up may need one digit more: 9.9 rounded to length -1 is 10.0.
    if (x.type.isInteger())
        return compute(u'+', d.text(), Type::decimal(38, 0), qint64(0), Type::of(SqlType::Int), result);
    return compute(u'+', d.text(), Type::decimal(38, d.scale), qint64(0), Type::of(SqlType::Int), result);
}

Result<QVariant> mathFunction(const QString &fn, const QList<Arg> &args, const Type &result)
{
    // PI and RAND are answered before args[0] is touched, since they can come without arguments.
    if (fn == QLatin1String("PI"))
        return M_PI;
    if (fn == QLatin1String("RAND"))
        return QRandomGenerator::global()->generateDouble();
    for (const Arg &a : args) {
        if (a.isNull())
            return QVariant();
    }
    const Arg &x = args[0];
    if (fn == QLatin1String("ABS") || fn == QLatin1String("SIGN"))
        return absOrSign(x, result, fn == QLatin1String("SIGN"));
    if (fn == QLatin1String("CEILING") || fn == QLatin1String("FLOOR"))
        return ceilingOrFloor(x, result, fn == QLatin1String("CEILING"));
    if (fn == QLatin1String("ROUND")) {
        TRY(length, integerArg(args[1]));
        bool truncate = false;
        if (args.size() > 2) {
            TRY(function, integerArg(args[2]));
            // A third argument other than 0 asks for cutting instead of rounding.
            truncate = function != 0;
        }
        return roundValue(x, length, truncate, result);
    }
    // The functions from here on work in float, whatever type the argument had.
    TRY(v, floatArg(x));
    if (fn == QLatin1String("POWER")) {
        TRY(y, floatArg(args[1]));
        const double p = std::pow(v, y);
        if (std::isnan(p))
            return domainError();
        // The overflow names the type of the expression, not float, in which it was computed.
        if (!std::isfinite(p))
            return overflowError(result);
        // The fraction is cut before the conversion, so POWER(2, -1) on integers is 0.
        if (result.isInteger()) {
            // Computed in float; a result past the type is the expression's overflow.
            const Result<QVariant> whole = convert(std::trunc(p), Type::of(SqlType::Float), result);
            if (std::holds_alternative<Error>(whole))
                return overflowError(result);
            return whole;
        }
        return convert(p, Type::of(SqlType::Float), result);
    }
    if (fn == QLatin1String("DEGREES") || fn == QLatin1String("RADIANS")) {
        const double r = fn == QLatin1String("DEGREES") ? v * 180.0 / M_PI : v * M_PI / 180.0;
        // For an integer the fraction is cut: DEGREES(1) is 57, not 57.29.
        if (result.isInteger())
            return convert(std::trunc(r), Type::of(SqlType::Float), result);
        return floatValue(r);
    }
    if (fn == QLatin1String("SQRT"))
        return floatValue(v < 0 ? NAN : std::sqrt(v));
    if (fn == QLatin1String("SQUARE"))
        return floatValue(v * v);
    if (fn == QLatin1String("EXP"))
        return floatValue(std::exp(v));
    // The logarithm of 0 is minus infinity, which floatValue would report as an overflow; NAN
    // makes it the same domain error that a negative number gives. LOG10 and COT do likewise.
    if (fn == QLatin1String("LOG"))
        return floatValue(v <= 0 ? NAN : std::log(v));
    if (fn == QLatin1String("LOG10"))
        return floatValue(v <= 0 ? NAN : std::log10(v));
    if (fn == QLatin1String("SIN"))
        return floatValue(std::sin(v));
    if (fn == QLatin1String("COS"))
        return floatValue(std::cos(v));
    if (fn == QLatin1String("TAN"))
        return floatValue(std::tan(v));
    if (fn == QLatin1String("COT"))
        return floatValue(std::tan(v) == 0 ? NAN : 1.0 / std::tan(v));
    if (fn == QLatin1String("ASIN"))
        return floatValue(v < -1 || v > 1 ? NAN : std::asin(v));
    if (fn == QLatin1String("ACOS"))
        return floatValue(v < -1 || v > 1 ? NAN : std::acos(v));
    if (fn == QLatin1String("ATAN"))
        return floatValue(std::atan(v));
    if (fn == QLatin1String("ATN2")) {
        TRY(other, floatArg(args[1]));
        return floatValue(std::atan2(v, other));
    }
    return notSupported(QStringLiteral("The function %1").arg(fn));
}

// ---- date functions ---------------------------------------------------------------------------

// Sunday 1, Monday 2 ... (DATEFIRST 7, as us_english has it).
int weekday(const QDate &d)
{
    // Qt counts Monday as 1 and Sunday as 7: the remainder turns 7 into 0, so Sunday becomes 1 and
    // Saturday, 6, becomes 7.
    return d.dayOfWeek() % 7 + 1;
}

// Expects the part's full name in lower case. A name that fits no branch reaches the last line,
// which serves millisecond.
qint64 partOf(const DateTime &d, const QString &part)
{
    const QDate date = d.date();
    const int ms = d.millisecondsOfDay();
    if (part == QLatin1String("year"))
        return date.year();
    if (part == QLatin1String("quarter"))
        return (date.month() - 1) / 3 + 1;
    if (part == QLatin1String("month"))
        return date.month();
    if (part == QLatin1String("dayofyear"))
        return date.dayOfYear();
    if (part == QLatin1String("day"))
        return date.day();
    if (part == QLatin1String("week")) {
        // Weeks start on Sunday and 1 January is in week 1, so the days between the Sunday before
        // and 1 January are added. In 2000 that day was a Saturday, so jan1 is 6: 1 January gives
        // (0 + 6) / 7 + 1 = 1 and 2 January (1 + 6) / 7 + 1 = 2.
        const int jan1 = weekday(QDate(date.year(), 1, 1)) - 1;
        return (date.dayOfYear() - 1 + jan1) / 7 + 1;
    }
    if (part == QLatin1String("weekday"))
        return weekday(date);
    // 3,723,004 ms after midnight is 01:02:03 and 4 ms: 3723004 / 3600000 is 1, 62 % 60 is 2, 3723
    // % 60 is 3, and the remainder by 1000 is 4.
    if (part == QLatin1String("hour"))
        return ms / 3600000;
    if (part == QLatin1String("minute"))
        return ms / 60000 % 60;
    if (part == QLatin1String("second"))
        return ms / 1000 % 60;
    return ms % 1000;
}

Error dateOverflow(const Type &result)
{
    return error(
        517, QStringLiteral("Adding a value to a '%1' column caused overflow.").arg(result.messageName()));
}

// Works in ticks of 1/300 second, hence 300 for a second. Each branch leaves out empty when the
// result is no valid date, and the one check after them turns that into error 517.
Result<QVariant> dateAdd(const QString &part, qint64 n, const DateTime &d, const Type &result)
{
    std::optional<DateTime> out;
    const auto addTicks = [&](qint64 ticks) { return DateTime::fromTicks(d.totalTicks() + ticks); };
    if (part == QLatin1String("year") || part == QLatin1String("quarter") || part == QLatin1String("month")) {
        const qint64 months =
            part == QLatin1String("year") ? n * 12 : (part == QLatin1String("quarter") ? n * 3 : n);
        // Refused before the number is narrowed to int for addMonths: 120,000 months are 10,000
        // years, more than the calendar of the type spans.
        if (std::llabs(months) > 12 * 10000)
            return dateOverflow(result);
        // addMonths moves to the last day of a shorter month, so 31 January plus one month is 28
        // or 29 February. The time of day is carried over unchanged.
        const QDate moved = d.date().addMonths(int(months));
        DateTime t = DateTime::fromDate(moved, d.ticks);
        // Sent through ticks again so that a date out of range comes back empty, as in the other
        // branches.
        out = DateTime::fromTicks(t.totalTicks());
    } else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") ||
               part == QLatin1String("weekday")) {
        // 4,000,000 days are more than 10,900 years, so no datetime can result; the 600,000 weeks
        // below are the same kind of bound.
        out = std::llabs(n) > 4000000 ? std::nullopt : addTicks(n * DateTime::TicksPerDay);
    } else if (part == QLatin1String("week")) {
        out = std::llabs(n) > 600000 ? std::nullopt : addTicks(n * 7 * DateTime::TicksPerDay);
    } else if (part == QLatin1String("hour")) {
        out = addTicks(n * 3600 * 300);
    } else if (part == QLatin1String("minute")) {
        out = addTicks(n * 60 * 300);
    } else if (part == QLatin1String("second")) {
        out = addTicks(n * 300);
    } else {
        // Milliseconds do not divide evenly into ticks, so the sum is formed in milliseconds and
        // rounded once, at the end.
        const qint64 ms = d.days * 86400000LL + d.millisecondsOfDay() + n;
        qint64 days = ms / 86400000LL, rest = ms % 86400000LL;
        // Division cuts toward zero, but the rest must count forward from midnight. Ten
        // milliseconds before day 0 give days 0 and rest -10, which become day -1 and 86,399,990.
        if (rest < 0) {
            rest += 86400000LL;
            --days;
        }
        // Rounds to the nearest tick: 5 ms give (15 + 5) / 10 = 2 ticks, 1 ms gives 8 / 10 = 0 and
        // so changes nothing at midnight. A rest that rounds up to a full day carries over into
        // the next one.
        out = DateTime::fromTicks(days * DateTime::TicksPerDay + (rest * 3 + 5) / 10);
    }
    if (!out)
        return dateOverflow(result);
    // smalldatetime has a narrower range than datetime, so a date valid so far may still fail
    // here; that failure is reported as the same overflow.
    if (result.kind == SqlType::SmallDateTime) {
        const Result<QVariant> small = convert(out->text(), Type::of(SqlType::DateTime), result);
        if (std::holds_alternative<Error>(small))
            return dateOverflow(result);
        return small;
    }
    return out->text();
}

// Counts the boundaries crossed between the two, not the time passed: from 23:59 to 00:01 the next
// day is 1 day, 1 hour and 2 minutes, and from 31 December to 1 January is 1 year. The result is
// negative when b comes first.
Result<QVariant> dateDiff(const QString &part, const DateTime &a, const DateTime &b)
{
    const QDate x = a.date(), y = b.date();
    const qint64 msA = a.millisecondsOfDay(), msB = b.millisecondsOfDay();
    __int128 v = 0;
    // Divides downwards also before day 0, so that weeks there start on Sunday too: 1899-12-30 is
    // day -2, so k is -1 and the week (-1 - 6) / 7 = -1.
    const auto weekIndex = [](qint64 days) {
        const qint64 k = days + 1; // 1899-12-31, a Sunday, starts week 0
        return k >= 0 ? k / 7 : (k - 6) / 7;
    };
    if (part == QLatin1String("year"))
        v = y.year() - x.year();
    else if (part == QLatin1String("quarter"))
        v = (y.year() * 4 + (y.month() - 1) / 3) - (x.year() * 4 + (x.month() - 1) / 3);
    else if (part == QLatin1String("month"))
        v = (y.year() * 12 + y.month()) - (x.year() * 12 + x.month());
    else if (part == QLatin1String("week"))
        v = weekIndex(b.days) - weekIndex(a.days);
    else if (part == QLatin1String("hour"))
        v = (b.days * 24 + msB / 3600000) - (a.days * 24 + msA / 3600000);
    else if (part == QLatin1String("minute"))
        v = (b.days * 1440 + msB / 60000) - (a.days * 1440 + msA / 60000);
    else if (part == QLatin1String("second"))
        v = (b.days * 86400 + msB / 1000) - (a.days * 86400 + msA / 1000);
    else if (part == QLatin1String("millisecond"))
        v = (__int128(b.days) * 86400000 + msB) - (__int128(a.days) * 86400000 + msA);
    else
        v = b.days - a.days;
    // The result is an int, which milliseconds exceed after some 24 days and seconds after some 68
    // years.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return error(535, QStringLiteral("Difference of two datetime columns caused overflow at runtime."));
    return qint64(v);
}

Result<QVariant> dateFunction(const QString &fn, const QList<Arg> &args, const Type &result)
{
    if (fn == QLatin1String("GETDATE") || fn == QLatin1String("CURRENT_TIMESTAMP"))
        return DateTime::now().text();
    if (fn == QLatin1String("GETUTCDATE"))
        return DateTime::now(true).text();
    // A date part has its name as its value, so it does not count as NULL here.
    for (const Arg &a : args) {
        if (a.isNull())
            return QVariant();
    }
    const QString part = !args.isEmpty() && args[0].part ? args[0].value.toString() : QString();
    if (fn == QLatin1String("DAY") || fn == QLatin1String("MONTH") || fn == QLatin1String("YEAR")) {
        TRY(d, dateArg(args[0]));
        // In lower case, the three function names are the names of the parts.
        return partOf(d, fn.toLower());
    }
    if (fn == QLatin1String("DATEPART") || fn == QLatin1String("DATENAME")) {
        TRY(d, dateArg(args[1]));
        const qint64 v = partOf(d, part);
        if (fn == QLatin1String("DATEPART"))
            return v;
        // Only months and weekdays have names, in English whatever the locale of the machine; the
        // other parts are given as digits. dayName counts from Monday as 1, so it takes Qt's
        // dayOfWeek and not weekday().
        if (part == QLatin1String("month"))
            return QLocale::c().monthName(int(v));
        if (part == QLatin1String("weekday"))
            return QLocale::c().dayName(d.date().dayOfWeek());
        return QString::number(v);
    }
    if (fn == QLatin1String("DATEADD")) {
        TRY(n, integerArg(args[1]));
        TRY(d, dateArg(args[2]));
        return dateAdd(part, n, d, result);
    }
    if (fn == QLatin1String("DATEDIFF")) {
        TRY(a, dateArg(args[1]));
        TRY(b, dateArg(args[2]));
        return dateDiff(part, a, b);
    }
    return notSupported(QStringLiteral("The function %1").arg(fn));
}

// ---- string functions -------------------------------------------------------------------------

QString mapCase(const QString &s, bool upper)
{
    QString out = s;
    // Done one character at a time, so the length cannot change; QString::toUpper would turn a
    // sharp s into SS.
    for (QChar &c : out)
        c = upper ? c.toUpper() : c.toLower();
    return out;
}

// Counts bytes, not characters, and trailing blanks too: 'abc' has 3, N'abc' 6. Types of a fixed
// size, among them timestamp, give their storage size.
int dataLength(const QVariant &value, const Type &t)
{
    if (t.isString())
        return int(value.toString().size() * (t.isUnicode() ? 2 : 1));
    if (t.isBinary() && t.kind != SqlType::Timestamp)
        return int(value.toByteArray().size());
    return storageSize(t);
}

QString replaceAll(const QString &s, const QString &find, const QString &with, qsizetype cap)
{
    // An empty search text would be found at the same place without end.
    if (find.isEmpty())
        return s.left(cap);
    QString out;
    qsizetype from = 0;
    // Goes on after the match in the source, so inserted text is not searched again: replacing aa
    // by a in aaa gives aa. It stops once cap is reached, however many matches are left.
    for (qsizetype at; (at = s.indexOf(find, from, Qt::CaseInsensitive)) >= 0 && out.size() < cap;
         from = at + find.size()) {
        out += QStringView(s).mid(from, at - from);
        out += QStringView(with).left(cap);
    }
    if (out.size() < cap)
        out += QStringView(s).mid(from);
    out.truncate(cap);
    return out;
}

QString repeat(const QString &s, qint64 count, qsizetype cap)
{
    if (s.isEmpty() || count <= 0)
        return {};
    // One copy more than fits is enough to fill cap: for abc and a cap of 8 that is 8 / 3 + 1 = 3
    // copies, 9 characters, cut to 8. A huge count thus costs no more than that.
    const qint64 needed = qMin<qint64>(count, cap / s.size() + 1);
    QString out = s.repeated(qsizetype(needed));
    out.truncate(cap);
    return out;
}

// STR(number, length, decimals): right-aligned, fewer decimals when they do not fit, stars
// when the integer part does not.
QString strText(double v, qint64 length, qint64 decimals)
{
    decimals = qBound(qint64(0), decimals, qint64(16));
    QString text = QString::number(v, 'f', int(decimals));
    // STR(123.456, 5, 2) starts with 123.46, which is 6 long, and drops to 123.5. The number is
    // formatted anew each time, so it is rounded from the full value and not from a text already
    // rounded.
    while (text.size() > length && decimals > 0)
        text = QString::number(v, 'f', int(--decimals));
    // With a length of 2, even 123 does not fit, so the result is two stars.
    if (text.size() > length)
        return QString(qsizetype(length), u'*');
    return text.rightJustified(qsizetype(length), u' ');
}

// Empty, and so NULL in the end, for a name over 128 characters or a quote of another kind. The
// closing character is doubled inside the name, so a]b becomes [a]]b]; without a quote, brackets
// are used.
std::optional<QString> quoteName(const QString &s, const QString &quote)
{
    if (s.size() > 128)
        return std::nullopt;
    const QChar q = quote.isEmpty() ? QChar(u'[') : quote[0];
    QString inner = s;
    switch (q.unicode()) {
    case u'[':
    case u']':
        return u'[' + inner.replace(u']', QStringLiteral("]]")) + u']';
    case u'"':
        return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
    case u'\'':
        return u'\'' + inner.replace(u'\'', QStringLiteral("''")) + u'\'';
    default:
        return std::nullopt;
    }
}

// A NULL argument makes the result NULL for each function here. cap bounds the text while it is
// being built, and textResult then brings it into the result type.
Result<QVariant> stringFunction(const QString &fn, const QList<Arg> &args, const Type &result)
{
    for (const Arg &a : args) {
        if (a.isNull())
            return QVariant();
    }
    const qsizetype cap = capOf(result);
    if (fn == QLatin1String("SPACE")) {
        TRY(n, integerArg(args[0]));
        return n < 0 ? QVariant() : QVariant(QString(qsizetype(qMin<qint64>(n, cap)), u' '));
    }
    if (fn == QLatin1String("CHAR") || fn == QLatin1String("NCHAR")) {
        TRY(n, integerArg(args[0]));
        if (fn == QLatin1String("CHAR")) {
            if (n < 0 || n > 255)
                return QVariant();
            // The number is a byte of code page 1252 and not a Unicode code point: CHAR(128) is
            // the euro sign.
            const uint8_t b = uint8_t(n);
            return Wire::fromCp1252(&b, 1);
        }
        if (n < 0 || n > 65535)
            return QVariant();
        return QString(QChar(char16_t(n)));
    }
    // Has to come before the first argument is read as text below, since the bytes must stay
    // bytes.
    if (fn == QLatin1String("SUBSTRING") && args[0].type.isBinary()) {
        TRY(start, integerArg(args[1]));
        TRY(length, integerArg(args[2]));
        if (length < 0)
            return invalidLength(QStringLiteral("substring"));
        const QByteArray b = args[0].value.toByteArray();
        const qint64 first = qMax<qint64>(start, 1), last = qMin<qint64>(start + length - 1, b.size());
        return last < first ? QByteArray()
                            : b.mid(qsizetype(first - 1), qsizetype(last - first + 1)).left(cap);
    }
    // For CHARINDEX and PATINDEX this is the text or pattern to look for; the text searched comes
    // second.
    TRY(s, textArg(args[0]));
    if (fn == QLatin1String("LEN")) {
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ')
            --n;
        return qint64(n);
    }
    if (fn == QLatin1String("ASCII")) {
        if (s.isEmpty())
            return QVariant();
        // The byte in code page 1252, the reverse of CHAR; UNICODE gives the UTF-16 unit instead.
        return qint64(uint8_t(Wire::toCp1252(s.left(1)).at(0)));
    }
    if (fn == QLatin1String("UNICODE"))
        return s.isEmpty() ? QVariant() : QVariant(qint64(s[0].unicode()));
    if (fn == QLatin1String("LOWER") || fn == QLatin1String("UPPER"))
        return textResult(mapCase(s, fn == QLatin1String("UPPER")), result);
    if (fn == QLatin1String("LTRIM")) {
        qsizetype i = 0;
        while (i < s.size() && s[i] == u' ')
            ++i;
        return textResult(s.mid(i), result);
    }
    if (fn == QLatin1String("RTRIM")) {
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ')
            --n;
        return textResult(s.left(n), result);
    }
    if (fn == QLatin1String("REVERSE")) {
        std::reverse(s.begin(), s.end());
        return textResult(s, result);
    }
    if (fn == QLatin1String("LEFT") || fn == QLatin1String("RIGHT")) {
        TRY(n, integerArg(args[1]));
        // LEFT takes its part as SUBSTRING does, and says so when the length is wrong.
        if (n < 0)
            return invalidLength(fn == QLatin1String("LEFT") ? QStringLiteral("substring") : fn.toLower());
        const qsizetype k = qsizetype(qMin<qint64>(n, s.size()));
        return textResult(fn == QLatin1String("LEFT") ? s.left(k) : s.right(k), result);
    }
    if (fn == QLatin1String("SUBSTRING")) {
        TRY(start, integerArg(args[1]));
        TRY(length, integerArg(args[2]));
        if (length < 0)
            return invalidLength(QStringLiteral("substring"));
        // Positions count from 1, and those before the text use up the length: SUBSTRING('abcdef',
        // 0, 3) has first 1 and last 0 + 3 - 1 = 2, so it gives ab. A start past the end leaves
        // last below first and gives an empty string.
        const qint64 first = qMax<qint64>(start, 1), last = qMin<qint64>(start + length - 1, s.size());
        return textResult(last < first ? QString() : s.mid(qsizetype(first - 1), qsizetype(last - first + 1)),
                          result);
    }
    if (fn == QLatin1String("REPLICATE")) {
        TRY(n, integerArg(args[1]));
        return n < 0 ? QVariant() : textResult(repeat(s, n, cap), result);
    }
    if (fn == QLatin1String("REPLACE")) {
        TRY(find, textArg(args[1]));
        TRY(with, textArg(args[2]));
        return textResult(replaceAll(s, find, with, cap), result);
    }
    if (fn == QLatin1String("STUFF")) {
        TRY(start, integerArg(args[1]));
        TRY(length, integerArg(args[2]));
        TRY(with, textArg(args[3]));
        // A start outside the text or a negative length gives NULL here, not the error that
        // SUBSTRING raises.
        if (start < 1 || start > s.size() || length < 0)
            return QVariant();
        const qsizetype at = qsizetype(start - 1);
        // STUFF('abcdef', 2, 3, 'X') has at 1 and rest 4: a, then X, then ef. A length that runs
        // past the end removes everything from the start position on.
        const qsizetype rest = qsizetype(qMin<qint64>(at + length, s.size()));
        QString out = s.left(at) + with.left(cap) + s.mid(rest);
        return textResult(out.left(cap), result);
    }
    if (fn == QLatin1String("CHARINDEX")) {
        TRY(in, textArg(args[1]));
        qint64 start = 1;
        if (args.size() > 2) {
            TRY(from, integerArg(args[2]));
            start = qMax<qint64>(from, 1);
        }
        // An empty search text is answered with 0 here, because indexOf would find it at the start
        // position.
        if (s.isEmpty() || start > in.size())
            return qint64(0);
        // indexOf gives -1 when nothing is found, so adding 1 yields both the position from 1 and
        // the 0 for no match.
        return qint64(in.indexOf(s, qsizetype(start - 1), Qt::CaseInsensitive) + 1);
    }
    if (fn == QLatin1String("PATINDEX")) {
        TRY(in, textArg(args[1]));
        const bool unicode = args[0].type.isUnicode() || args[1].type.isUnicode();
        QStringView pattern(s);
        const bool anywhere = pattern.startsWith(u'%');
        // A leading % is taken off and replaced by trying each start in turn, because the position
        // where the rest begins is wanted: %b% in abc fails at a and matches at b, which gives 2.
        const QList<PatternToken> tokens = compilePattern(anywhere ? pattern.mid(1) : pattern, std::nullopt);
        // '%' alone matches from the first character on.
        if (anywhere && tokens.isEmpty())
            return qint64(1);
        QStringView value(in);
        if (!unicode) {
            while (!value.isEmpty() && value.back() == u' ')
                value.chop(1);
        }
        // Without a leading % only the start of the value is tried. The end of the value counts as
        // a start as well, so that an empty value can match what is left of %%.
        for (qsizetype i = 0; i <= value.size() && (anywhere || i == 0); ++i) {
            if (matches(value.mid(i), tokens))
                return qint64(i + 1);
        }
        return qint64(0);
    }
    if (fn == QLatin1String("QUOTENAME")) {
        QString quote;
        if (args.size() > 1) {
            TRY(q, textArg(args[1]));
            quote = q;
        }
        const std::optional<QString> quoted = quoteName(s, quote);
        return quoted ? QVariant(*quoted) : QVariant();
    }
    return notSupported(QStringLiteral("The function %1").arg(fn));
}

// ---- the other functions ----------------------------------------------------------------------

bool convertsTo(const Arg &a, const Type &to)
{
    // A trial run whose value is dropped; any error of the conversion means no.
    return std::holds_alternative<QVariant>(convert(a.value, a.type, to));
}

// Whether a value converts to a number the way ISNUMERIC asks: to money, to float or to an
// integer.
bool isNumeric(const Arg &a)
{
    if (a.isNull())
        return false;
    if (a.type.isNumber())
        return true;
    if (!a.type.isString())
        return false;
    // Settled before the trial conversions, so a blank string is not numeric whatever they would
    // make of it.
    if (a.value.toString().trimmed().isEmpty())
        return false;
    return convertsTo(a, Type::of(SqlType::Money)) || convertsTo(a, Type::of(SqlType::Float));
}

// Has no NULL check for all functions at the top, unlike the other families, because ISNULL,
// COALESCE and NULLIF are there to deal with NULL. Each branch that needs a check makes its own.
Result<QVariant> systemFunction(const QString &fn, const QList<Arg> &args, const Type &result)
{
    if (fn == QLatin1String("NEWID"))
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (fn == QLatin1String("ISNUMERIC"))
        return qint64(isNumeric(args[0]) ? 1 : 0);
    if (fn == QLatin1String("ISDATE")) {
        const Arg &a = args[0];
        if (a.isNull())
            return qint64(0);
        if (a.type.isDate())
            return qint64(1);
        TRY(s, textArg(a));
        // An empty or blank string converts (to 1900-01-01) but is no date.
        if (s.trimmed().isEmpty())
            return qint64(0);
        return qint64(convertsTo(Arg{s, Type::varchar(8000)}, Type::of(SqlType::DateTime)) ? 1 : 0);
    }
    if (fn == QLatin1String("DATALENGTH"))
        return args[0].isNull() ? QVariant() : QVariant(qint64(dataLength(args[0].value, args[0].type)));
    if (fn == QLatin1String("ISNULL"))
        return args[0].isNull() ? convert(args[1].value, args[1].type, result)
                                : convert(args[0].value, args[0].type, result);
    if (fn == QLatin1String("COALESCE")) {
        // The value found is still converted, so the result has the same type whichever argument
        // supplies it.
        for (const Arg &a : args) {
            if (!a.isNull())
                return convert(a.value, a.type, result);
        }
        return QVariant();
    }
    if (fn == QLatin1String("NULLIF")) {
        // NULL equals nothing, so the first argument is the answer, be it NULL or not.
        if (args[0].isNull() || args[1].isNull())
            return args[0].value;
        const Result<Type> shared = comparisonType(args[0].type, args[1].type);
        if (const Error *e = std::get_if<Error>(&shared))
            return *e;
        const Type &t = std::get<Type>(shared);
        // The two are compared in their shared type, but what is returned is the first argument as
        // it came in.
        TRY(x, convert(args[0].value, args[0].type, t));
        TRY(y, convert(args[1].value, args[1].type, t));
        bool equal = false;
        if (t.isString())
            equal = compareText(x.toString(), y.toString()) == 0;
        else if (t.isExact())
            equal = Decimal::compare(*Decimal::fromText(x.toString()), *Decimal::fromText(y.toString())) == 0;
        else
            equal = x == y;
        return equal ? QVariant() : args[0].value;
    }
    if (fn == QLatin1String("STR")) {
        for (const Arg &a : args) {
            if (a.isNull())
                return QVariant();
        }
        TRY(v, floatArg(args[0]));
        // Without further arguments the number is right-aligned in 10 characters and has no
        // decimals.
        qint64 length = 10, decimals = 0;
        if (args.size() > 1) {
            TRY(l, integerArg(args[1]));
            length = l;
        }
        if (args.size() > 2) {
            TRY(d, integerArg(args[2]));
            decimals = d;
        }
        if (length <= 0 || length > 8000)
            return QVariant();
        return strText(v, length, decimals);
    }
    return notSupported(QStringLiteral("The function %1").arg(fn));
}

using Implementation = std::function<Result<QVariant>(const QString &, const QList<Arg> &, const Type &)>;

// Built once, on first use, which C++ makes safe between threads, and only read after that. A name
// leads to the function of its family, which picks the branch by name again, so a new name needs
// both an entry here and a branch there.
const QHash<QString, Implementation> &implementations()
{
    static const QHash<QString, Implementation> table = [] {
        QHash<QString, Implementation> t;
        for (const char *name : {"ABS",     "ACOS",  "ASIN",  "ATAN", "ATN2",   "CEILING", "COS",   "COT",
                                 "DEGREES", "EXP",   "FLOOR", "LOG",  "LOG10",  "PI",      "POWER", "RADIANS",
                                 "RAND",    "ROUND", "SIGN",  "SIN",  "SQUARE", "SQRT",    "TAN"})
            t.insert(QString::fromLatin1(name), mathFunction);
        for (const char *name : {"DATEADD", "DATEDIFF", "DATENAME", "DATEPART", "DAY", "MONTH", "YEAR",
                                 "GETDATE", "GETUTCDATE", "CURRENT_TIMESTAMP"})
            t.insert(QString::fromLatin1(name), dateFunction);
        for (const char *name :
             {"ASCII", "CHAR",     "CHARINDEX", "LEFT",      "LEN",       "LOWER",   "LTRIM",
              "NCHAR", "PATINDEX", "QUOTENAME", "REPLACE",   "REPLICATE", "REVERSE", "RIGHT",
              "RTRIM", "SPACE",    "STUFF",     "SUBSTRING", "UNICODE",   "UPPER"})
            t.insert(QString::fromLatin1(name), stringFunction);
        for (const char *name :
             {"COALESCE", "DATALENGTH", "ISDATE", "ISNULL", "ISNUMERIC", "NEWID", "NULLIF", "STR"})
            t.insert(QString::fromLatin1(name), systemFunction);
        return t;
    }();
    return table;
}

// ---- the engine's callbacks -------------------------------------------------------------------

void castFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // Serves t_cast(value, from, to) and t_convert with a style as fourth argument. A style of -1
    // means that none was given; a NULL style makes the result NULL.
    typed(context, [&] {
        const Type from = typeArg(context, argv, 1), to = typeArg(context, argv, 2);
        int style = -1;
        if (argc > 3) {
            if (sqlite3_value_type(argv[3]) == SQLITE_NULL) {
                sqlite3_result_null(context);
                return;
            }
            style = sqlite3_value_int(argv[3]);
        }
        deliver(context, convert(valueOf(argv[0]), from, to, style));
    });
}

void binaryFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    typed(context, [&] {
        // The user data is the operator's character itself, dressed as a pointer by
        // registerFunctions; it must not be dereferenced.
        const QChar op(char16_t(reinterpret_cast<quintptr>(sqlite3_user_data(context))));
        deliver(context, compute(op, valueOf(argv[0]), typeArg(context, argv, 1), valueOf(argv[2]),
                                 typeArg(context, argv, 3), typeArg(context, argv, 4)));
    });
}

// t_ops(a, aT, op, b, bT, rT, op, c, cT, rT ...): each step as its operator's own function
// computes it, its value handed on as the engine would hand it on.
void runFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    typed(context, [&] {
        QVariant value = valueOf(argv[0]);
        Type type = typeArg(context, argv, 1);
        // Each step takes four arguments: operator, operand, its type and the result type. For a +
        // b - c there are 10 arguments, and the loop runs at 2 and at 6, strictly from left to
        // right.
        for (int i = 2; i + 3 < argc; i += 4) {
            const void *op = sqlite3_value_text16(argv[i]);
            const Type result = typeArg(context, argv, i + 3);
            const Result<QVariant> r = compute(op ? *static_cast<const QChar *>(op) : QChar(), value, type,
                                               valueOf(argv[i + 1]), typeArg(context, argv, i + 2), result);
            if (const Error *e = std::get_if<Error>(&r))
                return fail(context, *e);
            // The result and its type become the left side of the next step, in the form they
            // would have after passing through SQLite. The first error ends the chain.
            value = stored(std::get<QVariant>(r));
            type = result;
        }
        setResult(context, value);
    });
}

void unaryFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    typed(context, [&] {
        const QChar op(char16_t(reinterpret_cast<quintptr>(sqlite3_user_data(context))));
        deliver(context, compute(op, valueOf(argv[0]), typeArg(context, argv, 1), typeArg(context, argv, 2)));
    });
}

// Takes the value and its type, the pattern and its type, and with six arguments the escape
// character and its type. A NULL in any of the three makes the result NULL.
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    typed(context, [&] {
        const Type vType = typeArg(context, argv, 1), pType = typeArg(context, argv, 3);
        const Arg value{valueOf(argv[0]), vType}, pattern{valueOf(argv[2]), pType};
        std::optional<Arg> escape;
        if (argc > 4)
            escape = Arg{valueOf(argv[4]), typeArg(context, argv, 5)};
        if (value.isNull() || pattern.isNull() || (escape && escape->isNull())) {
            sqlite3_result_null(context);
            return;
        }
        // One Unicode operand makes the whole comparison Unicode, and then trailing blanks of the
        // value count.
        bool unicode = vType.isUnicode() || pType.isUnicode() || (escape && escape->type.isUnicode());
        const Result<QString> v = textArg(value), p = textArg(pattern);
        Error e;
        if (failed(v, &e) || failed(p, &e))
            return fail(context, e);
        std::optional<QChar> escapeChar;
        if (escape) {
            const Result<QString> text = textArg(*escape);
            if (failed(text, &e))
                return fail(context, e);
            const QString &esc = std::get<QString>(text);
            // An empty escape string is refused as well, not taken to mean that there is none.
            if (esc.size() != 1)
                return fail(context,
                            error(506, QStringLiteral("The invalid escape character \"%1\" was specified in "
                                                      "a LIKE predicate.")
                                           .arg(esc)));
            escapeChar = esc[0];
        }
        const QList<PatternToken> &tokens = patternTokens(std::get<QString>(p), escapeChar);
        sqlite3_result_int(context, like(std::get<QString>(v), tokens, unicode) ? 1 : 0);
    });
}

// The function a call of t_call calls, by its name (the compiler writes it in upper case).
struct CallPlan {
    QString name;
    Implementation implementation = nullptr;
};

// Takes the function's name, the result type, and then a value and a type for each argument. An
// unknown name is cached as well, with an empty implementation, so it is looked up just once while
// the cache holds it.
void callFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    typed(context, [&] {
        thread_local QHash<QString, CallPlan> plans;
        const QString written = rawText(argv[0]);
        const CallPlan plan = kept<CallPlan>(plans, written, [&] {
            const QString name = QString(written.unicode(), written.size()).toUpper(); // a copy of its own
            return CallPlan{name, implementations().value(name)};
        });
        if (!plan.implementation) {
            // For a name that is no built-in function, functionType supplies the server's own
            // error; get<Error> depends on its failing for such a name.
            if (!isBuiltInFunction(plan.name))
                return fail(context, std::get<Error>(functionType(plan.name, {})));
            return fail(context, notSupported(QStringLiteral("The function %1").arg(plan.name)));
        }
        const Type result = typeArg(context, argv, 1);
        QList<Arg> args;
        for (int i = 2; i + 1 < argc; i += 2) {
            // The word datepart in place of a type code marks an argument such as month or day. It
            // is put in lower case because partOf and the date functions compare lower-case names.
            if (rawText(argv[i + 1]) == u"datepart")
                args.append(Arg{textOf(argv[i]).toLower(), Type::varchar(30), true});
            else
                args.append(Arg{valueOf(argv[i]), typeArg(context, argv, i + 1)});
        }
        deliver(context, plan.implementation(plan.name, args, result));
    });
}

// ---- aggregates -------------------------------------------------------------------------------

enum class SumKind { Int, BigInt, Float, Money, Decimal };

// The running state of SUM and AVG, kept in the engine's aggregate memory (zeroed at first,
// aligned to 8 bytes: no 128-bit members).
struct SumState {
    // All-zero memory must be a valid start (not failed, no rows, a sum of 0), as no constructor
    // or destructor runs on it. New members must be plain values for which zero means empty.
    bool failed;
    qint64 count;
    qint64 integer;
    double real;
    bool negative; // the exact sum: magnitude in two halves, scale
    quint64 magnitudeLow;
    quint64 magnitudeHigh;
    int scale;
};

// The running decimal sum has the full 38 digits, so it does not overflow at the precision of the
// column summed.
Type exactSumType(SumKind kind, int scale)
{
    return kind == SumKind::Money ? Type::of(SqlType::Money) : Type::decimal(38, scale);
}

Decimal exactOf(const SumState &s)
{
    Decimal d;
    d.negative = s.negative;
    d.magnitude = (static_cast<unsigned __int128>(s.magnitudeHigh) << 64) | s.magnitudeLow;
    d.scale = s.scale;
    return d;
}

void sumStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        // SQLite allocates this zeroed at a group's first row and gives the same memory back for
        // the following rows.
        auto *s = static_cast<SumState *>(sqlite3_aggregate_context(context, sizeof(SumState)));
        if (!s) {
            sqlite3_result_error_nomem(context);
            return;
        }
        // NULL rows are not counted, so AVG divides by the number of values and not of rows. After
        // an error the remaining rows are skipped.
        if (s->failed || sqlite3_value_type(argv[0]) == SQLITE_NULL)
            return;
        // The low byte of the user data holds the kind; the bit 0x100 above it, which marks AVG,
        // matters only to sumFinal.
        const SumKind kind = SumKind(reinterpret_cast<quintptr>(sqlite3_user_data(context)) & 0xFF);
        const QVariant v = valueOf(argv[0]);
        // Also marks the state, so that sumFinal adds no result on top of the error.
        const auto stop = [&](const Error &e) {
            s->failed = true;
            fail(context, e);
        };
        switch (kind) {
        case SumKind::Int:
        case SumKind::BigInt: {
            const Type t = Type::of(kind == SumKind::Int ? SqlType::Int : SqlType::BigInt);
            // The sum is stored first and its int range tested after. The test is made at each
            // row, so 2147483647, 1 and -5 fail at the second row, although the total would fit.
            const bool past = __builtin_add_overflow(s->integer, v.toLongLong(), &s->integer) ||
                              (kind == SumKind::Int && (s->integer > std::numeric_limits<qint32>::max() ||
                                                        s->integer < std::numeric_limits<qint32>::min()));
            if (past)
                return stop(overflowError(t));
            break;
        }
        case SumKind::Float:
            // The sum may become infinite here; sumFinal reports that as an overflow.
            s->real += v.toDouble();
            break;
        case SumKind::Money:
        case SumKind::Decimal: {
            const std::optional<Decimal> d = Decimal::fromText(v.toString());
            if (!d)
                return stop(error(8114, QStringLiteral("Error converting data type varchar to numeric.")));
            // The sum grows to the largest scale seen: 1.5 and then 2.25 are added at scale 2.
            const int scale = qMax(d->scale, s->count ? s->scale : d->scale);
            const Type t = exactSumType(kind, scale);
            const Result<QVariant> sum = compute(u'+', exactOf(*s).text(), t, d->text(), t, t);
            if (const Error *e = std::get_if<Error>(&sum))
                return stop(*e);
            const Decimal total = *Decimal::fromText(std::get<QVariant>(sum).toString());
            s->negative = total.negative;
            // Split into two halves of 64 bits, which exactOf joins again at the next row.
            s->magnitudeLow = quint64(total.magnitude);
            s->magnitudeHigh = quint64(total.magnitude >> 64);
            s->scale = total.scale;
            break;
        }
        }
        ++s->count;
    });
}

void sumFinal(sqlite3_context *context)
{
    guarded(context, [&] {
        // A size of 0 asks for the memory without allocating it: it is null when no row was
        // stepped, and the result is then NULL.
        auto *s = static_cast<SumState *>(sqlite3_aggregate_context(context, 0));
        // After a failure nothing is set, so the error from sumStep stands. A count of 0 means
        // that the rows held nothing but NULL.
        if (!s || s->failed || s->count == 0) {
            if (!s || !s->failed)
                sqlite3_result_null(context);
            return;
        }
        const quintptr data = reinterpret_cast<quintptr>(sqlite3_user_data(context));
        const SumKind kind = SumKind(data & 0xFF);
        const bool average = data & 0x100;
        switch (kind) {
        case SumKind::Int:
        case SumKind::BigInt:
            // Division of integers cuts toward zero: the average of 1 and 2 is 1.
            sqlite3_result_int64(context, qint64(average ? s->integer / s->count : s->integer));
            return;
        case SumKind::Float: {
            const double v = average ? s->real / double(s->count) : s->real;
            if (!std::isfinite(v))
                return fail(context, overflowError(Type::of(SqlType::Float)));
            sqlite3_result_double(context, v);
            return;
        }
        case SumKind::Money:
        case SumKind::Decimal: {
            const Type t = exactSumType(kind, s->scale);
            if (!average)
                return deliver(context, exactOf(*s).text());
            // An average of decimals has at least 6 decimals, so that of 1 and 2 is 1.5 at scale
            // 6; money stays money.
            const Type result = kind == SumKind::Money ? t : Type::decimal(38, qMax(s->scale, 6));
            return deliver(context,
                           compute(u'/', exactOf(*s).text(), t, s->count, Type::of(SqlType::BigInt), result));
        }
        }
    });
}

// ---- collations -------------------------------------------------------------------------------

int compareCi(void *, int n1, const void *s1, int n2, const void *s2) noexcept
{
    // SQLite gives the lengths in bytes, and two bytes make one UTF-16 unit.
    return compareText(QStringView(static_cast<const QChar *>(s1), n1 / 2),
                       QStringView(static_cast<const QChar *>(s2), n2 / 2));
}

int compareBytes(int n1, const void *s1, int n2, const void *s2)
{
    // When the common part is equal, the shorter one comes first.
    const int c = std::memcmp(s1, s2, size_t(qMin(n1, n2)));
    return c != 0 ? c : n1 - n2;
}

// Exact numbers in their stored form compared as numbers; any other text after them, by its
// bytes.
int compareNumbers(void *, int n1, const void *s1, int n2, const void *s2) noexcept
{
    // Plain text order would put 10 before 9 and tell 1.0 from 1.00. What is no number sorts after
    // the numbers, which keeps the order consistent, as an index needs it to be.
    try {
        const std::optional<Decimal> x =
            Decimal::fromText(QString::fromLatin1(static_cast<const char *>(s1), qsizetype(n1)));
        const std::optional<Decimal> y =
            Decimal::fromText(QString::fromLatin1(static_cast<const char *>(s2), qsizetype(n2)));
        if (x && y)
            return Decimal::compare(*x, *y);
        if (x || y)
            return x ? -1 : 1;
    } catch (...) {
        // Out of memory for two short texts: their bytes still give an order.
    }
    return compareBytes(n1, s1, n2, s2);
}

void *userData(quintptr v)
{
    return reinterpret_cast<void *>(v);
}

// A value stored into a column: converted as an assignment converts it, and a string or binary
// value longer than the column refused with 8152 instead of cut (blanks past the end of a
// string are dropped without a word, as the server drops them).
void assignFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    typed(context, [&] {
        const Type from = typeArg(context, argv, 1), to = typeArg(context, argv, 2);
        const QVariant value = valueOf(argv[0]);
        const bool bytes = to.kind == SqlType::Binary || to.kind == SqlType::VarBinary;
        // Numbers, dates and large strings have no declared length to exceed, so one conversion
        // does it.
        if ((!to.isString() || to.isLarge()) && !bytes) {
            deliver(context, convert(value, from, to));
            return;
        }
        // The value first goes into the longest type of its family. Converted straight to the
        // column's type it would already be cut, and the loss could not be seen.
        Type whole = to;
        if (bytes)
            whole = Type::of(SqlType::VarBinary, 8000);
        else
            whole = to.isUnicode() ? Type::nvarchar(4000) : Type::varchar(8000);
        const Result<QVariant> converted = convert(value, from, whole);
        if (std::holds_alternative<Error>(converted)) {
            deliver(context, converted);
            return;
        }
        const QVariant full = std::get<QVariant>(converted);
        if (!full.isNull()) {
            bool truncated = false;
            // For binary data each byte past the length counts, zeros included.
            if (bytes) {
                truncated = full.toByteArray().size() > to.length;
            } else {
                const QString text = full.toString();
                // Only a character other than a blank past the end counts: 'abc  ' goes into
                // varchar(3), 'abcd' is refused.
                for (qsizetype i = to.length; i < text.size() && !truncated; ++i)
                    truncated = text.at(i) != u' ';
            }
            if (truncated) {
                fail(context,
                     error(8152, QStringLiteral("String or binary data would be truncated."), 16, 9));
                return;
            }
        }
        // Now that nothing of value can be lost, the second conversion gives the column's own
        // form.
        deliver(context, convert(full, whole, to));
    });
}

// The server's error, raised where the compiler puts it: t_error(number, severity, state, text).
void errorFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        // The text is the last argument of t_error but the second of error().
        fail(context, error(sqlite3_value_int(argv[0]), textOf(argv[3]), sqlite3_value_int(argv[1]),
                            sqlite3_value_int(argv[2])));
    });
}

// A binary value without its trailing zero bytes: the form in which two binary values compare.
void binaryTrimFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_value_blob(argv[0]));
        int size = sqlite3_value_bytes(argv[0]);
        // 0x1200 and 0x12 both become 0x12 and so compare as equal.
        while (size > 0 && bytes[size - 1] == 0)
            --size;
        // A null pointer would make the result NULL, so an empty value passes a pointer to
        // something, with size 0.
        sqlite3_result_blob(context, size > 0 ? bytes : reinterpret_cast<const unsigned char *>(""), size,
                            SQLITE_TRANSIENT);
    });
}

struct Operator {
    QChar op;
    bool unary;
    QString function;
};

// The minus sign stands here twice, so a lookup needs the unary flag as well. The same list names
// the functions for operatorFunction and for registerFunctions, so the two cannot drift apart.
const QList<Operator> &operators()
{
    static const QList<Operator> list{{u'+', false, "t_add"},   {u'-', false, "t_sub"},
                                      {u'*', false, "t_mul"},   {u'/', false, "t_div"},
                                      {u'%', false, "t_mod"},   {u'&', false, "t_bitand"},
                                      {u'|', false, "t_bitor"}, {u'^', false, "t_bitxor"},
                                      {u'-', true, "t_neg"},    {u'~', true, "t_bitnot"}};
    return list;
}

} // namespace

QString operatorFunction(QChar op, bool unary)
{
    for (const Operator &o : operators()) {
        if (o.op == op && o.unary == unary)
            return o.function;
    }
    // Empty when the operator has no function of its own.
    return {};
}

void registerFunctions(sqlite3 *db)
{
    // UTF-16 is what the callbacks read, so SQLite picks it as their preferred encoding. The
    // deterministic mark is what allows a function in indexes and generated columns; it requires
    // the same result for the same arguments.
    const int deterministic = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "t_cast", 3, deterministic, nullptr, castFunction, nullptr, nullptr);
    sqlite3_create_function(db, "t_convert", 4, deterministic, nullptr, castFunction, nullptr, nullptr);
    sqlite3_create_function(db, "t_assign", 3, deterministic, nullptr, assignFunction, nullptr, nullptr);
    // Not marked deterministic: SQLite may work out a deterministic call with constant arguments
    // once, ahead of the rows, and the error must arise only where the call is reached.
    sqlite3_create_function(db, "t_error", 4, SQLITE_UTF16, nullptr, errorFunction, nullptr, nullptr);
    sqlite3_create_function(db, "t_bintrim", 1, deterministic, nullptr, binaryTrimFunction, nullptr, nullptr);
    for (const Operator &o : operators()) {
        const QByteArray name = o.function.toLatin1();
        // A unary operator takes value, type and result type; a binary one takes two values with
        // their types and the result type.
        sqlite3_create_function(db, name.constData(), o.unary ? 3 : 5, deterministic,
                                userData(o.op.unicode()), o.unary ? unaryFunction : binaryFunction, nullptr,
                                nullptr);
    }
    sqlite3_create_function(db, "t_ops", -1, deterministic, nullptr, runFunction, nullptr, nullptr);
    sqlite3_create_function(db, "t_like", 4, deterministic, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "t_like", 6, deterministic, nullptr, likeFunction, nullptr, nullptr);
    // The functions without arguments (GETDATE, NEWID, RAND, PI) give another value each call;
    // every other call is deterministic, so that computed columns may use it.
    sqlite3_create_function(db, "t_call", 2, SQLITE_UTF16, nullptr, callFunction, nullptr, nullptr);
    // SQLite prefers the registration with the exact number of arguments over -1, so a call with
    // just a name and a result type goes to the one above.
    sqlite3_create_function(db, "t_call", -1, deterministic, nullptr, callFunction, nullptr, nullptr);
    const std::pair<const char *, SumKind> sums[] = {{"int", SumKind::Int},
                                                     {"bigint", SumKind::BigInt},
                                                     {"float", SumKind::Float},
                                                     {"money", SumKind::Money},
                                                     {"dec", SumKind::Decimal}};
    for (const auto &[suffix, kind] : sums) {
        // SUM and AVG share their step and their end; only the bit 0x100 in the user data tells
        // them apart.
        const QByteArray sum = QByteArray("t_sum_") + suffix, avg = QByteArray("t_avg_") + suffix;
        sqlite3_create_function(db, sum.constData(), 1, deterministic, userData(quintptr(kind)), nullptr,
                                sumStep, sumFinal);
        sqlite3_create_function(db, avg.constData(), 1, deterministic, userData(quintptr(kind) | 0x100),
                                nullptr, sumStep, sumFinal);
    }
    // Aligned UTF-16, because compareCi views the bytes as QChar in place. The numbers below come
    // as UTF-8, where digits, sign and point are single bytes.
    sqlite3_create_collation(db, "tsql_ci", SQLITE_UTF16_ALIGNED, nullptr, compareCi);
    sqlite3_create_collation(db, "tsql_num", SQLITE_UTF8, nullptr, compareNumbers);
}

// An engine error that carries a server error: "T-SQL error 245 16 1: Syntax error ...".
QString engineMessage(const Error &e)
{
    // The message is put in last: arg() fills the lowest place marker left, so a %2 within an
    // earlier message would be taken for one.
    return QStringLiteral("T-SQL error %1 %2 %3: %4")
        .arg(e.number)
        .arg(e.severity)
        .arg(e.state)
        .arg(e.message);
}

std::optional<Error> functionError(const QString &engineMessage)
{
    // A server message may hold line breaks, which the dot must match too.
    static const QRegularExpression re(QStringLiteral(R"(^T-SQL error (\d+) (\d+) (\d+): (.*)$)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(engineMessage);
    // An error of the engine itself, such as an unknown type code, has no such prefix and stays an
    // engine error for the caller to handle.
    if (!m.hasMatch())
        return std::nullopt;
    // The captures follow the order of engineMessage (number, severity, state, message), while
    // error() takes the message second.
    return error(m.captured(1).toInt(), m.captured(4), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace Standin::Tsql
