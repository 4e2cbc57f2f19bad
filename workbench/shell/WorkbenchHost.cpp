#include "workbench/shell/WorkbenchHost.h"

namespace
{
WorkbenchHost *g_host = nullptr;
}

WorkbenchHost *Workbench()
{
    return g_host;
}

void SetWorkbench(WorkbenchHost *host)
{
    g_host = host;
}
