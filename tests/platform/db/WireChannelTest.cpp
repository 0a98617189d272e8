// The authenticated, encrypted connection on a real socket pair: both ends must hold the same
// server key, nothing readable crosses, compression is what the client asked for, and a
// closed or silent peer is noticed without blocking.
#include "platform/db/WireChannel.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace wire;

namespace {

// Each call gives an independent key of ServerKeyBytes from libsodium, so two calls model a client
// and a server holding different keys.
QByteArray randomKey() {
    QByteArray key(ServerKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), std::size_t(key.size()));
    return key;
}

// Each side ends with either a channel or the message of the error it threw, so a test can tell
// which side failed and why.
struct Pair {
    std::unique_ptr<SecureChannel> client;
    std::unique_ptr<SecureChannel> server;
    QString clientError;
    QString serverError;
};

// Runs both handshakes over a socket pair, the server's on its own thread.
Pair handshake(const QByteArray& clientKey, const QByteArray& serverKey, ChannelOptions clientOptions = {},
               ChannelOptions serverOptions = {}) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Pair pair;
    // The server handshake runs on its own thread because both handshakes block waiting for each
    // other's messages; each side has a 2000 ms limit.
    std::thread serverSide([&] {
        try {
            pair.server = SecureChannel::Server(fds[1], serverKey, serverOptions, 2000);
        } catch (const EnxDatabaseError& e) {
            pair.serverError = e.Message();
        }
    });
    try {
        pair.client = SecureChannel::Client(fds[0], clientKey, clientOptions, 2000);
    } catch (const EnxDatabaseError& e) {
        pair.clientError = e.Message();
    }
    // Joining before returning keeps the lambda's references to fds, pair and serverOptions valid
    // and makes the server's result visible to the caller.
    serverSide.join();
    return pair;
}

// The line repeated 200 times gives a payload that is large and highly repetitive, well above the
// 100-byte compressLimit used below.
QByteArray contactRow() {
    return QByteArray("Margaret Okonkwo-Delacroix, 41 Wattle Street, 0412 555 987 ").repeated(200);
}

} // namespace

TEST(WireChannel, SameKeyConnectsAndCarriesMessagesBothWays) {
    const QByteArray key = randomKey();
    ChannelOptions wanted;
    wanted.compressType = 10;
    wanted.compressLimit = 100;
    Pair pair = handshake(key, key, wanted);
    ASSERT_TRUE(pair.client) << pair.clientError.toStdString();
    ASSERT_TRUE(pair.server) << pair.serverError.toStdString();
    // Only the client asked for compression type 10, yet both ends report it, so the server adopts
    // the client's choice.
    EXPECT_EQ(pair.server->CompressType(), 10);
    EXPECT_EQ(pair.client->CompressType(), 10);
    EXPECT_EQ(pair.server->CompressLimit(), 100u);

    pair.client->Send(MessageKind::Request, "ping");
    auto request = pair.server->Receive(2000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, MessageKind::Request);
    EXPECT_EQ(request->payload, QByteArray("ping"));

    // The heartbeat goes out before the reply on the same stream, so the client must read past it;
    // the equal byte counters below therefore include the heartbeat frame.
    pair.server->Send(MessageKind::Heartbeat, QByteArray());
    pair.server->Send(MessageKind::Reply, contactRow());
    auto reply = pair.client->Receive(2000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MessageKind::Reply) << "heartbeats are not handed out";
    EXPECT_EQ(reply->payload, contactRow());
    EXPECT_GT(pair.client->BytesReceived(), 0u);
    EXPECT_EQ(pair.client->BytesReceived(), pair.server->BytesSent());
}

TEST(WireChannel, WrongKeyFailsOnBothSidesWithClearMessages) {
    Pair pair = handshake(randomKey(), randomKey());
    EXPECT_FALSE(pair.client);
    EXPECT_FALSE(pair.server);
    EXPECT_TRUE(pair.clientError.contains("wrong server key")) << pair.clientError.toStdString();
    EXPECT_FALSE(pair.serverError.isEmpty());
}

TEST(WireChannel, MalformedOrSilentClientIsRefusedWithinTheHandshakeTime) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"oversized first frame", QByteArray("\x7f\xff\xff\xff", 4)},
        {"wrong magic", encodeFrame(QByteArray(42, 'A'))},
        {"truncated hello", encodeFrame("CVNX\x01")},
        {"silent", QByteArray()},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The silent case writes nothing, so only the 300 ms handshake limit can end it; the
        // two-second bound shows that no case blocks longer.
        if (!c.bytes.isEmpty()) {
            ASSERT_EQ(::write(fds[0], c.bytes.constData(), std::size_t(c.bytes.size())), c.bytes.size());
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(SecureChannel::Server(fds[1], randomKey(), {}, 300), EnxDatabaseError) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        ::close(fds[0]);
    }
}

TEST(WireChannel, TamperedFrameIsRefused) {
    const QByteArray key = randomKey();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // A relay thread between the two ends flips one bit of the first encrypted frame.
    int inner[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inner), 0);
    std::unique_ptr<SecureChannel> server;
    std::thread serverSide([&] { server = SecureChannel::Server(fds[1], key, {}, 2000); });
    std::atomic<bool> tamper{false};
    // The relay forwards bytes in both directions between inner[1] and fds[0] until poll has been
    // idle for 3 s or either end closes.
    std::thread relay([&] {
        char buffer[4096];
        for (;;) {
            pollfd p[2] = {{inner[1], POLLIN, 0}, {fds[0], POLLIN, 0}};
            if (::poll(p, 2, 3000) <= 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                // Index 0 is the client-to-server direction; the last byte of any read longer than
                // 10 bytes is flipped.
                if (i == 0 && tamper && n > 10)
                    buffer[n - 1] = char(buffer[n - 1] ^ 1);
                ::send(i == 0 ? fds[0] : inner[1], buffer, std::size_t(n), MSG_NOSIGNAL);
            }
        }
    });
    auto client = SecureChannel::Client(inner[0], key, {}, 2000);
    serverSide.join();
    // Tampering starts only after the server handshake has joined, so the handshake frames pass
    // through unchanged and only the request frame is altered.
    tamper = true;
    client->Send(MessageKind::Request, "drop table");
    // The altered frame must fail with EWireFormatError at the server rather than be handed out.
    EXPECT_THROW(server->Receive(2000), EWireFormatError);
    client->Shutdown();
    server->Shutdown();
    ::shutdown(inner[1], SHUT_RDWR);
    // Shutting down both channels and inner[1] gives the relay end-of-stream, so it returns well
    // before its 3 s poll timeout.
    relay.join();
    ::close(inner[1]);
}

TEST(WireChannel, AliveTurnsFalseWhenPeerClosesOrFallsSilent) {
    const QByteArray key = randomKey();
    ChannelOptions fast;
    fast.heartbeatMs = 100;
    {
        // The heartbeat interval is set only on the server's options.
        Pair pair = handshake(key, key, {}, fast);
        ASSERT_TRUE(pair.client);
        EXPECT_TRUE(pair.client->Alive());
        // Destroying the server channel closes its socket; the client has to notice this at once,
        // and a later Receive reports ELinkLost.
        pair.server.reset(); // the socket closes
        EXPECT_FALSE(pair.client->Alive());
        EXPECT_THROW(pair.client->Receive(100), ELinkLost);
    }
    {
        Pair pair = handshake(key, key, {}, fast);
        ASSERT_TRUE(pair.client);
        // The client reports the server's 100 ms interval, so the interval travels in the
        // handshake.
        EXPECT_EQ(pair.client->HeartbeatMs(), 100);
        const auto started = std::chrono::steady_clock::now();
        // Alive is polled every 20 ms for up to 5 s; the elapsed time must then reach DeadAfterMs,
        // less 50 ms of slack.
        while (pair.client->Alive() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(pair.client->Alive()) << "a server that sends no heartbeat counts as dead";
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(pair.client->DeadAfterMs() - 50));
    }
}

TEST(WireChannel, KeyFileIsMadeOwnerOnlyAndReadBack) {
    const QString path = corvane::test::homeDir() + "/keys/server.key";
    QDir().mkpath(corvane::test::homeDir() + "/keys");
    // The first call creates a key file of ServerKeyBytes, which must be readable and writable by
    // its owner only.
    const QByteArray made = ensureKeyFile(path);
    EXPECT_EQ(made.size(), ServerKeyBytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ensureKeyFile(path), made) << "an existing key is kept";
    EXPECT_EQ(readKeyFile(path), made);

    // A file whose content is not a key raises EConvertError, while a missing file raises
    // EInOutError.
    corvane::test::writeFile(path + ".bad", "not a key\n");
    EXPECT_THROW(readKeyFile(path + ".bad"), EConvertError);
    EXPECT_THROW(readKeyFile(path + ".missing"), EInOutError);
}

TEST(WireChannel, LoopbackGuardRefusesOtherAddressesAtOnce) {
    // Each address below must be refused before any connection is tried, including an IPv4-mapped
    // IPv6 form and a host name, and the message must name the CORVANE_LOOPBACK_ONLY setting.
    ASSERT_TRUE(loopbackOnly());
    for (const char* host :
         {"192.0.2.1", "10.1.2.3", "::ffff:192.0.2.7", "2001:db8::1", "officeserver.example"}) {
        try {
            ::close(connectTcp(host, 16000, 200));
            ADD_FAILURE() << host << " was reached";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), errorCodes::AddressRefused) << host;
            EXPECT_TRUE(e.Message().contains("CORVANE_LOOPBACK_ONLY")) << host;
        }
    }
    EXPECT_TRUE(isLoopback(QHostAddress("127.8.9.10")));
    EXPECT_TRUE(isLoopback(QHostAddress("::1")));
    EXPECT_FALSE(isLoopback(QHostAddress("128.0.0.1")));
}
