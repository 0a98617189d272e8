// The network transports against a real corvane-dbserver on 127.0.0.1: each lists the server,
// connects to its entry within the time-out, carries a session's queries, reports a lost
// server at once without blocking, and never publishes the server key.
#include "platform/db/NetworkTransports.h"

#include "tests/support/DatabaseServerProcess.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QThread>
#include <gtest/gtest.h>

using corvane::test::DatabaseServerProcess;

namespace {

// Describes one transport kind to test: a short name used in failure messages, a factory giving a
// fresh transport each time, and the single entry its server list is expected to hold.
struct Letter {
    const char* name;
    std::function<std::unique_ptr<TnxNetworkTransport>()> make;
    QString entry; // the entry discovery gives (R: the entry the connector builds)
};

// Each test walks these three kinds in this order. W and R expect the same host-qualified entry,
// while N expects the bare name.
QList<Letter> letters() {
    return {
        {"W", [] { return std::make_unique<TnxWinsockTransport>(); }, "CorvaneNexusDB@127.0.0.1"},
        {"R", [] { return std::make_unique<TnxRemoteWinsockTransport>(); }, "CorvaneNexusDB@127.0.0.1"},
        {"N", [] { return std::make_unique<TnxNamedPipeTransport>(); }, "CorvaneNexusDB"},
    };
}

// A generous time-out by default: a loaded test machine can take more than half a second for a
// handshake. The test of the time-out itself passes its own.
void configure(TnxNetworkTransport& transport, const DatabaseServerProcess& server, int timeOutMs = 3000) {
    // The port and key come from the server process object whether or not it was started. The
    // connect-failure test relies on this to aim at a port where nothing listens.
    transport.SetPort(server.Port());
    transport.SetTimeOut(timeOutMs);
    transport.SetCompressType(3);
    transport.SetServerKey(server.Key());
}

} // namespace

TEST(NetworkTransports, EachTransportListsConnectsAndCarriesASession) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    for (const Letter& letter : letters()) {
        auto transport = letter.make();
        configure(*transport, server);
        // R gets its entry before listing, because its list is the entry built from the name set
        // rather than what discovery finds. The other kinds list with no name set.
        if (std::string(letter.name) == "R")
            transport->SetServerName(letter.entry);
        EXPECT_EQ(transport->GetServerNames(), QStringList{letter.entry}) << letter.name;
        transport->SetServerName(letter.entry);
        transport->SetActive(true);
        ASSERT_TRUE(transport->Active()) << letter.name;
        EXPECT_TRUE(transport->IsConnected()) << letter.name;

        // The engine, session, database and query are stacked in this order: each one is handed
        // the object below it before it can open.
        TnxRemoteServerEngine engine;
        engine.SetTransport(transport.get());
        TnxSession session;
        session.SetServerEngine(&engine);
        TnxDatabase database;
        database.SetSession(&session);
        database.SetAliasName("rlCommon");
        database.Open();
        TnxQuery query;
        query.SetDatabase(&database);
        query.SetSQLText("SELECT 6 * 7 AS Answer");
        query.Open();
        EXPECT_EQ(query.FieldByName("Answer")->AsString(), QString("42")) << letter.name;
        query.Close();
        // A non-zero received count shows that the query's answer actually travelled through this
        // transport.
        EXPECT_GT(transport->BytesReceived(), 0u);
        session.Close();
        transport->SetActive(false);
        EXPECT_FALSE(transport->IsConnected());
        EXPECT_EQ(transport->BytesSent(), 0u);
    }
}

TEST(NetworkTransports, LostServerIsReportedAtOnceAndCallsRaiseLostCommunication) {
    // A fresh server is started for each kind, because every pass kills its server.
    for (const Letter& letter : letters()) {
        DatabaseServerProcess server;
        ASSERT_TRUE(server.Start()) << server.Log().toStdString();
        auto transport = letter.make();
        configure(*transport, server);
        transport->SetServerName(letter.entry);
        transport->SetActive(true);
        TnxRemoteServerEngine engine;
        engine.SetTransport(transport.get());
        TnxSession session;
        session.SetServerEngine(&engine);
        TnxDatabase database;
        database.SetSession(&session);
        database.SetAliasName("rlContact");
        database.Open();

        server.Kill();
        QElapsedTimer timer;
        timer.start();
        // Polls every 10 ms for up to 5 s. The check below then fails only if the loss was never
        // reported inside that bound.
        while (transport->IsConnected() && timer.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_FALSE(transport->IsConnected()) << letter.name;
        try {
            // Any call over the dead link has to throw, and the error code must be
            // LostCommunication. Success is recorded as a failure instead of ending the test.
            database.TableNames();
            ADD_FAILURE() << letter.name << ": a call over a lost link succeeded";
        } catch (const EnxDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), nxErrorCodes::LostCommunication) << letter.name;
        }
    }
}

TEST(NetworkTransports, ConnectingFailsWithinTheTimeOutAndStaysInactive) {
    // Port and Key are still read from this object by configure, so each transport aims at a real
    // port with nothing behind it.
    DatabaseServerProcess server; // never started: nothing listens on its port or socket
    for (const Letter& letter : letters()) {
        auto transport = letter.make();
        // A 500 ms time-out is checked against a 2000 ms bound, which leaves room for a slow
        // machine and still catches a connect that ignores the time-out.
        configure(*transport, server, 500);
        transport->SetServerName(letter.entry);
        QElapsedTimer timer;
        timer.start();
        EXPECT_THROW(transport->SetActive(true), EnxDatabaseError) << letter.name;
        EXPECT_LT(timer.elapsed(), 2000) << letter.name;
        EXPECT_FALSE(transport->Active()) << letter.name;
        EXPECT_FALSE(transport->IsConnected()) << letter.name;
        // R is left out of this check, since its list follows the name set on it rather than a
        // live server.
        if (std::string(letter.name) != "R") {
            EXPECT_TRUE(transport->GetServerNames().isEmpty()) << letter.name;
        }
    }
}

TEST(NetworkTransports, WrongKeyIsRefusedAndTheKeyIsNoPublishedProperty) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    for (const Letter& letter : letters()) {
        auto transport = letter.make();
        configure(*transport, server);
        QByteArray wrong = server.Key();
        // Flips one bit of byte 5, so the key differs from the server's in exactly one place. This
        // needs a key of at least six bytes.
        wrong[5] = char(wrong[5] ^ 0x20);
        transport->SetServerKey(wrong);
        transport->SetServerName(letter.entry);
        try {
            transport->SetActive(true);
            ADD_FAILURE() << letter.name << ": a wrong key connected";
        } catch (const EnxDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains("wrong server key")) << e.Message().toStdString();
        }
        EXPECT_FALSE(transport->Active());
        // Walks every Qt meta-property of the transport. No property name may contain "Key" in any
        // case, so the key cannot be read or streamed through the property system.
        const QMetaObject* meta = transport->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            EXPECT_FALSE(QString(meta->property(i).name()).contains("Key", Qt::CaseInsensitive))
                << letter.name;
    }
}

// The server is started with 1500 ms latency. A hundred checks in under 200 ms average below 2 ms
// each, so none of them can have waited for a server reply.
TEST(NetworkTransports, ConnectedCheckNeverWaitsForASlowServer) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--latency", "1500"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    TnxWinsockTransport transport;
    configure(transport, server);
    transport.SetServerName("CorvaneNexusDB@127.0.0.1");
    transport.SetActive(true);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(transport.IsConnected());
    EXPECT_LT(timer.elapsed(), 200);
}
