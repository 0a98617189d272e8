#include "Tidewell/NexusConnectionManager.h"

#include "Util Units/cvAppLog.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"

namespace {

const QString kCategory = QStringLiteral("NexusConMgr");
const QString kSharedMemory = QStringLiteral("SharedMemory");

// Case rules of the server ID are the ASCII ones, as everywhere in the suite's names.
QString upper(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

// The transport's name lookup takes its display name as the entry name.
QString entryNameOf(QChar letter) {
    switch (letter.unicode()) {
    case 'N':
        return QStringLiteral("NamedPipe");
    case 'S':
        return kSharedMemory;
    case 'W':
        return QStringLiteral("Winsock TCP/IPv4");
    default:
        return QString();
    }
}

} // namespace

TNexusConnectionManager::TNexusConnectionManager(QObject* owner) : TComponent(owner) {}

TNexusConnectionManager::~TNexusConnectionManager() = default;

QString TNexusConnectionManager::GetConnections() {
    FConnections.clear();
    QObject* owner = Owner();
    const QString wanted = upper(FServerID);
    if (owner) {
        for (QObject* child : owner->children()) {
            auto* transport = qobject_cast<TnxBaseTransport*>(child);
            if (!transport)
                continue;
            QStringList names;
            const quint32 ownTimeOut = transport->TimeOut();
            transport->SetTimeOut(DiscoveryTimeOut);
            try {
                names = transport->GetServerNames();
            } catch (const Exception& e) {
                // A transport that cannot look (no socket, no runtime folder) lists nothing;
                // the others still get their turn.
                Applog->Add(kCategory, transport->DisplayName() + QStringLiteral(": ") + e.Message());
            }
            transport->SetTimeOut(ownTimeOut);
            for (const QString& name : names) {
                if (!upper(name).contains(wanted))
                    continue;
                const QString entry = transport->DisplayName() + u'=' + transport->Name() + u'/' + name;
                FConnections << entry;
                Applog->Add(kCategory, entry);
            }
        }
    }
    Applog->Add(kCategory,
                QStringLiteral("Total server connections: ") + QString::number(FConnections.size()));
    // A shared-memory server of another machine cannot be reached from here.
    FConnections.removeIf([](const QString& entry) {
        return entry.section(u'=', 0, 0) == kSharedMemory && entry.contains(u'@');
    });
    return FConnections.join(QStringLiteral("\r\n"));
}

QString TNexusConnectionManager::entryOf(const QString& entryName) const {
    for (const QString& line : FConnections) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && line.left(equals).compare(entryName, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return QString();
}

void TNexusConnectionManager::attempt(const QString& entry) {
    const qsizetype slash = entry.indexOf(u'/');
    const QString componentName = slash < 0 ? entry : entry.left(slash);
    const QString serverName = slash < 0 ? QString() : entry.mid(slash + 1);
    auto* transport = qobject_cast<TnxBaseTransport*>(FindComponent(Owner(), componentName));
    if (!transport)
        throw EnxDatabaseError(QStringLiteral("Component \"%1\" is not a transport.").arg(componentName),
                               nxErrorCodes::InvalidRequest);
    FCurrentTransport = transport;
    transport->SetActive(false);
    transport->SetServerName(serverName);
    FServerEngine->SetTransport(transport);
    transport->SetActive(true);
}

bool TNexusConnectionManager::Connect() {
    GetConnections();
    if (!FServerEngine)
        return false;
    QString entry;
    for (const QChar letter : FConOrder) {
        const QString entryName = entryNameOf(letter.toUpper());
        if (!entryName.isEmpty())
            entry = entryOf(entryName);
        if (entry.isEmpty())
            continue;
        try {
            attempt(entry);
            return true;
        } catch (...) {
            MessageDlg(QStringLiteral("ConnectID: ") + entry + QStringLiteral("\r\r") +
                           ExceptionMessage(std::current_exception()),
                       mtError, Buttons({mbOK}));
        }
    }
    return false;
}
