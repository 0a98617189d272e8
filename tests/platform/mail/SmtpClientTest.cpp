// The SMTP client against a real SMTP server on 127.0.0.1: one connection for many e-mails,
// the login only over verified TLS, refusals told apart, broken servers and aborts bounded.
#include "platform/mail/SmtpClient.h"

#include "tests/support/SmtpTestServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>

using corvane::mail::ESmtpError;
using corvane::mail::SmtpClient;
using corvane::mail::SmtpSettings;
using corvane::test::SmtpTestServer;

namespace {

// Points a client at the test server's loopback port with limits of a few seconds, so a hung
// exchange fails the test instead of stalling it.
SmtpSettings settingsFor(const SmtpTestServer& server) {
    SmtpSettings s;
    s.host = "127.0.0.1";
    s.port = server.Port();
    s.connectTimeoutMs = 5000;
    s.responseTimeoutSeconds = 5;
    s.exchangeTimeoutMs = 20000;
    return s;
}

// The smallest message the tests need: one header line, the blank CRLF line, then the body.
QByteArray mail(const QByteArray& body) {
    return "Subject: test\r\n\r\n" + body;
}

/// Runs `body`, expecting an ESmtpError; returns it.
template <typename F> ESmtpError expectSmtpError(F body) {
    try {
        body();
    } catch (const ESmtpError& e) {
        return e;
    }
    // Reached only when body returned normally. The test is marked failed, and an error built here
    // is returned so that the caller's checks still run.
    ADD_FAILURE() << "no ESmtpError was raised";
    return ESmtpError("none", false, 0);
}

} // namespace

// Three Send calls between one Connect and one Disconnect must reach the server over a single
// connection. The first body begins with a line starting with ".", which SMTP escapes on the wire,
// and the test expects the server to store it unchanged.
TEST(SmtpClient, ManyMailsGoOverOneConnection) {
    SmtpTestServer server;
    SmtpClient client(settingsFor(server));
    client.Connect();
    EXPECT_TRUE(client.Connected());
    client.Send("ann@example.com", {"1@sms.example", "2@sms.example"}, mail(".dot line\r\nsecond\r\n"));
    client.Send("ann@example.com", {"3@sms.example"}, mail("two\r\n"));
    client.Send("ann@example.com", {"4@sms.example"}, mail("three\r\n"));
    client.Disconnect();
    EXPECT_FALSE(client.Connected());

    const auto messages = server.WaitForMessages(3);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].from, "ann@example.com");
    EXPECT_EQ(messages[0].to, QStringList({"1@sms.example", "2@sms.example"}));
    EXPECT_EQ(messages[0].bytes, mail(".dot line\r\nsecond\r\n"));
    EXPECT_EQ(messages[2].to, QStringList({"4@sms.example"}));
    EXPECT_EQ(server.Stats().connections, 1);
}

// The server demands STARTTLS and a login, and the client trusts only the server's own certificate
// file. No Connect is called: Send is expected to open the connection itself. The stats confirm
// that the one login came after TLS began.
TEST(SmtpClient, LoginGoesOverVerifiedTls) {
    SmtpTestServer::Options o;
    o.tls = true;
    o.requireStartTls = true;
    o.user = "ann";
    o.password = "s3cret!";
    SmtpTestServer server(o);
    SmtpSettings s = settingsFor(server);
    s.userName = "ann";
    s.password = "s3cret!";
    s.trustedCertificates = server.CertificateFile();
    SmtpClient client(s);
    client.Send("ann@example.com", {"1@sms.example"}, mail("hello\r\n"));
    client.Disconnect();
    ASSERT_EQ(server.WaitForMessages(1).size(), 1u);
    EXPECT_EQ(server.Stats().logins, 1);
    EXPECT_EQ(server.Stats().loginsTls, 1);
}

// Each case must fail before the server stores a message or counts a login. The error must be
// permanent, must say whether the login itself was refused, must contain the expected text, and
// must never echo the password "pw". login sets credentials, and trust adds the server's
// certificate file.
TEST(SmtpClient, RefusalsThatNoRetryMendsArePermanent) {
    struct Case {
        const char* name;
        SmtpTestServer::Options options;
        bool login;
        bool trust;
        bool permanent;
        bool loginRefused;
        const char* text;
    };
    // plain offers no TLS, so a client holding credentials must refuse to send them and name
    // STARTTLS.
    SmtpTestServer::Options plain;
    SmtpTestServer::Options tls;
    tls.tls = true;
    tls.user = "ann";
    tls.password = "pw";
    SmtpTestServer::Options refusing;
    refusing.refusals = {"bad@sms.example=550", "busy@sms.example=450"};
    const Case cases[] = {
        {"login without STARTTLS", plain, true, false, true, false, "STARTTLS"},
        {"certificate not trusted", tls, true, false, true, false, "certificate"},
        {"wrong password", tls, true, true, true, true, "SMTP login refused: "},
        {"no login where one is required", tls, false, false, true, true,
         "requires a user name and password"},
    };
    for (const Case& c : cases) {
        SmtpTestServer server(c.options);
        SmtpSettings s = settingsFor(server);
        if (c.login) {
            s.userName = "ann";
            // Only the "wrong password" case sends "nope"; the other login cases send the server's
            // "pw".
            s.password = QString::fromLatin1(c.name) == "wrong password" ? "nope" : "pw";
        }
        if (c.trust)
            s.trustedCertificates = server.CertificateFile();
        SmtpClient client(s);
        const ESmtpError e =
            expectSmtpError([&] { client.Send("ann@example.com", {"1@sms.example"}, mail("x\r\n")); });
        EXPECT_EQ(e.Permanent(), c.permanent) << c.name;
        EXPECT_EQ(e.LoginRefused(), c.loginRefused) << c.name;
        EXPECT_TRUE(e.Message().contains(c.text)) << c.name << ": " << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("pw")) << c.name;
        EXPECT_EQ(server.Stats().messages, 0) << c.name;
        EXPECT_EQ(server.Stats().logins, 0) << c.name;
    }

    // This server answers the recipient bad@ with 550 and busy@ with 450. One client is reused for
    // both Sends after the first one throws.
    SmtpTestServer server(refusing);
    SmtpClient client(settingsFor(server));
    // A 5xx refusal of one recipient out of two is permanent, keeps its reply code, and is not a
    // login refusal.
    const ESmtpError hard = expectSmtpError([&] {
        client.Send("a@example.com", {"ok@sms.example", "bad@sms.example"}, mail("x\r\n"));
    });
    EXPECT_TRUE(hard.Permanent());
    EXPECT_FALSE(hard.LoginRefused()) << "a refused recipient is about the message, not the account";
    EXPECT_EQ(hard.ReplyCode(), 550);
    // A 4xx refusal is transient: a later retry may succeed.
    const ESmtpError soft =
        expectSmtpError([&] { client.Send("a@example.com", {"busy@sms.example"}, mail("x\r\n")); });
    EXPECT_FALSE(soft.Permanent());
    EXPECT_EQ(soft.ReplyCode(), 450);
    // A refused recipient stops the whole e-mail: nobody of its block got it.
    EXPECT_EQ(server.Stats().messages, 0);
}

// Three kinds of server are tried: one that stays silent, one that drops the connection and one
// that answers with garbage. With 1 s response and 3 s exchange limits, each Send must throw a
// non-empty transient error and leave the client disconnected.
TEST(SmtpClient, BrokenServersGiveTransientErrorsInBoundedTime) {
    for (const char* mode : {"silent", "drop", "garbage"}) {
        SmtpTestServer::Options o;
        o.mode = mode;
        SmtpTestServer server(o);
        SmtpSettings s = settingsFor(server);
        s.responseTimeoutSeconds = 1;
        s.exchangeTimeoutMs = 3000;
        SmtpClient client(s);
        const ESmtpError e =
            expectSmtpError([&] { client.Send("a@example.com", {"1@sms.example"}, mail("x\r\n")); });
        EXPECT_FALSE(e.Permanent()) << mode << ": " << e.Message().toStdString();
        EXPECT_FALSE(e.Message().isEmpty()) << mode;
        EXPECT_FALSE(client.Connected()) << mode;
        EXPECT_EQ(server.Stats().messages, 0) << mode;
    }
}

// Connect to a silent server could wait two minutes. Another thread calls Abort after 300 ms, and
// the blocked Connect must throw an "aborted" error well within a minute. This means Abort is
// expected to work while another thread is inside Connect.
TEST(SmtpClient, AbortEndsAnExchangeUnderWayFromAnotherThread) {
    SmtpTestServer::Options o;
    o.mode = "silent";
    SmtpTestServer server(o);
    SmtpSettings s = settingsFor(server);
    s.responseTimeoutSeconds = 120;
    s.exchangeTimeoutMs = 120000;
    SmtpClient client(s);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.Abort();
    });
    QElapsedTimer timer;
    timer.start();
    const ESmtpError e = expectSmtpError([&] { client.Connect(); });
    // A std::thread must be joined before it is destroyed, or std::terminate runs.
    stopper.join();
    EXPECT_LT(timer.elapsed(), 60000); // far below the two-minute limits it was given
    EXPECT_TRUE(e.Message().contains("aborted"));
    // Once aborted, the client starts nothing new.
    expectSmtpError([&] { client.Connect(); });
}

TEST(SmtpClient, HostTextCannotChangeTheServerUrl) {
    // Each host would change a URL built from it, or is empty: a path, a space, CR LF with a
    // command, a user part, or brackets around something that is not IPv6. Each must be refused as
    // a permanent "Invalid SMTP host" error.
    for (const char* host : {"", "mail.example.com/path", "a b", "host\r\nQUIT", "user@host", "[not-ipv6]"}) {
        SmtpSettings s;
        s.host = host;
        SmtpClient client(s);
        const ESmtpError e = expectSmtpError([&] { client.Connect(); });
        EXPECT_TRUE(e.Permanent()) << host;
        EXPECT_TRUE(e.Message().startsWith("Invalid SMTP host")) << host;
    }
    // Plain names, IPv4 addresses and bracketed IPv6 literals stay valid.
    EXPECT_TRUE(corvane::mail::ValidSmtpHost("mail.example.com"));
    EXPECT_TRUE(corvane::mail::ValidSmtpHost("127.0.0.1"));
    EXPECT_TRUE(corvane::mail::ValidSmtpHost("[::1]"));
}

TEST(SmtpClient, LoopbackGuardRefusesOtherAddressesBeforeConnecting) {
    // The address 0.0.0.0 lies outside 127.0.0.0/8, yet Linux would connect it to this machine:
    // even a guard that failed could send nothing beyond it.
    SmtpTestServer server;
    // Only the host is changed; the port is still the test server's, so a connection that got past
    // the guard would show up in Stats.
    SmtpSettings s = settingsFor(server);
    s.host = "0.0.0.0";
    SmtpClient client(s);
    const ESmtpError e = expectSmtpError([&] { client.Connect(); });
    EXPECT_TRUE(e.Message().contains("only loopback addresses")) << e.Message().toStdString();
    EXPECT_EQ(server.Stats().connections, 0);
}
