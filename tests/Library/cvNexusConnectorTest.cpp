// The database connector against a real corvane-dbserver on 127.0.0.1 and this machine's own
// installation: the order letters, server names filtered by what they contain, a killed
// server noticed by the connection check and retried on the timer, the lost-communication
// error handled from the application's exception event (every other error passed on), the
// same-machine transport made anew after a loss, saved positions, and activation failures.
#include "Library/cvNexusConnector.h"
#include "Rosterly/content/InstallationContent.h"
#include "tests/support/DbTestSupport.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include "Library/CommaText.h"
#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/dbengine/Installation.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"

#include <QDir>
#include <QMetaProperty>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::DatabaseServerProcess;

namespace {

// The deployment settings the connector's transports read: the server key of the test server
// and this machine's data folder (empty: no same-machine installation).
void writeDeployment(const QByteArray& serverKey, const QString& dataFolder) {
    // The key is stored as hex text; RemoteAddress is what the connector later reports as
    // RemoteIP.
    DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(serverKey.toHex()));
    DeploymentSettings::WriteUserValue("DataFolder", dataFolder);
    DeploymentSettings::WriteUserValue("RemoteAddress", "127.0.0.1");
}

// A fixed key used where no test server is reached or where a mismatch with the server's own key
// is wanted.
QByteArray someKey() {
    return QByteArray(32, '\x5a');
}

// mkpath also succeeds when the folder already exists, so tests may call this for a folder made
// earlier.
QString localFolder(const QString& name) {
    const QString folder = corvane::test::homeDir() + "/" + name;
    QDir().mkpath(folder);
    return folder;
}

// The messages of the log (the third item of each line).
QStringList messages(const TcvNexusConnector& connector) {
    // Each line is split as comma text with quotes and three items expected; a line giving any
    // other count shows up as a malformed entry, so comparisons fail visibly instead of dropping
    // it.
    QStringList result;
    for (const QString& line : connector.Log()) {
        const QStringList items = SplitDelimitedText(line, TDelimitedTextRules{u',', u'"', true});
        result << (items.size() == 3 ? items[2] : QStringLiteral("<malformed: %1>").arg(line));
    }
    return result;
}

QStringList categories(const TcvNexusConnector& connector) {
    // value(1) yields an empty string for a line with fewer than two items.
    QStringList result;
    for (const QString& line : connector.Log())
        result << SplitDelimitedText(line, TDelimitedTextRules{u',', u'"', true}).value(1);
    return result;
}

int countOf(const QStringList& lines, const QString& text) {
    return int(std::count(lines.begin(), lines.end(), text));
}

bool anyStartsWith(const QStringList& lines, const QString& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

// A session with the common database and one of its tables, as the programs own them.
struct Client {
    // Declared first, so it exists before the members that take it as parent and is destroyed
    // after the destructor body has deleted the connector; the parent then frees session, database
    // and table.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    TnxSession* session = new TnxSession(owner.get());
    TnxDatabase* database = new TnxDatabase(owner.get());
    TnxTable* table = new TnxTable(owner.get());
    TcvNexusConnector* connector = nullptr;

    // The object names set here are the ones the connector puts into its messages, as the
    // activation tests show with tblMissing and qryBad.
    explicit Client(const QString& alias = "rlCommon", const QString& tableName = "AddressFormats") {
        session->SetName("nxSession1");
        database->SetName("commonDB");
        database->SetSession(session);
        database->SetAliasName(alias);
        table->SetName("tblAddrFormats");
        table->SetDatabase(database);
        table->SetTableName(tableName);
        // The connector is made last, after the session, database and table are wired, and is also
        // a child of owner, which lets later tests add tables and queries under the same parent.
        connector = new TcvNexusConnector(owner.get());
        connector->SetSession(session);
        // As each program's connector: the letter S makes a missing installation.
        connector->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    }
    ~Client() {
        // The connector goes first, as its owners free it before their session.
        delete connector;
    }
    void network(const DatabaseServerProcess& server, const QString& order) {
        // A short timeout and no compression keep each attempt against the local test server
        // quick.
        connector->SetPort(server.Port());
        connector->SetTimeOut(150);
        connector->SetCompressType(0);
        connector->SetConnectionOrder(order);
    }
};

class NexusConnector : public ::testing::Test {
protected:
    // Every test of this fixture starts the server first and writes its key with no data folder,
    // so only network transports can find a server.
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << server.Log().toStdString();
        writeDeployment(server.Key(), QString());
    }
    DatabaseServerProcess server;
};

} // namespace

TEST_F(NexusConnector, ConnectorFollowsTheOrderLettersAndSkipsUnknownOnes) {
    struct Case {
        const char* order;
        bool remote; // ConnectRemote on, to 127.0.0.1; "R " below: on, with an empty RemoteIP
        bool connects;
        const char* transport;
        QStringList expectedInOrder; // messages that must appear, in this order
    };
    // Network transports name the server with its address; the Named Pipe entry in the cases lacks
    // it.
    const QString serverEntry = "CorvaneNexusDB@127.0.0.1";
    // X is an unknown letter and is passed over; lower-case n works as N; RN with ConnectRemote
    // off finds no remote server before the pipe connects; S without a data folder finds nothing,
    // so the two advice lines follow and no transport is left active.
    const QList<Case> cases = {
        {"XW",
         false,
         true,
         "[Winsock]",
         {"Start connection attempt.", "Attempt to connect> [Winsock] " + serverEntry}},
        {"n", false, true, "[Named Pipe]", {"Attempt to connect> [Named Pipe] CorvaneNexusDB"}},
        {"R", true, true, "[Remote Winsock]", {"Attempt to connect> [Remote Winsock] " + serverEntry}},
        {"RN",
         false,
         true,
         "[Named Pipe]",
         {"No servers available> [Remote Winsock]", "Attempt to connect> [Named Pipe] CorvaneNexusDB"}},
        {"R W",
         true,
         true,
         "[Winsock]",
         {"No servers available> [Remote Winsock]", "Attempt to connect> [Winsock] " + serverEntry}},
        {"S",
         false,
         false,
         "[Unassigned]",
         {"No servers available> [Shared Memory]",
          "No database connection available! Firewall may be blocking> Dis-able your firewall and try again.",
          "No database connection available! Try setting Timeout to 3000."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Client client;
        client.network(server, c.order);
        client.connector->SetConnectRemote(c.remote);
        // With ConnectRemote on but no address, the remote letter finds no servers, the space is
        // passed over and W connects.
        if (QString(c.order) == "R W")
            client.connector->SetRemoteIP("");
        int connects = 0;
        client.connector->OnConnect = [&](QObject*) { ++connects; };

        EXPECT_EQ(client.connector->Connect(), c.connects);
        EXPECT_EQ(client.connector->Connected(), c.connects);
        EXPECT_EQ(client.connector->GetActiveTransportName(), QString(c.transport));
        EXPECT_EQ(connects, c.connects ? 1 : 0);
        const QStringList log = messages(*client.connector);
        // Checks that the expected messages appear as an ordered subsequence: each is searched for
        // after the previous hit, and std::max keeps the position from moving back when a search
        // fails with -1.
        qsizetype at = -1;
        for (const QString& expected : c.expectedInOrder) {
            const qsizetype found = log.indexOf(expected, at + 1);
            EXPECT_GT(found, at) << expected.toStdString() << "\n" << log.join('\n').toStdString();
            at = std::max(at, found);
        }
        // A failed Connect leaves the monitoring timer off.
        if (!c.connects) {
            EXPECT_FALSE(client.connector->TimerActive());
            continue;
        }
        // Activation opened the session's database and its table; the check runs.
        EXPECT_TRUE(client.table->Active());
        EXPECT_TRUE(anyStartsWith(log, "Connection successful> "));
        EXPECT_TRUE(anyStartsWith(log, "Nexus activation successful!> "));
        EXPECT_TRUE(client.connector->TimerActive());
        EXPECT_FALSE(client.connector->TimerInReconnectMode());

        int disconnects = 0;
        client.connector->OnDisconnect = [&](QObject*) { ++disconnects; };
        const QString entry = QString(c.transport) == "[Named Pipe]" ? "CorvaneNexusDB" : serverEntry;
        client.connector->Disconnect();
        // The disconnect message joins the transport name straight after the marker, then a space
        // and the entry that was connected.
        EXPECT_EQ(messages(*client.connector).last(), "Dis-connect>" + QString(c.transport) + " " + entry);
        EXPECT_EQ(disconnects, 1);
        EXPECT_FALSE(client.connector->Connected());
        EXPECT_FALSE(client.session->Active());
        EXPECT_FALSE(client.connector->TimerActive());
        // A second Disconnect while not connected raises no further event.
        client.connector->Disconnect(); // nothing more when not connected
        EXPECT_EQ(disconnects, 1);
    }
}

// With no letters only the settings line is logged before the advice; the defaults appear in it:
// port 16000, compression type 3, limit 4096, and a zero timeout shown as 250.
TEST(NexusConnectorLog, EmptyOrderLogsOnlyTheSettingsAndTheAdvice) {
    writeDeployment(someKey(), QString());
    Client client;
    client.connector->SetConnectionOrder("");
    client.connector->SetTimeOut(0); // 0 means 250
    EXPECT_FALSE(client.connector->Connect());
    EXPECT_EQ(messages(*client.connector),
              QStringList({"Start connection attempt.",
                           "Server name: CorvaneNexusDB   Port: 16000  Timeout: 250   Compression type: 3   "
                           "Compression limit: 4096   Connection order:    Remote: False",
                           "No database connection available! Firewall may be blocking> Dis-able your "
                           "firewall and try again.",
                           "No database connection available! Try setting Timeout to 3000."}));
    // The two opening lines fall under Connect and the advice lines under Help.
    EXPECT_EQ(categories(*client.connector), QStringList({"Connect", "Connect", "Help", "Help"}));
    // Each line is the comma text of the date and time, the category and the message.
    EXPECT_TRUE(client.connector->Log().first().startsWith('"'));
}

TEST(NexusConnectorLog, ServersAreAcceptedWhenTheirNameContainsServerName) {
    DatabaseServerProcess::Options other;
    other.Name = "OTHERSERVER";
    DatabaseServerProcess otherServer(other);
    DatabaseServerProcess::Options longer;
    longer.Name = "MyCorvaneNexusDB2";
    // One server's name contains the connector's server name and the other's does not; the
    // deployment key is that of the containing one.
    DatabaseServerProcess longerServer(longer);
    ASSERT_TRUE(otherServer.Start()) << otherServer.Log().toStdString();
    ASSERT_TRUE(longerServer.Start()) << longerServer.Log().toStdString();
    writeDeployment(longerServer.Key(), QString());

    {
        Client client;
        client.connector->SetConnectionOrder("N");
        ASSERT_TRUE(client.connector->Connect()) << messages(*client.connector).join('\n').toStdString();
        const QStringList log = messages(*client.connector);
        EXPECT_EQ(countOf(log, "Attempt to connect> [Named Pipe] MyCorvaneNexusDB2"), 1);
        EXPECT_FALSE(log.join('\n').contains("OTHERSERVER"));
        // The transport takes over the full name of the server it accepted.
        EXPECT_EQ(client.connector->TransportOf(ttNamedPipe)->ServerName(), "MyCorvaneNexusDB2");
    }
    // Servers listed, none of them named so: nothing is logged for the letter, the next follows.
    longerServer.Stop();
    {
        // Only the non-matching server is left: N logs nothing, X is unknown, so the four lines
        // are the start, the settings and the two advice lines, with the first advice at index 2.
        Client client;
        client.connector->SetConnectionOrder("NX");
        EXPECT_FALSE(client.connector->Connect());
        const QStringList log = messages(*client.connector);
        ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
        EXPECT_EQ(log[0], "Start connection attempt.");
        EXPECT_TRUE(log[2].startsWith("No database connection available!"));
    }
}

TEST_F(NexusConnector, KilledServerIsNoticedRetriedAtOnceThenOnTheTimerUntilTheLimit) {
    Client client;
    client.network(server, "W");
    // Millisecond intervals keep the whole cycle of ten timer attempts within the test's wait.
    client.connector->SetTimerMonitorInterval(40);
    client.connector->SetTimerConnectInterval(20);
    client.connector->SetMaxConnectAttempts(10);
    bool sessionOpenWhenTold = false;
    int losses = 0;
    // Records whether the session was still open when the loss was reported; the test then expects
    // it closed afterwards.
    client.connector->OnConnectionLost = [&](QObject*) {
        ++losses;
        sessionOpenWhenTold = client.session->Active();
    };
    int disconnects = 0;
    client.connector->OnDisconnect = [&](QObject*) { ++disconnects; };
    ASSERT_TRUE(client.connector->Connect());
    // Counting starts after the first connection, so its own start line is left out of the eleven
    // below.
    const qsizetype beforeLoss = client.connector->Log().size();

    server.Kill();
    // The loss is found by the monitor timer; qWaitFor runs the event loop so its ticks fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return losses > 0; }, 10000));
    EXPECT_TRUE(sessionOpenWhenTold);
    EXPECT_FALSE(client.session->Active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.connector->TimerActive(); }, 30000));

    const QStringList log = messages(*client.connector).mid(beforeLoss);
    EXPECT_EQ(log.first(),
              "[Monitor] Transport [Winsock] connection has been lost. Connect timer activated.");
    // One attempt at once, then ten on the timer; the eleventh tick gives up.
    EXPECT_EQ(countOf(log, "Start connection attempt."), 11);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(countOf(log, "Timer connection attempt> " + QString::number(i)), 1) << i;
    EXPECT_EQ(countOf(log, "Timer connection attempt> 11"), 0);
    EXPECT_EQ(log.last(), "Maximum connection attempts [10] reached.");
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(disconnects, 1) << "giving up ends the cycle as a disconnection does";
    EXPECT_FALSE(client.connector->Connected());
}

TEST_F(NexusConnector, WithoutALimitTheTimerKeepsTryingAndReconnectsOnTheSameRows) {
    Client client;
    client.network(server, "W");
    client.connector->SetTimerMonitorInterval(40);
    client.connector->SetTimerConnectInterval(10);
    // Zero sets no limit: the test waits for fifteen attempts, more than the limit of ten used
    // above would allow.
    client.connector->SetMaxConnectAttempts(0);
    ASSERT_TRUE(client.connector->Connect());
    ASSERT_TRUE(client.table->Active());
    ASSERT_GE(client.table->RecordCount(), 3);
    client.table->First();
    client.table->Next();
    client.table->Next();
    // The third row's first field is saved so the reconnect can be checked to land on the same
    // record.
    const QString third = client.table->Fields(0)->AsString();

    server.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connector->ConnectAttempts() >= 15; }, 30000));
    EXPECT_TRUE(client.connector->TimerActive());
    EXPECT_TRUE(client.connector->TimerInReconnectMode());
    EXPECT_FALSE(anyStartsWith(messages(*client.connector), "Maximum connection attempts"));

    // Starting the server again lets one of the ongoing timer attempts succeed.
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.connector->Connected(); }, 30000));
    EXPECT_FALSE(client.connector->TimerInReconnectMode());
    // The connector's own activation opened the table again and went back to the saved row.
    ASSERT_TRUE(client.table->Active());
    EXPECT_EQ(client.table->Fields(0)->AsString(), third);
}

TEST(NexusConnectorEvent, LostCommunicationReconnectsOverANewSameMachineTransportAndOtherErrorsPassOn) {
    // A data folder makes the same-machine transport usable without a separate server process.
    writeDeployment(someKey(), localFolder("installation"));
    DialogRecorder dialogs;
    Client client;
    client.connector->SetConnectionOrder("S");
    client.connector->SetTimeOut(700);
    // Odd timeout and limit values let the test check that the new transport after the loss is
    // built from the current settings.
    client.connector->SetCompressLimit(999);
    ASSERT_TRUE(client.connector->Connect()) << messages(*client.connector).join('\n').toStdString();
    const qsizetype lines = client.connector->Log().size();

    // Every other failure goes to the handler below (the base handler shows it); the connector
    // adds nothing to its log. EAbort stays silent.
    HandleException(nullptr, std::make_exception_ptr(EConvertError("'abc' is not a valid integer value")));
    // A database error other than lost communication is also passed on and shown, with only its
    // message.
    HandleException(
        nullptr, std::make_exception_ptr(EnxDatabaseError("Record is locked.", nxErrorCodes::RecordLocked)));
    HandleException(nullptr, std::make_exception_ptr(EAbort("")));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList({"'abc' is not a valid integer value", "Record is locked."}));
    EXPECT_EQ(client.connector->Log().size(), lines);

    TnxBaseTransport* before = client.connector->TransportOf(ttSharedMem);
    // QPointer becomes null when the object is destroyed, which shows the old transport was freed
    // rather than reused.
    QPointer<TnxBaseTransport> watch(before);
    bool sessionOpenWhenTold = false;
    client.connector->OnConnectionLost = [&](QObject*) { sessionOpenWhenTold = client.session->Active(); };
    HandleException(nullptr, std::make_exception_ptr(EnxDatabaseError::LostCommunication()));

    // The two dialog texts are those of the earlier errors; the lost link adds none.
    EXPECT_EQ(dialogs.MessageTexts().size(), 2); // nothing shown for the lost link
    const QStringList log = messages(*client.connector).mid(lines);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(),
              "[Exception] Transport [Shared Memory] connection has been lost. Connect timer activated.");
    // The first line written after the loss is filed under the Exception category.
    EXPECT_EQ(categories(*client.connector).at(lines), "Exception");
    EXPECT_TRUE(sessionOpenWhenTold);
    // The old same-machine transport is gone; a new one with the current settings connected.
    EXPECT_TRUE(watch.isNull());
    TnxBaseTransport* after = client.connector->TransportOf(ttSharedMem);
    EXPECT_EQ(after->Tag(), int(ttSharedMem));
    EXPECT_EQ(after->TimeOut(), 700u);
    EXPECT_EQ(after->CompressLimit(), 999u);
    // Compression type 3 and port 16000 are the defaults, as the empty-order test shows, so only
    // timeout and limit were changed.
    EXPECT_EQ(after->CompressType(), 3);
    EXPECT_EQ(after->Port(), 16000);
    EXPECT_TRUE(client.connector->Connected());
    // The remote server engine is switched to the new transport, and activation opened the table
    // again.
    EXPECT_EQ(client.connector->RemoteServerEngine()->Transport(), after);
    EXPECT_TRUE(client.table->Active());
}

TEST(NexusConnectorEvent, DestroyedConnectorHandsTheEventBack) {
    writeDeployment(someKey(), QString());
    DialogRecorder dialogs;
    auto first = std::make_unique<TcvNexusConnector>();
    auto second = std::make_unique<TcvNexusConnector>();
    // Freed out of order: the remaining one still handles the event.
    first.reset();
    // Neither connector ever connected, so the remaining one reports the loss of an Unassigned
    // transport and shows nothing.
    HandleException(nullptr, std::make_exception_ptr(EnxDatabaseError::LostCommunication()));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(messages(*second).first().startsWith("[Exception] Transport [Unassigned]"));
    second.reset();
    // With both connectors gone the base handler receives the loss and shows its message.
    HandleException(nullptr, std::make_exception_ptr(EnxDatabaseError::LostCommunication()));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Lost communication with network server."}));
}

TEST(NexusConnectorActivation, FailingTablesAndQueriesAreLoggedAndActivationStillSucceeds) {
    writeDeployment(someKey(), localFolder("installation"));
    Client client;
    // Extra tables and queries on the same database are picked up by activation alongside the
    // client's own table.
    auto* missing = new TnxTable(client.owner.get());
    missing->SetName("tblMissing");
    missing->SetDatabase(client.database);
    missing->SetTableName("NoSuchTable");
    auto* unnamed = new TnxTable(client.owner.get());
    unnamed->SetName("tblUnnamed");
    unnamed->SetDatabase(client.database);
    auto* badQuery = new TnxQuery(client.owner.get());
    badQuery->SetName("qryBad");
    badQuery->SetDatabase(client.database);
    badQuery->SetSQLText("SELECT * FROM NoSuchTableEither");
    auto* goodQuery = new TnxQuery(client.owner.get());
    goodQuery->SetName("qryGood");
    goodQuery->SetDatabase(client.database);
    goodQuery->SetSQLText("SELECT 1 AS One");
    client.connector->SetConnectionOrder("S");

    ASSERT_TRUE(client.connector->Connect());
    EXPECT_TRUE(client.connector->Connected());
    const QStringList log = messages(*client.connector);
    const QString all = log.join('\n');
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        // A failing table's line ends with its object name, a marker and the table name it tried
        // to open.
        return l.startsWith("[EnxDatabaseError] ") && l.endsWith(" tblMissing>Tablename: NoSuchTable");
    })) << all.toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        // A failing query's line ends with the query's object name.
        return l.startsWith("[EnxDatabaseError] ") && l.endsWith(" qryBad");
    })) << all.toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        // A table with no TableName is reported as missing a name, not skipped.
        return l.contains("Missing table name") && l.contains(" tblUnnamed>");
    })) << all.toStdString();
    // Activation still reports success, and every object that could open did open.
    EXPECT_TRUE(anyStartsWith(log, "Nexus activation successful!> "));
    EXPECT_TRUE(client.table->Active());
    EXPECT_TRUE(goodQuery->Active());
    EXPECT_FALSE(missing->Active());
}

TEST(NexusConnectorActivation, WithoutASessionTheConnectionIsUndoneAndTheTimerStops) {
    writeDeployment(someKey(), localFolder("installation"));
    TcvNexusConnector connector;
    // Without a session nothing can be activated; S connects over the data folder, so W is never
    // tried.
    connector.SetConnectionOrder("SW");
    int connects = 0;
    connector.OnConnect = [&](QObject*) { ++connects; };
    // The transport connected, so Connect answers true; the failed activation undoes it.
    EXPECT_TRUE(connector.Connect());
    EXPECT_FALSE(connector.Connected());
    EXPECT_FALSE(connector.TimerActive());
    // OnConnect does not fire, since the connection is undone before it would be reported.
    EXPECT_EQ(connects, 0);
    const QStringList log = messages(connector);
    // The missing session is logged once, together with an EDatabaseError line that ends with the
    // activation error.
    EXPECT_EQ(countOf(log, "Session property is not assigned!"), 1);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith("[EDatabaseError] ") && l.endsWith(" >Nexus activation error.");
    }));
    EXPECT_FALSE(anyStartsWith(log, "Attempt to connect> [Winsock]")); // no further letter
}

TEST(NexusConnectorProperties, SettersReachEveryTransportAndThePublishedSetIsComplete) {
    writeDeployment(someKey(), QString());
    TcvNexusConnector connector;
    connector.SetPort(17001);
    connector.SetTimeOut(0);
    // Type 10 is accepted; 11 throws EConvertError and leaves the stored value at 10.
    connector.SetCompressType(10);
    connector.SetCompressLimit(77);
    EXPECT_THROW(connector.SetCompressType(11), EConvertError);
    EXPECT_EQ(connector.CompressType(), 10);
    // Each setter reaches all four transports; each transport's Tag holds its own TTransType
    // value, and the zero timeout is stored as 250.
    for (TTransType t : {ttWinsock, ttNamedPipe, ttRemoteWinsock, ttSharedMem}) {
        TnxBaseTransport* transport = connector.TransportOf(t);
        EXPECT_EQ(transport->Tag(), int(t));
        EXPECT_EQ(transport->Port(), 17001);
        EXPECT_EQ(transport->TimeOut(), 250u);
        EXPECT_EQ(transport->CompressType(), 10);
        EXPECT_EQ(transport->CompressLimit(), 77u);
    }
    EXPECT_EQ(connector.RemoteIP(), "127.0.0.1"); // the deployment settings' address
    EXPECT_EQ(connector.GetActiveTransportName(), "[Unassigned]");

    // Linkprobe reads and writes the published properties by name.
    QStringList names;
    const QMetaObject* meta = connector.metaObject();
    // Starting at propertyOffset lists only properties declared by the connector's own class, in
    // their declaration order, not inherited ones such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names << meta->property(i).name();
    EXPECT_EQ(names, QStringList({"Port", "TimeOut", "CompressType", "CompressLimit", "ConnectionOrder",
                                  "ConnectRemote", "RemoteIP", "ServerName", "Session", "Passwords",
                                  "AutoActivateTables", "AutoActivateQueries", "TimerConnectInterval",
                                  "TimerMonitorInterval", "MaxConnectAttempts"}));
    // setProperty by name reaches the same setter as SetConnectionOrder.
    EXPECT_TRUE(connector.setProperty("ConnectionOrder", "NW"));
    EXPECT_EQ(connector.ConnectionOrder(), "NW");
    // The defaults of the timer properties and the server name, read through the property system.
    EXPECT_EQ(connector.property("MaxConnectAttempts").toUInt(), 100u);
    EXPECT_EQ(connector.property("TimerConnectInterval").toUInt(), 3000u);
    EXPECT_EQ(connector.property("TimerMonitorInterval").toUInt(), 1000u);
    EXPECT_EQ(connector.property("ServerName").toString(), "CorvaneNexusDB");
}

TEST(NexusConnectorFailureCause, MessagesAreToldApartBySQLitesAndTheSystemsOwnWords) {
    struct Case {
        const char* className;
        int code;
        const char* message;
        TConnectFailureCause cause;
    };
    // The same error code is paired with different causes, so the message text decides: naming the
    // deployment settings' ProtectedTablePassword gives missing or mismatch, while a
    // protected-table message without it gives cfNone; a connection refusal or an unknown server
    // name also gives cfNone.
    const Case cases[] = {
        {"EDeploymentSettingsError", 0, "anything", TConnectFailureCause::cfSettingsDamaged},
        {"EInOutError", 0, "Cannot read the deployment settings file \"/etc/corvane/deployment.ini\": denied",
         TConnectFailureCause::cfSettingsDamaged},
        {"EnxDatabaseError", 10003, "The deployment settings do not match the data folder /d: ...",
         TConnectFailureCause::cfSettingsMismatch},
        {"EnxDatabaseError", 11278, "The server did not accept this client's key",
         TConnectFailureCause::cfWrongKey},
        {"EnxDatabaseError", 10000, "rlContact: file is not a database",
         TConnectFailureCause::cfDatabaseDamaged},
        {"EnxDatabaseError", 10000, "database disk image is malformed",
         TConnectFailureCause::cfDatabaseDamaged},
        {"EnxDatabaseError", 10000, "database or disk is full", TConnectFailureCause::cfDiskFull},
        {"EInOutError", 0, "Cannot write: No space left on device", TConnectFailureCause::cfDiskFull},
        {"EnxDatabaseError", 10000, "The data folder /x could not be created",
         TConnectFailureCause::cfDataFolderUnusable},
        {"EnxDatabaseError", 11277, "Could not connect to 127.0.0.1 port 16000",
         TConnectFailureCause::cfNone},
        {"EnxDatabaseError", 10000, "Server OTHER not found.", TConnectFailureCause::cfNone},
        {"EnxDatabaseError", 10003,
         "The table LabelDesign of database rlContact on server S@h is protected, and the deployment "
         "settings give no ProtectedTablePassword.",
         TConnectFailureCause::cfTablePasswordMissing},
        {"EnxDatabaseError", 10003,
         "... is protected, and the deployment settings' ProtectedTablePassword "
         "does not match its password.",
         TConnectFailureCause::cfTablePasswordMismatch},
        {"EnxDatabaseError", 10003, "The table LabelDesign is protected: its password has not been given",
         TConnectFailureCause::cfNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyConnectFailure(c.className, c.code, c.message), c.cause) << c.message;
}

TEST(NexusConnectorFailureCause, AWrongServerKeyIsFoundAndNamed) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // The server runs with its own key while this desktop's settings hold someKey, so the
    // connection is refused and classified as a wrong key.
    writeDeployment(someKey(), QString());
    Client client;
    client.network(server, "W");
    EXPECT_FALSE(client.connector->Connect());
    EXPECT_EQ(client.connector->FailureCause(), TConnectFailureCause::cfWrongKey)
        << messages(*client.connector).join('\n').toStdString();
}

TEST(NexusConnectorFailureCause, NoServerDataFolderAndDamagedDatabaseOverTheSameMachineTransport) {
    Client client;
    client.connector->SetConnectionOrder("S");
    client.connector->SetTimeOut(100);

    // An office desktop with no server reachable.
    writeDeployment(someKey(), QString());
    // No fixture server is running and there is no data folder, so both letters find nothing; the
    // cause is cfNoServer with no detail text.
    client.connector->SetConnectionOrder("SN");
    EXPECT_FALSE(client.connector->Connect());
    EXPECT_EQ(client.connector->FailureCause(), TConnectFailureCause::cfNoServer);
    EXPECT_TRUE(client.connector->FailureDetail().isEmpty());

    // A data folder that is a file.
    const QString file = corvane::test::homeDir() + "/not-a-folder";
    // The same client is reused for the three situations, and after each Connect FailureCause
    // reports that attempt's failure.
    corvane::test::writeFile(file, "x");
    writeDeployment(someKey(), file);
    // The transport reaches the engine; opening the session finds the folder unusable.
    client.connector->Connect();
    EXPECT_FALSE(client.connector->Connected());
    EXPECT_EQ(client.connector->FailureCause(), TConnectFailureCause::cfDataFolderUnusable)
        << messages(*client.connector).join('\n').toStdString();
    // The detail names the path that could not be used as a data folder.
    EXPECT_TRUE(client.connector->FailureDetail().contains(file))
        << client.connector->FailureDetail().toStdString();

    // A contact database overwritten with something else.
    const QString folder = localFolder("damaged");
    writeDeployment(someKey(), folder);
    // A full installation is made first, then its common database is overwritten with bytes that
    // are not a database.
    corvane::dbengine::Installation(folder).Ensure(corvane::test::WithShippedContent());
    corvane::test::writeFile(folder + "/rlCommon.db", QByteArray(8192, 'z'));
    client.connector->SetConnectionOrder("S");
    client.connector->Connect();
    EXPECT_FALSE(client.connector->Connected());
    EXPECT_EQ(client.connector->FailureCause(), TConnectFailureCause::cfDatabaseDamaged)
        << messages(*client.connector).join('\n').toStdString();
}

TEST(NexusConnectorFailureCause, DeploymentSettingsThatDoNotMatchTheFolderAreNamedBeforeOpening) {
    const QString folder = localFolder("own");
    corvane::dbengine::InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    options.ProtectedTablePassword = "made-with-this";
    // The installation records the password its protected tables were made with; the settings then
    // give a different one.
    corvane::dbengine::Installation(folder).Ensure(options);
    writeDeployment(someKey(), folder);
    DeploymentSettings::WriteUserValue("ProtectedTablePassword", "another-one");
    Client client;
    client.connector->SetConnectionOrder("S");
    EXPECT_FALSE(client.connector->Connect());
    EXPECT_EQ(client.connector->FailureCause(), TConnectFailureCause::cfSettingsMismatch)
        << messages(*client.connector).join('\n').toStdString();
    // The mismatch is found before opening, and the detail names the settings file to correct.
    EXPECT_TRUE(client.connector->FailureDetail().contains(DeploymentSettings::UserFilePath()));

    DeploymentSettings::WriteUserValue("ProtectedTablePassword", "made-with-this");
    // With the matching password the same client connects over the same-machine transport.
    ASSERT_TRUE(client.connector->Connect()) << messages(*client.connector).join('\n').toStdString();
    EXPECT_EQ(client.connector->DatabaseLocation(), "this computer, data folder " + folder);
}

TEST(NexusConnectorFailureCause, TheLocationNamesTheServerAndItsAddress) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    writeDeployment(server.Key(), QString());
    Client client;
    // Before any connection the location is empty.
    EXPECT_TRUE(client.connector->DatabaseLocation().isEmpty());
    client.network(server, "W");
    ASSERT_TRUE(client.connector->Connect()) << messages(*client.connector).join('\n').toStdString();
    EXPECT_EQ(client.connector->DatabaseLocation(),
              QString("server CorvaneNexusDB at 127.0.0.1:%1").arg(server.Port()));
    // Calling Connect again with another order leaves the location describing the new transport.
    client.network(server, "N");
    ASSERT_TRUE(client.connector->Connect());
    EXPECT_EQ(client.connector->DatabaseLocation(), "server CorvaneNexusDB on this computer");
}

TEST(NexusConnectorFailureCause, AProtectedTableTheDeploymentPasswordDoesNotOpenFailsTheConnection) {
    // The server's contact database protects its label designs with the password it was made with.
    DatabaseServerProcess::Options made;
    // The server gets its own data folder, made beforehand with a known protected-table password.
    made.DataFolder = localFolder("served");
    corvane::dbengine::InstallationOptions options;
    options.Content = corvane::content::InstallationContent::Shipped();
    options.ProtectedTablePassword = "the-servers-labels";
    corvane::dbengine::Installation(made.DataFolder).Ensure(options);
    DatabaseServerProcess server(made);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();

    struct Case {
        const char* what;
        QString password; // ProtectedTablePassword of this desktop's settings; empty: none
        TConnectFailureCause cause;
    };
    const Case cases[] = {
        {"no password in the settings", "", TConnectFailureCause::cfTablePasswordMissing},
        {"another desktop's password", "a-private-one", TConnectFailureCause::cfTablePasswordMismatch},
        {"the server's password", "the-servers-labels", TConnectFailureCause::cfNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings file is removed so a password written for an earlier case cannot carry
        // over.
        QFile::remove(DeploymentSettings::UserFilePath());
        writeDeployment(server.Key(), QString());
        if (!c.password.isEmpty())
            DeploymentSettings::WriteUserValue("ProtectedTablePassword", c.password);
        Client client("rlContact", "LabelDesign");
        client.network(server, "W");
        // The connector's Passwords match the settings, so both sources give the same password in
        // each case.
        client.connector->SetPasswords(c.password.isEmpty() ? QStringList() : QStringList{c.password});
        // The table is not opened on activation, as in Rosterly: it is found all the same.
        client.connector->SetAutoActivateTables(false);
        // The server answered, so Connect answers true; the activation is undone.
        EXPECT_TRUE(client.connector->Connect()) << messages(*client.connector).join('\n').toStdString();
        EXPECT_EQ(client.connector->FailureCause(), c.cause)
            << messages(*client.connector).join('\n').toStdString();
        // With the server's password the connection stays up and the protected table opens by
        // hand.
        if (c.cause == TConnectFailureCause::cfNone) {
            EXPECT_TRUE(client.connector->Connected());
            client.table->Open();
            EXPECT_TRUE(client.table->Active());
            continue;
        }
        EXPECT_FALSE(client.connector->Connected());
        EXPECT_FALSE(client.connector->TimerActive());
        const QString detail = client.connector->FailureDetail();
        EXPECT_TRUE(detail.contains("LabelDesign") && detail.contains("ProtectedTablePassword"))
            << detail.toStdString();
        // The detail names the table and the setting but never contains the password in use, nor,
        // when none is set, the server's own.
        EXPECT_FALSE(detail.contains(c.password.isEmpty() ? "the-servers-labels" : c.password));
    }
}
