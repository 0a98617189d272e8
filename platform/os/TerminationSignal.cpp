#include "platform/os/TerminationSignal.h"

#include "platform/os/Application.h"
#include "platform/os/ExceptionHub.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a descriptor and set a lock-free flag; the GUI thread
// reads the other end.
int signalPipe[2] = {-1, -1};
std::atomic<bool> terminationRequested{false};

void onTerminationSignal(int) {
    const int saved = errno;
    terminationRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// How often the windows still open are looked at once termination began: a window that
// appears meanwhile (a message box of a close handler, a prompt of a closing step) is closed
// within this time.
constexpr int stepIntervalMs = 50;

class TerminationListener : public QObject {
public:
    explicit TerminationListener(QObject* parent) : QObject(parent) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { signalled(); });
        steps_ = new QTimer(this);
        steps_->setInterval(stepIntervalMs);
        connect(steps_, &QTimer::timeout, this, [this] { GuardedCall([this] { step(); }, this); });
    }
    ~TerminationListener() override {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
    }
    QPointer<QWidget> window;
    std::function<void()> fallback;

private:
    void signalled() {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Before the main window runs, the program is between its start-up steps: they all
        // look at the application's terminated state, so it is set at once. With the main
        // window running, quitting now would skip its close path; that comes last.
        if (!window)
            terminateApplication();
        steps_->start();
        GuardedCall([this] { step(); }, this);
    }

    // One look at what is still open, innermost first. Closing a window runs its close path,
    // which may open a message box of its own: the next step (from that box's event loop)
    // closes the box, so a step never waits for the user.
    void step() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            closeFirmly(modal);
            return;
        }
        if (window && window->isVisible()) {
            closeFirmly(window);
            if (window && window->isVisible())
                return;
        }
        terminateApplication();
    }

    // Closes a window through its close path; one that refuses is handed to the fallback
    // (a message box has nothing to drop), asked again and, still refusing, closed regardless.
    void closeFirmly(QWidget* target) {
        if (closing_.contains(target))
            return; // its close path is running further up this very call stack
        QPointer<QWidget> guard(target);
        closing_.insert(target);
        target->close();
        if (guard && guard->isVisible() && !qobject_cast<QMessageBox*>(guard)) {
            if (fallback)
                fallback();
            if (guard && guard->isVisible())
                guard->close();
        }
        if (guard && guard->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
                dialog->done(2); // the result of a window closed without a choice (cancel)
            else
                guard->hide();
        }
        closing_.remove(target);
    }

    static void terminateApplication() {
        if (TcvApplication* app = TcvApplication::Instance())
            app->Terminate();
        else
            QCoreApplication::quit();
    }

    QSocketNotifier* notifier_;
    QTimer* steps_;
    QSet<QWidget*> closing_;
};

QPointer<TerminationListener> listener;

// The listener, made with the signal handling on first use; null when no descriptor pair could be
// made (SIGTERM then keeps its default action and ends the program at once).
TerminationListener* installedListener() {
    if (!listener) {
        if (signalPipe[0] < 0 &&
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
            signalPipe[0] = signalPipe[1] = -1;
            return nullptr;
        }
        listener = new TerminationListener(QCoreApplication::instance());
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    return listener;
}

} // namespace

void CloseWindowOnTermination(QWidget* window) {
    if (TerminationListener* installed = installedListener())
        installed->window = window;
}

bool TerminationRequested() {
    return terminationRequested.load();
}

void SetTerminationFallback(std::function<void()> fallback) {
    if (TerminationListener* installed = installedListener())
        installed->fallback = std::move(fallback);
}
