// The sample server's answers to the administration windows of space usage and server information.

#include "standin/sample/SampleRules.h"

namespace Standin::SampleRules
{

RuleSet storageRules(const CatalogPtr &catalog)
{
    Q_UNUSED(catalog);
    return RuleSet();
}

} // namespace Standin::SampleRules
