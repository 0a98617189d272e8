#include "platform/os/TerminationSignal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a descriptor; the GUI thread reads the other end.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

class TerminationListener : public QObject {
public:
    explicit TerminationListener(QObject* parent) : QObject(parent) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { signalled(); });
    }
    ~TerminationListener() override { ::signal(SIGTERM, SIG_DFL); }
    QPointer<QWidget> window;

private:
    void signalled() {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (window)
            window->close();
        else
            QCoreApplication::quit();
    }
    QSocketNotifier* notifier_;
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
    }
    return listener;
}

} // namespace

void CloseWindowOnTermination(QWidget* window) {
    if (TerminationListener* installed = installedListener())
        installed->window = window;
}
