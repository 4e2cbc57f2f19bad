#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <type_traits>

// Where failures that no handler catches end: the application's exception handler. Slots are
// connected through guard(), which catches what they throw and reports it here;
// TApplication::notify is the last net for event handlers.

using AppExceptionHandler = std::function<void(QObject *sender, const std::exception &e)>;

// Installs the handler (the main window installs its own at creation); returns the previous one.
AppExceptionHandler setAppExceptionHandler(AppExceptionHandler handler);

// Hands the exception in flight (or the given one) to the handler. Never throws.
void reportAppException(QObject *sender, std::exception_ptr failure);

// Wraps a callable so that whatever it throws reaches the application's handler. The
// wrapper takes a signal's arguments and passes them on when the callable accepts them.
template <typename F> auto guard(F f, QObject *sender = nullptr)
{
    return [f = std::move(f), sender](auto &&...args) mutable {
        try {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                std::invoke(f, std::forward<decltype(args)>(args)...);
            else
                std::invoke(f);
        } catch (...) {
            reportAppException(sender, std::current_exception());
        }
    };
}

// Connects a signal to a member of the receiver through guard().
template <typename Sender, typename Signal, typename Receiver, typename Method>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver, Method method)
{
    return QObject::connect(sender, signal, receiver,
                            guard([receiver, method] { (receiver->*method)(); }, sender));
}

// The application object: an exception escaping an event handler is reported, and the
// program goes on.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};
