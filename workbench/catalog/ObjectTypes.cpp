#include "workbench/catalog/ObjectTypes.h"

#include <array>
#include <utility>

namespace
{

// Searched in this order; the first match wins.
constexpr std::array<std::pair<const char *, const char *>, 18> TypeCodes{{
    {"C", "CHECK constraint"},
    {"D", "Default or DEFAULT constraint"},
    {"F", "FOREIGN KEY constraint"},
    {"L", "Log"},
    {"FN", "Scalar function"},
    {"IF", "Inlined table-function"},
    {"P", "Stored procedure"},
    {"K", "PRIMARY KEY constraint"},
    // sysobjects spells a primary key "PK"; "K" is kept for what older callers pass.
    {"PK", "PRIMARY KEY constraint"},
    {"RF", "Replication filter stored procedure"},
    {"S", "System table"},
    {"TF", "Table function"},
    {"TR", "Trigger"},
    {"U", "User table"},
    {"UQ", "UNIQUE constraint"},
    {"V", "View"},
    {"X", "Extended stored procedure"},
    {"R", "Rule"},
}};

} // namespace

QString XTypeToDescription(const QString &XType)
{
    const QString code = XType.trimmed();
    for (const auto &[key, description] : TypeCodes) {
        if (code == QLatin1String(key))
            return QString::fromLatin1(description);
    }
    return QStringLiteral("N/A");
}
