// What a user waits for when a program connects: the connector's Connect (discovery, the
// transport's connection and the session's activation with one table) and Disconnect, per
// transport letter, against a real corvane-dbserver on 127.0.0.1 and this machine's own
// installation; and the reconnect after a lost link. The local-network letter waits for
// discovery answers for its whole time-out by design, so its figure is that time-out plus the rest.
#include "Rosterly/content/InstallationContent.h"
#include "bench/BenchSupport.h"

#include "Library/cvNexusConnector.h"

#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Table.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/ExceptionHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint16 serverPort = 0;

// A session with the common database and one of its tables, and a connector bringing it up.
struct Client {
    TnxSession session;
    TnxDatabase database;
    TnxTable table;
    std::unique_ptr<TcvNexusConnector> connector = std::make_unique<TcvNexusConnector>();

    explicit Client(const char* order) {
        database.SetSession(&session);
        database.SetAliasName("rlCommon");
        table.SetDatabase(&database);
        table.SetTableName("AddressFormats");
        connector->SetSession(&session);
        connector->SetInstallationContent(corvane::content::InstallationContent::Shipped());
        connector->SetPort(serverPort);
        connector->SetTimeOut(250);
        connector->SetCompressType(0);
        connector->SetConnectionOrder(order);
    }
    ~Client() { connector.reset(); }
};

void BM_ConnectAndDisconnect(benchmark::State& state, const char* order) {
    Client client(order);
    for (auto _ : state) {
        if (!client.connector->Connect() || !client.connector->Connected()) {
            // The connector's log says why.
            std::fprintf(stderr, "%s\n", qPrintable(client.connector->Log().join('\n')));
            state.SkipWithError("no connection");
            break;
        }
        client.connector->Disconnect();
        client.connector->ClearLog();
    }
}

void BM_ReconnectAfterLostLink(benchmark::State& state) {
    Client client("S");
    if (!client.connector->Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        // The lost-link error reaching the application's event: close, make the transport
        // anew, connect and activate again.
        HandleException(nullptr, std::make_exception_ptr(EnxDatabaseError::LostCommunication()));
        if (!client.connector->Connected()) {
            state.SkipWithError("no reconnection");
            break;
        }
        client.connector->ClearLog();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_ConnectAndDisconnect, SameMachine, "S")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConnectAndDisconnect, LocalSocket, "N")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConnectAndDisconnect, LocalNetworkTcp, "W")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReconnectAfterLostLink)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Loopback only, and a private home so that nothing touches the user's settings.
    QTemporaryDir home(QDir::tempPath() + "/corvane-bench-XXXXXX");
    bench::UsePrivateHome(home);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (sodium_init() < 0)
        return 1;
    QByteArray key(32, Qt::Uninitialized);
    randombytes_buf(key.data(), 32);
    const QString keyFile = home.path() + "/server.key";
    bench::WriteKeyFile(keyFile, key);
    DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(key.toHex()));
    DeploymentSettings::WriteUserValue("DataFolder", home.path() + "/local-data");

    serverPort = bench::FreeLoopbackPort();
    // The server writes a line per connection: into a file, since a pipe nobody reads would
    // fill after a few hundred connections and stall the server.
    const QString serverLog = home.path() + "/server.log";
    QProcess server;
    server.setStandardErrorFile(serverLog);
    server.start(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/corvane-dbserver",
                 {"--data", home.path() + "/server-data", "--port", QString::number(serverPort), "--listen",
                  "127.0.0.1", "--key", keyFile});
    server.waitForStarted(10000);
    QByteArray log;
    for (int i = 0; i < 600 && !log.contains("listening on"); ++i) {
        server.waitForFinished(100);
        QFile file(serverLog);
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll();
    }
    if (!log.contains("listening on")) {
        std::fprintf(stderr, "the server did not start:\n%s\n", log.constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
