#include "db/LocaleText.h"

#include <charconv>
#include <cmath>

namespace db
{

namespace
{

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Appends the number in decimal, zero-padded on the left to the width.
void appendNumber(char16_t *&out, int value, int width)
{
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        *out++ = u'0';
    while (n > 0)
        *out++ = digits[--n];
}

} // namespace

QString numberText(double value, int precision)
{
    // Written here when the shortest text that reads back as the value has no more digits than
    // asked for: rounding to the precision then gives those digits, whichever way it rounds.
    // That holds for normal numbers, whose 15 first digits are always sure; other values
    // (zero, subnormals, infinities, NaN) and longer precisions are left to QString::number.
    if (!std::isnormal(value) || precision < 1 || precision > 15)
        return QString::number(value, 'g', precision);
    char buffer[64];
    const std::to_chars_result shortest =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (shortest.ec != std::errc())
        return QString::number(value, 'g', precision);
    // The shortest text: [-]d[.ddd]e(+|-)xx. Its digits and exponent give the text
    // printf's %g makes with the precision, as QString::number does.
    const char *p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[32];
    int count = 0;
    for (; p < shortest.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;
    }
    if (count > precision || p >= shortest.ptr)
        return QString::number(value, 'g', precision);
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), shortest.ptr, exponent);
    if (exponent < -4 || exponent >= precision)
        return QString::fromLatin1(buffer, qsizetype(shortest.ptr - buffer));
    char text[64];
    char *out = text;
    if (negative)
        *out++ = '-';
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        for (int i = 0; i < count; ++i)
            *out++ = digits[i];
    } else {
        for (int i = 0; i <= exponent; ++i)
            *out++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *out++ = '.';
            for (int i = exponent + 1; i < count; ++i)
                *out++ = digits[i];
        }
    }
    return QString::fromLatin1(text, qsizetype(out - text));
}

DateTimePattern::DateTimePattern(const QString &pattern, const QLocale &locale)
    : m_pattern(pattern), m_locale(locale)
{
    if (locale.zeroDigit() != QStringLiteral("0"))
        return;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (!isAsciiLetter(c) && c != u'\'') {
            // Literal text runs up to the next letter or quote.
            if (m_parts.empty() || m_parts.back().token != 0)
                m_parts.push_back({});
            m_parts.back().literal += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        const char16_t token = c.unicode();
        const bool oneOrTwo = run <= 2;
        bool known = false;
        switch (token) {
        case u'd': // d, dd: the day; ddd, dddd: the day's name
        case u'M': // M, MM: the month; MMM, MMMM: the month's name
            known = run <= 4;
            m_dateParts = true;
            break;
        case u'y':
            known = run == 2 || run == 4;
            m_dateParts = true;
            break;
        case u'h': // without AM/PM (which is not compiled) it counts 0 to 23, as H does
        case u'H':
        case u'm':
        case u's':
            known = oneOrTwo;
            m_timeParts = true;
            break;
        default:
            break;
        }
        if (!known) {
            m_parts.clear();
            return;
        }
        m_parts.push_back({token, int(run), {}});
        i += run;
    }
    m_compiled = !(m_dateParts && m_timeParts);
    if (!m_compiled) {
        m_parts.clear();
        return;
    }
    for (int i = 1; i <= 12; ++i) {
        m_monthNames[0][i - 1] = locale.monthName(i, QLocale::ShortFormat);
        m_monthNames[1][i - 1] = locale.monthName(i, QLocale::LongFormat);
    }
    for (int i = 1; i <= 7; ++i) {
        m_dayNames[0][i - 1] = locale.dayName(i, QLocale::ShortFormat);
        m_dayNames[1][i - 1] = locale.dayName(i, QLocale::LongFormat);
    }
}

bool DateTimePattern::writes(QDate date) const
{
    return m_compiled && !m_timeParts && date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

bool DateTimePattern::writes(QTime time) const
{
    return m_compiled && !m_dateParts && time.isValid();
}

qsizetype DateTimePattern::room(QDate date) const
{
    // A part of one letter gives two digits at most; names are added.
    qsizetype room = 2 * m_pattern.size() + 8;
    for (const Part &part : m_parts) {
        if (part.width > 2)
            room += part.token == u'd' ? m_dayNames[part.width - 3][date.dayOfWeek() - 1].size()
                                       : m_monthNames[part.width - 3][date.month() - 1].size();
    }
    return room;
}

qsizetype DateTimePattern::room(QTime) const
{
    return 2 * m_pattern.size() + 8;
}

char16_t *DateTimePattern::write(char16_t *out, QDate date) const
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    const auto appendText = [&out](const QString &name) {
        for (QChar c : name)
            *out++ = c.unicode();
    };
    for (const Part &part : m_parts) {
        switch (part.token) {
        case u'd':
            if (part.width > 2)
                appendText(m_dayNames[part.width - 3][date.dayOfWeek() - 1]);
            else
                appendNumber(out, day, part.width);
            break;
        case u'M':
            if (part.width > 2)
                appendText(m_monthNames[part.width - 3][month - 1]);
            else
                appendNumber(out, month, part.width);
            break;
        case u'y':
            appendNumber(out, part.width == 2 ? year % 100 : year, part.width);
            break;
        default:
            appendText(part.literal);
        }
    }
    return out;
}

char16_t *DateTimePattern::write(char16_t *out, QTime time) const
{
    for (const Part &part : m_parts) {
        switch (part.token) {
        case u'h':
        case u'H':
            appendNumber(out, time.hour(), part.width);
            break;
        case u'm':
            appendNumber(out, time.minute(), part.width);
            break;
        case u's':
            appendNumber(out, time.second(), part.width);
            break;
        default:
            for (QChar c : part.literal)
                *out++ = c.unicode();
        }
    }
    return out;
}

template <typename T> QString DateTimePattern::format(T value) const
{
    if (!writes(value))
        return m_locale.toString(value, m_pattern);
    QString text(room(value), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    text.truncate(write(begin, value) - begin);
    return text;
}

QString DateTimePattern::toString(QDate date) const
{
    return format(date);
}

QString DateTimePattern::toString(QTime time) const
{
    return format(time);
}

QString DateTimePattern::joined(const DateTimePattern &datePattern, QDate date,
                                const DateTimePattern &timePattern, QTime time)
{
    if (!datePattern.writes(date) || !timePattern.writes(time))
        return datePattern.toString(date) + u' ' + timePattern.toString(time);
    QString text(datePattern.room(date) + 1 + timePattern.room(time), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = datePattern.write(begin, date);
    *out++ = u' ';
    text.truncate(timePattern.write(out, time) - begin);
    return text;
}

} // namespace db
