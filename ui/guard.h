#pragma once

#include <QApplication>
#include <QObject>
#include <QWidget>
#include <functional>
#include <type_traits>

class Prompts;
class QWidget;

// The general error report: an error ends the handler it arose in, its text is shown in a plain
// message and the program goes on. Every entry from Qt into our code runs through this.
// Returns false when the handler ended with an error.
bool runGuarded(Prompts &prompts, QWidget *parent, const std::function<void()> &handler);

// What runs when a handler ended because another copy of the program restored the ledger: the
// program's log-out, queued so that it runs after the handler and its message.
void setLedgerReplacedHandler(std::function<void()> handler);

// The last line of defence for event handlers that are not wrapped themselves: no exception may
// cross into Qt's event loop.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    Prompts *m_prompts = nullptr;
};

namespace guard_detail
{
// Calls the handler with the signal's arguments when it takes them, else without. A function of its
// own, so that the choice waits for the arguments' types in every compiler (clang decides a nested
// lambda's call too early).
template <class Handler, class... Args> void invokeHandler(const Handler &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<const Handler &, Args...>)
        handler(args...);
    else
        handler();
}
} // namespace guard_detail

// Connects a signal to a handler that runs inside the general error report; the handler may take
// the signal's arguments or none. The connection ends with context; an error message appears over
// context's window.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, QWidget *context,
                                       Prompts &prompts, Handler handler)
{
    return QObject::connect(sender, signal, context, [context, &prompts, handler](auto &&...args) {
        runGuarded(prompts, context->window(),
                   [&] { guard_detail::invokeHandler(handler, std::forward<decltype(args)>(args)...); });
    });
}
