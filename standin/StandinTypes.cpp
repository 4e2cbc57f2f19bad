#include "standin/StandinTypes.h"

#include <array>

namespace Standin
{

namespace
{
struct TypeName {
    SqlType type;
    const char *name;
};
constexpr std::array<TypeName, 24> typeNames{{
    {SqlType::TinyInt, "tinyint"},
    {SqlType::SmallInt, "smallint"},
    {SqlType::Int, "int"},
    {SqlType::BigInt, "bigint"},
    {SqlType::Bit, "bit"},
    {SqlType::Real, "real"},
    {SqlType::Float, "float"},
    {SqlType::Money, "money"},
    {SqlType::SmallMoney, "smallmoney"},
    {SqlType::Decimal, "decimal"},
    {SqlType::Numeric, "numeric"},
    {SqlType::DateTime, "datetime"},
    {SqlType::SmallDateTime, "smalldatetime"},
    {SqlType::Char, "char"},
    {SqlType::VarChar, "varchar"},
    {SqlType::NChar, "nchar"},
    {SqlType::NVarChar, "nvarchar"},
    {SqlType::Text, "text"},
    {SqlType::NText, "ntext"},
    {SqlType::Image, "image"},
    {SqlType::Binary, "binary"},
    {SqlType::VarBinary, "varbinary"},
    {SqlType::UniqueIdentifier, "uniqueidentifier"},
    {SqlType::Timestamp, "timestamp"},
}};
} // namespace

QString sqlTypeName(SqlType type)
{
    for (const auto &t : typeNames) {
        if (t.type == type)
            return QString::fromLatin1(t.name);
    }
    return {};
}

bool sqlTypeFromName(const QString &name, SqlType *type)
{
    const QString n = name.trimmed().toLower();
    for (const auto &t : typeNames) {
        if (n == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

} // namespace Standin
