/*
 * Turns an exception that escapes a handler into a message shown through Prompts, and the program
 * goes on. runGuarded wraps single handlers, and GuardedApplication::notify catches whatever
 * reaches Qt's event dispatch. errorText maps each kind of exception to its text. For
 * LedgerReplacedError it first calls the handler registered by setLedgerReplacedHandler.
 */
#include "ui/guard.h"

#include "base/apperror.h"
#include "ui/prompts.h"

#include <exception>

namespace
{

std::function<void()> &ledgerReplacedHandler()
{
    // As a function-local static, the handler exists before its first use, whatever order statics
    // are initialized in.
    static std::function<void()> handler;
    return handler;
}

QString errorText(std::exception_ptr error)
{
    try {
        // Rethrowing lets the stored exception be matched against the catch clauses in order, and
        // the first clause that matches gives the text.
        std::rethrow_exception(error);
    } catch (const LedgerReplacedError &e) {
        // The log-out follows; the message is told once however many handlers ran into it.
        if (ledgerReplacedHandler()) ledgerReplacedHandler()();
        return e.message();
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("内存不足。");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("发生了未知错误。");
    }
}

} // namespace

bool runGuarded(Prompts &prompts, QWidget *parent, const std::function<void()> &handler)
{
    std::exception_ptr error;
    try {
        handler();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // Shown outside the catch block: the message box runs an event loop of its own.
    const QString text = errorText(error);
    // An empty text shows no message, but the result is still false.
    if (!text.isEmpty()) prompts.message(parent, text);
    return false;
}

void setLedgerReplacedHandler(std::function<void()> handler)
{
    ledgerReplacedHandler() = std::move(handler);
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    std::exception_ptr error;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        error = std::current_exception();
    }
    const QString text = errorText(error);
    if (m_prompts && !text.isEmpty()) m_prompts->message(nullptr, text);
    // The event counts as handled after an error. No message appears until setPrompts has supplied
    // a Prompts.
    return true;
}
