// The application's exception event: the one place where failures that no handler caught end
// up. Every entry point from Qt feeds it: TcvApplication::notify for events, GuardedCall /
// Guarded for slots, timers and threads. Handlers are installed on a stack; the newest one
// gets each exception first and may pass it on to the one it covers. Below them all lies the
// base handler, which is silent for EAbort and shows every other failure in an error dialog
// through the dialog service, so an action that failed never looks as if it succeeded.
#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

/// A handler of the exception event. `sender` is the object the failing event or slot belonged
/// to (may be null); `passOn` hands the exception to the handler below this one.
using TExceptionHandler = std::function<void(QObject* sender, const std::exception_ptr& error,
                                             const std::function<void()>& passOn)>;

/// Identifies one installed handler; 0 is never a valid token.
using TExceptionHandlerToken = quint64;

/// Installs a handler on top of the stack and returns its token. GUI thread only.
TExceptionHandlerToken InstallExceptionHandler(TExceptionHandler handler);

/// Hands an installed handler back: the handlers it covered are in charge again. A token that
/// is not installed (already removed) is ignored. GUI thread only.
void RemoveExceptionHandler(TExceptionHandlerToken token);

/// True when the handler of `token` is the newest installed one.
bool IsCurrentExceptionHandler(TExceptionHandlerToken token);

/// Feeds an exception to the event: the newest handler, or the base handler when none is
/// installed. Called on another thread, the exception is delivered on the GUI thread. Never
/// throws: a handler that fails has its own failure shown by the base handler.
void HandleException(QObject* sender, std::exception_ptr error);

/// The base handler: nothing for EAbort, else an error message dialog with ExceptionMessage().
void ShowException(const std::exception_ptr& error);

/// The text shown for an exception: Message() of our exceptions, what() of standard ones,
/// "Unknown exception." for anything else.
QString ExceptionMessage(const std::exception_ptr& error);

/// The stable class name of an exception ("EConvertError", "std::runtime_error", ...).
QString ExceptionClassName(const std::exception_ptr& error);

/// Runs `body`; an exception it lets out goes to HandleException instead of further up.
/// Returns false when `body` failed.
bool GuardedCall(const std::function<void()>& body, QObject* sender = nullptr);

/// Wraps a slot, timer or thread body so that its failures reach the exception event:
/// connect(button, &QPushButton::clicked, this, Guarded([this] { ... }, this)).
template <typename F> auto Guarded(F body, QObject* sender = nullptr) {
    return [body = std::move(body), sender](auto&&... args) {
        GuardedCall([&] { body(std::forward<decltype(args)>(args)...); }, sender);
    };
}
