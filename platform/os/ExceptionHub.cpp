#include "platform/os/ExceptionHub.h"

#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

namespace {

struct Installed {
    TExceptionHandlerToken token;
    TExceptionHandler handler;
};

std::vector<Installed>& stack() {
    static std::vector<Installed> handlers;
    return handlers;
}

TExceptionHandlerToken nextToken = 0;

// Runs the handler at `index` (counted from the bottom); below index 0 is the base handler.
void runFrom(long index, QObject* sender, const std::exception_ptr& error) {
    if (index < 0) {
        ShowException(error);
        return;
    }
    // A copy: the handler may remove itself (or others) while it runs.
    const TExceptionHandler handler = stack()[size_t(index)].handler;
    const TExceptionHandlerToken token = stack()[size_t(index)].token;
    const std::function<void()> passOn = [index, token, sender, &error] {
        // The handler below this one as the stack stands now (this one may have removed itself).
        long position = -1;
        for (long i = 0; i < long(stack().size()); ++i)
            if (stack()[size_t(i)].token == token)
                position = i;
        const long below = position >= 0 ? position - 1 : std::min<long>(index, long(stack().size())) - 1;
        runFrom(below, sender, error);
    };
    handler(sender, error, passOn);
}

QString demangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(type.name());
    std::free(name);
    return text;
}

} // namespace

TExceptionHandlerToken InstallExceptionHandler(TExceptionHandler handler) {
    const TExceptionHandlerToken token = ++nextToken;
    stack().push_back(Installed{token, std::move(handler)});
    return token;
}

void RemoveExceptionHandler(TExceptionHandlerToken token) {
    auto& handlers = stack();
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        if (it->token == token) {
            handlers.erase(it);
            return;
        }
}

bool IsCurrentExceptionHandler(TExceptionHandlerToken token) {
    return !stack().empty() && stack().back().token == token;
}

void HandleException(QObject* sender, std::exception_ptr error) {
    if (!error)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The event belongs to the GUI thread; the sender may be gone by then, so only keep it
        // when it lives on the GUI thread's side too.
        QMetaObject::invokeMethod(
            app, [error] { HandleException(nullptr, error); }, Qt::QueuedConnection);
        return;
    }
    try {
        runFrom(long(stack().size()) - 1, sender, error);
    } catch (...) {
        try {
            ShowException(std::current_exception());
        } catch (...) {
            // The dialog itself failed: nothing is left to tell the user with.
        }
    }
}

QString ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception.");
    }
}

QString ExceptionClassName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.ClassName();
    } catch (const std::exception& e) {
        return demangledName(typeid(e));
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangledName(*type) : QStringLiteral("unknown");
    }
}

void ShowException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    MessageDlg(ExceptionMessage(error), mtError, Buttons({mbOK}));
}

bool GuardedCall(const std::function<void()>& body, QObject* sender) {
    try {
        body();
        return true;
    } catch (...) {
        HandleException(sender, std::current_exception());
        return false;
    }
}
