// Starts and stops a real corvane-dbserver for a test: its own data folder and key file under
// the test's private home, a free port on 127.0.0.1, and its log kept for failure messages.
//
//   corvane::test::DatabaseServerProcess server;          // nothing runs yet
//   ASSERT_TRUE(server.Start()) << server.Log();          // waits until it listens
//   auto engine = server.Connect();                       // a RemoteEngine over TCP
//   server.Kill();  server.Start();                       // SIGKILL, then the same folder again
//
// Connect(...) gives a ready RemoteEngine; for the transports and the connector use Port(),
// Key(), Name() and LocalSocketPath(). Extra program options (test shaping such as
// "--discovery-delay", "--latency", "--drop-after") go in Options::ExtraArguments.
// The server's local socket lands in the test's runtime folder ($XDG_RUNTIME_DIR).
#pragma once

#include "platform/db/RemoteEngine.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvane::test {

class DatabaseServerProcess {
public:
    struct Options {
        QString Name = QStringLiteral("CorvaneNexusDB"); ///< the server name
        QString DataFolder;                              ///< empty: a new folder under the test's home
        QStringList ExtraArguments;                      ///< more program options
        quint16 Port = 0; ///< 0: a free port, chosen once and kept across restarts
    };

    DatabaseServerProcess() : DatabaseServerProcess(Options{}) {}
    explicit DatabaseServerProcess(Options options);
    /// Stops the server (SIGTERM) when it still runs.
    ~DatabaseServerProcess();

    /// Starts the program and waits (up to `timeoutMs`) until it listens. False when it exited
    /// or did not get ready; Log() then says why.
    bool Start(int timeoutMs = 60000);
    /// SIGTERM and wait for a clean exit; answers the exit code (-1 when it had to be killed).
    int Stop(int timeoutMs = 20000);
    /// SIGKILL and wait: the server vanishes without closing anything.
    void Kill();
    /// Sends a signal to the running server (SIGUSR1 drops every connection).
    void Signal(int signal);
    bool Running() const;

    quint16 Port() const { return port_; }
    QString Name() const { return options_.Name; }
    QString DataFolder() const { return options_.DataFolder; }
    QString KeyFile() const { return options_.DataFolder + QStringLiteral("/test-server.key"); }
    /// The server key (32 bytes), written to KeyFile() before the first start.
    QByteArray Key() const { return key_; }
    /// The server's local socket.
    QString LocalSocketPath() const;
    /// Everything the server wrote to standard error so far.
    QString Log();
    /// The file the server's standard error is written to (in its data folder).
    QString LogFile() const;

    /// A RemoteEngine connected over TCP to 127.0.0.1:Port() (or over the local socket).
    /// Throws EnxDatabaseError as RemoteEngine::Connect does.
    std::unique_ptr<corvane::db::RemoteEngine> Connect(int compressType = 0,
                                                       std::uint32_t compressLimit = 4096, bool local = false,
                                                       int timeoutMs = 5000) const;

private:
    Options options_;
    quint16 port_ = 0;
    QByteArray key_;
    std::unique_ptr<QProcess> process_;
    QString log_;
    QString notes_; ///< what this helper itself adds to the log
    QByteArray LogSince(qint64 offset) const;
};

} // namespace corvane::test
