// Transports: how a client reaches a database server. Every transport has the same settings
// (Port, TimeOut, CompressType, CompressLimit, ServerName, Tag), connects when made Active
// (raising on failure), answers "is connected" without blocking, and lists the servers it can
// see. The same-machine transport reaches this machine's installation in-process; the
// network transports (TCP, remote TCP, local socket) derive from the same base.
#pragma once

#include "platform/db/Engine.h"
#include "platform/dbengine/InstallationContent.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class TnxBaseTransport : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(quint16 Port READ Port WRITE SetPort)
    Q_PROPERTY(quint32 TimeOut READ TimeOut WRITE SetTimeOut)
    Q_PROPERTY(int CompressType READ CompressType WRITE SetCompressType)
    Q_PROPERTY(quint32 CompressLimit READ CompressLimit WRITE SetCompressLimit)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)

public:
    explicit TnxBaseTransport(QObject* owner = nullptr);
    ~TnxBaseTransport() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const;
    void SetTag(int tag);

    /// The server's port (default 16000).
    quint16 Port() const { return port_; }
    void SetPort(quint16 port) { port_ = port; }
    /// Connection and discovery time-out in ms (default 250).
    quint32 TimeOut() const { return timeOut_; }
    void SetTimeOut(quint32 milliseconds) { timeOut_ = milliseconds; }
    /// 0 none, 1..9 zlib at that level, 10 zstd; other values raise EConvertError.
    int CompressType() const { return compressType_; }
    void SetCompressType(int type);
    /// Frames smaller than this many bytes go uncompressed.
    quint32 CompressLimit() const { return compressLimit_; }
    void SetCompressLimit(quint32 bytes) { compressLimit_ = bytes; }
    /// The server entry to connect to (as discovery lists it); set while inactive.
    const QString& ServerName() const { return serverName_; }
    void SetServerName(const QString& name);

    /// Connects (true) or disconnects (false). Connecting raises EnxDatabaseError when no
    /// server answers within about TimeOut; the transport stays inactive then.
    bool Active() const { return engine_ != nullptr; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    /// True while active and the link is alive; never blocks.
    bool IsConnected() const noexcept;

    /// The server entries this transport can see, found within TimeOut ms (may raise).
    virtual QStringList GetServerNames() = 0;
    /// The display name ("SharedMemory", "NamedPipe", "Winsock TCP/IPv4").
    virtual QString DisplayName() const = 0;

    /// The engine reached through the connection while active; nullptr otherwise.
    std::shared_ptr<corvane::db::Engine> Engine() const { return engine_; }

protected:
    /// Connects to the server entry ServerName(); answers the engine or raises.
    virtual std::shared_ptr<corvane::db::Engine> connectEngine() = 0;
    /// Called after the engine has been let go.
    virtual void disconnected() {}

private:
    quint16 port_ = 16000;
    quint32 timeOut_ = 250;
    int compressType_ = 0;
    quint32 compressLimit_ = 4096;
    QString serverName_;
    std::shared_ptr<corvane::db::Engine> engine_;
};

/// The same-machine transport: this machine's installation, reached in-process through the
/// engine, with no server process. Its data folder and server name come from the deployment
/// settings unless set; discovery lists the server name, or nothing when this machine holds
/// no databases. On a fresh machine the databases are created on first use.
class TnxSharedMemoryTransport : public TnxBaseTransport {
    Q_OBJECT

public:
    explicit TnxSharedMemoryTransport(QObject* owner = nullptr);
    ~TnxSharedMemoryTransport() override;

    /// The installation's data folder; empty means "from the deployment settings".
    const QString& DataFolder() const { return dataFolder_; }
    void SetDataFolder(const QString& folder) { dataFolder_ = folder; }
    /// The name the installation's server goes by (default "CorvaneNexusDB").
    const QString& InstallationName() const { return installationName_; }
    void SetInstallationName(const QString& name) { installationName_ = name; }
    /// Whether connecting makes the installation when its databases are missing (true by
    /// default: a desktop's first start). Off, a folder without a complete installation is
    /// refused by discovery and by connecting with EnxDatabaseError, and nothing is created (a
    /// diagnostic).
    bool CreateMissing() const { return createMissing_; }
    void SetCreateMissing(bool on) { createMissing_ = on; }
    /// What a missing installation is made with (the program's shipped content). Without it a
    /// folder that holds no complete installation is refused with EnxDatabaseError.
    void SetInstallationContent(std::shared_ptr<const corvane::dbengine::InstallationContent> content) {
        content_ = std::move(content);
    }

    QStringList GetServerNames() override;
    QString DisplayName() const override { return QStringLiteral("SharedMemory"); }

    /// The default name of a server and of this machine's installation.
    static QString DefaultServerName() { return QStringLiteral("CorvaneNexusDB"); }

protected:
    std::shared_ptr<corvane::db::Engine> connectEngine() override;

private:
    struct Resolved {
        QString folder;
        QString protectedTablePassword;
        QString adminIniFieldName;
    };
    Resolved resolve() const;
    /// Raises when CreateMissing is off and `folder` holds no complete installation.
    void requireInstallation(const QString& folder) const;

    QString dataFolder_;
    QString installationName_ = DefaultServerName();
    bool createMissing_ = true;
    std::shared_ptr<const corvane::dbengine::InstallationContent> content_;
};

/// What a session talks through: it hands the session an engine.
class TnxBaseServerEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TnxBaseServerEngine(QObject* owner = nullptr);
    ~TnxBaseServerEngine() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const;
    void SetTag(int tag);

    /// Opens the engine (raises when it cannot be reached).
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    void SetActive(bool active) { active ? Open() : Close(); }
    /// The engine for sessions while active; nullptr otherwise.
    virtual std::shared_ptr<corvane::db::Engine> Engine() const = 0;
};

/// The server engine of a client: binds one transport or none and reaches the server
/// through it.
class TnxRemoteServerEngine : public TnxBaseServerEngine {
    Q_OBJECT

public:
    explicit TnxRemoteServerEngine(QObject* owner = nullptr);
    ~TnxRemoteServerEngine() override;

    /// The bound transport (not owned); nullptr for none.
    TnxBaseTransport* Transport() const { return transport_.data(); }
    void SetTransport(TnxBaseTransport* transport);
    bool HasTransport() const { return transport_ != nullptr; }

    /// Makes the bound transport active when it is not (raises without a transport or when
    /// it cannot connect).
    void Open() override;
    /// Marks the engine closed (the transport stays as it is).
    void Close() override { open_ = false; }
    bool Active() const override { return open_ && transport_ && transport_->Active(); }
    std::shared_ptr<corvane::db::Engine> Engine() const override;

private:
    QPointer<TnxBaseTransport> transport_;
    bool open_ = false;
};
