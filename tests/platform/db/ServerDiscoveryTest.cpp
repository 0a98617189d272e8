// Finding servers: the UDP query collects answers for the whole time-out (so a late answer
// counts only when the time-out allows it), the loopback guard keeps queries on this machine,
// and the local listing shows the sockets of running servers only.
#include "platform/db/ServerDiscovery.h"

#include "tests/support/DatabaseServerProcess.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using corvane::test::DatabaseServerProcess;
using namespace wire;

TEST(ServerDiscovery, RunningServerIsListedAndNoneWhenNoServerRuns) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    QElapsedTimer timer;
    timer.start();
    const QStringList entries = discoverNetworkServers({"127.0.0.1"}, server.Port(), 250);
    EXPECT_GE(timer.elapsed(), 240) << "answers are collected for the full time-out";
    EXPECT_EQ(entries, QStringList{"CorvaneNexusDB@127.0.0.1"});
    server.Stop();
    EXPECT_TRUE(discoverNetworkServers({"127.0.0.1"}, server.Port(), 250).isEmpty());
}

TEST(ServerDiscovery, AnswerDelayedPastTheTimeOutIsNotListed) {
    DatabaseServerProcess::Options options;
    options.ExtraArguments = {"--discovery-delay", "600"};
    DatabaseServerProcess server(options);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    EXPECT_TRUE(discoverNetworkServers({"127.0.0.1"}, server.Port(), 250).isEmpty());
    EXPECT_EQ(discoverNetworkServers({"127.0.0.1"}, server.Port(), 1000),
              QStringList{"CorvaneNexusDB@127.0.0.1"});
}

TEST(ServerDiscovery, LoopbackGuardSendsOnlyToLoopback) {
    ASSERT_TRUE(loopbackOnly());
    EXPECT_EQ(defaultDiscoveryAddresses(), QStringList{"127.0.0.1"});
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // Outside addresses are skipped, not sent to; the loopback one still answers.
    EXPECT_EQ(discoverNetworkServers({"192.0.2.255", "255.255.255.255", "127.0.0.1"}, server.Port(), 300),
              QStringList{"CorvaneNexusDB@127.0.0.1"});
}

TEST(ServerDiscovery, LocalListingShowsRunningServersOnly) {
    EXPECT_TRUE(discoverLocalServers().isEmpty());
    DatabaseServerProcess::Options a;
    a.Name = "OfficeServer";
    DatabaseServerProcess first(a);
    DatabaseServerProcess second; // CorvaneNexusDB
    ASSERT_TRUE(first.Start()) << first.Log().toStdString();
    ASSERT_TRUE(second.Start()) << second.Log().toStdString();
    EXPECT_EQ(discoverLocalServers(), (QStringList{"CorvaneNexusDB", "OfficeServer"}));
    first.Kill(); // leaves its socket file behind
    EXPECT_EQ(discoverLocalServers(), QStringList{"CorvaneNexusDB"});
}

TEST(ServerDiscovery, ServerNamesThatCannotBeFileNamesAreRefused) {
    for (const char* name : {"", "../etc", "a/b", ".hidden", "name with blank", "x\n", "ÄÖ"})
        EXPECT_FALSE(isValidServerName(name)) << name;
    for (const char* name : {"CorvaneNexusDB", "Office-2.db", "_x"})
        EXPECT_TRUE(isValidServerName(name)) << name;
    EXPECT_THROW(localSocketPath("../../tmp/evil"), EnxDatabaseError);
    EXPECT_TRUE(serverNameOfAnswer(discoveryAnswer("../x")).isEmpty());
    EXPECT_EQ(serverNameOfAnswer(discoveryAnswer("CorvaneNexusDB")), QString("CorvaneNexusDB"));
}
