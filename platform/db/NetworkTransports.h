// The transports that reach a database server process: TCP on the local network (with UDP
// discovery), TCP to one named remote address, and the local socket named after the server
// (discovery lists the sockets in the runtime folder). Each connection is authenticated with
// the installation's server key and encrypted; its engine is a RemoteEngine.
#pragma once

#include "platform/db/RemoteEngine.h"
#include "platform/db/Transport.h"

#include <QByteArray>
#include <QStringList>

/// What the network transports share: the server key and the byte counters of the connection.
class TnxNetworkTransport : public TnxBaseTransport {
    Q_OBJECT

public:
    explicit TnxNetworkTransport(QObject* owner = nullptr) : TnxBaseTransport(owner) {}

    /// The server key (32 bytes) used for the handshake; empty means the deployment settings'
    /// key. Never a published property: it is a secret and must not be shown.
    const QByteArray& ServerKey() const { return serverKey_; }
    void SetServerKey(const QByteArray& key) { serverKey_ = key; }

    /// Bytes the current connection has written and read (0 while inactive).
    std::uint64_t BytesSent() const;
    std::uint64_t BytesReceived() const;
    /// The current connection's engine (nullptr while inactive).
    corvane::db::RemoteEngine* RemoteEngine() const;

protected:
    /// The key to authenticate with: the set one, else the deployment settings'.
    QByteArray keyForHandshake() const;
    /// Connects the engine through TCP to host:Port() or through the local socket at `path`.
    std::shared_ptr<corvane::db::Engine> connectTo(const QString& address, bool local);

private:
    QByteArray serverKey_;
};

/// W: TCP on the local network. Discovery sends a UDP query to Port() on the discovery
/// addresses and lists "ServerName@host" for each answer within TimeOut. ServerName() is such
/// an entry (a name without "@" means this machine).
class TnxWinsockTransport : public TnxNetworkTransport {
    Q_OBJECT

public:
    explicit TnxWinsockTransport(QObject* owner = nullptr) : TnxNetworkTransport(owner) {}

    /// Where discovery queries go; empty means the deployment settings' addresses, else every
    /// broadcast address of the machine and 127.0.0.1 (127.0.0.1 alone under the loopback guard).
    const QStringList& DiscoveryAddresses() const { return discoveryAddresses_; }
    void SetDiscoveryAddresses(const QStringList& addresses) { discoveryAddresses_ = addresses; }

    QStringList GetServerNames() override;
    QString DisplayName() const override { return QStringLiteral("Winsock TCP/IPv4"); }

protected:
    std::shared_ptr<corvane::db::Engine> connectEngine() override;

private:
    QStringList discoveryAddresses_;
};

/// R: TCP to one named remote address, entry "ServerName@RemoteIP"; it does no discovery.
class TnxRemoteWinsockTransport : public TnxWinsockTransport {
    Q_OBJECT

public:
    explicit TnxRemoteWinsockTransport(QObject* owner = nullptr) : TnxWinsockTransport(owner) {}

    /// The entry of the remote server when ServerName() holds "Name@Address"; nothing to discover.
    QStringList GetServerNames() override;
};

/// N: the local socket of the server named ServerName() in the runtime folder (owner-only).
/// Discovery lists the names of the servers whose sockets answer.
class TnxNamedPipeTransport : public TnxNetworkTransport {
    Q_OBJECT

public:
    explicit TnxNamedPipeTransport(QObject* owner = nullptr) : TnxNetworkTransport(owner) {}

    QStringList GetServerNames() override;
    QString DisplayName() const override { return QStringLiteral("NamedPipe"); }

protected:
    std::shared_ptr<corvane::db::Engine> connectEngine() override;
};
