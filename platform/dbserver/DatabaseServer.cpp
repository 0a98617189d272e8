#include "platform/dbserver/DatabaseServer.h"

#include "platform/db/ServerDiscovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dbserver {

using corvane::db::protocol::EngineDispatcher;
using wire::MessageKind;
using wire::SecureChannel;

namespace {

constexpr std::size_t MaxPendingAnswers = 256;
// Refused sockets kept open a moment so that the client reads the refusal before the close.
constexpr std::size_t MaxRefusedHeld = 256;
constexpr int RefusedHoldMs = 500;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Fills a socket address for `address` (empty: any) and `port`; answers its length.
socklen_t socketAddress(const QString& address, quint16 port, sockaddr_storage* storage) {
    std::memset(storage, 0, sizeof *storage);
    QHostAddress host;
    if (address.isEmpty())
        host = QHostAddress(QHostAddress::AnyIPv4);
    else if (!host.setAddress(address))
        throw EServerError(
            QStringLiteral("\"%1\" is not an address this server can listen on.").arg(address));
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR a = host.toIPv6Address();
    std::memcpy(&in6->sin6_addr, &a, 16);
    return sizeof(sockaddr_in6);
}

QString peerText(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        return QHostAddress(ntohl(in->sin_addr.s_addr)).toString();
    }
    if (peer.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        return QHostAddress(reinterpret_cast<const quint8*>(&in6->sin6_addr)).toString();
    }
    return QStringLiteral("local");
}

} // namespace

struct DatabaseServer::PendingAnswer {
    std::int64_t dueMs;
    sockaddr_storage to;
    socklen_t length;
};

struct DatabaseServer::Connection {
    std::mutex mutex;
    int fd = -1;                            // until the thread closes it; guarded by mutex
    SecureChannel* channel = nullptr;       // once authenticated; guarded by mutex
    EngineDispatcher* dispatcher = nullptr; // while serving; guarded by mutex
    std::atomic<bool> authenticated{false};
    std::atomic<bool> busy{false}; // a request is running
    QString peer;
    std::atomic<bool> drop{false};
    std::atomic<bool> finished{false};
    std::thread thread;
};

DatabaseServer::DatabaseServer(ServerOptions options, QByteArray serverKey,
                               corvane::db::protocol::EngineFactory factory)
    : options_(std::move(options)), key_(std::move(serverKey)), factory_(std::move(factory)) {}

DatabaseServer::~DatabaseServer() {
    Stop();
}

void DatabaseServer::Write(const QString& line) {
    const QString text =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    std::lock_guard lock(logMutex_);
    if (Log)
        Log(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void DatabaseServer::NoteRefusal(const QString& peer, const QString& reason) {
    std::lock_guard lock(refusalMutex_);
    const std::int64_t now = nowMs();
    if (now - lastRefusalLogMs_ < 1000) {
        ++refusalsNotLogged_;
        return;
    }
    QString line = QStringLiteral("Connection from %1 refused: %2").arg(peer, reason);
    if (refusalsNotLogged_ > 0)
        line += QStringLiteral(" (%1 more refused since the last such line)").arg(refusalsNotLogged_);
    refusalsNotLogged_ = 0;
    lastRefusalLogMs_ = now;
    Write(line);
}

void DatabaseServer::FlushRefusals() {
    std::lock_guard lock(refusalMutex_);
    if (refusalsNotLogged_ == 0 || nowMs() - lastRefusalLogMs_ < 1000)
        return;
    Write(QStringLiteral("%1 more connections refused since the last such line").arg(refusalsNotLogged_));
    refusalsNotLogged_ = 0;
    lastRefusalLogMs_ = nowMs();
}

void DatabaseServer::Refuse(int fd, const QString& message) {
    const QByteArray frame = wire::refusalFrame(message);
    [[maybe_unused]] ssize_t n =
        ::send(fd, frame.constData(), std::size_t(frame.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    if (refused_.size() >= MaxRefusedHeld) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    refused_.push_back({fd, nowMs() + RefusedHoldMs});
}

void DatabaseServer::CloseRefused(bool all) {
    const std::int64_t now = nowMs();
    for (auto it = refused_.begin(); it != refused_.end();) {
        // Whatever the client sent is read and dropped; its close or the hold time ends it.
        char scratch[512];
        ssize_t got;
        do
            got = ::recv(it->fd, scratch, sizeof scratch, MSG_DONTWAIT);
        while (got > 0);
        const bool closedByClient = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (all || closedByClient || it->closeAtMs <= now) {
            ::close(it->fd);
            it = refused_.erase(it);
        } else {
            ++it;
        }
    }
}

void DatabaseServer::checkKeyFile(const QString& path) {
    // As ssh does with a private key: a key others can read is no secret any more.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw EServerError(
            QStringLiteral("The server key file %1 cannot be read: %2").arg(path, systemError()));
    if ((info.st_mode & 077) != 0)
        throw EServerError(
            QStringLiteral("The server key file %1 can be read by other users (permissions %2): "
                           "it must be owner-only (chmod 600 %1).")
                .arg(path)
                .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
}

void DatabaseServer::holdDataFolder() {
    const QString& folder = options_.DataFolder;
    try {
        folderLock_ = std::make_unique<corvane::dbengine::DataFolderLock>(
            folder, corvane::dbengine::DataFolderLock::Kind::Serve);
        // A server is one of the folder's owners, as every program that has it open.
        ownerLock_ = std::make_unique<corvane::dbengine::DataFolderLock>(
            folder, corvane::dbengine::DataFolderLock::Kind::Share);
    } catch (const EnxDatabaseError& e) {
        folderLock_.reset();
        throw EServerError(e.Message());
    }
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & 077) != 0)
        Write(QStringLiteral("Warning: the data folder %1 can be reached by other users (permissions %2); "
                             "it should be owner-only (chmod 700 %1).")
                  .arg(folder)
                  .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
    // Temporary tables and sorts of every session go to files of the server's own, not memory.
    const QString temp = folder + QStringLiteral("/temp");
    QDir(temp).removeRecursively(); // what a server that was killed left behind
    if (!QDir().mkpath(temp) || ::chmod(QFile::encodeName(temp).constData(), 0700) != 0) {
        ownerLock_.reset();
        folderLock_.reset();
        throw EServerError(
            QStringLiteral("The temporary folder %1 cannot be made: %2").arg(temp, systemError()));
    }
    // Read by SQLite whenever it makes a temporary file; set before the sessions' connections.
    if (!sqlite3_temp_directory)
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(temp).constData());
}

void DatabaseServer::Start() {
    if (running_)
        return;
    if (!wire::isValidServerName(options_.Name))
        throw EServerError(QStringLiteral("\"%1\" is not a valid server name: use 1 to 40 letters, digits, "
                                          "'_', '-' or '.'.")
                               .arg(options_.Name));
    if (key_.size() != wire::ServerKeyBytes)
        throw EServerError(QStringLiteral("The server key must be %1 bytes.").arg(wire::ServerKeyBytes));
    if (!options_.KeyFile.isEmpty())
        checkKeyFile(options_.KeyFile);
    if (!options_.DataFolder.isEmpty())
        holdDataFolder();
    QString listen = options_.Listen;
    if (listen.isEmpty() && wire::loopbackOnly())
        listen = QStringLiteral("127.0.0.1");
    auto fail = [this](const QString& message) {
        for (int* fd : {&tcpFd_, &udpFd_, &localFd_, &wakePipe_[0], &wakePipe_[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        ownerLock_.reset();
        folderLock_.reset();
        throw EServerError(message);
    };

    sockaddr_storage address;
    socklen_t length = socketAddress(listen, options_.Port, &address);
    tcpFd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (tcpFd_ < 0)
        fail(QStringLiteral("No TCP socket could be made: %1").arg(systemError()));
    int one = 1;
    ::setsockopt(tcpFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(tcpFd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE)
            fail(QStringLiteral("Port %1 is already in use: another server may be running there.")
                     .arg(options_.Port));
        fail(QStringLiteral("Cannot listen on %1 port %2: %3")
                 .arg(listen.isEmpty() ? QStringLiteral("every address") : listen)
                 .arg(options_.Port)
                 .arg(systemError()));
    }
    if (::listen(tcpFd_, 64) != 0)
        fail(QStringLiteral("Cannot listen on port %1: %2").arg(options_.Port).arg(systemError()));
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(tcpFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);

    length = socketAddress(listen, port_, &address);
    udpFd_ = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udpFd_ < 0 || ::bind(udpFd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE)
            fail(QStringLiteral(
                     "Port %1 is already in use for discovery: another server may be running there.")
                     .arg(port_));
        fail(QStringLiteral("Cannot answer discovery on port %1: %2").arg(port_).arg(systemError()));
    }

    if (options_.LocalSocket) {
        const QString folder = wire::localSocketFolder();
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        localPath_ = wire::localSocketPath(options_.Name);
        const QByteArray path = QFile::encodeName(localPath_);
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0) {
            bool live = false;
            try {
                ::close(wire::connectLocal(localPath_, 200));
                live = true;
            } catch (const EnxDatabaseError&) {
            }
            if (live)
                fail(QStringLiteral("A server named %1 already runs on this machine (local socket %2).")
                         .arg(options_.Name, localPath_));
            ::unlink(path.constData());
        }
        sockaddr_un local{};
        if (path.size() >= qsizetype(sizeof local.sun_path))
            fail(QStringLiteral("The local socket path is too long: %1").arg(localPath_));
        local.sun_family = AF_UNIX;
        std::memcpy(local.sun_path, path.constData(), std::size_t(path.size()));
        localFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The socket is owner-only from the moment it exists.
        const mode_t old = ::umask(0177);
        const int rc =
            localFd_ < 0 ? -1 : ::bind(localFd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::umask(old);
        if (rc != 0 || ::listen(localFd_, 64) != 0)
            fail(QStringLiteral("Cannot listen on the local socket %1: %2").arg(localPath_, systemError()));
        ::chmod(path.constData(), 0600);
    }

    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        fail(QStringLiteral("Cannot start: %1").arg(systemError()));
    stopping_ = false;
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    heartbeatThread_ = std::thread([this] { HeartbeatLoop(); });
    Write(QStringLiteral("Server %1 listening on %2 port %3%4")
              .arg(options_.Name, listen.isEmpty() ? QStringLiteral("every address") : listen)
              .arg(port_)
              .arg(options_.LocalSocket ? QStringLiteral(" and local socket ") + localPath_ : QString()));
}

void DatabaseServer::Stop() {
    if (!running_)
        return;
    stopping_ = true;
    const char wake = 'x';
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &wake, 1);
    acceptThread_.join();
    heartbeatThread_.join();
    {
        // Running statements stop at once; their sessions then roll back what they left open.
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_) {
            std::lock_guard connectionLock(c->mutex);
            if (c->dispatcher)
                c->dispatcher->Interrupt();
            if (c->fd >= 0)
                ::shutdown(c->fd, SHUT_RDWR);
        }
    }
    for (auto& c : connections_)
        if (c->thread.joinable())
            c->thread.join();
    connections_.clear();
    for (int* fd : {&tcpFd_, &udpFd_, &localFd_, &wakePipe_[0], &wakePipe_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (!localPath_.isEmpty())
        ::unlink(QFile::encodeName(localPath_).constData());
    ownerLock_.reset();
    folderLock_.reset();
    running_ = false;
    Write(QStringLiteral("Server %1 stopped").arg(options_.Name));
}

void DatabaseServer::DropConnections() {
    std::lock_guard lock(connectionsMutex_);
    for (auto& c : connections_) {
        c->drop = true;
        std::lock_guard connectionLock(c->mutex);
        if (c->fd >= 0)
            ::shutdown(c->fd, SHUT_RD);
    }
}

void DatabaseServer::ReapFinished() {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void DatabaseServer::AcceptLoop() {
    while (!stopping_) {
        int wait = refused_.empty() ? 1000 : 50;
        if (!pendingAnswers_.empty()) {
            std::int64_t due = pendingAnswers_.front().dueMs;
            for (const auto& p : pendingAnswers_)
                due = std::min(due, p.dueMs);
            wait = int(std::clamp<std::int64_t>(due - nowMs(), 0, wait));
        }
        pollfd fds[4] = {
            {wakePipe_[0], POLLIN, 0}, {tcpFd_, POLLIN, 0}, {udpFd_, POLLIN, 0}, {localFd_, POLLIN, 0}};
        const int n = ::poll(fds, localFd_ >= 0 ? 4 : 3, wait);
        if (stopping_)
            break;
        if (n > 0) {
            if (fds[1].revents & POLLIN)
                Accept(tcpFd_, true);
            if (localFd_ >= 0 && (fds[3].revents & POLLIN))
                Accept(localFd_, false);
            if (fds[2].revents & POLLIN)
                AnswerDiscovery();
        }
        const std::int64_t now = nowMs();
        for (auto it = pendingAnswers_.begin(); it != pendingAnswers_.end();) {
            if (it->dueMs <= now) {
                const QByteArray answer = wire::discoveryAnswer(options_.Name);
                ::sendto(udpFd_, answer.constData(), std::size_t(answer.size()), 0,
                         reinterpret_cast<const sockaddr*>(&it->to), it->length);
                it = pendingAnswers_.erase(it);
            } else {
                ++it;
            }
        }
        CloseRefused(false);
        ReapFinished();
    }
    CloseRefused(true);
}

void DatabaseServer::AnswerDiscovery() {
    char buffer[128];
    PendingAnswer pending{};
    pending.length = sizeof pending.to;
    const ssize_t got = ::recvfrom(udpFd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&pending.to),
                                   &pending.length);
    if (got <= 0 || !wire::isDiscoveryQuery(QByteArray(buffer, int(got))))
        return;
    if (pendingAnswers_.size() >= MaxPendingAnswers)
        return;
    pending.dueMs = nowMs() + options_.DiscoveryDelayMs;
    pendingAnswers_.push_back(pending);
}

void DatabaseServer::Accept(int listenFd, bool tcp) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const QString peerName = tcp ? peerText(peer) : QStringLiteral("local");
    {
        std::lock_guard lock(connectionsMutex_);
        int pendingFromPeer = 0;
        int open = 0;
        for (const auto& c : connections_) {
            if (c->finished)
                continue;
            ++open;
            if (!c->authenticated && c->peer == peerName)
                ++pendingFromPeer;
        }
        if (open >= options_.MaxConnections) {
            Refuse(
                fd,
                QStringLiteral("The server is at its limit of %1 connections.").arg(options_.MaxConnections));
            NoteRefusal(
                peerName,
                QStringLiteral("the server is at its limit of %1 connections").arg(options_.MaxConnections));
            return;
        }
        if (pendingFromPeer >= options_.MaxPendingPerAddress) {
            Refuse(fd, QStringLiteral("The server is busy with %1 connections from this address that have "
                                      "not authenticated yet: try again in a moment.")
                           .arg(pendingFromPeer));
            NoteRefusal(peerName,
                        QStringLiteral("%1 handshakes from this address in progress").arg(pendingFromPeer));
            return;
        }
        if (tcp) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A client that vanishes without closing is found by keep-alive probes.
            ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            int idle = 30, interval = 5, count = 3;
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        }
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->peer = peerName;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

void DatabaseServer::Serve(Connection* c) {
    std::unique_ptr<SecureChannel> channel;
    wire::ChannelOptions options;
    options.heartbeatMs = options_.HeartbeatMs;
    options.latencyMs = options_.LatencyMs;
    options.bytesPerSecond = options_.BytesPerSecond;
    // The channel works on a duplicate of the socket; the original stays open in c->fd until
    // this thread is done, so that Stop and DropConnections can always shut it down without
    // ever touching a descriptor number that was closed and reused.
    int working;
    {
        std::lock_guard lock(c->mutex);
        working = ::fcntl(c->fd, F_DUPFD_CLOEXEC, 0);
    }
    auto releaseOriginal = [c] {
        std::lock_guard lock(c->mutex);
        ::close(c->fd);
        c->fd = -1;
        c->channel = nullptr;
    };
    if (working < 0) {
        releaseOriginal();
        c->finished = true;
        return;
    }
    try {
        channel = SecureChannel::Server(working, key_, options, options_.HandshakeTimeoutMs);
    } catch (const EnxDatabaseError& e) {
        releaseOriginal();
        if (!stopping_)
            NoteRefusal(c->peer, e.Message());
        c->finished = true;
        return;
    }
    EngineDispatcher dispatcher(factory_);
    {
        std::lock_guard lock(c->mutex);
        c->channel = channel.get();
        c->dispatcher = &dispatcher;
    }
    c->authenticated = true;
    QString ending = QStringLiteral("closed by the client");
    try {
        for (;;) {
            auto message = channel->Receive(-1);
            if (c->drop || stopping_)
                break;
            if (!message)
                continue;
            if (message->kind != MessageKind::Request && message->kind != MessageKind::Notice)
                throw EWireFormatError(QStringLiteral("The client sent a message that is not a request."));
            c->busy = true;
            QByteArray reply;
            try {
                reply = dispatcher.Handle(message->payload);
            } catch (...) {
                c->busy = false;
                throw;
            }
            c->busy = false;
            if (message->kind == MessageKind::Notice)
                continue;
            if (options_.DropAfterRequests > 0 &&
                dispatcher.Handled() >= std::uint64_t(options_.DropAfterRequests)) {
                c->drop = true;
                break;
            }
            channel->Send(MessageKind::Reply, reply);
        }
    } catch (const ELinkLost&) {
    } catch (const EWireFormatError& e) {
        ending = QStringLiteral("closed after malformed data (%1)").arg(e.Message());
    } catch (const std::exception& e) {
        ending = QStringLiteral("closed after an error (%1)").arg(QString::fromUtf8(e.what()));
    }
    // Sessions end before the socket closes: their transactions roll back, their locks go.
    {
        std::lock_guard lock(c->mutex);
        c->dispatcher = nullptr;
    }
    dispatcher.CloseAll();
    releaseOriginal();
    if (c->drop && !stopping_) {
        // The last descriptor of the socket closes with a reset: the client sees the link drop.
        channel->Abort();
        ending = QStringLiteral("dropped abruptly");
    }
    channel.reset();
    if (stopping_)
        ending = QStringLiteral("closed at shutdown");
    Write(QStringLiteral("Connection from %1 %2").arg(c->peer, ending));
    c->finished = true;
}

void DatabaseServer::WatchBusyConnections() {
    // A client that goes while its statement runs is not reading: its socket shows the close.
    // The statement is stopped at once instead of running on for nobody.
    std::lock_guard lock(connectionsMutex_);
    for (auto& c : connections_) {
        if (!c->busy)
            continue;
        std::lock_guard connectionLock(c->mutex);
        if (c->fd < 0 || !c->dispatcher)
            continue;
        pollfd p{c->fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            c->dispatcher->Interrupt();
    }
}

void DatabaseServer::HeartbeatLoop() {
    // Also the watch over running statements, which must see a departed client within a second.
    const int period = std::clamp(options_.HeartbeatMs / 2, 10, 200);
    std::int64_t lastBeat = 0;
    while (!stopping_) {
        pollfd wake{wakePipe_[0], POLLIN, 0};
        ::poll(&wake, 1, period);
        if (stopping_)
            break;
        WatchBusyConnections();
        FlushRefusals();
        if (nowMs() - lastBeat < std::max(options_.HeartbeatMs / 2, 10))
            continue;
        lastBeat = nowMs();
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_) {
            std::lock_guard connectionLock(c->mutex);
            // A client that is not reading gets no heartbeat: a full socket would block here.
            if (!c->channel || c->drop || c->channel->MsSinceLastSend() < options_.HeartbeatMs ||
                c->channel->SendQueued())
                continue;
            try {
                c->channel->TrySendHeartbeat();
            } catch (const Exception&) {
            }
        }
    }
}

} // namespace dbserver
