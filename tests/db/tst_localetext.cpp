// The quick formatters behind the grids' and exports' texts give exactly what QString::number
// and QLocale::toString give, in every locale, for every value.
#include "db/LocaleText.h"
#include "db/RowStore.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace db;

class TestLocaleText : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void manyNumbers();
    void datesAndTimes_data();
    void datesAndTimes();
    void patterns_data();
    void patterns();
    void storedDateTimesAsIsoText();
};

void TestLocaleText::numbers_data()
{
    QTest::addColumn<double>("value");
    const auto row = [](const char *tag, double value) { QTest::newRow(tag) << value; };
    row("zero", 0.0);
    row("negative zero", -0.0);
    row("quarter", 0.25);
    row("tenth", 0.1);
    row("sum of tenths", 0.1 + 0.2);
    row("whole", 12345.0);
    row("fifteen digits", 123456789012345.0);
    row("sixteen digits", 1234567890123456.0);
    row("seventeen digits rounded", -8343338405566.785);
    row("seven digits", 1234567.0);
    row("eight digits, seven asked", 12345678.0);
    row("large", 1e20);
    row("small", 1e-5);
    row("just above the exponent switch", 0.0001);
    row("negative", -2.5e-7);
    row("float widened", double(0.1f));
    row("max", std::numeric_limits<double>::max());
    row("denormal", std::numeric_limits<double>::denorm_min());
    row("infinity", std::numeric_limits<double>::infinity());
    row("minus infinity", -std::numeric_limits<double>::infinity());
    row("nan", std::numeric_limits<double>::quiet_NaN());
    row("negative nan", -std::numeric_limits<double>::quiet_NaN());
}

void TestLocaleText::numbers()
{
    QFETCH(double, value);
    for (const int precision : {15, 7})
        QCOMPARE(numberText(value, precision), QString::number(value, 'g', precision));
}

void TestLocaleText::manyNumbers()
{
    // Random bit patterns (every exponent) and random money-like amounts.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const quint64 bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (i % 2)
            value = double(qint64(random() % 100000000)) / 100.0;
        for (const int precision : {15, 7}) {
            const QString expected = QString::number(value, 'g', precision);
            if (numberText(value, precision) != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(expected, numberText(value, precision))));
        }
    }
}

void TestLocaleText::datesAndTimes_data()
{
    QTest::addColumn<QLocale>("locale");
    const auto row = [](const char *tag, const QLocale &locale) { QTest::newRow(tag) << locale; };
    row("C", QLocale::c());
    row("German", QLocale(QLocale::German, QLocale::Germany));
    row("British", QLocale(QLocale::English, QLocale::UnitedKingdom));
    row("American (AM/PM)", QLocale(QLocale::English, QLocale::UnitedStates));
    row("Russian", QLocale(QLocale::Russian, QLocale::Russia));
    row("French", QLocale(QLocale::French, QLocale::France));
    row("Hungarian", QLocale(QLocale::Hungarian, QLocale::Hungary));
    row("Japanese", QLocale(QLocale::Japanese, QLocale::Japan));
    row("Chinese", QLocale(QLocale::Chinese, QLocale::China));
    row("Korean", QLocale(QLocale::Korean, QLocale::SouthKorea));
    row("Arabic digits", QLocale(QLocale::Arabic, QLocale::Egypt));
    row("Persian", QLocale(QLocale::Persian, QLocale::Iran));
}

void TestLocaleText::datesAndTimes()
{
    QFETCH(QLocale, locale);
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString dateFormat = locale.dateFormat(type);
        const DateTimePattern date(dateFormat, locale);
        for (QDate d(1753, 1, 1); d.year() < 10000; d = d.addDays(d.year() < 2100 ? 1 : 397))
            QCOMPARE(date.toString(d), locale.toString(d, dateFormat));
    }
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(u't').trimmed();
    const DateTimePattern time(timeFormat, locale);
    for (int s = 0; s < 24 * 3600; s += 7)
        QCOMPARE(time.toString(QTime(0, 0).addSecs(s)), locale.toString(QTime(0, 0).addSecs(s), timeFormat));
    QCOMPARE(time.toString(QTime(23, 59, 59, 999)), locale.toString(QTime(23, 59, 59, 999), timeFormat));
    // Date and time in one text, as a date and time value shows.
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const DateTimePattern date(shortDate, locale);
    for (int i = 0; i < 500; ++i) {
        const QDate d = QDate(1990, 1, 1).addDays(i * 37);
        const QTime t = QTime(0, 0).addSecs(i * 173);
        QCOMPARE(DateTimePattern::joined(date, d, time, t),
                 locale.toString(d, shortDate) + u' ' + locale.toString(t, timeFormat));
    }
}

void TestLocaleText::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("compiled");
    const auto row = [](const char *tag, const char *pattern, bool compiled) {
        QTest::newRow(tag) << QString::fromUtf8(pattern) << compiled;
    };
    row("German date", "dd.MM.yy", true);
    row("C date", "d/M/yy", true);
    row("four-digit year", "yyyy-MM-dd", true);
    row("time", "HH:mm:ss", true);
    row("hour without AM/PM", "h:mm", true);
    row("non-ASCII literal", "yyyy年M月d日", true);
    row("month name", "d MMM yyyy", true);
    row("long month name", "d MMMM yyyy", true);
    row("day name", "dddd d", true);
    row("short day name", "ddd d.M.", true);
    row("five letters", "ddddd", false);
    row("AM/PM", "h:mm AP", false);
    row("milliseconds", "HH:mm:ss.zzz", false);
    row("quoted", "d 'de' M", false);
    row("one-letter year", "y-M-d", false);
    row("date and time together", "d.M.yy H:mm", false);
}

void TestLocaleText::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(bool, compiled);
    const QLocale german(QLocale::German, QLocale::Germany);
    const DateTimePattern p(pattern, german);
    QCOMPARE(p.compiled(), compiled);
    for (QDate d(2001, 1, 1); d.year() == 2001; d = d.addDays(1))
        QCOMPARE(p.toString(d), german.toString(d, pattern));
    const QTime t(4, 5, 6, 7);
    QCOMPARE(p.toString(t), german.toString(t, pattern));
}

void TestLocaleText::storedDateTimesAsIsoText()
{
    // The text without a locale (INSERT statements, Excel cells) is QDateTime's ISO form.
    FieldInfo f;
    f.name = QStringLiteral("when");
    f.type = DataType::DateTime;
    RowStore store;
    store.setFields({f});
    QList<QDateTime> values;
    for (int i = 0; i < 2000; ++i)
        values << QDateTime(QDate(1753, 1, 1).addDays(i * 1489), QTime(0, 0).addMSecs(i * 7919331), Qt::UTC);
    values << QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 1), Qt::UTC)
           << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997), Qt::UTC)
           << QDateTime(QDate(2001, 2, 3), QTime(0, 0), Qt::UTC);
    for (const QDateTime &value : values) {
        const int row = store.appendRow();
        store.setValue(row, 0, value);
        QCOMPARE(store.text(row, 0),
                 value.toString(value.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
}

QTEST_MAIN(TestLocaleText)
#include "tst_localetext.moc"
