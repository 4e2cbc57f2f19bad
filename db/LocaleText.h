#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <vector>

namespace db
{

// The texts the grids and exports show for numbers and dates, made without the slow paths of
// the general formatters: a million rows are written in a moment, and every text is the one
// QString::number and QLocale::toString give.

// QString::number(value, 'g', precision).
QString numberText(double value, int precision);

// A date or time pattern of QLocale's (a locale's short date "dd.MM.yy" or "d MMM yyyy", its
// long time "HH:mm:ss"), read once. Days, months (as numbers or names), years, hours, minutes
// and seconds are written here; other patterns (AM/PM, fractions, quoted text, digits other
// than 0 to 9) are left to QLocale.
class DateTimePattern
{
public:
    DateTimePattern() = default;
    DateTimePattern(const QString &pattern, const QLocale &locale);

    QString toString(QDate date) const;
    QString toString(QTime time) const;
    // The date's text, a blank and the time's text, made at once.
    static QString joined(const DateTimePattern &datePattern, QDate date, const DateTimePattern &timePattern,
                          QTime time);
    // True when the pattern is written here rather than by QLocale.
    bool compiled() const { return m_compiled; }

private:
    bool writes(QDate date) const;
    bool writes(QTime time) const;
    qsizetype room(QDate date) const;
    qsizetype room(QTime time) const;
    char16_t *write(char16_t *out, QDate date) const;
    char16_t *write(char16_t *out, QTime time) const;
    template <typename T> QString format(T value) const;

    struct Part {
        char16_t token = 0; // 0: literal text
        int width = 0;
        QString literal;
    };
    QString m_pattern;
    QLocale m_locale;
    std::vector<Part> m_parts;
    bool m_compiled = false;
    bool m_dateParts = false;
    bool m_timeParts = false;
    QString m_monthNames[2][12]; // short, long
    QString m_dayNames[2][7];
};

} // namespace db
