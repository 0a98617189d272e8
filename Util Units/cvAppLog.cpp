#include "Util Units/cvAppLog.h"

#include "Library/CommaText.h"
#include "platform/os/Exceptions.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QDateTime>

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
    try {
        Save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "The application log could not be written.\n");
    }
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

void TcvAppLog::Save() {
    // The default path is looked up at the end: the documents folder is made then if missing,
    // and a program that changes its home early (the tests) writes where it lives by then.
    const QString path = Path();
    QString error;
    // Owner-only, like the other private files: the log names the user, the machine and the
    // servers reached.
    if (!WriteFileAtomically(path, JoinLinesCrLf(FLog).toUtf8(), true, &error))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
}
