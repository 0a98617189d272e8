// The database server's network side: it listens on TCP and on a local socket, answers
// discovery queries, authenticates each connection with the server key and runs that
// connection's requests on an engine of its own (one thread per connection). Test options
// delay discovery answers, shape replies and drop connections abruptly.
#pragma once

#include "platform/db/EngineProtocol.h"
#include "platform/db/WireChannel.h"
#include "platform/dbengine/DataFolderLock.h"

#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

/// The server could not start (port in use, a socket or folder it cannot make).
CORVANE_DECLARE_EXCEPTION(EServerError, Exception);

namespace dbserver {

/// How a server runs. The defaults are the installation's.
struct ServerOptions {
    QString Name =
        QStringLiteral("CorvaneNexusDB"); ///< the name discovery answers and the local socket's name
    quint16 Port = 16000;                 ///< TCP port and discovery (UDP) port; 0 picks a free TCP port
    QString Listen;                ///< address to listen on; empty: every address (loopback under the guard)
    bool LocalSocket = true;       ///< also listen on the local socket named after the server
    int DiscoveryDelayMs = 0;      ///< test option: answer discovery queries this much later
    int LatencyMs = 0;             ///< test option: delay before every reply
    qint64 BytesPerSecond = 0;     ///< test option: bandwidth of replies, 0 unlimited
    int DropAfterRequests = 0;     ///< test option: reset each connection at its n-th request, 0 never
    int HeartbeatMs = 1000;        ///< period of heartbeats to idle or busy clients
    int HandshakeTimeoutMs = 3000; ///< a client that has not authenticated by then is dropped
    int MaxPendingPerAddress = 64; ///< handshakes in progress from one address; more are refused
    int MaxConnections = 256;      ///< connections in all; more are refused with a clear message
    /// The data folder served. When given, the server holds its server lock while it runs (a
    /// second server on the folder is refused), warns about a folder others can read, and keeps
    /// temporary tables and sorts in files of its private folder <folder>/temp.
    QString DataFolder;
    /// The server key file; when given, one that others can read is refused.
    QString KeyFile;
};

class DatabaseServer {
public:
    /// A server that runs each connection's requests on an engine from `factory`.
    DatabaseServer(ServerOptions options, QByteArray serverKey, corvane::db::protocol::EngineFactory factory);
    /// Stops the server if it runs.
    ~DatabaseServer();
    DatabaseServer(const DatabaseServer&) = delete;
    DatabaseServer& operator=(const DatabaseServer&) = delete;

    /// Binds the sockets and starts serving. Throws EServerError with a clear message when the
    /// port is in use or a socket cannot be made; nothing is left running then.
    void Start();
    /// Stops listening, closes every connection (their sessions end, open transactions roll
    /// back) and waits for the connection threads. Safe to call more than once.
    void Stop();
    /// Resets every connection at once (test facility); the server goes on listening.
    void DropConnections();

    /// The TCP port in use (the chosen one when the options asked for 0).
    quint16 Port() const { return port_; }
    /// Where log lines go (default: standard error). Set before Start.
    std::function<void(const QString&)> Log;

private:
    struct Connection;
    void AcceptLoop();
    void HeartbeatLoop();
    void Serve(Connection* connection);
    void Accept(int listenFd, bool tcp);
    void AnswerDiscovery();
    void ReapFinished();
    void Write(const QString& line);
    /// Logs a refused connection, at most one line a second (with a count of those not logged).
    void NoteRefusal(const QString& peer, const QString& reason);
    void FlushRefusals();
    /// Sends a refusal the client can show, then closes the socket once the client has read it.
    void Refuse(int fd, const QString& message);
    void CloseRefused(bool all);
    /// Refuses a key file that others can read.
    static void checkKeyFile(const QString& path);
    /// Takes the data folder's server lock, warns about a loose folder, makes the temporary folder.
    void holdDataFolder();
    void WatchBusyConnections();

    ServerOptions options_;
    QByteArray key_;
    corvane::db::protocol::EngineFactory factory_;
    quint16 port_ = 0;
    std::unique_ptr<corvane::dbengine::DataFolderLock> folderLock_; // one server per folder
    std::unique_ptr<corvane::dbengine::DataFolderLock> ownerLock_;  // one of the folder's owners
    int tcpFd_ = -1;
    int udpFd_ = -1;
    int localFd_ = -1;
    QString localPath_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    bool running_ = false;
    std::thread acceptThread_;
    std::thread heartbeatThread_;
    mutable std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::mutex logMutex_;
    struct PendingAnswer;
    std::list<PendingAnswer> pendingAnswers_;
    std::mutex refusalMutex_;
    std::int64_t lastRefusalLogMs_ = -1000000;
    std::int64_t refusalsNotLogged_ = 0;
    struct Refused {
        int fd;
        std::int64_t closeAtMs;
    };
    std::list<Refused> refused_; // accept thread only
};

} // namespace dbserver
