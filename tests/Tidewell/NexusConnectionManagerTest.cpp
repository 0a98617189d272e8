// The importer's connection manager against real servers on loopback (TCP discovery and the
// local socket) and this machine's installation; a scripted transport only for what no real
// one gives here: a shared-memory entry of another machine and an activation that fails.
#include "Tidewell/NexusConnectionManager.h"

#include "Rosterly/content/InstallationContent.h"
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include "Library/CommaText.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/NetworkTransports.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::DatabaseServerProcess;

namespace {

// The same 32 bytes go, hex-encoded, into each server's key file and into the user's ServerKey
// setting in SetUp, so the manager's key matches whichever server answers.
const QByteArray kServerKey(32, '\x3c');

// A transport that lists what it is told to and fails to connect with a given message.
class ScriptedTransport : public TnxBaseTransport {
public:
    // The name passed to SetName is what the manager puts before the slash of each entry, as in
    // "NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB"; the display name comes before the equals
    // sign.
    ScriptedTransport(QObject* owner, const QString& name, QString displayName, QStringList servers,
                      QString failure)
        : TnxBaseTransport(owner), display_(std::move(displayName)), servers_(std::move(servers)),
          failure_(std::move(failure)) {
        SetName(name);
    }
    QStringList GetServerNames() override {
        // Records the time-out in force when the manager lists servers, so a test can see it was
        // lowered to 250 ms for discovery.
        askedWithTimeOut = TimeOut();
        return servers_;
    }
    QString DisplayName() const override { return display_; }
    // Counts activation tries; each case's pipeAttempts is checked against it.
    int attempts = 0;
    quint32 askedWithTimeOut = 0;

protected:
    // Every activation throws, so the manager never binds this transport and shows failure_ in its
    // error dialog after the ConnectID line.
    std::shared_ptr<corvane::db::Engine> connectEngine() override {
        ++attempts;
        throw EnxDatabaseError(failure_, nxErrorCodes::General);
    }

private:
    QString display_;
    QStringList servers_;
    QString failure_;
};

// The messages of the application log's lines since `from` (the fourth item of each line).
QStringList logSince(qsizetype from, const QString& category = "NexusConMgr") {
    QStringList messages;
    const QStringList& lines = Applog->Log();
    for (qsizetype i = from; i < lines.size(); ++i) {
        // Each log line is comma-separated with double-quote quoting; value() yields an empty
        // string for a missing item, so short lines never match the category.
        const QStringList items = SplitDelimitedText(lines[i], TDelimitedTextRules{u',', u'"', true});
        if (items.value(2) == category)
            messages << items.value(3);
    }
    return messages;
}

// A window's worth of components: the transports in the importer's component order, the
// engine and the manager.
struct Owner {
    // Declared first so it exists when the members below are created as its children; destroying
    // it deletes them all.
    QObject owner;
    // Created in the order shared memory, TCP, named pipe, matching the importer's components.
    TnxSharedMemoryTransport* shared = new TnxSharedMemoryTransport(&owner);
    TnxWinsockTransport* tcp = new TnxWinsockTransport(&owner);
    TnxNamedPipeTransport* pipe = new TnxNamedPipeTransport(&owner);
    TnxRemoteServerEngine* engine = new TnxRemoteServerEngine(&owner);
    TNexusConnectionManager* manager = new TNexusConnectionManager(&owner);

    explicit Owner(quint16 port) {
        shared->SetName("nxSharedMemoryTransport1");
        shared->SetInstallationContent(corvane::content::InstallationContent::Shipped());
        tcp->SetName("nxWinsockTransport1");
        pipe->SetName("nxNamedPipeTransport1");
        // All three transports get the same port and a 3000 ms time-out; the discovery test
        // expects the manager to list with 250 ms regardless.
        for (TnxBaseTransport* t :
             {static_cast<TnxBaseTransport*>(shared), static_cast<TnxBaseTransport*>(tcp),
              static_cast<TnxBaseTransport*>(pipe)}) {
            t->SetPort(port);
            t->SetTimeOut(3000); // discovery must still take 250 ms
        }
        engine->SetName("nxRemoteServerEngine1");
        manager->SetName("NexusConMgr");
        manager->SetServerEngine(engine);
        // S, W, N, then D; with no installation S lists nothing here, so the first entry W finds
        // is bound.
        manager->SetConOrder("SWND");
        manager->SetServerID("CorvaneNexusDB");
    }
};

DatabaseServerProcess::Options serverOn(const QString& name, const QString& address, quint16 port,
                                        QStringList extra = {}) {
    DatabaseServerProcess::Options options;
    options.Name = name;
    options.Port = port;
    // The listen address comes before any extra arguments, so each server of a test has its own
    // loopback address on the shared port.
    options.ExtraArguments = QStringList{"--listen", address} + extra;
    return options;
}

// Every server of a test shares one key, so whichever answers first can be reached.
bool startWithSharedKey(DatabaseServerProcess& server) {
    // The key file must exist before Start, since the server is launched with it.
    corvane::test::writeFile(server.KeyFile(), kServerKey.toHex() + '\n');
    return server.Start();
}

class ConnectionManager : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty DataFolder leaves shared memory with nothing to list until a test sets its own
        // folder.
        DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(kServerKey.toHex()));
        DeploymentSettings::WriteUserValue("DataFolder", QString()); // no installation here
    }
    DialogRecorder dialogs;
};

TEST_F(ConnectionManager, ServersWhoseNameHoldsTheServerIdAreListedLoggedAndTheFirstIsBound) {
    const quint16 port = corvane::test::freeTcpPort();
    // Two of the three names contain the server ID when case is ignored, so Archive must not
    // appear among the entries.
    DatabaseServerProcess main(serverOn("CorvaneNexusDB", "127.0.0.2", port));
    DatabaseServerProcess office(serverOn("OfficeCORVANENEXUSDB2", "127.0.0.3", port));
    DatabaseServerProcess archive(serverOn("Archive", "127.0.0.4", port));
    for (DatabaseServerProcess* server : {&main, &office, &archive})
        ASSERT_TRUE(startWithSharedKey(*server)) << server->Log().toStdString();

    Owner o(port);
    o.tcp->SetDiscoveryAddresses({"127.0.0.2", "127.0.0.3", "127.0.0.4"});
    o.manager->SetServerID("corvanenexusdb");
    // Taken before Connect so logSince returns only this attempt's lines.
    const qsizetype logStart = Applog->Log().size();
    ASSERT_TRUE(o.manager->Connect()) << dialogs.MessageTexts().join('\n').toStdString();

    // TCP answers come in the order they arrive; the local sockets are listed by name.
    const QStringList entries = o.manager->Connections();
    ASSERT_EQ(entries.size(), 4) << entries.join('\n').toStdString();
    // Compared as a set because the two TCP answers arrive in no fixed order.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.begin() + 2),
              QSet<QString>({"Winsock TCP/IPv4=nxWinsockTransport1/CorvaneNexusDB@127.0.0.2",
                             "Winsock TCP/IPv4=nxWinsockTransport1/OfficeCORVANENEXUSDB2@127.0.0.3"}));
    EXPECT_EQ(entries.mid(2), QStringList({"NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB",
                                           "NamedPipe=nxNamedPipeTransport1/OfficeCORVANENEXUSDB2"}));
    // Every entry is logged in list order, followed by the count.
    EXPECT_EQ(logSince(logStart), entries + QStringList{"Total server connections: 4"});

    // S lists nothing here, so W binds its first entry; the transport keeps its own time-out.
    EXPECT_EQ(o.manager->CurrentTransport(), o.tcp);
    EXPECT_EQ(o.engine->Transport(), o.tcp);
    EXPECT_TRUE(o.tcp->Active());
    EXPECT_EQ(o.tcp->ServerName(), entries.first().section('=', 1).section('/', 1));
    EXPECT_EQ(o.tcp->TimeOut(), 3000u);
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ConnectionManager, ADiscoveryAnswerLaterThan250MsIsNotFound) {
    const quint16 port = corvane::test::freeTcpPort();
    // The 600 ms delay exceeds the 250 ms discovery wait, and without a local socket the named
    // pipe has nothing to list, so no transport finds a server.
    DatabaseServerProcess slow(
        serverOn("CorvaneNexusDB", "127.0.0.2", port, {"--discovery-delay", "600", "--no-local-socket"}));
    ASSERT_TRUE(startWithSharedKey(slow)) << slow.Log().toStdString();
    Owner o(port);
    o.tcp->SetDiscoveryAddresses({"127.0.0.2"});
    o.manager->SetConOrder("W");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(o.manager->Connect());
    EXPECT_LT(timer.elapsed(), 2500); // three transports at 250 ms each, not their 3000 ms
    EXPECT_TRUE(o.manager->Connections().isEmpty());
    EXPECT_FALSE(o.tcp->Active());
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ConnectionManager, ThisMachinesInstallationIsFoundThroughSharedMemory) {
    const QString folder = corvane::test::homeDir() + "/installation";
    QDir().mkpath(folder);
    // With a data folder set, the shipped installation content lets shared memory list this
    // machine's server, and S, tried first, binds it.
    DeploymentSettings::WriteUserValue("DataFolder", folder);
    Owner o(corvane::test::freeTcpPort());
    o.tcp->SetDiscoveryAddresses({"127.0.0.2"});
    ASSERT_TRUE(o.manager->Connect()) << dialogs.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(o.manager->Connections(),
              QStringList({"SharedMemory=nxSharedMemoryTransport1/CorvaneNexusDB"}));
    EXPECT_EQ(o.manager->CurrentTransport(), o.shared);
    EXPECT_TRUE(o.shared->Active());
}

TEST_F(ConnectionManager, LettersRepeatAFailedAttemptAndEntriesOfAnotherMachineAreDropped) {
    struct Case {
        const char* name;
        QString order;
        int pipeAttempts;
        bool connects;
    };
    // Only the named pipe's first entry is ever tried: every dialog text names CorvaneNexusDB,
    // never CorvaneNexusDB_2.
    const QList<Case> cases = {
        {"RepeatLetterRetriesTheNamedPipe", "SWND", 2, false},
        {"LowerCaseLettersCount", "n", 1, false},
        {"UnknownLetterFirstTriesNothing", "D", 0, false},
        {"OtherMachinesSharedMemoryIsNeverTried", "XSN", 1, false},
        {"EmptyOrder", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        // The first entry belongs to another machine and is logged, counted and dropped;
        // OldNEXUSDB lacks the server ID and is neither logged nor counted.
        auto* shared = new ScriptedTransport(&owner, "nxSharedMemoryTransport1", "SharedMemory",
                                             {"CorvaneNexusDB@otherdesk", "OldNEXUSDB"}, "unused");
        auto* pipe =
            new ScriptedTransport(&owner, "nxNamedPipeTransport1", "NamedPipe",
                                  {"CorvaneNexusDB", "CorvaneNexusDB_2"}, "Pipe \"busy\" <b>refused</b>");
        auto* engine = new TnxRemoteServerEngine(&owner);
        auto* manager = new TNexusConnectionManager(&owner);
        manager->SetServerEngine(engine);
        manager->SetServerID("CorvaneNexusDB");
        manager->SetConOrder(c.order);
        const qsizetype logStart = Applog->Log().size();
        dialogs.Clear();
        EXPECT_EQ(manager->Connect(), c.connects);
        EXPECT_EQ(pipe->attempts, c.pipeAttempts);
        EXPECT_EQ(shared->attempts, 0);
        // Expected even for the empty order and for "D": listing and logging take place whatever
        // the order holds.
        EXPECT_EQ(shared->askedWithTimeOut, 250u);
        // The entry of another machine is logged and counted, then dropped.
        EXPECT_EQ(
            logSince(logStart),
            QStringList({"SharedMemory=nxSharedMemoryTransport1/CorvaneNexusDB@otherdesk",
                         "NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB",
                         "NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB_2", "Total server connections: 3"}));
        EXPECT_EQ(manager->Connections(), QStringList({"NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB",
                                                       "NamedPipe=nxNamedPipeTransport1/CorvaneNexusDB_2"}));
        // One error dialog per failed activation, each with only an OK button.
        ASSERT_EQ(dialogs.Requests().size(), size_t(c.pipeAttempts));
        for (const auto& request : dialogs.Requests()) {
            EXPECT_EQ(request.text,
                      "ConnectID: nxNamedPipeTransport1/CorvaneNexusDB\r\rPipe \"busy\" <b>refused</b>");
            EXPECT_EQ(request.type, mtError);
            EXPECT_EQ(request.buttons, Buttons({mbOK}));
        }
    }
}

TEST_F(ConnectionManager, WithoutAServerEngineNothingIsTried) {
    QObject owner;
    auto* pipe =
        new ScriptedTransport(&owner, "nxNamedPipeTransport1", "NamedPipe", {"CorvaneNexusDB"}, "no");
    auto* manager = new TNexusConnectionManager(&owner);
    // Default order and server ID before anything is set.
    EXPECT_EQ(manager->ConOrder(), "WSND");
    EXPECT_EQ(manager->ServerID(), "NEXUSDB_V2");
    // "corvane" is contained in "CorvaneNexusDB" when case is ignored, so listing still yields one
    // entry even though no engine is set.
    manager->SetServerID("corvane");
    EXPECT_FALSE(manager->Connect());
    EXPECT_EQ(manager->Connections().size(), 1);
    // Without an engine no activation is tried and no dialog is shown.
    EXPECT_EQ(pipe->attempts, 0);
    EXPECT_TRUE(dialogs.Requests().empty());
}

} // namespace
