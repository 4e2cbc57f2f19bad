// The sample server's answers to the administration windows of connections, locks, cached objects and error
// logs.

#include "standin/sample/SampleRules.h"

namespace Standin::SampleRules
{

RuleSet monitorRules(const CatalogPtr &catalog)
{
    Q_UNUSED(catalog);
    return RuleSet();
}

} // namespace Standin::SampleRules
