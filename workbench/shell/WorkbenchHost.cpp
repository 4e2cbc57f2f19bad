#include "workbench/shell/WorkbenchHost.h"

#include <QScreen>
#include <QStyle>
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

int widestOnScreen(const QWidget *window)
{
    const QWidget *placed = window->parentWidget() ? window->parentWidget() : window;
    const QScreen *screen = placed->screen();
    return (screen ? screen->availableGeometry().width() : 1024) * 9 / 10;
}

void centerOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768)));
}
