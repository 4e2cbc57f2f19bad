// The sample server's answers to the administration windows of databases, backups and database files.

#include "standin/sample/SampleRules.h"

namespace Standin::SampleRules
{

RuleSet databaseRules(const CatalogPtr &catalog)
{
    Q_UNUSED(catalog);
    return RuleSet();
}

} // namespace Standin::SampleRules
