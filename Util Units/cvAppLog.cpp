#include "Util Units/cvAppLog.h"

#include "Library/CommaText.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TerminationSignal.h"
#include "platform/os/TextFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <exception>

namespace {

QString defaultPath() {
    return PersonalFolder() + "/" + ProgramBaseName() + " [" + LocalComputerName() + ", " + LocalUserName() +
           "].Log";
}

// Made before main and before the ordinary static objects, destroyed after all of them: the
// log is there from the first instruction to the last.
TcvAppLog programLog __attribute__((init_priority(200)));

} // namespace

TcvAppLog* const Applog = &programLog;

TcvAppLog::TcvAppLog(const QString& Path) : FPath(Path) {}

TcvAppLog::~TcvAppLog() {
    Write();
}

QString TcvAppLog::Path() const {
    return FPath.isEmpty() ? defaultPath() : FPath;
}

void TcvAppLog::Add(const QString& Category, const QString& LogMessage) {
    FRecord.clear();
    FRecord << QString::number(FLog.size() + 1) << DateTimeToStr(QDateTime::currentDateTime()) << Category
            << LogMessage;
    FLog << CommaText(FRecord);
}

bool TcvAppLog::Write() {
    // The default path is looked up at the end: the documents folder is made then if missing,
    // and a program that changes its home early (the tests) writes where it lives by then.
    QString path;
    QString error;
    try {
        path = Path();
        // Owner-only, like the other private files: the log names the user, the machine and the
        // servers reached.
        if (WriteFileAtomically(path, JoinLinesCrLf(FLog).toUtf8(), true, &error))
            return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!FFailureReported) {
        FFailureReported = true;
        ReportLogFailure(
            QStringLiteral("The application log \"%1\" could not be written: %2").arg(path, error));
    }
    return false;
}

void ReportLogFailure(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // The message box needs a running windowed application on its own thread; one being told
    // to end must not be held up by it.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QCoreApplication::closingDown() || TerminationRequested() ||
        QThread::currentThread() != app->thread())
        return;
    GuardedCall([&] {
        MessageDlg(message + QStringLiteral(
                                 "\r\rWhat this run recorded there is lost; check that the folder exists, "
                                 "can be written and has room."),
                   mtWarning, Buttons({mbOK}));
    });
}
