// corvane-dbserver: the Corvane Database Server. Serves one data folder to sessions over TCP,
// the local socket and discovery; logs to standard error; stops cleanly on SIGTERM and SIGINT.
#include "platform/dbserver/DatabaseServer.h"

#include "CorvaneVersion.h"
#include "platform/db/LocalEngine.h"
#include "platform/db/ServerDiscovery.h"
#include "platform/dbserver/ProgramContent.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/MachineFacts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

void fail(const QString& message) {
    std::fprintf(stderr, "corvane-dbserver: %s\n", message.toLocal8Bit().constData());
    std::exit(2);
}

int number(const QCommandLineParser& parser, const QString& option, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok || value < low || value > high)
        fail(QStringLiteral("--%1 needs a whole number from %2 to %3, not \"%4\".")
                 .arg(option)
                 .arg(low)
                 .arg(high)
                 .arg(parser.value(option)));
    return int(value);
}

} // namespace

int main(int argc, char** argv) {
    // Signals are taken by sigwait below; every thread the server starts inherits the mask.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-dbserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_TEXT));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Corvane Database Server: serves one data folder over TCP, the local socket and "
                       "discovery.\nSignals: SIGTERM/SIGINT stop cleanly; SIGUSR1 drops every connection "
                       "(test facility)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"data", "The data folder to serve (default: the installation's data folder).", "folder"},
        {"name", "The server name (default CorvaneNexusDB).", "name", "CorvaneNexusDB"},
        {"port", "TCP and discovery port (default: Port of the deployment settings, else 16000).", "n",
         "16000"},
        {"listen", "Address to listen on (default: every address).", "address"},
        {"key", "Server key file (default: server.key in the data folder; made when missing).", "file"},
        {"discovery-delay", "Test option: answer discovery this many ms late.", "ms", "0"},
        {"latency", "Test option: delay every reply by this many ms.", "ms", "0"},
        {"bandwidth", "Test option: limit replies to this many bytes per second.", "bytes", "0"},
        {"drop-after", "Test option: reset each connection at its n-th request.", "n", "0"},
        {"heartbeat", "Heartbeat period in ms (default 1000).", "ms", "1000"},
        {"handshake-timeout", "Drop clients that have not authenticated within this many ms.", "ms", "3000"},
        {"statement-timeout",
         "Stop any statement that runs longer than this many ms (default 30000; 0 = no limit). A "
         "client's shorter time-out still applies.",
         "ms", "30000"},
        {"max-connections",
         "Connections served at once (default 256); more are refused with a clear message.", "n", "256"},
        {"temp-storage",
         "Temporary storage (temporary tables, memory tables) one session may hold, in MiB (default 256); "
         "a statement that needs more fails.",
         "MiB", "256"},
        {"no-local-socket", "Do not listen on the local socket."},
    });
    // Qt's own process() ends a mistyped option with exit code 1; a refused argument is 2 here.
    if (!parser.parse(app.arguments()))
        fail(parser.errorText() + QStringLiteral(" See --help."));
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (parser.isSet("version"))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\"; see --help.")
                 .arg(parser.positionalArguments().first()));

    dbserver::ServerOptions options;
    options.Name = parser.value("name");
    options.Port = quint16(number(parser, "port", 0, 65535));
    options.Listen = parser.value("listen");
    options.DiscoveryDelayMs = number(parser, "discovery-delay", 0, 600000);
    options.LatencyMs = number(parser, "latency", 0, 600000);
    options.BytesPerSecond = number(parser, "bandwidth", 0, 2000000000);
    options.DropAfterRequests = number(parser, "drop-after", 0, 2000000000);
    options.HeartbeatMs = number(parser, "heartbeat", 50, 600000);
    options.HandshakeTimeoutMs = number(parser, "handshake-timeout", 100, 600000);
    options.LocalSocket = !parser.isSet("no-local-socket");
    options.MaxConnections = number(parser, "max-connections", 1, 100000);
    const int statementTimeOut = number(parser, "statement-timeout", 0, 86400000);
    const int temporaryStorageMiB = number(parser, "temp-storage", 1, 1048576);

    // Every value is checked before the first file or folder is made.
    if (!wire::isValidServerName(options.Name))
        fail(QStringLiteral("--name \"%1\" is not a valid server name: use 1 to 40 letters, digits, '_', "
                            "'-' or '.'.")
                 .arg(options.Name));
    QHostAddress listenAddress;
    if (!options.Listen.isEmpty() && !listenAddress.setAddress(options.Listen))
        fail(QStringLiteral("--listen \"%1\" is not an address of this machine: give an IPv4 or IPv6 "
                            "address, such as 127.0.0.1.")
                 .arg(options.Listen));
    if (parser.isSet("key")) {
        const QFileInfo keyFile(parser.value("key"));
        if (parser.value("key").isEmpty() || keyFile.isDir())
            fail(QStringLiteral("--key \"%1\" names no file.").arg(parser.value("key")));
        if (!keyFile.exists() && !QFileInfo(keyFile.absolutePath()).isDir())
            fail(QStringLiteral("--key \"%1\": the folder %2 does not exist.")
                     .arg(parser.value("key"), keyFile.absolutePath()));
    }
    if (parser.isSet("data")) {
        const QFileInfo data(parser.value("data"));
        if (parser.value("data").isEmpty() || (data.exists() && !data.isDir()))
            fail(QStringLiteral("--data \"%1\" is not a folder.").arg(parser.value("data")));
    }

    try {
        QString dataFolder = parser.value("data");
        corvane::dbengine::InstallationOptions installation;
        installation.Content = corvane::dbserver::ProgramInstallationContent();
        // The deployment settings give the default data folder, the port and the protected
        // table's password; a server given its folder only reads them. It still runs when they
        // cannot be read only where it needs nothing from them: a port it was given, over a
        // folder that already holds an installation. Otherwise it would serve the wrong port, or
        // build the databases without the protection the office wrote down, and say nothing.
        DeploymentSettings settings;
        try {
            settings = dataFolder.isEmpty() ? DeploymentSettings::Load() : DeploymentSettings::Read();
        } catch (const Exception& e) {
            if (dataFolder.isEmpty() || !parser.isSet("port") ||
                !corvane::dbengine::Installation(dataFolder).Complete())
                throw;
            std::fprintf(stderr, "corvane-dbserver: deployment settings not read: %s\n", e.what());
        }
        installation.ProtectedTablePassword = settings.ProtectedTablePassword;
        // The office names its server's port once, for the server and its clients alike.
        if (!parser.isSet("port"))
            options.Port = settings.Port;
        if (dataFolder.isEmpty())
            dataFolder = settings.DataFolder;
        if (dataFolder.isEmpty())
            fail(QStringLiteral("no data folder: give --data <folder>."));
        dataFolder = QDir(dataFolder).absolutePath();
        if (!EnsureOwnerOnlyFolder(dataFolder))
            fail(QStringLiteral("the data folder %1 cannot be made.").arg(dataFolder));

        const QString keyFile = parser.isSet("key") ? parser.value("key") : dataFolder + "/server.key";
        const bool newKey = !QFileInfo::exists(keyFile);
        // The default key file starts with this machine's deployment key, so the installation's
        // own programs reach their server without any setting being rewritten; a key file named
        // on the command line gets a new random key.
        const QByteArray key =
            wire::ensureKeyFile(keyFile, parser.isSet("key") ? QByteArray() : settings.ServerKey);
        if (newKey)
            std::fprintf(stderr, "corvane-dbserver: made the server key file %s\n",
                         keyFile.toLocal8Bit().constData());

        corvane::dbengine::Installation(dataFolder).Ensure(installation);
        std::shared_ptr<corvane::db::LocalEngine> engine =
            corvane::db::LocalEngine::ForFolder(dataFolder, installation);
        engine->SetStatementTimeOutLimit(statementTimeOut);
        engine->SetTemporaryStorageLimit(std::int64_t(temporaryStorageMiB) << 20);
        // An acknowledged commit must survive a power cut, not only a crash of the server.
        engine->SetFullSync(true);
        options.DataFolder = dataFolder;
        options.KeyFile = keyFile;
        dbserver::DatabaseServer server(options, key, [engine] { return engine; });
        server.Start();
        std::fprintf(stderr, "corvane-dbserver: serving %s; statement time-out %s; at most %d connections\n",
                     dataFolder.toLocal8Bit().constData(),
                     statementTimeOut > 0
                         ? QStringLiteral("%1 ms").arg(statementTimeOut).toLocal8Bit().constData()
                         : "none",
                     options.MaxConnections);
        for (;;) {
            int signal = 0;
            if (sigwait(&handled, &signal) != 0)
                continue;
            if (signal == SIGUSR1) {
                server.DropConnections();
                continue;
            }
            std::fprintf(stderr, "corvane-dbserver: stopping (signal %d)\n", signal);
            // Running statements stop now; open transactions roll back as their sessions end.
            engine->InterruptAll();
            server.Stop();
            break;
        }
    } catch (const Exception& e) {
        fail(e.Message());
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
