// The data-set behaviours every transport must keep, over the network transports: each world
// starts a real corvane-dbserver on 127.0.0.1 on its own port serving the world's data folder,
// and its sessions reach it by TCP (W with discovery's entry, R with the remote entry) or by
// the local socket (N).
#include "tests/support/DataSetBehaviours.h"
#include "tests/support/DatabaseServerProcess.h"

#include "platform/db/NetworkTransports.h"

namespace corvane::test {

namespace {

EngineFactory NetworkEngine(const QString& letter) {
    auto server = std::make_shared<std::unique_ptr<DatabaseServerProcess>>();
    EngineFactory f;
    f.Name = letter;
    f.SetUp = [server](const QString& dataFolder) {
        DatabaseServerProcess::Options options;
        options.DataFolder = dataFolder;
        *server = std::make_unique<DatabaseServerProcess>(options);
        ASSERT_TRUE((*server)->Start()) << (*server)->Log().toStdString();
    };
    f.TearDown = [server] { server->reset(); };
    f.Make = [server, letter](QObject* owner, const QString&) -> TnxBaseServerEngine* {
        const DatabaseServerProcess& running = **server;
        TnxNetworkTransport* transport = nullptr;
        if (letter == QLatin1String("N")) {
            transport = new TnxNamedPipeTransport(owner);
            transport->SetServerName(running.Name());
        } else {
            transport = letter == QLatin1String("W") ? new TnxWinsockTransport(owner)
                                                     : new TnxRemoteWinsockTransport(owner);
            transport->SetServerName(running.Name() + QStringLiteral("@127.0.0.1"));
        }
        transport->SetPort(running.Port());
        transport->SetTimeOut(2000);
        transport->SetCompressType(3);
        transport->SetServerKey(running.Key());
        auto* engine = new TnxRemoteServerEngine(owner);
        engine->SetTransport(transport);
        return engine;
    };
    return f;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Network, DataSetBehaviour,
                         ::testing::Values(NetworkEngine("W"), NetworkEngine("R"), NetworkEngine("N")),
                         EngineFactoryName);

} // namespace corvane::test
