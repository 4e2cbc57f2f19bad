#include "admin/monitor/MonitorShow.h"

#include "workbench/shell/ToolWindow.h"

#include <exception>

void showAfterReading(TToolWindow *form, const std::function<void()> &reading)
{
    std::exception_ptr failure;
    try {
        reading();
    } catch (...) {
        failure = std::current_exception();
    }
    form->ShowTool();
    if (failure)
        std::rethrow_exception(failure);
}
