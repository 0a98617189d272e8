#include "platform/db/Transport.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/LocalEngine.h"
#include "platform/os/DeploymentSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {
const char* const tagProperty = "cvTag";
}

// ---- TnxBaseTransport ----------------------------------------------------------------------

TnxBaseTransport::TnxBaseTransport(QObject* owner) : QObject(owner) {}

TnxBaseTransport::~TnxBaseTransport() = default;

int TnxBaseTransport::Tag() const {
    return property(tagProperty).toInt();
}
void TnxBaseTransport::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

void TnxBaseTransport::SetCompressType(int type) {
    if (type < 0 || type > 10)
        throw EConvertError(
            QStringLiteral("Compression type %1 is not valid: the types are 0 to 10").arg(type));
    compressType_ = type;
}

void TnxBaseTransport::SetServerName(const QString& name) {
    serverName_ = name;
}

void TnxBaseTransport::SetActive(bool active) {
    if (active == Active())
        return;
    if (active) {
        std::shared_ptr<corvane::db::Engine> engine = connectEngine();
        if (!engine)
            throw EnxDatabaseError(QStringLiteral("Could not connect to server %1.").arg(serverName_),
                                   nxErrorCodes::General);
        engine_ = std::move(engine);
    } else {
        engine_.reset();
        disconnected();
    }
}

bool TnxBaseTransport::IsConnected() const noexcept {
    return engine_ && engine_->Connected();
}

// ---- TnxSharedMemoryTransport --------------------------------------------------------------

TnxSharedMemoryTransport::TnxSharedMemoryTransport(QObject* owner) : TnxBaseTransport(owner) {}

TnxSharedMemoryTransport::~TnxSharedMemoryTransport() = default;

TnxSharedMemoryTransport::Resolved TnxSharedMemoryTransport::resolve() const {
    // The deployment settings name this machine's installation (and, on a fresh machine, are
    // made on first need with a data folder in the user's data folder). A transport given its
    // folder only reads what exists.
    const DeploymentSettings settings =
        dataFolder_.isEmpty() ? DeploymentSettings::Load() : DeploymentSettings::Read();
    Resolved r;
    r.folder = dataFolder_.isEmpty() ? settings.DataFolder : dataFolder_;
    r.protectedTablePassword = settings.ProtectedTablePassword;
    r.adminIniFieldName = settings.AdminIniFieldName;
    return r;
}

QStringList TnxSharedMemoryTransport::GetServerNames() {
    const Resolved r = resolve();
    if (r.folder.trimmed().isEmpty())
        return {};
    requireInstallation(r.folder);
    return {installationName_};
}

void TnxSharedMemoryTransport::requireInstallation(const QString& folder) const {
    if (!createMissing_ && !corvane::dbengine::Installation(folder).Complete())
        throw EnxDatabaseError(QStringLiteral("There is no installation on this machine: %1 holds no "
                                              "databases. Nothing was created.")
                                   .arg(QDir::toNativeSeparators(folder)),
                               nxErrorCodes::General);
}

std::shared_ptr<corvane::db::Engine> TnxSharedMemoryTransport::connectEngine() {
    const Resolved r = resolve();
    if (r.folder.trimmed().isEmpty())
        throw EnxDatabaseError(
            QStringLiteral("This machine holds no databases: no server for the shared memory transport."),
            nxErrorCodes::General);
    if (!ServerName().isEmpty() && ServerName().compare(installationName_, Qt::CaseInsensitive) != 0)
        throw EnxDatabaseError(QStringLiteral("Server %1 not found.").arg(ServerName()),
                               nxErrorCodes::General);
    requireInstallation(r.folder);
    corvane::dbengine::InstallationOptions options;
    options.Content = content_;
    options.ProtectedTablePassword = r.protectedTablePassword;
    if (!r.adminIniFieldName.isEmpty())
        options.AdminIniFieldName = r.adminIniFieldName;
    // The desktop's own installation, made on its first start, opens on the sample contacts; a
    // folder given to the transport or named by the office's settings (a shared installation)
    // starts with an empty contact database.
    options.SamplesInContact =
        dataFolder_.isEmpty() &&
        QDir::cleanPath(QFileInfo(r.folder).absoluteFilePath()) ==
            QDir::cleanPath(QFileInfo(DeploymentSettings::DefaultDataFolder()).absoluteFilePath());
    // Settings that do not belong to the folder they name (lost and made anew, or copied from
    // another desktop) would open it with every protected table refused: say so before opening.
    if (dataFolder_.isEmpty())
        corvane::dbengine::Installation(r.folder).CheckProtectedTablePassword(
            r.protectedTablePassword,
            DeploymentSettings::UserFilePath() + ", " + DeploymentSettings::MachineFilePath());
    return corvane::db::LocalEngine::ForFolder(r.folder, options);
}

// ---- server engines ------------------------------------------------------------------------

TnxBaseServerEngine::TnxBaseServerEngine(QObject* owner) : QObject(owner) {}

TnxBaseServerEngine::~TnxBaseServerEngine() = default;

int TnxBaseServerEngine::Tag() const {
    return property(tagProperty).toInt();
}
void TnxBaseServerEngine::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

TnxRemoteServerEngine::TnxRemoteServerEngine(QObject* owner) : TnxBaseServerEngine(owner) {}

TnxRemoteServerEngine::~TnxRemoteServerEngine() = default;

void TnxRemoteServerEngine::SetTransport(TnxBaseTransport* transport) {
    if (transport == transport_)
        return;
    transport_ = transport;
    if (!transport_)
        open_ = false;
}

void TnxRemoteServerEngine::Open() {
    if (!transport_)
        throw EnxDatabaseError(QStringLiteral("The server engine has no transport."),
                               nxErrorCodes::InvalidRequest);
    if (!transport_->Active())
        transport_->Open();
    open_ = true;
}

std::shared_ptr<corvane::db::Engine> TnxRemoteServerEngine::Engine() const {
    return Active() ? transport_->Engine() : nullptr;
}
