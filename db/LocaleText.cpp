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
    // Other values (and zero, infinities, NaN and precisions past a double's 15 sure digits)
    // are left to QString::number.
    if (value == 0 || !std::isfinite(value) || precision < 1 || precision > 15)
        return QString::number(value, 'g', precision);
    char buffer[64];
    const std::to_chars_result shortest =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (shortest.ec != std::errc())
        return QString::number(value, 'g', precision);
    int digits = 0;
    for (const char *p = buffer; p < shortest.ptr && *p != 'e'; ++p)
        digits += (*p >= '0' && *p <= '9') ? 1 : 0;
    if (digits > precision)
        return QString::number(value, 'g', precision);
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (r.ec != std::errc())
        return QString::number(value, 'g', precision);
    return QString::fromLatin1(buffer, qsizetype(r.ptr - buffer));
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

QString DateTimePattern::toString(QDate date) const
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!m_compiled || m_timeParts || !date.isValid() || year < 1 || year > 9999)
        return m_locale.toString(date, m_pattern);
    // Room for every part: a part of one letter gives two digits at most; names are added.
    qsizetype room = 2 * m_pattern.size() + 8;
    for (const Part &part : m_parts) {
        if (part.width > 2)
            room += part.token == u'd' ? m_dayNames[part.width - 3][date.dayOfWeek() - 1].size()
                                       : m_monthNames[part.width - 3][month - 1].size();
    }
    QString text(room, Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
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
            for (QChar c : part.literal)
                *out++ = c.unicode();
        }
    }
    text.truncate(out - begin);
    return text;
}

QString DateTimePattern::toString(QTime time) const
{
    if (!m_compiled || m_dateParts || !time.isValid())
        return m_locale.toString(time, m_pattern);
    QString text(2 * m_pattern.size() + 8, Qt::Uninitialized); // a part of one letter: two digits at most
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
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
    text.truncate(out - begin);
    return text;
}

} // namespace db
