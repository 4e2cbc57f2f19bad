#include "workbench/shell/AppException.h"

#include <QDebug>

namespace
{
AppExceptionHandler &handlerSlot()
{
    static AppExceptionHandler handler;
    return handler;
}
} // namespace

AppExceptionHandler setAppExceptionHandler(AppExceptionHandler handler)
{
    AppExceptionHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

void reportAppException(QObject *sender, std::exception_ptr failure)
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            if (handlerSlot())
                handlerSlot()(sender, e);
            else
                qWarning("Unhandled exception: %s", e.what());
        } catch (...) {
            const std::runtime_error unknown("Unknown error");
            if (handlerSlot())
                handlerSlot()(sender, unknown);
            else
                qWarning("Unhandled exception of unknown type");
        }
    } catch (...) {
        // The handler itself failed; nothing is left to report it to.
        qWarning("The exception handler failed");
    }
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportAppException(receiver, std::current_exception());
        return false;
    }
}
