#include "platform/os/Application.h"

#include "platform/os/ExceptionHub.h"

#include "platform/os/MachineFacts.h"

#include <QEvent>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// While the application object is made, Qt's messages are held back: a missing display gives
// a row of plugin warnings and then a fatal message, which becomes one line of our own.
QtMessageHandler heldHandler = nullptr;
QStringList heldMessages;

void holdMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages << qFormatLogMessage(type, context, message);
        return;
    }
    std::fprintf(stderr,
                 "%s: no display to show its windows on; start it in a desktop session (or set "
                 "DISPLAY, or QT_QPA_PLATFORM=offscreen).\n",
                 ProgramBaseName().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

int& holdMessagesWhileMade(int& argc) {
    heldMessages.clear();
    heldHandler = qInstallMessageHandler(holdMessages);
    return argc;
}

} // namespace

TcvApplication::TcvApplication(int& argc, char** argv) : QApplication(holdMessagesWhileMade(argc), argv) {
    qInstallMessageHandler(heldHandler);
    for (const QString& line : std::as_const(heldMessages))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    heldMessages.clear();
}

void RefuseUnknownArguments(const QStringList& accepted) {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (accepted.contains(argument))
            continue;
        std::fprintf(stderr, "%s: unknown argument \"%s\"%s\n", ProgramBaseName().toLocal8Bit().constData(),
                     argument.toLocal8Bit().constData(),
                     accepted.isEmpty() ? "; it takes none."
                                        : qPrintable("; it takes only " + accepted.join(", ") + "."));
        std::fflush(stderr);
        std::_Exit(2);
    }
}

TcvApplication::~TcvApplication() = default;

TcvApplication* TcvApplication::Instance() {
    return qobject_cast<TcvApplication*>(QCoreApplication::instance());
}

bool TcvApplication::notify(QObject* receiver, QEvent* event) {
    // Qt 6 delivers quit() as a Quit event to the application object itself.
    if (receiver == this && event->type() == QEvent::Quit)
        terminated_ = true;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(receiver, std::current_exception());
        return false;
    }
}

void TcvApplication::Terminate() {
    terminated_ = true;
    quit();
}

bool ApplicationTerminated() {
    if (QCoreApplication::closingDown())
        return true;
    TcvApplication* app = TcvApplication::Instance();
    return app && app->Terminated();
}
