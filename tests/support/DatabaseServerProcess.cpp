/*
 * Runs a database server program as a child QProcess for one test. The constructor fixes the data
 * folder, the port and a random 32-byte key, and writes the key as hex to the key file, so every
 * restart reuses them. Start passes those as arguments, appends standard error to a log file in
 * the data folder and polls that file for a readiness line. Stop, Kill and the destructor end the
 * process and refresh the cached log. Connect builds a RemoteEngine from the same port and key.
 */
#include "tests/support/DatabaseServerProcess.h"

#include "tests/support/TestSupport.h"
#include "platform/db/ServerDiscovery.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <csignal>
#include <sodium.h>

namespace corvane::test {

namespace {
// Numbers default data folders across all instances in the process, so two servers made without a
// folder get dbserver-1 and dbserver-2 instead of sharing one.
std::atomic<int> serverCount{0};
}

DatabaseServerProcess::DatabaseServerProcess(Options options) : options_(std::move(options)) {
    if (options_.DataFolder.isEmpty())
        options_.DataFolder = homeDir() + QStringLiteral("/dbserver-%1").arg(++serverCount);
    QDir().mkpath(options_.DataFolder);
    // A port given in Options wins; otherwise a free port is picked once here, so Kill followed by
    // Start listens on the same port and clients keep their address.
    port_ = options_.Port ? options_.Port : freeTcpPort();
    // When libsodium cannot initialise, the constructor returns with an empty key and writes no
    // key file.
    if (sodium_init() < 0)
        return;
    key_.resize(32);
    randombytes_buf(key_.data(), 32);
    QFile file(KeyFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Owner-only permissions are set before the key is written; the file holds 64 hex
        // characters and a newline.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(key_.toHex() + '\n');
    }
}

DatabaseServerProcess::~DatabaseServerProcess() {
    if (Running())
        Stop();
}

bool DatabaseServerProcess::Running() const {
    // QProcess learns that its process ended only inside a wait: give it a millisecond.
    return process_ && process_->state() != QProcess::NotRunning && !process_->waitForFinished(1);
}

QString DatabaseServerProcess::LocalSocketPath() const {
    return wire::localSocketPath(options_.Name);
}

QString DatabaseServerProcess::Log() {
    // The server's standard error goes to a file, never to a pipe: a pipe that nobody reads
    // between two calls fills after a few hundred connection lines and stalls the server.
    QFile file(LogFile());
    if (file.open(QIODevice::ReadOnly))
        log_ = notes_ + QString::fromLocal8Bit(file.readAll());
    else
        log_ = notes_;
    return log_;
}

QByteArray DatabaseServerProcess::LogSince(qint64 offset) const {
    QFile file(LogFile());
    // Only bytes written after `offset` are returned; a file that cannot be opened or seeked gives
    // an empty array.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.readAll();
}

QString DatabaseServerProcess::LogFile() const { return options_.DataFolder + QStringLiteral("/server.log"); }

bool DatabaseServerProcess::Start(int timeoutMs) {
    if (Running())
        return true;
    process_ = std::make_unique<QProcess>();
    const qint64 startOffset = QFileInfo(LogFile()).size(); // a restart appends to the same file
    process_->setProgram(programPath(QStringLiteral("corvane-dbserver")));
    QStringList args = {QStringLiteral("--data"),   options_.DataFolder,
                        QStringLiteral("--name"),   options_.Name,
                        QStringLiteral("--port"),   QString::number(port_),
                        QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--key"),    KeyFile()};
    args += options_.ExtraArguments;
    process_->setArguments(args);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(LogFile(), QIODevice::Append);
    process_->start();
    // This wait covers only launching the program, such as a missing binary; readiness is checked
    // in the loop below.
    if (!process_->waitForStarted(10000)) {
        notes_ += QStringLiteral("[the server did not start: %1]\n").arg(process_->errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The wait also lets QProcess notice a server that ended (its state changes only in a wait).
        const bool ended = process_->waitForFinished(20);
        // Readiness means "listening on" appears in the log text written since this start. If the
        // server prints it and exits within the same 20 ms slice, `ended` is true and Start
        // answers false.
        if (LogSince(startOffset).contains("listening on"))
            return !ended;
        if (ended)
            return false;
        // Catches an exit noticed outside this slice's wait, which `ended` alone would miss.
        if (process_->state() == QProcess::NotRunning)
            return false;
    }
    notes_ += QStringLiteral("[the server did not get ready in %1 ms]\n").arg(timeoutMs);
    return false;
}

int DatabaseServerProcess::Stop(int timeoutMs) {
    if (!Running())
        return process_ ? process_->exitCode() : 0;
    process_->terminate();
    // If SIGTERM is not honoured within timeoutMs, SIGKILL follows with up to 5 more seconds, and
    // -1 is answered whatever the exit code.
    if (!process_->waitForFinished(timeoutMs)) {
        process_->kill();
        process_->waitForFinished(5000);
        Log();
        return -1;
    }
    Log();
    // A crash exit also answers -1, the same value as a forced kill.
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void DatabaseServerProcess::Kill() {
    if (!Running())
        return;
    process_->kill();
    process_->waitForFinished(5000);
    // Log is read here, once the process has ended, so log_ holds its final output.
    Log();
}

void DatabaseServerProcess::Signal(int signal) {
    if (Running())
        ::kill(pid_t(process_->processId()), signal);
}

std::unique_ptr<corvane::db::RemoteEngine> DatabaseServerProcess::Connect(int compressType,
                                                                          std::uint32_t compressLimit,
                                                                          bool local, int timeoutMs) const {
    // With `local`, the first argument is the socket path instead of the loopback address; the
    // port and key are passed either way.
    return corvane::db::RemoteEngine::Connect(local ? LocalSocketPath() : QStringLiteral("127.0.0.1"), port_,
                                              local, key_, compressType, compressLimit, timeoutMs);
}

} // namespace corvane::test
