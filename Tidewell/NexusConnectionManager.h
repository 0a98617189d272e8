// The importer's connection manager: asks each transport of its owner which database servers
// it can see (250 ms each), keeps the servers whose name contains the server ID, and binds the
// first entry that works, in the order of the transport letters, to a remote server engine.
// No timers, no reconnection: the importer calls Connect once, when its window is made.
#pragma once

#include "platform/db/Transport.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class TNexusConnectionManager : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ConOrder READ ConOrder WRITE SetConOrder)
    Q_PROPERTY(QString ServerID READ ServerID WRITE SetServerID)

public:
    /// ConOrder "WSND", ServerID "NEXUSDB_V2", no server engine.
    explicit TNexusConnectionManager(QObject* owner = nullptr);
    ~TNexusConnectionManager() override;

    /// The engine whose transport Connect sets (not owned).
    TnxRemoteServerEngine* ServerEngine() const { return FServerEngine.data(); }
    void SetServerEngine(TnxRemoteServerEngine* engine) { FServerEngine = engine; }
    /// Transport letters tried in order: N named pipe, S shared memory, W TCP; any other letter
    /// repeats a failed attempt of the letter before it.
    const QString& ConOrder() const { return FConOrder; }
    void SetConOrder(const QString& order) { FConOrder = order; }
    /// Text a server name must contain (letter case ignored).
    const QString& ServerID() const { return FServerID; }
    void SetServerID(const QString& id) { FServerID = id; }

    /// How long each transport may take to find its servers, whatever its own time-out.
    static constexpr quint32 DiscoveryTimeOut = 250;

    /// Rebuilds the entries ("display name=component name/server name", one a line) from the
    /// owner's transports in component order, logging each and the total under "NexusConMgr",
    /// then drops shared-memory entries of another machine (holding "@"). Answers the text.
    QString GetConnections();
    /// Discovers, then tries the letters of ConOrder; true when a transport was activated and
    /// bound to the engine. Each failed attempt shows "ConnectID: " with the entry and the error.
    bool Connect();

    /// The entries of the last discovery.
    const QStringList& Connections() const { return FConnections; }
    /// The transport bound by the last attempt (nullptr before any).
    TnxBaseTransport* CurrentTransport() const { return FCurrentTransport.data(); }

private:
    /// The value of the first entry whose name is `entryName`; empty when none.
    QString entryOf(const QString& entryName) const;
    /// Binds and activates the entry's transport; raises on any failure.
    void attempt(const QString& entry);

    QPointer<TnxRemoteServerEngine> FServerEngine;
    QString FConOrder = QStringLiteral("WSND");
    QString FServerID = QStringLiteral("NEXUSDB_V2");
    QStringList FConnections;
    QPointer<TnxBaseTransport> FCurrentTransport;
};
