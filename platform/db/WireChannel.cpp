#include "platform/db/WireChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace wire {

namespace {

const QByteArray Magic("CVNX");
// Version 2: the session keys come from an ephemeral key exchange (forward secrecy).
constexpr std::uint8_t Version = 2;
// A server that cannot take the connection answers the hello with this and a text.
const QByteArray RefusalMagic("CVNR");
constexpr int KxKeyBytes = crypto_kx_PUBLICKEYBYTES;
constexpr int NonceBytes = 32;
constexpr int MacBytes = crypto_auth_BYTES;
constexpr int HeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// Slow writers (a peer that stops reading) must not hold a thread forever.
constexpr int SendTimeoutMs = 30000;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ensureSodium() {
    static const int ready = sodium_init();
    if (ready < 0)
        throw EnxDatabaseError(QStringLiteral("The cryptography library could not start."),
                               errorCodes::HandshakeFailed);
}

EnxDatabaseError handshakeError(const QString& message) {
    return EnxDatabaseError(message, errorCodes::HandshakeFailed);
}

QByteArray deriveKey(const QByteArray& master, std::uint64_t id, const char context[9]) {
    QByteArray out(32, Qt::Uninitialized);
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(out.data()), 32, id, context,
                               reinterpret_cast<const unsigned char*>(master.constData()));
    return out;
}

QByteArray mac(const QByteArray& key, const QByteArray& text) {
    QByteArray out(MacBytes, Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char*>(out.data()),
                reinterpret_cast<const unsigned char*>(text.constData()), std::uint64_t(text.size()),
                reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

bool macMatches(const QByteArray& key, const QByteArray& text, const QByteArray& tag) {
    return tag.size() == MacBytes &&
           crypto_auth_verify(reinterpret_cast<const unsigned char*>(tag.constData()),
                              reinterpret_cast<const unsigned char*>(text.constData()),
                              std::uint64_t(text.size()),
                              reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

// One direction's stream key: the ephemeral exchange's key for that direction, bound to the
// installation's key and to the whole handshake transcript. Without the ephemeral secrets (gone
// once the handshake is over) the server key alone opens nothing that was recorded.
QByteArray directionKey(const QByteArray& master, const char* direction, const unsigned char* exchanged,
                        const QByteArray& transcript) {
    const QByteArray encMaster = deriveKey(master, 2, "CVNXencr");
    QByteArray input = QByteArray(direction);
    input.append(reinterpret_cast<const char*>(exchanged), crypto_kx_SESSIONKEYBYTES);
    input.append(transcript);
    QByteArray out(crypto_secretstream_xchacha20poly1305_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(encMaster.constData()),
                       std::size_t(encMaster.size()));
    sodium_memzero(input.data(), std::size_t(input.size()));
    return out;
}

// An ephemeral key pair of one handshake; the secret is wiped when it goes.
struct EphemeralKeys {
    unsigned char pk[crypto_kx_PUBLICKEYBYTES];
    unsigned char sk[crypto_kx_SECRETKEYBYTES];
    EphemeralKeys() { crypto_kx_keypair(pk, sk); }
    ~EphemeralKeys() { sodium_memzero(sk, sizeof sk); }
    EphemeralKeys(const EphemeralKeys&) = delete;
    EphemeralKeys& operator=(const EphemeralKeys&) = delete;
    QByteArray Public() const { return QByteArray(reinterpret_cast<const char*>(pk), sizeof pk); }
};

// The two directions' exchanged keys of one side; wiped when they go.
struct ExchangedKeys {
    unsigned char rx[crypto_kx_SESSIONKEYBYTES];
    unsigned char tx[crypto_kx_SESSIONKEYBYTES];
    ~ExchangedKeys() {
        sodium_memzero(rx, sizeof rx);
        sodium_memzero(tx, sizeof tx);
    }
};

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), std::size_t(n));
    return out;
}

void setSocketOptions(int fd, bool tcp) {
    timeval tv{SendTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (tcp) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
}

void setBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Finishes a non-blocking connect within the time left; closes fd and throws on failure.
void finishConnect(int fd, int rc, int timeoutMs, const QString& where) {
    if (rc != 0 && errno != EINPROGRESS) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        throw EnxDatabaseError(QStringLiteral("No server answers at %1 (%2).").arg(where, reason),
                               errorCodes::ConnectFailed);
    }
    if (rc != 0) {
        pollfd p{fd, POLLOUT, 0};
        int n;
        do
            n = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        while (n < 0 && errno == EINTR);
        int error = 0;
        socklen_t len = sizeof error;
        if (n <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            const QString reason = n == 0 ? QStringLiteral("timed out")
                                          : QString::fromLocal8Bit(std::strerror(error ? error : errno));
            ::close(fd);
            throw EnxDatabaseError(QStringLiteral("No server answers at %1 (%2).").arg(where, reason),
                                   errorCodes::ConnectFailed);
        }
    }
    setBlocking(fd, true);
}

QByteArray keyOf(const QByteArray& serverKey) {
    if (serverKey.size() != ServerKeyBytes)
        throw handshakeError(QStringLiteral("The server key must be %1 bytes.").arg(ServerKeyBytes));
    return serverKey;
}

} // namespace

bool loopbackOnly() {
    return qEnvironmentVariable("CORVANE_LOOPBACK_ONLY") == QLatin1String("1");
}

bool isLoopback(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127;
    return address == QHostAddress::LocalHostIPv6;
}

int connectTcp(const QString& host, quint16 port, int timeoutMs) {
    QHostAddress address;
    if (!address.setAddress(host)) {
        // Under the loopback guard a name is not looked up: the query itself would leave the
        // machine. Only "localhost" is known without asking anyone.
        if (loopbackOnly() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            throw EnxDatabaseError(
                QStringLiteral("Connection to %1 refused: only loopback addresses may be reached "
                               "while CORVANE_LOOPBACK_ONLY=1 is set.")
                    .arg(host),
                errorCodes::AddressRefused);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            address = QHostAddress(QHostAddress::LocalHost);
    }
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty())
            throw EnxDatabaseError(QStringLiteral("The server address \"%1\" is unknown.").arg(host),
                                   errorCodes::ConnectFailed);
        address = info.addresses().first();
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
    }
    if (loopbackOnly() && !isLoopback(address))
        throw EnxDatabaseError(
            QStringLiteral("Connection to %1 refused: only loopback addresses may be reached "
                           "while CORVANE_LOOPBACK_ONLY=1 is set.")
                .arg(host),
            errorCodes::AddressRefused);
    sockaddr_storage storage{};
    socklen_t length = 0;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &a, 16);
        length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw EnxDatabaseError(QStringLiteral("No socket could be made."), errorCodes::ConnectFailed);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
    finishConnect(fd, rc, timeoutMs, QStringLiteral("%1:%2").arg(host).arg(port));
    setSocketOptions(fd, true);
    return fd;
}

int connectLocal(const QString& path, int timeoutMs) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un addr{};
    if (encoded.size() >= qsizetype(sizeof addr.sun_path))
        throw EnxDatabaseError(QStringLiteral("The local socket path is too long: %1").arg(path),
                               errorCodes::ConnectFailed);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, encoded.constData(), std::size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw EnxDatabaseError(QStringLiteral("No socket could be made."), errorCodes::ConnectFailed);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    finishConnect(fd, rc, timeoutMs, path);
    setSocketOptions(fd, false);
    return fd;
}

SecureChannel::SecureChannel(int fd) : fd_(fd), lastHeard_(std::chrono::steady_clock::now()) {
    lastSendMs_ = nowMs();
}

SecureChannel::~SecureChannel() {
    if (fd_ >= 0)
        ::close(fd_);
    sodium_memzero(&push_, sizeof push_);
    sodium_memzero(&pull_, sizeof pull_);
}

void SecureChannel::WriteAll(const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::send(fd_, p, std::size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            closed_ = true;
            throw ELinkLost(QStringLiteral("The connection failed while sending."));
        }
        sent_ += std::uint64_t(n);
        p += n;
        left -= n;
    }
    lastSendMs_ = nowMs();
}

std::optional<QByteArray> SecureChannel::ReadFrame(int timeoutMs) {
    const std::int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    for (;;) {
        if (auto frame = decoder_.Next())
            return frame;
        if (closed_)
            throw ELinkLost(QStringLiteral("The connection is closed."));
        int wait = -1;
        if (deadline >= 0)
            wait = int(std::max<std::int64_t>(0, deadline - nowMs()));
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            closed_ = true;
            throw ELinkLost(QStringLiteral("The peer closed the connection."));
        }
        received_ += std::uint64_t(got);
        lastHeard_ = std::chrono::steady_clock::now();
        decoder_.Feed(buffer, std::size_t(got));
    }
}

void SecureChannel::StartEncryption(const QByteArray& sendKey, const QByteArray& receiveKey,
                                    const QByteArray& receiveHeader, QByteArray* sendHeader) {
    sendHeader->resize(HeaderBytes);
    crypto_secretstream_xchacha20poly1305_init_push(
        &push_, reinterpret_cast<unsigned char*>(sendHeader->data()),
        reinterpret_cast<const unsigned char*>(sendKey.constData()));
    if (receiveHeader.size() != HeaderBytes ||
        crypto_secretstream_xchacha20poly1305_init_pull(
            &pull_, reinterpret_cast<const unsigned char*>(receiveHeader.constData()),
            reinterpret_cast<const unsigned char*>(receiveKey.constData())) != 0)
        throw handshakeError(QStringLiteral("The peer sent a malformed stream header."));
}

QByteArray SecureChannel::ReadHandshakeFrame(std::int64_t deadline, const QString& peer) {
    try {
        auto frame = ReadFrame(int(std::max<std::int64_t>(0, deadline - nowMs())));
        if (!frame)
            throw handshakeError(QStringLiteral("The %1 did not complete the handshake in time.").arg(peer));
        return *frame;
    } catch (const ELinkLost&) {
        throw handshakeError(QStringLiteral("The %1 closed the connection during the handshake.").arg(peer));
    } catch (const EWireFormatError&) {
        throw handshakeError(QStringLiteral("The %1 sent a malformed handshake.").arg(peer));
    }
}

std::unique_ptr<SecureChannel> SecureChannel::Client(int fd, const QByteArray& serverKey,
                                                     ChannelOptions options, int timeoutMs) {
    ensureSodium();
    std::unique_ptr<SecureChannel> channel(new SecureChannel(fd));
    const QByteArray key = keyOf(serverKey);
    const QByteArray authKey = deriveKey(key, 1, "CVNXauth");
    const std::int64_t deadline = nowMs() + std::max(timeoutMs, 1);
    auto readHandshake = [&] { return channel->ReadHandshakeFrame(deadline, QStringLiteral("server")); };

    const int compressType = std::clamp(options.compressType, 0, MaxCompressType);
    const QByteArray clientNonce = randomBytes(NonceBytes);
    const EphemeralKeys ephemeral;
    const QByteArray hello = WireWriter()
                                 .Raw(Magic)
                                 .U8(Version)
                                 .Raw(clientNonce)
                                 .Raw(ephemeral.Public())
                                 .U8(std::uint8_t(compressType))
                                 .U32(options.compressLimit)
                                 .Take();
    try {
        channel->WriteAll(encodeFrame(hello));
    } catch (const ELinkLost&) {
        throw handshakeError(QStringLiteral("The server closed the connection during the handshake."));
    }

    const QByteArray answer = readHandshake();
    if (answer.startsWith(RefusalMagic))
        throw EnxDatabaseError(QString::fromUtf8(answer.mid(RefusalMagic.size())).left(300),
                               errorCodes::ServerRefused);
    QByteArray serverPublic;
    try {
        WireReader r(answer);
        if (r.Raw(4) != Magic || r.U8() != Version)
            throw EWireFormatError(QString());
        r.Raw(NonceBytes);
        serverPublic = r.Raw(KxKeyBytes);
        channel->options_.heartbeatMs = int(std::clamp<std::uint32_t>(r.U32(), 50, 600000));
        channel->options_.compressType = r.U8();
        channel->options_.compressLimit = r.U32();
        const QByteArray tag = r.Raw(MacBytes);
        r.ExpectEnd();
        if (channel->options_.compressType > MaxCompressType)
            throw EWireFormatError(QString());
        const QByteArray signedPart = answer.left(answer.size() - MacBytes);
        if (!macMatches(authKey, "S" + hello + signedPart, tag))
            throw handshakeError(
                QStringLiteral("The server could not prove that it holds this installation's "
                               "server key: wrong server key."));
    } catch (const EWireFormatError&) {
        throw handshakeError(QStringLiteral("The server sent a malformed handshake."));
    }

    ExchangedKeys exchanged;
    if (crypto_kx_client_session_keys(exchanged.rx, exchanged.tx, ephemeral.pk, ephemeral.sk,
                                      reinterpret_cast<const unsigned char*>(serverPublic.constData())) != 0)
        throw handshakeError(QStringLiteral("The server sent a malformed handshake."));
    const QByteArray transcript = hello + answer;
    QByteArray sendHeader(HeaderBytes, Qt::Uninitialized);
    const QByteArray proof = mac(authKey, "C" + transcript);
    // The client's stream header goes with its proof; the server's arrives with its acceptance.
    const QByteArray sendKey = directionKey(key, "c2s", exchanged.tx, transcript);
    crypto_secretstream_xchacha20poly1305_init_push(
        &channel->push_, reinterpret_cast<unsigned char*>(sendHeader.data()),
        reinterpret_cast<const unsigned char*>(sendKey.constData()));
    try {
        channel->WriteAll(encodeFrame(proof + sendHeader));
    } catch (const ELinkLost&) {
        throw handshakeError(QStringLiteral("The server closed the connection during the handshake."));
    }
    const QByteArray verdict = readHandshake();
    if (verdict.startsWith("NO"))
        throw handshakeError(
            QStringLiteral("The server refused this installation's server key: wrong server key."));
    if (!verdict.startsWith("OK") || verdict.size() != 2 + HeaderBytes)
        throw handshakeError(QStringLiteral("The server sent a malformed handshake."));
    const QByteArray receiveKey = directionKey(key, "s2c", exchanged.rx, transcript);
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &channel->pull_, reinterpret_cast<const unsigned char*>(verdict.constData() + 2),
            reinterpret_cast<const unsigned char*>(receiveKey.constData())) != 0)
        throw handshakeError(QStringLiteral("The server sent a malformed handshake."));
    channel->decoder_.SetMaxBody(MaxFrameBytes);
    channel->options_.latencyMs = 0;
    channel->options_.bytesPerSecond = 0;
    return channel;
}

std::unique_ptr<SecureChannel> SecureChannel::Server(int fd, const QByteArray& serverKey,
                                                     ChannelOptions options, int timeoutMs) {
    ensureSodium();
    std::unique_ptr<SecureChannel> channel(new SecureChannel(fd));
    channel->isServer_ = true;
    channel->options_ = options;
    const QByteArray key = keyOf(serverKey);
    const QByteArray authKey = deriveKey(key, 1, "CVNXauth");
    const std::int64_t deadline = nowMs() + std::max(timeoutMs, 1);
    auto readHandshake = [&] { return channel->ReadHandshakeFrame(deadline, QStringLiteral("client")); };

    QByteArray hello;
    try {
        hello = readHandshake();
    } catch (const EnxDatabaseError& e) {
        // Discovery of local servers connects and hangs up at once: no handshake was tried.
        if (channel->received_ == 0 && channel->closed_)
            throw handshakeError(QStringLiteral("The client closed the connection before any handshake."));
        throw;
    }
    QByteArray clientPublic;
    try {
        WireReader r(hello);
        if (r.Raw(4) != Magic || r.U8() != Version)
            throw EWireFormatError(QString());
        r.Raw(NonceBytes);
        clientPublic = r.Raw(KxKeyBytes);
        const int requested = r.U8();
        const std::uint32_t limit = r.U32();
        r.ExpectEnd();
        if (requested > MaxCompressType)
            throw EWireFormatError(QString());
        channel->options_.compressType = requested;
        channel->options_.compressLimit = limit;
    } catch (const EWireFormatError&) {
        throw handshakeError(QStringLiteral("The client sent a malformed handshake."));
    }

    const QByteArray serverNonce = randomBytes(NonceBytes);
    const EphemeralKeys ephemeral;
    ExchangedKeys exchanged;
    if (crypto_kx_server_session_keys(exchanged.rx, exchanged.tx, ephemeral.pk, ephemeral.sk,
                                      reinterpret_cast<const unsigned char*>(clientPublic.constData())) != 0)
        throw handshakeError(QStringLiteral("The client sent a malformed handshake."));
    WireWriter w;
    w.Raw(Magic).U8(Version).Raw(serverNonce).Raw(ephemeral.Public());
    w.U32(std::uint32_t(channel->options_.heartbeatMs));
    w.U8(std::uint8_t(channel->options_.compressType)).U32(channel->options_.compressLimit);
    const QByteArray signedPart = w.Data();
    const QByteArray answer = signedPart + mac(authKey, "S" + hello + signedPart);
    try {
        channel->WriteAll(encodeFrame(answer));
    } catch (const ELinkLost&) {
        throw handshakeError(QStringLiteral("The client closed the connection during the handshake."));
    }

    QByteArray proof;
    try {
        proof = readHandshake();
    } catch (const EnxDatabaseError& e) {
        // A client that rejects the server's proof hangs up here without a word.
        throw handshakeError(e.Message() + QStringLiteral(" The client may hold a different server key."));
    }
    if (proof.size() != MacBytes + HeaderBytes ||
        !macMatches(authKey, "C" + hello + answer, proof.left(MacBytes))) {
        try {
            channel->WriteAll(encodeFrame("NO"));
        } catch (const ELinkLost&) {
            // A client that has gone needs no refusal; the handshake fails all the same.
        }
        throw handshakeError(QStringLiteral("The client could not prove that it holds this installation's "
                                            "server key: wrong server key."));
    }
    const QByteArray transcript = hello + answer;
    QByteArray sendHeader;
    channel->StartEncryption(directionKey(key, "s2c", exchanged.tx, transcript),
                             directionKey(key, "c2s", exchanged.rx, transcript), proof.mid(MacBytes),
                             &sendHeader);
    try {
        channel->WriteAll(encodeFrame("OK" + sendHeader));
    } catch (const ELinkLost&) {
        throw handshakeError(QStringLiteral("The client closed the connection during the handshake."));
    }
    channel->decoder_.SetMaxBody(MaxFrameBytes);
    return channel;
}

void SecureChannel::Send(MessageKind kind, const QByteArray& payload) {
    // A message the peer would refuse is not sent at all: the peer would drop the link, while
    // refusing it here leaves the connection as it was.
    auto tooLarge = [&](qsizetype bytes) {
        return EnxDatabaseError(QStringLiteral("The request is too large to send: %1 bytes, while a message "
                                               "on the wire may be at most %2 MiB.")
                                    .arg(bytes)
                                    .arg(MaxFrameBytes >> 20),
                                errorCodes::MessageTooLarge);
    };
    if (std::uint64_t(payload.size()) + 1 > MaxMessageBytes)
        throw tooLarge(payload.size());
    const bool compress = options_.compressType > 0 && options_.compressType <= MaxCompressType &&
                          std::uint32_t(payload.size() + 1) >= options_.compressLimit && !payload.isEmpty();
    QByteArray packed;
    qsizetype packedSize = payload.size() + 2; // method byte, kind, payload
    if (compress) {
        QByteArray message;
        message.reserve(payload.size() + 1);
        message.append(char(kind));
        message.append(payload);
        packed = packMessage(message, options_.compressType, options_.compressLimit);
        packedSize = packed.size();
    }
    if (std::uint64_t(packedSize) + crypto_secretstream_xchacha20poly1305_ABYTES > MaxFrameBytes)
        throw tooLarge(payload.size());
    // Test shaping waits before the lock: heartbeats of the same connection are not held up.
    if (kind == MessageKind::Reply && (options_.latencyMs > 0 || options_.bytesPerSecond > 0)) {
        std::int64_t delayMs = options_.latencyMs;
        if (options_.bytesPerSecond > 0)
            delayMs += std::int64_t(packedSize) * 1000 / options_.bytesPerSecond;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    std::lock_guard lock(sendMutex_);
    if (compress) {
        SendPacked(packed.constData(), packed.size());
        return;
    }
    // Uncompressed: the message is laid out once in a buffer kept from message to message and
    // encrypted from there straight into the frame that goes out.
    plain_.resize(packedSize);
    plain_[0] = 0; // stored
    plain_[1] = char(kind);
    std::memcpy(plain_.data() + 2, payload.constData(), std::size_t(payload.size()));
    SendPacked(plain_.constData(), plain_.size());
    releaseLarge(plain_);
}

bool SecureChannel::TrySendHeartbeat() {
    std::unique_lock lock(sendMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    const char heartbeat[2] = {0, char(MessageKind::Heartbeat)};
    SendPacked(heartbeat, 2);
    return true;
}

void SecureChannel::releaseLarge(QByteArray& buffer) {
    // Buffers are kept for the next message, but not a rare huge one's worth of memory.
    if (buffer.capacity() > 4 * 1024 * 1024)
        buffer = QByteArray();
}

void SecureChannel::SendPacked(const char* packed, qsizetype size) {
    if (closed_)
        throw ELinkLost(QStringLiteral("The connection is closed."));
    const qsizetype cipherSize = size + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES);
    frame_.resize(LengthPrefixBytes + cipherSize);
    auto* out = reinterpret_cast<unsigned char*>(frame_.data());
    out[0] = std::uint8_t(std::uint32_t(cipherSize) >> 24);
    out[1] = std::uint8_t(std::uint32_t(cipherSize) >> 16);
    out[2] = std::uint8_t(std::uint32_t(cipherSize) >> 8);
    out[3] = std::uint8_t(std::uint32_t(cipherSize));
    unsigned long long cipherLength = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &push_, out + LengthPrefixBytes, &cipherLength, reinterpret_cast<const unsigned char*>(packed),
        std::uint64_t(size), nullptr, 0, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    WriteAll(frame_);
    releaseLarge(frame_);
}

std::optional<Message> SecureChannel::Decrypt(const QByteArray& frame) {
    if (frame.size() < qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES))
        throw EWireFormatError(QStringLiteral("A frame is too short to be genuine."));
    QByteArray packed(frame.size() - qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES),
                      Qt::Uninitialized);
    unsigned long long length = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&pull_, reinterpret_cast<unsigned char*>(packed.data()),
                                                   &length, &tag,
                                                   reinterpret_cast<const unsigned char*>(frame.constData()),
                                                   std::uint64_t(frame.size()), nullptr, 0) != 0)
        throw EWireFormatError(QStringLiteral("A frame failed its authenticity check."));
    packed.resize(qsizetype(length));
    if (packed.size() < 2)
        throw EWireFormatError(QStringLiteral("An empty message arrived."));
    MessageKind kind;
    QByteArray payload;
    if (packed[0] == 0) {
        // Stored: the payload is the decrypted buffer itself, behind its two leading bytes.
        kind = MessageKind(std::uint8_t(packed[1]));
        payload = std::move(packed);
        payload.remove(0, 2);
    } else {
        QByteArray message = unpackMessage(packed);
        if (message.isEmpty())
            throw EWireFormatError(QStringLiteral("An empty message arrived."));
        kind = MessageKind(std::uint8_t(message[0]));
        payload = std::move(message);
        payload.remove(0, 1);
    }
    if (kind != MessageKind::Request && kind != MessageKind::Reply && kind != MessageKind::Heartbeat &&
        kind != MessageKind::Notice)
        throw EWireFormatError(QStringLiteral("A message of unknown kind arrived."));
    if (kind == MessageKind::Heartbeat)
        return std::nullopt;
    return Message{kind, std::move(payload)};
}

std::optional<Message> SecureChannel::Receive(int timeoutMs) {
    if (!held_.empty()) {
        Message m = std::move(held_.front());
        held_.pop_front();
        return m;
    }
    const std::int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (deadline >= 0)
            wait = int(std::max<std::int64_t>(0, deadline - nowMs()));
        auto frame = ReadFrame(wait);
        if (!frame)
            return std::nullopt;
        if (auto message = Decrypt(*frame))
            return message;
    }
}

bool SecureChannel::Alive() {
    if (closed_)
        return false;
    // Everything that has arrived is read, so that a close behind a waiting reply is seen.
    try {
        for (;;) {
            auto frame = ReadFrame(0);
            if (!frame)
                break;
            if (auto message = Decrypt(*frame))
                held_.push_back(std::move(*message));
        }
    } catch (const Exception&) {
        closed_ = true;
        return false;
    }
    const auto silent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastHeard_)
            .count();
    return silent <= DeadAfterMs();
}

void SecureChannel::Shutdown() {
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

void SecureChannel::Abort() {
    closed_ = true;
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
}

bool SecureChannel::SendQueued() const {
    int queued = 0;
    return fd_ >= 0 && ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0;
}

qint64 SecureChannel::MsSinceLastSend() const {
    return nowMs() - lastSendMs_.load();
}

QByteArray refusalFrame(const QString& message) {
    return encodeFrame(RefusalMagic +
                       message.toUtf8().left(int(MaxHandshakeFrameBytes) - RefusalMagic.size()));
}

QByteArray parseKey(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    if (trimmed.size() != ServerKeyBytes * 2)
        throw EConvertError(
            QStringLiteral("A server key must be %1 hexadecimal digits.").arg(ServerKeyBytes * 2));
    for (char c : trimmed)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw EConvertError(
                QStringLiteral("A server key must be %1 hexadecimal digits.").arg(ServerKeyBytes * 2));
    return QByteArray::fromHex(trimmed);
}

QByteArray readKeyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("The key file %1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray text = file.read(4096);
    try {
        return parseKey(text);
    } catch (const EConvertError& e) {
        throw EConvertError(QStringLiteral("The key file %1 is malformed. %2").arg(path, e.Message()));
    }
}

QByteArray ensureKeyFile(const QString& path, const QByteArray& seed) {
    if (QFileInfo::exists(path))
        return readKeyFile(path);
    ensureSodium();
    const QByteArray key = seed.size() == ServerKeyBytes ? seed : randomBytes(ServerKeyBytes);
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return readKeyFile(path);
        throw EInOutError(QStringLiteral("The key file %1 cannot be created: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QByteArray text = key.toHex() + '\n';
    const bool ok = ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
    ::close(fd);
    if (!ok)
        throw EInOutError(QStringLiteral("The key file %1 cannot be written.").arg(path));
    return key;
}

} // namespace wire
