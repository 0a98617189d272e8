// The suite's application object. Its notify() is the entry point of every Qt event, so a
// failure that escapes an event handler is caught here and fed to the exception event (the hub
// lives in ExceptionHub.h). It also knows when the program was told to terminate, which ends
// WaitHandlingEvents early. The window layer adds the component library's application
// semantics (current hint, help, idle updates) on top of this class.
#pragma once

#include <QApplication>

class TcvApplication : public QApplication {
    Q_OBJECT
public:
    /// As QApplication; argc and argv must outlive the object. Without a display to show
    /// windows on, says so on standard error in one line and ends the process with exit code 1
    /// (where Qt alone would abort), before anything is made.
    TcvApplication(int& argc, char** argv);
    ~TcvApplication() override;

    /// The running TcvApplication, or null when the application object is not one (or none).
    static TcvApplication* Instance();

    /// Delivers an event; an exception escaping the receiver goes to HandleException and the
    /// event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;

    /// Asks the program to end: sets Terminated() and quits the event loop.
    void Terminate();
    /// True once the program was told to end (Terminate, quit, or the last window closed).
    bool Terminated() const { return terminated_; }

private:
    bool terminated_ = false;
};

/// Checks the arguments left after Qt's own options: any that is not among `accepted` is
/// named on standard error and the process ends with exit code 2 at once, so that a program
/// refusing its arguments makes no file, folder or setting (not even its logs).
void RefuseUnknownArguments(const QStringList& accepted = {});

/// True when the program is ending: TcvApplication::Terminated(), or Qt closing down.
bool ApplicationTerminated();
