#include "workbench/shell/WorkbenchHost.h"

#include <QWidget>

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

void centerOnMainWindow(QWidget *window)
{
    if (g_host)
        window->move(g_host->mainWidget()->frameGeometry().center() - window->rect().center());
}
