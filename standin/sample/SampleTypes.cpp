/*
 * Carries the T-SQL type rules of a sample server: which types convert into one another, what type
 * an expression has, and what value it yields. Values travel as QVariant in a stored form: text
 * for decimals, money and dates, qint64 for integers, double for floats, QByteArray for binary, an
 * invalid QVariant for null. convert() reads a stored value into a Source by the family of its
 * type, and a writer chosen by the target's family then yields the new stored form or an Error.
 * Types come first, from literalType, binaryType, unaryType, commonType or functionType; compute()
 * takes that result type, converts the operands to suit it and calculates. Decimal arithmetic runs
 * through Exact and the 512-bit Wide, so that rounding comes last.
 */
#include "standin/sample/SampleTypes.h"

#include <QLocale>

#include "standin/StandinWire.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Standin::Tsql
{

using u128 = unsigned __int128;

namespace
{

// Upper length of char, varchar, binary and varbinary in bytes. In the single-byte code page a
// character is one byte, so the same number also limits characters there.
constexpr int MaxCharBytes = 8000;
// Half of MaxCharBytes, since a UTF-16 unit takes two bytes. It limits nchar and nvarchar and
// counts characters, not bytes.
constexpr int MaxUnicodeChars = 4000;
// The most a text, ntext or image value of the sample holds.
constexpr qsizetype MaxLargeBytes = 16 * 1024 * 1024;

// fitString pads these types with blanks to their declared length, and binaryType keeps the fixed
// kind when both operands of a concatenation have it.
bool isFixedString(SqlType k)
{
    return k == SqlType::Char || k == SqlType::NChar;
}

bool isShortString(SqlType k)
{
    return k == SqlType::Char || k == SqlType::VarChar || k == SqlType::NChar || k == SqlType::NVarChar;
}

bool isShortBinary(SqlType k)
{
    return k == SqlType::Binary || k == SqlType::VarBinary;
}

// The types for which Type::length means something. text, ntext and image are strings or binary
// data as well but stay outside, so code that reads a length has to set them apart with isLarge.
bool hasLength(SqlType k)
{
    return isShortString(k) || isShortBinary(k);
}

bool isDecimalKind(SqlType k)
{
    return k == SqlType::Decimal || k == SqlType::Numeric;
}

// Money is handled as a decimal of scale 4, but its range is that of an integer in units of
// 1/10000, so moneyInRange checks it and not the precision.
bool isMoneyKind(SqlType k)
{
    return k == SqlType::Money || k == SqlType::SmallMoney;
}

} // namespace

// ---- Type -------------------------------------------------------------------------------------

Type Type::of(SqlType kind, int length, int precision, int scale)
{
    Type t;
    t.kind = kind;
    // The money types ignore the precision and scale passed in. A decimal without a precision
    // becomes 18,0 and drops a scale given alone, so of(Decimal, 0, 0, 5) is decimal(18,0).
    // Nothing is checked against 38 here: fromCode checks what it parses, and cappedDecimal limits
    // what is computed.
    switch (kind) {
    case SqlType::Money:
        t.precision = 19;
        t.scale = 4;
        break;
    case SqlType::SmallMoney:
        t.precision = 10;
        t.scale = 4;
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
        t.precision = precision > 0 ? precision : 18;
        t.scale = precision > 0 ? scale : 0;
        break;
    default:
        // A length of zero or less becomes 1, so a type with a length is not left with none. Other
        // kinds ignore the argument, which lets callers pass a length along without asking whether
        // it applies.
        if (hasLength(kind))
            t.length = length > 0 ? length : 1;
        break;
    }
    return t;
}

// A type named in CAST or CONVERT. A missing length means 30 there, while Type::of and fromCode
// take 1: plain varchar is varchar(30) from here and varchar(1) from fromCode.
Type castType(SqlType kind, int length, int precision, int scale)
{
    return Type::of(kind, hasLength(kind) && length <= 0 ? 30 : length, precision, scale);
}

Type Type::decimal(int precision, int scale)
{
    return of(SqlType::Decimal, 0, precision, scale);
}

Type Type::varchar(int length)
{
    return of(SqlType::VarChar, length);
}

Type Type::nvarchar(int length)
{
    return of(SqlType::NVarChar, length);
}

// Writes one of the three shapes that fromCode parses: name(precision,scale), name(length) or the
// bare name.
QString Type::code() const
{
    const QString name = sqlTypeName(kind);
    if (isDecimalKind(kind))
        return QStringLiteral("%1(%2,%3)").arg(name).arg(precision).arg(scale);
    if (hasLength(kind))
        return QStringLiteral("%1(%2)").arg(name).arg(length);
    return name;
}

// Splits off the arguments in parentheses, brings the name to one spelling through the synonyms,
// and then checks the arguments by the rules of that kind. Case and extra blanks do not matter. An
// unknown name, an argument that is no integer, too many arguments or one out of range give
// std::nullopt.
std::optional<Type> Type::fromCode(QStringView code)
{
    QString text = code.trimmed().toString().toLower();
    QList<int> args;
    const qsizetype open = text.indexOf(u'(');
    if (open >= 0) {
        if (!text.endsWith(u')'))
            return std::nullopt;
        // The text between the parentheses. Empty parentheses yield one empty part, which is no
        // integer, so varchar() is refused and does not fall back to the default length.
        const QStringList parts = text.mid(open + 1, text.size() - open - 2).split(u',');
        for (const QString &part : parts) {
            bool ok = false;
            const int v = part.trimmed().toInt(&ok);
            if (!ok)
                return std::nullopt;
            args << v;
        }
        text = text.left(open).trimmed();
    }
    // Names of several words need exactly one blank between them to be found among the synonyms.
    text = text.simplified();
    static const QHash<QString, QString> synonyms{
        {QStringLiteral("dec"), QStringLiteral("decimal")},
        {QStringLiteral("integer"), QStringLiteral("int")},
        {QStringLiteral("character"), QStringLiteral("char")},
        {QStringLiteral("char varying"), QStringLiteral("varchar")},
        {QStringLiteral("character varying"), QStringLiteral("varchar")},
        {QStringLiteral("national character"), QStringLiteral("nchar")},
        {QStringLiteral("national char"), QStringLiteral("nchar")},
        {QStringLiteral("national character varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("national char varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("nchar varying"), QStringLiteral("nvarchar")},
        {QStringLiteral("national text"), QStringLiteral("ntext")},
        {QStringLiteral("double precision"), QStringLiteral("float")},
        {QStringLiteral("binary varying"), QStringLiteral("varbinary")},
        {QStringLiteral("rowversion"), QStringLiteral("timestamp")},
    };
    // A name that is no synonym passes through unchanged and is judged by sqlTypeFromName.
    text = synonyms.value(text, text);
    // sysname brings its own length, so it is settled before the general lookup and refuses an
    // argument.
    if (text == QLatin1String("sysname"))
        return args.isEmpty() ? std::optional<Type>(nvarchar(128)) : std::nullopt;
    SqlType kind;
    if (!sqlTypeFromName(text, &kind))
        return std::nullopt;
    // The argument of float counts bits of the mantissa, not digits: float(24) and below is real,
    // float(25) to float(53) the eight-byte float. Plain float skips this branch and ends at the
    // last return; float with two arguments is refused just before it.
    if (kind == SqlType::Float && args.size() == 1) {
        if (args[0] < 1 || args[0] > 53)
            return std::nullopt;
        return of(args[0] <= 24 ? SqlType::Real : SqlType::Float);
    }
    // decimal(p) has scale 0, and the scale may not exceed the precision: decimal(38,38) passes,
    // decimal(5,6) does not. The limit of 38 digits is the one that Max38 and the readers of
    // decimal text enforce on values.
    if (isDecimalKind(kind)) {
        if (args.size() > 2)
            return std::nullopt;
        const int p = args.isEmpty() ? 18 : args[0];
        const int s = args.size() > 1 ? args[1] : 0;
        if (p < 1 || p > 38 || s < 0 || s > p)
            return std::nullopt;
        return of(kind, 0, p, s);
    }
    // Here a missing length means 1, unlike in castType. The limit counts characters for nchar and
    // nvarchar and bytes for the others, so nvarchar(5000) is refused where varchar(5000) passes.
    if (hasLength(kind)) {
        if (args.size() > 1)
            return std::nullopt;
        const int n = args.isEmpty() ? 1 : args[0];
        const int max =
            (kind == SqlType::NChar || kind == SqlType::NVarChar) ? MaxUnicodeChars : MaxCharBytes;
        if (n < 1 || n > max)
            return std::nullopt;
        return of(kind, n);
    }
    // The kinds that are left take no argument, so int(4) or text(10) is refused.
    if (!args.isEmpty())
        return std::nullopt;
    return of(kind);
}

// The name as error messages show it: decimal and numeric both appear as numeric, whichever was
// declared.
QString Type::messageName() const
{
    return isDecimalKind(kind) ? QStringLiteral("numeric") : sqlTypeName(kind);
}

// bit counts as an integer here. Callers that must keep it out of arithmetic, such as numberArg
// and the SUM branch of functionType, test for it themselves.
bool Type::isInteger() const
{
    return kind == SqlType::Bit || kind == SqlType::TinyInt || kind == SqlType::SmallInt ||
           kind == SqlType::Int || kind == SqlType::BigInt;
}

// Integers are left out although they are exact too: this marks the kinds whose stored form is
// decimal text.
bool Type::isExact() const
{
    return isDecimalKind(kind) || isMoneyKind(kind);
}

bool Type::isApprox() const
{
    return kind == SqlType::Real || kind == SqlType::Float;
}

bool Type::isNumber() const
{
    return isInteger() || isExact() || isApprox();
}

// Includes text and ntext, which carry no usable length. Code that adds up lengths, as
// concatenation in binaryType does, rules them out with isLarge beforehand.
bool Type::isString() const
{
    return isShortString(kind) || kind == SqlType::Text || kind == SqlType::NText;
}

bool Type::isUnicode() const
{
    return kind == SqlType::NChar || kind == SqlType::NVarChar || kind == SqlType::NText;
}

bool Type::isLarge() const
{
    return kind == SqlType::Text || kind == SqlType::NText || kind == SqlType::Image;
}

bool Type::isDate() const
{
    return kind == SqlType::DateTime || kind == SqlType::SmallDateTime;
}

// Wider than isShortBinary, as image and timestamp belong here too. Operators that accept just
// binary and varbinary have to use the narrower test.
bool Type::isBinary() const
{
    return isShortBinary(kind) || kind == SqlType::Image || kind == SqlType::Timestamp;
}

// ---- errors -----------------------------------------------------------------------------------

Error error(int number, const QString &message, int severity, int state)
{
    Error e;
    e.number = number;
    e.severity = severity;
    e.state = state;
    e.message = message;
    return e;
}

Error overflowError(const Type &to)
{
    return error(8115, QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                           .arg(to.messageName()));
}

// Number 50000 marks a limit of the sample server itself and keeps it apart from the numbered
// messages that imitate the real server.
Error notSupported(const QString &what)
{
    return error(50000, what + QStringLiteral(" is not supported by the sample server."));
}

// Passes severity 15, the level of syntax errors, where the other errors built here take the
// default severity.
Error nestedTooDeeply()
{
    return error(191,
                 QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or "
                                "break it up into smaller queries."),
                 15);
}

namespace
{

// 8115 for a value that does not fit: "expression" when arithmetic produced it, the source
// type's name when a conversion did.
Error overflow(const QString &from, const Type &to)
{
    return error(8115, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                           .arg(from, to.messageName()));
}

Error overflow(const Type &to)
{
    return overflowError(to);
}

Error divideByZero()
{
    return error(8134, QStringLiteral("Divide by zero error encountered."));
}

Error invalidOperator(const QString &op, const Type &t)
{
    return error(403, QStringLiteral("Invalid operator for data type. Operator equals %1, type equals %2.")
                          .arg(op, t.messageName()));
}

Error incompatible(const Type &a, const Type &b, const QString &op)
{
    return error(402, QStringLiteral("The data types %1 and %2 are incompatible in the %3 operator.")
                          .arg(a.messageName(), b.messageName(), op));
}

// The word that messages use for an operator. An unlisted character is returned as itself, so
// binaryType can ask for the name before it has checked that the operator is known.
QString operatorName(QChar op)
{
    switch (op.unicode()) {
    case u'+':
        return QStringLiteral("add");
    case u'-':
        return QStringLiteral("subtract");
    case u'*':
        return QStringLiteral("multiply");
    case u'/':
        return QStringLiteral("divide");
    case u'%':
        return QStringLiteral("modulo");
    case u'&':
        return QStringLiteral("boolean AND");
    case u'|':
        return QStringLiteral("boolean OR");
    case u'^':
        return QStringLiteral("boolean XOR");
    case u'~':
        return QStringLiteral("boolean NOT");
    default:
        return QString(op);
    }
}

// ---- wide unsigned integers for the products and quotients of decimals ---------------------

struct Wide {
    static constexpr int Limbs = 16; // 512 bits: a 38-digit number times 10^76 and more
    // Limbs in base 2^32, the least significant first. Unused high limbs stay zero, which isZero,
    // compare and bitLength count on.
    std::array<uint32_t, Limbs> w{};

    Wide() = default;
    // Fills the low four limbs; the twelve above keep their zeros.
    explicit Wide(u128 v)
    {
        for (int i = 0; i < 4; ++i) {
            w[i] = uint32_t(v);
            v >>= 32;
        }
    }
    bool isZero() const
    {
        for (uint32_t x : w) {
            if (x)
                return false;
        }
        return true;
    }
    // Has to be asked before low(), which drops limbs 4 to 15 without notice.
    bool fitsU128() const
    {
        for (int i = 4; i < Limbs; ++i) {
            if (w[i])
                return false;
        }
        return true;
    }
    u128 low() const
    {
        u128 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 32) | w[i];
        return v;
    }
    // Walks down from the most significant limb, so the first difference decides. Returns -1, 0 or
    // 1.
    int compare(const Wide &o) const
    {
        for (int i = Limbs - 1; i >= 0; --i) {
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        }
        return 0;
    }
    // A carry out of the top limb is lost. Magnitudes of 38 digits aligned on a scale of at most
    // 38 stay below 10^76, about 253 bits, so there is ample room for it.
    void add(const Wide &o)
    {
        uint64_t carry = 0;
        for (int i = 0; i < Limbs; ++i) {
            const uint64_t s = uint64_t(w[i]) + o.w[i] + carry;
            w[i] = uint32_t(s);
            carry = s >> 32;
        }
    }
    // this - o, this >= o
    void sub(const Wide &o)
    {
        // With this smaller than o the last borrow would vanish and the result wrap round.
        // addExact and divide therefore compare before they subtract.
        int64_t borrow = 0;
        for (int i = 0; i < Limbs; ++i) {
            int64_t d = int64_t(w[i]) - o.w[i] - borrow;
            borrow = d < 0 ? 1 : 0;
            if (d < 0)
                d += int64_t(1) << 32;
            w[i] = uint32_t(d);
        }
    }
    // A 32-bit limb times a 32-bit factor plus a 32-bit carry stays below 2^64, so no single step
    // overflows. What carries out of the top limb is lost.
    void mulSmall(uint32_t m)
    {
        uint64_t carry = 0;
        for (int i = 0; i < Limbs; ++i) {
            const uint64_t p = uint64_t(w[i]) * m + carry;
            w[i] = uint32_t(p);
            carry = p >> 32;
        }
    }
    // Long division in place from the top limb down: the quotient replaces the value and the
    // remainder is returned. The running remainder is below d, so each partial quotient fits 32
    // bits. With d = 10 this takes off the last decimal digit, as reduceScale does.
    uint32_t divSmall(uint32_t d)
    {
        uint64_t r = 0;
        for (int i = Limbs - 1; i >= 0; --i) {
            const uint64_t cur = (r << 32) | w[i];
            w[i] = uint32_t(cur / d);
            r = cur % d;
        }
        return uint32_t(r);
    }
    // Schoolbook product in which row i adds w[i] times o, shifted up by i limbs. Anything past
    // limb 15 is cut off, but two 38-digit magnitudes need at most 253 bits, which is eight limbs.
    Wide mul(const Wide &o) const
    {
        Wide r;
        for (int i = 0; i < Limbs; ++i) {
            if (!w[i])
                continue;
            uint64_t carry = 0;
            for (int j = 0; i + j < Limbs; ++j) {
                // The largest case is (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1, which just fits
                // the 64-bit step.
                const uint64_t p = uint64_t(w[i]) * o.w[j] + r.w[i + j] + carry;
                r.w[i + j] = uint32_t(p);
                carry = p >> 32;
            }
        }
        return r;
    }
    // Multiplies in steps of 10^9, the largest power of ten that a 32-bit factor holds, and once
    // more for what is left: n = 20 takes 10^9 twice and then 100. For n of zero or less the value
    // stays as it is.
    void mulPow10(int n)
    {
        for (; n >= 9; n -= 9)
            mulSmall(1000000000u);
        static const uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0)
            mulSmall(small[n]);
    }
    // The position of the highest set bit plus one, and 0 for zero. The test of the limb also
    // keeps __builtin_clz away from 0, for which it is undefined.
    int bitLength() const
    {
        for (int i = Limbs - 1; i >= 0; --i) {
            if (w[i])
                return i * 32 + (32 - __builtin_clz(w[i]));
        }
        return 0;
    }
    bool bit(int i) const { return (w[i / 32] >> (i % 32)) & 1u; }
    // Runs from the top down, because each limb takes in the highest bit of the one below, which
    // must not have been shifted yet.
    void shiftLeft1()
    {
        for (int i = Limbs - 1; i > 0; --i)
            w[i] = (w[i] << 1) | (w[i - 1] >> 31);
        w[0] <<= 1;
    }
    // Quotient of a / b (b not zero).
    static Wide divide(const Wide &a, const Wide &b)
    {
        // Binary long division: one bit of a at a time is brought down into r, and where b fits it
        // is subtracted and that quotient bit set. For 7 / 2, r becomes 1, then 3 less 2 = 1, then
        // again 3 less 2 = 1, and q is binary 011, that is 3. The remainder left in r is dropped,
        // so the quotient is cut.
        Wide q, r;
        for (int i = a.bitLength() - 1; i >= 0; --i) {
            r.shiftLeft1();
            if (a.bit(i))
                r.w[0] |= 1u;
            if (r.compare(b) >= 0) {
                r.sub(b);
                q.w[i / 32] |= 1u << (i % 32);
            }
        }
        return q;
    }
};

// Good up to n = 38: 2^128 is about 3.4 * 10^38, so 10^39 would wrap.
u128 pow10(int n)
{
    u128 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

const u128 Max38 = pow10(38); // decimals stay below this

// Zero has no digits here, not one, so a value of 0.00 counts no digit before the point in
// integerDigits.
int digitCount(u128 v)
{
    int n = 0;
    while (v > 0) {
        ++n;
        v /= 10;
    }
    return n;
}

// An exact intermediate: a sign, a wide magnitude and its scale.
struct Exact {
    // The sign may be set while the magnitude is zero, for instance after rounding; toDecimal
    // clears it when the value leaves this form.
    bool negative = false;
    Wide magnitude;
    int scale = 0;

    static Exact of(const Decimal &d) { return Exact{d.negative, Wide(d.magnitude), d.scale}; }

    // The magnitude at a lower scale, rounded half away from zero or cut.
    void reduceScale(int newScale, bool round)
    {
        // After the loop, up tells of the last digit removed, the highest of those dropped, and
        // that digit alone decides rounding half away from zero. For 2.449 at scale 1 the loop
        // drops 9 and then 4, so the result is 2.4 with no double rounding. The sign is kept
        // apart, so -2.5 at scale 0 goes to -3.
        bool up = false;
        while (scale > newScale) {
            const uint32_t digit = magnitude.divSmall(10);
            up = digit >= 5;
            --scale;
        }
        if (round && up)
            magnitude.add(Wide(1));
    }
    // As a decimal of the scale; std::nullopt past 38 digits.
    std::optional<Decimal> toDecimal(int newScale, bool round) const
    {
        Exact e = *this;
        if (newScale < e.scale)
            e.reduceScale(newScale, round);
        else
            e.magnitude.mulPow10(newScale - e.scale);
        // Tested after rounding, since 38 nines followed by .5 round up to 10^38. The check for
        // 128 bits comes first because low() ignores the higher limbs.
        if (!e.magnitude.fitsU128() || e.magnitude.low() >= Max38)
            return std::nullopt;
        Decimal d;
        d.magnitude = e.magnitude.low();
        // A negative value rounded to nothing loses its sign: -0.004 at scale 2 is kept as 0.00,
        // not as -0.00.
        d.negative = e.negative && d.magnitude != 0;
        d.scale = newScale;
        return d;
    }
};

// Aligns two exact values on the larger scale.
void align(Exact &a, Exact &b)
{
    // Multiplying the smaller scale up loses nothing, whereas cutting the larger one down would.
    // 1.5 and 2.25 become 150 and 225 at scale 2.
    if (a.scale < b.scale) {
        a.magnitude.mulPow10(b.scale - a.scale);
        a.scale = b.scale;
    } else if (b.scale < a.scale) {
        b.magnitude.mulPow10(a.scale - b.scale);
        b.scale = a.scale;
    }
}

// Adds signed magnitudes; subtraction just flips the sign of b. Equal signs add up, different
// signs take the smaller magnitude from the larger and keep the sign of the larger, which is what
// Wide::sub requires. 1.5 - 2.25 becomes 150 and -225, so 75 at scale 2 with a minus: -0.75. The
// parameters are copies, so align may rescale them.
Exact addExact(Exact a, Exact b, bool subtract)
{
    if (subtract)
        b.negative = !b.negative;
    align(a, b);
    Exact r;
    r.scale = a.scale;
    if (a.negative == b.negative) {
        r.magnitude = a.magnitude;
        r.magnitude.add(b.magnitude);
        r.negative = a.negative;
    } else if (a.magnitude.compare(b.magnitude) >= 0) {
        r.magnitude = a.magnitude;
        r.magnitude.sub(b.magnitude);
        r.negative = a.negative;
    } else {
        r.magnitude = b.magnitude;
        r.magnitude.sub(a.magnitude);
        r.negative = b.negative;
    }
    return r;
}

// a / b cut at the scale; b is not zero.
Exact divideExact(const Exact &a, const Exact &b, int scale)
{
    // a.m / 10^sa / (b.m / 10^sb) = a.m * 10^(scale + sb - sa) / b.m / 10^scale
    Wide num = a.magnitude;
    Wide den = b.magnitude;
    // Scales one side so that the integer quotient already has the wanted scale. 1 / 3 at scale 6
    // has shift 6, and 1000000 / 3 = 333333 reads as 0.333333. When a has more decimals than are
    // wanted the shift is negative and the divisor is multiplied instead. With scales up to 38 the
    // numerator stays below 10^114, about 379 bits.
    const int shift = scale + b.scale - a.scale;
    if (shift >= 0)
        num.mulPow10(shift);
    else
        den.mulPow10(-shift);
    Exact r;
    r.magnitude = Wide::divide(num, den);
    r.negative = a.negative != b.negative;
    r.scale = scale;
    return r;
}

} // namespace

// ---- Decimal ----------------------------------------------------------------------------------

std::optional<Decimal> Decimal::fromText(QStringView text)
{
    // A strict reader that does not round: blanks around, one sign, digits and at most one point.
    // The scale is the number of digits after the point, so 1.50 gives magnitude 150 at scale 2.
    // More than 38 significant or 38 fractional digits give std::nullopt, as does any other
    // character.
    text = text.trimmed();
    qsizetype i = 0;
    Decimal d;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    bool dot = false, any = false;
    int significant = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'.' && !dot) {
            dot = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        any = true;
        // Leading zeros before the point do not count towards the 38 digits. After the point a
        // zero does count even while the value is still 0, because it sets the scale: 0.05 is
        // magnitude 5 at scale 2.
        if (d.magnitude == 0 && c == u'0' && !dot)
            continue;
        if (d.magnitude != 0 || c != u'0' || dot)
            ++significant;
        if (dot)
            ++d.scale;
        // Checked before the digit is added, so the magnitude stays within 38 digits and inside
        // 128 bits.
        if (significant > 38 || d.scale > 38)
            return std::nullopt;
        d.magnitude = d.magnitude * 10 + unsigned(c - u'0');
    }
    // A lone sign or a lone point has no digit and is no number.
    if (!any)
        return std::nullopt;
    if (d.magnitude == 0)
        d.negative = false;
    return d;
}

Decimal Decimal::fromInteger(qint64 value)
{
    Decimal d;
    d.negative = value < 0;
    // Negating the smallest qint64 would overflow, so the value is moved by one first: for
    // -9223372036854775808, -(value + 1) is 9223372036854775807, and adding 1 in 128 bits gives
    // the magnitude.
    d.magnitude = value < 0 ? u128(-(value + 1)) + 1 : u128(value);
    return d;
}

// The stored form of decimals and money. The sign is dropped for a zero, whatever the flag says.
QString Decimal::text() const
{
    return Wire::formatDecimal(negative && magnitude != 0, magnitude, scale);
}

// The digits before the point. A value below 1 has none: 0.05 has one digit at scale 2, and max(0,
// 1 - 2) is 0.
int Decimal::integerDigits() const
{
    return qMax(0, digitCount(magnitude) - scale);
}

// Goes by way of the text so that the parser rounds once. Dividing a converted magnitude by a
// power of ten could round at several steps.
double Decimal::toDouble() const
{
    return text().toDouble();
}

std::optional<Decimal> Decimal::withScale(int newScale, bool round) const
{
    return Exact::of(*this).toDecimal(newScale, round);
}

// Signs decide first, with a negative zero treated as zero. Then the magnitudes are compared on a
// common scale, so 1.5 equals 1.50. Between two negative values the answer is turned round, as the
// larger magnitude is the smaller number.
int Decimal::compare(const Decimal &a, const Decimal &b)
{
    const bool an = a.negative && a.magnitude != 0;
    const bool bn = b.negative && b.magnitude != 0;
    if (an != bn)
        return an ? -1 : 1;
    Exact x = Exact::of(a), y = Exact::of(b);
    align(x, y);
    const int c = x.magnitude.compare(y.magnitude);
    return an ? -c : c;
}

// ---- DateTime ---------------------------------------------------------------------------------

namespace
{

// Day 0 is 1900-01-01, the base date of datetime, and earlier days are negative. The limits below
// are day numbers from that base: datetime runs from 1753 to 9999, smalldatetime from day 0 to
// 2079-06-06.
const qint64 BaseJulian = QDate(1900, 1, 1).toJulianDay();
const qint64 MinDays = QDate(1753, 1, 1).toJulianDay() - BaseJulian;
const qint64 MaxDays = QDate(9999, 12, 31).toJulianDay() - BaseJulian;
const qint64 MaxSmallDays = QDate(2079, 6, 6).toJulianDay() - BaseJulian;

// Milliseconds to ticks, as the server rounds them (.002 → .003, .005 → .007).
qint64 ticksOfMs(qint64 ms)
{
    // A tick is 1/300 of a second, so ticks are ms * 3 / 10, and the 5 rounds to the nearest. 2 ms
    // give 11 / 10 = 1 tick, 5 ms give 20 / 10 = 2. 999 ms give 3002 / 10 = 300, a full second, so
    // the last moment of a day may reach the next one.
    return (ms * 3 + 5) / 10;
}

// The way back from ticksOfMs, rounded to the nearest: 1 tick is 3 ms, 2 are 7 and 3 are 10. The
// last digit of the milliseconds is therefore 0, 3 or 7, and ticksOfMs returns such a value to the
// same tick.
int msOfTicks(qint64 ticks)
{
    const qint64 second = ticks / 300;
    return int(second * 1000 + ((ticks % 300) * 10 + 1) / 3);
}

} // namespace

// Reads the stored form, year-month-day with an optional time, and not the looser input that
// readDateText takes. Missing parts of the time count as 0. A text of another shape, an impossible
// date or time, or a date outside 1753 to 9999 gives std::nullopt.
std::optional<DateTime> DateTime::fromText(QStringView stored)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(stored.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Brings the fraction to milliseconds: "5" becomes 500, "25" becomes 250, and a missing
    // fraction reads as 0.
    const QString frac = (m.captured(7) + QStringLiteral("00")).left(3);
    const qint64 ms = ((h * 60LL + mi) * 60 + s) * 1000 + frac.toInt();
    // fromTicks carries a rounded last tick into the next day: 23:59:59.999 turns into midnight of
    // the day after, and on 9999-12-31 that falls out of range.
    return fromTicks((date.toJulianDay() - BaseJulian) * TicksPerDay + ticksOfMs(ms));
}

// Neither checks the range nor normalises the ticks. A sum that may run past midnight or past the
// limits has to go through fromTicks.
DateTime DateTime::fromDate(const QDate &date, qint64 ticks)
{
    DateTime d;
    d.days = date.toJulianDay() - BaseJulian;
    d.ticks = ticks;
    return d;
}

DateTime DateTime::now(bool utc)
{
    const QDateTime t = utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    // The last tick of a day rounds into the next.
    return fromTicks(fromDate(t.date()).totalTicks() + ticksOfMs(t.time().msecsSinceStartOfDay()))
        .value_or(fromDate(t.date()));
}

// Fixed width with three decimals, in the pattern DateTime::fromText reads. Nothing is lost on the
// round trip, since the milliseconds of msOfTicks lead back to the same tick.
QString DateTime::text() const
{
    const QDate d = date();
    const int ms = msOfTicks(ticks);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), ms / 3600000,
                             ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

QDate DateTime::date() const
{
    return QDate::fromJulianDay(BaseJulian + days);
}

int DateTime::millisecondsOfDay() const
{
    return msOfTicks(ticks);
}

// Splits a signed total into a day and a time of day. C++ division cuts towards zero, so a
// negative remainder is moved into the day before: -1 tick becomes day -1 with the last tick of
// that day, 1899-12-31 23:59:59.997. Days outside the range of datetime give std::nullopt.
std::optional<DateTime> DateTime::fromTicks(qint64 totalTicks)
{
    DateTime d;
    d.days = totalTicks / TicksPerDay;
    d.ticks = totalTicks % TicksPerDay;
    if (d.ticks < 0) {
        d.ticks += TicksPerDay;
        --d.days;
    }
    if (d.days < MinDays || d.days > MaxDays)
        return std::nullopt;
    return d;
}

// ---- sizes ------------------------------------------------------------------------------------

int decimalSize(int precision)
{
    // One byte for the sign plus 4, 8, 12 or 16 bytes, the fewest 32-bit words that hold each
    // number of the precision: 9 digits fit 32 bits, 19 fit 64, 28 fit 96 and 38 fit 128.
    return precision <= 9 ? 5 : (precision <= 19 ? 9 : (precision <= 28 ? 13 : 17));
}

// Bytes of a value of fixed size. Types of variable length and the large ones answer 0, as their
// size depends on the value. The default covers the eight-byte kinds: bigint, money, float,
// datetime and timestamp. toInteger, toMoney and toBinary take the number of bytes of a number
// from here.
int storageSize(const Type &t)
{
    switch (t.kind) {
    case SqlType::Bit:
    case SqlType::TinyInt:
        return 1;
    case SqlType::SmallInt:
        return 2;
    case SqlType::Int:
    case SqlType::Real:
    case SqlType::SmallMoney:
    case SqlType::SmallDateTime:
        return 4;
    case SqlType::UniqueIdentifier:
        return 16;
    case SqlType::Decimal:
    case SqlType::Numeric:
        return decimalSize(t.precision);
    case SqlType::Char:
    case SqlType::NChar:
    case SqlType::Binary:
        return t.kind == SqlType::NChar ? 2 * t.length : t.length;
    case SqlType::VarChar:
    case SqlType::NVarChar:
    case SqlType::VarBinary:
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image:
        return 0;
    default:
        return 8;
    }
}

// ---- text -------------------------------------------------------------------------------------

QString codePageText(const QString &text)
{
    // A round trip through code page 1252 leaves what that page can hold. fitString relies on it
    // to count one character as one byte for types that are not Unicode.
    const QByteArray bytes = Wire::toCp1252(text);
    return Wire::fromCp1252(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

namespace
{

// A character's place in the collation's order: its letter without an accent, case folded.
char16_t baseLetter(QChar c)
{
    // A canonical decomposition splits off the accent: é breaks into e and a combining mark, and
    // the first character is kept. Compatibility forms such as ½ keep their own place. Nothing
    // below 0x80 decomposes, so plain ASCII skips the lookup.
    if (c.unicode() >= 0x80 && c.decompositionTag() == QChar::Canonical)
        c = c.decomposition().at(0);
    return c.toCaseFolded().unicode();
}

} // namespace

// Trailing blanks do not count, as in SQL Server's own string comparison, so 'a' equals 'a  '. The
// result is -1, 0 or 1. Both views are local copies, so chopping them leaves the caller's text
// alone.
int compareText(QStringView a, QStringView b)
{
    while (!a.isEmpty() && a.back() == u' ')
        a.chop(1);
    while (!b.isEmpty() && b.back() == u' ')
        b.chop(1);
    // Letters first without their accents, so that "é" sorts with "e" and before "f"; then the
    // accents, "e" before "é". Case never counts.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = baseLetter(a[i]), y = baseLetter(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Length decides before accents do: when the common part has the same base letters, the
    // shorter text sorts first, even if it holds an accent there.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Same length and same base letters: what can still differ is an accent, which the case-blind
    // comparison of the whole text settles.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The two steps of compareText for single characters: base letters first, then the case-folded
// characters. E equals e, and both come before é. A blank is an ordinary character here and is not
// skipped.
int compareCharacters(QChar a, QChar b)
{
    const char16_t x = baseLetter(a), y = baseLetter(b);
    if (x != y)
        return x < y ? -1 : 1;
    const char16_t p = a.toCaseFolded().unicode(), q = b.toCaseFolded().unicode();
    return p < q ? -1 : (p > q ? 1 : 0);
}

// ---- precedence and conversions --------------------------------------------------------------

namespace
{

// The families of the conversion chart of CAST and CONVERT.
enum class Family {
    // The values index ConversionChart as row and as column. Their order has to match the chart,
    // and a new family needs both a new row and a new column.
    Binary,
    Timestamp,
    Char,
    NChar,
    Date,
    Decimal,
    Float,
    Integer,
    Money,
    Bit,
    Guid,
    Image,
    NText,
    Text
};

// What sets each type apart here: its rank in the data type precedence (the higher wins) and
// its family in the conversion chart.
struct TypeFacts {
    SqlType kind;
    int precedence;
    Family family;
};

// One row per type. Precedence decides which operand of a mixed expression is converted, so a
// changed rank changes result types. decimal and numeric share rank 19, and higher() then keeps
// the left operand.
constexpr TypeFacts Facts[] = {
    {SqlType::DateTime, 23, Family::Date},
    {SqlType::SmallDateTime, 22, Family::Date},
    {SqlType::Float, 21, Family::Float},
    {SqlType::Real, 20, Family::Float},
    {SqlType::Decimal, 19, Family::Decimal},
    {SqlType::Numeric, 19, Family::Decimal},
    {SqlType::Money, 18, Family::Money},
    {SqlType::SmallMoney, 17, Family::Money},
    {SqlType::BigInt, 16, Family::Integer},
    {SqlType::Int, 15, Family::Integer},
    {SqlType::SmallInt, 14, Family::Integer},
    {SqlType::TinyInt, 13, Family::Integer},
    {SqlType::Bit, 12, Family::Bit},
    {SqlType::NText, 11, Family::NText},
    {SqlType::Text, 10, Family::Text},
    {SqlType::Image, 9, Family::Image},
    {SqlType::Timestamp, 8, Family::Timestamp},
    {SqlType::UniqueIdentifier, 7, Family::Guid},
    {SqlType::NVarChar, 6, Family::NChar},
    {SqlType::NChar, 5, Family::NChar},
    {SqlType::VarChar, 4, Family::Char},
    {SqlType::Char, 3, Family::Char},
    {SqlType::VarBinary, 2, Family::Binary},
    {SqlType::Binary, 1, Family::Binary},
};

// A kind without a row would be taken for datetime, the first entry, so a new SqlType needs its
// row in Facts.
const TypeFacts &factsOf(SqlType kind)
{
    for (const TypeFacts &f : Facts) {
        if (f.kind == kind)
            return f;
    }
    return Facts[0];
}

Family familyOf(SqlType kind)
{
    return factsOf(kind).family;
}

} // namespace

int precedence(SqlType kind)
{
    return factsOf(kind).precedence;
}

namespace
{

// I: implicit, E: explicit only, -: not at all. Rows are the source, columns the target, both
// in the order of Family.
constexpr const char *ConversionChart[14] = {
    //        Bin Ts Chr NCh Dat Dec Flt Int Mon Bit Gd Img NTx Txt
    /* Bin */ "IIIIII-IIIII--",
    /* Ts  */ "IIIIII-III-I--",
    /* Chr */ "EEIIIIIIIIIEII",
    /* NCh */ "EEIIIIIIIII-II",
    /* Dat */ "EEIIIEEEEE----",
    /* Dec */ "IIIIIIIIII----",
    /* Flt */ "IIIIIIIIII----",
    /* Int */ "IIIIIIIIII----",
    /* Mon */ "IIIIIIIIII----",
    /* Bit */ "IIIIIIIIII----",
    /* Gd  */ "I-II------I---",
    /* Img */ "II---------I--",
    /* NTx */ "--II--------II",
    /* Txt */ "--II--------II",
};

// Checks the width of the rows at compile time, while the array bound fixes their number. A row
// one column short would make chartEntry read its terminator.
constexpr bool chartIsSquare()
{
    for (const char *row : ConversionChart) {
        if (std::char_traits<char>::length(row) != 14)
            return false;
    }
    return true;
}
static_assert(chartIsSquare());

// Row is the source, column the target. varchar to int finds I, varchar to varbinary finds E, and
// text to int finds -.
char chartEntry(SqlType from, SqlType to)
{
    return ConversionChart[int(familyOf(from))][int(familyOf(to))];
}

} // namespace

// An empty result means the conversion is allowed; whether a given value fits comes out later in
// convert. The same kind passes without the chart, so decimal(10,4) to decimal(5,2) is fine here.
// datetime to int is E: allowed when explicit, error 257 otherwise. A pair marked - gives 529 when
// explicit and 206 when not.
std::optional<Error> conversionError(const Type &from, const Type &to, bool explicitly)
{
    if (from.kind == to.kind)
        return std::nullopt;
    const char c = chartEntry(from.kind, to.kind);
    if (c == 'I' || (c == 'E' && explicitly))
        return std::nullopt;
    if (c == 'E')
        return error(257,
                     QStringLiteral("Implicit conversion from data type %1 to %2 is not allowed. Use the "
                                    "CONVERT function to run this query.")
                         .arg(from.messageName(), to.messageName()));
    if (explicitly)
        return error(529, QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.")
                              .arg(from.messageName(), to.messageName()));
    return error(206, QStringLiteral("Operand type clash: %1 is incompatible with %2")
                          .arg(from.messageName(), to.messageName()));
}

// ---- reading and writing values ---------------------------------------------------------------

namespace
{

// Covers both a QVariant without a type and a typed one without a value. Functions here return the
// first kind for null.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Accepts integers of each width as well as bool and the char types, so that numbers handed in by
// Qt code take one path.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A double's shortest text in plain digits ("0.1", "120000000000000000000").
QString plainText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// A plain number text ("-12.345", "7.", ".5", blanks around) rounded half away from zero to
// the scale; std::nullopt when it is no such text, *tooBig when the value needs more than 38
// digits.
std::optional<Decimal> roundedDecimal(QStringView text, int scale, bool *tooBig)
{
    *tooBig = false;
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    QString whole, fraction;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !dot) {
            dot = true;
        } else if (c >= u'0' && c <= u'9') {
            (dot ? fraction : whole).append(c);
        } else {
            return std::nullopt;
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    // The single zero before the point has to go as well: 0.5 at scale 38 would otherwise count 39
    // digits and be refused as too big.
    if (whole == QLatin1String("0"))
        whole.clear();
    // Looks at the first digit to be dropped, which settles rounding half away from zero: 0.45 at
    // scale 1 has a 5 there and becomes 0.5. It must be read before the fraction is cut.
    const bool up = fraction.size() > scale && fraction[scale] >= u'5';
    // Cut or padded to exactly scale digits, so that whole and fraction in a row are the magnitude
    // itself: 12.3 at scale 2 gives 12 and 30, hence 1230.
    fraction = fraction.left(scale).leftJustified(scale, u'0');
    // Keeps the digit loop below within 128 bits. Rounding up can still reach 10^38, which is
    // tested once more afterwards.
    if (whole.size() + scale > 38) {
        *tooBig = true;
        return std::nullopt;
    }
    Decimal d;
    for (const QChar c : whole + fraction)
        d.magnitude = d.magnitude * 10 + unsigned(c.unicode() - u'0');
    if (up)
        ++d.magnitude;
    if (d.magnitude >= Max38) {
        *tooBig = true;
        return std::nullopt;
    }
    d.scale = scale;
    d.negative = negative && d.magnitude != 0;
    return d;
}

// A double's 17 significant digits in plain notation ("1.2345678901234567", "0.00012").
QString significantText(double v)
{
    const QString sci = QString::number(v, 'e', 16); // "-1.2345678901234567e-04"
    const qsizetype e = sci.indexOf(u'e');
    // The exponent tells where the point belongs. 1.2345678901234567e+02 has the digits
    // 12345678901234567 and exponent 2, so three digits stand before the point:
    // 123.45678901234567.
    const int exponent = sci.mid(e + 1).toInt();
    const bool negative = sci.startsWith(u'-');
    QString digits = sci.left(e).remove(u'-').remove(u'.');
    QString plain;
    if (exponent >= 0) {
        // A large value needs zeros up to the units place. The point is added even when no digit
        // follows it, because decimalOfDouble looks for it.
        if (digits.size() <= exponent + 1)
            digits = digits.leftJustified(exponent + 1, u'0');
        plain = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    } else {
        // An exponent of -4 puts three zeros between the point and the first digit.
        plain = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    }
    return negative ? u'-' + plain : plain;
}

// A double as a decimal of the scale, as the server converts float to decimal: 17
// significant digits and never more than 17 after the point.
std::optional<Decimal> decimalOfDouble(double v, int scale, bool *tooBig)
{
    *tooBig = false;
    // Infinity and NaN have no digits. They are reported as too big, so that callers give an
    // overflow and not a syntax error.
    if (!std::isfinite(v)) {
        *tooBig = true;
        return std::nullopt;
    }
    const QString text = significantText(v);
    const qsizetype dot = text.indexOf(u'.');
    const qsizetype whole = dot - (text.startsWith(u'-') ? 1 : 0);
    // Rounds at 17 decimals first and fills the rest with zeros: 0.1 at scale 20 gives
    // 0.10000000000000001000. Values with 22 or more digits before the point skip this; at such a
    // scale they need more than 38 digits anyway, and roundedDecimal reports that.
    if (scale > 17 && whole + 17 <= 38) {
        const std::optional<Decimal> at17 = roundedDecimal(text, 17, tooBig);
        return at17 ? at17->withScale(scale, true) : std::nullopt;
    }
    return roundedDecimal(text, scale, tooBig);
}

// Reads a stored integer from whichever QVariant type holds it. Text goes through Decimal, so
// "12.7" gives 12, cut and not rounded, where toLongLong alone would give 0. A text that is no
// decimal still ends at toLongLong.
qint64 integerOf(const QVariant &v)
{
    if (isFloating(v))
        return qint64(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        if (const std::optional<Decimal> d = Decimal::fromText(v.toString())) {
            const std::optional<Decimal> whole = d->withScale(0, false);
            const qint64 m = whole ? qint64(whole->magnitude) : 0;
            return whole && whole->negative ? -m : m;
        }
    }
    return v.toLongLong();
}

double floatOf(const QVariant &v)
{
    return v.toDouble();
}

// The scale is the one the type declares, so a value with more decimals is rounded to it.
// std::nullopt stands for text that is no number as well as for too many digits.
std::optional<Decimal> decimalOf(const QVariant &v, int scale)
{
    if (isIntegral(v))
        return Decimal::fromInteger(v.toLongLong()).withScale(scale, true);
    bool tooBig = false;
    if (isFloating(v))
        return decimalOfDouble(v.toDouble(), scale, &tooBig);
    return roundedDecimal(v.toString(), scale, &tooBig);
}

// Qt dates and stored text meet here as a DateTime. A QDateTime goes through fromTicks because
// rounding its last milliseconds to ticks may pass midnight.
std::optional<DateTime> dateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        return DateTime::fromTicks(DateTime::fromDate(t.date()).totalTicks() +
                                   ticksOfMs(t.time().msecsSinceStartOfDay()));
    }
    if (v.typeId() == QMetaType::QDate)
        return DateTime::fromDate(v.toDate());
    return DateTime::fromText(v.toString());
}

// Text that starts with 0x is read as hex digits, an odd count getting a zero in front: 0xABC
// becomes the bytes 0A BC. Other text, with the blanks around it removed, is taken as its bytes in
// the code page.
QByteArray bytesOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    QString s = v.toString().trimmed();
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        s = s.mid(2);
        if (s.size() % 2)
            s.prepend(u'0');
        return QByteArray::fromHex(s.toLatin1());
    }
    return Wire::toCp1252(s);
}

// Range of the integer types.
bool inRange(SqlType k, qint64 v)
{
    switch (k) {
    case SqlType::TinyInt:
        return v >= 0 && v <= 255;
    case SqlType::SmallInt:
        return v >= -32768 && v <= 32767;
    case SqlType::Int:
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    // bigint has the range of qint64 itself, and toInteger and integerResult reduce a bit to 0 or
    // 1 without asking here.
    default:
        return true;
    }
}

// The range is tested before narrowing, since a 128-bit sum or product cut to 64 bits could look
// as if it fitted.
bool inRange(SqlType k, __int128 v)
{
    if (v < std::numeric_limits<qint64>::min() || v > std::numeric_limits<qint64>::max())
        return false;
    return inRange(k, qint64(v));
}

// Whether an exact value of scale 4 fits money or smallmoney.
bool moneyInRange(const Decimal &d, SqlType k)
{
    // The magnitude counts units of 1/10000, so money is a 64-bit and smallmoney a 32-bit integer
    // of such units: smallmoney ends at 214748.3647. The negative side reaches one unit further,
    // as in two's complement.
    const u128 max = k == SqlType::SmallMoney ? u128(2147483647) : u128(std::numeric_limits<qint64>::max());
    return d.magnitude <= max || (d.negative && d.magnitude == max + 1);
}

// The most significant byte comes first. With fewer than eight bytes the low ones are kept, so -1
// in two bytes is FF FF.
QByteArray bigEndian(quint64 v, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    return out;
}

// Reads the last size bytes, and a shorter array counts as if zeros stood in front. The bytes 01
// 02 03 with size 2 give 0x0203.
quint64 fromBigEndian(const QByteArray &bytes, int size)
{
    const QByteArray tail = bytes.right(size);
    quint64 v = 0;
    for (const char c : tail)
        v = (v << 8) | uint8_t(c);
    return v;
}

// A GUID's text from its 16 bytes as the server keeps them.
QString guidText(const QByteArray &bytes)
{
    // Short input is filled with zero bytes on the right and long input is cut, so guidFromBytes
    // has its 16 bytes to read whatever comes in.
    const QByteArray b = bytes.leftJustified(16, '\0', true);
    return Wire::guidFromBytes(reinterpret_cast<const uint8_t *>(b.constData()))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

// ---- strings the server reads as numbers --------------------------------------------------

bool isBlank(QChar c)
{
    // A space is the one character that counts. trimBlanks leaves a tab in place, and
    // integerOfText then refuses the text.
    return c == u' ';
}

QStringView trimBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// An integer as CAST reads it: blanks around, a sign, digits; nothing (or a sign alone) is 0.
// std::nullopt for other text; *tooBig past the range of bigint.
std::optional<qint64> integerOfText(QStringView text, bool *tooBig)
{
    *tooBig = false;
    QStringView s = trimBlanks(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    __int128 v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // The overflow is noted and not returned at once, because a later character that is no
        // digit still makes the text a syntax error. The extra 1 lets 9223372036854775808 through
        // for now, since with a minus sign it is the smallest bigint.
        if (v > __int128(std::numeric_limits<qint64>::max()) + 1)
            *tooBig = true;
    }
    if (negative)
        v = -v;
    // Catches 9223372036854775808 without a minus sign, which the loop let pass.
    if (*tooBig || v > std::numeric_limits<qint64>::max())
        *tooBig = true;
    // The 0 given on overflow is a filler; callers have to look at tooBig before they use it.
    return *tooBig ? std::optional<qint64>(0) : std::optional<qint64>(qint64(v));
}

// A money text: blanks, a sign before or after a currency symbol, digits with commas, a point.
// Nothing is 0.
std::optional<QString> moneyDigits(QStringView text)
{
    // Produces plain number text for roundedDecimal: "-$1,234.5" becomes "-1234.5". Commas before
    // the point are dropped wherever they stand, without a check for groups of three. A second
    // sign, a second currency symbol or a comma after the point makes the text invalid.
    QStringView s = trimBlanks(text);
    QString out;
    bool sign = false, currency = false, digits = false, dot = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if ((c == u'-' || c == u'+') && !sign && !digits && !dot) {
            sign = true;
            if (c == u'-')
                out.prepend(u'-');
        } else if ((c == u'$' || c == QChar(0x00A3) || c == QChar(0x00A5) || c == QChar(0x20AC)) &&
                   !currency && !digits && !dot) {
            currency = true;
        } else if (c >= u'0' && c <= u'9') {
            digits = true;
            out.append(c);
        } else if (c == u',' && !dot) {
            continue;
        } else if (c == u'.' && !dot) {
            dot = true;
            out.append(c);
        } else if (isBlank(c) && !digits && !dot) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    // Without a digit, as in an empty text or a lone $, the value is 0, and a sign collected so
    // far goes too.
    if (!digits)
        out = QStringLiteral("0");
    return out;
}

// A float text: blanks, sign, digits, point, exponent (after E, or after D as in "1d5").
// Nothing is 0.
std::optional<double> floatOfText(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$)"));
    const QStringView s = trimBlanks(text);
    if (s.isEmpty())
        return 0.0;
    if (!re.match(s.toString()).hasMatch())
        return std::nullopt;
    QString number = s.toString();
    number.replace(u'd', u'e').replace(u'D', u'e');
    return number.toDouble();
}

// ---- dates as text --------------------------------------------------------------------------

int monthOfName(QStringView word)
{
    // Takes the full English name or its first three letters in any case and nothing in between:
    // "Sep" and "September", but not "Sept". 0 means no month.
    for (int m = 0; m < 12; ++m) {
        const QString full = QLocale::c().monthName(m + 1);
        if (word.compare(full, Qt::CaseInsensitive) == 0 ||
            word.compare(full.left(3), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

// How three bare numbers are read as a date; styleOrder derives it from the style.
enum class DateOrder { Mdy, Dmy, Ymd };
// toDate turns Syntax into error 241 and Range into 242 or, for smalldatetime, 296.
enum class DateFailure { Syntax, Range };

struct DateToken {
    enum Kind { Number, Word, Separator } kind;
    QString text;
};

// Years of one or two digits split at 50: 49 is 2049 and 50 is 1950. Longer ones are taken as
// written.
int yearOf(const QString &digits)
{
    const int y = digits.toInt();
    if (digits.size() <= 2)
        return y < 50 ? 2000 + y : 1900 + y;
    return y;
}

// A date and time as the server reads it from a string (us_english, the order of the style).
std::variant<qint64, DateFailure> readDateText(QStringView text, DateOrder order)
{
    // Works in three steps: split the text into tokens, find the time and take it out, then read
    // the date from what is left. The time may therefore stand before or after the date. Without a
    // date the day is 1900-01-01 and without a time it is midnight, so an empty text is 1900-01-01
    // 00:00. Success yields total ticks counted from 1900.
    QList<DateToken> tokens;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c >= u'0' && c <= u'9') {
            const qsizetype start = i;
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
                ++i;
            tokens.append({DateToken::Number, text.mid(start, i - start).toString()});
        } else if (c.isLetter()) {
            const qsizetype start = i;
            while (i < text.size() && text[i].isLetter())
                ++i;
            const QString word = text.mid(start, i - start).toString();
            // The T of ISO 8601 between the date and the time.
            if (word.compare(QLatin1String("T"), Qt::CaseInsensitive) != 0)
                tokens.append({DateToken::Word, word});
        } else if (QStringLiteral("/-.:,").contains(c)) {
            tokens.append({DateToken::Separator, QString(c)});
            ++i;
        } else {
            return DateFailure::Syntax;
        }
    }
    // This test and the two after it check the index first, so the code below may look past the
    // last token.
    auto isSep = [&](qsizetype i, const char *sep) {
        return i < tokens.size() && tokens[i].kind == DateToken::Separator &&
               tokens[i].text == QLatin1String(sep);
    };
    auto isNum = [&](qsizetype i) { return i < tokens.size() && tokens[i].kind == DateToken::Number; };
    auto isMeridian = [&](qsizetype i) {
        return i < tokens.size() && tokens[i].kind == DateToken::Word &&
               (tokens[i].text.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                tokens[i].text.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0);
    };

    // The time: h:m[:s[(.|:)f]] [AM|PM], or h AM|PM.
    qint64 ms = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // A time begins at a number followed by a colon or by AM or PM. The first one found is
        // used and ends the search.
        if (!isNum(i) || !(isSep(i + 1, ":") || isMeridian(i + 1)))
            continue;
        qsizetype j = i;
        int h = tokens[j++].text.toInt(), m = 0, sec = 0, milli = 0;
        if (isSep(j, ":")) {
            if (!isNum(j + 1))
                return DateFailure::Syntax;
            m = tokens[j + 1].text.toInt();
            j += 2;
            if (isSep(j, ":") && isNum(j + 1)) {
                sec = tokens[j + 1].text.toInt();
                j += 2;
                // A colon before the last part means a count of milliseconds, a point means a
                // decimal fraction: 12:00:00:5 is 5 ms, 12:00:00.5 is 500 ms.
                if (isSep(j, ":") && isNum(j + 1)) {
                    milli = tokens[j + 1].text.toInt();
                    if (milli > 999)
                        return DateFailure::Syntax;
                    j += 2;
                } else if (isSep(j, ".") && isNum(j + 1)) {
                    const QString f = tokens[j + 1].text;
                    if (f.size() > 3)
                        return DateFailure::Syntax;
                    milli = (f + QStringLiteral("00")).left(3).toInt();
                    j += 2;
                }
            }
        }
        if (isMeridian(j)) {
            const bool pm = tokens[j].text.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            if (h > 12)
                return DateFailure::Syntax;
            // Setting 12 to 0 first makes both halves of the day work: 12 AM is hour 0, and 12 PM
            // gets its 12 back in the next step.
            if (h == 12)
                h = 0;
            if (pm)
                h += 12;
            ++j;
        }
        if (h > 23 || m > 59 || sec > 59)
            return DateFailure::Syntax;
        ms = ((h * 60LL + m) * 60 + sec) * 1000 + milli;
        // The tokens of the time have to go, or its numbers would be counted as parts of the date.
        // A colon that is still there afterwards belongs to a second or broken time and is refused
        // below.
        tokens.remove(i, j - i);
        break;
    }

    // Commas are dropped as plain punctuation, as in "Jan 5, 2000". The other separators are kept,
    // because a date of three numbers must use the same one twice.
    QStringList numbers, words, separators;
    for (const DateToken &t : std::as_const(tokens)) {
        if (t.kind == DateToken::Number)
            numbers << t.text;
        else if (t.kind == DateToken::Word)
            words << t.text;
        else if (t.text != QLatin1String(","))
            separators << t.text;
    }
    if (separators.contains(QLatin1String(":")))
        return DateFailure::Syntax;
    int year = 1900, month = 1, day = 1;
    // With a month name the lengths of the numbers decide and the style plays no part. A single
    // number must be a year of four digits, and the day is then 1. Of two numbers the first is the
    // year when it has more than two digits, otherwise the day: "2000 Jan 5" and "5 Jan 2000"
    // agree.
    if (!words.isEmpty()) {
        if (words.size() != 1 || numbers.isEmpty() || numbers.size() > 2)
            return DateFailure::Syntax;
        month = monthOfName(words[0]);
        if (!month)
            return DateFailure::Syntax;
        if (numbers.size() == 1) {
            if (numbers[0].size() != 4)
                return DateFailure::Syntax;
            year = numbers[0].toInt();
        } else if (numbers[0].size() > 2) {
            year = numbers[0].toInt();
            day = numbers[1].toInt();
        } else {
            day = numbers[0].toInt();
            if (numbers[1].size() == 3 || numbers[1].size() > 4)
                return DateFailure::Syntax;
            year = yearOf(numbers[1]);
        }
    } else if (numbers.size() == 1 && separators.isEmpty()) {
        // Digits without separators are read by their count, whatever the style: 8 are yyyymmdd, 6
        // are yymmdd and 4 a year alone. 20000105 and 000105 are both 5 January 2000.
        const QString &n = numbers[0];
        if (n.size() == 8) {
            year = n.left(4).toInt();
            month = n.mid(4, 2).toInt();
            day = n.mid(6, 2).toInt();
        } else if (n.size() == 6) {
            year = yearOf(n.left(2));
            month = n.mid(2, 2).toInt();
            day = n.mid(4, 2).toInt();
        } else if (n.size() == 4) {
            year = n.toInt();
        } else {
            return DateFailure::Syntax;
        }
    } else if (numbers.size() == 3) {
        // Mixed separators, as in 1/2-2000, are refused.
        if (separators.size() != 2 || separators[0] != separators[1])
            return DateFailure::Syntax;
        const QString a = numbers[0], b = numbers[1], c = numbers[2];
        QString y;
        // A first number of more than two digits is the year under each style, so 2000-01-05 reads
        // the same everywhere. Otherwise the style decides: 01/02/2003 is 2 January with Mdy and 1
        // February with Dmy.
        if (a.size() > 2 || order == DateOrder::Ymd) {
            y = a;
            month = b.toInt();
            day = c.toInt();
        } else if (order == DateOrder::Dmy) {
            day = a.toInt();
            month = b.toInt();
            y = c;
        } else {
            month = a.toInt();
            day = b.toInt();
            y = c;
        }
        // The year may have one, two or four digits, the month and the day at most two. Where the
        // year came first the last number is checked, otherwise the first.
        if (y.size() == 3 || y.size() > 4 || b.size() > 2 || (y != a && a.size() > 2) ||
            (y == a && c.size() > 2))
            return DateFailure::Syntax;
        year = yearOf(y);
    } else if (!numbers.isEmpty()) {
        return DateFailure::Syntax;
    }
    const QDate date(year, month, day);
    // An impossible date such as 30 February and a year before 1753 are range errors, unlike text
    // that cannot be read at all. The upper limit is left to toDate, which checks the ticks
    // against the target type.
    if (!date.isValid() || year < 1753)
        return DateFailure::Range;
    return (date.toJulianDay() - BaseJulian) * DateTime::TicksPerDay + ticksOfMs(ms);
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// A negative style means that none was given; toString and styleOrder then act as for style 0.
bool knownDateStyle(int style)
{
    return style < 0 || (style >= 0 && style <= 14) || style == 20 || style == 21 ||
           (style >= 100 && style <= 114) || style == 120 || style == 121 || style == 126;
}

// A datetime as CONVERT writes it in a style; std::nullopt for a style it does not know.
std::optional<QString> dateText(const DateTime &d, int style)
{
    const QDate date = d.date();
    const int ms = d.millisecondsOfDay();
    const int h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    const QString mon = QLocale::c().monthName(date.month(), QLocale::ShortFormat);
    const QString yyyy = QString::number(date.year()).rightJustified(4, u'0');
    const QString yy = twoDigits(date.year() % 100);
    const QString mm = twoDigits(date.month()), dd = twoDigits(date.day());
    const QString hms = twoDigits(h) + u':' + twoDigits(mi) + u':' + twoDigits(s);
    const QString mmm = QString::number(f).rightJustified(3, u'0');
    // Hours 0 and 12 both show as 12 on the twelve-hour clock. A single digit is padded with a
    // blank, not a zero.
    const QString h12 = QString::number(h % 12 == 0 ? 12 : h % 12).rightJustified(2, u' ');
    const QString ampm = h < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    const QString mdy = mon + u' ' + QString::number(date.day()).rightJustified(2, u' ') + u' ' + yyyy + u' ';
    // Styles from 100 on write the year with four digits, those below with two. The cases 0, 9,
    // 13, 20 and 21 use yyyy directly and so write four digits either way.
    const bool century = style >= 100;
    const QString y = century ? yyyy : yy;
    if (!knownDateStyle(style))
        return std::nullopt;
    // The remainder folds a style and its partner into one case: for 5 January 2000, style 1 gives
    // 01/05/00 and style 101 gives 01/05/2000.
    switch (style % 100) {
    case 0:
        return mdy + h12 + u':' + twoDigits(mi) + ampm;
    case 9:
        return mdy + h12 + u':' + twoDigits(mi) + u':' + twoDigits(s) + u':' + mmm + ampm;
    case 1:
        return mm + u'/' + dd + u'/' + y;
    case 2:
        return y + u'.' + mm + u'.' + dd;
    case 3:
        return dd + u'/' + mm + u'/' + y;
    case 4:
        return dd + u'.' + mm + u'.' + y;
    case 5:
        return dd + u'-' + mm + u'-' + y;
    case 6:
        return dd + u' ' + mon + u' ' + y;
    case 7:
        return mon + u' ' + dd + QStringLiteral(", ") + y;
    case 8:
        return hms;
    case 10:
        return mm + u'-' + dd + u'-' + y;
    case 11:
        return y + u'/' + mm + u'/' + dd;
    case 12:
        return y + mm + dd;
    case 13:
        return dd + u' ' + mon + u' ' + yyyy + u' ' + hms + u':' + mmm;
    case 14:
        return hms + u':' + mmm;
    case 20:
        return yyyy + u'-' + mm + u'-' + dd + u' ' + hms;
    case 21:
        return yyyy + u'-' + mm + u'-' + dd + u' ' + hms + u'.' + mmm;
    case 26:
        return yyyy + u'-' + mm + u'-' + dd + u'T' + hms + u'.' + mmm;
    default:
        return std::nullopt;
    }
}

// The order in which a style reads the numbers of a date; std::nullopt for no such style.
std::optional<DateOrder> styleOrder(int style)
{
    // The style sets the order of the numbers when reading, not their separators, so style 103
    // also takes 5-1-2000 as 5 January. Styles 8 and 14, which write a time alone, read a date
    // with the month first.
    switch (style < 0 ? 0 : style % 100) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
        return DateOrder::Mdy;
    case 3:
    case 4:
    case 5:
    case 6:
    case 13:
        return DateOrder::Dmy;
    case 2:
    case 11:
    case 12:
    case 20:
    case 21:
    case 26:
        return style == 26 ? std::nullopt : std::optional<DateOrder>(DateOrder::Ymd);
    default:
        return std::nullopt;
    }
}

// A datetime rounded to the minute, as smalldatetime keeps it.
qint64 toMinute(qint64 totalTicks)
{
    const qint64 minute = 300 * 60;
    // Floor division as in DateTime::fromTicks, so that the time of day is not negative for a
    // moment before 1900 and rounds within its own day.
    qint64 days = totalTicks / DateTime::TicksPerDay;
    qint64 ticks = totalTicks % DateTime::TicksPerDay;
    if (ticks < 0) {
        ticks += DateTime::TicksPerDay;
        --days;
    }
    // 29.998 seconds round down, 29.999 up: in ticks, 29.997 (8999) down and 30.000 up.
    const qint64 ms = msOfTicks(ticks % minute);
    ticks = ticks / minute * minute + (ms >= 29999 ? minute : 0);
    return days * DateTime::TicksPerDay + ticks;
}

bool smallInRange(qint64 totalTicks)
{
    // Meant for a value that toMinute has already rounded: 2079-06-06 23:59:30 rounds up to the
    // next day and has to fail, although it lies in range before rounding.
    return totalTicks >= 0 && totalTicks < (MaxSmallDays + 1) * DateTime::TicksPerDay;
}

// ---- numbers as text ------------------------------------------------------------------------

// printf's exponent with the three digits the server's runtime writes ("1.23457e+006").
QString windowsExponent(QString text)
{
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    // Steps over the e and the sign of the exponent: from 1e+06 the digits 06 become 006.
    QString digits = text.mid(e + 2);
    return text.left(e + 2) + digits.rightJustified(3, u'0');
}

// Style 1 writes 8 significant digits and style 2 writes 16, both with an exponent. Any other
// style writes up to 6 and an exponent where %g uses one: 0.5 stays 0.5, while 1234567 becomes
// 1.23457e+006.
QString floatText(double v, int style)
{
    char buffer[64];
    switch (style) {
    case 1:
        std::snprintf(buffer, sizeof buffer, "%.7e", v);
        break;
    case 2:
        std::snprintf(buffer, sizeof buffer, "%.15e", v);
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%.6g", v);
        break;
    }
    return windowsExponent(QString::fromLatin1(buffer));
}

// Puts a comma where the number of digits still to come is a multiple of three: 1234567 becomes
// 1,234,567. It expects digits alone, so moneyText adds the sign afterwards.
QString groupThousands(const QString &digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(u',');
        out.append(digits[i]);
    }
    return out;
}

// Style 2 keeps four decimals and the others round to two; style 1 groups the thousands as well.
// 1234.5678 gives 1234.57 by default, 1,234.57 in style 1 and 1234.5678 in style 2.
QString moneyText(const Decimal &money, int style)
{
    const int scale = style == 2 ? 4 : 2;
    const Decimal d = money.withScale(scale, true).value_or(money);
    QString text = Wire::formatDecimal(false, d.magnitude, scale);
    if (style == 1) {
        const qsizetype dot = text.indexOf(u'.');
        text = groupThousands(text.left(dot)) + text.mid(dot);
    }
    return d.negative ? u'-' + text : text;
}

// Two bytes make a character, the low byte first, which is the order bytesOfUnicode writes. An odd
// byte at the end is dropped.
QString unicodeOfBytes(const QByteArray &bytes)
{
    QString s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8))));
    return s;
}

QByteArray bytesOfUnicode(const QString &s)
{
    QByteArray out;
    out.reserve(s.size() * 2);
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The three texts go in with a single arg call. With separate calls a "%3" inside the user's value
// would be taken for a placeholder.
Error syntax245(const QString &value, const Type &from, const Type &to)
{
    return error(245, QStringLiteral("Syntax error converting the %1 value '%2' to a column of data type %3.")
                          .arg(from.messageName(), value, to.messageName()));
}

// The longest text a string type holds: characters for Unicode, bytes (one a character in
// the code page) otherwise.
qsizetype capacity(const Type &t)
{
    if (isShortString(t.kind))
        return t.length;
    // ntext takes two bytes a character, so the limit in characters is half the one in bytes.
    if (t.kind == SqlType::NText)
        return MaxLargeBytes / 2;
    return MaxLargeBytes;
}

// A string as a string type holds it: the code page, cut to the length, char(n) padded.
QString fitString(QString s, const Type &to)
{
    // The order counts: code page first, so that the cut works on one character per byte, and
    // padding last. The cut is silent, 'abcdef' as varchar(3) being 'abc'. Numbers that do not fit
    // are caught earlier, in toString.
    if (!to.isUnicode())
        s = codePageText(s);
    const qsizetype cap = capacity(to);
    if (s.size() > cap)
        s.truncate(cap);
    if (isFixedString(to.kind) && s.size() < to.length)
        s = s.leftJustified(to.length, u' ');
    return s;
}

// The flag number tells which end of the bytes matters. A number keeps its low bytes and is padded
// on the left: int 1 is 00 01 as binary(2) and 00 00 00 00 00 01 as binary(6). Other data keeps
// its beginning and is padded on the right. varbinary is cut but not padded.
QByteArray fitBytes(QByteArray b, const Type &to, bool number)
{
    if (to.kind == SqlType::Image)
        return b.left(MaxLargeBytes);
    const int n = to.kind == SqlType::Timestamp ? 8 : to.length;
    if (number) {
        if (b.size() > n)
            b = b.right(n);
        else if (b.size() < n && to.kind != SqlType::VarBinary)
            b = QByteArray(n - b.size(), '\0') + b;
        return b;
    }
    if (b.size() > n)
        b.truncate(n);
    else if (b.size() < n && to.kind != SqlType::VarBinary)
        b.append(QByteArray(n - b.size(), '\0'));
    return b;
}

// ---- one conversion, by the family of the target ---------------------------------------------

// The value of the source read into the form of its family.
struct Source {
    Type type;
    // Tells which of the fields below readSource has filled; the others keep their defaults. The
    // writers switch on it before they read a field.
    Family family;
    qint64 integer = 0;
    Decimal exact;
    double real = 0;
    qint64 ticks = 0; // dates: total ticks
    QString text;
    QByteArray bytes;
};

// First half of a conversion: brings the stored value into one typed field, so that a writer for
// each target has to know the families but not the QVariant types behind them.
Result<Source> readSource(const QVariant &v, const Type &t)
{
    Source s;
    s.type = t;
    s.family = familyOf(t.kind);
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        s.integer = integerOf(v);
        break;
    case Family::Decimal:
    case Family::Money: {
        const std::optional<Decimal> d = decimalOf(v, t.scale);
        if (!d)
            return error(8114, QStringLiteral("Error converting data type %1 to %1.").arg(t.messageName()));
        s.exact = *d;
        break;
    }
    case Family::Float:
        s.real = floatOf(v);
        break;
    case Family::Date: {
        std::optional<DateTime> d = dateOf(v);
        // A date held as a number counts days from 1900-01-01 with a fraction: 1.5 is noon on
        // 1900-01-02.
        if (!d && (isIntegral(v) || isFloating(v)))
            d = DateTime::fromTicks(qint64(std::llround(v.toDouble() * DateTime::TicksPerDay)));
        if (!d)
            return error(241, QStringLiteral("Syntax error converting datetime from character string."));
        s.ticks = d->totalTicks();
        break;
    }
    case Family::Char:
    case Family::NChar:
    case Family::Text:
    case Family::NText:
    case Family::Guid:
        // Raw bytes in place of text are read in code page 1252.
        s.text = v.typeId() == QMetaType::QByteArray
                     ? Wire::fromCp1252(reinterpret_cast<const uint8_t *>(v.toByteArray().constData()),
                                        size_t(v.toByteArray().size()))
                     : v.toString();
        break;
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        s.bytes = bytesOf(v);
        break;
    }
    return s;
}

// Days and their fraction of a number as a date.
Result<QVariant> dateOfNumber(double days, const Type &to)
{
    // The bound comes before the multiplication: 1e7 days are about 2.6e14 ticks, well within
    // qint64, whereas a double of any size could leave the range of llround. datetime itself ends
    // near day 2.96 million, which fromTicks checks.
    if (!std::isfinite(days) || std::fabs(days) > 1e7)
        return overflow(to);
    qint64 total = qint64(std::llround(days * DateTime::TicksPerDay));
    if (to.kind == SqlType::SmallDateTime) {
        total = toMinute(total);
        if (!smallInRange(total))
            return overflow(to);
    }
    const std::optional<DateTime> d = DateTime::fromTicks(total);
    if (!d)
        return overflow(to);
    return d->text();
}

// The day a moment falls on, also before 1900.
qint64 floorDays(qint64 totalTicks)
{
    // Division cuts towards zero, so a negative total with a remainder belongs one day earlier: -1
    // tick lies on day -1, while exactly one day before the base stays at -1.
    const qint64 days = totalTicks / DateTime::TicksPerDay;
    return days - (totalTicks < 0 && totalTicks % DateTime::TicksPerDay ? 1 : 0);
}

double daysOf(qint64 totalTicks)
{
    return double(totalTicks) / double(DateTime::TicksPerDay);
}

Result<QVariant> toInteger(const Source &s, const Type &to)
{
    // bit has no overflow: whatever is not zero becomes 1. For decimals, money and floats that is
    // tested before the fraction goes, so 0.4 gives 1 and not 0.
    const bool bit = to.kind == SqlType::Bit;
    __int128 v = 0;
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        v = s.integer;
        if (!bit && !inRange(to.kind, qint64(v)))
            return error(220, QStringLiteral("Arithmetic overflow error for data type %1, value = %2.")
                                  .arg(to.messageName())
                                  .arg(s.integer));
        break;
    case Family::Decimal:
    case Family::Money: {
        if (bit)
            return QVariant(qint64(s.exact.isZero() ? 0 : 1));
        // A decimal is cut but money is rounded: 2.7 gives 2 as decimal and 3 as money. Going down
        // to scale 0 cannot push a value past 38 digits, so there is a result to dereference.
        const Decimal whole = *s.exact.withScale(0, s.family == Family::Money);
        v = whole.negative ? -__int128(whole.magnitude) : __int128(whole.magnitude);
        if (whole.magnitude > u128(std::numeric_limits<qint64>::max()) + 1 || !inRange(to.kind, v))
            return overflow(to);
        break;
    }
    case Family::Float: {
        if (bit)
            return QVariant(qint64(s.real == 0 ? 0 : 1));
        const double t = std::trunc(s.real);
        // The bounds are -2^63 and 2^63 as doubles, the upper one excluded because a qint64 cannot
        // hold it. The test must precede the cast, which is undefined for a value out of range.
        if (!std::isfinite(t) || t < -9.2233720368547758e18 || t >= 9.2233720368547758e18 ||
            !inRange(to.kind, qint64(t)))
            return error(232, QStringLiteral("Arithmetic overflow error for type %1, value = %2.")
                                  .arg(to.messageName(), QString::asprintf("%f", s.real)));
        v = qint64(t);
        break;
    }
    case Family::Date: {
        const qint64 days = floorDays(s.ticks);
        const qint64 rest = s.ticks - days * DateTime::TicksPerDay;
        // From noon on a moment counts as the next day: 1900-01-02 12:00 is day 1 with half a day
        // left over and gives 2.
        v = days + (rest * 2 >= DateTime::TicksPerDay ? 1 : 0);
        if (bit)
            return QVariant(qint64(v == 0 ? 0 : 1));
        if (!inRange(to.kind, v))
            return overflow(to);
        break;
    }
    case Family::Char:
    case Family::NChar: {
        bool tooBig = false;
        const std::optional<qint64> parsed = integerOfText(s.text, &tooBig);
        if (!parsed)
            return syntax245(s.text, s.type, to);
        if (bit)
            return QVariant(qint64(tooBig || *parsed != 0 ? 1 : 0));
        if (tooBig || !inRange(to.kind, *parsed)) {
            if (to.kind == SqlType::BigInt)
                return overflow(to);
            if (to.kind == SqlType::Int)
                return error(248,
                             QStringLiteral("The conversion of the %1 value '%2' overflowed an int column. "
                                            "Maximum integer value exceeded.")
                                 .arg(s.type.messageName(), s.text));
            return error(244,
                         QStringLiteral("The conversion of the %1 value '%2' overflowed a %3 column. Use a "
                                        "larger integer column.")
                             .arg(s.type.messageName(), s.text, to.messageName()));
        }
        v = *parsed;
        break;
    }
    case Family::Binary:
    case Family::Timestamp: {
        // Takes as many low bytes as the target has and reads them as a signed value of that
        // width: 0xFFFF is -1 as smallint but 65535 as int. tinyint stays unsigned.
        const int size = storageSize(to);
        const quint64 raw = fromBigEndian(s.bytes, size);
        if (bit)
            return QVariant(qint64((raw & 0xFF) ? 1 : 0));
        switch (to.kind) {
        case SqlType::TinyInt:
            v = qint64(uint8_t(raw));
            break;
        case SqlType::SmallInt:
            v = qint64(int16_t(uint16_t(raw)));
            break;
        case SqlType::Int:
            v = qint64(int32_t(uint32_t(raw)));
            break;
        default:
            v = qint64(raw);
            break;
        }
        break;
    }
    default:
        return *conversionError(s.type, to, true);
    }
    if (bit)
        return QVariant(qint64(v != 0 ? 1 : 0));
    return QVariant(qint64(v));
}

Result<QVariant> toDecimal(const Source &s, const Type &to)
{
    std::optional<Decimal> d;
    bool tooBig = false;
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        d = Decimal::fromInteger(s.integer).withScale(to.scale, true);
        break;
    case Family::Decimal:
    case Family::Money:
        d = s.exact.withScale(to.scale, true);
        break;
    case Family::Float:
        d = decimalOfDouble(s.real, to.scale, &tooBig);
        break;
    case Family::Date:
        d = decimalOfDouble(daysOf(s.ticks), to.scale, &tooBig);
        break;
    case Family::Char:
    case Family::NChar:
        d = roundedDecimal(trimBlanks(s.text), to.scale, &tooBig);
        // tooBig separates text that is no number, error 8114, from a number with too many digits,
        // which goes on to the overflow below.
        if (!d && !tooBig)
            return error(
                8114, QStringLiteral("Error converting data type %1 to numeric.").arg(s.type.messageName()));
        break;
    case Family::Binary:
    case Family::Timestamp:
        return notSupported(QStringLiteral("Converting binary data to %1").arg(to.messageName()));
    default:
        return *conversionError(s.type, to, true);
    }
    // The helpers hold a value to 38 digits at most; the precision of the target is checked here.
    // 123.45 needs five digits and overflows a decimal(4,2).
    if (!d || !d->fits(to.precision))
        return overflow(s.type.messageName(), to);
    return d->text();
}

Result<QVariant> toMoney(const Source &s, const Type &to)
{
    std::optional<Decimal> d;
    bool tooBig = false;
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        d = Decimal::fromInteger(s.integer).withScale(4, true);
        break;
    case Family::Decimal:
    case Family::Money:
        d = s.exact.withScale(4, true);
        break;
    case Family::Float:
        d = decimalOfDouble(s.real, 4, &tooBig);
        break;
    case Family::Date:
        d = decimalOfDouble(daysOf(s.ticks), 4, &tooBig);
        break;
    case Family::Char:
    case Family::NChar: {
        const std::optional<QString> digits = moneyDigits(s.text);
        if (!digits) {
            // smallmoney and money have separate messages for a malformed text, while a value out
            // of range gives the common overflow error for both.
            if (to.kind == SqlType::SmallMoney)
                return error(293,
                             QStringLiteral("Cannot convert a char value to smallmoney.  The char value has "
                                            "incorrect syntax."));
            return error(235,
                         QStringLiteral("Cannot convert a char value to money.  The char value has incorrect "
                                        "syntax."));
        }
        d = roundedDecimal(*digits, 4, &tooBig);
        break;
    }
    case Family::Binary:
    case Family::Timestamp: {
        const int size = storageSize(to);
        const quint64 raw = fromBigEndian(s.bytes, size);
        // The bytes are the integer of 1/10000 units itself, so the scale is set afterwards
        // without multiplying: 0x00002710 is 10000 and reads as 1.0000. The four bytes of
        // smallmoney pass through int32_t to keep their sign.
        const qint64 scaled = size == 4 ? qint64(int32_t(uint32_t(raw))) : qint64(raw);
        d = Decimal::fromInteger(scaled);
        d->scale = 4;
        break;
    }
    default:
        return *conversionError(s.type, to, true);
    }
    if (!d || !moneyInRange(*d, to.kind))
        return overflow(to);
    return d->text();
}

Result<QVariant> toFloat(const Source &s, const Type &to)
{
    double v = 0;
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        v = double(s.integer);
        break;
    case Family::Decimal:
    case Family::Money:
        v = s.exact.toDouble();
        break;
    case Family::Float:
        v = s.real;
        break;
    case Family::Date:
        v = daysOf(s.ticks);
        break;
    case Family::Char:
    case Family::NChar: {
        const std::optional<double> parsed = floatOfText(s.text);
        if (!parsed)
            return error(8114,
                         QStringLiteral("Error converting data type %1 to float.").arg(s.type.messageName()));
        v = *parsed;
        break;
    }
    default:
        return *conversionError(s.type, to, true);
    }
    if (!std::isfinite(v) || (to.kind == SqlType::Real && std::fabs(v) > double(FLT_MAX)))
        return overflow(to);
    // Narrowed to float and widened again, so that the stored double carries the precision of a
    // real. The range test above has to come first, as a double beyond FLT_MAX has no float value.
    if (to.kind == SqlType::Real)
        v = double(float(v));
    return v;
}

// The style matters for text alone; the other sources ignore it. Numbers count days from
// 1900-01-01, binary data holds the server's own layout, and dates just have to be rounded for
// smalldatetime.
Result<QVariant> toDate(const Source &s, const Type &to, int style)
{
    const bool small = to.kind == SqlType::SmallDateTime;
    qint64 total = 0;
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        return dateOfNumber(double(s.integer), to);
    case Family::Decimal:
    case Family::Money:
        return dateOfNumber(s.exact.toDouble(), to);
    case Family::Float:
        return dateOfNumber(s.real, to);
    case Family::Date:
        total = s.ticks;
        if (small) {
            total = toMinute(total);
            if (!smallInRange(total))
                return error(298,
                             QStringLiteral("The conversion from datetime data type to smalldatetime data "
                                            "type resulted in a smalldatetime overflow error."));
        }
        break;
    case Family::Char:
    case Family::NChar: {
        // Answered before the style check, so that the caller learns that the sample server lacks
        // the style and not that the number is invalid.
        if (style == 130 || style == 131)
            return notSupported(QStringLiteral("The Hijri date style %1").arg(style));
        const std::optional<DateOrder> order = styleOrder(style);
        if (!order || !knownDateStyle(style))
            return error(281, QStringLiteral("%1 is not a valid style number when converting to %2.")
                                  .arg(style)
                                  .arg(to.messageName()));
        const std::variant<qint64, DateFailure> read = readDateText(s.text, *order);
        const auto outOfRange = [&] {
            if (small)
                return error(296,
                             QStringLiteral("The conversion of char data type to smalldatetime data type "
                                            "resulted in an out-of-range smalldatetime value."));
            return error(242,
                         QStringLiteral("The conversion of a char data type to a datetime data type resulted "
                                        "in an out-of-range datetime value."));
        };
        if (std::holds_alternative<DateFailure>(read)) {
            if (std::get<DateFailure>(read) == DateFailure::Range)
                return outOfRange();
            return error(241, QStringLiteral("Syntax error converting datetime from character string."));
        }
        total = std::get<qint64>(read);
        if (small) {
            total = toMinute(total);
            if (!smallInRange(total))
                return outOfRange();
        } else if (!DateTime::fromTicks(total)) {
            return outOfRange();
        }
        break;
    }
    case Family::Binary:
    case Family::Timestamp: {
        if (small) {
            const quint64 raw = fromBigEndian(s.bytes, 4);
            // smalldatetime is two bytes of days and two of minutes: 0x00010002 is 1900-01-02
            // 00:02.
            total = qint64(raw >> 16) * DateTime::TicksPerDay + qint64(raw & 0xFFFF) * 300 * 60;
            if (!smallInRange(total))
                return overflow(to);
        } else {
            const quint64 raw = fromBigEndian(s.bytes, 8);
            // datetime is four signed bytes of days, negative before 1900, and four bytes of ticks
            // since midnight.
            total = qint64(int32_t(uint32_t(raw >> 32))) * DateTime::TicksPerDay + qint64(uint32_t(raw));
        }
        break;
    }
    default:
        return *conversionError(s.type, to, true);
    }
    const std::optional<DateTime> d = DateTime::fromTicks(total);
    if (!d)
        return overflow(to);
    return d->text();
}

Result<QVariant> toString(const Source &s, const Type &to, int style)
{
    QString text;
    const bool shortTarget = isShortString(to.kind);
    // A number whose digits do not fit the length: "*" for integers in char and varchar, an
    // error otherwise.
    auto numberDoesNotFit = [&](const QString &digits) { return shortTarget && digits.size() > to.length; };
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        text = QString::number(s.integer);
        if (numberDoesNotFit(text)) {
            // 12345 is "*" as varchar(3) and an overflow error as nvarchar(3).
            if (to.isUnicode())
                return overflow(to);
            return fitString(QStringLiteral("*"), to);
        }
        break;
    case Family::Decimal:
        text = s.exact.text();
        if (numberDoesNotFit(text))
            return overflow(s.type.messageName(), to);
        break;
    case Family::Money:
        text = moneyText(s.exact, style);
        if (numberDoesNotFit(text))
            return overflow(s.type.messageName(), to);
        break;
    case Family::Float:
        text = floatText(s.real, style);
        if (numberDoesNotFit(text))
            return overflow(s.type.messageName(), to);
        break;
    case Family::Date: {
        if (style == 130 || style == 131)
            return notSupported(QStringLiteral("The Hijri date style %1").arg(style));
        const std::optional<DateTime> d = DateTime::fromTicks(s.ticks);
        const std::optional<QString> written = d ? dateText(*d, style < 0 ? 0 : style) : std::nullopt;
        if (!written)
            return error(281, QStringLiteral("%1 is not a valid style number when converting from %2 to a "
                                             "character string.")
                                  .arg(style)
                                  .arg(s.type.messageName()));
        text = *written;
        break;
    }
    case Family::Char:
    case Family::NChar:
    case Family::Text:
    case Family::NText:
        text = s.text;
        break;
    case Family::Guid:
        text = s.text.toUpper();
        // A GUID is 32 hex digits and 4 hyphens, 36 characters. A shorter target is an error,
        // since a cut GUID would be another value.
        if (shortTarget && to.length < 36)
            return error(8170,
                         QStringLiteral("Insufficient result space to convert uniqueidentifier value to %1.")
                             .arg(to.messageName()));
        break;
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        // The bytes are taken as characters and not written out in hex: 0x41 becomes "A" in
        // varchar, while nvarchar takes two bytes for each character.
        text = to.isUnicode() ? unicodeOfBytes(s.bytes)
                              : Wire::fromCp1252(reinterpret_cast<const uint8_t *>(s.bytes.constData()),
                                                 size_t(s.bytes.size()));
        break;
    }
    return fitString(text, to);
}

Result<QVariant> toBinary(const Source &s, const Type &to)
{
    switch (s.family) {
    case Family::Integer:
    case Family::Bit:
        // The number is laid out in the width of its own type before it is fitted: in a long
        // varbinary, smallint 1 is 00 01 and int 1 is 00 00 00 01.
        return fitBytes(bigEndian(quint64(s.integer), storageSize(s.type)), to, true);
    case Family::Money: {
        // At scale 4 the magnitude is the stored integer of money. This rests on readSource having
        // read the value with the scale of the type, which Type::of sets to 4.
        const qint64 scaled = qint64(s.exact.magnitude) * (s.exact.negative ? -1 : 1);
        return fitBytes(bigEndian(quint64(scaled), storageSize(s.type)), to, true);
    }
    case Family::Date: {
        QByteArray b;
        const qint64 days = floorDays(s.ticks);
        const qint64 ticks = s.ticks - days * DateTime::TicksPerDay;
        // Writes the layouts that toDate reads back, two and two bytes or four and four. floorDays
        // keeps the ticks from being negative for dates before 1900.
        if (s.type.kind == SqlType::SmallDateTime)
            b = bigEndian(quint64(days), 2) + bigEndian(quint64(ticks / (300 * 60)), 2);
        else
            b = bigEndian(quint64(days), 4) + bigEndian(quint64(ticks), 4);
        return fitBytes(b, to, true);
    }
    case Family::Decimal:
    case Family::Float:
        return notSupported(QStringLiteral("Converting %1 to binary data").arg(s.type.messageName()));
    case Family::Char:
    case Family::Text:
        return fitBytes(Wire::toCp1252(s.text), to, false);
    case Family::NChar:
    case Family::NText:
        return fitBytes(bytesOfUnicode(s.text), to, false);
    case Family::Guid:
        return fitBytes(Wire::guidBytes(s.text), to, false);
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        return fitBytes(s.bytes, to, false);
    }
    return *conversionError(s.type, to, true);
}

Result<QVariant> toGuid(const Source &s, const Type &to)
{
    switch (s.family) {
    case Family::Char:
    case Family::NChar:
    case Family::Guid: {
        static const QRegularExpression re(QStringLiteral(
            R"(^\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?$)"));
        const QString t = s.text.trimmed();
        // The pattern lets each brace be missing on its own, so this makes sure that there are two
        // or none.
        if (!re.match(t).hasMatch() || t.startsWith(u'{') != t.endsWith(u'}'))
            return error(8169, QStringLiteral("Syntax error converting from a character string to "
                                              "uniqueidentifier."));
        return QUuid(t).toString(QUuid::WithoutBraces).toUpper();
    }
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        return guidText(s.bytes);
    default:
        return *conversionError(s.type, to, true);
    }
}

} // namespace

// The route from a stored value of one type to the stored form of another, under the rules of an
// explicit CAST; the functions that work out types check implicit use on their own. The null test
// comes first, so null passes even between kinds the chart forbids. Equal kinds run through as
// well, which is how a value is cut, padded or rounded to a new length or scale. The style reaches
// the date and string writers.
Result<QVariant> convert(const QVariant &stored, const Type &from, const Type &to, int style)
{
    if (isNull(stored))
        return QVariant();
    if (const std::optional<Error> e = conversionError(from, to, true))
        return *e;
    const Result<Source> read = readSource(stored, from);
    if (const Error *e = std::get_if<Error>(&read))
        return *e;
    const Source &s = std::get<Source>(read);
    switch (familyOf(to.kind)) {
    case Family::Integer:
    case Family::Bit:
        return toInteger(s, to);
    case Family::Decimal:
        return toDecimal(s, to);
    case Family::Money:
        return toMoney(s, to);
    case Family::Float:
        return toFloat(s, to);
    case Family::Date:
        return toDate(s, to, style);
    case Family::Char:
    case Family::NChar:
    case Family::Text:
    case Family::NText:
        return toString(s, to, style);
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        return toBinary(s, to);
    case Family::Guid:
        return toGuid(s, to);
    }
    return *conversionError(from, to, true);
}

// ---- literals ---------------------------------------------------------------------------------

namespace
{

// The value of a quoted literal: without N and the quotes, quotes undoubled.
QString unquote(QStringView text)
{
    if (text.startsWith(u'N') || text.startsWith(u'n'))
        text = text.mid(1);
    if (text.startsWith(u'\''))
        text = text.mid(1);
    if (text.endsWith(u'\''))
        text.chop(1);
    // Done after the outer quotes are gone, so that they are not taken for a doubled pair: 'it''s'
    // becomes it's.
    return text.toString().replace(QStringLiteral("''"), QStringLiteral("'"));
}

Error numberOutOfRange(QStringView text)
{
    return error(1007,
                 QStringLiteral("The number '%1' is out of the range for numeric representation (maximum "
                                "precision 38).")
                     .arg(text));
}

} // namespace

Result<Type> literalType(Sql::TokenKind kind, QStringView text)
{
    switch (kind) {
    case Sql::TokenKind::String: {
        // The length is that of the value without its quotes, at least 1 even for an empty
        // literal: 'abc' is varchar(3). Past 8000 characters the literal becomes text, as varchar
        // can hold no more.
        const qsizetype n = unquote(text).size();
        if (n > MaxCharBytes)
            return Type::of(SqlType::Text);
        return Type::varchar(int(qMax<qsizetype>(1, n)));
    }
    case Sql::TokenKind::NString: {
        const qsizetype n = unquote(text).size();
        if (n > MaxUnicodeChars)
            return Type::of(SqlType::NText);
        return Type::nvarchar(int(qMax<qsizetype>(1, n)));
    }
    case Sql::TokenKind::Binary: {
        // Two hex digits make a byte, an odd one counting as a full byte: 0xABC is 5 characters
        // long, and (5 - 2 + 1) / 2 gives 2 bytes, as bytesOf produces.
        const qsizetype n = (text.size() - 2 + 1) / 2;
        if (n > MaxCharBytes)
            return Type::of(SqlType::Image);
        return Type::of(SqlType::VarBinary, int(qMax<qsizetype>(1, n)));
    }
    case Sql::TokenKind::Number:
        break;
    default:
        return notSupported(QStringLiteral("The literal %1").arg(text));
    }
    if (text.startsWith(u'$')) {
        bool tooBig = false;
        const std::optional<Decimal> d = roundedDecimal(text.mid(1), 4, &tooBig);
        if (!d)
            return tooBig ? overflow(Type::of(SqlType::Money)) : numberOutOfRange(text);
        if (!moneyInRange(*d, SqlType::Money))
            return overflow(Type::of(SqlType::Money));
        return Type::of(SqlType::Money);
    }
    // Binary literals, whose digits may include e, have returned above, so the letter can only be
    // an exponent here. It makes the literal a float even when the value is whole, as in 1e2.
    if (text.contains(u'e') || text.contains(u'E')) {
        bool ok = false;
        const double v = text.toString().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return overflow(Type::of(SqlType::Float));
        return Type::of(SqlType::Float);
    }
    const qsizetype dot = text.indexOf(u'.');
    QStringView whole = dot < 0 ? text : text.left(dot);
    const int scale = dot < 0 ? 0 : int(text.size() - dot - 1);
    while (!whole.isEmpty() && whole.front() == u'0')
        whole = whole.mid(1);
    // Leading zeros have gone and do not count: 007.50 has one digit before the point and two
    // after it, so it is decimal(3,2). A plain 0 has no digits left and still gets precision 1.
    const int precision = qMax(1, int(whole.size()) + scale);
    if (precision > 38)
        return numberOutOfRange(text);
    // For ten digits on each side, comparing as text is the same as comparing as numbers.
    // 2147483648 is one too many and becomes decimal(10,0), not bigint.
    if (dot < 0 && (whole.size() < 10 || (whole.size() == 10 && whole <= u"2147483647")))
        return Type::of(SqlType::Int);
    return Type::decimal(precision, scale);
}

QVariant literalValue(Sql::TokenKind kind, QStringView text)
{
    switch (kind) {
    case Sql::TokenKind::String:
        return codePageText(unquote(text));
    case Sql::TokenKind::NString:
        return unquote(text);
    case Sql::TokenKind::Binary:
        return bytesOf(text.toString());
    case Sql::TokenKind::Number:
        break;
    default:
        return {};
    }
    // The type comes from literalType, so value and type agree. A literal it refuses gives an
    // invalid QVariant, which looks like null; the reason is to be had from literalType.
    const Result<Type> type = literalType(kind, text);
    const Type *t = std::get_if<Type>(&type);
    if (!t)
        return {};
    bool tooBig = false;
    // The two dereferences below rest on literalType: it has parsed the money text in the same
    // way, and it gives a decimal at most 38 digits and exactly the scale of its text, so nothing
    // is rounded.
    switch (t->kind) {
    case SqlType::Money:
        return roundedDecimal(text.mid(1), 4, &tooBig)->text();
    case SqlType::Float:
        return text.toString().toDouble();
    case SqlType::Int:
        return text.toString().toLongLong();
    default:
        return roundedDecimal(text, t->scale, &tooBig)->text();
    }
}

// ---- types of expressions ---------------------------------------------------------------------

namespace
{

// The precision and scale a value has in decimal arithmetic.
Type decimalView(const Type &t)
{
    // The precision is the number of digits of the largest value: 3 for 255, 5 for 32767, 10 for
    // int and 19 for bigint. A decimal is returned as it is.
    switch (t.kind) {
    case SqlType::Bit:
        return Type::decimal(1, 0);
    case SqlType::TinyInt:
        return Type::decimal(3, 0);
    case SqlType::SmallInt:
        return Type::decimal(5, 0);
    case SqlType::Int:
        return Type::decimal(10, 0);
    case SqlType::BigInt:
        return Type::decimal(19, 0);
    case SqlType::Money:
        return Type::decimal(19, 4);
    case SqlType::SmallMoney:
        return Type::decimal(10, 4);
    default:
        return t;
    }
}

// A result precision past 38: the scale gives way so that the integer part keeps its digits.
Type cappedDecimal(SqlType kind, int precision, int scale)
{
    // Precision 43 with scale 10 becomes 38 with scale 5, so 33 digits before the point remain.
    // Once the scale has reached 0, digits before the point are lost too, and a value that needs
    // them overflows in exactResult.
    if (precision > 38) {
        scale = qMax(0, scale - (precision - 38));
        precision = 38;
    }
    return Type::of(kind, 0, precision, scale);
}

// The length of a value in characters when it becomes a string.
int textLength(const Type &t)
{
    // Counts the sign and the point: 6 for -32768, 20 for the smallest bigint, and two more than
    // the precision for a decimal. Kinds without a rule of their own get 30.
    switch (t.kind) {
    case SqlType::Bit:
        return 1;
    case SqlType::TinyInt:
        return 3;
    case SqlType::SmallInt:
        return 6;
    case SqlType::Int:
        return 11;
    case SqlType::BigInt:
        return 20;
    case SqlType::Decimal:
    case SqlType::Numeric:
        return t.precision + 2;
    case SqlType::UniqueIdentifier:
        return 36;
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image:
        return MaxCharBytes;
    default:
        return hasLength(t.kind) ? t.length : 30;
    }
}

// Returns a on a tie. The result is a reference to one of the arguments, and callers compare its
// address with that of a to find out which operand is the lower, so a copy would not do.
const Type &higher(const Type &a, const Type &b)
{
    return precedence(b.kind) > precedence(a.kind) ? b : a;
}

// The type two strings or two binary values share: the kind of higher precedence, the longer
// length.
Type sharedLength(const Type &a, const Type &b)
{
    // varchar(10) with nvarchar(5) gives nvarchar(10). The cap applies afterwards, so
    // varchar(8000) with nvarchar(5) gives nvarchar(4000).
    const Type &h = higher(a, b);
    if (h.isLarge())
        return Type::of(h.kind);
    const int length = qMax(textLength(a), textLength(b));
    const int max = h.isUnicode() ? MaxUnicodeChars : MaxCharBytes;
    return Type::of(h.kind, qMin(length, max));
}

// The type of the operation for an operand: what it is converted to before computing.
Type operandType(const Type &self, const Type &other, const Type &result)
{
    // Each operand of decimal arithmetic keeps its own precision and scale and is not rounded to
    // those of the result. A string takes the shape of the other operand, the same assumption
    // binaryType makes when it works out the result.
    if (isDecimalKind(result.kind)) {
        if (self.isString())
            return decimalView(other);
        return decimalView(self);
    }
    // The longest type of the family, so that nothing is cut before the parts are joined; compute
    // fits the joined text once at the end. Binary operands follow the same rule below.
    if (result.isString())
        return Type::of(result.isUnicode() ? SqlType::NVarChar : SqlType::VarChar,
                        result.isUnicode() ? MaxUnicodeChars : MaxCharBytes);
    if (result.isBinary())
        return Type::of(SqlType::VarBinary, MaxCharBytes);
    // smalldatetime is computed as datetime too, so that a fraction of a minute is not rounded
    // away before the sum. dateResult rounds at the end.
    if (result.isDate())
        return Type::of(SqlType::DateTime);
    return Type::of(result.kind);
}

} // namespace

// Works out the type and looks at no value. compute expects a result type that comes from here.
// The order of the tests matters: bitwise operators first, then + on strings and binary values,
// and what remains is arithmetic decided by precedence.
Result<Type> binaryType(QChar op, const Type &a, const Type &b)
{
    const QString name = operatorName(op);
    const bool bitwise = op == u'&' || op == u'|' || op == u'^';
    if (bitwise) {
        const auto usable = [](const Type &t) { return t.isInteger() || isShortBinary(t.kind); };
        // At least one side has to be an integer, so two binary values are refused. With one
        // binary operand the result takes the type of the integer, wherever it stands.
        if (!usable(a) || !usable(b) || (a.isBinary() && b.isBinary()))
            return incompatible(a, b, name);
        if (a.isBinary())
            return Type::of(b.kind);
        if (b.isBinary())
            return Type::of(a.kind);
        return Type::of(higher(a, b).kind);
    }
    if (op == u'+' && a.isString() && b.isString()) {
        if (a.isLarge() && b.isLarge())
            return invalidOperator(name, a);
        if (a.isLarge() || b.isLarge())
            return incompatible(a, b, name);
        // char(10) + varchar(5) is varchar(15), since the fixed kind needs both sides. One Unicode
        // operand makes the result Unicode and lowers the cap from 8000 to 4000.
        const bool unicode = a.isUnicode() || b.isUnicode();
        const int length = qMin(a.length + b.length, unicode ? MaxUnicodeChars : MaxCharBytes);
        if (isFixedString(a.kind) && isFixedString(b.kind))
            return Type::of(unicode ? SqlType::NChar : SqlType::Char, length);
        return Type::of(unicode ? SqlType::NVarChar : SqlType::VarChar, length);
    }
    if (op == u'+' && ((a.isString() && isShortBinary(b.kind)) || (isShortBinary(a.kind) && b.isString()))) {
        // The binary value becomes text, the string type being the higher.
        const Type &text = a.isString() ? a : b;
        if (text.isLarge())
            return incompatible(a, b, name);
        const int max = text.isUnicode() ? MaxUnicodeChars : MaxCharBytes;
        return Type::of(text.isUnicode() ? SqlType::NVarChar : SqlType::VarChar,
                        qMin(a.length + b.length, max));
    }
    if (op == u'+' && isShortBinary(a.kind) && isShortBinary(b.kind)) {
        const int length = qMin(a.length + b.length, MaxCharBytes);
        return Type::of(a.kind == SqlType::Binary && b.kind == SqlType::Binary ? SqlType::Binary
                                                                               : SqlType::VarBinary,
                        length);
    }
    if (op != u'+' && op != u'-' && op != u'*' && op != u'/' && op != u'%')
        return notSupported(QStringLiteral("The operator %1").arg(op));
    // Checked one by one, so that the message names the operand that has no arithmetic.
    for (const Type *t : {&a, &b}) {
        if (t->isLarge() || t->kind == SqlType::UniqueIdentifier || t->kind == SqlType::Timestamp)
            return invalidOperator(name, *t);
    }
    const Type &h = higher(a, b);
    const Type &l = &h == &a ? b : a;
    // Numbers rank above strings and binary values, so when even the higher operand is one of
    // these, neither is a number. Two bits are refused as well, while a bit with an int computes
    // as int.
    if (h.isString() || isShortBinary(h.kind) || (h.kind == SqlType::Bit && l.kind == SqlType::Bit))
        return invalidOperator(name, h);
    // A date takes + and -, and the other operand must convert to a date implicitly, as an int
    // does by counting days. Two dates give datetime even if both are smalldatetime; smalldatetime
    // with a number stays smalldatetime.
    if (h.isDate()) {
        if (op != u'+' && op != u'-')
            return invalidOperator(name, h);
        if (const std::optional<Error> e = conversionError(l, h, false))
            return *e;
        return Type::of(a.isDate() && b.isDate() ? SqlType::DateTime : h.kind);
    }
    if (const std::optional<Error> e = conversionError(l, h, false))
        return *e;
    if (op == u'%' && !(h.isInteger()))
        return incompatible(a, b, name);
    if (!isDecimalKind(h.kind))
        return Type::of(h.kind);
    // A string has no precision of its own and borrows that of the other operand. operandType
    // later converts it to the same shape.
    const Type x = a.isString() ? decimalView(b) : decimalView(a);
    const Type y = b.isString() ? decimalView(a) : decimalView(b);
    const int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
    switch (op.unicode()) {
    case u'+':
    case u'-': {
        // The larger scale, the larger part before the point, and one digit for the carry:
        // decimal(5,2) + decimal(4,1) has scale 2 and 3 digits before the point, so 2 + 3 + 1
        // gives decimal(6,2).
        const int scale = qMax(s1, s2);
        return cappedDecimal(h.kind, scale + qMax(p1 - s1, p2 - s2) + 1, scale);
    }
    case u'*':
        // decimal(5,2) * decimal(4,1) is decimal(10,3): the scales add up, and the precision is
        // the sum of both plus one.
        return cappedDecimal(h.kind, p1 + p2 + 1, s1 + s2);
    default: {
        // A quotient has at least six decimals. decimal(5,2) / decimal(4,1) has scale 2 + 4 + 1 =
        // 7 and precision 3 + 1 + 7 = 11, so it is decimal(11,7).
        const int scale = qMax(6, s1 + p2 + 1);
        return cappedDecimal(h.kind, p1 - s1 + s2 + scale, scale);
    }
    }
}

Result<Type> unaryType(QChar op, const Type &a)
{
    switch (op.unicode()) {
    case u'+':
        // A plus sign changes nothing, so strings may carry it too and keep their type.
        if (a.isNumber() || a.isString())
            return a;
        return invalidOperator(QStringLiteral("plus"), a);
    case u'-':
        if (!a.isNumber() || a.kind == SqlType::Bit)
            return invalidOperator(QStringLiteral("minus"), a);
        // tinyint has no negative values, so its negation is a smallint. compute converts to this
        // type before it changes the sign.
        return a.kind == SqlType::TinyInt ? Type::of(SqlType::SmallInt) : a;
    case u'~':
        if (!a.isInteger())
            return invalidOperator(operatorName(op), a);
        return a;
    default:
        return notSupported(QStringLiteral("The operator %1").arg(op));
    }
}

// The type under which two values can meet, for comparisons and for COALESCE. Two strings or two
// binary values share the longer length; otherwise the lower operand must convert implicitly to
// the kind of the higher. Timestamps are kept out of the sharing because their size is fixed.
Result<Type> commonType(const Type &a, const Type &b)
{
    if (a == b)
        return a;
    if ((a.isString() && b.isString()) ||
        (a.isBinary() && b.isBinary() && a.kind != SqlType::Timestamp && b.kind != SqlType::Timestamp))
        return sharedLength(a, b);
    const Type &h = higher(a, b);
    const Type &l = &h == &a ? b : a;
    if (const std::optional<Error> e = conversionError(l, h, false))
        return *e;
    if (isDecimalKind(h.kind)) {
        const Type x = l.isString() ? h : decimalView(l);
        // Like the sum in binaryType but without a digit for the carry: decimal(5,2) with
        // decimal(6,4) has scale 4 and 3 digits before the point, so it is decimal(7,4).
        const int scale = qMax(x.scale, h.scale);
        return cappedDecimal(h.kind, scale + qMax(x.precision - x.scale, h.precision - h.scale), scale);
    }
    // Reached when a binary value meets a string, as numbers and dates rank above strings. A byte
    // then counts as one character of length.
    if (h.isString())
        return sharedLength(h, Type::of(h.kind, textLength(l)));
    return Type::of(h.kind, h.length, h.precision, h.scale);
}

// For LIKE the result is a string type at full length, whatever the operands declare, so that a
// pattern is not cut. A value that is no string is accepted there if it converts implicitly to
// varchar. Without LIKE large types are refused, and commonType decides the rest.
Result<Type> comparisonType(const Type &a, const Type &b, bool like)
{
    if (like) {
        for (const Type *t : {&a, &b}) {
            if (t->kind == SqlType::Image || (!t->isString() && conversionError(*t, Type::varchar(1), false)))
                return error(8116, QStringLiteral("Argument data type %1 is invalid for argument %2 of like "
                                                  "function.")
                                       .arg(t->messageName())
                                       .arg(t == &a ? 1 : 2));
        }
        if (a.kind == SqlType::NText || b.kind == SqlType::NText)
            return Type::of(SqlType::NText);
        if (a.kind == SqlType::Text || b.kind == SqlType::Text)
            return Type::of(a.isUnicode() || b.isUnicode() ? SqlType::NText : SqlType::Text);
        // A single Unicode side makes both Unicode; the text type above becomes ntext by the same
        // rule.
        if (a.isUnicode() || b.isUnicode())
            return Type::nvarchar(MaxUnicodeChars);
        return Type::varchar(MaxCharBytes);
    }
    if (a.isLarge() || b.isLarge())
        return error(306,
                     QStringLiteral("The text, ntext, and image data types cannot be compared or sorted, "
                                    "except when using IS NULL or LIKE operator."));
    return commonType(a, b);
}

// ---- values from outside, to the wire ---------------------------------------------------------

Result<QVariant> storedValue(const QVariant &value, const Type &type)
{
    // Entry for values that arrive as Qt types. It picks a source type that suits the QVariant and
    // leaves the rest to convert, so that cuts, range checks and errors are those of a CAST.
    if (isNull(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return convert(qint64(value.toBool() ? 1 : 0), Type::of(SqlType::Bit), type);
    case QMetaType::Double:
    case QMetaType::Float: {
        // For decimal and money a double goes by its shortest text, so that 0.1 arrives as 0.1. By
        // way of decimalOfDouble a wide scale would show 0.10000000000000001.
        if (type.isExact())
            return convert(plainText(value.toDouble()), Type::varchar(MaxCharBytes), type);
        return convert(value.toDouble(), Type::of(SqlType::Float), type);
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const std::optional<DateTime> d = dateOf(value);
        if (!d)
            return overflow(type);
        return convert(d->text(), Type::of(SqlType::DateTime), type);
    }
    case QMetaType::QByteArray:
        return convert(value, Type::of(SqlType::VarBinary, MaxCharBytes), type);
    case QMetaType::QUuid:
        return convert(value.toUuid().toString(QUuid::WithoutBraces), Type::of(SqlType::UniqueIdentifier),
                       type);
    default:
        break;
    }
    if (isIntegral(value))
        return convert(value.toLongLong(), Type::of(SqlType::BigInt), type);
    const QString text = value.toString();
    // bytesOf decodes a text such as 0x0A1B into its bytes. Converted as nvarchar, the text would
    // turn into the UTF-16 bytes of its own characters.
    if (type.isBinary())
        return convert(bytesOf(text), Type::of(SqlType::VarBinary, MaxCharBytes), type);
    if (type.isDate()) {
        // The stored form first (years before 1753 are refused there as out of range).
        if (const std::optional<DateTime> d = DateTime::fromText(text))
            return convert(d->text(), Type::of(SqlType::DateTime), type);
    }
    // Text beyond 4000 characters has to count as ntext, since nvarchar holds no more. The chart
    // lets ntext go to string types alone, so such a long text is refused for a number.
    const Type source =
        text.size() > MaxUnicodeChars ? Type::of(SqlType::NText) : Type::nvarchar(MaxUnicodeChars);
    return convert(text, source, type);
}

// Turns a stored value into the form that a result sends, without errors: a decimal or date that
// cannot be read goes out as its plain text. Bits become booleans and binary data bytes, and the
// kinds without a case of their own are sent as text.
QVariant wireValue(const QVariant &stored, const Type &type)
{
    if (isNull(stored))
        return {};
    switch (familyOf(type.kind)) {
    case Family::Bit:
        return integerOf(stored) != 0;
    case Family::Integer:
        return integerOf(stored);
    case Family::Float:
        return type.kind == SqlType::Real ? double(float(floatOf(stored))) : floatOf(stored);
    case Family::Decimal:
    case Family::Money: {
        // The stored form is already the text a result sends.
        if (stored.typeId() == QMetaType::QString)
            return stored;
        const std::optional<Decimal> d = decimalOf(stored, type.scale);
        return d ? QVariant(d->text()) : QVariant(stored.toString());
    }
    case Family::Date: {
        if (stored.typeId() == QMetaType::QString)
            return stored;
        const std::optional<DateTime> d = dateOf(stored);
        return d ? QVariant(d->text()) : QVariant(stored.toString());
    }
    case Family::Binary:
    case Family::Timestamp:
    case Family::Image:
        return bytesOf(stored);
    default:
        return stored.toString();
    }
}

Column column(const QString &name, const Type &type)
{
    if (isDecimalKind(type.kind))
        return Column::decimal(name, type.precision, type.scale, type.kind);
    // The constructor takes a kind and a length, so the fixed precision and scale of the money
    // types are added afterwards.
    Column c(name, type.kind, type.length);
    if (isMoneyKind(type.kind)) {
        c.precision = type.precision;
        c.scale = type.scale;
    }
    return c;
}

// ---- computing --------------------------------------------------------------------------------

namespace
{

// Takes 128 bits, which hold any sum, difference or product of two qint64, and checks the range of
// the result type once. 2147483647 + 1 as int is therefore an overflow error and does not wrap.
Result<QVariant> integerResult(__int128 v, const Type &result)
{
    if (result.kind == SqlType::Bit)
        return QVariant(qint64(v != 0 ? 1 : 0));
    if (!inRange(result.kind, v))
        return overflow(result);
    return QVariant(qint64(v));
}

// There are two ways to overflow: no decimal at all, which means more than 38 digits, or a value
// beyond the result type. For money the limit is its integer range, for decimals the precision.
Result<QVariant> exactResult(const std::optional<Decimal> &d, const Type &result)
{
    if (!d)
        return overflow(result);
    if (isMoneyKind(result.kind) ? !moneyInRange(*d, result.kind) : !d->fits(result.precision))
        return overflow(result);
    return d->text();
}

// An overflow in double arithmetic shows as infinity and becomes an error here. A real has its
// narrower range tested as well and is then reduced to float precision.
Result<QVariant> floatResult(double v, const Type &result)
{
    if (!std::isfinite(v) || (result.kind == SqlType::Real && std::fabs(v) > double(FLT_MAX)))
        return overflow(result);
    return result.kind == SqlType::Real ? double(float(v)) : v;
}

Result<QVariant> computeExact(QChar op, const Decimal &a, const Decimal &b, const Type &result)
{
    const bool money = isMoneyKind(result.kind);
    const Exact x = Exact::of(a), y = Exact::of(b);
    switch (op.unicode()) {
    case u'+':
    case u'-':
        // The sum is exact, and rounding to the scale of the result happens once, at the end.
        return exactResult(addExact(x, y, op == u'-').toDecimal(result.scale, true), result);
    case u'*': {
        // Magnitudes multiply and scales add: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, that is
        // 0.375. Only then is it rounded to the result, for money to four decimals.
        Exact p;
        p.magnitude = x.magnitude.mul(y.magnitude);
        p.negative = x.negative != y.negative;
        p.scale = x.scale + y.scale;
        return exactResult(p.toDecimal(result.scale, true), result);
    }
    case u'/':
        if (b.isZero())
            return divideByZero();
        // A quotient is cut and not rounded: 2 / 3 at scale 6 is 0.666666. divideExact already
        // yields the scale of the result, so toDecimal has just the size left to check.
        return exactResult(divideExact(x, y, result.scale).toDecimal(result.scale, false), result);
    default:
        return money ? incompatible(result, result, operatorName(op))
                     : notSupported(QStringLiteral("Modulo of decimals"));
    }
}

Result<QVariant> computeInteger(QChar op, qint64 a, qint64 b, const Type &result)
{
    // Widened so that a sum past 64 bits, and the smallest bigint divided by -1, arrive at the
    // range check in integerResult and do not overflow on the way.
    const __int128 x = a, y = b;
    switch (op.unicode()) {
    case u'+':
        return integerResult(x + y, result);
    case u'-':
        return integerResult(x - y, result);
    case u'*':
        return integerResult(x * y, result);
    // Division cuts towards zero and the remainder takes the sign of the dividend: -7 / 2 is -3
    // and -7 % 2 is -1. Zero has to be caught first, as integer division by it is undefined.
    case u'/':
        if (b == 0)
            return divideByZero();
        return integerResult(x / y, result);
    case u'%':
        if (b == 0)
            return divideByZero();
        return integerResult(x % y, result);
    case u'&':
        return integerResult(a & b, result);
    case u'|':
        return integerResult(a | b, result);
    case u'^':
        return integerResult(a ^ b, result);
    default:
        return notSupported(QStringLiteral("The operator %1").arg(op));
    }
}

Result<QVariant> computeFloat(QChar op, double a, double b, const Type &result)
{
    switch (op.unicode()) {
    case u'+':
        return floatResult(a + b, result);
    case u'-':
        return floatResult(a - b, result);
    case u'*':
        return floatResult(a * b, result);
    case u'/':
        // Floating-point division by zero would give infinity or NaN; the server reports an error,
        // as it does for the other numbers.
        if (b == 0)
            return divideByZero();
        return floatResult(a / b, result);
    default:
        return incompatible(result, result, operatorName(op));
    }
}

Result<QVariant> dateResult(qint64 total, const Type &result)
{
    // The sum was formed from full datetime values, so this is the one rounding to the minute, and
    // the range is checked after it.
    if (result.kind == SqlType::SmallDateTime) {
        total = toMinute(total);
        if (!smallInRange(total))
            return overflow(result);
    }
    const std::optional<DateTime> d = DateTime::fromTicks(total);
    if (!d)
        return overflow(result);
    return d->text();
}

} // namespace

// The result type has to be the one binaryType gave for the same operator and operand types, as it
// steers both the conversion of the operands and the choice of the calculation. Null on either
// side gives null before anything is converted, so null / 0 is null and no error.
Result<QVariant> compute(QChar op, const QVariant &a, const Type &aType, const QVariant &b, const Type &bType,
                         const Type &result)
{
    if (isNull(a) || isNull(b))
        return QVariant();
    const Result<QVariant> ca = convert(a, aType, operandType(aType, bType, result));
    if (const Error *e = std::get_if<Error>(&ca))
        return *e;
    const Result<QVariant> cb = convert(b, bType, operandType(bType, aType, result));
    if (const Error *e = std::get_if<Error>(&cb))
        return *e;
    const QVariant &x = std::get<QVariant>(ca), &y = std::get<QVariant>(cb);
    switch (familyOf(result.kind)) {
    case Family::Char:
    case Family::NChar:
        if (op != u'+')
            return invalidOperator(operatorName(op), result);
        // Joined first and fitted afterwards: text beyond the length of the result type is cut
        // without an error.
        return fitString(x.toString() + y.toString(), result);
    case Family::Binary:
        if (op != u'+')
            return invalidOperator(operatorName(op), result);
        return fitBytes(x.toByteArray() + y.toByteArray(), result, false);
    case Family::Integer:
    case Family::Bit:
        return computeInteger(op, x.toLongLong(), y.toLongLong(), result);
    case Family::Decimal:
    case Family::Money: {
        // convert has written both operands as decimal text in the shape that operandType asked
        // for, and this reads them back without rounding.
        const std::optional<Decimal> dx = Decimal::fromText(x.toString()),
                                     dy = Decimal::fromText(y.toString());
        if (!dx || !dy)
            return overflow(result);
        return computeExact(op, *dx, *dy, result);
    }
    case Family::Float:
        return computeFloat(op, x.toDouble(), y.toDouble(), result);
    case Family::Date: {
        const std::optional<DateTime> dx = DateTime::fromText(x.toString()),
                                      dy = DateTime::fromText(y.toString());
        if (!dx || !dy || (op != u'+' && op != u'-'))
            return invalidOperator(operatorName(op), result);
        // Dates are added as ticks from 1900-01-01. A number was converted to the date that many
        // days after the base, so adding 1 moves a date by one day. The difference of two dates is
        // again a moment counted from 1900.
        return dateResult(
            op == u'+' ? dx->totalTicks() + dy->totalTicks() : dx->totalTicks() - dy->totalTicks(), result);
    }
    default:
        return invalidOperator(operatorName(op), result);
    }
}

// Converts to the result type of unaryType first, which gives a tinyint the room of a smallint
// before its sign changes. A plus sign ends there, with the converted value.
Result<QVariant> compute(QChar op, const QVariant &a, const Type &aType, const Type &result)
{
    if (isNull(a))
        return QVariant();
    const Result<QVariant> converted = convert(a, aType, result);
    if (op == u'+' || std::holds_alternative<Error>(converted))
        return converted;
    const QVariant &x = std::get<QVariant>(converted);
    switch (familyOf(result.kind)) {
    case Family::Integer:
    case Family::Bit: {
        const qint64 v = x.toLongLong();
        // Negated in 128 bits, because the opposite of the smallest bigint does not fit and has to
        // be reported as an overflow.
        if (op == u'-')
            return integerResult(-__int128(v), result);
        // The complement is taken in the width of the type: ~5 is 250 as tinyint and -6 as int. A
        // bit is flipped between 0 and 1.
        switch (result.kind) {
        case SqlType::Bit:
            return QVariant(qint64(v ? 0 : 1));
        case SqlType::TinyInt:
            return QVariant(qint64(uint8_t(~v)));
        case SqlType::SmallInt:
            return QVariant(qint64(int16_t(~v)));
        case SqlType::Int:
            return QVariant(qint64(int32_t(~v)));
        default:
            return QVariant(qint64(~v));
        }
    }
    case Family::Decimal:
    case Family::Money: {
        std::optional<Decimal> d = Decimal::fromText(x.toString());
        if (!d || op != u'-')
            return invalidOperator(operatorName(op), result);
        // Zero keeps no sign, so -0.00 stays 0.00.
        d->negative = !d->negative && !d->isZero();
        return exactResult(d, result);
    }
    case Family::Float:
        if (op != u'-')
            return invalidOperator(operatorName(op), result);
        return floatResult(-x.toDouble(), result);
    default:
        return invalidOperator(op == u'-' ? QStringLiteral("minus") : operatorName(op), result);
    }
}

// ---- built-in functions -----------------------------------------------------------------------

namespace
{

// Built on the first call and kept. The names are in upper case, and callers must bring theirs to
// it before they look.
const QSet<QString> &aggregateNames()
{
    static const QSet<QString> names{
        QStringLiteral("AVG"),       QStringLiteral("CHECKSUM_AGG"), QStringLiteral("COUNT"),
        QStringLiteral("COUNT_BIG"), QStringLiteral("GROUPING"),     QStringLiteral("MAX"),
        QStringLiteral("MIN"),       QStringLiteral("SUM"),          QStringLiteral("STDEV"),
        QStringLiteral("STDEVP"),    QStringLiteral("VAR"),          QStringLiteral("VARP"),
    };
    return names;
}

// Every scalar function of SQL Server 2000 that is called by name with parentheses.
const QSet<QString> &scalarNames()
{
    // Functions that functionType has no branch for are listed as well. That way they are reported
    // as not supported, while a name missing here is error 195, not a recognized function.
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const char *name :
             {// date and time
              "DATEADD", "DATEDIFF", "DATENAME", "DATEPART", "DAY", "GETDATE", "GETUTCDATE", "MONTH", "YEAR",
              // mathematical
              "ABS", "ACOS", "ASIN", "ATAN", "ATN2", "CEILING", "COS", "COT", "DEGREES", "EXP", "FLOOR",
              "LOG", "LOG10", "PI", "POWER", "RADIANS", "RAND", "ROUND", "SIGN", "SIN", "SQUARE", "SQRT",
              "TAN",
              // string
              "ASCII", "CHAR", "CHARINDEX", "DIFFERENCE", "LEFT", "LEN", "LOWER", "LTRIM", "NCHAR",
              "PATINDEX", "REPLACE", "QUOTENAME", "REPLICATE", "REVERSE", "RIGHT", "RTRIM", "SOUNDEX",
              "SPACE", "STR", "STUFF", "SUBSTRING", "UNICODE", "UPPER",
              // text and image
              "TEXTPTR", "TEXTVALID",
              // system
              "APP_NAME", "CAST", "CONVERT", "COALESCE", "COLLATIONPROPERTY", "CURRENT_TIMESTAMP",
              "CURRENT_USER", "DATALENGTH", "FORMATMESSAGE", "GETANSINULL", "HOST_ID", "HOST_NAME",
              "IDENT_CURRENT", "IDENT_INCR", "IDENT_SEED", "IDENTITY", "ISDATE", "ISNULL", "ISNUMERIC",
              "NEWID", "NULLIF", "PARSENAME", "PERMISSIONS", "ROWCOUNT_BIG", "SCOPE_IDENTITY",
              "SERVERPROPERTY", "SESSIONPROPERTY", "SESSION_USER", "STATS_DATE", "SYSTEM_USER", "USER_NAME",
              "BINARY_CHECKSUM", "CHECKSUM",
              // metadata
              "COL_LENGTH", "COL_NAME", "COLUMNPROPERTY", "DATABASEPROPERTY", "DATABASEPROPERTYEX", "DB_ID",
              "DB_NAME", "FILE_ID", "FILE_NAME", "FILEGROUP_ID", "FILEGROUP_NAME", "FILEGROUPPROPERTY",
              "FILEPROPERTY", "FULLTEXTCATALOGPROPERTY", "FULLTEXTSERVICEPROPERTY", "INDEX_COL",
              "INDEXKEY_PROPERTY", "INDEXPROPERTY", "OBJECT_ID", "OBJECT_NAME", "OBJECTPROPERTY",
              "SQL_VARIANT_PROPERTY", "TYPEPROPERTY",
              // security
              "HAS_DBACCESS", "IS_MEMBER", "IS_SRVROLEMEMBER", "SUSER_ID", "SUSER_NAME", "SUSER_SID",
              "SUSER_SNAME", "USER_ID", "USER",
              // cursor
              "CURSOR_STATUS"})
            n.insert(QString::fromLatin1(name));
        return n;
    }();
    return names;
}

// The index counts from 0 within the argument list; the message counts from 1.
Error argumentError(const Type &t, int index, const QString &function)
{
    return error(8116, QStringLiteral("Argument data type %1 is invalid for argument %2 of %3 function.")
                           .arg(t.messageName())
                           .arg(index + 1)
                           .arg(function.toLower()));
}

} // namespace

// True for each listed name in any case, which does not mean that functionType can give it a type.
bool isBuiltInFunction(const QString &name)
{
    const QString upper = name.toUpper();
    return scalarNames().contains(upper) || aggregateNames().contains(upper);
}

bool isAggregate(const QString &name)
{
    return aggregateNames().contains(name.toUpper());
}

// The first argument of these is a bare word such as month and not an expression. It is kept out
// of the types given to functionType, which adds it back just for its message on the argument
// count.
bool takesDatePart(const QString &name)
{
    const QString upper = name.toUpper();
    return upper == QLatin1String("DATEADD") || upper == QLatin1String("DATEDIFF") ||
           upper == QLatin1String("DATENAME") || upper == QLatin1String("DATEPART");
}

// Brings each spelling to one name, in any case of letters. Some are easy to mix up: m and mm are
// the month, mi and n the minute, and y is the day of the year, not the year.
std::optional<QString> datePart(const QString &word)
{
    static const QHash<QString, QString> parts{
        {QStringLiteral("year"), QStringLiteral("year")},
        {QStringLiteral("yy"), QStringLiteral("year")},
        {QStringLiteral("yyyy"), QStringLiteral("year")},
        {QStringLiteral("quarter"), QStringLiteral("quarter")},
        {QStringLiteral("qq"), QStringLiteral("quarter")},
        {QStringLiteral("q"), QStringLiteral("quarter")},
        {QStringLiteral("month"), QStringLiteral("month")},
        {QStringLiteral("mm"), QStringLiteral("month")},
        {QStringLiteral("m"), QStringLiteral("month")},
        {QStringLiteral("dayofyear"), QStringLiteral("dayofyear")},
        {QStringLiteral("dy"), QStringLiteral("dayofyear")},
        {QStringLiteral("y"), QStringLiteral("dayofyear")},
        {QStringLiteral("day"), QStringLiteral("day")},
        {QStringLiteral("dd"), QStringLiteral("day")},
        {QStringLiteral("d"), QStringLiteral("day")},
        {QStringLiteral("week"), QStringLiteral("week")},
        {QStringLiteral("wk"), QStringLiteral("week")},
        {QStringLiteral("ww"), QStringLiteral("week")},
        {QStringLiteral("weekday"), QStringLiteral("weekday")},
        {QStringLiteral("dw"), QStringLiteral("weekday")},
        {QStringLiteral("hour"), QStringLiteral("hour")},
        {QStringLiteral("hh"), QStringLiteral("hour")},
        {QStringLiteral("minute"), QStringLiteral("minute")},
        {QStringLiteral("mi"), QStringLiteral("minute")},
        {QStringLiteral("n"), QStringLiteral("minute")},
        {QStringLiteral("second"), QStringLiteral("second")},
        {QStringLiteral("ss"), QStringLiteral("second")},
        {QStringLiteral("s"), QStringLiteral("second")},
        {QStringLiteral("millisecond"), QStringLiteral("millisecond")},
        {QStringLiteral("ms"), QStringLiteral("millisecond")},
    };
    const auto it = parts.constFind(word.toLower());
    if (it == parts.constEnd())
        return std::nullopt;
    return *it;
}

// Gives the type of a call, or an error for an unknown name, a wrong number of arguments or an
// unsuitable type, in that order. The count has to be checked first in each branch, because the
// helpers below index args without looking at its size.
Result<Type> functionType(const QString &name, const QList<Type> &args)
{
    const QString fn = name.toUpper();
    if (!isBuiltInFunction(fn))
        return error(195, QStringLiteral("'%1' is not a recognized function name.").arg(name));
    const QString lower = name.toLower();
    const int n = int(args.size());
    // The date part of DATEADD and the like is not among the types, but counts in the message.
    const int part = takesDatePart(fn) ? 1 : 0;
    // The limits refer to args, which lacks the date part. For the message it is added back:
    // DATEADD needs two entries here, and the user is told that it requires 3 arguments.
    const auto count = [&](int min, int max) -> std::optional<Error> {
        if (n >= min && n <= max)
            return std::nullopt;
        min += part;
        max += part;
        if (min == max)
            return error(174, QStringLiteral("The %1 function requires %2 arguments.").arg(lower).arg(min));
        return error(
            189, QStringLiteral("The %1 function requires %2 to %3 arguments.").arg(lower).arg(min).arg(max));
    };
    // Arguments the function reads as text: the large types only where it takes them.
    const auto stringArg = [&](int i, bool large) -> std::optional<Error> {
        const Type &t = args[i];
        // A string passes unless it is a large one where the function cannot take it. Other types
        // pass when they convert implicitly to varchar, which is why LEN accepts a number.
        if (t.isString() ? (t.isLarge() && !large) : bool(conversionError(t, Type::varchar(1), false)))
            return argumentError(t, i, fn);
        return std::nullopt;
    };
    const auto convertibleArg = [&](int i, const Type &to) -> std::optional<Error> {
        if (args[i].kind != to.kind && conversionError(args[i], to, false))
            return argumentError(args[i], i, fn);
        return std::nullopt;
    };
    // isNumber includes bit, which these functions do not take.
    const auto numberArg = [&](int i) -> std::optional<Error> {
        if (!args[i].isNumber() || args[i].kind == SqlType::Bit)
            return argumentError(args[i], i, fn);
        return std::nullopt;
    };
    // The string type a function of string arguments gives: Unicode if any is.
    const auto textResult = [&](int length, std::initializer_list<int> from) {
        // The list from names the arguments whose characters end up in the result. Any Unicode one
        // among them makes it nvarchar and lowers the cap to 4000.
        bool unicode = false;
        for (int i : from)
            unicode = unicode || args[i].isUnicode();
        return unicode ? Type::nvarchar(qMin(length, MaxUnicodeChars))
                       : Type::varchar(qMin(length, MaxCharBytes));
    };
// Returns from functionType itself when a check yields an error, which a lambda could not do;
// hence a macro. It is undefined again at the end of the function.
#define CHECK(expr)                                                                                          \
    if (const std::optional<Error> e_ = (expr))                                                              \
        return *e_;

    // ---- aggregates
    if (fn == QLatin1String("COUNT") || fn == QLatin1String("COUNT_BIG")) {
        // The lower limit of 0 admits a call without an argument type, as for COUNT(*).
        CHECK(count(0, 1));
        return Type::of(fn == QLatin1String("COUNT") ? SqlType::Int : SqlType::BigInt);
    }
    if (fn == QLatin1String("SUM") || fn == QLatin1String("AVG")) {
        CHECK(count(1, 1));
        const Type &t = args[0];
        if (!t.isNumber() || t.kind == SqlType::Bit)
            return error(
                409, QStringLiteral("The sum or average aggregate operation cannot take a %1 data type as "
                                    "an argument.")
                         .arg(t.messageName()));
        // Sums grow, so the small integers go to int, smallmoney to money and real to float.
        // Decimals get the full precision of 38 and keep their scale, except that AVG has at least
        // six decimals: over decimal(10,2) it gives decimal(38,6).
        switch (t.kind) {
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
            return Type::of(SqlType::Int);
        case SqlType::SmallMoney:
        case SqlType::Money:
            return Type::of(SqlType::Money);
        case SqlType::Real:
        case SqlType::Float:
            return Type::of(SqlType::Float);
        case SqlType::BigInt:
            return Type::of(SqlType::BigInt);
        default:
            return Type::of(t.kind, 0, 38, fn == QLatin1String("AVG") ? qMax(t.scale, 6) : t.scale);
        }
    }
    if (fn == QLatin1String("MIN") || fn == QLatin1String("MAX")) {
        CHECK(count(1, 1));
        if (args[0].isLarge() || args[0].kind == SqlType::Bit)
            return error(8117, QStringLiteral("Operand data type %1 is invalid for %2 operator.")
                                   .arg(args[0].messageName(), lower));
        return args[0];
    }
    // The aggregates with a type of their own have returned by now. What is left, such as STDEV,
    // is a known name that the sample server does not compute.
    if (isAggregate(fn))
        return notSupported(QStringLiteral("The aggregate %1").arg(fn));

    // ---- session functions the compiler answers
    static const QHash<QString, std::tuple<int, int, Type>> session{
        {QStringLiteral("DB_NAME"), {0, 1, Type::nvarchar(128)}},
        {QStringLiteral("USER_NAME"), {0, 1, Type::nvarchar(256)}},
        {QStringLiteral("SUSER_SNAME"), {0, 1, Type::nvarchar(256)}},
        {QStringLiteral("OBJECT_ID"), {1, 1, Type::of(SqlType::Int)}},
        {QStringLiteral("OBJECT_NAME"), {1, 1, Type::nvarchar(128)}},
        {QStringLiteral("SCOPE_IDENTITY"), {0, 0, Type::of(SqlType::Numeric, 0, 38, 0)}},
        {QStringLiteral("IDENT_CURRENT"), {1, 1, Type::of(SqlType::Numeric, 0, 38, 0)}},
        {QStringLiteral("HOST_NAME"), {0, 0, Type::nvarchar(128)}},
        {QStringLiteral("APP_NAME"), {0, 0, Type::nvarchar(128)}},
    };
    if (const auto it = session.constFind(fn); it != session.constEnd()) {
        // An entry holds the fewest and the most arguments and the result type. The types of the
        // arguments themselves are not checked for these functions.
        CHECK(count(std::get<0>(*it), std::get<1>(*it)));
        return std::get<2>(*it);
    }

    // ---- date and time
    if (fn == QLatin1String("GETDATE") || fn == QLatin1String("GETUTCDATE") ||
        fn == QLatin1String("CURRENT_TIMESTAMP")) {
        CHECK(count(0, 0));
        return Type::of(SqlType::DateTime);
    }
    const Type datetime = Type::of(SqlType::DateTime);
    if (fn == QLatin1String("DATEADD")) {
        CHECK(count(2, 2));
        CHECK(convertibleArg(0, Type::of(SqlType::Int)));
        CHECK(convertibleArg(1, datetime));
        // smalldatetime stays as it is. Anything else that converts to a date, a string included,
        // comes back as datetime.
        return args[1].kind == SqlType::SmallDateTime ? args[1] : datetime;
    }
    if (fn == QLatin1String("DATEDIFF")) {
        CHECK(count(2, 2));
        CHECK(convertibleArg(0, datetime));
        CHECK(convertibleArg(1, datetime));
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("DATEPART") || fn == QLatin1String("DATENAME") || fn == QLatin1String("DAY") ||
        fn == QLatin1String("MONTH") || fn == QLatin1String("YEAR")) {
        // One argument suits all five, as the date part of DATEPART and DATENAME is not counted in
        // args.
        CHECK(count(1, 1));
        CHECK(convertibleArg(0, datetime));
        return fn == QLatin1String("DATENAME") ? Type::nvarchar(30) : Type::of(SqlType::Int);
    }

    // ---- mathematical
    if (fn == QLatin1String("ABS") || fn == QLatin1String("SIGN")) {
        CHECK(count(1, 1));
        CHECK(numberArg(0));
        return args[0];
    }
    if (fn == QLatin1String("CEILING") || fn == QLatin1String("FLOOR")) {
        CHECK(count(1, 1));
        CHECK(numberArg(0));
        // The scale goes but the precision stays, which leaves room for rounding up: 99.5 is a
        // decimal(3,1), and its ceiling 100 needs the three digits of decimal(3,0).
        return isDecimalKind(args[0].kind) ? Type::of(args[0].kind, 0, args[0].precision, 0) : args[0];
    }
    if (fn == QLatin1String("ROUND")) {
        CHECK(count(2, 3));
        CHECK(numberArg(0));
        for (int i = 1; i < n; ++i) {
            if (!args[i].isInteger() || args[i].kind == SqlType::BigInt)
                return argumentError(args[i], i, fn);
        }
        return args[0];
    }
    if (fn == QLatin1String("POWER")) {
        CHECK(count(2, 2));
        CHECK(numberArg(0));
        CHECK(convertibleArg(1, Type::of(SqlType::Float)));
        // A power can have many more digits before the point than its base, so the small integers
        // go to int and a decimal to precision 38 with its own scale.
        switch (args[0].kind) {
        case SqlType::TinyInt:
        case SqlType::SmallInt:
            return Type::of(SqlType::Int);
        case SqlType::Decimal:
        case SqlType::Numeric:
            return Type::of(args[0].kind, 0, 38, args[0].scale);
        default:
            return args[0];
        }
    }
    if (fn == QLatin1String("DEGREES") || fn == QLatin1String("RADIANS")) {
        CHECK(count(1, 1));
        CHECK(numberArg(0));
        if (args[0].isExact())
            return notSupported(QStringLiteral("%1 of a %2 value").arg(fn, args[0].messageName()));
        return args[0];
    }
    static const QSet<QString> floatFunctions{
        QStringLiteral("ACOS"), QStringLiteral("ASIN"), QStringLiteral("ATAN"),   QStringLiteral("COS"),
        QStringLiteral("COT"),  QStringLiteral("EXP"),  QStringLiteral("LOG"),    QStringLiteral("LOG10"),
        QStringLiteral("SIN"),  QStringLiteral("SQRT"), QStringLiteral("SQUARE"), QStringLiteral("TAN")};
    if (floatFunctions.contains(fn) || fn == QLatin1String("ATN2")) {
        const int want = fn == QLatin1String("ATN2") ? 2 : 1;
        CHECK(count(want, want));
        for (int i = 0; i < n; ++i)
            CHECK(convertibleArg(i, Type::of(SqlType::Float)));
        return Type::of(SqlType::Float);
    }
    if (fn == QLatin1String("PI")) {
        CHECK(count(0, 0));
        return Type::of(SqlType::Float);
    }
    if (fn == QLatin1String("RAND")) {
        CHECK(count(0, 1));
        if (n == 1)
            return notSupported(QStringLiteral("RAND with a seed"));
        return Type::of(SqlType::Float);
    }

    // ---- string
    if (fn == QLatin1String("ASCII") || fn == QLatin1String("UNICODE") || fn == QLatin1String("LEN")) {
        CHECK(count(1, 1));
        CHECK(stringArg(0, false));
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("CHAR") || fn == QLatin1String("NCHAR")) {
        CHECK(count(1, 1));
        CHECK(convertibleArg(0, Type::of(SqlType::Int)));
        return Type::of(fn == QLatin1String("CHAR") ? SqlType::Char : SqlType::NChar, 1);
    }
    if (fn == QLatin1String("CHARINDEX")) {
        CHECK(count(2, 3));
        // The text to look for must be a short string, while the one searched in may be text or
        // ntext. PATINDEX follows the same rule.
        CHECK(stringArg(0, false));
        CHECK(stringArg(1, true));
        if (n == 3) {
            CHECK(convertibleArg(2, Type::of(SqlType::Int)));
        }
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("PATINDEX")) {
        CHECK(count(2, 2));
        CHECK(stringArg(0, false));
        CHECK(stringArg(1, true));
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("LEFT") || fn == QLatin1String("RIGHT")) {
        CHECK(count(2, 2));
        CHECK(stringArg(0, false));
        CHECK(convertibleArg(1, Type::of(SqlType::Int)));
        // How many characters are taken is not known from the types, so the result gets the full
        // length of the argument. For a number that is the length of its text.
        return textResult(textLength(args[0]), {0});
    }
    if (fn == QLatin1String("LOWER") || fn == QLatin1String("UPPER") || fn == QLatin1String("LTRIM") ||
        fn == QLatin1String("RTRIM") || fn == QLatin1String("REVERSE")) {
        CHECK(count(1, 1));
        CHECK(stringArg(0, false));
        return textResult(textLength(args[0]), {0});
    }
    if (fn == QLatin1String("REPLACE")) {
        CHECK(count(3, 3));
        for (int i = 0; i < 3; ++i)
            CHECK(stringArg(i, false));
        // A replacement can make the text longer, so the length is the maximum, which textResult
        // lowers to 4000 if any of the three is Unicode.
        return textResult(MaxCharBytes, {0, 1, 2});
    }
    if (fn == QLatin1String("REPLICATE")) {
        CHECK(count(2, 2));
        CHECK(stringArg(0, false));
        CHECK(convertibleArg(1, Type::of(SqlType::Int)));
        return textResult(MaxCharBytes, {0});
    }
    if (fn == QLatin1String("SPACE")) {
        CHECK(count(1, 1));
        CHECK(convertibleArg(0, Type::of(SqlType::Int)));
        return Type::varchar(MaxCharBytes);
    }
    if (fn == QLatin1String("STUFF")) {
        CHECK(count(4, 4));
        CHECK(stringArg(0, false));
        CHECK(convertibleArg(1, Type::of(SqlType::Int)));
        CHECK(convertibleArg(2, Type::of(SqlType::Int)));
        CHECK(stringArg(3, false));
        if (args[0].isBinary())
            return notSupported(QStringLiteral("STUFF of binary data"));
        return textResult(MaxCharBytes, {0, 3});
    }
    if (fn == QLatin1String("SUBSTRING")) {
        CHECK(count(3, 3));
        CHECK(convertibleArg(1, Type::of(SqlType::Int)));
        CHECK(convertibleArg(2, Type::of(SqlType::Int)));
        const Type &t = args[0];
        // A part of a binary value is varbinary. image has no length to go by, so it gets the
        // longest one.
        if (t.isBinary())
            return Type::of(SqlType::VarBinary, t.kind == SqlType::Image ? MaxCharBytes : textLength(t));
        // Only strings and binary values have parts: a number or a date is not made a string.
        if (!t.isString())
            return argumentError(t, 0, fn);
        return textResult(textLength(t), {0});
    }
    if (fn == QLatin1String("QUOTENAME")) {
        CHECK(count(1, 2));
        for (int i = 0; i < n; ++i)
            CHECK(stringArg(i, false));
        return Type::nvarchar(258);
    }
    if (fn == QLatin1String("STR")) {
        CHECK(count(1, 3));
        CHECK(convertibleArg(0, Type::of(SqlType::Float)));
        for (int i = 1; i < n; ++i)
            CHECK(convertibleArg(i, Type::of(SqlType::Int)));
        // Without a length STR writes ten characters, so the type is a fixed char(10). A length
        // given as an argument is not known from the types, hence the longest varchar.
        return n == 1 ? Type::of(SqlType::Char, 10) : Type::varchar(MaxCharBytes);
    }

    // ---- system
    if (fn == QLatin1String("DATALENGTH")) {
        CHECK(count(1, 1));
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("ISDATE") || fn == QLatin1String("ISNUMERIC")) {
        CHECK(count(1, 1));
        return Type::of(SqlType::Int);
    }
    if (fn == QLatin1String("ISNULL") || fn == QLatin1String("NULLIF")) {
        CHECK(count(2, 2));
        // Both give the type of the first argument. ISNULL needs the second to convert to it
        // implicitly, while for NULLIF it is enough that the two can be compared.
        if (fn == QLatin1String("ISNULL")) {
            CHECK(convertibleArg(1, args[0]));
        } else if (const Result<Type> t = comparisonType(args[0], args[1]);
                   std::holds_alternative<Error>(t)) {
            return std::get<Error>(t);
        }
        return args[0];
    }
    if (fn == QLatin1String("COALESCE")) {
        if (n < 2)
            return error(189, QStringLiteral("The coalesce function requires 2 to 255 arguments."));
        // Folds commonType from left to right, so that later arguments can raise the type, unlike
        // in ISNULL: an int followed by decimal(5,2) gives decimal(12,2). The loop ends at the
        // first error, which the variant then carries out.
        Result<Type> t = args[0];
        for (int i = 1; i < n && std::holds_alternative<Type>(t); ++i)
            t = commonType(std::get<Type>(t), args[i]);
        return t;
    }
    if (fn == QLatin1String("NEWID")) {
        CHECK(count(0, 0));
        return Type::of(SqlType::UniqueIdentifier);
    }
#undef CHECK
    // Reached by names that scalarNames lists but that have no branch above, SOUNDEX for one.
    return notSupported(QStringLiteral("The function %1").arg(fn));
}

} // namespace Standin::Tsql
