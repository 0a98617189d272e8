#include "platform/os/Wait.h"

#include "platform/os/Application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool WaitHandlingEvents(int milliseconds) {
    QDeadlineTimer deadline(qMax(0, milliseconds));
    QCoreApplication* app = QCoreApplication::instance();
    const bool eventThread = app && QThread::currentThread() == app->thread();
    while (!deadline.hasExpired()) {
        if (ApplicationTerminated())
            return false;
        if (eventThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents,
                                            int(qMin<qint64>(deadline.remainingTime(), 10)));
        // processEvents returns at once when nothing is pending: sleep a little so the wait
        // does not spin the processor.
        QThread::msleep(qMin<qint64>(deadline.remainingTime(), 5));
    }
    return !ApplicationTerminated();
}
