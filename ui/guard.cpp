#include "ui/guard.h"

#include "store/apperror.h"
#include "ui/prompts.h"

#include <exception>

namespace
{

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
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
    prompts.message(parent, errorText(error));
    return false;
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
    if (m_prompts) m_prompts->message(nullptr, errorText(error));
    return true;
}
