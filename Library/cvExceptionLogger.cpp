#include "Library/cvExceptionLogger.h"

#include "Library/cvWinUtils.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/Exceptions.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>

namespace {

// Set while this thread builds log text: a throw made meanwhile must not wait for the lock the
// thread already holds.
thread_local bool writingLog = false;

QString address(std::uintptr_t value) {
    return "$" + QString::number(quint64(value), 16).toUpper().rightJustified(16, u'0');
}

QString demangled(const std::type_info* type) {
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name ? name : type->name());
    std::free(name);
    return text;
}

QString unitName(const TCodeLocation& location) {
    return location.file.isEmpty() ? QString() : QFileInfo(location.file).completeBaseName();
}

QString locationText(const TCodeLocation& location) {
    return QStringLiteral("Module \"%1\", Procedure \"%2\", Unit \"%3\", Line %4")
        .arg(unitName(location), location.procedure, location.file)
        .arg(location.line);
}

// The function an address lies in, to tell which captured frame holds the catch clause.
bool sameFunction(const TCodeLocation& a, const TCodeLocation& b) {
    if (!a.function.isEmpty() || !b.function.isEmpty())
        return a.function == b.function && a.module == b.module;
    return a.symbolStart != 0 && a.symbolStart == b.symbolStart;
}

} // namespace

TcvExceptionLogger::TcvExceptionLogger(QObject* owner) : TComponent(owner) {
    AddThrowObserver(this);
}

TcvExceptionLogger::~TcvExceptionLogger() {
    tracking_ = false;
    RemoveThrowObserver(this);
    // The log goes with its component, while the application still runs: a failure is told to
    // the user (once, as this is the log's only write), not only to stderr.
    try {
        save();
    } catch (const std::exception& e) {
        ReportLogFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportLogFailure(
            QStringLiteral("The exception log \"%1\" could not be written.").arg(GetLogFilePath()));
    }
}

QString TcvExceptionLogger::GetLogFilePath() const {
    return PersonalFolder() + "/" + ProgramBaseName() + " " + fileID_ + " [" + LocalComputerName() + ", " +
           LocalUserName() + "].Ini";
}

void TcvExceptionLogger::Loaded() {
    const QString path = GetLogFilePath();
    QFile file(path);
    IniText ini;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        ini = IniText::Parse(DecodeFileText(file.readAll()));
    }
    {
        std::lock_guard lock(writerMutex_);
        FMemIniFile = ini;
        loaded_ = true;
    }
    FSessionIndex = GetLastSessionIndex() + 1;
    if (clearLogOnStartup_)
        ClearExceptionLog();
    if (autoStartTracking_)
        StartTracking();
}

void TcvExceptionLogger::ClearExceptionLog() {
    std::lock_guard lock(writerMutex_);
    writePendingLocked(); // so that the exception index counts them, as if written at the throw
    FMemIniFile = IniText();
    FSessionIndex = 0;
}

void TcvExceptionLogger::StartTracking() {
    const QWidget* mainWindow = QApplication::activeWindow();
    {
        std::lock_guard lock(writerMutex_);
        const QString id = QStringLiteral("ID");
        FMemIniFile.WriteString(id, "Program Name", ProgramBaseName());
        FMemIniFile.WriteString(id, "Program Version", FileVersionString(mainWindow));
        FMemIniFile.WriteString(id, "Date/Time Stamp", DateTimeText(QDateTime::currentDateTime()));
        FMemIniFile.WriteString(id, "Windows Version", OsVersionText());
        FMemIniFile.WriteString(id, "Computer Name", LocalComputerName());
        FMemIniFile.WriteString(id, "User Name", LocalUserName());
    }
    tracking_ = true;
}

QString TcvExceptionLogger::GetCurrentLog() {
    std::lock_guard lock(writerMutex_);
    writePendingLocked();
    return FMemIniFile.ToText();
}

int TcvExceptionLogger::GetLastSessionIndex() {
    std::lock_guard lock(writerMutex_);
    const QStringList sections = FMemIniFile.Sections();
    if (sections.size() <= 1)
        return -1;
    bool ok = false;
    const int index = sections.last().toInt(&ok);
    return ok ? index : -1;
}

void TcvExceptionLogger::Thrown(void* object, const std::type_info& type, const TThrowFrame* frames,
                                int count) {
    if (!tracking_.load(std::memory_order_relaxed) || writingLog)
        return;
    Record record;
    record.msecs = QDateTime::currentMSecsSinceEpoch();
    record.type = &type;
    record.object = object;
    record.thread = std::this_thread::get_id();
    record.frames.assign(frames, frames + count);
    // The object is gone by the time the text is built: take its name and message now.
    void* adjusted = object;
    if (typeid(Exception).__do_catch(&type, &adjusted, 1)) {
        const auto* e = static_cast<const Exception*>(adjusted);
        record.className = e->ClassName();
        record.message = e->Message();
        record.hasMessage = true;
    } else if (adjusted = object; typeid(std::exception).__do_catch(&type, &adjusted, 1)) {
        record.message = QString::fromUtf8(static_cast<const std::exception*>(adjusted)->what());
        record.hasMessage = true;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(record));
}

void TcvExceptionLogger::Caught(void* object, std::uintptr_t handler) {
    if (writingLog)
        return;
    const auto thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (it->object == object && it->thread == thread) {
            if (it->handler == 0)
                it->handler = handler;
            return;
        }
}

void TcvExceptionLogger::writePendingLocked() {
    // The records are taken out under the recording lock and turned into text outside it, so a
    // thread that throws meanwhile never waits for the (slow) symbol lookups.
    std::vector<Record> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    writingLog = true;
    for (const Record& record : batch)
        writeRecord(record);
    writingLog = false;
}

void TcvExceptionLogger::writeRecord(const Record& record) {
    const TCodeLocation raise =
        record.frames.empty() ? TCodeLocation{} : ResolveCodeAddress(record.frames[0].code);
    const QString unit = unitName(raise).toLower();
    if (!unit.isEmpty() && ignoreUnits_.toLower().contains(unit))
        return;

    const QString section = QString::number(FSessionIndex);
    int line = 0;
    auto add = [&](const QString& value) {
        FMemIniFile.WriteString(section, QStringLiteral("%1,%2").arg(FExceptionIndex).arg(line++), value);
    };
    add(DateTimeText(QDateTime::fromMSecsSinceEpoch(record.msecs)));
    QString what = "Exception " + (record.className.isEmpty() ? demangled(record.type) : record.className);
    if (record.hasMessage)
        what += ": " + record.message;
    add(what);
    add(QStringLiteral("Exception occured at %1 (%2)")
            .arg(address(record.frames.empty() ? 0 : record.frames[0].code), locationText(raise)));
    add(QStringLiteral("Except frame-dump:"));

    const TCodeLocation handler = record.handler ? ResolveCodeAddress(record.handler) : TCodeLocation{};
    for (const TThrowFrame& frame : record.frames) {
        const TCodeLocation code = ResolveCodeAddress(frame.code);
        const bool handles = record.handler && sameFunction(code, handler);
        // C++ has no counterpart of the other frame kinds: a frame that catches the exception
        // is an "on exception" frame, every other frame is of unknown kind.
        add(QStringLiteral("Frame at %1 (type: %2")
                .arg(address(frame.frame), handles ? "efkOnException" : "efkUnknown") +
            (handles ? ", handles exception)" : ")"));
        if (handles) {
            add("Handler at " + address(record.handler));
            add(locationText(handler));
            break;
        }
        add("Code at " + address(frame.code));
        add(locationText(code));
    }
    ++FExceptionIndex;
}

void TcvExceptionLogger::save() {
    if (!loaded_)
        return;
    const QString text = GetCurrentLog();
    const QString path = GetLogFilePath();
    QString error;
    if (!WriteFileAtomically(path, text.toUtf8(), true, &error))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
}
