// The sample server's answers to the administration windows of logins, users, roles and permissions.

#include "standin/sample/SampleRules.h"

namespace Standin::SampleRules
{

RuleSet securityRules(const CatalogPtr &catalog)
{
    Q_UNUSED(catalog);
    return RuleSet();
}

} // namespace Standin::SampleRules
