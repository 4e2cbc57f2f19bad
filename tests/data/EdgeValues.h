#pragma once

#include "standin/StandinTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// Values of every SQL Server 2000 type at the edges of what the type holds, as the stand-in
// server sends them and as the program must keep them: the exact text of the stored value
// (none for NULL). One table for every test that follows a value from the server to a file,
// an editor or back.
struct EdgeValue {
    const char *tag;
    Standin::Column column; // its name is left to the test
    QVariant sent;          // as the stand-in takes it; a null QVariant is NULL
    std::optional<QString> exact;
};

inline QList<EdgeValue> edgeValues()
{
    using Standin::Column;
    using Standin::SqlType;
    const auto column = [](SqlType type, int size = 0) { return Column(QString(), type, size); };
    const auto decimal = [](int precision, int scale, SqlType type = SqlType::Decimal) {
        return Column::decimal(QString(), precision, scale, type);
    };
    const QVariant null;
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // clang-format off
    return {
        {"bit 1", column(SqlType::Bit), true, "True"},
        {"bit 0", column(SqlType::Bit), false, "False"},
        {"bit null", column(SqlType::Bit), null, std::nullopt},
        {"tinyint 255", column(SqlType::TinyInt), 255, "255"},
        {"smallint smallest", column(SqlType::SmallInt), -32768, "-32768"},
        {"int smallest", column(SqlType::Int), qint64(-2147483648LL), "-2147483648"},
        {"int largest", column(SqlType::Int), 2147483647, "2147483647"},
        {"int null", column(SqlType::Int), null, std::nullopt},
        {"bigint smallest", column(SqlType::BigInt), QString("-9223372036854775808"), "-9223372036854775808"},
        {"bigint largest", column(SqlType::BigInt), QString("9223372036854775807"), "9223372036854775807"},
        {"decimal(38,10) wide", decimal(38, 10), QString("123456789012345678.0123456789"), "123456789012345678.0123456789"},
        {"decimal(38,10) largest", decimal(38, 10), QString("-9999999999999999999999999999.9999999999"), "-9999999999999999999999999999.9999999999"},
        {"decimal(38,10) tiny", decimal(38, 10), QString("-0.0000000001"), "-0.0000000001"},
        {"decimal null", decimal(38, 10), null, std::nullopt},
        {"numeric(9,2)", decimal(9, 2, SqlType::Numeric), QString("1234567.50"), "1234567.50"},
        {"money smallest", column(SqlType::Money), QString("-922337203685477.5808"), "-922337203685477.5808"},
        {"money four places", column(SqlType::Money), QString("1234567890123.4567"), "1234567890123.4567"},
        {"money null", column(SqlType::Money), null, std::nullopt},
        {"smallmoney largest", column(SqlType::SmallMoney), QString("214748.3647"), "214748.3647"},
        {"real 2^24", column(SqlType::Real), 16777216.0, "16777216"},
        {"real 1e-5", column(SqlType::Real), double(1e-5f), "1E-05"},
        {"real largest", column(SqlType::Real), double(3.4028235e38f), "3.4028235E+38"},
        {"real subnormal", column(SqlType::Real), double(1.4e-45f), "1E-45"},
        {"float 0.1 + 0.2", column(SqlType::Float), 0.30000000000000004, "0.30000000000000004"},
        {"float largest", column(SqlType::Float), 1.7976931348623157e308, "1.7976931348623157E+308"},
        {"float smallest normal", column(SqlType::Float), -2.2250738585072014e-308, "-2.2250738585072014E-308"},
        {"float subnormal", column(SqlType::Float), 4.9406564584124654e-324, "5E-324"},
        {"float null", column(SqlType::Float), null, std::nullopt},
        {"datetime first day", column(SqlType::DateTime), QString("1753-01-01 00:00:00.000"), "1753-01-01 00:00:00.000"},
        {"datetime last moment", column(SqlType::DateTime), QString("9999-12-31 23:59:59.997"), "9999-12-31 23:59:59.997"},
        {"datetime 1905", column(SqlType::DateTime), QString("1905-06-07 00:00:00.000"), "1905-06-07 00:00:00.000"},
        {"datetime 2005", column(SqlType::DateTime), QString("2005-06-07 13:14:15.123"), "2005-06-07 13:14:15.123"},
        {"datetime null", column(SqlType::DateTime), null, std::nullopt},
        {"smalldatetime last", column(SqlType::SmallDateTime), QString("2079-06-06 23:59:00"), "2079-06-06 23:59:00.000"},
        {"char padded", column(SqlType::Char, 8), QString("  lead"), "  lead  "},
        {"varchar empty", column(SqlType::VarChar, 20), QString(""), ""},
        {"varchar lead", column(SqlType::VarChar, 20), QString("  lead"), "  lead"},
        {"varchar trail line break", column(SqlType::VarChar, 20), QString("trail\n"), "trail\n"},
        {"varchar CR LF", column(SqlType::VarChar, 20), QString("a\r\nb"), "a\r\nb"},
        {"varchar quotes", column(SqlType::VarChar, 20), QString("O'Neil \"q\""), "O'Neil \"q\""},
        {"varchar bracket", column(SqlType::VarChar, 20), QString("x]y"), "x]y"},
        {"varchar separators", column(SqlType::VarChar, 20), QString("a,b;c|d\te"), "a,b;c|d\te"},
        {"varchar like a workbook escape", column(SqlType::VarChar, 20), QString("a_x0041_b"), "a_x0041_b"},
        {"varchar accents", column(SqlType::VarChar, 20), text("Grüße"), text("Grüße")},
        {"varchar null", column(SqlType::VarChar, 20), null, std::nullopt},
        {"nchar padded", column(SqlType::NChar, 5), text("日本"), text("日本   ")},
        {"nvarchar non-ASCII", column(SqlType::NVarChar, 40), text("日本語 Ωμέγα <&>"), text("日本語 Ωμέγα <&>")},
        {"nvarchar blanks and lines", column(SqlType::NVarChar, 40), text(" x \r\n y\n"), text(" x \r\n y\n")},
        {"nvarchar empty", column(SqlType::NVarChar, 40), QString(""), ""},
        {"text", column(SqlType::Text), QString("long 'text'"), "long 'text'"},
        {"ntext", column(SqlType::NText), text("Ωμέγα\r\n"), text("Ωμέγα\r\n")},
        {"ntext null", column(SqlType::NText), null, std::nullopt},
        {"binary padded", column(SqlType::Binary, 4), QString("0x00ff10"), "0x00ff1000"},
        {"varbinary empty", column(SqlType::VarBinary, 10), QString("0x"), "0x"},
        {"varbinary", column(SqlType::VarBinary, 10), QString("0x00ff10"), "0x00ff10"},
        {"varbinary null", column(SqlType::VarBinary, 10), null, std::nullopt},
        {"image", column(SqlType::Image), QString("0x0102"), "0x0102"},
        {"uniqueidentifier", column(SqlType::UniqueIdentifier), QString("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"uniqueidentifier null", column(SqlType::UniqueIdentifier), null, std::nullopt},
    };
    // clang-format on
}
