#include "platform/db/Transport.h"

#include "Rosterly/content/InstallationContent.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/Exceptions.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(SharedMemoryTransport, OnAFreshMachineConnectsAtOnceAndMakesTheDatabases) {
    TnxSharedMemoryTransport transport;
    transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
    EXPECT_EQ(transport.DisplayName(), "SharedMemory");
    const QStringList servers = transport.GetServerNames(); // makes the deployment settings
    ASSERT_EQ(servers, QStringList({"CorvaneNexusDB"}));
    const QString folder = DeploymentSettings::Load().DataFolder;
    ASSERT_FALSE(folder.isEmpty());

    transport.SetServerName(servers.first());
    EXPECT_FALSE(transport.IsConnected());
    transport.SetActive(true);
    EXPECT_TRUE(transport.IsConnected());

    TnxRemoteServerEngine engine;
    engine.SetTransport(&transport);
    TnxSession session;
    session.SetServerEngine(&engine);
    TnxDatabase db;
    db.SetSession(&session);
    db.SetAliasName("rlSample");
    TnxQuery q;
    q.SetDatabase(&db);
    q.SetSQLText("SELECT COUNT(*) FROM Contact");
    q.Open();
    EXPECT_GT(q.Fields(0)->AsInteger(), 100); // the sample database comes with its contacts
    for (const char* alias : {"rlContact", "rlPrivate", "rlSample", "rlCommon"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + alias + ".db")) << alias;

    transport.SetActive(false);
    EXPECT_FALSE(transport.IsConnected());
}

TEST(SharedMemoryTransport, AMachineWithoutDatabasesListsNoServer) {
    DeploymentSettings::Load();
    DeploymentSettings::WriteUserValue("DataFolder", "");
    TnxSharedMemoryTransport transport;
    EXPECT_TRUE(transport.GetServerNames().isEmpty());
    EXPECT_THROW(transport.SetActive(true), EnxDatabaseError);
    EXPECT_FALSE(transport.Active());
}

TEST(SharedMemoryTransport, RefusesBadSettingsAndUnknownServers) {
    TnxSharedMemoryTransport transport;
    transport.SetDataFolder(homeDir() + "/elsewhere");
    transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
    transport.SetCompressType(10);
    EXPECT_THROW(transport.SetCompressType(11), EConvertError);
    EXPECT_THROW(transport.SetCompressType(-1), EConvertError);
    EXPECT_EQ(transport.CompressType(), 10);
    transport.SetTag(4);
    EXPECT_EQ(transport.Tag(), 4);
    EXPECT_EQ(transport.property("Port").toInt(), 16000); // published for settings grids

    transport.SetServerName("OtherServer");
    EXPECT_THROW(transport.SetActive(true), EnxDatabaseError);
    transport.SetServerName("corvanenexusdb");
    transport.SetActive(true);
    EXPECT_TRUE(transport.Active());
}

TEST(RemoteServerEngine, BindsOneTransportOrNoneAndReportsALostLink) {
    DbWorld world(SameMachineEngine());
    TnxRemoteServerEngine engine;
    EXPECT_FALSE(engine.HasTransport());
    EXPECT_THROW(engine.Open(), EnxDatabaseError);

    TnxSharedMemoryTransport transport;
    transport.SetDataFolder(world.DataFolder());
    transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
    engine.SetTransport(&transport);
    EXPECT_TRUE(engine.HasTransport());
    engine.Open(); // opens the transport
    EXPECT_TRUE(transport.Active());

    TnxSession session;
    session.SetServerEngine(&engine);
    TnxDatabase db;
    db.SetSession(&session);
    db.SetAliasName("rlContact");
    TnxTable t;
    t.SetDatabase(&db);
    t.SetTableName("CONTACT");
    t.Open();

    transport.SetActive(false); // the link goes down
    try {
        t.Refresh();
        FAIL() << "a call over a lost link succeeded";
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), nxErrorCodes::LostCommunication);
        EXPECT_EQ(e.Message(), "Lost communication with network server.");
    }
    session.Close(); // closing over a lost link does not raise
    EXPECT_FALSE(t.Active());

    transport.SetActive(true); // reconnected: the session opens again
    t.Open();
    EXPECT_TRUE(t.Active());
    engine.SetTransport(nullptr);
    EXPECT_FALSE(engine.Active());
}

// The contacts of one contact database reached through a same-machine transport, one text per
// row in Ident order (a transport with no folder of its own uses this desktop's installation).
QStringList contactsThrough(const QString& dataFolder, const QString& alias) {
    return RowsInFolder(dataFolder, alias, "SELECT Ident, Surname, Email FROM Contact ORDER BY Ident");
}

// A new user's first start makes this desktop's own installation with the sample contacts in
// the contact database, so the main window opens on contacts; a folder given to the transport
// and a folder the office's settings name (a shared installation) start with an empty one.
TEST(SharedMemoryTransport, TheDesktopsOwnFirstInstallationStartsOnTheSampleContacts) {
    const QString own = DeploymentSettings::Load().DataFolder; // made on first need
    ASSERT_EQ(own, DeploymentSettings::DefaultDataFolder());
    const QStringList contacts = contactsThrough(QString(), "rlContact");
    EXPECT_GE(contacts.size(), 300);
    EXPECT_EQ(contacts, contactsThrough(QString(), "rlSample"));
    EXPECT_EQ(contactsThrough(own, "rlContact"), contacts) << "one installation, however it is reached";

    const QString given = homeDir() + "/given";
    EXPECT_TRUE(contactsThrough(given, "rlContact").isEmpty());
    EXPECT_EQ(contactsThrough(given, "rlSample"), contacts);

    DeploymentSettings::WriteUserValue("DataFolder", homeDir() + "/office");
    EXPECT_TRUE(contactsThrough(QString(), "rlContact").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(homeDir() + "/office/rlContact.db"));
}

} // namespace
} // namespace corvane::test
