#include "db/DbError.h"
#include "db/RowStore.h"
#include "db/Value.h"
#include "tests/TestGuard.h"

#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include <limits>

using namespace db;

Q_DECLARE_METATYPE(db::DataType)

class TestValues : public QObject
{
    Q_OBJECT
private slots:
    void typeFromSqlName_data();
    void typeFromSqlName();
    void roundTrip_data();
    void roundTrip();
    void nullDistinctFromEmpty();
    void textWithoutLocale_data();
    void textWithoutLocale();
    void currencyParsing_data();
    void currencyParsing();
    void badConversionThrows_data();
    void badConversionThrows();
    void exactTexts_data();
    void exactTexts();
    void editorTexts_data();
    void editorTexts();
    void sqlLiterals_data();
    void sqlLiterals();
    void compareRows_data();
    void compareRows();
    void editedTextReplacesOld();
    void packedSizeStaysSmall();
    void appendedRowsStartNull_data();
    void appendedRowsStartNull();
    void largeStoreGrowsAndShrinks();
    void blocksJoinWithoutCopying_data();
    void blocksJoinWithoutCopying();
    void lentRoomHoldsBlocks();
    void spareSlabsServeTheNextRoom();
    void textInRowOrder_data();
    void textInRowOrder();
    void packedDatesMatchQDate_data();
    void packedDatesMatchQDate();
};

void TestValues::typeFromSqlName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DataType>("type");
    QTest::newRow("bit") << "bit" << DataType::Boolean;
    QTest::newRow("tinyint") << "tinyint" << DataType::Byte;
    QTest::newRow("smallint") << "smallint" << DataType::SmallInt;
    QTest::newRow("int identity") << "int identity" << DataType::Integer;
    QTest::newRow("bigint") << "bigint" << DataType::LargeInt;
    QTest::newRow("real") << "real" << DataType::Single;
    QTest::newRow("float") << "float" << DataType::Float;
    QTest::newRow("money") << "money" << DataType::Currency;
    QTest::newRow("smallmoney") << "SMALLMONEY" << DataType::Currency;
    QTest::newRow("numeric") << "numeric" << DataType::Decimal;
    QTest::newRow("decimal()") << "decimal(10,2)" << DataType::Decimal;
    QTest::newRow("smalldatetime") << "smalldatetime" << DataType::DateTime;
    QTest::newRow("varchar") << "varchar" << DataType::String;
    QTest::newRow("nvarchar") << "nvarchar" << DataType::WideString;
    QTest::newRow("sysname") << "sysname" << DataType::WideString;
    QTest::newRow("text") << "text" << DataType::Memo;
    QTest::newRow("ntext") << "ntext" << DataType::WideMemo;
    QTest::newRow("image") << "image" << DataType::Blob;
    QTest::newRow("timestamp") << "timestamp" << DataType::Bytes;
    QTest::newRow("uniqueidentifier") << "uniqueidentifier" << DataType::Guid;
    QTest::newRow("unknown") << "geography" << DataType::Unknown;
}

void TestValues::typeFromSqlName()
{
    QFETCH(QString, name);
    QFETCH(DataType, type);
    QCOMPARE(dataTypeFromSqlName(name), type);
}

void TestValues::roundTrip_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QVariant>("out");
    const auto row = [](const char *tag, const DataType &type, const QVariant &in, const QVariant &out) {
        QTest::newRow(tag) << type << in << out;
    };
    const QDateTime dt(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC);
    // clang-format off
    row("bool", DataType::Boolean, QVariant(true), QVariant(true));
    row("byte", DataType::Byte, QVariant(255), QVariant(255));
    row("smallint", DataType::SmallInt, QVariant(-32768), QVariant(-32768));
    row("int", DataType::Integer, QVariant(-2147483647 - 1), QVariant(-2147483647 - 1));
    row("bigint", DataType::LargeInt, QVariant(Q_INT64_C(-9223372036854775807)), QVariant(Q_INT64_C(-9223372036854775807)));
    row("float", DataType::Float, QVariant(1.0 / 3), QVariant(1.0 / 3));
    row("real", DataType::Single, QVariant(0.5), QVariant(0.5));
    // Money and decimals are read as their exact text, never a double.
    row("money", DataType::Currency, QVariant(-12.3456), QVariant("-12.3456"));
    row("money text", DataType::Currency, QVariant("1234567890123.4567"), QVariant("1234567890123.4567"));
    row("decimal text", DataType::Decimal, QVariant("12345.678"), QVariant("12345.678"));
    row("datetime", DataType::DateTime, QVariant(dt), QVariant(dt));
    row("datetime text", DataType::DateTime, QVariant("2001-02-03 04:05:06.007"), QVariant(dt));
    row("old date", DataType::DateTime, QVariant(QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC)), QVariant(QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC)));
    row("varchar non-Latin", DataType::String, QVariant(QString::fromUtf8("Grüße [x] 'y' 日本")), QVariant(QString::fromUtf8("Grüße [x] 'y' 日本")));
    row("nvarchar", DataType::WideString, QVariant(QString::fromUtf8("Ωμέγα")), QVariant(QString::fromUtf8("Ωμέγα")));
    row("bytes", DataType::Bytes, QVariant(QByteArray("\x00\x01\xff", 3)), QVariant(QByteArray("\x00\x01\xff", 3)));
    row("guid", DataType::Guid, QVariant("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // clang-format on
}

void TestValues::roundTrip()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, in);
    QFETCH(QVariant, out);
    FieldInfo f;
    f.name = "c";
    f.type = type;
    RowStore store;
    store.setFields({f, f});
    const int row = store.appendRow();
    store.appendRow();
    store.setValue(row, 0, in);
    QCOMPARE(store.value(row, 0), out);
    QVERIFY(!store.isNull(row, 0));
    // Its neighbours are untouched.
    QVERIFY(store.isNull(row, 1));
    QVERIFY(store.isNull(row + 1, 0));
}

void TestValues::nullDistinctFromEmpty()
{
    FieldInfo f;
    f.type = DataType::String;
    RowStore store;
    store.setFields({f});
    store.appendRow();
    store.appendRow();
    store.setValue(1, 0, QString(""));
    QVERIFY(store.isNull(0, 0));
    QVERIFY(store.value(0, 0).isNull());
    QVERIFY(!store.isNull(1, 0));
    QVERIFY(!store.value(1, 0).isNull());
    QCOMPARE(store.value(1, 0).toString(), QString());
    store.setNull(1, 0);
    QVERIFY(store.isNull(1, 0));
}

void TestValues::textWithoutLocale_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *tag, const DataType &type, const QVariant &in, const QString &text) {
        QTest::newRow(tag) << type << in << text;
    };
    // clang-format off
    row("money", DataType::Currency, QVariant(-0.5), "-0.5000");
    row("decimal exact", DataType::Decimal, QVariant("123456789012345678.12"), "123456789012345678.12");
    row("bool", DataType::Boolean, QVariant(false), "False");
    row("float", DataType::Float, QVariant(2.5), "2.5");
    row("datetime", DataType::DateTime, QVariant("2001-02-03 00:00:00"), "2001-02-03 00:00:00.000");
    row("datetime ms", DataType::DateTime, QVariant("2001-02-03 10:11:12.345"), "2001-02-03 10:11:12.345");
    row("bytes", DataType::Bytes, QVariant(QByteArray("\x0a\xbc", 2)), "0x0abc");
    row("tinyint", DataType::Byte, QVariant(255), "255");
    row("smallint", DataType::SmallInt, QVariant(-32768), "-32768");
    row("int", DataType::Integer, QVariant(-2147483647), "-2147483647");
    row("bigint", DataType::LargeInt, QVariant(Q_INT64_C(-9223372036854775807)), "-9223372036854775807");
    row("varchar", DataType::String, QVariant(QStringLiteral("Gr\u00fc\u00dfe")), QStringLiteral("Gr\u00fc\u00dfe"));
    row("nvarchar", DataType::WideString, QVariant(QStringLiteral("\u0416 \u20ac")), QStringLiteral("\u0416 \u20ac"));
    row("ntext", DataType::WideMemo, QVariant(QStringLiteral("\u4e2d")), QStringLiteral("\u4e2d"));
    row("text", DataType::Memo, QVariant(QStringLiteral("long \u00e9")), QStringLiteral("long \u00e9"));
    row("empty varchar", DataType::String, QVariant(QString("")), "");
    row("uniqueidentifier", DataType::Guid, QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // clang-format on
}

void TestValues::textWithoutLocale()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, in);
    QFETCH(QString, text);
    FieldInfo f;
    f.type = type;
    RowStore store;
    store.setFields({f});
    store.appendRow();
    store.setValue(0, 0, in);
    QCOMPARE(store.text(0, 0), text);
}

void TestValues::currencyParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "1234.5678" << true << Q_INT64_C(12345678);
    QTest::newRow("negative short") << "-0.5" << true << Q_INT64_C(-5000);
    QTest::newRow("no fraction") << "42" << true << Q_INT64_C(420000);
    QTest::newRow("max money") << "922337203685477.5807" << true << Q_INT64_C(9223372036854775807);
    QTest::newRow("leading dot") << ".25" << true << Q_INT64_C(2500);
    QTest::newRow("empty") << "" << false << Q_INT64_C(0);
    QTest::newRow("junk") << "abc" << false << Q_INT64_C(0);
}

void TestValues::currencyParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const QByteArray t = text.toLatin1();
    qint64 v = 0;
    QCOMPARE(RowStore::parseCurrency(t.constData(), t.size(), &v), ok);
    if (ok)
        QCOMPARE(v, value);
}

void TestValues::badConversionThrows_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("in");
    QTest::newRow("int text") << DataType::Integer << QVariant("12a");
    QTest::newRow("tinyint range") << DataType::Byte << QVariant(256);
    QTest::newRow("smallint range") << DataType::SmallInt << QVariant(40000);
    QTest::newRow("float text") << DataType::Float << QVariant("1,5x");
    QTest::newRow("float inf") << DataType::Float << QVariant("inf");
    QTest::newRow("real above its range") << DataType::Single << QVariant("1E39");
    QTest::newRow("money above its range") << DataType::Currency << QVariant("922337203685477.5808");
    QTest::newRow("money past four decimals") << DataType::Currency << QVariant("1.00001");
    QTest::newRow("decimal of 39 digits")
        << DataType::Decimal << QVariant("123456789012345678901234567890123456789");
    QTest::newRow("decimal exponent") << DataType::Decimal << QVariant("1E5");
    QTest::newRow("bytes not hex") << DataType::Bytes << QVariant("0A0B0CE");
    QTest::newRow("nan") << DataType::Decimal << QVariant("nan");
    QTest::newRow("date") << DataType::DateTime << QVariant("31/31/2001");
    QTest::newRow("bool") << DataType::Boolean << QVariant("maybe");
    QTest::newRow("guid") << DataType::Guid << QVariant("not a guid");
}

void TestValues::badConversionThrows()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, in);
    QVERIFY_THROWS_EXCEPTION(DbException, convertValue(in, type));
}

// The exact text of a stored value, its statement literal, and the value read back from the
// text: every type at its edges.
void TestValues::exactTexts_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    const auto row = [](const char *tag, const DataType &type, const QVariant &value, const QString &text,
                        const QString &literal) { QTest::newRow(tag) << type << value << text << literal; };
    const auto dt = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QVariant(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
    };
    const auto real = [](float f) { return QVariant(double(f)); };
    // clang-format off
    row("bit", DataType::Boolean, QVariant(true), "True", "1");
    row("tinyint", DataType::Byte, QVariant(255), "255", "255");
    row("smallint", DataType::SmallInt, QVariant(-32768), "-32768", "-32768");
    row("int", DataType::Integer, QVariant(2147483647), "2147483647", "2147483647");
    row("bigint least", DataType::LargeInt, QVariant(std::numeric_limits<qint64>::min()), "-9223372036854775808", "-9223372036854775808");
    row("real 2^24", DataType::Single, real(16777216.0f), "16777216", "16777216E0");
    row("real 1e-5", DataType::Single, real(1e-5f), "1E-05", "1E-05");
    row("real 0.1", DataType::Single, real(0.1f), "0.1", "0.1E0");
    row("real largest", DataType::Single, real(std::numeric_limits<float>::max()), "3.4028235E+38", "3.4028235E+38");
    row("real subnormal", DataType::Single, real(std::numeric_limits<float>::denorm_min()), "1E-45", "1E-45");
    row("float 0.1 + 0.2", DataType::Float, QVariant(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004E0");
    row("float pi", DataType::Float, QVariant(3.14159265358979), "3.14159265358979", "3.14159265358979E0");
    row("float 1e17", DataType::Float, QVariant(123456789012345678.0), "123456789012345680", "123456789012345680E0");
    row("float 1e20", DataType::Float, QVariant(1e20), "1E+20", "1E+20");
    row("float largest", DataType::Float, QVariant(std::numeric_limits<double>::max()), "1.7976931348623157E+308", "1.7976931348623157E+308");
    row("float least", DataType::Float, QVariant(-std::numeric_limits<double>::max()), "-1.7976931348623157E+308", "-1.7976931348623157E+308");
    row("float subnormal", DataType::Float, QVariant(std::numeric_limits<double>::denorm_min()), "5E-324", "5E-324");
    row("float zero", DataType::Float, QVariant(0.0), "0", "0E0");
    row("money", DataType::Currency, QVariant("1234567890123.4567"), "1234567890123.4567", "1234567890123.4567");
    row("money least", DataType::Currency, QVariant("-922337203685477.5808"), "-922337203685477.5808", "-922337203685477.5808");
    row("money largest", DataType::Currency, QVariant("922337203685477.5807"), "922337203685477.5807", "922337203685477.5807");
    row("money short", DataType::Currency, QVariant("-.5"), "-0.5000", "-0.5000");
    row("decimal(38,10)", DataType::Decimal, QVariant("123456789012345678.0123456789"), "123456789012345678.0123456789", "123456789012345678.0123456789");
    row("decimal 38 digits", DataType::Decimal, QVariant("-12345678901234567890123456789012345678"), "-12345678901234567890123456789012345678", "-12345678901234567890123456789012345678");
    row("decimal point first", DataType::Decimal, QVariant("-.50"), "-0.50", "-0.50");
    row("decimal minus zero", DataType::Decimal, QVariant("-0.00"), "0.00", "0.00");
    row("decimal of a double", DataType::Decimal, QVariant(0.1), "0.1", "0.1");
    row("datetime least", DataType::DateTime, dt(1753, 1, 1, 0, 0, 0, 0), "1753-01-01 00:00:00.000", "'17530101 00:00:00.000'");
    row("datetime largest", DataType::DateTime, dt(9999, 12, 31, 23, 59, 59, 997), "9999-12-31 23:59:59.997", "'99991231 23:59:59.997'");
    row("binary", DataType::Bytes, QVariant(QByteArray::fromHex("00ff10")), "0x00ff10", "0x00ff10");
    row("binary empty", DataType::Bytes, QVariant(QByteArray("")), "0x", "0x");
    row("image", DataType::Blob, QVariant(QByteArray::fromHex("80ef")), "0x80ef", "0x80ef");
    row("uniqueidentifier", DataType::Guid, QVariant("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "N'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'");
    row("varchar blanks and quotes", DataType::String, QVariant(" it's ] \r\n "), " it's ] \r\n ", "' it''s ] \r\n '");
    row("nvarchar", DataType::WideString, QVariant(QStringLiteral("\u65e5\u672c")), QStringLiteral("\u65e5\u672c"), QStringLiteral("N'\u65e5\u672c'"));
    row("varchar empty", DataType::String, QVariant(""), "", "''");
    // clang-format on
}

void TestValues::exactTexts()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QString, literal);
    FieldInfo f;
    f.type = type;
    RowStore store;
    store.setFields({f});
    store.appendRows(2);
    store.setValue(0, 0, value);
    // The stored value's text, read packed or from its value, is one text.
    QCOMPARE(store.text(0, 0), text);
    QCOMPARE(exactText(store.value(0, 0), type), text);
    QCOMPARE(exactText(value, type), text);
    QCOMPARE(sqlLiteral(store.value(0, 0), type), literal);
    // The text reads back to the same value.
    store.setValue(1, 0, text);
    QCOMPARE(store.text(1, 0), text);
    QCOMPARE(store.compare(0, 1, 0), 0);
    QCOMPARE(store.value(1, 0), store.value(0, 0));
}

// What a user types in an editor, read for the field at its full precision, in the locale;
// and the edit text an editor shows, which reads back to the same value.
void TestValues::editorTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("sqlType"); // "decimal(38,10)", "money", "int not null" ...
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("exact"); // "NULL" for null, "error: ..." for a refusal
    QTest::addColumn<QString>("shown"); // the edit text of the value read
    const auto row = [](const char *tag, const char *locale, const char *type, const QString &typed,
                        const QString &exact, const QString &shown) {
        QTest::newRow(tag) << QString::fromLatin1(locale) << QString::fromLatin1(type) << typed << exact
                           << shown;
    };
    // clang-format off
    row("decimal(38,10)", "C", "decimal(38,10)", "123456789012345678.0123456789", "123456789012345678.0123456789", "123456789012345678.0123456789");
    row("decimal in German", "de_DE", "decimal(38,10)", "-123456789012345678,0123456789", "-123456789012345678.0123456789", "-123456789012345678,0123456789");
    row("decimal to its scale", "C", "decimal(5,2)", "1.5", "1.50", "1.50");
    row("decimal past its scale", "C", "decimal(5,2)", "1.234", "error: '1.234' is not a valid Decimal value", "");
    row("decimal zeros past its scale", "C", "decimal(5,2)", "1.2300", "1.23", "1.23");
    row("decimal past its precision", "C", "decimal(5,2)", "1234", "error: '1234' is not a valid Decimal value", "");
    row("decimal with a group separator", "en_US", "decimal(10,2)", "1,234.50", "error: '1,234.50' is not a valid Decimal value", "");
    row("money", "C", "money", "1234567890123.4567", "1234567890123.4567", "1234567890123.4567");
    row("money past four places", "C", "money", "12.34567", "error: '12.34567' is not a valid Currency value", "");
    row("smallmoney out of range", "C", "smallmoney", "214748.3648", "error: '214748.3648' is not a valid Currency value", "");
    row("int out of range", "C", "int", "2147483648", "error: '2147483648' is not a valid Integer value", "");
    row("bigint least", "C", "bigint", "-9223372036854775808", "-9223372036854775808", "-9223372036854775808");
    row("float", "C", "float", "3.14159265358979", "3.14159265358979", "3.14159265358979");
    row("float in German", "de_DE", "float", "0,30000000000000004", "0.30000000000000004", "0,30000000000000004");
    row("float largest", "C", "float", "1.7976931348623157E+308", "1.7976931348623157E+308", "1.7976931348623157E+308");
    row("float past its range", "C", "float", "1.8E+308", "error: '1.8E+308' is not a valid Float value", "");
    row("real", "C", "real", "1e-5", "1E-05", "1E-05");
    row("real past its range", "C", "real", "1E39", "error: '1E39' is not a valid Single value", "");
    row("empty int is null", "C", "int", "", "NULL", "");
    row("empty int not null", "C", "int not null", "", "error: Field 'v' must have a value", "");
    row("empty varchar is empty", "C", "varchar", "", "", "");
    row("varchar as typed", "C", "varchar", " a'b ] ", " a'b ] ", " a'b ] ");
    row("bit", "C", "bit", "True", "True", "True");
    row("binary", "C", "varbinary", "0A0B0C", "0x0a0b0c", "0x0a0b0c");
    row("binary with 0x", "C", "varbinary", "0x00ff10", "0x00ff10", "0x00ff10");
    row("binary empty", "C", "varbinary", "0x", "0x", "0x");
    row("binary odd digits", "C", "varbinary", "0A0B0CE", "error: '0A0B0CE' is not a valid Bytes value", "");
    row("datetime exact", "C", "datetime", "2001-02-03 04:05:06.123", "2001-02-03 04:05:06.123", "3 Feb 2001 04:05:06.123");
    row("datetime as the C locale shows it", "C", "datetime", "3 Feb 2001 04:05:07", "2001-02-03 04:05:07.000", "3 Feb 2001 04:05:07");
    row("datetime as the US locale shows it", "en_US", "datetime", "2/3/01 4:05:07 AM", "2001-02-03 04:05:07.000", "2/3/2001 4:05:07 AM");
    row("datetime in the US edit form", "en_US", "datetime", "2/3/2001 4:05:07.127 PM", "2001-02-03 16:05:07.127", "2/3/2001 4:05:07.127 PM");
    row("datetime date only", "de_DE", "datetime", "03.02.2001", "2001-02-03 00:00:00.000", "03.02.2001");
    row("datetime rounds to its ticks", "C", "datetime", "2001-02-03 04:05:06.002", "2001-02-03 04:05:06.003", "3 Feb 2001 04:05:06.003");
    row("datetime rounds to the next second", "C", "datetime", "2001-02-03 04:05:06.999", "2001-02-03 04:05:07.000", "3 Feb 2001 04:05:07");
    row("datetime largest", "C", "datetime", "9999-12-31 23:59:59.997", "9999-12-31 23:59:59.997", "31 Dec 9999 23:59:59.997");
    row("datetime past the largest", "C", "datetime", "9999-12-31 23:59:59.999", "error: '9999-12-31 23:59:59.999' is not a valid DateTime value", "");
    row("datetime before 1753", "C", "datetime", "1752-12-31", "error: '1752-12-31' is not a valid DateTime value", "");
    row("smalldatetime down", "C", "smalldatetime", "2001-02-03 04:05:29.998", "2001-02-03 04:05:00.000", "3 Feb 2001 04:05:00");
    row("smalldatetime up", "C", "smalldatetime", "2001-02-03 04:05:29.999", "2001-02-03 04:06:00.000", "3 Feb 2001 04:06:00");
    row("not a date", "C", "datetime", "31/31/2001", "error: '31/31/2001' is not a valid DateTime value", "");
    row("uniqueidentifier", "C", "uniqueidentifier", "6f9619ff-8b86-d011-b42d-00c04fc964ff", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // clang-format on
}

void TestValues::editorTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, sqlType);
    QFETCH(QString, typed);
    QFETCH(QString, exact);
    QFETCH(QString, shown);
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(locale));
    FieldInfo f;
    f.name = QStringLiteral("v");
    f.nullable = !sqlType.endsWith(QLatin1String(" not null"));
    f.sqlTypeName = sqlType.section(u' ', 0, 0).section(u'(', 0, 0);
    f.type = dataTypeFromSqlName(f.sqlTypeName);
    if (sqlType.contains(u'(')) {
        f.precision = sqlType.section(u'(', 1).section(u',', 0, 0).toInt();
        f.scale = sqlType.section(u',', 1).section(u')', 0, 0).toInt();
    }
    QVariant value;
    try {
        value = valueFromText(typed, f);
    } catch (const DbException &e) {
        QCOMPARE(QStringLiteral("error: ") + e.message(), exact);
        return;
    }
    QCOMPARE(value.isNull() ? QStringLiteral("NULL") : exactText(value, f.type), exact);
    QCOMPARE(value.metaType(), metaTypeOf(f.type));
    QCOMPARE(editText(value, f.type), shown);
    // What an editor shows reads back to the same value.
    QCOMPARE(exactText(valueFromText(shown, f), f.type), value.isNull() ? QString() : exact);
}

void TestValues::sqlLiterals_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("literal");
    const auto row = [](const char *tag, const DataType &type, const QVariant &value,
                        const QString &literal) { QTest::newRow(tag) << type << value << literal; };
    // clang-format off
    row("null", DataType::Integer, QVariant(), "NULL");
    row("int", DataType::Integer, QVariant(-5), "-5");
    row("bit", DataType::Boolean, QVariant(true), "1");
    row("money", DataType::Currency, QVariant(1.5), "1.5000");
    row("decimal text", DataType::Decimal, QVariant("10.25"), "10.25");
    row("ascii text", DataType::String, QVariant("O'Brien"), "'O''Brien'");
    row("non-Latin text", DataType::String, QVariant(QString::fromUtf8("Жук'")), QString::fromUtf8("N'Жук'''"));
    row("wide text", DataType::WideString, QVariant("a]b"), "N'a]b'");
    row("datetime", DataType::DateTime, QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC)), "'20010203 04:05:06.007'");
    row("bytes", DataType::Bytes, QVariant(QByteArray("\x01\xab", 2)), "0x01ab");
    row("guid", DataType::Guid, QVariant("{00000000-0000-0000-0000-000000000001}"), "N'{00000000-0000-0000-0000-000000000001}'");
    // clang-format on
}

void TestValues::sqlLiterals()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, value);
    QFETCH(QString, literal);
    QCOMPARE(sqlLiteral(value, type), literal);
}

void TestValues::compareRows_data()
{
    QTest::addColumn<DataType>("type");
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<int>("order");
    const auto row = [](const char *tag, const DataType &type, const QVariant &a, const QVariant &b,
                        const int &order) { QTest::newRow(tag) << type << a << b << order; };
    // clang-format off
    row("null first", DataType::Integer, QVariant(), QVariant(-5), -1);
    row("both null", DataType::String, QVariant(), QVariant(), 0);
    row("negative int", DataType::Integer, QVariant(-7), QVariant(3), -1);
    row("smallint", DataType::SmallInt, QVariant(300), QVariant(-300), 1);
    row("bigint", DataType::LargeInt, QVariant(Q_INT64_C(-1) << 40), QVariant(1), -1);
    row("money", DataType::Currency, QVariant(-0.0001), QVariant(0), -1);
    row("float", DataType::Float, QVariant(2.5), QVariant(2.25), 1);
    row("decimal numerically", DataType::Decimal, QVariant("10.5"), QVariant("9.75"), 1);
    row("dates", DataType::DateTime, QVariant("1899-12-31 23:59:59"), QVariant("1900-01-01"), -1);
    row("case ignored", DataType::String, QVariant("apple"), QVariant("APPLE"), 0);
    row("ascii order", DataType::String, QVariant("Apple"), QVariant("banana"), -1);
    row("prefix shorter first", DataType::String, QVariant("ab"), QVariant("abc"), -1);
    row("non-ASCII case", DataType::String, QVariant(QString::fromUtf8("Äpfel")), QVariant(QString::fromUtf8("äpfel")), 0);
    row("wide case", DataType::WideString, QVariant(QString::fromUtf8("Жук")), QVariant(QString::fromUtf8("жуК")), 0);
    row("wide order", DataType::WideString, QVariant("b"), QVariant("A"), 1);
    row("bytes", DataType::Bytes, QVariant(QByteArray("\x01\x02", 2)), QVariant(QByteArray("\x01\x02\x00", 3)), -1);
    // clang-format on
}

void TestValues::compareRows()
{
    QFETCH(DataType, type);
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(int, order);
    FieldInfo f;
    f.type = type;
    RowStore store;
    store.setFields({f});
    store.appendRows(2);
    store.setValue(0, 0, a);
    store.setValue(1, 0, b);
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    QCOMPARE(sign(store.compare(0, 1, 0)), order);
    QCOMPARE(sign(store.compare(1, 0, 0)), -order);
    // The same order as the values themselves give.
    QCOMPARE(sign(compareValues(store.value(0, 0), store.value(1, 0), type)), order);
}

void TestValues::editedTextReplacesOld()
{
    FieldInfo f;
    f.type = DataType::WideString;
    RowStore store;
    store.setFields({f});
    for (int i = 0; i < 3; ++i)
        store.setValue(store.appendRow(), 0, QString("row %1").arg(i));
    store.setValue(1, 0, QString("a much longer replacement"));
    QCOMPARE(store.value(0, 0).toString(), QString("row 0"));
    QCOMPARE(store.value(1, 0).toString(), QString("a much longer replacement"));
    QCOMPARE(store.value(2, 0).toString(), QString("row 2"));
}

void TestValues::packedSizeStaysSmall()
{
    // 10,000 rows of an int and a 10-character varchar: raw 14 bytes a row.
    FieldInfo a, b;
    a.type = DataType::Integer;
    b.type = DataType::String;
    RowStore store;
    store.setFields({a, b});
    store.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        store.appendRow();
        store.putFixed(0, &i);
        store.putVar(1, "abcdefghij", 10);
    }
    QCOMPARE(store.value(9999, 0).toInt(), 9999);
    QVERIFY2(store.bytesUsed() < 10000 * 14 * 3, qPrintable(QString::number(store.bytesUsed())));
}

void TestValues::appendedRowsStartNull_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("one word") << QList<int>{10};
    QTest::newRow("across words") << QList<int>{60, 10, 64, 1, 127};
    QTest::newRow("whole words") << QList<int>{64, 128};
    QTest::newRow("single rows") << QList<int>{1, 1, 63, 1};
}

// Rows appended in steps start null; a value written clears its bit only, and rows appended
// or blocks joined later find no stray bits past the last row.
void TestValues::appendedRowsStartNull()
{
    QFETCH(QList<int>, steps);
    FieldInfo f;
    f.type = DataType::Integer;
    RowStore store;
    store.setFields({f});
    for (int n : steps) {
        const int first = store.appendRows(n);
        QCOMPARE(first + n, store.rowCount());
        for (int r = first; r < store.rowCount(); r += 2)
            store.setValue(r, 0, r);
    }
    RowStore block;
    block.setFields({f});
    block.appendRows(3);
    block.setValue(1, 0, -1);
    const int joined = store.appendStore(std::move(block));
    store.appendRow();
    int first = 0;
    for (int n : steps) {
        for (int r = first; r < first + n; ++r) {
            QCOMPARE(store.isNull(r, 0), (r - first) % 2 == 1);
            if (!store.isNull(r, 0))
                QCOMPARE(store.value(r, 0).toInt(), r);
        }
        first += n;
    }
    QVERIFY(store.isNull(joined, 0));
    QCOMPARE(store.value(joined + 1, 0).toInt(), -1);
    QVERIFY(store.isNull(joined + 2, 0));
    QVERIFY(store.isNull(store.rowCount() - 1, 0));
}

// Rows appended to a store in runs (as a fetch without blocks of its own fills it) go to one
// chunk; its columns of a megabyte and more live in room of their own that grows without
// copying. The values survive every growth, the giving back of room and a move of the store.
void TestValues::largeStoreGrowsAndShrinks()
{
    FieldInfo a, b;
    a.type = DataType::LargeInt;
    b.type = DataType::String;
    RowStore store;
    store.setFields({a, b});
    const int rows = 300000; // 2.4 MB of bigint
    for (int first = 0; first < rows; first += 1000) {
        QCOMPARE(store.appendRows(1000), first);
        for (int r = first; r < first + 1000; ++r) {
            const qint64 v = qint64(r) * 1000003;
            store.putFixedAt(r, 0, &v);
            const QByteArray t = QByteArray::number(r);
            store.putVarAt(r, 1, t.constData(), t.size());
        }
    }
    QCOMPARE(store.chunkCount(), 1);
    const auto check = [&](const RowStore &s) {
        QCOMPARE(s.rowCount(), rows);
        for (int r : {0, 1, 999, 1000, 131071, 131072, rows / 2, rows - 1}) {
            QCOMPARE(s.value(r, 0).toLongLong(), qint64(r) * 1000003);
            QCOMPARE(s.text(r, 1), QString::number(r));
        }
    };
    check(store);
    store.squeeze();
    check(store);
    QVERIFY(store.bytesUsed() < qint64(rows) * (8 + 8 + 4 + 6) * 11 / 10);
    RowStore moved = std::move(store);
    check(moved);

    // Room reserved far ahead and given back when only a little of it was used.
    RowStore small;
    small.setFields({b});
    small.appendRow();
    {
        RowStore::ColumnWriter kept(small, 0, 0);
        kept.reserveVar(4 << 20);
        kept.putVar(0, "kept", 4);
    }
    small.squeeze();
    QCOMPARE(small.text(0, 0), QString("kept"));
    QVERIFY(small.bytesUsed() < 4096);
}

void TestValues::blocksJoinWithoutCopying_data()
{
    QTest::addColumn<QList<int>>("blocks");
    QTest::newRow("even blocks, short last") << QList<int>{512, 512, 512, 100};
    QTest::newRow("uneven blocks") << QList<int>{100, 300, 7, 512, 64};
    QTest::newRow("single rows") << QList<int>{1, 1, 1, 1};
    QTest::newRow("one block") << QList<int>{2000};
    QTest::newRow("even then uneven") << QList<int>{64, 64, 64, 3, 64};
}

// Blocks of a fetch join a store as chunks of their own; every row is found again whether
// the chunks hold as many rows each (found by division) or not (found by halves), rows
// appended later and values edited in any chunk stay where they belong, and rows of
// different chunks compare as rows of one.
void TestValues::blocksJoinWithoutCopying()
{
    QFETCH(QList<int>, blocks);
    FieldInfo a, b;
    a.type = DataType::Integer;
    b.type = DataType::String;
    RowStore store;
    store.setFields({a, b});
    RowStore block;
    block.setFields({a, b});
    int next = 0;
    for (int n : blocks) {
        block.clear();
        const int first = block.appendRows(n);
        for (int r = first; r < first + n; ++r, ++next) {
            if (next % 7 == 3)
                continue; // both null
            const qint32 v = next * 3;
            block.putFixedAt(r, 0, &v);
            const QByteArray t = "v" + QByteArray::number(next);
            block.putVarAt(r, 1, t.constData(), t.size());
        }
        const int at = store.appendStore(std::move(block));
        QCOMPARE(at, next - n);
        QCOMPARE(block.rowCount(), 0);
        QCOMPARE(block.columnCount(), 2);
    }
    QCOMPARE(store.rowCount(), next);
    QCOMPARE(store.chunkCount(), blocks.size());
    const auto expect = [&](int r) {
        if (r % 7 == 3) {
            QVERIFY(store.isNull(r, 0));
            QVERIFY(store.isNull(r, 1));
            return;
        }
        QCOMPARE(store.value(r, 0).toInt(), r * 3);
        QCOMPARE(store.text(r, 1), QString("v%1").arg(r));
    };
    for (int r = 0; r < next; ++r)
        expect(r);

    // A row appended afterwards goes to the last chunk; edits reach rows of every chunk.
    const int added = store.appendRow();
    QCOMPARE(added, next);
    QCOMPARE(store.chunkCount(), blocks.size());
    store.setValue(added, 1, QString("added"));
    QVERIFY(store.isNull(added, 0));
    for (int r : {0, next / 2, next - 1}) {
        store.setValue(r, 1, QString("a longer edited value %1").arg(r));
        store.setValue(r, 0, -r);
    }
    for (int r = 0; r < next; ++r) {
        if (r == 0 || r == next / 2 || r == next - 1) {
            QCOMPARE(store.text(r, 1), QString("a longer edited value %1").arg(r));
            QCOMPARE(store.value(r, 0).toInt(), -r);
        } else {
            expect(r);
        }
    }
    QCOMPARE(store.text(added, 1), QString("added"));
    if (next > 20) {
        // A row near the end, neither null nor edited, against one near the start.
        int late = next - 2;
        while (late % 7 == 3 || late == next / 2)
            --late;
        QVERIFY(store.compare(1, late, 0) < 0);
        QVERIFY(store.compare(late, 1, 0) > 0);
        QCOMPARE(store.compare(late, late, 1), 0);
        QCOMPARE(store.compare(3, 11, 0), -1); // a null first
        QVERIFY(store.compare(12, 11, 1) > 0); // "v12" after "v11"
    }
    store.clear();
    QCOMPARE(store.rowCount(), 0);
    QCOMPARE(store.appendRow(), 0);
    QVERIFY(store.isNull(0, 1));
}

// Blocks that take their arrays from one chunk room: values as written, the room given back
// past each block's text so the slabs stay near the size of the values, and rows that are
// edited or appended after the blocks joined a store move to room of their own, the room
// living on while any chunk lent from it does.
void TestValues::lentRoomHoldsBlocks()
{
    FieldInfo a, b;
    a.type = DataType::LargeInt;
    b.type = DataType::String;
    auto room = std::make_shared<ChunkRoom>();
    std::weak_ptr<ChunkRoom> watch = room;
    RowStore store;
    store.setFields({a, b});
    const int blocks = 40, rows = 500;
    qint64 textBytes = 0;
    {
        RowStore block;
        for (int k = 0; k < blocks; ++k) {
            block.setFields({a, b});
            block.setChunkRoom(room);
            const int first = block.appendRows(rows);
            RowStore::ColumnWriter numbers(block, 0, first);
            numbers.putFixedRun<qint64>(rows, [k](int r, qint64 &v) {
                const int n = k * rows + r;
                v = qint64(n) * 7;
                return n % 11 != 0;
            });
            RowStore::ColumnWriter texts(block, 1, first);
            QVERIFY(texts.lendsVar());
            texts.reserveVar(rows * 100); // room for the longest values
            for (int r = 0; r < rows; ++r) {
                const int n = k * rows + r;
                if (n % 11 == 0)
                    continue;
                const QByteArray t = QByteArray::number(n);
                texts.putVar(r, t.constData(), t.size());
                textBytes += t.size();
            }
            texts.giveBackVar();
            store.appendStore(std::move(block));
        }
    }
    room.reset();
    QVERIFY(!watch.expired()); // the store's chunks hold it
    QCOMPARE(store.rowCount(), blocks * rows);
    const qint64 payload = textBytes + qint64(blocks) * rows * 8;
    // Without the text reserved and not used given back, it would be held: 100 bytes a row.
    QVERIFY2(qint64(watch.lock()->heldBytes()) < payload * 2,
             qPrintable(QString("%1 bytes held for %2").arg(watch.lock()->heldBytes()).arg(payload)));

    const auto expect = [&](int n) {
        if (n % 11 == 0) {
            QVERIFY(store.isNull(n, 0));
            QVERIFY(store.isNull(n, 1));
        } else {
            QCOMPARE(store.value(n, 0).toLongLong(), qint64(n) * 7);
            QCOMPARE(store.text(n, 1), QString::number(n));
        }
    };
    for (int n = 0; n < blocks * rows; ++n)
        expect(n);
    // Edits grow lent arrays into room of their own; their neighbours keep their values.
    for (int n : {0, 1, rows - 1, rows, blocks * rows - 1}) {
        store.setValue(n, 1, QString("edited %1 with a longer text").arg(n));
        store.setValue(n, 0, -n);
    }
    const int added = store.appendRow();
    store.setValue(added, 1, QString("added"));
    for (int n = 0; n < blocks * rows; ++n) {
        if (n == 0 || n == 1 || n == rows - 1 || n == rows || n == blocks * rows - 1) {
            QCOMPARE(store.text(n, 1), QString("edited %1 with a longer text").arg(n));
            QCOMPARE(store.value(n, 0).toLongLong(), qint64(-n));
        } else {
            expect(n);
        }
    }
    QCOMPARE(store.text(added, 1), QString("added"));
    store.clear();
    QVERIFY(watch.expired());
}

// The slabs of a room that has gone serve the next room (the same memory, the last given
// first), and no more than the kept amount is held for later.
void TestValues::spareSlabsServeTheNextRoom()
{
    ChunkRoom::releaseSpare(); // what earlier tests left
    QCOMPARE(ChunkRoom::spareBytes(), size_t(0));
    char *first = nullptr;
    {
        ChunkRoom room;
        first = static_cast<char *>(room.take(1000));
        std::memset(first, 'x', 1000);
        room.take(200000); // a second slab
    }
    // The slabs of 64 KB and 256 KB (the piece of 200,000 bytes rounded up to a usual size).
    QCOMPARE(ChunkRoom::spareBytes(), size_t(64 + 256) << 10);
    {
        ChunkRoom room;
        char *again = static_cast<char *>(room.take(1000));
        QCOMPARE(again, first);
        std::memset(again, 'y', 1000); // writable as ever
        QCOMPARE(again[999], 'y');
    }

    // A piece larger than the largest slab has a slab made to measure, not kept.
    ChunkRoom::releaseSpare();
    {
        ChunkRoom room;
        room.take((size_t(32) << 20) + 1);
    }
    QCOMPARE(ChunkRoom::spareBytes(), size_t(0));

    // Rooms of more than is kept in all: the rest goes back to the system.
    {
        std::vector<std::unique_ptr<ChunkRoom>> rooms;
        for (int i = 0; i < 5; ++i) {
            rooms.push_back(std::make_unique<ChunkRoom>());
            rooms.back()->take(ChunkRoom::SpareBytesKept / 3);
        }
    }
    QVERIFY(ChunkRoom::spareBytes() <= ChunkRoom::SpareBytesKept);
    QVERIFY(ChunkRoom::spareBytes() >= ChunkRoom::SpareBytesKept / 3);
}

void TestValues::textInRowOrder_data()
{
    QTest::addColumn<QString>("pattern"); // a row a letter: v a value, e an empty value, n a null
    QTest::newRow("values only") << "vvvvv";
    QTest::newRow("nulls first") << "nnvvv";
    QTest::newRow("nulls last") << "vvvnn";
    QTest::newRow("all null") << "nnnn";
    QTest::newRow("mixed with empties") << "venvnevn";
}

// A column writer leaves text row after row; rows it leaves out are null and take no room.
// Each value reads back, before and after rows are appended and written in order (the
// order kept), and after a row before the last is edited (the chunk then lists its values).
void TestValues::textInRowOrder()
{
    QFETCH(QString, pattern);
    FieldInfo f;
    f.type = DataType::WideString;
    RowStore store;
    store.setFields({f});
    QStringList expected;
    const int first = store.appendRows(int(pattern.size()));
    {
        RowStore::ColumnWriter column(store, 0, first);
        for (int r = 0; r < pattern.size(); ++r) {
            const QString v = pattern[r] == u'v' ? QString("value %1").arg(r) : QString();
            expected << (pattern[r] == u'n' ? QString() : v);
            if (pattern[r] != u'n')
                column.putVar(r, reinterpret_cast<const char *>(v.constData()), v.size() * 2);
        }
    }
    const auto check = [&] {
        QCOMPARE(store.rowCount(), int(expected.size()));
        for (int r = 0; r < expected.size(); ++r) {
            const bool null = r < pattern.size() && pattern[r] == u'n';
            QCOMPARE(store.isNull(r, 0), null);
            QCOMPARE(store.text(r, 0), expected[r]);
        }
    };
    check();
    for (const QString &v : {QString("appended"), QString(), QString("appended again")}) {
        store.setValue(store.appendRow(), 0, v);
        expected << v;
    }
    check();
    store.setValue(0, 0, QString("the first row, edited"));
    expected[0] = "the first row, edited";
    pattern[0] = u'v';
    check();
}

void TestValues::packedDatesMatchQDate_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::newRow("earliest datetime") << QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("before 1900") << QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 997), Qt::UTC);
    QTest::newRow("1900") << QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("1900 no leap day") << QDateTime(QDate(1900, 3, 1), QTime(0, 0, 1), Qt::UTC);
    QTest::newRow("2000 leap day") << QDateTime(QDate(2000, 2, 29), QTime(8, 30, 0, 3), Qt::UTC);
    QTest::newRow("end of a year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("smalldatetime end") << QDateTime(QDate(2079, 6, 6), QTime(23, 59), Qt::UTC);
    QTest::newRow("latest datetime") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997), Qt::UTC);
    QTest::newRow("year one") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// The fetch loop packs dates without QDate; a value packed there reads back as the same
// date and time, and orders as QDate's day count does.
void TestValues::packedDatesMatchQDate()
{
    QFETCH(QDateTime, when);
    const QDate d = when.date();
    const QTime t = when.time();
    const qint64 packed =
        RowStore::packDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    QCOMPARE(packed, d.toJulianDay() * 86400000 + t.msecsSinceStartOfDay());
    FieldInfo f;
    f.type = DataType::DateTime;
    RowStore store;
    store.setFields({f});
    store.appendRow();
    store.putFixed(0, &packed);
    QCOMPARE(store.value(0, 0).toDateTime(), when);
}

BRONTAL_TEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
