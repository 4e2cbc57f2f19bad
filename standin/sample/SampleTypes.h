#pragma once

// Transact-SQL's data types and values as SQL Server 2000 has them, for the sample server's
// engine: what type an expression has (literals, operators, comparisons, functions), which
// conversions the server allows, and the values themselves (exact decimals and money, dates in
// the server's 1/300 s ticks, text cut as the server cuts it), converted as CAST and CONVERT do.
//
// The engine keeps a value of each type in one form (its stored form):
//   bit, tinyint, smallint, int, bigint     an integer
//   real, float                             a double
//   decimal, numeric, money, smallmoney     text: "-", the digits, and "." with exactly `scale`
//                                           digits when scale > 0 ("12.5000", "-0.50", "7");
//                                           no leading zeros but one before the point; no "-0"
//   datetime, smalldatetime                 text "yyyy-MM-dd hh:mm:ss.zzz", milliseconds as the
//                                           ticks give them (.000 .003 .007 .010 ...); a
//                                           smalldatetime has seconds and milliseconds 0
//   char, varchar, nchar, nvarchar,
//   text, ntext                             text; char(n) and nchar(n) padded with blanks to n;
//                                           without N, a character outside the server's code
//                                           page (Windows-1252) is "?"
//   binary, varbinary, image, timestamp     bytes; binary(n) padded with zero bytes to n
//   uniqueidentifier                        text "6F9619FF-8B86-D011-B42D-00C04FC964FF"
// and NULL for NULL of every type.

#include "standin/StandinSql.h"
#include "standin/StandinTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

namespace Standin::Tsql
{

struct Type {
    SqlType kind = SqlType::Int;
    int length = 0;    // char, varchar, nchar, nvarchar: characters; binary, varbinary: bytes;
                       // 0 for every other type
    int precision = 0; // decimal and numeric 1..38; money 19, smallmoney 10; 0 for others
    int scale = 0;     // decimal and numeric 0..precision; money and smallmoney 4

    // The type with the server's defaults filled in (money: precision 19 scale 4; decimal
    // without a precision: 18,0; varchar without a length: 1, as in a declaration).
    static Type of(SqlType kind, int length = 0, int precision = 0, int scale = 0);
    static Type decimal(int precision, int scale);
    static Type varchar(int length);
    static Type nvarchar(int length);

    // As a declaration spells it: "int", "decimal(5,2)", "varchar(60)", "nvarchar(4000)",
    // "binary(8)", "money", "text". fromCode reads that form back (any case, blanks allowed
    // inside the parentheses, "numeric" and "decimal" kept apart, "dec", "integer",
    // "character", "national character varying" and the like as the server reads them) and
    // takes "sysname" as nvarchar(128); std::nullopt for a name it does not know.
    QString code() const;
    static std::optional<Type> fromCode(QStringView code);
    // The name the server's messages use for the type ("int", "varchar", "numeric" for both
    // decimal and numeric, "money", "datetime").
    QString messageName() const;

    bool isInteger() const; // bit tinyint smallint int bigint
    bool isExact() const;   // decimal numeric money smallmoney
    bool isApprox() const;  // real float
    bool isNumber() const;  // any of the three above
    bool isString() const;  // char varchar nchar nvarchar text ntext
    bool isUnicode() const; // nchar nvarchar ntext
    bool isLarge() const;   // text ntext image
    bool isDate() const;    // datetime smalldatetime
    bool isBinary() const;  // binary varbinary image timestamp

    bool operator==(const Type &o) const = default;
};

// The target of CAST or CONVERT: as Type::of, but a length left out is 30 (char, varchar,
// nchar, nvarchar, binary, varbinary).
Type castType(SqlType kind, int length = 0, int precision = 0, int scale = 0);

// An error as the server reports it.
struct Error {
    int number = 0;
    int severity = 16;
    int state = 1;
    QString message;
};

template <typename T> using Result = std::variant<T, Error>;

// The error with which the sample refuses valid Transact-SQL that it does not run (severity
// 16): "<what> is not supported by the sample server."
Error notSupported(const QString &what);

// 191 "Some part of your SQL statement is nested too deeply. ...": a statement or block nested
// deeper than the server reads (severity 15).
Error nestedTooDeeply();

// 8115 "Arithmetic overflow error converting expression to data type int." for a result that
// does not fit its type.
Error overflowError(const Type &to);

// ---- Types of expressions -----------------------------------------------------------------

// The server's data type precedence: the higher of two types is the type a mixed expression
// is computed in (datetime over float over decimal over money over int ... over varchar).
int precedence(SqlType kind);

// The type of a literal token: 5 int, 2147483648 decimal(10,0), 1.50 decimal(3,2), .5
// decimal(1,1), 1e5 float, $5 money, 'ab' varchar(2), N'ab' nvarchar(2), '' varchar(1),
// 0x0A0B varbinary(2). For a Number token whose value no type can hold, an error.
Result<Type> literalType(Sql::TokenKind kind, QStringView text);
// The stored form of a literal token's value (the type literalType gives).
QVariant literalValue(Sql::TokenKind kind, QStringView text);

// The type of a op b for the operators + - * / % & | ^, with 2000's precision and scale for
// decimals, and + of two strings a concatenation; the server's error when the types cannot
// meet (403 "Invalid operator for data type. Operator equals add, type equals text.", 8117,
// 402 "The data types text and varchar are incompatible in the add operator.", 257 ...).
Result<Type> binaryType(QChar op, const Type &a, const Type &b);
// Unary - and ~ (and +).
Result<Type> unaryType(QChar op, const Type &a);
// The type in which two values are compared (= <> < > <= >= LIKE, IN, BETWEEN): the one of
// higher precedence; the server's error when they cannot be compared (text, ntext and image
// only by IS NULL and LIKE: 306, unless `like`; types that do not convert: 206, 257).
Result<Type> comparisonType(const Type &a, const Type &b, bool like = false);
// The type of values that meet in one column: UNION, CASE, COALESCE, IN lists. Decimals take
// the precision and scale that hold both; strings the longer length, Unicode if either is.
Result<Type> commonType(const Type &a, const Type &b);
// Whether a value converts from one type to the other implicitly, or (explicitly) by CAST or
// CONVERT; the server's error when it does not (257 implicit, 529 explicit, 206 operand type
// clash). Says nothing about a particular value (that is checked when it converts).
std::optional<Error> conversionError(const Type &from, const Type &to, bool explicitly);

// The built-in functions of SQL Server 2000 by name (upper case, without arguments):
// whether the server knows the name at all, and whether it is an aggregate.
bool isBuiltInFunction(const QString &name);
bool isAggregate(const QString &name);
// The functions that take a date part as their first argument (DATEADD, DATEDIFF, DATEPART,
// DATENAME): the canonical name of a part as the server reads it ("yy", "yyyy" and "year"
// are "year"; "dd", "d" and "day" are "day" ...), std::nullopt for a word it does not know.
bool takesDatePart(const QString &name);
std::optional<QString> datePart(const QString &word);
// The type of a call of a scalar or aggregate built-in function whose arguments have these
// types (a date part is not among them). Errors: 195 "'X' is not a recognized function
// name." for a name the server does not know, 174 "The x function requires N arguments."
// (the server's own wording) for a wrong count, 8116 "Argument data type text is invalid for
// argument 1 of len function.", and notSupported for a function of the server's that the
// sample does not run.
Result<Type> functionType(const QString &name, const QList<Type> &args);

// ---- Values ---------------------------------------------------------------------------------

// A value from outside the engine (the catalogue's JSON: numbers, "2001-02-03 04:05:06.123",
// "0x0A0B"; a client's parameter: numbers, texts, QDateTime, QByteArray) in the stored form of
// the type, with the server's error when it does not convert.
Result<QVariant> storedValue(const QVariant &value, const Type &type);
// A stored value as a result set sends it (Reply rows): decimals and money as their text,
// dates as text, bit as bool, bytes as QByteArray, floats as double.
QVariant wireValue(const QVariant &stored, const Type &type);
// The column of a result set for a value of the type.
Column column(const QString &name, const Type &type);

// CAST(value AS to) or CONVERT(to, value, style) of a stored value: every conversion the
// server makes, with its rounding and truncation (decimals rounded to the scale, a string cut
// to the length, dates rounded to the ticks, float to text with 2000's six digits by style 0)
// and its errors: 245 "Syntax error converting the varchar value 'a' to a column of data type
// int.", 8114 "Error converting data type varchar to numeric.", 8115 "Arithmetic overflow
// error converting expression to data type int.", 241 "Syntax error converting datetime from
// character string.", 242 out of range, 8116, 529 ... style < 0: none given.
Result<QVariant> convert(const QVariant &stored, const Type &from, const Type &to, int style = -1);

// ---- Computing with values --------------------------------------------------------------------

// The error with the server's number and text (severity 16, state 1 unless given).
Error error(int number, const QString &message, int severity = 16, int state = 1);

// An exact number as decimal, numeric, money and smallmoney hold it: up to 38 digits and the
// number of them right of the point.
struct Decimal {
    bool negative = false;
    unsigned __int128 magnitude = 0; // the digits without the point, below 10^38
    int scale = 0;

    // The stored form or any plain number text ("-12.50", "7", ".5", "+3."); std::nullopt
    // for other text or for more than 38 digits.
    static std::optional<Decimal> fromText(QStringView text);
    static Decimal fromInteger(qint64 value);
    // The stored form: exactly `scale` digits after the point.
    QString text() const;
    // Digits left of the point (0 for 0.5).
    int integerDigits() const;
    bool isZero() const { return magnitude == 0; }
    double toDouble() const;
    // The value at another scale, rounded half away from zero or cut towards zero;
    // std::nullopt when it would need more than 38 digits.
    std::optional<Decimal> withScale(int newScale, bool round = true) const;
    // Whether the value fits decimal(precision, its scale).
    bool fits(int precision) const { return integerDigits() <= precision - scale; }
    static int compare(const Decimal &a, const Decimal &b);
};

// A datetime or smalldatetime value: days from 1900-01-01 (negative before it) and the time
// of day in 1/300 s ticks.
struct DateTime {
    static constexpr qint64 TicksPerDay = 300LL * 86400;
    qint64 days = 0;
    qint64 ticks = 0; // 0 .. TicksPerDay - 1

    // The stored form "yyyy-MM-dd hh:mm:ss.zzz" (also without milliseconds or time).
    static std::optional<DateTime> fromText(QStringView stored);
    static DateTime fromDate(const QDate &date, qint64 ticks = 0);
    // Now, in local time or UTC, rounded to the ticks.
    static DateTime now(bool utc = false);
    QString text() const;
    QDate date() const;
    int millisecondsOfDay() const;
    // Days and ticks added; std::nullopt when outside 1753-01-01 .. 9999-12-31.
    static std::optional<DateTime> fromTicks(qint64 totalTicks);
    qint64 totalTicks() const { return days * TicksPerDay + ticks; }
};

// a op b over stored values for the operators of binaryType: each operand is converted to the
// type the operation is done in (with that conversion's errors: 245 for 'a' + 1), the value
// computed and checked against the result type (8115 "Arithmetic overflow error converting
// expression to data type int.", 8134 "Divide by zero error encountered."). NULL when either
// operand is NULL.
Result<QVariant> compute(QChar op, const QVariant &a, const Type &aType, const QVariant &b, const Type &bType,
                         const Type &result);
// Unary - + ~.
Result<QVariant> compute(QChar op, const QVariant &a, const Type &aType, const Type &result);

// The bytes a value of the type takes: the fixed size of numbers, dates and uniqueidentifier
// (decimal by its precision), char(n) and binary(n); 0 for the types of varying length.
int storageSize(const Type &type);
// The bytes a decimal or numeric of this precision takes.
int decimalSize(int precision);

// Text as a varchar holds it: a character outside the code page (Windows-1252) becomes "?".
QString codePageText(const QString &text);
// Two strings compared as the sample's collation compares them: letter case ignored, accents
// not, trailing blanks ignored.
int compareText(QStringView a, QStringView b);
// Two characters in the order of that collation (a blank is a character like any other here):
// a letter with an accent after the same letter without one, and before the next letter.
int compareCharacters(QChar a, QChar b);

} // namespace Standin::Tsql
