// One authenticated, encrypted connection between a database client and the server, over a
// TCP or Unix-domain socket: the handshake that proves both ends hold the installation's server
// key, encryption of both directions, the negotiated compression, heartbeats and byte counters.
// Also the socket helpers both ends use, with the loopback guard of test and CI runs.
#pragma once

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/WireProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

/// The link to the peer is gone (closed, reset, or silent past the heartbeat limit).
CORVANE_DECLARE_EXCEPTION(ELinkLost, Exception);

namespace wire {

/// Error codes of connection failures (beside 11276, the lost link).
namespace errorCodes {
constexpr int ConnectFailed = 11277;   ///< no server answered at that address
constexpr int HandshakeFailed = 11278; ///< the peers do not share the server key, or spoke nonsense
constexpr int AddressRefused = 11279;  ///< the loopback guard refused an address
constexpr int ServerRefused = 11280;   ///< the server is at its limit and said so
constexpr int MessageTooLarge = 11281; ///< a request beyond the wire's limit, refused before sending
} // namespace errorCodes

/// What travels inside a frame. A notice is a request whose answer the client does not want:
/// the server runs it and sends nothing back.
enum class MessageKind : std::uint8_t { Request = 1, Reply = 2, Heartbeat = 3, Notice = 4 };

/// One received message.
struct Message {
    MessageKind kind;
    QByteArray payload;
};

/// The length of an installation's server key in bytes.
constexpr int ServerKeyBytes = 32;

/// True when the environment asks that no packet leaves loopback (CORVANE_LOOPBACK_ONLY=1).
bool loopbackOnly();

/// True for 127.0.0.0/8 and ::1 (also in their IPv4-mapped form).
bool isLoopback(const QHostAddress& address);

/// Connects a TCP socket to host:port within `timeoutMs`. Host names are resolved first.
/// Throws EnxDatabaseError (AddressRefused under the loopback guard for any address outside
/// loopback, ConnectFailed when nothing answers in time). Returns the connected descriptor.
int connectTcp(const QString& host, quint16 port, int timeoutMs);

/// Connects to a Unix-domain socket at `path` within `timeoutMs`. Throws EnxDatabaseError.
int connectLocal(const QString& path, int timeoutMs);

/// Settings one end brings to a connection.
struct ChannelOptions {
    int compressType = 0;               ///< 0 none, 1..9 zlib level, 10 zstd
    std::uint32_t compressLimit = 4096; ///< messages shorter than this go uncompressed
    int heartbeatMs = 1000;             ///< the server's heartbeat period (the server's value holds)
    int latencyMs = 0;                  ///< test shaping: delay before each reply
    std::int64_t bytesPerSecond = 0;    ///< test shaping: bandwidth of replies, 0 unlimited
};

/// An established connection. Owns its socket. Send may be called from any thread; Receive
/// from one thread at a time.
class SecureChannel {
public:
    ~SecureChannel();
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    /// Runs the client's side of the handshake on the connected socket `fd` (taken over, closed
    /// on failure) within `timeoutMs`. Throws EnxDatabaseError (HandshakeFailed) with a clear
    /// message when the server does not prove the key or refuses ours.
    static std::unique_ptr<SecureChannel> Client(int fd, const QByteArray& serverKey, ChannelOptions options,
                                                 int timeoutMs);

    /// Runs the server's side of the handshake on the accepted socket `fd` (taken over) within
    /// `timeoutMs`. The client's compression request is accepted when valid. Throws
    /// EnxDatabaseError (HandshakeFailed) when the client fails to prove the key, sends
    /// garbage, or does not finish in time.
    static std::unique_ptr<SecureChannel> Server(int fd, const QByteArray& serverKey, ChannelOptions options,
                                                 int timeoutMs);

    /// Sends one message, compressed as negotiated and encrypted. Replies are shaped by the
    /// test options. Throws ELinkLost when the socket fails; EnxDatabaseError (MessageTooLarge)
    /// before sending anything when the message exceeds the wire's limits.
    void Send(MessageKind kind, const QByteArray& payload);

    /// Sends a heartbeat unless a message is being sent right now (then it is not needed);
    /// answers whether it went. Throws ELinkLost when the socket fails.
    bool TrySendHeartbeat();

    /// Waits up to `timeoutMs` (negative: without limit) for the next message; nullopt on
    /// time-out. Throws ELinkLost on a closed or failed link, EWireFormatError on bad data.
    std::optional<Message> Receive(int timeoutMs);

    /// Non-blocking check: reads whatever has arrived (answering nothing), and answers whether
    /// the link is still up: no close seen, and the peer heard within the heartbeat limit.
    /// Messages other than heartbeats are kept for the next Receive.
    bool Alive();

    /// Wakes a blocked Receive and makes every later call fail (used on shutdown).
    void Shutdown();
    /// Closes the socket at once with a reset instead of an orderly close (test facility).
    void Abort();

    /// Bytes written to and read from the socket, frames and handshake included.
    std::uint64_t BytesSent() const { return sent_.load(); }
    std::uint64_t BytesReceived() const { return received_.load(); }
    /// The negotiated settings.
    int CompressType() const { return options_.compressType; }
    std::uint32_t CompressLimit() const { return options_.compressLimit; }
    int HeartbeatMs() const { return options_.heartbeatMs; }
    /// Milliseconds of silence after which the peer counts as dead.
    int DeadAfterMs() const { return options_.heartbeatMs * 3 + 500; }
    /// True when bytes sent earlier still wait in the socket's queue (the peer is not reading).
    bool SendQueued() const;
    /// Milliseconds since this end last sent anything.
    qint64 MsSinceLastSend() const;

private:
    explicit SecureChannel(int fd);
    void WriteAll(const QByteArray& bytes);
    void SendPacked(const char* packed, qsizetype size);
    static void releaseLarge(QByteArray& buffer);
    std::optional<QByteArray> ReadFrame(int timeoutMs);
    /// Reads the next handshake frame by `deadline` (nowMs), turning a timeout, a closed link or
    /// a malformed frame into the handshake error that names the `peer` ("server" or "client").
    QByteArray ReadHandshakeFrame(std::int64_t deadline, const QString& peer);
    std::optional<Message> Decrypt(const QByteArray& frame);
    void StartEncryption(const QByteArray& sendKey, const QByteArray& receiveKey,
                         const QByteArray& receiveHeader, QByteArray* sendHeader);

    int fd_;
    ChannelOptions options_;
    FrameDecoder decoder_{MaxHandshakeFrameBytes};
    std::mutex sendMutex_;
    QByteArray plain_; // guarded by sendMutex_: the message being sent, kept for the next one
    QByteArray frame_; // guarded by sendMutex_: the encrypted frame being sent
    crypto_secretstream_xchacha20poly1305_state push_{};
    crypto_secretstream_xchacha20poly1305_state pull_{};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<bool> closed_{false};
    std::deque<Message> held_;
    std::chrono::steady_clock::time_point lastHeard_;
    std::atomic<std::int64_t> lastSendMs_{0};
    bool isServer_ = false;
};

/// The frame a server sends instead of its handshake answer when it cannot take a connection;
/// the client shows `message`.
QByteArray refusalFrame(const QString& message);

/// Reads a key file: 64 hexadecimal digits (blanks and line breaks around them ignored).
/// Throws EInOutError when unreadable, EConvertError when malformed.
QByteArray readKeyFile(const QString& path);

/// Makes a key file, owner-only, when `path` does not exist, holding `seed` when it is a key
/// and a new random key otherwise; returns the key in the file. Throws EInOutError.
QByteArray ensureKeyFile(const QString& path, const QByteArray& seed = QByteArray());

/// Parses a key given as 64 hexadecimal digits. Throws EConvertError.
QByteArray parseKey(const QByteArray& text);

} // namespace wire
