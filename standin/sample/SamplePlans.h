#pragma once

// Estimated plans of the sample server. Each connection keeps its own SET SHOWPLAN_ALL state,
// as the server does: while it is on, a known statement (or a batch of known statements) is
// answered with its plan rows, one result set per statement, and is not run. A known statement
// that arrives while SHOWPLAN_ALL is off is answered with an error that says it would have
// been run, so that a test sending it without the SET fails.

#include "standin/StandinScenario.h"

namespace Standin
{

// One statement's plan: the 18 SHOWPLAN_ALL columns of each row, in order (an invalid
// QVariant is NULL).
struct SamplePlan {
    QString database;
    QString statement;
    QList<QVariantList> rows;
};

class SamplePlans
{
public:
    // The plans that ship with the sample (plans.json, compiled in).
    static const QList<SamplePlan> &builtIn();
    // The SHOWPLAN_ALL columns as SQL Server 2000 describes them.
    static Columns columns();
    // The SET SHOWPLAN_ALL ON/OFF rule and the rule that answers the known statements, sharing
    // one per-connection state.
    static RuleSet rules(const QList<SamplePlan> &plans = builtIn());
};

} // namespace Standin
