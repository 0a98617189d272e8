#include "platform/db/NetworkTransports.h"

#include "platform/db/ServerDiscovery.h"
#include "platform/os/DeploymentSettings.h"

std::uint64_t TnxNetworkTransport::BytesSent() const {
    const auto* engine = RemoteEngine();
    return engine ? engine->BytesSent() : 0;
}

std::uint64_t TnxNetworkTransport::BytesReceived() const {
    const auto* engine = RemoteEngine();
    return engine ? engine->BytesReceived() : 0;
}

corvane::db::RemoteEngine* TnxNetworkTransport::RemoteEngine() const {
    return dynamic_cast<corvane::db::RemoteEngine*>(Engine().get());
}

QByteArray TnxNetworkTransport::keyForHandshake() const {
    if (!serverKey_.isEmpty())
        return serverKey_;
    return DeploymentSettings::Load().ServerKey;
}

std::shared_ptr<corvane::db::Engine> TnxNetworkTransport::connectTo(const QString& address, bool local) {
    return corvane::db::RemoteEngine::Connect(address, Port(), local, keyForHandshake(), CompressType(),
                                              CompressLimit(), int(std::max<quint32>(TimeOut(), 1)));
}

QStringList TnxWinsockTransport::GetServerNames() {
    QStringList addresses = discoveryAddresses_;
    if (addresses.isEmpty())
        addresses = DeploymentSettings::Load().DiscoveryAddresses;
    if (addresses.isEmpty())
        addresses = wire::defaultDiscoveryAddresses();
    return wire::discoverNetworkServers(addresses, Port(), int(TimeOut()));
}

std::shared_ptr<corvane::db::Engine> TnxWinsockTransport::connectEngine() {
    const QString entry = ServerName();
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    const QString host = at >= 0 ? entry.mid(at + 1).trimmed() : QStringLiteral("127.0.0.1");
    if (host.isEmpty())
        throw EnxDatabaseError(QStringLiteral("The server entry \"%1\" names no address.").arg(entry),
                               wire::errorCodes::ConnectFailed);
    return connectTo(host, false);
}

QStringList TnxRemoteWinsockTransport::GetServerNames() {
    if (ServerName().contains(QLatin1Char('@')))
        return {ServerName()};
    return {};
}

QStringList TnxNamedPipeTransport::GetServerNames() {
    return wire::discoverLocalServers();
}

std::shared_ptr<corvane::db::Engine> TnxNamedPipeTransport::connectEngine() {
    // An entry may carry a host part from elsewhere; the local socket is named after the server.
    QString name = ServerName();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name = name.left(at);
    return connectTo(wire::localSocketPath(name), true);
}
