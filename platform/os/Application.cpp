#include "platform/os/Application.h"

#include "platform/os/ExceptionHub.h"

#include <QEvent>

TcvApplication::TcvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
