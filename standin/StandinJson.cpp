#include "StandinScenario.h"

namespace Standin
{

bool Scenario::fromJson(const QByteArray &, Scenario *, QString *error, const QString &)
{
    if (error)
        *error = QStringLiteral("JSON scenarios are not read yet");
    return false;
}

bool Scenario::fromJsonFile(const QString &, Scenario *, QString *error)
{
    if (error)
        *error = QStringLiteral("JSON scenarios are not read yet");
    return false;
}

} // namespace Standin
